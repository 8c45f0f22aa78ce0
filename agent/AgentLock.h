// SPDX-License-Identifier: MIT
// One agent per user: an exclusive lock on a file in the user's runtime folder
// ($XDG_RUNTIME_DIR, local to the machine; else a folder of the user's own under /tmp),
// held for the life of the process and released by the kernel when it ends, however it ends.
#pragma once

#include <QString>

class TAgentLock {
public:
    TAgentLock();
    ~TAgentLock();
    TAgentLock(const TAgentLock &) = delete;
    TAgentLock &operator=(const TAgentLock &) = delete;

    // True when this process holds the lock now. False when another agent of the user holds
    // it (holder then names its process id when known) or the lock file cannot be used
    // (problem then says why).
    bool TryAcquire(QString *holder, QString *problem);
    const QString &Path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};
