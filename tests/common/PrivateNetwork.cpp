// SPDX-License-Identifier: MIT
#include "PrivateNetwork.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zvtest {

namespace {

// Reads errno when called, so it must come directly after the failing call.
QString lastError(const char *what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

// A new namespace's loopback is down: connections to 127.0.0.1 would fail otherwise than
// on a machine, with "network unreachable".
bool bringLoopbackUp() {
    // The datagram socket serves only as a handle for the interface ioctls.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first, so setting IFF_UP keeps the others.
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = short(request.ifr_flags | IFF_UP);
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up;
}

} // namespace

// The current namespace is opened before unshare so the destructor can return to it. Each failure
// leaves a message in m_failure. If the loopback cannot be brought up, the thread goes back to the
// old namespace and m_saved becomes -1, so the destructor does nothing.
PrivateNetwork::PrivateNetwork() {
    const int saved = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (saved < 0) {
        m_failure = lastError("/proc/thread-self/ns/net");
        return;
    }
    if (::unshare(CLONE_NEWNET) != 0) {
        m_failure = lastError("unshare(CLONE_NEWNET)");
        ::close(saved);
        return;
    }
    m_saved = saved;
    if (!bringLoopbackUp()) {
        m_failure = lastError("bringing up the loopback");
        ::setns(m_saved, CLONE_NEWNET);
        ::close(m_saved);
        m_saved = -1;
    }
}

PrivateNetwork::~PrivateNetwork() {
    if (m_saved < 0)
        return;
    ::setns(m_saved, CLONE_NEWNET);
    ::close(m_saved);
}

// Binding succeeds only if nothing in the current namespace holds the port on 127.0.0.1. The
// socket is closed at once, so the port is not kept.
bool PrivateNetwork::loopbackPortFree(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

} // namespace zvtest
