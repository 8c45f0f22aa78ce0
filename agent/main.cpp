// SPDX-License-Identifier: MIT
// queriant-agent: started in the user's desktop session (autostart entry or systemd user
// unit), it asks the user's held CUPS jobs through the popup client and releases or cancels
// them. It runs in the foreground with the session's display, bus and settings.
#include "AgentLock.h"
#include "AgentLog.h"
#include "CupsAgent.h"
#include "StopSignal.h"

#include "AskedJobs.h"
#include "CupsConnection.h"
#include "ZvProcessInfo.h"
#include "ZvUserInfo.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

// A second agent that finds the lock held exits with 0, not with either of these.
constexpr int ExitUsage = 2;
constexpr int ExitFailure = 1;

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("queriant-agent"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZV_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Asks the user's held CUPS print jobs through the popup client, then "
                       "releases or cancels them. Takes no arguments; one runs per user."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);
    // parser.process ends the program itself on --help, --version and unknown options; only stray
    // positional arguments get here.
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "queriant-agent: takes no arguments\n");
        return ExitUsage;
    }

    TAgentLock lock;
    QString holder;
    QString problem;
    // Failing without a problem means another agent holds the lock, which is normal and ends with
    // 0; a problem means the lock could not be checked at all.
    if (!lock.TryAcquire(&holder, &problem)) {
        if (!problem.isEmpty()) {
            TAgentLog::Error(problem);
            return ExitFailure;
        }
        TAgentLog::Info(
            QStringLiteral("Another agent runs for this user%1; this one exits")
                .arg(holder.isEmpty() ? QString() : QStringLiteral(" (process %1)").arg(holder)));
        return 0;
    }

    TAgentSetup setup;
    setup.User = zv::loginName();
    setup.CupsSocket = TCupsConnection::ConfiguredSocket();
    setup.Client = zv::moduleDir() + QStringLiteral("/queriant");
    setup.HostName = zv::hostName();
    setup.AskedJobsFile = TAskedJobs::DefaultPath();
    if (setup.User.isEmpty()) {
        TAgentLog::Error(QStringLiteral("This process's user has no account entry"));
        return ExitFailure;
    }
    // ConfiguredSocket gives an empty path for a server that is not on this machine, which the
    // agent cannot use.
    if (setup.CupsSocket.isEmpty()) {
        TAgentLog::Error(QStringLiteral("The CUPS client configuration names a server that is "
                                        "not on this machine; the agent talks to cupsd over its "
                                        "local socket only"));
        return ExitFailure;
    }

    // A failed Install is logged but not fatal: the agent still runs, and SIGTERM then ends it
    // outright.
    TStopSignal stop;
    if (!stop.Install())
        TAgentLog::Error(QStringLiteral("SIGTERM cannot be caught; a dialog open when the agent "
                                        "is stopped stays open"));
    TCupsAgent agent(setup);
    // The application quits only when the agent emits stopped, not directly on the signal, so the
    // agent gets to close its dialog first.
    QObject::connect(&stop, &TStopSignal::stopRequested, &agent, &TCupsAgent::Stop);
    QObject::connect(&agent, &TCupsAgent::stopped, &app, [] {
        TAgentLog::Info(QStringLiteral("Stopped"));
        QCoreApplication::quit();
    });
    agent.Start();
    return QCoreApplication::exec();
}
