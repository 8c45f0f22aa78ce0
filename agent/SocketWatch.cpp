// SPDX-License-Identifier: MIT
#include "SocketWatch.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// About 15 s in all: the time a busy daemon may take between making its socket and serving it.
constexpr int FirstTryPauseMs = 50;
constexpr int LongestTryPauseMs = 2000;
constexpr int MostTries = 12;

} // namespace

TSocketWatch::TSocketWatch(QString socketPath, QObject *parent)
    : QObject(parent), m_path(std::move(socketPath)), m_seen(identity(m_path)),
      m_watcher(new QFileSystemWatcher(this)) {
    // The folder is watched rather than the socket, so the socket's removal and re-creation both
    // show up as directory changes.
    m_watcher->addPath(QFileInfo(m_path).absolutePath());
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &TSocketWatch::folderChanged);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &TSocketWatch::tryNewSocket);
}

bool TSocketWatch::Exists() const {
    return identity(m_path) != TIdentity{};
}

bool TSocketWatch::Accepts() const {
    const QByteArray path = QFile::encodeName(m_path);
    sockaddr_un address{};
    // The path and its terminating zero must fit in sun_path, and the zeroed address supplies that
    // terminator.
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A successful connect means something is listening, and the connection is closed at once.
    const bool accepted =
        ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return accepted;
}

TSocketWatch::TIdentity TSocketWatch::identity(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return {};
    // The identity is device, inode and change time in nanoseconds, so a socket recreated on the
    // same inode still differs by its change time. A missing path or a non-socket gives the
    // default identity.
    return {st.st_dev, st.st_ino, qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

void TSocketWatch::folderChanged() {
    const TIdentity now = identity(m_path);
    // m_seen is updated even when the socket has vanished, so its later return counts as new.
    const bool isNew = now != TIdentity{} && now != m_seen;
    m_seen = now;
    if (!isNew)
        return;
    m_tries = 0;
    m_retry.stop();
    tryNewSocket();
}

void TSocketWatch::tryNewSocket() {
    if (Accepts()) {
        emit appeared();
        return;
    }
    // The pauses double from 100 ms up to a cap of 2000 ms: 100, 200, 400, 800, 1600, then 2000
    // six times. That makes eleven retries over about 15 s; after the twelfth failed try, only the
    // next directory change starts again.
    if (++m_tries < MostTries)
        m_retry.start(std::min(LongestTryPauseMs, FirstTryPauseMs << std::min(m_tries, 10)));
}
