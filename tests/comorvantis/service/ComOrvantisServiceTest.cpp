// SPDX-License-Identifier: MIT
// The real comorvantis program: registration, the local server on a private session bus, and
// the systemd service with its notify states, stop signal and system-bus name.
#include "ServiceTestSupport.h"
#include "ZvRegistry.h"
#include "ZvServiceHdl.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <csignal>

using namespace servicetest;

namespace {

// AppID and CLSID keys of the program's registration; the tests below check that they are written
// and removed.
const QString kAppIdKey = QStringLiteral("AppID\\{5912CFF0-5714-44D6-A023-486F0E5354B2}");
const QString kClassKey = QStringLiteral("CLSID\\{195B05A8-74E3-480A-A947-0AD9540DB009}");
// Event log source key under LocalMachine, written by the -Service registration.
const QString kEventSource = QStringLiteral(
    "System\\CurrentControlSet\\Services\\EventLog\\Application\\Zorvant Systems ComOrvantis");

// An error reply or an empty reply becomes "<error: message>", so a failed call shows up readably
// in comparisons instead of crashing at arguments().at(0).
QString objectPath(const QDBusMessage &reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QStringLiteral("<error: %1>").arg(reply.errorMessage());
    return reply.arguments().at(0).value<QDBusObjectPath>().path();
}

// Returns an invalid QVariant when the Get call fails; otherwise it unwraps the QDBusVariant that
// the reply carries.
QVariant property(QDBusConnection &bus, const QString &path, const QString &iface,
                  const QString &name) {
    const QDBusMessage reply = call(bus, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"), {iface, name});
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    return reply.arguments().at(0).value<QDBusVariant>().variant();
}

// A D-Bus array can arrive still marshalled as a QDBusArgument, which qdbus_cast then decodes; any
// other value is converted directly.
QList<int> intList(const QVariant &v) {
    if (v.canConvert<QDBusArgument>())
        return qdbus_cast<QList<int>>(v.value<QDBusArgument>());
    return v.value<QList<int>>();
}

// Returns -1 when the line is absent, which is less than any found position; the order checks must
// take this into account.
qsizetype indexOf(const QStringList &lines, const QString &line) {
    return lines.indexOf(line);
}

// True only when the key can be opened, that is when it exists.
bool classesKeyExists(zv::RegRoot root, const QString &path) {
    return zv::ZvRegKey::open(root, path).has_value();
}

} // namespace

// The machine hive is compared byte for byte before and after, to show that --help writes nothing.
TEST(ComOrvantisProgram, HelpListsTheSwitches) {
    ServiceSandbox s;
    const QByteArray registryBefore = s.sandbox.readFile(QStringLiteral("machine.reg"));
    QProcess process;
    process.start(s.program, {QStringLiteral("--help")});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    for (const char *sw :
         {"Service", "RegServer", "RegServerPerUser", "UnregServer", "UnregServerPerUser"})
        EXPECT_TRUE(text.contains(QLatin1String(sw))) << sw;
    EXPECT_EQ(s.sandbox.readFile(QStringLiteral("machine.reg")), registryBefore)
        << "--help touches nothing";
}

// The mixed-case "/sErViCe" and the later "-UnregServer" together show that the switches accept
// either prefix and any case.
TEST(ComOrvantisProgram, ServiceSwitchInstallsUnitPolicyAndRegistrationAndUnregServerRemovesThem) {
    ServiceSandbox s;
    ASSERT_EQ(s.run({QStringLiteral("/sErViCe")}), 0);

    const QString unitDir = s.sandbox.path(QStringLiteral("systemd"));
    const QString unit = unitDir + QStringLiteral("/zorvant-comorvantis.service");
    const QString wants =
        unitDir + QStringLiteral("/multi-user.target.wants/zorvant-comorvantis.service");
    const QString policy = s.sandbox.path(QStringLiteral("system.d/com.zorvant.ComOrvantis.conf"));
    const QString unitText = QString::fromUtf8(
        s.sandbox.readFile(QStringLiteral("systemd/zorvant-comorvantis.service")));
    EXPECT_TRUE(unitText.contains(QStringLiteral("Type=notify\n")));
    // The program path is quoted in ExecStart.
    EXPECT_TRUE(unitText.contains(QStringLiteral("ExecStart=\"%1\"\n").arg(s.program)));
    // The start type was changed to automatic with both dependencies.
    EXPECT_TRUE(unitText.contains(QStringLiteral("After=systemd-journald.socket dbus.service\n")));
    // Enabling is done with a symlink in multi-user.target.wants that points at the unit file.
    EXPECT_EQ(QFileInfo(wants).symLinkTarget(), unit);
    const QString policyText = QString::fromUtf8(
        s.sandbox.readFile(QStringLiteral("system.d/com.zorvant.ComOrvantis.conf")));
    EXPECT_TRUE(policyText.contains(QStringLiteral("<allow own=\"com.zorvant.ComOrvantis\"/>")));
    // The policy only grants ownership of the name; it lists no method names.
    EXPECT_FALSE(policyText.contains(QStringLiteral("LoadAllTasks")));

    const auto appId = zv::ZvRegKey::open(zv::RegRoot::ClassesRoot, kAppIdKey);
    ASSERT_TRUE(appId);
    EXPECT_EQ(appId->readString(QStringLiteral("LocalService")),
              QStringLiteral("Zorvant Systems ComOrvantis"));
    const auto server =
        zv::ZvRegKey::open(zv::RegRoot::ClassesRoot, kClassKey + QStringLiteral("\\LocalServer32"));
    ASSERT_TRUE(server);
    // The default value of LocalServer32 is the program path in quotes.
    EXPECT_EQ(server->readString(QString()), QLatin1Char('"') + s.program + QLatin1Char('"'));
    const auto source = zv::ZvRegKey::open(zv::RegRoot::LocalMachine, kEventSource);
    ASSERT_TRUE(source);
    // Both values are checked as the program writes them: TypesSupported and the program path as
    // the message file.
    EXPECT_EQ(source->readDWord(QStringLiteral("TypesSupported")), 7u);
    EXPECT_EQ(source->readString(QStringLiteral("EventMessageFile")), s.program);
    // The log keeps the command line exactly as typed, with its original case.
    EXPECT_TRUE(
        s.logLines().contains(QStringLiteral("Command line = '%1 /sErViCe'").arg(s.program)));

    // Unregistration removes the files, the symlink, the policy and the program's keys, but it
    // leaves the shared CLSID and AppID parent keys in place.
    ASSERT_EQ(s.run({QStringLiteral("-UnregServer")}), 0);
    EXPECT_FALSE(QFile::exists(unit));
    EXPECT_FALSE(QFileInfo(wants).isSymLink());
    EXPECT_FALSE(QFile::exists(policy));
    EXPECT_FALSE(classesKeyExists(zv::RegRoot::ClassesRoot, kAppIdKey));
    EXPECT_FALSE(classesKeyExists(zv::RegRoot::ClassesRoot, kClassKey));
    EXPECT_FALSE(classesKeyExists(zv::RegRoot::ClassesRoot,
                                  QStringLiteral("ZorvantSystems.OrvantisController")));
    EXPECT_TRUE(classesKeyExists(zv::RegRoot::ClassesRoot, QStringLiteral("CLSID")));
    EXPECT_TRUE(classesKeyExists(zv::RegRoot::ClassesRoot, QStringLiteral("AppID")));
    EXPECT_FALSE(zv::ZvRegKey::open(zv::RegRoot::LocalMachine, kEventSource));
}

// The per-user registration writes only user classes: there is no LocalService value, no machine
// class key and no systemd unit.
TEST(ComOrvantisProgram, RegServerPerUserWritesUserClassesOnly) {
    ServiceSandbox s;
    ASSERT_EQ(s.run({QStringLiteral("-RegServerPerUser")}), 0);
    const auto appId = zv::ZvRegKey::open(zv::RegRoot::UserClasses, kAppIdKey);
    ASSERT_TRUE(appId);
    EXPECT_FALSE(appId->readString(QStringLiteral("LocalService")));
    EXPECT_TRUE(classesKeyExists(zv::RegRoot::UserClasses,
                                 QStringLiteral("ZorvantSystems.OrvantisController.1\\CLSID")));
    EXPECT_FALSE(classesKeyExists(zv::RegRoot::ClassesRoot, kClassKey));
    EXPECT_FALSE(
        QFile::exists(s.sandbox.path(QStringLiteral("systemd/zorvant-comorvantis.service"))));
    ASSERT_EQ(s.run({QStringLiteral("-UnregServerPerUser")}), 0);
    EXPECT_FALSE(classesKeyExists(zv::RegRoot::UserClasses, kClassKey));
    EXPECT_FALSE(classesKeyExists(zv::RegRoot::UserClasses, kAppIdKey));
}

// ZORVANT_SYSTEMD_DIR points below a regular file, so the unit folder cannot be made. The change
// is tried five times and then reported as a single installation failure, with exit code 1.
TEST(ComOrvantisProgram, FailedConfigurationChangeIsRetriedFiveTimes) {
    ServiceSandbox s;
    // The unit folder cannot be made: a file is in the way.
    const QString blocked = s.sandbox.writeFile(QStringLiteral("blocked"), "x");
    zvtest::ScopedEnv unitDir("ZORVANT_SYSTEMD_DIR", QFile::encodeName(blocked + "/units"));
    QString errors;
    EXPECT_EQ(s.run({QStringLiteral("-Service")}, &errors), 1);
    EXPECT_TRUE(errors.contains(QStringLiteral("Could not open Service Manager")));
    const QStringList log = s.logLines();
    EXPECT_EQ(log.filter(QStringLiteral("Failed to change config. ")).size(), 5);
    EXPECT_EQ(log.count(QStringLiteral("Installation of Service has failed")), 1);
}

// A registration that cannot write the hive says why, not "Unspecified error".
TEST(ComOrvantisProgram, RegistrationThatCannotWriteTheHiveNamesTheCause) {
    // A folder at the lock file's path makes the open fail with EISDIR; both switches must report
    // that path and reason.
    ServiceSandbox s;
    const QString lock = s.sandbox.machineRegPath() + QStringLiteral(".lock");
    ASSERT_TRUE(QDir().mkpath(lock)); // the lock file cannot be opened
    for (const char *sw : {"-RegServer", "-Service"}) {
        QString errors;
        EXPECT_EQ(s.run({QLatin1String(sw)}, &errors), 1) << sw;
        EXPECT_TRUE(errors.contains(
            QStringLiteral("comorvantis: registration failed: Cannot open the lock file %1: Is a "
                           "directory\n")
                .arg(lock)))
            << sw << ": " << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("Unspecified error"))) << errors.toStdString();
    }
}

// A second task host finds the bus name taken and says so, without a misleading cause.
TEST(ComOrvantisProgram, ASecondTaskHostSaysThatTheFirstRuns) {
    // Another connection owns the service name on the private bus first, so the program started
    // next must see the name taken and stop.
    ServiceSandbox s;
    ASSERT_EQ(s.run({QStringLiteral("-RegServer")}), 0);
    PrivateBus bus;
    QDBusConnection holder = bus.connect(QStringLiteral("holder"));
    ASSERT_TRUE(holder.registerService(kService));
    QProcessEnvironment env = s.environment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    QProcess second;
    ASSERT_TRUE(s.start(second, env));
    ASSERT_TRUE(second.waitForFinished(20000));
    const QStringList log = s.logLines();
    EXPECT_TRUE(log.contains(QStringLiteral(
        "[CComOrvantisModule::PreMessageLoop] the name com.zorvant.ComOrvantis is already taken")))
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.contains(
        QStringLiteral("[CComOrvantisModule::PreMessageLoop] CBaseClass::PreMessageLoop: An "
                       "instance of the service is already running.")));
    // No line of the log may give "Access is denied" as the reason.
    EXPECT_TRUE(log.filter(QStringLiteral("Access is denied")).isEmpty());
}

// Started without a switch and without registration, the program exits non-zero and says it is not
// registered.
TEST(ComOrvantisProgram, UnregisteredProgramDoesNotRun) {
    ServiceSandbox s;
    QString errors;
    EXPECT_NE(s.run({}, &errors), 0);
    EXPECT_TRUE(errors.contains(QStringLiteral("not registered")));
}

// Two clients share one local server, which must stay while either client remains and end by
// itself after the last one leaves.
TEST(ComOrvantisProgram, LocalServerServesClientsAndEndsWhenTheLastOneLeaves) {
    ServiceSandbox s;
    ASSERT_EQ(s.run({QStringLiteral("-RegServer")}), 0);
    s.registerClass(QStringLiteral("Zv.A"));
    s.registerClass(QStringLiteral("Zv.Bad"), "zvsampletask",
                    {{"StopResult", "0x80004005"}, {"ErrorText", "no licence"}});
    s.registerClass(QStringLiteral("ZorvantSystems.SettingsTask"), "zvsamplesettings");
    s.registerClass(QStringLiteral("ZorvantSystems.ServerNotifications"), "zvsamplenotifications");
    s.writeConfiguration({"Zv.A", "Zv.Bad", "ZorvantSystems.SettingsTask"});

    PrivateBus bus;
    QProcessEnvironment env = s.environment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    QProcess server;
    ASSERT_TRUE(s.start(server, env));

    QDBusConnection first = bus.connect(QStringLiteral("first"));
    QDBusConnection second = bus.connect(QStringLiteral("second"));
    // Waits up to 20 s for the server to own its bus name before any call is made.
    ASSERT_TRUE(waitUntil([&] { return nameOwned(first); }, 20000));

    const QString task = objectPath(
        call(first, kController, kControllerIface, QStringLiteral("GetHostedTask"), {"Zv.A"}));
    ASSERT_TRUE(task.startsWith(QStringLiteral("/OrvantisController/Objects/")))
        << task.toStdString();
    EXPECT_EQ(property(first, task, kTaskIface, QStringLiteral("ProgID")), QVariant("Zv.A"));
    // A task returned by GetHostedTask already runs, because the server loads and starts the
    // configured tasks.
    EXPECT_EQ(property(first, task, kTaskIface, QStringLiteral("IsRunning")), QVariant(true));
    EXPECT_EQ(call(first, task, kTaskIface, QStringLiteral("Stop")).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(property(first, task, kTaskIface, QStringLiteral("IsRunning")), QVariant(false));
    EXPECT_EQ(call(first, task, kTaskIface, QStringLiteral("Start")).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(property(first, task, kTaskIface, QStringLiteral("IsRunning")), QVariant(true));
    // Asking again for the same task gives the same object path, and an unknown name gives "/".
    EXPECT_EQ(objectPath(call(first, kController, kControllerIface, QStringLiteral("GetHostedTask"),
                              {"Zv.A"})),
              task);
    EXPECT_EQ(objectPath(call(first, kController, kControllerIface, QStringLiteral("GetHostedTask"),
                              {"nope"})),
              QStringLiteral("/"));

    // A failing task's error information reaches the D-Bus caller.
    const QString bad = objectPath(
        call(first, kController, kControllerIface, QStringLiteral("GetHostedTask"), {"Zv.Bad"}));
    const QDBusMessage failed = call(first, bad, kTaskIface, QStringLiteral("Stop"));
    EXPECT_EQ(failed.type(), QDBusMessage::ErrorMessage);
    // The error name is built from the failing code in hex with an 'x' in front, and the message
    // is the task's error text.
    EXPECT_EQ(failed.errorName(), QStringLiteral("com.zorvant.ComOrvantis.Error.x80004005"));
    EXPECT_EQ(failed.errorMessage(), QStringLiteral("no licence"));

    const QString settings =
        objectPath(call(first, kController, kControllerIface, QStringLiteral("SettingsManager")));
    ASSERT_TRUE(settings.startsWith(QStringLiteral("/OrvantisController/Objects/")));
    const QDBusMessage read = call(first, settings, QStringLiteral("com.zorvant.ISettings"),
                                   QStringLiteral("ReadSettings"), {QVariant::fromValue(7u)});
    ASSERT_EQ(read.type(), QDBusMessage::ReplyMessage) << read.errorMessage().toStdString();
    EXPECT_EQ(read.arguments().at(0).toString(), QStringLiteral("setting 7"));

    const QString events = objectPath(
        call(second, kController, kControllerIface, QStringLiteral("CreateEventServer")));
    ASSERT_TRUE(events.startsWith(QStringLiteral("/OrvantisController/Objects/")));
    EXPECT_EQ(call(second, events, QStringLiteral("com.zorvant.IServerNotifications"),
                   QStringLiteral("Advise"), {4})
                  .type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(intList(property(second, events, QStringLiteral("com.zorvant.IServerNotifications"),
                               QStringLiteral("NotifyIds"))),
              QList<int>{4});

    // The first client leaves; the second still holds the server.
    first = QDBusConnection(QStringLiteral("gone")); // our last reference to the connection
    // Closing the first connection is how the server sees that client leave.
    bus.disconnect(QStringLiteral("first"));
    // Gives the server time to end, if losing one client while another remains were enough to end
    // it.
    QThread::msleep(1500);
    EXPECT_EQ(server.state(), QProcess::Running);
    EXPECT_TRUE(nameOwned(second));
    second = QDBusConnection(QStringLiteral("gone"));
    bus.disconnect(QStringLiteral("second"));
    // When the last client goes, the server must end by itself within 20 s with exit code 0; the
    // log is printed if it does not.
    ASSERT_TRUE(server.waitForFinished(20000))
        << s.logLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);

    const QStringList records = s.records();
    // Zv.A has at least two Stop records: one from the client's call and one from shutdown.
    EXPECT_GE(records.count(QStringLiteral("Zv.A Stop")), 2) << "by the client and at the end";
    // The event server is destroyed when the second client leaves, which is before the final stop
    // of the tasks.
    EXPECT_LT(indexOf(records, QStringLiteral("ServerNotifications Destroyed")),
              records.lastIndexOf(QStringLiteral("Zv.A Stop")))
        << "the event server goes with its client";
    // Unloading releases in reverse configured order.
    EXPECT_EQ(records.mid(records.size() - 3), (QStringList{"ZorvantSystems.SettingsTask Destroyed",
                                                            "Zv.Bad Destroyed", "Zv.A Destroyed"}));
    const QStringList log = s.logLines();
    // Zv.Bad's failing Stop at shutdown is logged, yet the exit code stays 0.
    EXPECT_TRUE(log.contains(QStringLiteral(
        "[COrvantisControllerImpl::StopAllTasks] COM exception: Unspecified error")));
    EXPECT_EQ(log.last(), QStringLiteral("<- CComOrvantisModule::PostMessageLoop"));
}

// A service run: notify and syslog sockets are caught by datagram sinks, and the private bus
// stands in as the system bus through DBUS_SYSTEM_BUS_ADDRESS.
TEST(ComOrvantisProgram, ServiceReportsItsStatesAndStopsInOrderOnSigterm) {
    ServiceSandbox s;
    ASSERT_EQ(s.run({QStringLiteral("-Service")}), 0);
    s.registerClass(QStringLiteral("Zv.A"));
    s.registerClass(QStringLiteral("Zv.B"));
    s.writeConfiguration({"Zv.A", "Zv.B"});

    PrivateBus bus;
    DatagramSink notify(s.sandbox.path(QStringLiteral("notify")));
    DatagramSink syslog(s.sandbox.path(QStringLiteral("syslog")));
    QProcessEnvironment env = s.environment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address());
    env.insert(QStringLiteral("NOTIFY_SOCKET"), notify.path());
    env.insert(QStringLiteral("ZORVANT_SYSLOG_SOCKET"), syslog.path());
    QProcess service;
    ASSERT_TRUE(s.start(service, env));
    // The service is ready only once READY=1 has reached the notify socket.
    ASSERT_TRUE(notify.waitFor(QStringLiteral("READY=1"), 20000));

    QDBusConnection client = bus.connect(QStringLiteral("client"));
    ASSERT_TRUE(waitUntil([&] { return nameOwned(client); }, 20000));
    const QString task = objectPath(
        call(client, kController, kControllerIface, QStringLiteral("GetHostedTask"), {"Zv.B"}));
    EXPECT_EQ(property(client, task, kTaskIface, QStringLiteral("IsRunning")), QVariant(true));
    // Clients leaving do not end a service.
    client = QDBusConnection(QStringLiteral("gone"));
    bus.disconnect(QStringLiteral("client"));
    // After 300 ms without clients the service must still run; unlike the local server, it does
    // not end when clients leave.
    QThread::msleep(300);
    ASSERT_EQ(service.state(), QProcess::Running);

    // Time is measured from SIGTERM to the end of the process.
    QElapsedTimer stopping;
    stopping.start();
    ::kill(pid_t(service.processId()), SIGTERM);
    ASSERT_TRUE(service.waitForFinished(20000));
    // The one-second pause after revocation belongs to the local server only.
    EXPECT_LT(stopping.elapsed(), 1000);
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0);
    // The four notifications arrive in order; READY and STOPPING each share their datagram with a
    // STATUS line.
    EXPECT_EQ(notify.received(),
              (QStringList{"STATUS=Start pending", "READY=1\nSTATUS=Running",
                           "STOPPING=1\nSTATUS=Stop pending", "STATUS=Stopped"}));

    const QStringList records = s.records();
    // Tasks are stopped and destroyed in reverse configured order, with B before A.
    EXPECT_EQ(records.mid(records.size() - 4),
              (QStringList{"Zv.B Stop", "Zv.A Stop", "Zv.B Destroyed", "Zv.A Destroyed"}));
    const QStringList log = s.logLines();
    // ASSERT_GE on onStop, followed by the chain of EXPECT_LT, also proves that the later lines
    // were found, because -1 cannot be greater than a position that was found.
    const qsizetype onStop = indexOf(log, QStringLiteral("-> CComOrvantisModule::OnStop"));
    const qsizetype post = indexOf(log, QStringLiteral("-> CComOrvantisModule::PostMessageLoop"));
    const qsizetype stop = indexOf(log, QStringLiteral("-> COrvantisControllerImpl::StopAllTasks"));
    const qsizetype unload =
        indexOf(log, QStringLiteral("-> COrvantisControllerImpl::UnloadAllTasks"));
    ASSERT_GE(onStop, 0);
    EXPECT_LT(onStop, post);
    EXPECT_LT(post, stop);
    EXPECT_LT(stop, unload);
    EXPECT_EQ(log.last(), QStringLiteral("<- CComOrvantisModule::PostMessageLoop"));

    // Exactly two syslog messages arrive, for start and for stop, and the first one carries the
    // event source name followed by '['.
    const QStringList events = syslog.received();
    ASSERT_EQ(events.size(), 2);
    EXPECT_TRUE(events.at(0).endsWith(QStringLiteral("Service started/resumed")));
    EXPECT_TRUE(events.at(1).endsWith(QStringLiteral("Service stopped")));
    EXPECT_TRUE(events.at(0).contains(QStringLiteral("Zorvant Systems ComOrvantis[")));
}

// Registration also writes a session-bus activation file, so the first client call makes the bus
// start the program with -Embedding.
TEST(ComOrvantisProgram, SessionBusStartsTheRegisteredServerForAClient) {
    ServiceSandbox s;
    ASSERT_EQ(s.run({QStringLiteral("-RegServer")}), 0);
    const QString activation = QString::fromUtf8(
        s.sandbox.readFile(QStringLiteral("data/dbus-1/services/com.zorvant.ComOrvantis.service")));
    EXPECT_TRUE(activation.contains(QStringLiteral("Exec=%1 -Embedding").arg(s.program)));
    s.registerClass(QStringLiteral("Zv.A"));
    s.writeConfiguration({"Zv.A"});

    // The daemon finds the activation file through XDG_DATA_HOME of the sandbox.
    PrivateBus bus;
    QDBusConnection client = bus.connect(QStringLiteral("client"));
    const QString task = objectPath(
        call(client, kController, kControllerIface, QStringLiteral("GetHostedTask"), {"Zv.A"}));
    EXPECT_TRUE(task.startsWith(QStringLiteral("/OrvantisController/Objects/")))
        << task.toStdString();
    EXPECT_TRUE(
        s.logLines().contains(QStringLiteral("Command line = '%1 -Embedding'").arg(s.program)));
    client = QDBusConnection(QStringLiteral("gone"));
    bus.disconnect(QStringLiteral("client"));

    QDBusConnection observer = bus.connect(QStringLiteral("observer"));
    // A new connection watches the name go after the client leaves; then Zv.A must be destroyed
    // within 5 s.
    EXPECT_TRUE(waitUntil([&] { return !nameOwned(observer); }, 20000));
    EXPECT_TRUE(
        waitUntil([&] { return s.records().contains(QStringLiteral("Zv.A Destroyed")); }, 5000));

    // Unregistration also removes the activation file.
    ASSERT_EQ(s.run({QStringLiteral("-UnregServer")}), 0);
    EXPECT_FALSE(QFile::exists(
        s.sandbox.path(QStringLiteral("data/dbus-1/services/com.zorvant.ComOrvantis.service"))));
}
