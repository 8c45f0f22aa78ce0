// SPDX-License-Identifier: MIT
// What cupsd says on the system bus: each new job of this user (com.redhat.PrinterSpooler
// JobQueuedLocal, heard through a match rule on its user argument, with no subscription),
// and the state changes of the jobs the agent subscribed to (org.cups.cupsd.Notifier, sent
// by cupsd's D-Bus notifier). The bus found through DBUS_SYSTEM_BUS_ADDRESS when it is set;
// when it goes away the watch says so and connects again as soon as its socket is back.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class TSocketWatch;
class QDBusMessage;

class TSpoolerWatch : public QObject {
    Q_OBJECT
public:
    explicit TSpoolerWatch(QString user, QObject *parent = nullptr);
    ~TSpoolerWatch() override;

    // Connects now; false (and reason set) when the bus cannot be reached, in which case the
    // watch connects once its socket appears.
    bool Connect(QString *reason = nullptr);
    bool IsConnected() const { return m_connected; }

    // The socket named by a D-Bus address ("unix:path=/run/dbus/system_bus_socket,guid=..."),
    // the first of its entries that names one; empty for addresses without a path.
    static QString SocketOfAddress(const QString &address);

signals:
    void jobQueued(const QString &queue, int jobId);
    void jobStateChanged(int jobId, int state);
    void busLost();
    // Connected again after busLost (or after a failed first Connect).
    void busBack();

private slots:
    void onJobQueuedLocal(const QString &queue, uint jobId, const QString &user);
    void onNotifierJob(const QDBusMessage &message);
    void onDisconnected();

private:
    void busSocketAppeared();
    void dropConnection();

    QString m_user;
    QString m_connectionName;
    int m_connections = 0;
    bool m_connected = false;
    TSocketWatch *m_busSocket = nullptr;
};
