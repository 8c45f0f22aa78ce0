// SPDX-License-Identifier: MIT
#include "OrvantisDBusExports.h"

#include "ControllerDBusObject.h"
#include "HostedDBusObject.h"
#include "ZvComError.h"
#include "controlleradaptor.h"
#include "notificationsadaptor.h"
#include "settingsadaptor.h"
#include "taskadaptor.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>

#include <unistd.h>

// The watcher reports only names that leave the bus, on the same connection the objects are
// exported on; clientLeft receives those names.
OrvantisDBusExports::OrvantisDBusExports(QDBusConnection connection, bool restrictControl,
                                         QObject *parent)
    : QObject(parent), m_connection(std::move(connection)), m_restrictControl(restrictControl) {
    m_watcher = new QDBusServiceWatcher(this);
    m_watcher->setConnection(m_connection);
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this,
            &OrvantisDBusExports::clientLeft);
}

OrvantisDBusExports::~OrvantisDBusExports() {
    revokeAll();
}

// The adaptor is a child of the controller object, so it is deleted with m_controller, and
// registerObject exports its interface at ControllerPath. On failure the controller stays held
// until revokeAll.
bool OrvantisDBusExports::exportController(zv::IClassFactory *factory) {
    m_controller = std::make_unique<ControllerDBusObject>(factory, this);
    new ControllerAdaptor(m_controller.get());
    return m_connection.registerObject(ControllerPath, m_controller.get());
}

// DontQueueService makes the bus answer at once rather than queue this process, so any answer but
// ServiceRegistered means the name is taken. error is written on every failure and must not be
// null.
bool OrvantisDBusExports::claimName(QString *error) {
    QDBusConnectionInterface *bus = m_connection.interface();
    if (!bus) {
        *error = QStringLiteral("no bus connection");
        return false;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus->registerService(ServiceName, QDBusConnectionInterface::DontQueueService,
                             QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        *error = reply.error().message();
        return false;
    }
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        *error = QStringLiteral("the name %1 is already taken").arg(ServiceName);
        return false;
    }
    m_nameClaimed = true;
    return true;
}

// Each hosted object is unregistered before it is deleted, so the connection keeps no path to a
// freed object. Every container and flag is reset, so the destructor's call after an explicit one
// finds nothing left to drop.
void OrvantisDBusExports::revokeAll() {
    if (m_nameClaimed && m_connection.interface())
        m_connection.interface()->unregisterService(ServiceName);
    m_nameClaimed = false;
    for (HostedDBusObject *object : std::as_const(m_objects)) {
        m_connection.unregisterObject(object->objectName());
        delete object;
    }
    m_objects.clear();
    if (m_controller) {
        m_connection.unregisterObject(ControllerPath);
        m_controller.reset();
    }
}

// Asking for IID_IUnknown gives the component's identity, so different interface pointers of one
// component share a path. New paths take the next counter value, e.g.
// "/OrvantisController/Objects/1" first, and numbers are not reused. A null object, a failed query
// or a failed registration gives "/".
QDBusObjectPath OrvantisDBusExports::pathFor(zv::IUnknown *object, const QString &caller) {
    if (!object)
        return QDBusObjectPath(QStringLiteral("/"));
    zv::ZvComPtr<zv::IUnknown> identity;
    if (zv::failed(object->QueryInterface(zv::IID_IUnknown, identity.putVoid())) || !identity)
        return QDBusObjectPath(QStringLiteral("/"));
    HostedDBusObject *hosted = m_objects.value(identity.get());
    if (!hosted) {
        hosted = new HostedDBusObject(identity.get(), this);
        hosted->setObjectName(ControllerPath + QStringLiteral("/Objects/%1").arg(m_nextId++));
        if (hosted->hasTask())
            new TaskAdaptor(hosted);
        if (hosted->hasSettings())
            new SettingsAdaptor(hosted);
        if (hosted->hasNotifications())
            new NotificationsAdaptor(hosted);
        if (!m_connection.registerObject(hosted->objectName(), hosted)) {
            delete hosted;
            return QDBusObjectPath(QStringLiteral("/"));
        }
        m_objects.insert(identity.get(), hosted);
    }
    // holders is a set, so a caller that receives the same object twice counts once; the object
    // stays exported until every holder has left.
    hosted->holders.insert(caller);
    return QDBusObjectPath(hosted->objectName());
}

void OrvantisDBusExports::noteClient(const QString &caller) {
    if (caller.isEmpty() || m_clients.contains(caller))
        return;
    m_clients.insert(caller);
    m_watcher->addWatchedService(caller);
    // The client may have left before the watch was in place.
    if (m_connection.interface() && !m_connection.interface()->isServiceRegistered(caller))
        clientLeft(caller);
}

// Objects left with no holder are unregistered and deleted, and erase hands back the next
// iterator. remove is true only for a noted client, so with clients ":1.5" and ":1.7" the leaving
// of ":1.5" emits nothing and the leaving of ":1.7" emits lastClientLeft.
void OrvantisDBusExports::clientLeft(const QString &name) {
    m_watcher->removeWatchedService(name);
    for (auto it = m_objects.begin(); it != m_objects.end();) {
        HostedDBusObject *object = it.value();
        object->holders.remove(name);
        if (object->holders.isEmpty()) {
            m_connection.unregisterObject(object->objectName());
            delete object;
            it = m_objects.erase(it);
        } else {
            ++it;
        }
    }
    if (m_clients.remove(name) && m_clients.isEmpty())
        emit lastClientLeft();
}

// The error name ends in hr as eight upper-case hex digits, so hr 0x2a gives the suffix
// "x0000002A".
void OrvantisDBusExports::replyFailure(const QDBusContext &context, zv::HRESULT hr) {
    const std::optional<zv::ZvErrorInfo> info = zv::GetErrorInfo();
    const QString text =
        info && !info->description.isEmpty() ? info->description : ZvComError::errorText(hr);
    const QString name = QStringLiteral("com.zorvant.ComOrvantis.Error.x") +
                         QStringLiteral("%1").arg(quint32(hr), 8, 16, QLatin1Char('0')).toUpper();
    context.sendErrorReply(name, text);
}

namespace {

// Asks the bus for the Unix user behind the sender. Root (uid 0) or this process's effective user
// passes, and an invalid reply refuses.
bool callerIsAdministrator(const QDBusContext &context) {
    const QDBusReply<uint> uid =
        context.connection().interface()->serviceUid(context.message().service());
    return uid.isValid() && (uid.value() == 0 || uid.value() == ::geteuid());
}

} // namespace

// Direct calls from inside this process pass. A refused caller has already been sent AccessDenied,
// so the method's caller only has to return.
bool OrvantisDBusExports::mayChangeShared(const QDBusContext &context) const {
    if (!m_restrictControl || !context.calledFromDBus() || callerIsAdministrator(context))
        return true;
    context.sendErrorReply(QDBusError::AccessDenied,
                           QStringLiteral("Only the administrator may control the hosted tasks."));
    return false;
}

// The holders test uses the sender's unique bus name, as recorded by pathFor, and runs before the
// bus round trip of callerIsAdministrator.
bool OrvantisDBusExports::mayUseOwnObject(const QDBusContext &context,
                                          const QSet<QString> &holders) const {
    if (!m_restrictControl || !context.calledFromDBus() ||
        holders.contains(context.message().service()) || callerIsAdministrator(context))
        return true;
    context.sendErrorReply(
        QDBusError::AccessDenied,
        QStringLiteral("Only the client that asked for this object may use it."));
    return false;
}
