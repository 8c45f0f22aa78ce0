// SPDX-License-Identifier: MIT
#include "ControllerDBusObject.h"

#include "OrvantisDBusExports.h"

#include <QDBusMessage>

using namespace orvantis;

// The exports pointer is used for client tracking and permission checks on every call.
ControllerDBusObject::ControllerDBusObject(zv::IClassFactory *factory, OrvantisDBusExports *exports)
    : m_factory(zv::ZvComPtr<zv::IClassFactory>::share(factory)), m_exports(exports) {}

// The controller is created on first use and then kept. On failure, a D-Bus error goes to the
// caller (only for D-Bus calls) and null is returned, so the next call tries again. A success that
// yields no object is reported as E_POINTER.
IOrvantisController *ControllerDBusObject::controller() {
    if (!m_controller) {
        const zv::HRESULT hr = m_factory
                                   ? m_factory->CreateInstance(nullptr, IID_IOrvantisController,
                                                               m_controller.putVoid())
                                   : zv::E_POINTER;
        if (zv::failed(hr) || !m_controller) {
            if (calledFromDBus())
                OrvantisDBusExports::replyFailure(*this, zv::failed(hr) ? hr : zv::E_POINTER);
            return nullptr;
        }
    }
    return m_controller.get();
}

ControllerDBusObject::~ControllerDBusObject() = default;

// Every D-Bus call notes its sender with the exports object, even one that is later refused or
// fails. A direct call returns an empty string.
QString ControllerDBusObject::caller() const {
    if (!calledFromDBus())
        return {};
    const QString sender = message().service();
    m_exports->noteClient(sender);
    return sender;
}

bool ControllerDBusObject::mayControl() {
    return m_exports->mayChangeShared(*this);
}

// The order is: note the client, check permission, get the controller, call. A refusal or a
// missing controller stops early, and a failed call becomes a D-Bus error.
void ControllerDBusObject::control(zv::HRESULT (IOrvantisController::*method)()) {
    caller();
    if (!mayControl())
        return;
    IOrvantisController *target = controller();
    if (!target)
        return;
    const zv::HRESULT hr = (target->*method)();
    if (zv::failed(hr))
        OrvantisDBusExports::replyFailure(*this, hr);
}

void ControllerDBusObject::StartAllTasks() {
    control(&IOrvantisController::StartAllTasks);
}
void ControllerDBusObject::StopAllTasks() {
    control(&IOrvantisController::StopAllTasks);
}
void ControllerDBusObject::LoadAllTasks() {
    control(&IOrvantisController::LoadAllTasks);
}
void ControllerDBusObject::UnloadAllTasks() {
    control(&IOrvantisController::UnloadAllTasks);
}

QDBusObjectPath ControllerDBusObject::GetHostedTask(const QString &taskProgId) {
    const QString client = caller();
    IOrvantisController *target = controller();
    if (!target)
        return {};
    zv::ZvComPtr<IOrvantisTask> task;
    const zv::HRESULT hr = target->GetHostedTask(taskProgId, task.put());
    if (zv::failed(hr)) {
        OrvantisDBusExports::replyFailure(*this, hr);
        return {};
    }
    return m_exports->pathFor(task.get(), client);
}

QDBusObjectPath ControllerDBusObject::CreateEventServer() {
    const QString client = caller();
    IOrvantisController *target = controller();
    if (!target)
        return {};
    zv::ZvComPtr<IServerNotifications> server;
    const zv::HRESULT hr = target->CreateEventServer(server.put());
    if (zv::failed(hr)) {
        OrvantisDBusExports::replyFailure(*this, hr);
        return {};
    }
    return m_exports->pathFor(server.get(), client);
}

// Without a controller this returns the root path "/", while a failed call returns an empty path.
QDBusObjectPath ControllerDBusObject::SettingsManager() {
    const QString client = caller();
    IOrvantisController *target = controller();
    if (!target)
        return QDBusObjectPath(QStringLiteral("/"));
    zv::ZvComPtr<ISettings> settings;
    const zv::HRESULT hr = target->get_SettingsManager(settings.put());
    if (zv::failed(hr)) {
        OrvantisDBusExports::replyFailure(*this, hr);
        return {};
    }
    return m_exports->pathFor(settings.get(), client);
}
