// SPDX-License-Identifier: MIT
// Framed request/response client over one TCP connection: connect with retries and address
// fallback, send a message, read a fixed header, let the owner decode the length, read the
// rest. TimeOut seconds bound each connection attempt and each whole exchange, from the first
// byte sent to the last byte received, however the server spreads its bytes over that time.
// The waits go through a waiter, which may abort them (EExchangeAborted); after an abort the
// connection is closed and every further exchange is refused the same way.
#pragma once

#include "ExchangeWaiter.h"
#include "ZvError.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <cstddef>
#include <functional>

#include <sys/types.h>

class EProtocolError : public zv::ZvError {
public:
    using zv::ZvError::ZvError;
};

class TProtocolSocket;

// Sender, HeaderData (HeaderSize bytes), ResponseSize (out), HeaderCorrect (enters false).
using THeaderProcessEvent =
    std::function<void(TProtocolSocket &, const QByteArray &, int &, bool &)>;

class TProtocolSocket {
public:
    TProtocolSocket();
    virtual ~TProtocolSocket();
    TProtocolSocket(const TProtocolSocket &) = delete;
    TProtocolSocket &operator=(const TProtocolSocket &) = delete;

    QString Host;
    QString Address;
    int Port = 0;
    QString Service;
    int TimeOut = 30;
    int ConnectRetries = 1;
    int HeaderSize = 0;
    THeaderProcessEvent OnProcessHeader;
    // Waits for the socket; none means poll(2). Not owned.
    TExchangeWaiter *Waiter = nullptr;

    QString ConnectionInfo() const;
    QString LocalAddress() const;
    bool Connected() const { return m_fd >= 0; }

    void Connect();
    void Close();
    // Sends one message and returns exactly one response message, header included; an empty
    // result when the decoder did not recognise the header.
    QByteArray SendReceive(const QByteArray &message);
    // The message length from the header, or -1 when the decoder refused it.
    int ReadHeader();

protected:
    QByteArray ReceiveBuffer;

private:
    bool ConnectAttempt();
    void OpenConnection();
    QDeadlineTimer TimeLimit() const;
    // False when the deadline passed first; throws when the wait was aborted.
    bool WaitFor(short events, const QDeadlineTimer &deadline);
    ssize_t Receive(char *buffer, std::size_t size);
    void SendAll(const QByteArray &message);
    void DropLateAnswers();
    QString UnavailableMessage() const;
    [[noreturn]] void Abort();

    int m_fd = -1;
    bool m_aborted = false;
    // The deadline of the exchange in progress.
    QDeadlineTimer m_deadline;
};
