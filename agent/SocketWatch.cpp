// SPDX-License-Identifier: MIT
#include "SocketWatch.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

#include <sys/stat.h>

TSocketWatch::TSocketWatch(QString socketPath, QObject *parent)
    : QObject(parent), m_path(std::move(socketPath)), m_seen(identity(m_path)),
      m_watcher(new QFileSystemWatcher(this)) {
    m_watcher->addPath(QFileInfo(m_path).absolutePath());
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &TSocketWatch::folderChanged);
}

bool TSocketWatch::Exists() const {
    return identity(m_path) != TIdentity{};
}

TSocketWatch::TIdentity TSocketWatch::identity(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return {};
    return {st.st_dev, st.st_ino, qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

void TSocketWatch::folderChanged() {
    const TIdentity now = identity(m_path);
    const bool isNew = now != TIdentity{} && now != m_seen;
    m_seen = now;
    if (isNew)
        emit appeared();
}
