// SPDX-License-Identifier: MIT
#include "SpoolerWatch.h"

#include "SocketWatch.h"

#include <QDBusMessage>
#include <QUrl>

namespace {

// Path and interface of the new-job signal that Connect subscribes to; its match rule puts m_user
// in the third argument slot, so the bus filters by user before delivery.
const QString SpoolerPath = QStringLiteral("/com/redhat/PrinterSpooler");
const QString SpoolerInterface = QStringLiteral("com.redhat.PrinterSpooler");
const QString NotifierPath = QStringLiteral("/org/cups/cupsd/Notifier");
const QString NotifierInterface = QStringLiteral("org.cups.cupsd.Notifier");
// The job signals of cupsd's notifier carry the job id and state as arguments 6 and 7.
constexpr int NotifierJobIdArgument = 6;
// Since the highest index read is 7, onNotifierJob needs at least eight arguments and ignores
// shorter messages.
constexpr int NotifierJobStateArgument = 7;
// Each name gets its own match in Connect, all routed to the one slot onNotifierJob, which reads
// only the id and the state and so serves every kind alike.
const char *const NotifierJobSignals[] = {"JobState",   "JobCreated",       "JobCompleted",
                                          "JobStopped", "JobConfigChanged", "JobProgress"};
// libdbus's default system bus.
const QString DefaultSystemBusSocket = QStringLiteral("/run/dbus/system_bus_socket");

// An address that names no unix path gives an empty string; the constructor then creates no socket
// watch, and a lost bus is not reconnected by itself.
QString systemBusSocket() {
    const QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    return address.isEmpty() ? DefaultSystemBusSocket : TSpoolerWatch::SocketOfAddress(address);
}

} // namespace

// Example: "tcp:host=x;unix:path=/run/a%20b,guid=1" skips the tcp entry, splits the rest into
// "path=/run/a%20b" and "guid=1", and returns "/run/a b" after percent decoding; an entry such as
// "unix:abstract=..." has no path= pair and the loop goes on to the next entry.
QString TSpoolerWatch::SocketOfAddress(const QString &address) {
    for (const QString &entry : address.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (!entry.startsWith(QLatin1String("unix:")))
            continue;
        // mid(5) drops the five characters of "unix:" before the key=value pairs are split.
        for (const QString &pair : entry.mid(5).split(QLatin1Char(','))) {
            if (pair.startsWith(QLatin1String("path=")))
                return QUrl::fromPercentEncoding(pair.mid(5).toUtf8());
        }
    }
    return {};
}

// No connection is made here; the caller calls Connect, and the socket watch only reconnects after
// a loss or a failed first attempt.
TSpoolerWatch::TSpoolerWatch(QString user, QObject *parent)
    : QObject(parent), m_user(std::move(user)) {
    const QString socket = systemBusSocket();
    if (!socket.isEmpty()) {
        m_busSocket = new TSocketWatch(socket, this);
        connect(m_busSocket, &TSocketWatch::appeared, this, &TSpoolerWatch::busSocketAppeared);
    }
}

TSpoolerWatch::~TSpoolerWatch() {
    dropConnection();
}

// Each attempt gets a new name (-1, -2 and so on), so connectToBus never hands back a connection
// still registered under an earlier attempt's name.
bool TSpoolerWatch::Connect(QString *reason) {
    // Dropping first makes Connect repeatable: an earlier connection and its matches are gone
    // before the new one is made.
    dropConnection();
    m_connectionName = QStringLiteral("queriant-agent-system-%1").arg(++m_connections);
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_connectionName);
    if (!bus.isConnected()) {
        if (reason)
            *reason = bus.lastError().message();
        // Removes the failed connection and clears the name, so the destructor and the next
        // Connect find nothing left to drop.
        dropConnection();
        return false;
    }
    // The match rule carries the user, so the bus sends this agent its user's jobs only.
    bus.connect(QString(), SpoolerPath, SpoolerInterface, QStringLiteral("JobQueuedLocal"),
                {QString(), QString(), m_user}, QStringLiteral("sus"), this,
                SLOT(onJobQueuedLocal(QString, uint, QString)));
    for (const char *name : NotifierJobSignals)
        bus.connect(QString(), NotifierPath, NotifierInterface, QLatin1String(name), this,
                    SLOT(onNotifierJob(QDBusMessage)));
    // The library sends Disconnected on the local object when the connection breaks; this is how
    // onDisconnected learns the bus went away.
    bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
                SLOT(onDisconnected()));
    // Set only after every match is registered; onDisconnected and busSocketAppeared both test it.
    m_connected = true;
    return true;
}

// Clearing m_connected first means a Disconnected arriving after a deliberate drop finds it false
// and emits no busLost.
void TSpoolerWatch::dropConnection() {
    m_connected = false;
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    m_connectionName.clear();
}

// jobQueued carries an int, so ids of 0 or above INT_MAX are dropped; 3000000000, for example,
// would otherwise turn negative.
void TSpoolerWatch::onJobQueuedLocal(const QString &queue, uint jobId, const QString &user) {
    // The match rule selects the user already; a bus that ignores it must not make the agent
    // ask for another user's job.
    if (user == m_user && jobId > 0 && jobId <= uint(INT_MAX))
        emit jobQueued(queue, int(jobId));
}

// A message shorter than eight arguments is ignored instead of being read past its end.
void TSpoolerWatch::onNotifierJob(const QDBusMessage &message) {
    const QVariantList args = message.arguments();
    if (args.size() <= NotifierJobStateArgument)
        return;
    // toUInt gives 0 for an argument that does not convert, and 0 is rejected just below.
    const uint id = args.at(NotifierJobIdArgument).toUInt();
    if (id > 0 && id <= uint(INT_MAX))
        emit jobStateChanged(int(id), args.at(NotifierJobStateArgument).toInt());
}

// Only a connection still counted as live turns into busLost.
void TSpoolerWatch::onDisconnected() {
    if (!m_connected)
        return;
    dropConnection();
    emit busLost();
}

// Does nothing when already connected; a failed Connect stays silent and waits for the socket's
// next appearance, so busBack follows only a successful reconnect.
void TSpoolerWatch::busSocketAppeared() {
    if (m_connected || !Connect())
        return;
    emit busBack();
}
