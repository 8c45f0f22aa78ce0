// SPDX-License-Identifier: MIT
// The task host under load from many clients while its tasks stop and start, and the
// task-control members refused to another user on a private system bus with the project's
// policy.
#include "ServiceTestSupport.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <unistd.h>

using namespace servicetest;

namespace {

// Error names the host itself raises start with this prefix. fault() counts a refusal under it as
// an answer, so a task's own failure, such as Zv.Bad's Stop, is not a fault.
const QString kErrorPrefix = QStringLiteral("com.zorvant.ComOrvantis.Error.");

// Every controller call goes through the support header's call() with the controller path and
// interface fixed, so blocking and timeout follow that helper.
QDBusMessage callController(const QDBusConnection &bus, const QString &member,
                            const QVariantList &args = {}) {
    return call(bus, kController, kControllerIface, member, args);
}

// An answer, or a refusal carrying the host's own error; anything else (no reply, a lost
// connection, an unknown object) is a fault.
QString fault(const QDBusMessage &reply) {
    // An empty result means the call counts as answered, and any normal reply qualifies.
    if (reply.type() == QDBusMessage::ReplyMessage)
        return {};
    // A host refusal also counts as answered, whatever the member. The test only demands that each
    // call got a proper answer, not that it succeeded.
    if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName().startsWith(kErrorPrefix))
        return {};
    // Any other outcome becomes "name: message", e.g. an error named X with message Y yields "X:
    // Y", which is collected into the fault list.
    return reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
}

} // namespace

// Thirty-two client threads each run up to fifteen rounds of three controller calls while the main
// thread keeps stopping and starting all tasks. Every call must get a reply or a host refusal, and
// afterwards the server must still answer and then exit cleanly once its last client leaves.
TEST(ComOrvantisUnderLoad, EveryClientCallIsAnsweredWhileTheTasksStopAndStart) {
    constexpr int kClients = 32;
    constexpr int kRounds = 15;
    // Shared soft deadline: clients start no new round and the stop/start loop no new cycle once
    // the clock passes it. A client cut short leaves the answered count below the expected total,
    // so the equality check below fails with its message.
    constexpr qint64 kLimitMs = 120000;

    ServiceSandbox s;
    // The -RegServer run must exit with 0 before the task classes are registered in the same
    // sandbox.
    ASSERT_EQ(s.run({QStringLiteral("-RegServer")}), 0);
    s.registerClass(QStringLiteral("Zv.A"));
    // Start asks the controller for itself from its own thread; a held lock would hang it.
    s.registerClass(QStringLiteral("Zv.Slow"), "zvsampletask",
                    {{"StartDelayMs", 5}, {"StopDelayMs", 5}, {"CallbackOnStart", true}});
    // Zv.Bad is set up so its Stop fails with error text. The resulting refusal carries the host's
    // error prefix, so note() counts it as answered.
    s.registerClass(QStringLiteral("Zv.Bad"), "zvsampletask",
                    {{"StopResult", "0x80004005"}, {"ErrorText", "no licence"}});
    s.registerClass(QStringLiteral("ZorvantSystems.SettingsTask"), "zvsamplesettings");
    s.registerClass(QStringLiteral("ZorvantSystems.ServerNotifications"), "zvsamplenotifications");
    // The configuration names the three tasks the clients ask for plus the settings task. The
    // notifications class is registered but not listed here.
    s.writeConfiguration({"Zv.A", "Zv.Slow", "Zv.Bad", "ZorvantSystems.SettingsTask"});

    // A private bus keeps the load off any real session bus. The server reaches it through the
    // address placed in DBUS_SESSION_BUS_ADDRESS below.
    PrivateBus bus;
    QProcessEnvironment env = s.environment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    QProcess server;
    ASSERT_TRUE(s.start(server, env));
    QDBusConnection control = bus.connect(QStringLiteral("control"));
    // Calls sent before the service name has an owner would fail and be recorded as faults, so the
    // test waits up to 20 s for ownership.
    ASSERT_TRUE(waitUntil([&] { return nameOwned(control); }, 20000));

    QElapsedTimer clock;
    clock.start();
    // Both counters are written from every client thread, and answered also from the main thread,
    // so they are atomic.
    std::atomic<int> answered{0};
    std::atomic<int> clientsDone{0};
    // QStringList is not safe for concurrent appends, so faults are only appended under this
    // mutex. The success path touches just the atomic counter and takes no lock.
    std::mutex faultsLock;
    QStringList faults;
    // Single sink for every call's outcome in both the client threads and the main loop. `what`
    // names the member in the fault text.
    auto note = [&](const QString &what, const QDBusMessage &reply) {
        const QString text = fault(reply);
        if (text.isEmpty()) {
            ++answered;
            return;
        }
        const std::lock_guard<std::mutex> lock(faultsLock);
        faults << what + QStringLiteral(" -> ") + text;
    };

    // The unique_ptrs own the threads, and the vector outlives the wait loop below.
    std::vector<std::unique_ptr<QThread>> clients;
    for (int c = 0; c < kClients; ++c) {
        // c is captured by value so each thread keeps its own index. Everything else is shared by
        // reference, including the timer read by all threads.
        clients.emplace_back(QThread::create([&, c] {
            const QString name = QStringLiteral("client%1").arg(c);
            {
                // Each client gets its own connection under a distinct name. connectToBus with a
                // name already in use would hand back that existing connection instead of a new
                // one.
                const QDBusConnection bus2 = QDBusConnection::connectToBus(bus.address(), name);
                const QStringList tasks = {QStringLiteral("Zv.A"), QStringLiteral("Zv.Slow"),
                                           QStringLiteral("Zv.Bad")};
                // Round r asks for tasks[(c + r) % 3]. For example, client 4 asks for Zv.Slow in
                // round 0 and Zv.Bad in round 1, so every task is requested by many clients at
                // once.
                for (int r = 0; r < kRounds && clock.elapsed() < kLimitMs; ++r) {
                    note(QStringLiteral("GetHostedTask"),
                         callController(bus2, QStringLiteral("GetHostedTask"),
                                        {tasks.at((c + r) % tasks.size())}));
                    note(QStringLiteral("CreateEventServer"),
                         callController(bus2, QStringLiteral("CreateEventServer")));
                    note(QStringLiteral("SettingsManager"),
                         callController(bus2, QStringLiteral("SettingsManager")));
                }
            }
            // bus2 has gone out of scope by this point. disconnectFromBus only closes the
            // connection once no QDBusConnection object still refers to it.
            QDBusConnection::disconnectFromBus(name);
            // The main loop stops cycling once this reaches kClients.
            ++clientsDone;
        }));
        clients.back()->start();
    }

    // Meanwhile the tasks are stopped and started again, over and over.
    int cycles = 0;
    // The main thread keeps cycling the tasks for as long as any client is still calling and the
    // deadline has not passed.
    while (clientsDone < kClients && clock.elapsed() < kLimitMs) {
        // Stop comes before start, so each finished cycle leaves the tasks started. Each cycle
        // adds two calls to the expected total.
        note(QStringLiteral("StopAllTasks"),
             callController(control, QStringLiteral("StopAllTasks")));
        note(QStringLiteral("StartAllTasks"),
             callController(control, QStringLiteral("StartAllTasks")));
        ++cycles;
    }
    // Each client gets 30 s to finish. A hung call fails the test here and returns early.
    for (const auto &client : clients)
        ASSERT_TRUE(client->wait(30000)) << "a client is stuck in a call";

    // Only the first ten faults are printed to keep the failure message short.
    EXPECT_TRUE(faults.isEmpty()) << faults.mid(0, 10).join(QLatin1Char('\n')).toStdString();
    // Expected total: 32 × 15 × 3 = 1440 client calls plus 2 per cycle. For example, 40 cycles
    // give 1520. Any fault or skipped round makes the count differ.
    EXPECT_EQ(answered, kClients * kRounds * 3 + 2 * cycles)
        << "every call finished within the limit of " << kLimitMs << " ms";
    // At least one stop/start pair must have run before all clients were done.
    EXPECT_GT(cycles, 0);
    // The server must have survived the load and must still answer a plain request.
    EXPECT_EQ(server.state(), QProcess::Running);
    const QDBusMessage after =
        callController(control, QStringLiteral("GetHostedTask"), {QStringLiteral("Zv.A")});
    EXPECT_EQ(after.type(), QDBusMessage::ReplyMessage) << after.errorMessage().toStdString();

    // Overwrites the handle with one for an unconnected name, so no copy keeps the control
    // connection open when bus.disconnect closes it.
    control = QDBusConnection(QStringLiteral("gone"));
    bus.disconnect(QStringLiteral("control"));
    // With its last client gone, the server must end on its own within 30 s, normally and with
    // exit code 0.
    ASSERT_TRUE(server.waitForFinished(30000)) << "the server outlived its last client";
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
}

namespace {

// Another user's view of the bus: dbus-send run as nobody.
struct NobodyCall {
    // -1 stands for a run that timed out or did not exit normally. Otherwise this is dbus-send's
    // own exit code.
    int exitCode = -1;
    QString output;
};

// Runs dbus-send under setpriv with real uid and gid changed and supplementary groups cleared, so
// the bus sees a different user as sender. Output and errors are merged, so the tests can search
// the error text in one string.
NobodyCall callAsNobody(const QString &address, const QString &path, const QString &member,
                        const QStringList &args = {}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // dbus-send takes the object path and the interface-qualified member, then typed arguments
    // such as "string:Zv.A". --print-reply makes it wait for the answer and report an error reply.
    p.start(QStringLiteral("setpriv"),
            QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                        QStringLiteral("--clear-groups"), QStringLiteral("dbus-send"),
                        QStringLiteral("--bus=") + address, QStringLiteral("--print-reply"),
                        QStringLiteral("--reply-timeout=30000"),
                        QStringLiteral("--dest=") + kService, path, member} +
                args);
    NobodyCall call;
    // The 40 s wait exceeds dbus-send's 30 s reply timeout, so a late reply shows up as
    // dbus-send's own error. A hard kill leaves exitCode at -1 and output empty.
    if (!p.waitForFinished(40000)) {
        p.kill();
        p.waitForFinished();
        return call;
    }
    call.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    call.output = QString::fromUtf8(p.readAll());
    return call;
}

// A private bus that checks its senders like the system bus: no method call is allowed unless
// a policy file in the included folder opens it.
QString writeBusConfig(const QString &socketDir, const QString &includeDir, bool openToAll) {
    // The default policy denies owning any name and sending any method call, allowing only
    // replies, signals and calls to the bus itself. %2 and %3 depend on openToAll: the open bus
    // lets anyone send to kService and lets root own it, while the other mode includes the policy
    // folder, so only the service's installed file opens anything.
    const QString text =
        QStringLiteral(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>system</type>\n"
            "  <listen>unix:path=%1/bus</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow user=\"*\"/>\n"
            "    <deny own=\"*\"/>\n"
            "    <deny send_type=\"method_call\"/>\n"
            "    <allow send_type=\"signal\"/>\n"
            "    <allow send_requested_reply=\"true\" send_type=\"method_return\"/>\n"
            "    <allow send_requested_reply=\"true\" send_type=\"error\"/>\n"
            "    <allow receive_type=\"method_call\"/>\n"
            "    <allow receive_type=\"method_return\"/>\n"
            "    <allow receive_type=\"error\"/>\n"
            "    <allow receive_type=\"signal\"/>\n"
            "    <allow send_destination=\"org.freedesktop.DBus\" "
            "send_interface=\"org.freedesktop.DBus\"/>\n"
            "    <allow send_destination=\"org.freedesktop.DBus\" "
            "send_interface=\"org.freedesktop.DBus.Introspectable\"/>\n"
            "%2"
            "  </policy>\n"
            "%3"
            "</busconfig>\n")
            .arg(socketDir,
                 openToAll ? QStringLiteral("    <allow send_destination=\"%1\"/>\n").arg(kService)
                           : QString(),
                 openToAll
                     ? QStringLiteral("  <policy user=\"root\"><allow own=\"%1\"/></policy>\n")
                           .arg(kService)
                     : QStringLiteral("  <includedir>%1</includedir>\n").arg(includeDir));
    // The config sits next to the socket in socketDir. A failed write throws, so no bus is started
    // without a policy.
    const QString path = socketDir + QStringLiteral("/bus.conf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        throw std::runtime_error("cannot write the bus configuration");
    return path;
}

} // namespace

// Run once with the policy file the service installs (the bus refuses), and once on a bus open
// to everybody (the service refuses by itself).
class ComOrvantisAccess : public ::testing::TestWithParam<bool> {};

// Runs with the installed policy file, where the bus refuses, and on an open bus, where the
// service must refuse by itself. Either way the task-control members must be denied to another
// user while the open members answer.
TEST_P(ComOrvantisAccess, TaskControlIsRefusedToAnotherUserAndTheOpenMembersAnswer) {
    // Only root can switch the real uid with setpriv, so the test skips otherwise.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to call as another user (setpriv --reuid=65534)";
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("dbus-send")).isEmpty())
        GTEST_SKIP() << "needs setpriv and dbus-send";
    // false selects the project policy and true the open bus.
    const bool openBus = GetParam();

    ServiceSandbox s;
    // The -Service run must place the policy file in the sandbox's system.d folder. The
    // project-policy bus includes that folder.
    ASSERT_EQ(s.run({QStringLiteral("-Service")}), 0);
    ASSERT_TRUE(
        QFile::exists(s.sandbox.path(QStringLiteral("system.d/com.zorvant.ComOrvantis.conf"))));
    s.registerClass(QStringLiteral("Zv.A"));
    s.registerClass(QStringLiteral("ZorvantSystems.SettingsTask"), "zvsamplesettings");
    s.registerClass(QStringLiteral("ZorvantSystems.ServerNotifications"), "zvsamplenotifications");
    s.writeConfiguration({"Zv.A", "ZorvantSystems.SettingsTask"});

    // The bus socket must be reachable by the other user; the sandbox is not.
    QTemporaryDir socketDir(QDir::tempPath() + QStringLiteral("/zvbus-XXXXXX"));
    ASSERT_TRUE(socketDir.isValid());
    // Makes the socket folder owner-writable and readable and traversable by everyone, so the
    // other user can reach the bus socket inside it.
    QFile::setPermissions(socketDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup |
                                                QFile::ReadOther | QFile::ExeOther);
    const QString config =
        writeBusConfig(socketDir.path(), s.sandbox.path(QStringLiteral("system.d")), openBus);
    // This bus reads the config written above rather than any default.
    PrivateBus bus(QProcessEnvironment::systemEnvironment(), config);

    // NOTIFY_SOCKET points the service's systemd-style readiness messages at this sink. Waiting
    // for READY=1 makes sure the service is serving before the first call.
    DatagramSink notify(s.sandbox.path(QStringLiteral("notify")));
    QProcessEnvironment env = s.environment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address());
    env.insert(QStringLiteral("NOTIFY_SOCKET"), notify.path());
    QProcess service;
    ASSERT_TRUE(s.start(service, env));
    ASSERT_TRUE(notify.waitFor(QStringLiteral("READY=1"), 20000));

    // dbus-send expects interface and member joined with a dot.
    const QString controlIface = kControllerIface + QLatin1Char('.');
    // Every task-control member must fail for the other user with AccessDenied.
    for (const char *member : {"LoadAllTasks", "StartAllTasks", "StopAllTasks", "UnloadAllTasks"}) {
        const NobodyCall call =
            callAsNobody(bus.address(), kController, controlIface + QLatin1String(member));
        EXPECT_NE(call.exitCode, 0) << member << ": " << call.output.toStdString();
        EXPECT_TRUE(call.output.contains(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied")))
            << member << ": " << call.output.toStdString();
        // Only the open bus lets the call through to the host, so only there must its own message
        // appear. Under the project policy the bus answers first.
        if (openBus) {
            EXPECT_TRUE(call.output.contains(
                QStringLiteral("Only the administrator may control the hosted tasks.")))
                << call.output.toStdString();
        }
    }

    // GetHostedTask stays open to everyone and must return an object path under the controller's
    // Objects path.
    const NobodyCall task =
        callAsNobody(bus.address(), kController, controlIface + QStringLiteral("GetHostedTask"),
                     {QStringLiteral("string:Zv.A")});
    ASSERT_EQ(task.exitCode, 0) << task.output.toStdString();
    EXPECT_TRUE(task.output.contains(QStringLiteral("/OrvantisController/Objects/")))
        << task.output.toStdString();
    for (const char *member : {"SettingsManager", "CreateEventServer"}) {
        const NobodyCall call =
            callAsNobody(bus.address(), kController, controlIface + QLatin1String(member));
        EXPECT_EQ(call.exitCode, 0) << member << ": " << call.output.toStdString();
        EXPECT_TRUE(call.output.contains(QStringLiteral("/OrvantisController/Objects/")))
            << member << ": " << call.output.toStdString();
    }
    // The objects live while a client holds them; dbus-send lets go at once, so root holds
    // them while the other user calls.
    const QDBusConnection root = bus.connect(QStringLiteral("root"));
    // The path is read from the first reply argument. An error reply yields an empty path, which
    // the asserts below stop on.
    const QString taskPath =
        callController(root, QStringLiteral("GetHostedTask"), {QStringLiteral("Zv.A")})
            .arguments()
            .value(0)
            .value<QDBusObjectPath>()
            .path();
    const QString settingsPath = callController(root, QStringLiteral("SettingsManager"))
                                     .arguments()
                                     .value(0)
                                     .value<QDBusObjectPath>()
                                     .path();
    ASSERT_FALSE(taskPath.isEmpty());
    ASSERT_FALSE(settingsPath.isEmpty());

    // What the other user may not do to the objects every client shares: stop or start a
    // task, change the settings. Reading stays open.
    auto expectRefused = [&](const NobodyCall &call, const char *what) {
        // Shared check for refused object calls, with the same two-layer expectation as the
        // controller members above.
        EXPECT_NE(call.exitCode, 0) << what << ": " << call.output.toStdString();
        EXPECT_TRUE(call.output.contains(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied")))
            << what << ": " << call.output.toStdString();
        if (openBus) {
            EXPECT_TRUE(call.output.contains(
                QStringLiteral("Only the administrator may control the hosted tasks.")))
                << what << ": " << call.output.toStdString();
        }
    };
    // Stop and Start on the shared task object must be refused like the controller's task-control
    // members.
    expectRefused(callAsNobody(bus.address(), taskPath, kTaskIface + QStringLiteral(".Stop")),
                  "Stop");
    expectRefused(callAsNobody(bus.address(), taskPath, kTaskIface + QStringLiteral(".Start")),
                  "Start");
    // A property's writer learns nothing of the caller from QtDBus: the bus policy alone keeps
    // the settings' cache location to root.
    if (!openBus)
        expectRefused(callAsNobody(bus.address(), settingsPath,
                                   QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                                   {QStringLiteral("string:com.zorvant.ISettings"),
                                    QStringLiteral("string:CacheLocation"),
                                    QStringLiteral("variant:string:/tmp/theirs")}),
                      "CacheLocation");
    // Reading settings needs no rights and must succeed for the other user.
    const NobodyCall read = callAsNobody(bus.address(), settingsPath,
                                         QStringLiteral("com.zorvant.ISettings.ReadSettings"),
                                         {QStringLiteral("uint32:7")});
    EXPECT_EQ(read.exitCode, 0) << read.output.toStdString();
    // The refused Stop must have left the task running, as seen by the other user through the
    // IsRunning property.
    const NobodyCall running = callAsNobody(
        bus.address(), taskPath, QStringLiteral("org.freedesktop.DBus.Properties.Get"),
        {QStringLiteral("string:com.zorvant.IOrvantisTask"), QStringLiteral("string:IsRunning")});
    EXPECT_EQ(running.exitCode, 0) << running.output.toStdString();
    EXPECT_TRUE(running.output.contains(QStringLiteral("boolean true")))
        << running.output.toStdString();
    // The refused calls left the task running; root may stop it.
    {
        // Reads IsRunning as root. Any reply that is not a normal return reads as false.
        auto isRunning = [&] {
            QDBusMessage get = QDBusMessage::createMethodCall(
                kService, taskPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("Get"));
            get << kTaskIface << QStringLiteral("IsRunning");
            const QDBusMessage value = QDBusConnection(root).call(get, QDBus::Block, 30000);
            return value.type() == QDBusMessage::ReplyMessage &&
                   value.arguments().at(0).value<QDBusVariant>().variant().toBool();
        };
        EXPECT_TRUE(isRunning());
        // Under the project policy, CacheLocation must not hold the value the other user tried to
        // set. On the open bus that Set was never sent, so nothing is checked.
        QDBusMessage location = QDBusMessage::createMethodCall(
            kService, settingsPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        location << QStringLiteral("com.zorvant.ISettings") << QStringLiteral("CacheLocation");
        const QDBusMessage value = QDBusConnection(root).call(location, QDBus::Block, 30000);
        ASSERT_EQ(value.type(), QDBusMessage::ReplyMessage) << value.errorMessage().toStdString();
        if (!openBus) {
            EXPECT_NE(value.arguments().at(0).value<QDBusVariant>().variant().toString(),
                      QStringLiteral("/tmp/theirs"));
        }
        // A notification server is for the client that asked for it.
        const QDBusMessage events = callController(root, QStringLiteral("CreateEventServer"));
        // Root asks for its own notification server. The other user must then be refused by the
        // host on that object, while root's own Advise succeeds.
        ASSERT_EQ(events.type(), QDBusMessage::ReplyMessage) << events.errorMessage().toStdString();
        const QString eventsPath = events.arguments().at(0).value<QDBusObjectPath>().path();
        const NobodyCall advise = callAsNobody(
            bus.address(), eventsPath, QStringLiteral("com.zorvant.IServerNotifications.Advise"),
            {QStringLiteral("int32:4")});
        EXPECT_NE(advise.exitCode, 0) << advise.output.toStdString();
        EXPECT_TRUE(advise.output.contains(
            QStringLiteral("Only the client that asked for this object may use it.")))
            << advise.output.toStdString();
        const QDBusMessage own =
            call(root, eventsPath, QStringLiteral("com.zorvant.IServerNotifications"),
                 QStringLiteral("Advise"), {4});
        EXPECT_EQ(own.type(), QDBusMessage::ReplyMessage) << own.errorMessage().toStdString();
        // Root may stop the tasks, and afterwards the task must report that it is no longer
        // running.
        const QDBusMessage stop = callController(root, QStringLiteral("StopAllTasks"));
        EXPECT_EQ(stop.type(), QDBusMessage::ReplyMessage) << stop.errorMessage().toStdString();
        EXPECT_FALSE(isRunning());
    }
    // Root's connection is dropped before the records are checked and the service is signalled.
    bus.disconnect(QStringLiteral("root"));
    // The records must show that the stop reached the Zv.A task.
    EXPECT_TRUE(s.records().contains(QStringLiteral("Zv.A Stop")));

    ::kill(pid_t(service.processId()), SIGTERM);
    // After SIGTERM the service must exit within 20 s with code 0.
    ASSERT_TRUE(service.waitForFinished(20000));
    EXPECT_EQ(service.exitCode(), 0);
}

// Runs the access test once per bus mode. The name function turns false into ProjectPolicy and
// true into OpenBusServiceRefuses.
INSTANTIATE_TEST_SUITE_P(Bus, ComOrvantisAccess, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "OpenBusServiceRefuses" : "ProjectPolicy";
                         });
