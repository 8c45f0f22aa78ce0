// SPDX-License-Identifier: MIT
// How the protocol waits for its socket. By itself it polls; the client's window puts in a
// waiter that keeps the window alive and lets the user cancel while the server is slow.
#pragma once

#include <QDeadlineTimer>
#include <QString>

#include <stdexcept>

enum class TWaitResult { Ready, TimedOut, Aborted };

class TExchangeWaiter {
public:
    virtual ~TExchangeWaiter();
    // Waits until fd is ready for events (POLLIN, POLLOUT) or the deadline has passed, unless
    // the wait is aborted first. peer names the server for a notice that shows the wait.
    virtual TWaitResult WaitFor(int fd, short events, const QDeadlineTimer &deadline,
                                const QString &peer) = 0;
};

// poll(2) until the deadline; never aborted.
class TPollWaiter : public TExchangeWaiter {
public:
    TWaitResult WaitFor(int fd, short events, const QDeadlineTimer &deadline,
                        const QString &peer) override;
};

// An exchange given up at the user's request (or at the job's own time-out) while it waited:
// no error of the server. Deliberately not a zv::ZvError, so that the handlers that show a
// look-up's error do not take it for one.
class EExchangeAborted : public std::runtime_error {
public:
    EExchangeAborted() : std::runtime_error("The exchange with the popup server was given up") {}
};
