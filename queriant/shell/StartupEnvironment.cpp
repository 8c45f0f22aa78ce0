// SPDX-License-Identifier: MIT
#include "StartupEnvironment.h"

#include "ClientLog.h"
#include "Log.h"

#include <QFile>
#include <QList>

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// An address the D-Bus library refuses at once ("unknown address type"), without looking
// further or launching anything.
constexpr char kNoBusAddress[] = "disabled:";

// Example: DISPLAY set to :0 gives DISPLAY=":0"; an unset name gives an empty pair of quotes.
QString quotedValue(const QProcessEnvironment &env, const QString &name) {
    return QStringLiteral("%1=\"%2\"").arg(name, env.value(name));
}

// The platforms Qt tries, as its start-up chooses them on Linux.
QStringList platformsTried(const QProcessEnvironment &env) {
    // A forced value may list several platforms separated by ';', with empty parts dropped:
    // "wayland;xcb" gives two entries.
    const QString forced = env.value(QStringLiteral("QT_QPA_PLATFORM"));
    if (!forced.isEmpty())
        return forced.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // Without it, a Wayland session tries wayland and then xcb, and any other session only xcb.
    if (env.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland"))
        return {QStringLiteral("wayland"), QStringLiteral("xcb")};
    return {QStringLiteral("xcb")};
}

QString whatWasTried(const QProcessEnvironment &env, const QString &platform) {
    // Only the part before ':' decides the wording, so "xcb:opt" is reported as xcb.
    const QString name = platform.section(QLatin1Char(':'), 0, 0);
    if (name == QLatin1String("xcb")) {
        if (env.value(QStringLiteral("DISPLAY")).isEmpty())
            return QStringLiteral("DISPLAY is not set");
        return QStringLiteral("cannot open the X display ") +
               quotedValue(env, QStringLiteral("DISPLAY"));
    }
    // startsWith lets every name beginning with wayland take the Wayland wording.
    if (name.startsWith(QLatin1String("wayland"))) {
        if (env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
            return QStringLiteral("cannot open the Wayland display (WAYLAND_DISPLAY is not set)");
        return QStringLiteral("cannot open the Wayland display ") +
               quotedValue(env, QStringLiteral("WAYLAND_DISPLAY"));
    }
    return QStringLiteral("the platform \"%1\" (QT_QPA_PLATFORM) does not start").arg(platform);
}

// Qt's messages while the application object is made: held back until it is known whether
// the start failed.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
// Filled by holdMessage while createApplication runs; g_previous is the handler that was in place
// before and gets the held messages afterwards.
QList<HeldMessage> g_held;
QtMessageHandler g_previous = nullptr;

// Reached from inside the message handler on Qt's fatal message, so it must not return into Qt.
[[noreturn]] void endWithoutDisplay() {
    const QString line = QStringLiteral("No display to show the questions on: ") +
                         NoDisplayMessage(QProcessEnvironment::systemEnvironment());
    {
        // The log file, when the settings name one; standard error gets the line below.
        TClientLogSinks sinks = SetUpClientLog();
        // The trace member is reset before the line is logged, so the line goes only to the
        // remaining sinks.
        sinks.trace.reset();
        LogError("%s", line);
    }
    std::fprintf(stderr, "queriant: %s\n", qPrintable(line));
    std::fflush(stderr);
    // The block above has already ended, so the sinks' destructors have run; _Exit then runs no
    // atexit handlers or static destructors.
    std::_Exit(0);
}

void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    // A fatal message while the application object is made is taken as the failed start; every
    // other message is kept, its category copied out of the context.
    if (type == QtFatalMsg)
        endWithoutDisplay();
    g_held.append({type, QByteArray(context.category), text});
}

} // namespace

bool SessionBusGiven(const QProcessEnvironment &env) {
    // A given address counts even if nothing listens there; only the default socket path is
    // checked.
    if (!env.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")).isEmpty())
        return true;
    const QString runtimeDir = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (runtimeDir.isEmpty())
        return false;
    struct stat st {};
    const QByteArray socket = QFile::encodeName(runtimeDir + QStringLiteral("/bus"));
    // lstat keeps a symbolic link named bus from counting; the socket must belong to this user.
    return ::lstat(socket.constData(), &st) == 0 && st.st_uid == ::getuid() && S_ISSOCK(st.st_mode);
}

bool KeepFromLaunchingASessionBus() {
    if (SessionBusGiven(QProcessEnvironment::systemEnvironment()))
        return false;
    // Overwriting is needed because the variable may be set but empty.
    return ::setenv("DBUS_SESSION_BUS_ADDRESS", kNoBusAddress, 1) == 0;
}

QString NoDisplayMessage(const QProcessEnvironment &env) {
    QStringList tried;
    for (const QString &platform : platformsTried(env))
        tried.append(whatWasTried(env, platform));
    // Example: a Wayland session with neither variable set gives "cannot open the Wayland display
    // (WAYLAND_DISPLAY is not set); DISPLAY is not set".
    return tried.join(QStringLiteral("; "));
}

void CreateApplicationOrEnd(const std::function<void()> &createApplication) {
    g_held.clear();
    // The holding handler is in place only for the construction.
    g_previous = qInstallMessageHandler(holdMessage);
    createApplication();
    qInstallMessageHandler(g_previous);
    for (const HeldMessage &m : std::as_const(g_held)) {
        // Only the category survives the replay; file, line and function are not kept.
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.constData());
        if (g_previous)
            g_previous(m.type, context, m.text);
    }
    g_held.clear();
}
