// SPDX-License-Identifier: MIT
// Tells when a Unix socket comes (back) into being: cupsd's or the system bus's, after the
// daemon behind it was stopped or restarted. The socket's folder is watched through inotify
// (QFileSystemWatcher); no polling.
#pragma once

#include <QObject>
#include <QString>

#include <tuple>

#include <sys/types.h>

class QFileSystemWatcher;

class TSocketWatch : public QObject {
    Q_OBJECT
public:
    explicit TSocketWatch(QString socketPath, QObject *parent = nullptr);

    const QString &SocketPath() const { return m_path; }
    bool Exists() const;

signals:
    // A socket now stands at the path that was not there, or not this one, before.
    void appeared();

private:
    // Device, inode and change time: a socket made anew may get the inode of the one removed
    // just before, but not its change time. All zero when no socket is there.
    using TIdentity = std::tuple<dev_t, ino_t, qint64>;

    void folderChanged();
    static TIdentity identity(const QString &path);

    QString m_path;
    TIdentity m_seen;
    QFileSystemWatcher *m_watcher;
};
