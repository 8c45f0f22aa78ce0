// SPDX-License-Identifier: MIT
#include "ClientLog.h"

#include "Log.h"

TClientLogSinks SetUpClientLog() {
    const QString key = QStringLiteral("SOFTWARE\\Zorvant\\Popup Client");
    TClassData &log = TClassData::instance();
    // The source name is set before the settings are read from the machine-wide key. The same key
    // also gives the log file name. The trace sink is always made, but the file sink only when a
    // file name is given.
    log.setOptions(log.options() | loSourceName);
    log.setSourceName(QStringLiteral("Queriant.exe"));
    log.readSettings(zv::RegRoot::LocalMachine, key);
    TClientLogSinks sinks;
    sinks.trace = std::make_unique<TZvTraceLog>();
    const QString fileName = log.readFileName(zv::RegRoot::LocalMachine, key);
    if (!fileName.isEmpty())
        sinks.file = std::make_unique<TZvFileLog>(fileName);
    return sinks;
}
