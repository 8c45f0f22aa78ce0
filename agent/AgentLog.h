// SPDX-License-Identifier: MIT
// The agent's log: one line per event, with the job id, never an answer. Lines go to standard
// error, which is the journal when systemd runs the agent; otherwise (an autostart entry, a
// terminal) they also go to the system log under the ident "queriant-agent".
#pragma once

#include <QString>

class TAgentLog {
public:
    static void Info(const QString &line);
    static void Error(const QString &line);
};
