// SPDX-License-Identifier: MIT
// The agent's IPP requests to cupsd, through libcups, over cupsd's local domain socket only:
// there cupsd knows the caller from the socket's peer credentials, where over TCP it would
// take the user name the client claims. One connection per request; none is kept open.
#pragma once

#include "ZvError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// The IPP job states the agent tells apart (RFC 8011).
enum TCupsJobState : int {
    jsPending = 3,
    jsHeld = 4,
    jsProcessing = 5,
    jsStopped = 6,
    jsCanceled = 7,
    jsAborted = 8,
    jsCompleted = 9,
};

struct TCupsJob {
    int Id = 0;
    int State = 0;
    QStringList Reasons;
    QString Queue;
    QString User;
    QString Name;
    QString OriginHost;
    int Documents = 0;
    qint64 CreatedAt = 0;

    bool IsHeld() const { return State == jsHeld; }
};

// A request that failed. Unreachable: cupsd did not answer at all (not running, restarting,
// the connection broke), so the same request may succeed once it is back.
class ECupsError : public zv::ZvError {
public:
    ECupsError(const QString &message, bool unreachable, int status = 0)
        : ZvError(message), m_unreachable(unreachable), m_status(status) {}
    bool Unreachable() const { return m_unreachable; }
    // The IPP status cupsd answered with; 0 when it did not answer.
    int Status() const { return m_status; }

private:
    bool m_unreachable;
    int m_status;
};

// The queue of a printer or class URI ("ipp://host/printers/Q1" gives "Q1"); empty when the
// URI names none.
QString QueueFromPrinterUri(const QString &uri);

class TCupsConnection {
public:
    // socketPath: cupsd's domain socket; user: the login name the requests are made for.
    TCupsConnection(QString socketPath, QString user);

    // The socket the CUPS client configuration leads to (CUPS_SERVER, client.conf); Debian's
    // default socket when that names no socket (cupsd not running yet gives "localhost").
    // Empty when it names a server elsewhere, which the agent does not talk to.
    static QString ConfiguredSocket();

    const QString &SocketPath() const { return m_socketPath; }

    // The user's jobs that are not completed (Get-Jobs, my-jobs).
    std::vector<TCupsJob> ActiveJobs() const;
    TCupsJob Job(int id) const;
    // Writes the job's document number (1, 2, ...) to the descriptor (CUPS-Get-Document);
    // returns its document-format.
    QByteArray FetchDocument(int jobId, int number, int fd) const;
    // Set-Job-Attributes; an empty text leaves that attribute as it is.
    void SetBilling(int jobId, const QString &billing, const QString &accountId) const;
    void Release(int jobId) const;
    void Cancel(int jobId) const;
    // A subscription to the job's state changes, which cupsd's D-Bus notifier sends to the
    // system bus; returns its id. Only a job subscription hears of a held job (cupsd gives the
    // events of a job that is not printing no printer), and the queue's policy must let the
    // owner create one: the stock policies let only administrators. Marked as the agent's.
    int SubscribeToJob(int jobId, const QString &queue) const;
    void Unsubscribe(int subscriptionId) const;
    // Cancels the user's subscriptions marked as the agent's, left by an agent that ended
    // without cancelling them; returns how many.
    int CancelLeftSubscriptions() const;

private:
    QString m_socketPath;
    QByteArray m_user;
};
