// SPDX-License-Identifier: MIT
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QProcess>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <iomanip>

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

// Google Test picks this overload when it prints a QString in a failure message; the quotes make
// leading and trailing spaces visible, such as those of " Zv.Ok ".
void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}

// Prints the size first and then the bytes: printable ASCII other than a quote or a backslash
// appears as itself, and every other byte appears as \xNN. For example, the bytes 'a', newline
// give QByteArray(2) "a\x0a".
void PrintTo(const QByteArray &b, std::ostream *os) {
    *os << "QByteArray(" << b.size() << ") \"";
    for (unsigned char c : b) {
        // The std::dec after each escape puts the stream back into decimal, so a later number
        // written to the same stream does not come out in hex.
        if (c >= 32 && c < 127 && c != '"' && c != '\\')
            *os << c;
        else
            *os << "\\x" << std::hex << std::setw(2) << std::setfill('0') << int(c) << std::dec;
    }
    *os << '"';
}

namespace zvtest {

// Records whether the variable existed at all, not only its value, so the destructor can tell "was
// unset" apart from "was set to an empty string".
ScopedEnv::ScopedEnv(const char *name, const QByteArray &value) : m_name(name) {
    if (const char *old = std::getenv(name))
        m_old = QByteArray(old);
    qputenv(name, value);
}

// Puts back the remembered value, or removes the variable when there was none before.
ScopedEnv::~ScopedEnv() {
    if (m_old)
        qputenv(m_name.constData(), *m_old);
    else
        qunsetenv(m_name.constData());
}

// Throws when no temporary folder could be made. Each variable points below that folder, and the
// ScopedEnv objects kept in m_env put the old values back when the sandbox goes.
Sandbox::Sandbox() {
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder for the test");
    auto set = [this](const char *name, const QString &value) {
        m_env[name] = std::make_unique<ScopedEnv>(name, value.toLocal8Bit());
    };
    set("ZORVANT_MACHINE_REG", machineRegPath());
    set("ZORVANT_USER_REG", userRegPath());
    set("ZORVANT_SYSTEMD_DIR", path(QStringLiteral("systemd")));
    set("XDG_CONFIG_HOME", path(QStringLiteral("config")));
    set("XDG_DATA_HOME", path(QStringLiteral("data")));
    set("HOME", path(QStringLiteral("home")));
    // Only the home folder is created here; the other paths exist only as names until the code
    // under test makes them.
    QDir().mkpath(path(QStringLiteral("home")));
    // Fixed names such as the prior-jobs section must not meet the user's own objects or
    // another test's.
    static std::atomic<int> sandboxes{0};
    set("ZORVANT_OBJECT_NAMESPACE", QStringLiteral("zvtest.%1.%2").arg(getpid()).arg(++sandboxes));
}

// m_env is declared after m_dir, so it is destroyed first: the environment is restored before the
// temporary folder is removed.
Sandbox::~Sandbox() = default;

QString Sandbox::path(const QString &relative) const {
    return m_dir.filePath(relative);
}

// Creates the missing parent folders and truncates any existing file. It throws when the file
// cannot be opened, and it returns the absolute path so tests can hand it to the code under test.
QString Sandbox::writeFile(const QString &relative, const QByteArray &content) const {
    const QString p = path(relative);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write test file " + p.toStdString());
    f.write(content);
    return p;
}

// Returns an empty array when the file cannot be opened, so to a caller a missing file and an
// empty one look the same.
QByteArray Sandbox::readFile(const QString &relative) const {
    QFile f(path(relative));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The counter is static, so it is shared by every sandbox in the process and names stay distinct
// across tests. For example, pid 4242 asking a second time for "ev" gets "Local\zvtest.4242.2.ev".
QString Sandbox::uniqueName(const QString &base) const {
    static std::atomic<int> counter{0};
    return QStringLiteral("Local\\zvtest.%1.%2.%3").arg(getpid()).arg(++counter).arg(base);
}

namespace {

// Output is merged and never read. Returns the exit code, or -1 when the process crashed or did
// not end within 60 s; in the timeout case it is killed and reaped first.
int runQuietly(const QString &program, const QStringList &arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

// Both checks are needed: an effective uid of 0 and a useradd binary at the fixed path.
bool OtherUser::CanCreateUsers() {
    return ::geteuid() == 0 && QFile::exists(QStringLiteral("/usr/sbin/useradd"));
}

// The name is made from the pid and a process-wide counter, for example "zvt4242x1". The
// constructor throws when useradd exits non-zero or when the new name cannot be found afterwards.
OtherUser::OtherUser() {
    static std::atomic<int> counter{0};
    m_name = QStringLiteral("zvt%1x%2").arg(::getpid()).arg(++counter);
    if (runQuietly(QStringLiteral("/usr/sbin/useradd"),
                   {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                    QStringLiteral("--user-group"), QStringLiteral("--shell"),
                    QStringLiteral("/usr/sbin/nologin"), m_name}) != 0)
        throw std::runtime_error("useradd failed for " + m_name.toStdString());
    // The ids are read back from the user database because useradd chooses them itself.
    const passwd *pw = ::getpwnam(m_name.toLocal8Bit().constData());
    if (!pw)
        throw std::runtime_error("the new user " + m_name.toStdString() + " is not known");
    m_uid = pw->pw_uid;
    m_gid = pw->pw_gid;
}

// The result of userdel is ignored, so a user that cannot be removed does not make the test fail.
OtherUser::~OtherUser() {
    runQuietly(QStringLiteral("/usr/sbin/userdel"), {m_name});
}

// For example, with uid 998 and gid 997, {"/bin/true"} becomes setpriv --reuid=998 --regid=997
// --clear-groups /bin/true.
QStringList OtherUser::commandAs(const QStringList &program) const {
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(m_uid),
                       QStringLiteral("--regid=%1").arg(m_gid), QStringLiteral("--clear-groups")} +
           program;
}

// The child gets a mount namespace of its own. It marks / as recursively private, so the tmpfs
// mount does not spread to the parent's namespace, and then mounts a tmpfs of the given size with
// mode 1777 on dir. Exit code 125 means one of these steps failed and body never ran. A failed
// fork returns -1, which is not a wait status.
int RunWithSmallFileSystem(const QString &dir, qint64 bytes, const std::function<int()> &body) {
    const QByteArray target = QFile::encodeName(dir);
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        int code = 125;
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=1777";
        if (::unshare(CLONE_NEWNS) == 0 &&
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            ::mount("tmpfs", target.constData(), "tmpfs", 0, options.constData()) == 0)
            code = body();
        // _exit skips the flushing of stdio buffers, so anything body printed would be lost
        // without this call.
        std::fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    // Retries while a signal interrupts the wait, so the returned status is always the child's.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Does nothing when the file cannot be opened. Otherwise it writes zeroed 4096-byte blocks until a
// write fails or writes nothing, then writes single bytes until those fail too.
void FillFileSystem(const QString &dir) {
    const int fd = ::open(QFile::encodeName(dir + QStringLiteral("/filler")).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    static const char block[4096] = {};
    while (::write(fd, block, sizeof block) > 0) {
    }
    // Smaller pieces fill what a whole block no longer fits.
    while (::write(fd, block, 1) > 0) {
    }
    ::close(fd);
}

} // namespace zvtest
