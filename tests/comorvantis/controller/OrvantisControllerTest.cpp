// SPDX-License-Identifier: MIT
#include "OrvantisControllerFactory.h"
#include "TestSupport.h"
#include "ZvComRuntime.h"
#include "ZvLogManager.h"

#include <QFile>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace orvantis;
using zv::ZvComPtr;

namespace {

// Root of the service's machine settings; its Log subkey is what readSettings reads in SetUp.
const QString kRoot = QStringLiteral("SOFTWARE\\ZorvantSystems\\Core\\ComOrvantis");

// The path comes from the build folder macro; for example "zvsampletask" gives
// ZV_BIN_DIR/plugins/libzvsampletask.so.
QString pluginPath(const char *name) {
    return QStringLiteral(ZV_BIN_DIR "/plugins/lib%1.so").arg(QLatin1String(name));
}

// Each test gets a fresh sandbox, a log file inside it and at most one registered class object,
// whose cookie TearDown revokes.
class Controller : public ::testing::Test {
protected:
    // ZV_SAMPLE_DIR points at the sandbox, where registerClass writes the per-class .ini files and
    // records() reads records.log. The log manager is reset before the Log key is written, so
    // readSettings applies this test's file name, options and level.
    void SetUp() override {
        sampleDir =
            std::make_unique<zvtest::ScopedEnv>("ZV_SAMPLE_DIR", QFile::encodeName(sandbox.dir()));
        ZvLogManager::instance().reset();
        const auto key = zv::ZvRegKey::create(zv::RegRoot::LocalMachine, kRoot + "\\Log");
        key.writeString(QStringLiteral("Filename"), sandbox.path(QStringLiteral("service.log")));
        key.writeDWord(QStringLiteral("Options"), 0);
        key.writeDWord(QStringLiteral("Level"), 2);
        ZvLogManager::instance().readSettings(zv::RegRoot::LocalMachine, kRoot);
        // A failed ASSERT in SetUp stops the test before its body runs, so a missing sample plugin
        // gives one clear failure.
        ASSERT_TRUE(QFile::exists(pluginPath("zvsampletask")));
    }
    // Revokes only when a class object was registered (cookie non-zero), so that the next test can
    // register the controller class again.
    void TearDown() override {
        if (cookie)
            zv::CoRevokeClassObject(cookie);
        ZvLogManager::instance().reset();
    }

    // Registers a sample class under a ProgID (none when empty) with behaviour settings.
    QUuid registerClass(const QString &progId, const char *library = "zvsampletask",
                        const std::map<QString, QVariant> &behaviour = {}) {
        // A fresh CLSID on each call: registering a ProgID again points it at the newer class.
        const QUuid clsid = QUuid::createUuid();
        // With an empty ProgID no ProgID key is written, and the .ini names the class by its CLSID
        // string instead. That is why recordsOf(clsidString(...)) finds such a class's records.
        if (!progId.isEmpty())
            zv::ZvRegKey::create(zv::RegRoot::ClassesRoot, progId + QStringLiteral("\\CLSID"))
                .writeString(QString(), zv::clsidString(clsid));
        zv::ZvRegKey::create(
            zv::RegRoot::ClassesRoot,
            QStringLiteral("CLSID\\%1\\InprocServer32").arg(zv::clsidString(clsid)))
            .writeString(QString(), pluginPath(library));
        // The file is named after the CLSID in upper case without braces, for example
        // 1B4E28BA-2FA1-11D2-883F-0016D3CCA427.ini.
        QSettings ini(sandbox.path(clsid.toString(QUuid::WithoutBraces).toUpper() + ".ini"),
                      QSettings::IniFormat);
        ini.setValue(QStringLiteral("ProgID"), progId.isEmpty() ? zv::clsidString(clsid) : progId);
        for (const auto &[name, value] : behaviour)
            ini.setValue(name, value);
        return clsid;
    }

    // Task names are pasted in without escaping or trimming, so " Zv.Ok " reaches the controller
    // with its spaces. Returns the path of the written file.
    QString writeConfiguration(const QStringList &tasks) {
        QByteArray xml = "<?xml version=\"1.0\"?>\n<configuration>\n  <tasks>\n";
        for (const QString &t : tasks)
            xml += "    <task>" + t.toUtf8() + "</task>\n";
        xml += "  </tasks>\n</configuration>\n";
        return sandbox.writeFile(QStringLiteral("ComOrvantis.config"), xml);
    }

    // The controller as the service obtains it: through its registered class object.
    ZvComPtr<IOrvantisController> controllerFor(const QString &configuration) {
        zv::ZvRegKey::create(zv::RegRoot::ClassesRoot, ProgID_OrvantisController + "\\CLSID")
            .writeString(QString(), zv::clsidString(CLSID_OrvantisController));
        auto *factory = new COrvantisControllerFactory(configuration);
        // EXPECT is used here rather than ASSERT because this helper returns a value; a failure
        // leaves the controller null, which the tests' ASSERT_TRUE(controller) then catches.
        EXPECT_EQ(zv::CoRegisterClassObject(CLSID_OrvantisController, factory,
                                            zv::CLSCTX_LOCAL_SERVER, zv::REGCLS_MULTIPLEUSE,
                                            &cookie),
                  zv::S_OK);
        factory->Release();
        ZvComPtr<IOrvantisController> controller;
        EXPECT_EQ(zv::CoCreateInstance(CLSID_OrvantisController, nullptr, zv::CLSCTX_ALL,
                                       IID_IOrvantisController, controller.putVoid()),
                  zv::S_OK);
        return controller;
    }

    // Each line of records.log reads "<ProgID> <event>", for example "Zv.A Start".
    QStringList records() const {
        return QString::fromUtf8(sandbox.readFile(QStringLiteral("records.log")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The prefix includes the space, so "Zv.A" does not match a line of "Zv.AB". For example,
    // "Zv.A Stop" gives "Stop".
    QStringList recordsOf(const QString &who) const {
        QStringList mine;
        for (const QString &r : records())
            if (r.startsWith(who + QLatin1Char(' ')))
                mine << r.mid(who.size() + 1);
        return mine;
    }
    // The service log separates its lines with CRLF, so splitting on '\n' alone would leave a '\r'
    // at the end of every line.
    QStringList logLines() const {
        return QString::fromUtf8(sandbox.readFile(QStringLiteral("service.log")))
            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    // Matches whole lines only; a substring of a line does not count.
    bool logged(const QString &line) const { return logLines().contains(line); }

    zvtest::Sandbox sandbox;
    std::unique_ptr<zvtest::ScopedEnv> sampleDir;
    quint32 cookie = 0;
};

// Records a failure but still returns, giving an empty string when get_ProgID fails.
QString progIdOf(IOrvantisTask *task) {
    QString id;
    EXPECT_EQ(task->get_ProgID(&id), zv::S_OK);
    return id;
}

} // namespace

// Zv.A is configured twice. The records show a single instance: it is created once, started once
// (it reports running when it comes up again) and stopped twice.
TEST_F(Controller, LoadsStartsStopsAndUnloadsInConfiguredOrder) {
    registerClass(QStringLiteral("Zv.A"));
    registerClass(QStringLiteral("Zv.B"));
    auto controller = controllerFor(writeConfiguration({"Zv.A", "Zv.B", "Zv.A"}));
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->LoadAllTasks(), zv::S_OK);
    EXPECT_EQ(controller->StartAllTasks(), zv::S_OK);
    EXPECT_EQ(controller->StopAllTasks(), zv::S_OK);
    EXPECT_EQ(controller->UnloadAllTasks(), zv::S_OK);
    // The duplicate is one instance: started once (it reports running the second time), but
    // stopped twice.
    EXPECT_EQ(records(),
              (QStringList{"Zv.A Created", "Zv.B Created", "Zv.A IsRunning", "Zv.A Start",
                           "Zv.B IsRunning", "Zv.B Start", "Zv.A IsRunning", "Zv.A Stop",
                           "Zv.B Stop", "Zv.A Stop", "Zv.A Destroyed", "Zv.B Destroyed"}));
    // The duplicate shows in the log as no second Loading or Starting line, but it does get a
    // second Stopping and Stopped pair.
    const QStringList expectedLog{"-> COrvantisControllerImpl::LoadAllTasks",
                                  "Loading task 'Zv.A'",
                                  "Loaded task 'Zv.A'",
                                  "Loading task 'Zv.B'",
                                  "Loaded task 'Zv.B'",
                                  "<- COrvantisControllerImpl::LoadAllTasks",
                                  "-> COrvantisControllerImpl::StartAllTasks",
                                  "Starting task 'Zv.A'",
                                  "Started task 'Zv.A'",
                                  "Starting task 'Zv.B'",
                                  "Started task 'Zv.B'",
                                  "<- COrvantisControllerImpl::StartAllTasks",
                                  "-> COrvantisControllerImpl::StopAllTasks",
                                  "Stopping task 'Zv.A'",
                                  "Stopped task 'Zv.A'",
                                  "Stopping task 'Zv.B'",
                                  "Stopped task 'Zv.B'",
                                  "Stopping task 'Zv.A'",
                                  "Stopped task 'Zv.A'",
                                  "<- COrvantisControllerImpl::StopAllTasks",
                                  "-> COrvantisControllerImpl::UnloadAllTasks",
                                  "<- COrvantisControllerImpl::UnloadAllTasks"};
    QStringList log = logLines();
    // Entry lines of GetHostedTask are dropped, so the comparison does not depend on whether such
    // calls happen between the lifecycle calls.
    log.removeAll(QStringLiteral("-> COrvantisControllerImpl::GetHostedTask"));
    EXPECT_EQ(log, expectedLog);
}

// Mixes every kind of failure into one configuration to show that each loop logs the failure and
// goes on with the next task.
TEST_F(Controller, FailingTasksAreReportedAndTheLoopsGoOn) {
    // The behaviour settings make the sample's Start return this code and set this error text.
    registerClass(QStringLiteral("Zv.StartFails"), "zvsampletask",
                  {{"StartResult", "0x80004005"}, {"ErrorText", "no licence"}});
    registerClass(QStringLiteral("Zv.StopFails"), "zvsampletask", {{"StopResult", "0x80040205"}});
    registerClass(QStringLiteral("Zv.NoTask"), "zvsampletask", {{"NoTaskInterface", true}});
    registerClass(QStringLiteral("Zv.Ok"));
    // A class with no ProgID, configured by its CLSID string.
    const QUuid byClassId = registerClass(QString());
    registerClass(QStringLiteral("Zv.Broken"), "zvsamplenoexport");
    // " Zv.Ok " is not trimmed and must not load. "Zv.Ok" at the end is the one that loads, and
    // "Zv.Missing" has no registration at all.
    auto controller = controllerFor(
        writeConfiguration({"Zv.StartFails", "Zv.Missing", " Zv.Ok ", "Zv.NoTask", "Zv.StopFails",
                            "Zv.Broken", zv::clsidString(byClassId), "Zv.Ok"}));
    // LoadAllTasks returns success even though several tasks fail to load; the failures appear
    // only in the log.
    EXPECT_EQ(controller->LoadAllTasks(), zv::S_OK);
    EXPECT_TRUE(
        logged("[COrvantisControllerImpl::LoadAllTasks] COM exception: Invalid class string"));
    EXPECT_TRUE(logged("[COrvantisControllerImpl::LoadAllTasks] COM exception: Error in the DLL"));
    // The line after the failure names the task, and its class when it has one.
    const QStringList log = logLines();
    // The message names the machine registry file in which the ProgID was looked up, which here is
    // the sandbox's file.
    const qsizetype missing = log.indexOf(
        QStringLiteral("[COrvantisControllerImpl::LoadAllTasks] Task 'Zv.Missing' was not "
                       "loaded: no class is registered for the ProgID (Zv.Missing\\CLSID in %1)")
            .arg(sandbox.machineRegPath()));
    // A value greater than 0 proves the line was found and also that a line before it exists for
    // at(missing - 1); on failure the whole log is printed.
    ASSERT_GT(missing, 0) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.at(missing - 1),
              QStringLiteral("[COrvantisControllerImpl::LoadAllTasks] COM exception: Invalid class "
                             "string"));
    // The class of Zv.Broken is written as 36 upper-case hex digits and dashes inside braces.
    const QRegularExpression broken(QStringLiteral(
        R"(^\[COrvantisControllerImpl::LoadAllTasks\] Task 'Zv.Broken' \(class \{[0-9A-F-]{36}\}\) was not loaded$)"));
    EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                            [&](const QString &l) { return broken.match(l).hasMatch(); }));
    EXPECT_FALSE(logged("Loaded task 'Zv.Missing'"));
    EXPECT_FALSE(logged("Loaded task ' Zv.Ok '"));
    // A class without the task interface still counts as loaded.
    EXPECT_TRUE(logged("Loaded task 'Zv.NoTask'"));

    // StartAllTasks reports failure when any Start fails, yet the records below show that the
    // later tasks were still started.
    EXPECT_EQ(controller->StartAllTasks(), zv::E_FAIL);
    EXPECT_TRUE(
        logged("[COrvantisControllerImpl::StartAllTasks] COM exception: Unspecified error"));
    EXPECT_TRUE(logged("[COrvantisControllerImpl::StartAllTasks] COM exception: Invalid pointer"));
    const auto info = zv::GetErrorInfo();
    // The failing task is asked IsRunning and then Start, and the log still says it was started.
    EXPECT_EQ(recordsOf("Zv.StartFails"), (QStringList{"Created", "IsRunning", "Start"}));
    EXPECT_TRUE(logged("Started task 'Zv.StartFails'"));
    EXPECT_TRUE(recordsOf("Zv.Ok").contains("Start"));
    EXPECT_TRUE(recordsOf(zv::clsidString(byClassId)).contains("Start"));
    EXPECT_FALSE(logged("Starting task 'Zv.Missing'"));

    // The code set through StopResult for Zv.StopFails appears in the log as "IDispatch error #5".
    EXPECT_EQ(controller->StopAllTasks(), zv::E_FAIL);
    EXPECT_TRUE(
        logged("[COrvantisControllerImpl::StopAllTasks] COM exception: IDispatch error #5"));
    EXPECT_TRUE(recordsOf("Zv.Ok").contains("Stop"));
    // A task whose Start failed is stopped along with the others.
    EXPECT_TRUE(recordsOf("Zv.StartFails").contains("Stop"));

    ZvComPtr<IOrvantisTask> task;
    // GetHostedTask returns S_OK with a null task in three cases: a task loaded without the
    // interface, a name that differs only in case (the lookup is case-sensitive), and any task
    // after unloading.
    EXPECT_EQ(controller->GetHostedTask(QStringLiteral("Zv.NoTask"), task.put()), zv::S_OK);
    EXPECT_FALSE(task);
    EXPECT_EQ(controller->GetHostedTask(QStringLiteral("Zv.Ok"), task.put()), zv::S_OK);
    ASSERT_TRUE(task);
    EXPECT_EQ(progIdOf(task.get()), QStringLiteral("Zv.Ok"));
    EXPECT_EQ(controller->GetHostedTask(QStringLiteral("zv.ok"), task.put()), zv::S_OK);
    EXPECT_FALSE(task);
    EXPECT_EQ(controller->UnloadAllTasks(), zv::S_OK);
    EXPECT_EQ(controller->GetHostedTask(QStringLiteral("Zv.Ok"), task.put()), zv::S_OK);
    EXPECT_FALSE(task);
}

// A task that cannot be loaded is named in the log, with its library and the loader's reason
// when the library is what failed.
TEST_F(Controller, ATaskThatCannotBeLoadedIsNamedWithItsLibrary) {
    // Zv.Gone is registered normally, and then its InprocServer32 is pointed at a library that
    // does not exist.
    const QUuid gone = registerClass(QStringLiteral("Zv.Gone"));
    const QString missing = sandbox.path(QStringLiteral("nowhere/libgone.so"));
    zv::ZvRegKey::create(zv::RegRoot::ClassesRoot,
                         QStringLiteral("CLSID\\%1\\InprocServer32").arg(zv::clsidString(gone)))
        .writeString(QString(), missing);
    registerClass(QStringLiteral("Zv.Broken"), "zvsamplenoexport");
    auto controller = controllerFor(writeConfiguration({"Zv.Gone", "Zv.Broken", "Zv.Missing"}));
    EXPECT_EQ(controller->LoadAllTasks(), zv::S_OK);
    // The message carries the path and the dynamic loader's own reason for the failed open.
    EXPECT_TRUE(logged(QStringLiteral("Failed to load task 'Zv.Gone': %1: cannot open shared "
                                      "object file: No such file or directory")
                           .arg(missing)))
        << logLines().join('\n').toStdString();
    EXPECT_TRUE(logged(QStringLiteral("Failed to load task 'Zv.Broken': %1 has no "
                                      "DllGetClassObject")
                           .arg(pluginPath("zvsamplenoexport"))));
    // Zv.Missing is never registered, so only the class-string reason can be given.
    EXPECT_TRUE(logged(QStringLiteral("Failed to load task 'Zv.Missing': Invalid class string")))
        << logLines().join('\n').toStdString();
}

// The error text that the task sets on a failing Start must be readable by the caller of
// StartAllTasks.
TEST_F(Controller, ErrorInformationOfAFailingTaskReachesTheCaller) {
    registerClass(QStringLiteral("Zv.StartFails"), "zvsampletask",
                  {{"StartResult", "0x80004005"}, {"ErrorText", "no licence"}});
    auto controller = controllerFor(writeConfiguration({"Zv.StartFails"}));
    controller->LoadAllTasks();
    // Called and discarded first, so that the check below looks at what StartAllTasks left rather
    // than anything left by LoadAllTasks.
    zv::GetErrorInfo();
    EXPECT_EQ(controller->StartAllTasks(), zv::E_FAIL);
    const auto info = zv::GetErrorInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->description, QStringLiteral("no licence"));
}

// The missing file is reported when the controller is made. After that every call succeeds with
// nothing to do, and there is no settings manager.
TEST_F(Controller, WithoutConfigurationFileEverythingSucceedsEmpty) {
    const QString path = sandbox.path(QStringLiteral("missing.config"));
    auto controller = controllerFor(path);
    EXPECT_TRUE(logged(
        QStringLiteral("Failed to load config file '%1'. No such file or directory").arg(path)));
    EXPECT_EQ(controller->LoadAllTasks(), zv::S_OK);
    EXPECT_EQ(controller->StartAllTasks(), zv::S_OK);
    EXPECT_EQ(controller->StopAllTasks(), zv::S_OK);
    EXPECT_EQ(controller->UnloadAllTasks(), zv::S_OK);
    ZvComPtr<ISettings> settings;
    EXPECT_EQ(controller->get_SettingsManager(settings.put()), zv::S_OK);
    EXPECT_FALSE(settings);
    EXPECT_TRUE(records().isEmpty());
}

// The <tasks> element is never closed, so the document is malformed and no task is created even
// though Zv.A is registered.
TEST_F(Controller, MalformedConfigurationIsReported) {
    const QString path = sandbox.writeFile(
        QStringLiteral("bad.config"), "<configuration><tasks><task>Zv.A</task></configuration>");
    registerClass(QStringLiteral("Zv.A"));
    auto controller = controllerFor(path);
    EXPECT_TRUE(logged(QStringLiteral("Xml configuration is not well formed.")));
    controller->LoadAllTasks();
    EXPECT_TRUE(records().isEmpty());
}

// The settings manager comes from the loaded settings task, so before LoadAllTasks it is null with
// S_OK.
TEST_F(Controller, SettingsManagerAndEventServers) {
    registerClass(ProgID_SettingsTask, "zvsamplesettings", {{"CacheLocation", "/var/cache/zv"}});
    auto controller = controllerFor(writeConfiguration({ProgID_SettingsTask}));
    ZvComPtr<ISettings> settings;
    EXPECT_EQ(controller->get_SettingsManager(settings.put()), zv::S_OK);
    EXPECT_FALSE(settings) << "available only once loaded";
    controller->LoadAllTasks();
    ASSERT_EQ(controller->get_SettingsManager(settings.put()), zv::S_OK);
    ASSERT_TRUE(settings);
    QString text;
    EXPECT_EQ(settings->get_CacheLocation(&text), zv::S_OK);
    EXPECT_EQ(text, QStringLiteral("/var/cache/zv"));
    EXPECT_EQ(settings->ReadSettings(7, &text), zv::S_OK);
    EXPECT_EQ(text, QStringLiteral("setting 7"));
    // A null out pointer gives E_POINTER, and the failure is also logged.
    EXPECT_EQ(controller->get_SettingsManager(nullptr), zv::E_POINTER);
    EXPECT_TRUE(
        logged("[COrvantisControllerImpl::get_SettingsManager] COM exception: Invalid pointer"));

    // No notification server registered: the failure code comes back.
    ZvComPtr<IServerNotifications> server;
    // Before a notification class is registered, the lookup failure code is returned unchanged.
    EXPECT_EQ(controller->CreateEventServer(server.put()), zv::CO_E_CLASSSTRING);
    EXPECT_TRUE(
        logged("[COrvantisControllerImpl::CreateEventServer] COM exception: Invalid class string"));
    // Registering after the controller exists works, so the class is looked up on each
    // CreateEventServer call.
    registerClass(ProgID_ServerNotifications, "zvsamplenotifications");
    ZvComPtr<IServerNotifications> second;
    ASSERT_EQ(controller->CreateEventServer(server.put()), zv::S_OK);
    ASSERT_EQ(controller->CreateEventServer(second.put()), zv::S_OK);
    ASSERT_TRUE(server && second);
    // Two servers with separate state: Advise on one leaves the other's id list empty.
    EXPECT_NE(server.get(), second.get()) << "every call creates a new server";
    server->Advise(3);
    QList<qint32> ids;
    EXPECT_EQ(second->get_NotifyIds(&ids), zv::S_OK);
    EXPECT_TRUE(ids.isEmpty());
    EXPECT_EQ(server->get_NotifyIds(&ids), zv::S_OK);
    EXPECT_EQ(ids, QList<qint32>{3});
    EXPECT_EQ(controller->CreateEventServer(nullptr), zv::E_POINTER);
    EXPECT_EQ(controller->GetHostedTask(QStringLiteral("x"), nullptr), zv::E_POINTER);
}

// The class exists but lacks the interface. The out pointer is set to a non-null value beforehand
// to prove that the call writes null into it.
TEST_F(Controller, EventServerWithoutTheInterfaceIsEmptySuccess) {
    registerClass(ProgID_ServerNotifications, "zvsamplenotifications", {{"NoTaskInterface", true}});
    auto controller = controllerFor(sandbox.path(QStringLiteral("none.config")));
    IServerNotifications *server = reinterpret_cast<IServerNotifications *>(1);
    EXPECT_EQ(controller->CreateEventServer(&server), zv::S_OK);
    EXPECT_EQ(server, nullptr);
}

// The lock callback gets true when the first external reference is handed out and false only when
// the last one is released. Both CreateInstance calls return the same object, compared as
// IUnknown.
TEST_F(Controller, FactoryHandsOutOneControllerAndCountsExternalReferences) {
    std::vector<bool> lockCalls;
    auto *factory = new COrvantisControllerFactory(sandbox.path(QStringLiteral("none.config")),
                                                   [&](bool on) { lockCalls.push_back(on); });
    void *first = nullptr;
    void *second = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IOrvantisController, &first), zv::S_OK);
    EXPECT_EQ(lockCalls, std::vector<bool>{true});
    ASSERT_EQ(factory->CreateInstance(nullptr, zv::IID_IUnknown, &second), zv::S_OK);
    EXPECT_EQ(static_cast<zv::IUnknown *>(second),
              static_cast<zv::IUnknown *>(static_cast<IOrvantisController *>(first)));
    // Set to a non-null value beforehand to prove that a refused call clears the out pointer.
    void *refused = reinterpret_cast<void *>(1);
    EXPECT_EQ(
        factory->CreateInstance(static_cast<zv::IUnknown *>(second), zv::IID_IUnknown, &refused),
        zv::CLASS_E_NOAGGREGATION);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_ISettings, &refused), zv::E_NOINTERFACE);
    static_cast<IOrvantisController *>(first)->Release();
    // Still one call: releasing the first reference does not unlock while the second is held.
    EXPECT_EQ(lockCalls.size(), 1u);
    static_cast<zv::IUnknown *>(second)->Release();
    EXPECT_EQ(lockCalls, (std::vector<bool>{true, false}));
    factory->Release();
}

// With CallbackOnStart the task calls back into the controller from its own thread during Start.
// StartAllTasks returns only if that callback can complete while Start is still in progress, and
// the last record shows the callback's result.
TEST_F(Controller, TaskCallingBackFromItsOwnThreadDuringStartDoesNotDeadlock) {
    registerClass(QStringLiteral("Zv.Caller"), "zvsampletask", {{"CallbackOnStart", true}});
    auto controller = controllerFor(writeConfiguration({"Zv.Caller"}));
    controller->LoadAllTasks();
    EXPECT_EQ(controller->StartAllTasks(), zv::S_OK);
    EXPECT_EQ(recordsOf("Zv.Caller"),
              (QStringList{"Created", "IsRunning", "Start", "Callback 0x00000000 found"}));
    controller->StopAllTasks();
    controller->UnloadAllTasks();
}

// Six tasks that take 5 ms to start and stop, looked up by 32 client threads during three start
// and stop rounds.
TEST_F(Controller, ManyThreadsAskForTasksWhileTheyStartAndStop) {
    QStringList ids;
    for (int i = 0; i < 6; ++i) {
        ids << QStringLiteral("Zv.Slow%1").arg(i);
        registerClass(ids.last(), "zvsampletask", {{"StartDelayMs", 5}, {"StopDelayMs", 5}});
    }
    auto controller = controllerFor(writeConfiguration(ids));
    controller->LoadAllTasks();
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::atomic<int> calls{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 32; ++t) {
        clients.emplace_back([&, t] {
            // Each thread works through its own reference to the controller.
            ZvComPtr<IOrvantisController> mine = controller;
            while (!done) {
                // The index depends on the thread and the shared call counter; for example t = 5
                // with calls = 3 gives ids[8 % 6], which is Zv.Slow2.
                const QString id = ids.at((t + calls) % ids.size());
                ZvComPtr<IOrvantisTask> task;
                // A lookup counts as wrong when it fails, returns null or returns a different
                // task, so a task must stay findable while it starts or stops.
                if (mine->GetHostedTask(id, task.put()) != zv::S_OK || !task ||
                    progIdOf(task.get()) != id)
                    ++wrong;
                bool running = false;
                if (task)
                    task->get_IsRunning(&running);
                ++calls;
            }
        });
    }
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(controller->StartAllTasks(), zv::S_OK);
        EXPECT_EQ(controller->StopAllTasks(), zv::S_OK);
    }
    done = true;
    for (auto &c : clients)
        c.join();
    EXPECT_EQ(wrong, 0);
    // More than 32 calls proves the client threads actually ran alongside the rounds.
    EXPECT_GT(calls, 32);
    controller->UnloadAllTasks();
    // Three rounds start each task exactly three times, even while the lookups are going on.
    EXPECT_EQ(recordsOf("Zv.Slow0").count("Start"), 3);
}
