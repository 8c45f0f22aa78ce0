// SPDX-License-Identifier: MIT
#include "StopSignal.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// Install blocks this set and UnblockInChild unblocks it, so both build it here and cannot
// disagree.
sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

} // namespace

TStopSignal::TStopSignal(QObject *parent) : QObject(parent) {}

TStopSignal::~TStopSignal() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TStopSignal::Install() {
    const sigset_t set = stopSignals();
    // A signal read through a signalfd must be blocked first, or its default action still ends the
    // process.
    if (::sigprocmask(SIG_BLOCK, &set, nullptr) != 0)
        return false;
    m_fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_fd < 0) {
        ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
        return false;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TStopSignal::readPending);
    return true;
}

// A blocked mask is inherited across fork and exec, so without this a started program would never
// receive SIGTERM or SIGINT.
void TStopSignal::UnblockInChild() {
    const sigset_t set = stopSignals();
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void TStopSignal::readPending() {
    signalfd_siginfo info{};
    bool stop = false;
    // The descriptor is non-blocking, so the loop drains every queued signal and stops when none
    // is left; several signals give one stopRequested.
    while (::read(m_fd, &info, sizeof info) == ssize_t(sizeof info))
        stop = true;
    if (stop)
        emit stopRequested();
}
