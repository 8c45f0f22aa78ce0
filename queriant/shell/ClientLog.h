// SPDX-License-Identifier: MIT
// The client's log as the machine's settings ask for it (Popup Client\Log): the standard-error
// sink always, a file sink when a file is named. The sinks stay while the returned value lives.
#pragma once

#include "FileLog.h"
#include "TraceLog.h"

#include <memory>

struct TClientLogSinks {
    std::unique_ptr<TZvTraceLog> trace;
    std::unique_ptr<TZvFileLog> file;
};

TClientLogSinks SetUpClientLog();
