// SPDX-License-Identifier: MIT
#include "HostedDBusObject.h"

#include "OrvantisDBusExports.h"

using namespace orvantis;

// Each interface pointer stays empty when the object does not implement that interface. Every
// accessor or method then does nothing and returns its default value.
HostedDBusObject::HostedDBusObject(zv::IUnknown *identity, const OrvantisDBusExports *exports)
    : m_exports(exports), m_identity(zv::ZvComPtr<zv::IUnknown>::share(identity)) {
    identity->QueryInterface(IID_IOrvantisTask, m_task.putVoid());
    identity->QueryInterface(IID_ISettings, m_settings.putVoid());
    identity->QueryInterface(IID_IServerNotifications, m_notifications.putVoid());
}

HostedDBusObject::~HostedDBusObject() = default;

// The D-Bus error is sent only when the call came over D-Bus; a direct call just gets false.
bool HostedDBusObject::check(zv::HRESULT hr) {
    if (zv::succeeded(hr))
        return true;
    if (calledFromDBus())
        OrvantisDBusExports::replyFailure(*this, hr);
    return false;
}

// On failure the caller gets the D-Bus error, and the default value is still returned.
QString HostedDBusObject::progId() {
    QString id;
    if (m_task)
        check(m_task->get_ProgID(&id));
    return id;
}

bool HostedDBusObject::isRunning() {
    bool running = false;
    if (m_task)
        check(m_task->get_IsRunning(&running));
    return running;
}

QString HostedDBusObject::cacheLocation() {
    QString location;
    if (m_settings)
        check(m_settings->get_CacheLocation(&location));
    return location;
}

// QtDBus tells a property's writer nothing of the caller: on the system bus the policy
// installed with the service keeps property writes to root.
void HostedDBusObject::setCacheLocation(const QString &location) {
    if (m_settings)
        check(m_settings->put_CacheLocation(location));
}

QList<int> HostedDBusObject::notifyIds() {
    QList<qint32> ids;
    if (m_notifications)
        check(m_notifications->get_NotifyIds(&ids));
    return ids;
}

// Start and Stop need mayChangeShared, and a refusal skips the call.
void HostedDBusObject::Start() {
    if (m_task && m_exports->mayChangeShared(*this))
        check(m_task->Start());
}

void HostedDBusObject::Stop() {
    if (m_task && m_exports->mayChangeShared(*this))
        check(m_task->Stop());
}

// The notification methods are checked against this object's holders set through mayUseOwnObject.
void HostedDBusObject::Advise(int notifyId) {
    if (m_notifications && m_exports->mayUseOwnObject(*this, holders))
        check(m_notifications->Advise(notifyId));
}

void HostedDBusObject::Unadvise() {
    if (m_notifications && m_exports->mayUseOwnObject(*this, holders))
        check(m_notifications->Unadvise());
}

void HostedDBusObject::NotifyInstances(int notifyId) {
    if (m_notifications && m_exports->mayUseOwnObject(*this, holders))
        check(m_notifications->NotifyInstances(notifyId));
}

// Reading settings has no permission check here.
QString HostedDBusObject::ReadSettingsForCustomer(const QString &customerCode, uint settingId) {
    QString settings;
    if (m_settings)
        check(m_settings->ReadSettingsForCustomer(customerCode, settingId, &settings));
    return settings;
}

QString HostedDBusObject::ReadSettings(uint settingId) {
    QString settings;
    if (m_settings)
        check(m_settings->ReadSettings(settingId, &settings));
    return settings;
}
