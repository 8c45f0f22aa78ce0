// SPDX-License-Identifier: MIT
#include "CupsConnection.h"

#include <QUrl>

#include <cups/cups.h>

#include <memory>

namespace {

// Debian's cupsd socket (cups-daemon, CUPS_DEFAULT_DOMAINSOCKET).
constexpr const char *DefaultSocket = "/run/cups/cups.sock";
// How long a request may wait for cupsd before it counts as unreachable.
constexpr int ConnectTimeoutMs = 10000;
// Unlike the connect wait above, this is in seconds; perform applies it to each wait on a
// connection that is already open.
constexpr double RequestTimeoutSeconds = 60.0;
// The agent's event subscriptions carry this as notify-user-data, so that one left behind by
// an agent that ended early is recognised.
constexpr QByteArrayView SubscriptionMark("queriant-agent");

// These deleters let unique_ptr close the connection and free each IPP message on every path out
// of perform and the readers, including when ECupsError is thrown.
struct HttpClose {
    void operator()(http_t *http) const { httpClose(http); }
};
struct IppDelete {
    void operator()(ipp_t *ipp) const { ippDelete(ipp); }
};
using THttp = std::unique_ptr<http_t, HttpClose>;
using TIpp = std::unique_ptr<ipp_t, IppDelete>;

// The agent has no one to ask for a password: a request cupsd does not grant through the
// socket's credentials fails instead of prompting on a terminal.
const char *noPassword(const char *, http_t *, const char *, const char *, void *) {
    // With no password given, libcups gives up authenticating, so the request ends in an error
    // that perform turns into ECupsError.
    return nullptr;
}

// Get-Jobs and Get-Job-Attributes both ask for these. Each name has a branch in readJob, and any
// attribute cupsd leaves out keeps TCupsJob's default of 0 or empty.
const char *const JobAttributes[] = {"job-id",
                                     "job-state",
                                     "job-state-reasons",
                                     "job-printer-uri",
                                     "job-name",
                                     "number-of-documents",
                                     "job-originating-user-name",
                                     "job-originating-host-name",
                                     "time-at-creation"};

// This takes only the first value of the first attribute with this name and value tag. A missing
// attribute, or one with another tag, gives an empty string.
QString text(ipp_t *response, const char *name, ipp_tag_t tag) {
    ipp_attribute_t *attr = ippFindAttribute(response, name, tag);
    return attr ? QString::fromUtf8(ippGetString(attr, 0, nullptr)) : QString();
}

// The attributes of one job from the attribute group that starts at attr; attr ends on the
// group's separator (or nullptr).
TCupsJob readJob(ipp_t *response, ipp_attribute_t *&attr) {
    // attr is taken by reference, so the caller's cursor ends up past this job's group. That lets
    // ActiveJobs walk an answer holding many jobs without skipping or repeating one.
    TCupsJob job;
    for (; attr && ippGetGroupTag(attr) == IPP_TAG_JOB; attr = ippNextAttribute(response)) {
        const char *name = ippGetName(attr);
        // An unnamed attribute is skipped, and the for step still advances attr.
        if (!name)
            continue;
        const QByteArrayView key(name);
        // Names not in JobAttributes fall through every branch and are ignored. job-state-reasons
        // is the one multi-valued attribute, and all its values are kept in order.
        if (key == "job-id")
            job.Id = ippGetInteger(attr, 0);
        else if (key == "job-state")
            job.State = ippGetInteger(attr, 0);
        else if (key == "job-state-reasons")
            for (int i = 0; i < ippGetCount(attr); ++i)
                job.Reasons << QString::fromUtf8(ippGetString(attr, i, nullptr));
        else if (key == "job-printer-uri")
            job.Queue = QueueFromPrinterUri(QString::fromUtf8(ippGetString(attr, 0, nullptr)));
        else if (key == "job-name")
            job.Name = QString::fromUtf8(ippGetString(attr, 0, nullptr));
        else if (key == "job-originating-user-name")
            job.User = QString::fromUtf8(ippGetString(attr, 0, nullptr));
        else if (key == "job-originating-host-name")
            job.OriginHost = QString::fromUtf8(ippGetString(attr, 0, nullptr));
        else if (key == "number-of-documents")
            job.Documents = ippGetInteger(attr, 0);
        else if (key == "time-at-creation")
            job.CreatedAt = ippGetInteger(attr, 0);
    }
    return job;
}

QByteArray jobUri(int id) {
    return "ipp://localhost/jobs/" + QByteArray::number(id);
}

QByteArray printerUri(const QString &queue) {
    return "ipp://localhost/printers/" + QUrl::toPercentEncoding(queue);
}

} // namespace

QString QueueFromPrinterUri(const QString &uri) {
    const QString path = QUrl(uri).path();
    for (const QLatin1String prefix : {QLatin1String("/printers/"), QLatin1String("/classes/")})
        if (path.startsWith(prefix))
            return path.sliced(prefix.size()).section(QLatin1Char('/'), 0, 0);
    return {};
}

TCupsConnection::TCupsConnection(QString socketPath, QString user)
    : m_socketPath(std::move(socketPath)), m_user(user.toUtf8()) {
    // The callback is installed when the connection is built, before any of its requests could ask
    // for a password.
    cupsSetPasswordCB2(noPassword, nullptr);
}

QString TCupsConnection::ConfiguredSocket() {
    // cupsServer gives either a server name or, when the configuration names a domain socket, its
    // path.
    const QByteArray server(cupsServer());
    // A path such as "/run/cups/cups.sock" is returned as it is, and "localhost" maps to
    // DefaultSocket. Any other name, such as "printhost", gives an empty string.
    if (server.startsWith('/'))
        return QString::fromLocal8Bit(server);
    if (server == "localhost")
        return QString::fromLatin1(DefaultSocket);
    return {};
}

namespace {

// Sends the request (freed here) and returns the answer of a successful one; any failure
// becomes ECupsError naming the operation and the job.
TIpp perform(const QString &socketPath, ipp_t *request, const QString &what, int outFd = -1) {
    // Taking ownership first means the request is freed even when the connection fails below and
    // nothing is sent.
    TIpp owned(request);
    const QByteArray path = socketPath.toLocal8Bit();
    // A host starting with '/' is a domain socket to libcups. The connection is blocking, and it
    // waits up to ConnectTimeoutMs before cupsd counts as not answering.
    THttp http(httpConnect2(path.constData(), ippPort(), nullptr, AF_UNSPEC,
                            HTTP_ENCRYPTION_IF_REQUESTED, 1, ConnectTimeoutMs, nullptr));
    if (!http)
        throw ECupsError(QStringLiteral("%1: cupsd does not answer on %2").arg(what, socketPath),
                         true);
    httpSetTimeout(http.get(), RequestTimeoutSeconds, nullptr, nullptr);
    // Ownership passes to cupsDoIORequest, which frees the request. No file is sent (-1), and any
    // document data in the answer goes to outFd, which is how FetchDocument receives a document.
    TIpp response(cupsDoIORequest(http.get(), owned.release(), "/", -1, outFd));
    // Without a response, the status comes from cupsLastError, the last error libcups recorded.
    const ipp_status_t status = response ? ippGetStatusCode(response.get()) : cupsLastError();
    // Statuses up to successful-ok-events-complete are all successes, including answers where
    // attributes were ignored or substituted. Anything above that is a refusal or an error.
    if (response && status <= IPP_STATUS_OK_EVENTS_COMPLETE)
        return response;
    // Without an answer at all the connection failed; a refusal comes with its status.
    const bool unreachable =
        !response && (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE ||
                      status == IPP_STATUS_ERROR_INTERNAL || httpError(http.get()) != 0);
    // An unreachable error carries status 0, so Status() reports only what cupsd itself answered.
    // A failure without a response that matches none of the unreachable cases keeps the status
    // libcups recorded.
    throw ECupsError(QStringLiteral("%1: %2 (%3)")
                         .arg(what, QString::fromUtf8(cupsLastErrorString()),
                              QString::fromLatin1(ippErrorString(status))),
                     unreachable, unreachable ? 0 : int(status));
}

// A request on the object the URI names (uriName: "job-uri" or "printer-uri"), made for user.
ipp_t *newRequest(ipp_op_t op, const char *uriName, const QByteArray &uri, const QByteArray &user) {
    // Each request built here names its object by URI and its requesting user as m_user. Callers
    // then add the attributes of the operation itself.
    ipp_t *request = ippNewRequest(op);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, uriName, nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 user.constData());
    return request;
}

// A job is addressed by job-uri alone, without its printer.
ipp_t *jobRequest(ipp_op_t op, int jobId, const QByteArray &user) {
    return newRequest(op, "job-uri", jobUri(jobId), user);
}

// The scheduler as a whole, or the queue.
ipp_t *printerRequest(ipp_op_t op, const QByteArray &uri, const QByteArray &user) {
    return newRequest(op, "printer-uri", uri, user);
}

// The root URI names the whole scheduler. It is used for Get-Jobs, Get-Subscriptions and
// Cancel-Subscription.
const QByteArray SchedulerUri("ipp://localhost/");

} // namespace

std::vector<TCupsJob> TCupsConnection::ActiveJobs() const {
    ipp_t *request = printerRequest(IPP_OP_GET_JOBS, SchedulerUri, m_user);
    // my-jobs limits the answer to the requesting user's jobs. not-completed keeps pending, held,
    // processing and stopped jobs and drops canceled, aborted and completed ones.
    ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                 "not-completed");
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(std::size(JobAttributes)), nullptr, JobAttributes);
    const TIpp response = perform(m_socketPath, request, QStringLiteral("Get-Jobs"));
    std::vector<TCupsJob> jobs;
    // The operation group comes first and is stepped over. Each job group is consumed whole by
    // readJob, which leaves attr past it, so no attribute is read twice.
    ipp_attribute_t *attr = ippFirstAttribute(response.get());
    while (attr) {
        if (ippGetGroupTag(attr) != IPP_TAG_JOB) {
            attr = ippNextAttribute(response.get());
            continue;
        }
        TCupsJob job = readJob(response.get(), attr);
        // The owner is checked again here: a job without an id, or whose originating user differs
        // from m_user in any character, is dropped.
        if (job.Id > 0 && job.User == QString::fromUtf8(m_user))
            jobs.push_back(std::move(job));
    }
    return jobs;
}

TCupsJob TCupsConnection::Job(int id) const {
    ipp_t *request = jobRequest(IPP_OP_GET_JOB_ATTRIBUTES, id, m_user);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  int(std::size(JobAttributes)), nullptr, JobAttributes);
    const TIpp response =
        perform(m_socketPath, request, QStringLiteral("Get-Job-Attributes of job %1").arg(id));
    ipp_attribute_t *attr = ippFirstAttribute(response.get());
    // An answer without a job group gives a TCupsJob with Id 0 and State 0.
    while (attr && ippGetGroupTag(attr) != IPP_TAG_JOB)
        attr = ippNextAttribute(response.get());
    return readJob(response.get(), attr);
}

QByteArray TCupsConnection::FetchDocument(int jobId, int number, int fd) const {
    ipp_t *request = jobRequest(IPP_OP_CUPS_GET_DOCUMENT, jobId, m_user);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "document-number", number);
    const TIpp response =
        perform(m_socketPath, request,
                QStringLiteral("CUPS-Get-Document %1 of job %2").arg(number).arg(jobId), fd);
    // The document's bytes have already been written to fd. Only its format is returned, and it is
    // empty when cupsd sends none.
    return text(response.get(), "document-format", IPP_TAG_MIMETYPE).toUtf8();
}

void TCupsConnection::SetBilling(int jobId, const QString &billing,
                                 const QString &accountId) const {
    // With both texts empty no request is made at all.
    if (billing.isEmpty() && accountId.isEmpty())
        return;
    ipp_t *request = jobRequest(IPP_OP_SET_JOB_ATTRIBUTES, jobId, m_user);
    // Both attributes go in the job group. An empty one is left out of the request, so cupsd keeps
    // its current value.
    if (!billing.isEmpty())
        ippAddString(request, IPP_TAG_JOB, IPP_TAG_TEXT, "job-billing", nullptr,
                     billing.toUtf8().constData());
    if (!accountId.isEmpty())
        ippAddString(request, IPP_TAG_JOB, IPP_TAG_NAME, "job-account-id", nullptr,
                     accountId.toUtf8().constData());
    perform(m_socketPath, request, QStringLiteral("Set-Job-Attributes of job %1").arg(jobId));
}

void TCupsConnection::Release(int jobId) const {
    perform(m_socketPath, jobRequest(IPP_OP_RELEASE_JOB, jobId, m_user),
            QStringLiteral("Release-Job of job %1").arg(jobId));
}

void TCupsConnection::Cancel(int jobId) const {
    perform(m_socketPath, jobRequest(IPP_OP_CANCEL_JOB, jobId, m_user),
            QStringLiteral("Cancel-Job of job %1").arg(jobId));
}

int TCupsConnection::SubscribeToJob(int jobId, const QString &queue) const {
    // The subscription is created on the job's own queue, so that queue's policy decides whether
    // the owner may create it.
    ipp_t *request = printerRequest(IPP_OP_CREATE_JOB_SUBSCRIPTIONS, printerUri(queue), m_user);
    ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_URI, "notify-recipient-uri", nullptr,
                 "dbus://");
    ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events", nullptr,
                 "job-state-changed");
    ippAddInteger(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-job-id", jobId);
    ippAddOctetString(request, IPP_TAG_SUBSCRIPTION, "notify-user-data", SubscriptionMark.data(),
                      int(SubscriptionMark.size()));
    const TIpp response = perform(m_socketPath, request,
                                  QStringLiteral("Create-Job-Subscriptions for job %1").arg(jobId));
    ipp_attribute_t *id =
        ippFindAttribute(response.get(), "notify-subscription-id", IPP_TAG_INTEGER);
    // This gives 0 when the answer carries no subscription id.
    return id ? ippGetInteger(id, 0) : 0;
}

int TCupsConnection::CancelLeftSubscriptions() const {
    ipp_t *request = printerRequest(IPP_OP_GET_SUBSCRIPTIONS, SchedulerUri, m_user);
    ippAddBoolean(request, IPP_TAG_OPERATION, "my-subscriptions", 1);
    TIpp response;
    try {
        // A not-found answer counts as no subscriptions left to cancel, and every other error
        // propagates.
        response = perform(m_socketPath, request, QStringLiteral("Get-Subscriptions"));
    } catch (const ECupsError &e) {
        if (e.Status() == IPP_STATUS_ERROR_NOT_FOUND)
            return 0;
        throw;
    }
    std::vector<int> left;
    int id = 0;
    bool ours = false;
    // Each subscription is its own attribute group, and groups are split by unnamed separator
    // attributes. id and ours collect one group and are reset at each separator, so the operation
    // group, with id 0, is never counted.
    for (ipp_attribute_t *attr = ippFirstAttribute(response.get()); attr;
         attr = ippNextAttribute(response.get())) {
        if (!ippGetName(attr)) {
            if (ours && id > 0)
                left.push_back(id);
            id = 0;
            ours = false;
        } else if (QByteArrayView(ippGetName(attr)) == "notify-subscription-id") {
            id = ippGetInteger(attr, 0);
        } else if (QByteArrayView(ippGetName(attr)) == "notify-user-data") {
            int length = 0;
            const void *data = ippGetOctetString(attr, 0, &length);
            // The mark must match in length and in every byte, so a subscription with other user
            // data, or none, is left alone.
            ours = QByteArrayView(static_cast<const char *>(data), length) == SubscriptionMark;
        }
    }
    // The last group has no separator after it, so it is closed here.
    if (ours && id > 0)
        left.push_back(id);
    // Subscriptions are cancelled in order. If one cancellation throws, the rest are not attempted
    // and no count is returned.
    for (const int subscription : left)
        Unsubscribe(subscription);
    return int(left.size());
}

void TCupsConnection::Unsubscribe(int subscriptionId) const {
    // The id is sent as an operation attribute to the scheduler URI, so the queue the subscription
    // was made on is not needed.
    ipp_t *request = printerRequest(IPP_OP_CANCEL_SUBSCRIPTION, SchedulerUri, m_user);
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id",
                  subscriptionId);
    perform(m_socketPath, request, QStringLiteral("Cancel-Subscription %1").arg(subscriptionId));
}
