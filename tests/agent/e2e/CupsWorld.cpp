// SPDX-License-Identifier: MIT
#include "CupsWorld.h"

#include "E2ESupport.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <stdexcept>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cupstest {
namespace {

// Programs the tests run, and the Debian package of each.
const std::pair<const char *, const char *> Programs[] = {{"cupsd", "cups-daemon"},
                                                          {"lp", "cups-client"},
                                                          {"lpadmin", "cups-client"},
                                                          {"lpstat", "cups-client"},
                                                          {"ippeveprinter", "cups-ipp-utils"},
                                                          {"dbus-daemon", "dbus"},
                                                          {"Xvfb", "xvfb"},
                                                          {"xdotool", "xdotool"},
                                                          {"useradd", "passwd"}};

// Looks only in the four system folders listed, not in PATH, and returns an empty string when the
// program is in none of them. missingPrerequisite reads that empty string as "missing", and the
// callers below pass the result straight to QProcess.
QString findProgram(const char *name) {
    return QStandardPaths::findExecutable(QLatin1String(name),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                           QStringLiteral("/sbin"), QStringLiteral("/bin")});
}

// Listening on port 0 lets the kernel choose an unused loopback port. The probe closes when it
// goes out of scope on return, leaving the number for cupsd or ippeveprinter to bind afterwards.
int freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free port on the loopback interface");
    return probe.serverPort();
}

// Truncate replaces any earlier content, and the permissions are applied only after the data is
// written and the file closed. A failed open or write throws, which stops the CupsWorld
// construction that called it.
void writeFile(const QString &path, const QByteArray &content, QFile::Permissions mode) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) < 0)
        throw std::runtime_error("cannot write " + path.toStdString());
    file.close();
    file.setPermissions(mode);
}

// Owner read and write, everyone else read only: the configuration and the test documents must be
// readable by cupsd's lp account and by the created users, not only by root.
const QFile::Permissions Readable =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

// Debian's stock policy: the one every queue has unless the administrator names another.
const char DefaultPolicy[] = R"(<Policy default>
  JobPrivateAccess default
  JobPrivateValues default
  SubscriptionPrivateAccess default
  SubscriptionPrivateValues default
  <Limit Create-Job Print-Job Print-URI Validate-Job>
    Order deny,allow
  </Limit>
  <Limit Send-Document Send-URI Hold-Job Release-Job Restart-Job Purge-Jobs Set-Job-Attributes Create-Job-Subscription Renew-Subscription Cancel-Subscription Get-Notifications Reprocess-Job Cancel-Current-Job Suspend-Current-Job Resume-Job Cancel-My-Jobs Close-Job CUPS-Move-Job>
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit CUPS-Get-Document>
    AuthType Default
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit CUPS-Add-Modify-Printer CUPS-Delete-Printer CUPS-Add-Modify-Class CUPS-Delete-Class CUPS-Set-Default CUPS-Get-Devices>
    AuthType Default
    Require user @SYSTEM
    Order deny,allow
  </Limit>
  <Limit Pause-Printer Resume-Printer Enable-Printer Disable-Printer Pause-Printer-After-Current-Job Hold-New-Jobs Release-Held-New-Jobs Deactivate-Printer Activate-Printer Restart-Printer Shutdown-Printer Startup-Printer Promote-Job Schedule-Job-After Cancel-Jobs CUPS-Accept-Jobs CUPS-Reject-Jobs>
    AuthType Default
    Require user @SYSTEM
    Order deny,allow
  </Limit>
  <Limit Cancel-Job CUPS-Authenticate-Job>
    Require user @OWNER @SYSTEM
    Order deny,allow
  </Limit>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
)";

// The path comes from the ZV_OWNER_POLICY_FILE macro. Its text is appended verbatim after
// DefaultPolicy in cupsd.conf, so a policy defined there can be named by addQueue. An unreadable
// file throws.
QByteArray shippedOwnerPolicy() {
    QFile file(QStringLiteral(ZV_OWNER_POLICY_FILE));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the shipped owner policy " ZV_OWNER_POLICY_FILE);
    return file.readAll();
}

} // namespace

// Checks for root first, then walks Programs in order and reports only the first one not found,
// with the package that provides it. nullopt means every listed program was found.
std::optional<QString> missingPrerequisite() {
    if (::geteuid() != 0)
        return QStringLiteral("the CUPS tests start cupsd and run programs as created users: "
                              "run them as root");
    for (const auto &[program, package] : Programs)
        if (findProgram(program).isEmpty())
            return QStringLiteral("%1 is missing: install %2 (scripts/install-deps does)")
                .arg(QLatin1String(program), QLatin1String(package));
    return std::nullopt;
}

TestUser ensureUser(const QString &name) {
    const QByteArray login = name.toUtf8();
    // useradd runs only when the name is unknown. Its exit status is not read, because the lookup
    // that follows decides whether the user now exists.
    if (::getpwnam(login.constData()) == nullptr) {
        QProcess add;
        add.start(findProgram("useradd"),
                  {QStringLiteral("--no-create-home"), QStringLiteral("--shell"),
                   QStringLiteral("/usr/sbin/nologin"), name});
        add.waitForFinished(30000);
    }
    // A test beside this one may have created it meanwhile.
    const passwd *pw = ::getpwnam(login.constData());
    if (!pw)
        throw std::runtime_error("cannot create the user " + name.toStdString());
    // The uid and gid are copied out at once, since getpwnam returns a static record that the next
    // lookup overwrites.
    return {name, pw->pw_uid, pw->pw_gid};
}

// The modifier runs in the child between fork and exec, and setsid detaches it from the test's
// terminal. Groups and gid must be dropped before setuid, because once the uid is no longer root
// those calls would fail. If any call fails the child exits with 126 before exec, so the program
// does not run with root's identity.
void runAs(QProcess &process, const TestUser &user) {
    const uid_t uid = user.uid;
    const gid_t gid = user.gid;
    process.setChildProcessModifier([uid, gid] {
        ::setsid();
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(126);
    });
}

// The order matters. The bus configuration and bus come before m_busAddress is set. The address
// comes before writeConfiguration and startPrinter, which put it in cupsd's and ippeveprinter's
// environments. The printer starts before cupsd.
CupsWorld::CupsWorld() : m_dir(QStringLiteral("/tmp/zvcups-XXXXXX")) {
    // QTemporaryDir replaces the XXXXXX with a unique suffix. If it cannot create the folder
    // nothing else can be placed, so construction stops here.
    if (!m_dir.isValid())
        throw std::runtime_error("no folder for the CUPS world");
    // Kept for a look at cupsd's logs and configuration after a failure.
    m_dir.setAutoRemove(qEnvironmentVariableIsEmpty("ZV_KEEP_CUPS_WORLD"));
    // cupsd's filters run as lp and the users read what they need: the tree is open to read.
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    // mkpath creates intermediate folders too, so "spool/tmp" also makes "spool".
    for (const char *folder :
         {"etc", "spool/tmp", "cache", "state", "log", "run", "printer", "users", "zorvant"})
        QDir().mkpath(path(QLatin1String(folder)));
    ::chmod(QFile::encodeName(path("printer")).constData(), 0777);
    // The domain socket lives inside the private tree. cupsd listens on it, and lpadmin and the
    // users' commands are pointed at it through CUPS_SERVER.
    m_socket = path(QStringLiteral("run/cups.sock"));
    // Two distinct ports: m_port for cupsd's loopback listener, m_printerPort for ippeveprinter.
    m_port = freePort();
    m_printerPort = freePort();

    // Writes a bus of type system on a socket in run. Any user may connect and send signals,
    // method calls are refused except those to the bus daemon itself, and no client may own a
    // name. It must be written before startBus, which hands busConfig to PrivateBus.
    writeFile(busConfig(),
              QStringLiteral(
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration "
                  "1.0//EN\"\n \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig>\n  <type>system</type>\n"
                  "  <listen>unix:path=%1</listen>\n  <auth>EXTERNAL</auth>\n"
                  "  <policy context=\"default\">\n    <allow user=\"*\"/>\n"
                  "    <deny own=\"*\"/>\n    <deny send_type=\"method_call\"/>\n"
                  "    <allow send_type=\"signal\"/>\n"
                  "    <allow send_requested_reply=\"true\" send_type=\"method_return\"/>\n"
                  "    <allow send_requested_reply=\"true\" send_type=\"error\"/>\n"
                  "    <allow receive_type=\"method_call\"/>\n"
                  "    <allow receive_type=\"method_return\"/>\n"
                  "    <allow receive_type=\"error\"/>\n    <allow receive_type=\"signal\"/>\n"
                  "    <allow send_destination=\"org.freedesktop.DBus\" "
                  "send_interface=\"org.freedesktop.DBus\"/>\n"
                  "  </policy>\n</busconfig>\n")
                  .arg(path(QStringLiteral("run/system_bus_socket")))
                  .toUtf8(),
              Readable);
    // m_printer is still null here, so startBus only starts the bus.
    startBus();
    // As a system bus is named: by its socket alone, without the guid of one daemon's run.
    m_busAddress = QStringLiteral("unix:path=") + path(QStringLiteral("run/system_bus_socket"));
    // Must follow the assignment of m_busAddress, which cups-files.conf embeds through
    // busAddress().
    writeConfiguration();
    startPrinter();
    startCupsd();
}

// cupsd stops before the printer. The bus ends afterwards when m_bus is destroyed, and m_dir,
// declared first, is destroyed last, so the folder is removed (unless kept) after the processes.
CupsWorld::~CupsWorld() {
    stopCupsd();
    if (m_printer)
        e2e::stopProcess(*m_printer);
}

// Only joins the relative name to the world's folder; nothing is created or checked.
QString CupsWorld::path(const QString &relative) const {
    return m_dir.filePath(relative);
}

void CupsWorld::writeConfiguration() {
    const QString root = m_dir.path();
    // %1 is repeated for each entry, so every file location of cupsd is under the temporary
    // folder. With a root of /tmp/zvcups-abc123, the spool is /tmp/zvcups-abc123/spool.
    writeFile(path(QStringLiteral("etc/cups-files.conf")),
              QStringLiteral("ServerRoot %1/etc\nRequestRoot %1/spool\nTempDir %1/spool/tmp\n"
                             "CacheDir %1/cache\nStateDir %1/state\nPrintcap %1/state/printcap\n"
                             "AccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                             "PageLog %1/log/page_log\nSystemGroup root\nUser lp\nGroup lp\n"
                             "LogFileGroup root\n"
                             // For cupsd's children: the D-Bus notifier and the backends.
                             "SetEnv DBUS_SYSTEM_BUS_ADDRESS %2\n")
                  .arg(root, busAddress())
                  .toUtf8(),
              Readable);
    const QByteArray conf =
        QStringLiteral("LogLevel info\n"
                       "PageLogFormat %p %u %j %T %{job-billing} %{job-account-id}\n"
                       "Listen 127.0.0.1:%1\nListen %2\nBrowsing No\nWebInterface No\n"
                       "DefaultAuthType Basic\n"
                       "<Location />\n  Order allow,deny\n  Allow from 127.0.0.1\n"
                       "  Allow from @LOCAL\n</Location>\n")
            .arg(m_port)
            .arg(m_socket)
            .toUtf8() +
        DefaultPolicy + shippedOwnerPolicy();
    writeFile(path(QStringLiteral("etc/cupsd.conf")), conf, Readable);
}

// Replaces any earlier printer process object, which is how startBus restarts it. -n sets the host
// name, -p the port chosen in the constructor, and -d the folder that printed() lists. Standard
// output truncates printer.log on every start while standard error appends, so the log holds only
// the latest run.
void CupsWorld::startPrinter() {
    m_printer = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // ippeveprinter registers with DNS-SD through the system bus, even with -r off.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress());
    m_printer->setProcessEnvironment(env);
    m_printer->setStandardOutputFile(path(QStringLiteral("log/printer.log")));
    m_printer->setStandardErrorFile(path(QStringLiteral("log/printer.log")), QIODevice::Append);
    // Without -f it refuses PDF while cupsd reports the job completed; -c makes a job take no
    // simulated printing time; -k keeps what it received.
    m_printer->start(findProgram("ippeveprinter"),
                     {QStringLiteral("-n"), QStringLiteral("localhost"), QStringLiteral("-p"),
                      QString::number(m_printerPort), QStringLiteral("-f"),
                      QStringLiteral("application/pdf,application/postscript,text/plain"),
                      QStringLiteral("-d"), path(QStringLiteral("printer")), QStringLiteral("-k"),
                      QStringLiteral("-r"), QStringLiteral("off"), QStringLiteral("-c"),
                      QStringLiteral("/bin/true"), QStringLiteral("ZvTestPrinter")});
    // Readiness means a TCP connection to the printer port succeeds. Each attempt uses a fresh
    // socket with a 200 ms connect wait, for up to 10 seconds in all; after that construction
    // throws.
    const bool listening = e2e::waitUntil(
        [&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, quint16(m_printerPort));
            return probe.waitForConnected(200);
        },
        10000);
    if (!listening)
        throw std::runtime_error("ippeveprinter does not listen");
}

void CupsWorld::startCupsd() {
    m_cupsd = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // cupsd's own JobQueuedLocal signals go to the bus of its environment.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress());
    m_cupsd->setProcessEnvironment(env);
    m_cupsd->setStandardOutputFile(path(QStringLiteral("log/cupsd.out")), QIODevice::Append);
    m_cupsd->setStandardErrorFile(path(QStringLiteral("log/cupsd.out")), QIODevice::Append);
    m_cupsd->start(findProgram("cupsd"),
                   {QStringLiteral("-f"), QStringLiteral("-c"),
                    path(QStringLiteral("etc/cupsd.conf")), QStringLiteral("-s"),
                    path(QStringLiteral("etc/cups-files.conf"))});
    // cupsd counts as ready once its domain socket accepts a connection, polled for up to 10
    // seconds.
    const bool serving = e2e::waitUntil(
        [&] {
            QLocalSocket probe;
            probe.connectToServer(m_socket);
            return probe.waitForConnected(200);
        },
        10000);
    if (!serving)
        throw std::runtime_error("cupsd does not answer on its socket");
}

// After the reset m_cupsd is null, so a second call, including the destructor's after a test
// already stopped cupsd, does nothing.
void CupsWorld::stopCupsd() {
    if (m_cupsd)
        e2e::stopProcess(*m_cupsd);
    m_cupsd.reset();
}

// The bus is released first, then the code waits up to 10 seconds for its socket file to disappear
// and throws otherwise. ippeveprinter then gets up to 5 seconds to end with the bus. That result
// is not checked here; startBus looks at the printer's state instead.
void CupsWorld::stopBus() {
    m_bus.reset();
    const QString socket = path(QStringLiteral("run/system_bus_socket"));
    if (!e2e::waitUntil([&] { return !QFile::exists(socket); }, 10000))
        throw std::runtime_error("the system bus did not end");
    if (m_printer)
        m_printer->waitForFinished(5000);
}

// Uses the same configuration file, hence the same socket path and address, so clients holding
// m_busAddress reach the new daemon. The printer is restarted only if it has already ended.
void CupsWorld::startBus() {
    m_bus =
        std::make_unique<zvtest::PrivateBus>(QProcessEnvironment::systemEnvironment(), busConfig());
    // ippeveprinter ends with the bus it registered on; it comes back with it.
    if (m_printer && m_printer->state() == QProcess::NotRunning)
        startPrinter();
}

void CupsWorld::addQueue(const QString &name, const QString &policy) {
    QProcess admin;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), m_socket);
    admin.setProcessEnvironment(env);
    admin.start(findProgram("lpadmin"),
                {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                 QStringLiteral("ipp://localhost:%1/ipp/print").arg(m_printerPort),
                 QStringLiteral("-o"), QStringLiteral("job-hold-until-default=indefinite"),
                 QStringLiteral("-o"), QStringLiteral("printer-op-policy=") + policy});
    if (!admin.waitForFinished(20000) || admin.exitCode() != 0)
        throw std::runtime_error("lpadmin failed: " + admin.readAllStandardError().toStdString());
}

// The environment starts empty rather than from root's, so only PATH, LANG, USER, HOME and
// CUPS_SERVER reach the command. An empty server means the domain socket.
Outcome CupsWorld::runAs(const TestUser &user, const QString &program, const QStringList &arguments,
                         const QString &server) const {
    QProcess process;
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("USER"), user.name);
    env.insert(QStringLiteral("HOME"), path(QStringLiteral("users/") + user.name));
    env.insert(QStringLiteral("CUPS_SERVER"), server.isEmpty() ? m_socket : server);
    process.setProcessEnvironment(env);
    // Qualified to reach the free function that switches identity, not this member of the same
    // name.
    cupstest::runAs(process, user);
    // Standard input is the null device, so a command that prompts reads end of file instead of
    // waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(findProgram(program.toUtf8().constData()), arguments);
    Outcome outcome;
    // After 30 seconds the command is killed and only err is filled; exitCode keeps its default of
    // -1.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        outcome.err = program + QStringLiteral(" did not end");
        return outcome;
    }
    // A crash also yields -1, so it is not mistaken for a normal exit code.
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

int CupsWorld::print(const TestUser &user, const QString &queue, const QString &file,
                     const QString &title) const {
    const Outcome lp = runAs(user, QStringLiteral("lp"),
                             {QStringLiteral("-d"), queue, QStringLiteral("-t"), title, file});
    // The greedy \S+ backtracks to the last hyphen, so "request id is my-queue-42 (1 file(s))"
    // yields 42 even with a hyphen in the queue name. It is static, so it is compiled once.
    static const QRegularExpression id(QStringLiteral("request id is \\S+-(\\d+)"));
    const QRegularExpressionMatch match = id.match(lp.out);
    // Both a failed exit and an unexpected reply give -1, with lp's output and errors in the
    // warning.
    if (lp.exitCode != 0 || !match.hasMatch()) {
        qWarning("lp failed: %s%s", qPrintable(lp.out), qPrintable(lp.err));
        return -1;
    }
    return match.captured(1).toInt();
}

// Opens a new connection as root on each call. Errors propagate as ECupsError, which waitForState
// catches.
TCupsJob CupsWorld::job(int id) const {
    return TCupsConnection(m_socket, QStringLiteral("root")).Job(id);
}

// An error while asking counts as not yet in the state, so polling continues until the state
// matches or timeoutMs runs out.
bool CupsWorld::waitForState(int id, int state, int timeoutMs) const {
    return e2e::waitUntil(
        [&] {
            try {
                return job(id).State == state;
            } catch (const ECupsError &) {
                return false;
            }
        },
        timeoutMs);
}

// Returns an empty array when the file cannot be opened, for instance before cupsd has logged any
// page.
QByteArray CupsWorld::pageLog() const {
    QFile file(path(QStringLiteral("log/page_log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lists only regular files, sorted by name, so the same content gives the same order on every
// call.
QStringList CupsWorld::printed() const {
    return QDir(path(QStringLiteral("printer"))).entryList(QDir::Files, QDir::Name);
}

// The name is relative to the world's folder, and an existing file is overwritten. The absolute
// path is returned for use on lp's command line.
QString CupsWorld::publicFile(const QString &name, const QByteArray &content) const {
    const QString file = path(name);
    writeFile(file, content, Readable);
    return file;
}

// Creates home, run, config and state for the user, then derives the environment from the test's
// own. XDG_DATA_HOME shares the config folder and TMPDIR shares the runtime folder. An empty
// display removes DISPLAY rather than setting it empty.
QProcessEnvironment CupsWorld::userEnvironment(const TestUser &user, const QString &display) const {
    const QString home = path(QStringLiteral("users/") + user.name);
    const QString runtime = home + QStringLiteral("/run");
    for (const QString &folder :
         {home, runtime, home + QStringLiteral("/config"), home + QStringLiteral("/state")}) {
        QDir().mkpath(folder);
        const QByteArray name = QFile::encodeName(folder);
        // Ownership and mode 0700 are applied on every call, so folders left from an earlier call
        // are reset to the user. Any failure throws.
        if (::chown(name.constData(), user.uid, user.gid) != 0 ||
            ::chmod(name.constData(), 0700) != 0)
            throw std::runtime_error("cannot prepare " + folder.toStdString());
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed so the agent gets neither the test's Qt platform choice nor its session bus or
    // journal stream.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("JOURNAL_STREAM"));
    env.insert(QStringLiteral("USER"), user.name);
    env.insert(QStringLiteral("LOGNAME"), user.name);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
    env.insert(QStringLiteral("TMPDIR"), runtime);
    env.insert(QStringLiteral("ZORVANT_MACHINE_REG"), path(QStringLiteral("zorvant/machine.reg")));
    env.insert(QStringLiteral("ZORVANT_USER_REG"), home + QStringLiteral("/user.reg"));
    env.insert(QStringLiteral("ZORVANT_SYSLOG_SOCKET"), path(QStringLiteral("run/no-syslog")));
    // The system bus and the CUPS server both point at this world's private daemons.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress());
    env.insert(QStringLiteral("CUPS_SERVER"), m_socket);
    if (display.isEmpty())
        env.remove(QStringLiteral("DISPLAY"));
    else
        env.insert(QStringLiteral("DISPLAY"), display);
    return env;
}

// Output and errors are merged, so log() reads both from one channel. The agent runs as the user
// through the free runAs, and a start not completed within 10 seconds throws.
AgentProcess::AgentProcess(const TestUser &user, const QProcessEnvironment &environment) {
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    runAs(m_process, user);
    m_process.start(e2e::binPath(QStringLiteral("queriant-agent")), {});
    if (!m_process.waitForStarted(10000))
        throw std::runtime_error("queriant-agent cannot be started");
}

AgentProcess::~AgentProcess() {
    stop();
}

// readAll drains what has arrived since the last call and appends it to m_log, so the returned
// text is the whole output so far.
QString AgentProcess::log() {
    m_log += QString::fromUtf8(m_process.readAll());
    return m_log;
}

// Each poll rereads the whole accumulated log, so text consumed by an earlier log() call still
// matches.
bool AgentProcess::waitForLog(const QString &text, int timeoutMs) {
    return e2e::waitUntil([&] { return log().contains(text); }, timeoutMs);
}

// Returns true at once if the agent has already ended.
bool AgentProcess::waitForExit(int timeoutMs) {
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
}

// The final log() collects what the agent wrote before it ended, so log() after stop returns the
// complete output.
void AgentProcess::stop() {
    if (m_process.state() != QProcess::NotRunning)
        e2e::stopProcess(m_process);
    log();
}

} // namespace cupstest
