// SPDX-License-Identifier: MIT
// Process entry of the popup client.
#include "AesUse.h"
#include "AutomationRegistration.h"
#include "CommandLine.h"
#include "FontWarmUp.h"
#include "FormLook.h"
#include "Log.h"
#include "MainFormAdaptor.h"
#include "MainFrm.h"
#include "PopupGUISvr.h"
#include "QueriantApp.h"
#include "RightToLeft.h"
#include "SimpleTranslator.h"
#include "StartupEnvironment.h"
#include "ZvProcessInfo.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QScopeGuard>

#include <cstdio>
#include <optional>

namespace {

// Drops argv[0] and decodes each argument in the local 8-bit encoding, so "queriant --help" gives
// ["--help"].
QStringList parametersOf(int argc, char **argv) {
    QStringList parameters;
    for (int i = 1; i < argc; ++i)
        parameters.append(QString::fromLocal8Bit(argv[i]));
    return parameters;
}

// Registration switches and --help/--version end the process before any window exists.
std::optional<int> runStartAction(TStartAction action) {
    // An empty result means the process goes on to run; a value is the exit code for main to
    // return at once.
    switch (action) {
    case TStartAction::Run:
        return std::nullopt;
    case TStartAction::Help:
        std::fputs(qPrintable(UsageText()), stdout);
        return 0;
    case TStartAction::Version:
        std::printf("queriant %s\n", ZV_VERSION);
        return 0;
    case TStartAction::RegServer:
        try {
            // A failed registration prints the error's message to stderr and ends with exit code
            // 1; unregistering reports no failure.
            RegisterAutomationServer(zv::modulePath());
        } catch (const zv::ZvError &e) {
            std::fprintf(stderr, "queriant: %s\n", qPrintable(e.message()));
            return 1;
        }
        return 0;
    case TStartAction::UnregServer:
        UnregisterAutomationServer();
        return 0;
    }
    // Reached only by a value outside the listed actions, which then ends the process with 0.
    return 0;
}

// Automation mode: the objects first, then the name, so that no call finds the name without
// its object. False when the server cannot run.
bool publishAutomationServer(QDBusConnection &bus, TPopupGUI &gui) {
    // Without a connected session bus neither the object nor the name can be published, so the
    // server gives up at once.
    if (!bus.isConnected()) {
        LogError("Automation server: no session bus: %s", bus.lastError().message());
        std::fprintf(stderr, "queriant: automation needs a D-Bus session bus\n");
        return false;
    }
    if (!gui.RegisterObject()) {
        LogError("Automation server: cannot export %s", AutomationObjectPath);
        return false;
    }
    const QString name = QString::fromLatin1(AutomationServiceName);
    // With no queueing and no replacement the request fails at once when another process holds the
    // name, instead of waiting for it.
    const auto reply =
        bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    // A failed call and any answer other than ServiceRegistered (such as the name already
    // existing) both count as taken.
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        LogError("Automation server: the name %s is taken", name);
        std::fprintf(stderr, "queriant: %s is already served by another process\n",
                     qPrintable(name));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    const QStringList parameters = parametersOf(argc, argv);
    if (const std::optional<int> done = runStartAction(StartActionFromParameters(parameters)))
        return *done;

    // Checked before the application exists, so it reflects the environment the process started
    // with.
    const bool noSessionBus = KeepFromLaunchingASessionBus();
    TFontWarmUp fontWarmUp;
    std::optional<TQueriantApplication> application;
    CreateApplicationOrEnd([&] { application.emplace(argc, argv); });
    TQueriantApplication &app = *application;
    // The guard waits for the font warm-up on every way out of main from here on, the early return
    // below included.
    const auto waitForFonts = qScopeGuard([&fontWarmUp] { fontWarmUp.Wait(); });
    QApplication::setApplicationName(QStringLiteral("queriant"));
    // The Wayland application id: compositors find the name and icon in the desktop entry of
    // that name installed with the client.
    QGuiApplication::setDesktopFileName(QStringLiteral(ZV_APPLICATION_ID));
    TQueriantApplication::SetTitle(QStringLiteral("Print job question"));
    SetRightToLeftLayout(IsRightToLeftLocale());
    FormLook::HideAcceleratorUnderlinesForArabic(UserLanguage(), RightToLeftLayout());
    TAesUse::Init();

    // The form needs the application's arguments; failures are routed to its error screen from
    // here on.
    TMainForm mainForm(app.arguments());
    app.SetExceptionHandler([&mainForm](const std::exception &e) { mainForm.HandleException(e); });
    if (noSessionBus)
        LogInfo("No session bus is given: the client talks to none and starts none");

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // The adaptor takes the form as its parent, so it lives as long as the form; with no bus
        // nothing is exported.
        new TMainFormAdaptor(&mainForm);
        bus.registerObject(QString::fromLatin1(MainFormObjectPath), &mainForm);
    }

    std::unique_ptr<TPopupGUI> gui;
    if (mainForm.Manager()->RunMode() == rmAutomation) {
        gui = std::make_unique<TPopupGUI>(mainForm, bus);
        // Queued, so the automation object handles the end or failure of a job from the event
        // loop, after the form's emitting code has returned.
        QObject::connect(&mainForm, &TMainForm::AutomationJobEnded, gui.get(), &TPopupGUI::JobEnded,
                         Qt::QueuedConnection);
        QObject::connect(&mainForm, &TMainForm::AutomationJobFailed, gui.get(),
                         &TPopupGUI::JobFailed, Qt::QueuedConnection);
        QObject::connect(gui.get(), &TPopupGUI::AllCallersLeft, &app, [&bus] {
            // Give the name back first so that a new call starts a fresh process.
            bus.unregisterService(QString::fromLatin1(AutomationServiceName));
            TQueriantApplication::Terminate();
        });
        // A server that cannot publish ends the process with 0 before the event loop starts.
        if (!publishAutomationServer(bus, *gui))
            return 0;
    } else {
        try {
            mainForm.StartJob();
        } catch (const std::exception &e) {
            // A failed start still reaches the event loop below, so the error screen stays up
            // until the user dismisses it.
            mainForm.HandleException(e);
        }
    }
    app.exec();
    // The exit code is whatever the run set through the application, not the return of exec.
    return TQueriantApplication::ExitCode();
}
