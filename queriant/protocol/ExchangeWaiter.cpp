// SPDX-License-Identifier: MIT
#include "ExchangeWaiter.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include <poll.h>

TExchangeWaiter::~TExchangeWaiter() = default;

TWaitResult TPollWaiter::WaitFor(int fd, short events, const QDeadlineTimer &deadline,
                                 const QString &) {
    pollfd p{fd, events, 0};
    for (;;) {
        const qint64 left = deadline.remainingTime();
        // An endless deadline gives remainingTime -1, which poll takes as "wait forever". Longer
        // finite waits are clamped to INT_MAX milliseconds, and the loop repeats them.
        const int ready = ::poll(&p, 1, left < 0 ? -1 : int(std::min<qint64>(left, INT_MAX)));
        if (ready > 0)
            return TWaitResult::Ready;
        if (ready == 0) {
            // poll can return 0 before the whole deadline has passed, for example after a clamped
            // wait, so the loop waits again for the rest.
            if (deadline.hasExpired())
                return TWaitResult::TimedOut;
            continue;
        }
        if (errno != EINTR)
            return TWaitResult::Ready; // the next call on the socket reports the error
    }
}
