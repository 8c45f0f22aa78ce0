// SPDX-License-Identifier: MIT
// Tells when a Unix socket comes (back) into being: cupsd's or the system bus's, after the
// daemon behind it was stopped or restarted. The socket's folder is watched through inotify
// (QFileSystemWatcher). A daemon creates its socket file before it accepts connections on it,
// and nothing signals the moment it starts to: a new socket is tried a few times over a few
// seconds, growing pauses between, and reported once it accepts.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <tuple>

#include <sys/types.h>

class QFileSystemWatcher;

class TSocketWatch : public QObject {
    Q_OBJECT
public:
    explicit TSocketWatch(QString socketPath, QObject *parent = nullptr);

    const QString &SocketPath() const { return m_path; }
    bool Exists() const;
    // Whether a connection to the socket is accepted now.
    bool Accepts() const;

signals:
    // A socket now stands at the path that was not there, or not this one, before, and accepts
    // connections.
    void appeared();

private:
    // Device, inode and change time: a socket made anew may get the inode of the one removed
    // just before, but not its change time. All zero when no socket is there.
    using TIdentity = std::tuple<dev_t, ino_t, qint64>;

    void folderChanged();
    void tryNewSocket();
    static TIdentity identity(const QString &path);

    QString m_path;
    TIdentity m_seen;
    QFileSystemWatcher *m_watcher;
    QTimer m_retry;
    int m_tries = 0;
};
