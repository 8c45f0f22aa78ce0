// SPDX-License-Identifier: MIT
#include "AgentLog.h"

#include "ZvProcessInfo.h"
#include "ZvSyslog.h"

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// systemd names the journal stream it gave a service as "<device>:<inode>" of that stream.
bool standardErrorIsJournal() {
    // Both the variable and the descriptor are checked: a process that inherited JOURNAL_STREAM
    // but whose standard error goes elsewhere gets a different device and inode, so the strings
    // differ.
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    struct stat st {};
    if (stream.isEmpty() || ::fstat(STDERR_FILENO, &st) != 0)
        return false;
    return stream ==
           QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
}

void write(zv::ZvSyslog::Severity severity, const QString &line) {
    // Decided once, at the first line logged; no syslog writer when standard error already reaches
    // the journal, so a line is not stored twice.
    static const std::unique_ptr<zv::ZvSyslog> syslog =
        standardErrorIsJournal()
            ? nullptr
            : std::make_unique<zv::ZvSyslog>(QStringLiteral("queriant-agent"), LOG_USER);
    zv::debugOutput(QStringLiteral("queriant-agent: ") + line);
    if (syslog)
        syslog->write(severity, line);
}

} // namespace

void TAgentLog::Info(const QString &line) {
    write(zv::ZvSyslog::Severity::Information, line);
}

void TAgentLog::Error(const QString &line) {
    write(zv::ZvSyslog::Severity::Error, line);
}
