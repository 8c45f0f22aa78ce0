// SPDX-License-Identifier: MIT
#include "CupsAgent.h"

#include "AgentLog.h"
#include "AnswerDelivery.h"
#include "JobSection.h"
#include "PageCount.h"
#include "SocketWatch.h"
#include "SpoolerWatch.h"
#include "StopSignal.h"

#include <QDateTime>
#include <QTemporaryFile>

#include <algorithm>

namespace {

// cupsd announces a job before its document arrives and sends nothing when it does (a held
// job's Send-Document raises no event, on the bus or to any subscription), so the job is read
// again after a growing pause, for at most 900 s, cupsd's default MultipleOperationTimeout
// (the time a client may take between the requests of one job).
constexpr int FirstDocumentCheckMs = 20;
// The pause between document checks doubles from FirstDocumentCheckMs up to this ceiling (see
// prepareCurrent).
constexpr int LongestDocumentCheckMs = 2000;
// Measured from WaitingSinceMs, which askNext sets when the job is taken from the queue.
constexpr qint64 DocumentWaitLimitMs = 900 * 1000;

QString jobText(int id, const QString &queue) {
    return queue.isEmpty() ? QStringLiteral("Job %1").arg(id)
                           : QStringLiteral("Job %1 on %2").arg(id).arg(queue);
}

// Names the job states reached once a job is no longer held; any other number is given as "in
// state N".
QString stateName(int state) {
    switch (state) {
    case jsPending:
        return QStringLiteral("released");
    case jsProcessing:
        return QStringLiteral("printing");
    case jsStopped:
        return QStringLiteral("stopped");
    case jsCanceled:
        return QStringLiteral("cancelled");
    case jsAborted:
        return QStringLiteral("aborted");
    case jsCompleted:
        return QStringLiteral("completed");
    default:
        return QStringLiteral("in state %1").arg(state);
    }
}

// An empty origin host counts as local too; askCurrent then reports the agent's own host name as
// the workstation.
bool isLoopbackName(const QString &host) {
    return host.isEmpty() || host == QLatin1String("localhost") ||
           host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") ||
           host == QLatin1String("[::1]");
}

// The client shows a dialog, which needs an X11 or Wayland display in the agent's environment.
bool hasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

TCurrentJob::TCurrentJob() = default;
TCurrentJob::~TCurrentJob() = default;

// m_delivery is given a reference to m_cups and m_queue is built from m_asked; both watchers are
// parented to the agent, which deletes them.
TCupsAgent::TCupsAgent(TAgentSetup setup, QObject *parent)
    : QObject(parent), m_setup(std::move(setup)), m_cups(m_setup.CupsSocket, m_setup.User),
      m_delivery(std::make_unique<TOwnerDelivery>(m_cups)), m_asked(m_setup.AskedJobsFile),
      m_queue(m_asked), m_spooler(new TSpoolerWatch(m_setup.User, this)),
      m_cupsSocket(new TSocketWatch(m_setup.CupsSocket, this)) {
    // Single-shot: prepareCurrent re-arms it with a new pause each time a job still has no
    // document.
    m_documentTimer.setSingleShot(true);
    connect(&m_documentTimer, &QTimer::timeout, this, &TCupsAgent::prepareCurrent);
    connect(m_spooler, &TSpoolerWatch::jobQueued, this, &TCupsAgent::onJobQueued);
    connect(m_spooler, &TSpoolerWatch::jobStateChanged, this, &TCupsAgent::onJobStateChanged);
    connect(m_spooler, &TSpoolerWatch::busLost, this, [] {
        TAgentLog::Error(QStringLiteral("The system bus went away; new jobs are listed once it "
                                        "is back"));
    });
    connect(m_spooler, &TSpoolerWatch::busBack, this, &TCupsAgent::onBusBack);
    connect(m_cupsSocket, &TSocketWatch::appeared, this, &TCupsAgent::onCupsBack);
}

TCupsAgent::~TCupsAgent() = default;

// Reads the settings, cancels subscriptions an earlier agent left, starts listening on the bus,
// then lists the held jobs, which also starts asking.
void TCupsAgent::Start() {
    QStringList warnings;
    m_settings = TAgentSettings::Read(&warnings);
    for (const QString &warning : warnings)
        TAgentLog::Error(QStringLiteral("Settings: %1").arg(warning));
    TAgentLog::Info(QStringLiteral("Started for %1: cupsd on %2, asked queues: %3")
                        .arg(m_setup.User, m_setup.CupsSocket,
                             m_settings.Queues.isEmpty() ? QStringLiteral("none")
                                                         : m_settings.Queues.join(u", ")));
    try {
        // CancelLeftSubscriptions returns how many it cancelled; zero logs nothing, and a failure
        // is only logged.
        if (const int left = m_cups.CancelLeftSubscriptions())
            TAgentLog::Info(
                QStringLiteral("Cancelled %1 event subscriptions an earlier agent left").arg(left));
    } catch (const ECupsError &e) {
        TAgentLog::Error(e.message());
    }
    // Listening first, so that no job queued while the held ones are listed goes unheard.
    QString reason;
    if (m_spooler->Connect(&reason))
        TAgentLog::Info(QStringLiteral("Listening for new jobs on the system bus"));
    else
        TAgentLog::Error(QStringLiteral("The system bus cannot be reached (%1); new jobs are "
                                        "listed once it is there")
                             .arg(reason));
    listHeldJobs();
}

// With a client running, Stop only terminates it; stopped() is then emitted from clientFinished
// once the client has ended. Otherwise the current job is finished unasked and stopped() is
// emitted at once.
void TCupsAgent::Stop() {
    m_stopping = true;
    m_documentTimer.stop();
    if (m_current && m_current->Client) {
        TAgentLog::Info(QStringLiteral("%1: the agent stops; the dialog is closed and the job "
                                       "stays held")
                            .arg(jobText(m_current->Id, m_current->Queue)));
        m_current->Client->terminate();
        return;
    }
    if (m_current)
        finishCurrent(false);
    emit stopped();
}

// The settings are read again at every signal, so a changed queue list applies without a restart;
// "queued" is logged only when Offer accepts the id.
void TCupsAgent::onJobQueued(const QString &queue, int jobId) {
    m_settings = TAgentSettings::Read();
    if (!m_settings.IsAsked(queue))
        return;
    if (m_queue.Offer(jobId))
        TAgentLog::Info(QStringLiteral("%1: queued").arg(jobText(jobId, queue)));
    // A signal from cupsd shows it runs, so a job waiting for it may go on now.
    retryAfterCups();
    // cupsd loses the first signal after the bus was restarted (it notices its connection
    // broke only when sending); the listing finds such a job at the next signal.
    listHeldJobs();
}

void TCupsAgent::onJobStateChanged(int jobId, int state) {
    // Acts only while the dialog for this very job is open; events for other jobs, before the
    // client starts or after it ended, and the held state itself are ignored.
    if (!m_current || m_current->Id != jobId || !m_current->Client || state == jsHeld)
        return;
    // Someone else cancelled or released the job while its owner was being asked.
    TAgentLog::Info(QStringLiteral("%1 was %2 while its owner was asked; the dialog is closed "
                                   "and nothing is set")
                        .arg(jobText(jobId, m_current->Queue), stateName(state)));
    // Makes clientFinished finish the job unasked without reading any answers.
    m_current->ClosedByOthers = true;
    m_current->Client->terminate();
}

void TCupsAgent::onCupsBack() {
    TAgentLog::Info(QStringLiteral("cupsd is back on %1").arg(m_setup.CupsSocket));
    retryAfterCups();
    listHeldJobs();
}

void TCupsAgent::onBusBack() {
    TAgentLog::Info(QStringLiteral("The system bus is back; listing the held jobs"));
    retryAfterCups();
    listHeldJobs();
}

// Every held job of the user goes into held, whatever its queue, so the asked file forgets only
// jobs no longer held; only jobs on asked queues are offered, lowest id first after the sort.
void TCupsAgent::listHeldJobs() {
    if (m_stopping)
        return;
    m_settings = TAgentSettings::Read();
    std::vector<TCupsJob> jobs;
    try {
        jobs = m_cups.ActiveJobs();
    } catch (const ECupsError &e) {
        // An unreachable cupsd is retried from onCupsBack or onBusBack; any other error is only
        // logged, and the listing waits for the next trigger.
        if (e.Unreachable())
            TAgentLog::Error(
                QStringLiteral("%1; the held jobs are listed once cupsd is back").arg(e.message()));
        else
            TAgentLog::Error(e.message());
        return;
    }
    std::sort(jobs.begin(), jobs.end(),
              [](const TCupsJob &a, const TCupsJob &b) { return a.Id < b.Id; });
    std::vector<TJobKey> held;
    for (const TCupsJob &job : jobs) {
        if (!job.IsHeld())
            continue;
        held.push_back({job.Id, job.CreatedAt});
        if (m_settings.IsAsked(job.Queue) && m_queue.Offer(job.Id))
            TAgentLog::Info(QStringLiteral("%1: held, queued").arg(jobText(job.Id, job.Queue)));
    }
    try {
        // A write failure is logged and the listing goes on; the asked keys stay correct in
        // memory.
        m_asked.KeepOnly(held);
    } catch (const zv::ZvError &e) {
        TAgentLog::Error(e.message());
    }
    askNext();
}

// One job at a time: a set m_current, including one waiting for cupsd, blocks the next.
void TCupsAgent::askNext() {
    if (m_stopping || m_current)
        return;
    const std::optional<int> id = m_queue.TakeNext();
    if (!id)
        return;
    m_current.emplace();
    m_current->Id = *id;
    m_current->WaitingSinceMs = QDateTime::currentMSecsSinceEpoch();
    prepareCurrent();
}

// Re-entered from the document timer and from retryAfterCups; the job is read again each time, as
// its state and document count may have changed.
void TCupsAgent::prepareCurrent() {
    if (!m_current || m_stopping)
        return;
    const int id = m_current->Id;
    TCupsJob job;
    try {
        job = m_cups.Job(id);
    } catch (const ECupsError &e) {
        // m_current stays set, so askNext takes no other job until retryAfterCups resumes this
        // one.
        if (e.Unreachable())
            return waitForCups(e.message());
        TAgentLog::Error(QStringLiteral("%1; the job is left alone").arg(e.message()));
        return finishCurrent(false);
    }
    m_current->Queue = job.Queue;
    const QString name = jobText(id, job.Queue);
    // A job of another user, or on a queue the re-read settings no longer ask, is finished unasked
    // without a log line.
    if (job.User != m_setup.User || !m_settings.IsAsked(job.Queue))
        return finishCurrent(false);
    if (!job.IsHeld()) {
        TAgentLog::Info(
            QStringLiteral("%1 is %2, not held; left alone").arg(name, stateName(job.State)));
        return finishCurrent(false);
    }
    // Key is set only here; finishCurrent treats a non-zero Key.Id as a job that passed Admit.
    m_current->Key = {job.Id, job.CreatedAt};
    // A job whose owner was asked before is dropped directly, without FinishAsked or
    // FinishUnasked, and the next job is taken.
    if (!m_queue.Admit(m_current->Key)) {
        TAgentLog::Info(QStringLiteral("%1: its owner was asked before; left as it is").arg(name));
        m_current.reset();
        return askNext();
    }
    if (job.Documents < 1) {
        const qint64 waited = QDateTime::currentMSecsSinceEpoch() - m_current->WaitingSinceMs;
        if (waited > DocumentWaitLimitMs) {
            TAgentLog::Error(QStringLiteral("%1: no document arrived within %2 s; left held")
                                 .arg(name)
                                 .arg(DocumentWaitLimitMs / 1000));
            return finishCurrent(false);
        }
        // The pause doubles per check: 20, 40, 80, 160, 320, 640, 1280 ms, then 20 << 7 = 2560 is
        // capped to 2000; the shift is capped at 10, so 20 << 10 = 20480 is the largest value
        // shifted.
        const int pause = std::min(LongestDocumentCheckMs,
                                   FirstDocumentCheckMs << std::min(m_current->DocumentChecks, 10));
        ++m_current->DocumentChecks;
        m_documentTimer.start(pause);
        return;
    }
    askCurrent(job);
}

// Fetches each document, numbered from 1, into a temporary file, maps it and counts its pages; on
// a failure it returns the pages counted so far, so the questions still go ahead with a lower
// number.
int TCupsAgent::countPages(const TCupsJob &job) const {
    int pages = 0;
    for (int number = 1; number <= job.Documents; ++number) {
        QTemporaryFile spool;
        if (!spool.open()) {
            TAgentLog::Error(QStringLiteral("%1: no temporary file for its document: %2")
                                 .arg(jobText(job.Id, job.Queue), spool.errorString()));
            return pages;
        }
        try {
            m_cups.FetchDocument(job.Id, number, spool.handle());
        } catch (const ECupsError &e) {
            TAgentLog::Error(QStringLiteral("%1; its pages are not counted").arg(e.message()));
            return pages;
        }
        const qint64 size = spool.size();
        // An empty file is not mapped; a null pointer, empty or failed map alike, is counted as an
        // empty view.
        uchar *data = size > 0 ? spool.map(0, size) : nullptr;
        const TPageCount count =
            CountPages(QByteArrayView(reinterpret_cast<const char *>(data), data ? size : 0));
        if (!count.Problem.isEmpty())
            TAgentLog::Info(QStringLiteral("%1: document %2 counts 0 pages: %3")
                                .arg(jobText(job.Id, job.Queue))
                                .arg(number)
                                .arg(count.Problem));
        pages += count.Pages;
    }
    return pages;
}

void TCupsAgent::askCurrent(const TCupsJob &job) {
    const QString name = jobText(job.Id, job.Queue);
    // Without a display the dialog could not appear, so the job is finished unasked and stays held
    // for a later run.
    if (!hasDisplay()) {
        TAgentLog::Error(QStringLiteral("%1: the agent's session has no display; the job stays "
                                        "held")
                             .arg(name));
        return finishCurrent(false);
    }
    const int pages = countPages(job);
    const TPopupQueueNames names = m_settings.NamesFor(job.Queue, m_setup.HostName);
    TJobDetails details;
    // A loopback or empty origin is replaced by the agent's host name, so the popup server sees a
    // real workstation name.
    details.WorkStation = isLoopbackName(job.OriginHost) ? m_setup.HostName : job.OriginHost;
    details.OmbrelServer = names.PrintServer;
    details.SpoolQueue = names.PopupQueue;
    details.UserName = job.User;
    details.Document = job.Name;
    details.PrinterName = job.Queue;
    details.NumPages = pages;
    try {
        // The section carries the details to the client, which gets its Name() as its only
        // argument; if it cannot be made, the job stays held unasked.
        m_current->Section = std::make_unique<TJobSection>(job.Id, details);
    } catch (const zv::ZvError &e) {
        TAgentLog::Error(QStringLiteral("%1: %2; the job stays held").arg(name, e.message()));
        return finishCurrent(false);
    }
    // Tells the agent when someone else cancels or releases the job during the questions.
    try {
        // A failed subscription is not fatal: deliverOutcome reads the job's state again before
        // setting anything.
        m_current->Subscription = m_cups.SubscribeToJob(job.Id, job.Queue);
    } catch (const ECupsError &e) {
        TAgentLog::Error(QStringLiteral("%1; a cancellation by others is seen only at the end")
                             .arg(e.message()));
    }
    // Taken now, so a settings re-read while the dialog is open does not change what happens to
    // this job.
    m_current->NoAnswer = m_settings.OnNoAnswer;
    TAgentLog::Info(QStringLiteral("%1: asking %2 (%3 pages, print server %4, queue %5)")
                        .arg(name, job.User)
                        .arg(pages)
                        .arg(names.PrintServer, names.PopupQueue));
    startClient();
}

void TCupsAgent::startClient() {
    auto *client = new QProcess(this);
    m_current->Client = client;
    client->setProcessChannelMode(QProcess::ForwardedChannels);
    // TStopSignal::UnblockInChild runs in the child before the client program starts.
    client->setChildProcessModifier(&TStopSignal::UnblockInChild);
    connect(client, &QProcess::finished, this, &TCupsAgent::clientFinished);
    // Only FailedToStart is handled here, since QProcess then emits no finished(); a crash is
    // followed by finished() and handled in clientFinished.
    connect(client, &QProcess::errorOccurred, this, [this, client](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        TAgentLog::Error(QStringLiteral("%1: the client %2 cannot be started: %3; the job stays "
                                        "held")
                             .arg(jobText(m_current->Id, m_current->Queue), m_setup.Client,
                                  client->errorString()));
        client->deleteLater();
        finishCurrent(false);
    });
    client->start(m_setup.Client, {m_current->Section->Name()});
}

void TCupsAgent::clientFinished(int exitCode, QProcess::ExitStatus status) {
    m_current->Client->deleteLater();
    m_current->Client = nullptr;
    // A stop requested while the dialog was open ends here: the job is finished unasked, then
    // stopped() completes Stop().
    if (m_stopping) {
        finishCurrent(false);
        emit stopped();
        return;
    }
    if (m_current->ClosedByOthers)
        return finishCurrent(false);
    takeOutcome(exitCode, status);
    m_current->Section.reset();
    deliverOutcome();
}

void TCupsAgent::takeOutcome(int exitCode, QProcess::ExitStatus status) {
    const QString name = jobText(m_current->Id, m_current->Queue);
    // Only a normal exit with code 1 counts as answered; any other code or a crash is NotAnswered,
    // e.g. exit code 0 logs "not answered" and gets the NoAnswer action.
    if (status != QProcess::NormalExit || exitCode != 1) {
        TAgentLog::Info(
            QStringLiteral("%1: not answered (%2)")
                .arg(name, status == QProcess::NormalExit
                               ? QStringLiteral("the client ended with exit code %1").arg(exitCode)
                               : QStringLiteral("the client crashed")));
        m_current->Outcome = TJobOutcome::NotAnswered;
        return;
    }
    try {
        TAnswerRecord record;
        // The answers are read from the section here, before clientFinished resets it.
        if (!m_current->Section->ReadAnswerRecord(record))
            throw EMemMappedFileError(QStringLiteral("the client wrote no answer record"));
        m_current->Answers =
            JobAnswersFromRecord(record, m_settings.BillingSeparator, m_settings.AccountIdAnswer);
        m_current->Outcome = TJobOutcome::Answered;
    } catch (const zv::ZvError &e) {
        TAgentLog::Error(
            QStringLiteral("%1: answered, but %2; the job stays held").arg(name, e.message()));
        // With AnsweredUnreadable, deliverOutcome sets nothing, yet the job is still finished as
        // asked.
        m_current->Outcome = TJobOutcome::AnsweredUnreadable;
    }
}

// The outcome is kept in m_current, so after an unreachable cupsd this runs again from
// retryAfterCups without a new dialog.
void TCupsAgent::deliverOutcome() {
    const int id = m_current->Id;
    const QString name = jobText(id, m_current->Queue);
    try {
        // Someone else may have cancelled or released it meanwhile, unseen while cupsd or
        // the bus was away.
        const TCupsJob job = m_cups.Job(id);
        if (!job.IsHeld()) {
            TAgentLog::Info(
                QStringLiteral("%1 is %2; nothing set").arg(name, stateName(job.State)));
            // Finished as asked even though nothing is set: the owner did see the questions.
            return finishCurrent(true);
        }
        switch (m_current->Outcome) {
        case TJobOutcome::Answered:
            m_delivery->Deliver(id, m_current->Answers);
            TAgentLog::Info(
                QStringLiteral("%1: answered; job-billing %2, job-account-id %3; released")
                    .arg(name,
                         m_current->Answers.CostCenterLevels > 0
                             ? QStringLiteral("set (%1 levels)")
                                   .arg(m_current->Answers.CostCenterLevels)
                             : QStringLiteral("not set"),
                         m_current->Answers.AccountId.isEmpty() ? QStringLiteral("not set")
                                                                : QStringLiteral("set")));
            break;
        case TJobOutcome::NotAnswered:
            m_delivery->Decline(id, m_current->NoAnswer);
            TAgentLog::Info(m_current->NoAnswer == TNoAnswerAction::Cancel
                                ? QStringLiteral("%1: cancelled").arg(name)
                                : QStringLiteral("%1: left held").arg(name));
            break;
        case TJobOutcome::AnsweredUnreadable:
        case TJobOutcome::None:
            break;
        }
    } catch (const ECupsError &e) {
        // On an unreachable cupsd, m_current keeps its outcome and delivery is retried later; any
        // other CUPS error still finishes the job as asked.
        if (e.Unreachable())
            return waitForCups(e.message());
        TAgentLog::Error(QStringLiteral("%1; the job stays held").arg(e.message()));
    }
    finishCurrent(true);
}

// FinishAsked receives the key only when the owner was asked and the job passed Admit; every other
// ending, including a job dropped before Admit, goes to FinishUnasked.
void TCupsAgent::finishCurrent(bool asked) {
    m_documentTimer.stop();
    if (m_current) {
        // Called before the reset, as unsubscribe reads the subscription from m_current.
        unsubscribe();
        const TJobKey key = m_current->Key;
        const bool admitted = key.Id != 0;
        m_current.reset();
        try {
            if (asked && admitted)
                m_queue.FinishAsked(key);
            else
                m_queue.FinishUnasked();
        } catch (const zv::ZvError &e) {
            TAgentLog::Error(e.message());
        }
    }
    // Cleared so a stale flag cannot make retryAfterCups re-run the next job.
    m_waitingForCups = false;
    askNext();
}

// A subscription id of 0 means none was made, or it was already cancelled.
void TCupsAgent::unsubscribe() {
    if (m_current->Subscription == 0)
        return;
    try {
        m_cups.Unsubscribe(m_current->Subscription);
    } catch (const ECupsError &) {
        // cupsd ends a job's subscriptions with the job itself.
    }
    m_current->Subscription = 0;
}

// Only logs and sets the flag; onCupsBack, onBusBack and onJobQueued later call retryAfterCups.
void TCupsAgent::waitForCups(const QString &what) {
    TAgentLog::Error(QStringLiteral("%1; %2 waits until cupsd is back")
                         .arg(what, jobText(m_current->Id, m_current->Queue)));
    m_waitingForCups = true;
}

// A set Outcome means the dialog already ended, so only delivery is repeated; otherwise the job is
// prepared again from the start.
void TCupsAgent::retryAfterCups() {
    if (!m_waitingForCups || !m_current)
        return;
    m_waitingForCups = false;
    if (m_current->Outcome != TJobOutcome::None)
        deliverOutcome();
    else
        prepareCurrent();
}
