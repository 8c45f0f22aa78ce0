// SPDX-License-Identifier: MIT
// The Debian packages as an administrator gets them: unpacked with dpkg-deb into a root of
// the test's own, the programs run from there must find their siblings, the language file,
// the plug-ins and their configuration through the shipped links and hives alone.
#include "PopupServerProcess.h"
#include "ServiceTestSupport.h"
#include "TestSupport.h"

#include "PrintJobDetails.h"
#include "ZvRegistry.h"
#include "ZvSharedSection.h"

#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>

namespace {

// Absolute as installed; tests read and write it only through at(), so the copy inside the
// unpacked root is the one touched.
const QString kConfig = QStringLiteral("/etc/zorvant/comorvantis.config");
// The shipped link must point at kConfig exactly; the service test later swaps it for a link into
// the root.
const QString kConfigLink = QStringLiteral("/usr/lib/zorvant/bin/comorvantis.config");

// All three packages are unpacked into the same root, so files and links of one can lead to files
// of another.
const QStringList kPackages = {QStringLiteral("queriant"), QStringLiteral("comorvantis"),
                               QStringLiteral("zorvant-tools")};

// Looks in ZV_PACKAGE_DIR for "<name>_*.deb" and gives a path only when exactly one file matches;
// none or several give an empty string, which SetUp turns into a failed assertion.
QString packageFile(const QString &name) {
    const QDir dir(QStringLiteral(ZV_PACKAGE_DIR));
    const QStringList found = dir.entryList({name + QStringLiteral("_*.deb")}, QDir::Files);
    return found.size() == 1 ? dir.filePath(found.first()) : QString();
}

// An exitCode of -1 stands for a program that did not end in time or did not exit normally; any
// real exit code is kept as it is.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

Outcome run(const QString &program, const QStringList &arguments,
            const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
            int timeoutMs = 60000) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Outcome result;
    // On time-out the process is killed and waited for again so it is reaped before the QProcess
    // goes out of scope; out stays empty and err holds the time-out text.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("%1 did not end in time").arg(program);
        return result;
    }
    // A crash gives -1 rather than the meaningless exitCode(), so callers checking against -1 tell
    // a crash or hang from a normal non-zero exit.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Every test starts from a fresh root: SetUp unpacks all packages anew into the test's own
// sandbox.
class UnpackedPackages : public ::testing::Test {
protected:
    zvtest::Sandbox sandbox;
    // Declared after sandbox, so it is initialised from an existing sandbox.
    QString root = sandbox.path(QStringLiteral("root"));

    void SetUp() override {
        // dpkg-deb -x extracts into this folder, so it is created first.
        QDir().mkpath(root);
        for (const QString &name : kPackages) {
            const QString deb = packageFile(name);
            ASSERT_FALSE(deb.isEmpty()) << "no package " << name.toStdString();
            const Outcome unpacked =
                run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root});
            ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err.toStdString();
        }
    }

    // Paths are given as installed, with a leading slash: at("/usr/bin/zvjob") gives root +
    // "/usr/bin/zvjob".
    QString at(const QString &path) const { return root + path; }
    // A missing or unreadable file reads as empty, which makes the callers' contains() checks fail
    // instead of throwing.
    QByteArray read(const QString &path) const {
        QFile file(at(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A shipped hive as the installed programs would see it, with its paths moved into the root.
    void useHive(const QString &shipped) const {
        QByteArray text = read(shipped);
        ASSERT_FALSE(text.isEmpty()) << shipped.toStdString();
        // Every installed prefix in the hive text is rewritten, so a value "/usr/lib/zorvant/x"
        // becomes root + "/usr/lib/zorvant/x" and the programs reach files of this root.
        text.replace("/usr/lib/zorvant", at(QStringLiteral("/usr/lib/zorvant")).toUtf8());
        sandbox.writeFile(QStringLiteral("machine.reg"), text);
    }
    // Asks dpkg-deb for one control field; a failing run leaves out empty, so the result is then
    // an empty string.
    static QString controlField(const QString &deb, const char *field) {
        return run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QLatin1String(field)})
            .out.trimmed();
    }
};

} // namespace

// What dpkg and the buses read: dependencies from the shared libraries, the conffiles, and
// activation files and links that lead to programs inside the package.
TEST_F(UnpackedPackages, ControlDataLinksAndActivationFiles) {
    // Each package's expected dependency substrings and its exact conffiles list, in the order
    // dpkg-deb prints them.
    const struct {
        const char *package;
        QStringList depends;
        QStringList conffiles;
    } cases[] = {
        {"queriant",
         {"libqt6widgets6", "libqt6dbus6", "libssl3", "libpugixml1v5", "libcups2",
          "libpoppler-cpp"},
         {"/etc/zorvant/machine.reg", "/etc/xdg/autostart/queriant-agent.desktop"}},
        {"comorvantis",
         {"libqt6dbus6", "libsystemd0", "dbus"},
         {"/etc/zorvant/comorvantis.config", "/etc/zorvant/comorvantis.reg"}},
        {"zorvant-tools", {"libqt6core6", "queriant (= "}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.package);
        const QString deb = packageFile(QLatin1String(c.package));
        // Substring checks only: "queriant (= " holds when zorvant-tools depends on an exact
        // version of queriant, whatever the version is.
        const QString depends = controlField(deb, "Depends");
        for (const QString &d : c.depends)
            EXPECT_TRUE(depends.contains(d)) << depends.toStdString();
        const Outcome conffiles = run(QStringLiteral("dpkg-deb"),
                                      {QStringLiteral("--info"), deb, QStringLiteral("conffiles")});
        // SkipEmptyParts drops the trailing newline's empty entry; the comparison is ordered, and
        // an empty list expects no conffiles at all.
        EXPECT_EQ(conffiles.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), c.conffiles);
    }

    for (const char *program : {"queriant", "queriant-agent", "comorvantis", "zvpopupd", "zvjob",
                                "zvrequest", "zvdbserver"}) {
        const QFileInfo link(at(QStringLiteral("/usr/bin/") + QLatin1String(program)));
        EXPECT_TRUE(link.isSymLink()) << program;
        // canonicalFilePath resolves the link from inside the root, so it matches only when the
        // link is relative; an absolute target would lead out of the root.
        EXPECT_EQ(link.canonicalFilePath(),
                  at(QStringLiteral("/usr/lib/zorvant/bin/") + QLatin1String(program)));
        // isExecutable follows the link, so this also checks the target's mode.
        EXPECT_TRUE(link.isExecutable()) << program;
    }
    // The task host reads "<program>.config": the administrator's file in /etc.
    EXPECT_EQ(QFileInfo(at(kConfigLink)).symLinkTarget(), kConfig);

    // Takes the first word after Exec= or ExecStart= at the start of any line, which is the
    // program path without its arguments.
    static const QRegularExpression exec(QStringLiteral("^(?:Exec|ExecStart)=(\\S+)"),
                                         QRegularExpression::MultilineOption);
    for (const char *file : {"/usr/share/dbus-1/services/com.zorvant.Queriant.service",
                             "/lib/systemd/system/zorvant-comorvantis.service",
                             "/etc/xdg/autostart/queriant-agent.desktop",
                             "/usr/lib/systemd/user/queriant-agent.service"}) {
        const auto match = exec.match(QString::fromUtf8(read(QLatin1String(file))));
        ASSERT_TRUE(match.hasMatch()) << file;
        // The captured path is mapped through at(), so it holds only for an absolute Exec path
        // whose program is in the root.
        EXPECT_TRUE(QFileInfo(at(match.captured(1))).isExecutable()) << file;
    }
    const QString activation = QString::fromUtf8(
        read(QStringLiteral("/usr/share/dbus-1/system-services/com.zorvant.ComOrvantis.service")));
    // The system-bus activation file hands start-up to the systemd unit rather than naming a
    // program.
    EXPECT_TRUE(activation.contains(QStringLiteral("SystemdService=zorvant-comorvantis.service")));
    // The agent starts the client it finds beside itself; the example policy is the one the
    // administrator's guide shows.
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("/usr/lib/zorvant/bin/queriant"))).isExecutable());
    EXPECT_TRUE(read(QStringLiteral("/usr/share/doc/queriant/examples/cupsd-queriant-owner.conf"))
                    .contains("<Policy queriant-owner>"));

    // The desktop entry the client's application id names, and the registration of the
    // sample plug-ins, naming libraries the package holds.
    EXPECT_TRUE(read(QStringLiteral("/usr/share/applications/com.zorvant.Queriant.desktop"))
                    .contains("NoDisplay=true"));
    const QString samples = QString::fromUtf8(
        read(QStringLiteral("/usr/share/doc/zorvant-tools/examples/sample-plugins.reg")));
    // Matches whole lines of the form @="/usr/lib/zorvant/plugins/...", capturing the installed
    // library path.
    static const QRegularExpression library(
        QStringLiteral("^@=\"(/usr/lib/zorvant/plugins/[^\"]+)\"$"),
        QRegularExpression::MultilineOption);
    int libraries = 0;
    // The counter rises in the loop's increment, after each body, so it ends as the number of
    // matches; each matched library must exist in the root.
    for (auto it = library.globalMatch(samples); it.hasNext(); ++libraries)
        EXPECT_TRUE(QFileInfo::exists(at(it.next().captured(1)))) << samples.toStdString();
    EXPECT_EQ(libraries, 3);
}

// The programs an administrator runs by hand say their version.
TEST_F(UnpackedPackages, EveryProgramAnswersVersion) {
    for (const char *program : {"queriant", "comorvantis", "zvpopupd", "zvjob"}) {
        const Outcome version = run(at(QStringLiteral("/usr/bin/") + QLatin1String(program)),
                                    {QStringLiteral("--version")});
        EXPECT_EQ(version.exitCode, 0) << program << ": " << version.err.toStdString();
        // The first word must be the program's own name followed by a space, so "zvjob" must print
        // "zvjob " and then anything.
        EXPECT_TRUE(version.out.startsWith(QLatin1String(program) + QLatin1Char(' ')))
            << program << ": " << version.out.toStdString();
    }
}

// The task host started by hand reads the client's shipped hive: whatever it is asked, it
// leaves the conffile as it was, and no lock file beside it.
TEST_F(UnpackedPackages, TaskHostByHandLeavesTheClientsHiveAsShipped) {
    useHive(QStringLiteral("/etc/zorvant/machine.reg"));
    // The baseline: the hive as shipped, after its paths were moved into the root.
    const QByteArray shipped = sandbox.readFile(QStringLiteral("machine.reg"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The session bus address names a socket that does not exist, so no session bus can be
    // reached.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=/nonexistent"));
    // No arguments, an unknown option and a stray path argument; each must leave the hive byte for
    // byte as it was.
    for (const QStringList &arguments : {QStringList{}, QStringList{QStringLiteral("--bogus")},
                                         QStringList{QStringLiteral("/x")}}) {
        const Outcome outcome = run(at(QStringLiteral("/usr/bin/comorvantis")), arguments, env);
        // Any exit code is accepted; only a time-out or crash fails here.
        EXPECT_NE(outcome.exitCode, -1) << outcome.err.toStdString();
        EXPECT_EQ(sandbox.readFile(QStringLiteral("machine.reg")), shipped)
            << arguments.join(QLatin1Char(' ')).toStdString();
    }
    // Only machine.reg itself may match "machine.reg*", so no lock, backup or temporary file is
    // left beside it.
    EXPECT_EQ(QDir(sandbox.dir()).entryList({QStringLiteral("machine.reg*")}, QDir::Files),
              QStringList{QStringLiteral("machine.reg")});
}

// A request-file job in German and a popup-server job, each ending by its dialog time-out with
// nobody at the screen: the texts come from the shipped language file, velkor is started from
// the installed path of the machine hive, and the document-management plug-in loads.
TEST_F(UnpackedPackages, ClientFindsItsLanguageFileVelkorAndThePlugIn) {
    useHive(QStringLiteral("/etc/zorvant/machine.reg"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the client's dialogs run with no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcessEnvironment german = env;
    german.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    // The questionset's own timeout of 1 makes the dialog give up, so the answer is "usertimeout"
    // without anyone typing.
    const QString request =
        sandbox.writeFile(QStringLiteral("request.xml"),
                          "<questionsets><questionset><formtype>stringform</formtype>"
                          "<title>Message about your print job</title><timeout>1</timeout>"
                          "<question><id>stringform</id><prompt>Name?</prompt></question>"
                          "</questionset></questionsets>");
    const Outcome requestJob =
        run(at(QStringLiteral("/usr/bin/zvrequest")),
            {QStringLiteral("--timeout"), QStringLiteral("60"), QStringLiteral("--section"),
             sandbox.uniqueName("req"), request},
            german);
    EXPECT_EQ(requestJob.exitCode, 0) << requestJob.err.toStdString();
    EXPECT_TRUE(requestJob.out.contains(QStringLiteral("<response>usertimeout</response>")))
        << requestJob.out.toStdString();
    static const QRegularExpression added(QStringLiteral("Add Questionset (.*)$"),
                                          QRegularExpression::MultilineOption);
    // Empty when stderr has no "Add Questionset" line.
    const QString title = added.match(requestJob.err).captured(1).trimmed();
    EXPECT_NE(title, QStringLiteral("Message about your print job")) << "no German title";
    // The emptiness check is needed because every string contains the empty string; the title must
    // appear in the shipped language file, so it came from there.
    EXPECT_TRUE(!title.isEmpty() &&
                QString::fromUtf8(read(QStringLiteral("/usr/lib/zorvant/bin/queriant.lan")))
                    .contains(title))
        << title.toStdString();

    const QString plugin = at(QStringLiteral("/usr/lib/zorvant/plugins/libzvdmssample.so"));
    // One mandatory string question, and a DMS configuration naming the plug-in's library in the
    // root with one entry under [Codes], which matches the "DMSCode Count 1" expected in the log.
    const QJsonObject queue{
        {"transaction", 3},
        {"group", "Pkg"},
        {"dmsConfig", QStringLiteral("[DLL]\nDLL Name=%1\n[Codes]\nDept=D200\n").arg(plugin)},
        {"descriptors",
         QJsonArray{QJsonObject{
             {"name", "Comment"}, {"prompt", "Comment?"}, {"type", "string"}, {"mandatory", 1}}}}};
    // The queue is keyed "Pkg", the same name zvjob is given with --queue.
    const QByteArray scenario =
        QJsonDocument(QJsonObject{{"version", 1005}, {"queues", QJsonObject{{"Pkg", queue}}}})
            .toJson();
    zvtest::PopupServerProcess server(at(QStringLiteral("/usr/bin/zvpopupd")),
                                      {QStringLiteral("--scenario"),
                                       sandbox.writeFile(QStringLiteral("scenario.json"), scenario),
                                       QStringLiteral("--key-bits"), QStringLiteral("512")});
    // A port above zero shows the server came up and reports where it listens.
    ASSERT_GT(server.port(), 0);
    // The port the server got is written into the machine registry under the client's server key.
    zv::ZvRegKey::create(zv::RegRoot::LocalMachine,
                         QStringLiteral("SOFTWARE\\Zorvant\\Popup Client\\server"))
        .writeString(QStringLiteral("ServerPort"), QString::number(server.port()));
    // With a finish-dialog time-out of 1 the job ends by itself, which the "MainFrm DialogTimeOut"
    // check below relies on.
    zv::ZvRegKey::create(zv::RegRoot::LocalMachine,
                         QStringLiteral("SOFTWARE\\Zorvant\\Popup Client"))
        .writeDWord(QStringLiteral("FinishDialogTimeout"), 1);
    const Outcome popupJob =
        run(at(QStringLiteral("/usr/bin/zvjob")),
            {QStringLiteral("--timeout"), QStringLiteral("60"), QStringLiteral("--print-server"),
             QStringLiteral("127.0.0.1"), QStringLiteral("--queue"), QStringLiteral("Pkg"),
             QStringLiteral("--user"), QStringLiteral("alice"), QStringLiteral("--section"),
             sandbox.uniqueName("job")},
            env);
    // Removes the shared prior-jobs section the job leaves, so it does not outlast this test.
    zv::ZvSharedSection::unlink(PriorJobsSectionName());
    EXPECT_EQ(popupJob.exitCode, 0) << popupJob.err.toStdString();
    EXPECT_TRUE(popupJob.err.contains(QStringLiteral("MainFrm DialogTimeOut")))
        << popupJob.err.toStdString();
    EXPECT_TRUE(popupJob.err.contains(QStringLiteral("Start velkor, ExitCode =0.")))
        << popupJob.err.toStdString();
    EXPECT_TRUE(popupJob.err.contains(QStringLiteral("RunDmsDll DMSCode Count 1")))
        << popupJob.err.toStdString();
}

// The task host as its unit starts it: "--help" first, then with the shipped hive it runs as
// the service on the system bus, hosts a plug-in from the plug-in folder listed in the shipped
// configuration file, stops on SIGTERM, and leaves its conffile hive as it was.
TEST_F(UnpackedPackages, TaskHostRunsAsTheServiceWithAPlugIn) {
    const QString program = at(QStringLiteral("/usr/bin/comorvantis"));
    // --help runs before any hive is set up and must still exit with 0.
    const Outcome help = run(program, {QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: comorvantis")))
        << help.out.toStdString();

    useHive(QStringLiteral("/etc/zorvant/comorvantis.reg"));
    const QString clsid = QStringLiteral("{6B1C0D2E-3F40-4A51-8C62-7D83E94FA5B6}");
    // Registers the name Zv.Packaged to the class id, and below it the class id to the sample task
    // library inside the root.
    zv::ZvRegKey::create(zv::RegRoot::ClassesRoot, QStringLiteral("Zv.Packaged\\CLSID"))
        .writeString(QString(), clsid);
    zv::ZvRegKey::create(zv::RegRoot::ClassesRoot,
                         QStringLiteral("CLSID\\%1\\InprocServer32").arg(clsid))
        .writeString(QString(), at(QStringLiteral("/usr/lib/zorvant/plugins/libzvsampletask.so")));
    QByteArray config = read(kConfig);
    ASSERT_TRUE(config.contains("<tasks>")) << config.toStdString();
    // Adds Zv.Packaged as the first entry of the configuration's task list.
    config.replace("<tasks>", "<tasks><task>Zv.Packaged</task>");
    QFile configFile(at(kConfig));
    ASSERT_TRUE(configFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    configFile.write(config);
    configFile.close();
    // The link is absolute, as installed; here it leads to the root's /etc.
    ASSERT_TRUE(QFile::remove(at(kConfigLink)));
    // QFile::link makes a link with the given absolute target, so the program's "<program>.config"
    // now leads to the edited file in the root.
    ASSERT_TRUE(QFile::link(at(kConfig), at(kConfigLink)));
    // Taken after the registry writes, so the check at the end sees only what the service itself
    // writes.
    const QByteArray hive = sandbox.readFile(QStringLiteral("machine.reg"));

    zvtest::PrivateBus bus;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The private bus stands in as the system bus; the session bus is pointed at a socket that
    // does not exist.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=/nonexistent"));
    env.insert(QStringLiteral("ZORVANT_SYSLOG_SOCKET"), sandbox.path(QStringLiteral("nolog")));
    // The sample writes its records.log into the sandbox folder, read back after the stop.
    env.insert(QStringLiteral("ZV_SAMPLE_DIR"), sandbox.dir());
    QProcess service;
    service.setProcessEnvironment(env);
    // The service's output goes straight to the test's own output.
    service.setProcessChannelMode(QProcess::ForwardedChannels);
    service.start(program, {});
    ASSERT_TRUE(service.waitForStarted());

    QDBusConnection client = bus.connect(QStringLiteral("client"));
    // Waits up to 20 seconds for the service's bus name to be owned before calling it.
    EXPECT_TRUE(servicetest::waitUntil([&] { return servicetest::nameOwned(client); }, 20000));
    const QDBusMessage task =
        servicetest::call(client, servicetest::kController, servicetest::kControllerIface,
                          QStringLiteral("GetHostedTask"), {QStringLiteral("Zv.Packaged")});
    // A reply, not an error, shows the task was hosted; its object path lies under the
    // controller's objects.
    ASSERT_EQ(task.type(), QDBusMessage::ReplyMessage) << task.errorMessage().toStdString();
    EXPECT_TRUE(task.arguments().at(0).value<QDBusObjectPath>().path().startsWith(
        QStringLiteral("/OrvantisController/Objects/")));

    ::kill(pid_t(service.processId()), SIGTERM);
    // The service must end on SIGTERM within 20 seconds and exit with 0.
    ASSERT_TRUE(service.waitForFinished(20000));
    EXPECT_EQ(service.exitCode(), 0);
    const QString records = QString::fromUtf8(sandbox.readFile(QStringLiteral("records.log")));
    // The sample names itself by its class in its records.
    const QString sample = clsid.mid(1, clsid.size() - 2);
    // The class id without its braces, e.g. "6B1C0D2E-3F40-4A51-8C62-7D83E94FA5B6", must head both
    // the start and the destroy record.
    EXPECT_TRUE(records.contains(sample + QStringLiteral(" Start\n"))) << records.toStdString();
    EXPECT_TRUE(records.contains(sample + QStringLiteral(" Destroyed\n")));
    EXPECT_EQ(sandbox.readFile(QStringLiteral("machine.reg")), hive)
        << "the service wrote into its conffile";
}
