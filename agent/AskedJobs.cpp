// SPDX-License-Identifier: MIT
#include "AskedJobs.h"

#include "ZvError.h"
#include "ZvUserInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

TAskedJobs::TAskedJobs(QString path) : m_path(std::move(path)) {
    if (m_path.isEmpty())
        return;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    while (!file.atEnd()) {
        // simplified() trims the line ending and collapses runs of blanks, so "12   345\n" gives
        // two fields; value() on a short line gives an empty array, which fails the number check.
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        bool idOk = false;
        bool timeOk = false;
        const TJobKey key{fields.value(0).toInt(&idOk), fields.value(1).toLongLong(&timeOk)};
        // A line with more or fewer than two fields or a non-numeric one is dropped; duplicate
        // lines collapse in the set.
        if (fields.size() == 2 && idOk && timeOk)
            m_keys.insert(key);
    }
}

QString TAskedJobs::DefaultPath() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/zorvant/cups-agent-asked.") + zv::hostName();
}

void TAskedJobs::Add(const TJobKey &key) {
    // insert().second is false for a known key, so a repeat writes nothing; the key is inserted
    // before save() can throw.
    if (m_keys.insert(key).second)
        save();
}

void TAskedJobs::KeepOnly(const std::vector<TJobKey> &held) {
    const std::set<TJobKey> still(held.begin(), held.end());
    const auto before = m_keys.size();
    // Removes every key not among the held jobs, and writes the file only when something was
    // removed.
    std::erase_if(m_keys, [&](const TJobKey &key) { return still.count(key) == 0; });
    if (m_keys.size() != before)
        save();
}

void TAskedJobs::save() const {
    if (m_path.isEmpty())
        return;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the old one only on commit(), so a failed
    // write leaves the previous file whole.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        throw zv::ZvError(QStringLiteral("Cannot write %1: %2").arg(m_path, file.errorString()));
    for (const TJobKey &key : m_keys)
        file.write(QByteArray::number(key.Id) + ' ' + QByteArray::number(key.CreatedAt) + '\n');
    if (!file.commit())
        throw zv::ZvError(QStringLiteral("Cannot write %1: %2").arg(m_path, file.errorString()));
}
