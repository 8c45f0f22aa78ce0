// SPDX-License-Identifier: MIT
// A network of the test's own: the calling thread moves into a new network namespace whose
// loopback is up and where nothing listens, so that what the test starts meanwhile (servers,
// the client) meets no server that the machine happens to run, such as a popup server on the
// default port. The thread goes back to its namespace when the object goes. Needs root; where
// it cannot be had, the test can still run when the ports it needs are free on the machine.
#pragma once

#include <QString>

namespace zvtest {

class PrivateNetwork {
public:
    PrivateNetwork();
    ~PrivateNetwork();
    PrivateNetwork(const PrivateNetwork &) = delete;
    PrivateNetwork &operator=(const PrivateNetwork &) = delete;

    bool active() const { return m_saved >= 0; }
    // Why there is none, when there is none.
    const QString &failure() const { return m_failure; }

    // Whether a TCP port of 127.0.0.1 is free where this thread is now.
    static bool loopbackPortFree(int port);

private:
    int m_saved = -1; // the thread's namespace before
    QString m_failure;
};

} // namespace zvtest
