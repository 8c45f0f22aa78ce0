// SPDX-License-Identifier: MIT
#include "AgentLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns $XDG_RUNTIME_DIR unchecked when it is set; only the /tmp fallback is created and
// inspected, and any failure there returns an empty string with problem filled in.
QString lockFolder(QString *problem) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime;
    // /tmp is shared: the folder must be the user's own, not one somebody prepared.
    const QString folder = QStringLiteral("/tmp/queriant-agent-%1").arg(::getuid());
    const QByteArray path = QFile::encodeName(folder);
    // EEXIST is tolerated because a folder that already exists is judged by the lstat check that
    // follows, whoever made it.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *problem = QStringLiteral("Cannot create %1: %2")
                       .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    struct stat st {};
    // lstat rather than stat, so a symlink at that path fails S_ISDIR; any group or other
    // permission bit rejects the folder, e.g. mode 0755 gives 0755 & 077 = 055 and fails, while
    // 0700 passes.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0) {
        *problem = QStringLiteral("%1 is not a private folder of this user").arg(folder);
        return {};
    }
    return folder;
}

} // namespace

TAgentLock::TAgentLock() = default;

// Closing the descriptor drops the flock, which releases the lock for the next agent.
TAgentLock::~TAgentLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// The lock lives as long as m_fd stays open, so on success the descriptor is kept until the
// destructor or the end of the process.
bool TAgentLock::TryAcquire(QString *holder, QString *problem) {
    QString reason;
    const QString folder = lockFolder(&reason);
    if (folder.isEmpty()) {
        *problem = reason;
        return false;
    }
    m_path = folder + QStringLiteral("/queriant-agent.lock");
    const QByteArray path = QFile::encodeName(m_path);
    // O_NOFOLLOW makes the open fail on a symlink at the lock path; O_CLOEXEC keeps the
    // descriptor, and so the lock, out of programs this process starts.
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        *problem = QStringLiteral("Cannot open %1: %2")
                       .arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // LOCK_NB makes a held lock fail at once instead of blocking; the holder's process id is then
    // read from the text it wrote into the file.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        char pid[32] = {};
        // At most 31 bytes are read, so the buffer keeps its terminating zero; an empty file or a
        // failed read (n <= 0) leaves holder empty.
        const ssize_t n = ::pread(m_fd, pid, sizeof pid - 1, 0);
        *holder = n > 0 ? QString::fromLatin1(pid, int(n)).trimmed() : QString();
        ::close(m_fd);
        // Reset so that the destructor does not close this descriptor a second time.
        m_fd = -1;
        return false;
    }
    // The process id is for the log line of a second agent only; the lock holds without it.
    const QByteArray self = QByteArray::number(::getpid()) + '\n';
    // Truncating first means a shorter id cannot leave digits of a longer one behind, e.g. "812\n"
    // written over "123456\n".
    [[maybe_unused]] const bool truncated = ::ftruncate(m_fd, 0) == 0;
    [[maybe_unused]] const ssize_t written =
        ::pwrite(m_fd, self.constData(), size_t(self.size()), 0);
    return true;
}
