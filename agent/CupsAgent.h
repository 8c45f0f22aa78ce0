// SPDX-License-Identifier: MIT
// The agent: hears of the user's held jobs (the spooler's signal, a listing at start and
// whenever cupsd or the bus comes back), asks them one at a time through the client, and
// hands the outcome to cupsd. A job stays held until its outcome is delivered, so anything
// that goes wrong on the way (a crash, cupsd away) leaves it to be asked or delivered later.
#pragma once

#include "AgentSettings.h"
#include "AskedJobs.h"
#include "CupsConnection.h"
#include "JobAnswers.h"
#include "UserJobQueue.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class TAnswerDelivery;
class TJobSection;
class TSocketWatch;
class TSpoolerWatch;

struct TAgentSetup {
    QString User;
    // cupsd's domain socket.
    QString CupsSocket;
    // The client program.
    QString Client;
    // This machine's name: the CUPS server's, and the workstation of a job printed here.
    QString HostName;
    // Where the jobs asked already are kept (TAskedJobs); empty keeps them in memory.
    QString AskedJobsFile;
};

// What became of a job's questions, waiting to be delivered.
enum class TJobOutcome { None, Answered, NotAnswered, AnsweredUnreadable };

// The job being asked, from its reading to the delivery of its outcome.
struct TCurrentJob {
    int Id = 0;
    TJobKey Key;
    QString Queue;
    int Subscription = 0;
    int DocumentChecks = 0;
    qint64 WaitingSinceMs = 0;
    std::unique_ptr<TJobSection> Section;
    QProcess *Client = nullptr;
    bool ClosedByOthers = false;
    TJobOutcome Outcome = TJobOutcome::None;
    TJobAnswers Answers;
    TNoAnswerAction NoAnswer = TNoAnswerAction::Cancel;

    TCurrentJob();
    ~TCurrentJob();
};

class TCupsAgent : public QObject {
    Q_OBJECT
public:
    explicit TCupsAgent(TAgentSetup setup, QObject *parent = nullptr);
    ~TCupsAgent() override;

    // Connects to the bus and lists the user's held jobs.
    void Start();
    // Closes the dialog of the job being asked (the job stays held) and ends the work.
    void Stop();

signals:
    void stopped();

private:
    void onJobQueued(const QString &queue, int jobId);
    void onJobStateChanged(int jobId, int state);
    void onCupsBack();
    void onBusBack();

    void listHeldJobs();
    void askNext();
    void prepareCurrent();
    void askCurrent(const TCupsJob &job);
    int countPages(const TCupsJob &job) const;
    void startClient();
    void clientFinished(int exitCode, QProcess::ExitStatus status);
    void takeOutcome(int exitCode, QProcess::ExitStatus status);
    void deliverOutcome();
    void finishCurrent(bool asked);
    void unsubscribe();
    // A request failed because cupsd is away: the step is retried when it is back.
    void waitForCups(const QString &what);
    void retryAfterCups();

    TAgentSetup m_setup;
    TAgentSettings m_settings;
    TCupsConnection m_cups;
    std::unique_ptr<TAnswerDelivery> m_delivery;
    TAskedJobs m_asked;
    TUserJobQueue m_queue;
    TSpoolerWatch *m_spooler;
    TSocketWatch *m_cupsSocket;
    QTimer m_documentTimer;
    std::optional<TCurrentJob> m_current;
    bool m_waitingForCups = false;
    bool m_stopping = false;
};
