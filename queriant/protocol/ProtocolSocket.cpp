// SPDX-License-Identifier: MIT
#include "ProtocolSocket.h"

#include "Log.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

const QString CrLf = QStringLiteral("\r\n");
// The body is read in pieces of this size, and the receive buffer starts with room for four of
// them.
constexpr qsizetype ChunkSize = 256;

QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// Strips code points up to 0x20, spaces and control characters, from both ends. ConnectionInfo
// relies on this to drop its trailing CR LF: for example, "Host: a\r\nPort: 80\r\n" becomes "Host:
// a\r\nPort: 80".
QString trimControls(const QString &text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

// Frees the getaddrinfo list on every way out of OpenConnection, the successful return inside the
// loop and the throws included.
struct AddrInfoDeleter {
    void operator()(addrinfo *info) const { freeaddrinfo(info); }
};

} // namespace

TProtocolSocket::TProtocolSocket() = default;

TProtocolSocket::~TProtocolSocket() {
    Close();
}

// Setting m_fd to -1 makes a second call a no-op, so Close can run both on errors and again in the
// destructor.
void TProtocolSocket::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// Only the parts that are set are listed; a Port of 0 is left out.
QString TProtocolSocket::ConnectionInfo() const {
    QString info;
    if (!Host.isEmpty())
        info += QStringLiteral("Host: ") + Host + CrLf;
    if (!Address.isEmpty())
        info += QStringLiteral("Address: ") + Address + CrLf;
    if (Port != 0)
        info += QStringLiteral("Port: ") + QString::number(Port) + CrLf;
    if (!Service.isEmpty())
        info += QStringLiteral("Service: ") + Service;
    return trimControls(info);
}

// Returns empty when there is no connection or getsockname fails. The address is read as IPv4.
QString TProtocolSocket::LocalAddress() const {
    if (m_fd < 0)
        return {};
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(m_fd, reinterpret_cast<sockaddr *>(&local), &length) != 0)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

// TimeOut is in seconds; 30 gives a 30000 ms deadline. Zero or a negative value gives a deadline
// that has already expired, so waits return at once instead of blocking.
QDeadlineTimer TProtocolSocket::TimeLimit() const {
    if (TimeOut <= 0)
        return QDeadlineTimer(0);
    return QDeadlineTimer(qint64(TimeOut) * 1000, Qt::PreciseTimer);
}

// m_aborted stays set, so every later Connect or SendReceive throws EExchangeAborted straight
// away.
void TProtocolSocket::Abort() {
    m_aborted = true;
    Close();
    throw EExchangeAborted();
}

// Without a Waiter, one static TPollWaiter is shared by every socket. The host is passed, or the
// address when no host is set.
bool TProtocolSocket::WaitFor(short events, const QDeadlineTimer &deadline) {
    static TPollWaiter poller;
    TExchangeWaiter &waiter = Waiter ? *Waiter : poller;
    switch (waiter.WaitFor(m_fd, events, deadline, Host.isEmpty() ? Address : Host)) {
    case TWaitResult::Ready:
        return true;
    case TWaitResult::TimedOut:
        return false;
    case TWaitResult::Aborted:
        break;
    }
    // Abort throws, so an aborted wait never returns.
    Abort();
}

void TProtocolSocket::Connect() {
    if (m_aborted)
        throw EExchangeAborted();
    const QString rememberedHost = Host;
    bool connected = false;
    // After a failed attempt Host is replaced by Address, so the later attempts go to the address.
    // For example, with ConnectRetries 3 and a host that does not resolve, attempts 2 and 3 use
    // the address. Host is not restored afterwards; rememberedHost only feeds the messages.
    for (int attempt = 0; attempt < ConnectRetries && !connected; ++attempt) {
        connected = ConnectAttempt();
        if (!connected && !Address.isEmpty())
            Host = Address;
    }
    if (connected)
        return;
    LogInfo("TProtocolSocket.Connect Failed to connect to host %s or address %s on port %d",
            rememberedHost, Address, Port);
    if (!rememberedHost.isEmpty() && !Address.isEmpty())
        throw EProtocolError(QStringLiteral("Failed to connect to host %1 or address %2 on port %3")
                                 .arg(rememberedHost, Address)
                                 .arg(Port));
    if (!rememberedHost.isEmpty())
        throw EProtocolError(QStringLiteral("Failed to connect to host %1 on port %2")
                                 .arg(rememberedHost)
                                 .arg(Port));
    throw EProtocolError(
        QStringLiteral("Failed to connect to address %1 on port %2").arg(Address).arg(Port));
}

// An EProtocolError becomes false, after the half-open socket is closed and the message logged.
bool TProtocolSocket::ConnectAttempt() {
    try {
        OpenConnection();
        return true;
    } catch (const EProtocolError &e) {
        Close();
        LogInfo("Socket Connect: %S", e.message());
        return false;
    }
}

// IPv4 only: the answer record carries the local address in dotted form.
void TProtocolSocket::OpenConnection() {
    // Closing first keeps a retry from leaking the previous descriptor. With no port, the service
    // name is looked up. A lookup by address alone sets AI_NUMERICHOST, so no name resolution is
    // tried.
    Close();
    const QString target = Host.isEmpty() ? Address : Host;
    const QByteArray service = Port != 0 ? QByteArray::number(Port) : Service.toUtf8();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    if (Host.isEmpty())
        hints.ai_flags = AI_NUMERICHOST;
    addrinfo *found = nullptr;
    const int rc = getaddrinfo(target.toUtf8().constData(), service.constData(), &hints, &found);
    if (rc != 0)
        throw EProtocolError(
            QStringLiteral("%1: %2").arg(target, QString::fromLocal8Bit(gai_strerror(rc))));
    std::unique_ptr<addrinfo, AddrInfoDeleter> list(found);

    QString lastError = QStringLiteral("no address for %1").arg(target);
    for (addrinfo *a = found; a; a = a->ai_next) {
        m_fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (m_fd < 0) {
            lastError = systemError(errno);
            continue;
        }
        int result = ::connect(m_fd, a->ai_addr, a->ai_addrlen);
        // A non-blocking connect usually reports EINPROGRESS. Its outcome is read from SO_ERROR
        // once the socket becomes writable. If the wait times out, error stays ETIMEDOUT and the
        // attempt fails with that message.
        if (result != 0 && errno == EINPROGRESS) {
            int error = ETIMEDOUT;
            if (WaitFor(POLLOUT, TimeLimit())) {
                socklen_t length = sizeof error;
                getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length);
            }
            result = error == 0 ? 0 : -1;
            errno = error;
        }
        if (result == 0)
            return;
        // The error of the last address tried is the one thrown when none connects.
        lastError = systemError(errno);
        Close();
    }
    throw EProtocolError(lastError);
}

QString TProtocolSocket::UnavailableMessage() const {
    return QStringLiteral("Connection failed, the Popup server is unavailable at this time.") +
           CrLf + ConnectionInfo();
}

// Reads what has come, waiting for it until the exchange's deadline: the byte count, 0 when
// the peer closed the connection, -1 with errno EAGAIN when the deadline passed.
ssize_t TProtocolSocket::Receive(char *buffer, std::size_t size) {
    // m_deadline is set once per SendReceive, so all the reads of one exchange share one deadline
    // instead of each wait getting the full TimeOut again. EINTR retries at once.
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, size, MSG_DONTWAIT);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
        if (!WaitFor(POLLIN, m_deadline)) {
            errno = EAGAIN;
            return -1;
        }
    }
}

// A failed send means the peer is gone; it is reported like a connection lost in the header.
void TProtocolSocket::SendAll(const QByteArray &message) {
    // MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE. A zero-byte send, any other error,
    // or a wait that reaches the deadline all end in closing the socket and throwing.
    if (m_fd < 0)
        throw EProtocolError(UnavailableMessage());
    qsizetype sent = 0;
    while (sent < message.size()) {
        const ssize_t n =
            ::send(m_fd, message.constData() + sent,
                   static_cast<std::size_t>(message.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(POLLOUT, m_deadline))
            continue;
        Close();
        throw EProtocolError(UnavailableMessage());
    }
}

// Bytes waiting before a request is sent belong to an answer that came after its time limit;
// read as the answer to this request they would give it another request's values.
void TProtocolSocket::DropLateAnswers() {
    // Drains until recv reports nothing more, the peer closed, or an error, without waiting.
    if (m_fd < 0)
        return;
    char scratch[4096];
    qsizetype dropped = 0;
    for (;;) {
        const ssize_t n = ::recv(m_fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (n > 0) {
            dropped += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    if (dropped > 0)
        LogInfo("Dropped %D bytes that came after the time limit of an earlier request", dropped);
}

// The body is read straight into the receive buffer in pieces of at most ChunkSize bytes;
// bytes beyond the message that came with the last piece are dropped.
QByteArray TProtocolSocket::SendReceive(const QByteArray &message) {
    if (m_aborted)
        throw EExchangeAborted();
    LogInfo("Sending Packet: %D", message.size());
    // The deadline is set before draining and sending, so the send and the whole reply share one
    // time limit.
    m_deadline = TimeLimit();
    DropLateAnswers();
    SendAll(message);
    ReceiveBuffer.clear();
    ReceiveBuffer.reserve(4 * ChunkSize);
    const int size = ReadHeader();
    // The header's length counts from the start of the header bytes already in ReceiveBuffer. The
    // extra ChunkSize lets the last piece's resize fit without reallocating. For example, with
    // 1024 reserved and a size of 5000, 5256 bytes are reserved.
    if (size > ReceiveBuffer.capacity() - ChunkSize)
        ReceiveBuffer.reserve(size + ChunkSize);
    while (ReceiveBuffer.size() < size) {
        const qsizetype held = ReceiveBuffer.size();
        ReceiveBuffer.resize(held + ChunkSize);
        const ssize_t n = Receive(ReceiveBuffer.data() + held, ChunkSize);
        // The buffer is shrunk back to what recv actually delivered before any check, so a short
        // read leaves no uninitialised bytes behind.
        ReceiveBuffer.resize(held + (n > 0 ? n : 0));
        if (n <= 0)
            throw EProtocolError(QStringLiteral("Connection timed out. Data is incomplete"));
    }
    QByteArray response;
    // A rejected header gives a size of -1; the loop is skipped and an empty response is returned.
    if (size > 0) {
        ReceiveBuffer.truncate(size);
        response.swap(ReceiveBuffer);
    }
    ReceiveBuffer.clear();
    LogInfo("Received Packet Length: %D", response.size());
    return response;
}

int TProtocolSocket::ReadHeader() {
    // Resizing to HeaderSize gives Receive room for exactly the missing header bytes, so no body
    // byte is taken here.
    while (ReceiveBuffer.size() < HeaderSize) {
        const qsizetype held = ReceiveBuffer.size();
        ssize_t n = -1;
        // errno is preset to EAGAIN so that a closed socket (m_fd below 0) is treated as a
        // time-out with no response.
        errno = EAGAIN;
        if (m_fd >= 0) {
            ReceiveBuffer.resize(HeaderSize);
            n = Receive(ReceiveBuffer.data() + held, static_cast<std::size_t>(HeaderSize - held));
            ReceiveBuffer.resize(held + (n > 0 ? n : 0));
        }
        if (n < 0 && errno == EAGAIN) {
            if (!ReceiveBuffer.isEmpty())
                throw EProtocolError(
                    QStringLiteral("Connection timed out. Header Data is incomplete") + CrLf +
                    ConnectionInfo());
            throw EProtocolError(QStringLiteral("Connection timed out. No response") + CrLf +
                                 QStringLiteral("Failed to connect to the popup server: ") + CrLf +
                                 ConnectionInfo());
        }
        // The peer closed the connection, or recv failed with another error.
        if (n <= 0) {
            Close();
            throw EProtocolError(UnavailableMessage());
        }
    }
    if (!OnProcessHeader)
        throw EProtocolError(QStringLiteral("Error. OnProcessHeader event must be handled"));
    int responseSize = 0;
    bool headerCorrect = false;
    OnProcessHeader(*this, ReceiveBuffer, responseSize, headerCorrect);
    // A header that OnProcessHeader rejects becomes -1, which SendReceive turns into an empty
    // response.
    return headerCorrect ? responseSize : -1;
}
