// SPDX-License-Identifier: MIT
#include "E2ESupport.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <stdexcept>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

// Joins the build-time binary directory and the program name with one slash. The name is used as
// given, so a subpath such as "plugins/libzvdmssample.so" works as well as a bare program name.
QString binPath(const QString &program) {
    return QStringLiteral(ZV_BIN_DIR "/") + program;
}

// Polls the condition about every 20 ms and runs the Qt event loop between polls, so queued
// signals and process output get handled meanwhile. It returns true as soon as the condition
// holds. It returns false only when a check fails after more than timeoutMs has passed, so the
// condition is always checked once more after the last sleep.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

// Sends SIGTERM and waits up to five seconds, then kills the process. The final wait lets the
// killed process be reaped before the QProcess is destroyed. The helper destructors below end
// their servers through this function.
void stopProcess(QProcess &process) {
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(1000);
}

// Reports whether pid names a live process that is not a zombie. The non-blocking waitpid reaps
// the process when it is a finished child of ours and has no effect on other processes.
bool processAlive(qint64 pid) {
    // A child of ours that ended is a zombie until reaped; count it as gone.
    ::waitpid(pid_t(pid), nullptr, WNOHANG);
    if (::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state letter follows the command name in parentheses, and that name may itself contain
    // ')' or spaces. So the last ')' is found and the letter is read two bytes past it, after the
    // separating space: "123 (zvjob) S 1 ..." yields 'S'. A line with no ')' counts as alive.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

VirtualDisplay::VirtualDisplay() : m_server(std::make_unique<QProcess>()) {
    // Xvfb chooses a free display itself and reports it, so tests running side by side never
    // share or steal one another's display. Without -noreset it resets whenever its last client
    // leaves, and a program connecting during the reset (while the test polls with xdotool) is
    // refused.
    m_server->setProgram(QStringLiteral("Xvfb"));
    m_server->setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                            QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-noreset")});
    // Only standard error is discarded; standard output stays piped because it carries the display
    // number.
    m_server->setStandardErrorFile(QProcess::nullDevice());
    m_server->start();
    if (!m_server->waitForStarted(10000))
        throw std::runtime_error("Xvfb cannot be started");
    // With -displayfd 1, Xvfb writes its display number and a newline to standard output once it
    // is ready. Reading stops at that newline, or after 10 s with no new data.
    QByteArray number;
    while (!number.contains('\n') && m_server->waitForReadyRead(10000))
        number += m_server->readAllStandardOutput();
    number = number.trimmed();
    if (number.isEmpty())
        throw std::runtime_error("Xvfb reported no display");
    // A reported "99" becomes the name ":99", the form DISPLAY expects.
    m_name = QStringLiteral(":") + QString::fromLatin1(number);
}

VirtualDisplay::~VirtualDisplay() {
    stopProcess(*m_server);
}

// Runs xdotool against this display only, by setting DISPLAY in a copy of the environment. It
// returns the trimmed standard output, which may be empty. On a time-out, crash or nonzero exit it
// returns nullopt; a timed-out run is killed and reaped before returning.
std::optional<QString> VirtualDisplay::xdotool(const QStringList &arguments, int timeoutMs) const {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_name);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished();
        return std::nullopt;
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// Searches until a visible window with class name queriant is found and focused, or until
// timeoutMs runs out. Tests call this before each round of typing so that keys reach the current
// dialog.
bool VirtualDisplay::focusClientWindow(int timeoutMs) const {
    QElapsedTimer clock;
    clock.start();
    const auto findWindow = [&]() -> QString {
        const std::optional<QString> found =
            xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--classname"), QStringLiteral("queriant")});
        // The search prints one window id per line, and the last one is taken. A search that finds
        // nothing or fails gives an empty id.
        return found ? found->split(QLatin1Char('\n')).last() : QString();
    };
    while (clock.elapsed() < timeoutMs) {
        if (!findWindow().isEmpty()) {
            // Let the dialog settle (it moves the focus to its first edit once shown), then take
            // the window seen now: one that was unmapped meanwhile never gets the focus.
            QThread::msleep(400);
            const QString id = findWindow();
            // A failed focus, for instance on a window that vanished in between, is not final: the
            // loop searches again until the time-out.
            if (!id.isEmpty() &&
                xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id}, 3000))
                return true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(50);
    }
    return false;
}

// Types the text with 40 ms between keys, then presses Return. Return is sent only when typing
// succeeded. The tests pass an empty text to accept a dialog's offered answer with Return alone.
bool VirtualDisplay::typeLine(const QString &text) const {
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text})
               .has_value() &&
           xdotool({QStringLiteral("key"), QStringLiteral("Return")}).has_value();
}

// Starts a headless weston in a fresh temporary runtime directory. Its socket, wayland-zv, lives
// in that directory, so compositors of tests running side by side never meet.
WaylandCompositor::WaylandCompositor()
    : m_runtimeDir(
          std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zv-wayland-XXXXXX"))),
      m_server(std::make_unique<QProcess>()) {
    if (!m_runtimeDir->isValid())
        throw std::runtime_error("no runtime directory for weston");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir->path());
    // The caller's X11 and Wayland display variables are removed, so nothing from the surrounding
    // session reaches weston.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_server->setProcessEnvironment(env);
    m_server->setProgram(QStringLiteral("weston"));
    m_server->setArguments({QStringLiteral("--backend=headless-backend.so"),
                            QStringLiteral("--socket=wayland-zv"), QStringLiteral("--no-config"),
                            QStringLiteral("--idle-time=0"), QStringLiteral("--width=1024"),
                            QStringLiteral("--height=768")});
    m_server->setStandardOutputFile(QProcess::nullDevice());
    // weston's messages go to weston.log inside the runtime directory, next to its socket.
    m_server->setStandardErrorFile(m_runtimeDir->filePath(QStringLiteral("weston.log")));
    m_server->start();
    if (!m_server->waitForStarted(10000))
        throw std::runtime_error("weston cannot be started");
    const QString socket = m_runtimeDir->filePath(QStringLiteral("wayland-zv"));
    // A started process is not yet serving: clients can connect only once weston has created the
    // socket file. The constructor throws if that takes more than 10 s.
    if (!waitUntil([&] { return QFile::exists(socket); }, 10000))
        throw std::runtime_error("weston opened no socket");
}

WaylandCompositor::~WaylandCompositor() {
    stopProcess(*m_server);
}

// Writes a small dunstrc into configDir and starts dunst on the given X display and private bus.
// It returns only once dunst owns the notification service name. m_env is kept so that dunstctl
// later reaches this same dunst.
NotificationServer::NotificationServer(const VirtualDisplay &display, const PrivateBus &bus,
                                       const QString &configDir)
    : m_env(QProcessEnvironment::systemEnvironment()), m_server(std::make_unique<QProcess>()) {
    m_env.insert(QStringLiteral("DISPLAY"), display.name());
    m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    const QString config = configDir + QStringLiteral("/dunstrc");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write("[global]\n    font = DejaVu Sans 10\n    width = 420\n"
                   "    offset = 16x16\n    frame_width = 1\n") < 0)
        throw std::runtime_error("cannot write the dunst configuration");
    file.close();
    m_server->setProcessEnvironment(m_env);
    m_server->setStandardOutputFile(QProcess::nullDevice());
    m_server->setStandardErrorFile(configDir + QStringLiteral("/dunst.log"));
    m_server->start(QStringLiteral("dunst"), {QStringLiteral("-config"), config});
    if (!m_server->waitForStarted(10000))
        throw std::runtime_error("dunst cannot be started");
    // Serving once it owns the name; a client calling earlier would start another one.
    const QString connection = QStringLiteral("notification-watch");
    // A connection under its own name is opened just to watch the service name. It is closed right
    // after the wait, whether or not dunst came up.
    const QDBusConnection watch = bus.connect(connection);
    const bool serving = waitUntil(
        [&] {
            return watch.interface()->isServiceRegistered(
                QStringLiteral("org.freedesktop.Notifications"));
        },
        10000);
    bus.disconnect(connection);
    if (!serving)
        throw std::runtime_error("dunst did not take the notification service");
}

NotificationServer::~NotificationServer() {
    stopProcess(*m_server);
}

// Returns base changed so that a Qt client connects to this compositor: the same runtime directory
// and socket name, the Wayland platform plug-in, and DISPLAY removed.
QProcessEnvironment WaylandCompositor::clientEnvironment(QProcessEnvironment base) const {
    base.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir->path());
    base.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-zv"));
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    base.remove(QStringLiteral("DISPLAY"));
    // Under AddressSanitizer: the Wayland plug-in's EGL driver, whose leak tests/lsan.supp
    // suppresses, has no frame pointers, so only full allocation stacks name it. Other
    // programs ignore the variable.
    const QString asan = base.value(QStringLiteral("ASAN_OPTIONS"));
    // The option is appended to any existing options with ':' between them, so "detect_leaks=1"
    // becomes "detect_leaks=1:fast_unwind_on_malloc=0".
    base.insert(QStringLiteral("ASAN_OPTIONS"),
                (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) +
                    QStringLiteral("fast_unwind_on_malloc=0"));
    return base;
}

// Runs the a11y-answer script on the given session bus. It passes the window, then one --text per
// entry of texts in order, and adds --press only when button is non-empty. The script's standard
// output is returned on success. After 40 s the script is killed and nullopt returned; on a
// failing exit its output and errors are logged first.
std::optional<QString> answerOverAccessibility(const QString &sessionBus, const QString &window,
                                               const QStringList &texts, const QString &button) {
    QStringList arguments{QStringLiteral(ZV_TEST_DATA_DIR "/a11y-answer"),
                          QStringLiteral("--window"), window};
    for (const QString &text : texts)
        arguments << QStringLiteral("--text") << text;
    if (!button.isEmpty())
        arguments << QStringLiteral("--press") << button;
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus);
    tool.setProcessEnvironment(env);
    // The system's interpreter: the accessibility bindings are its packages.
    tool.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!tool.waitForFinished(40000)) {
        tool.kill();
        tool.waitForFinished();
        return std::nullopt;
    }
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        qWarning("a11y-answer: %s%s", qPrintable(out), tool.readAllStandardError().constData());
        return std::nullopt;
    }
    return out;
}

// Returns a reason to skip the accessibility checks, or nullopt when both the activation file and
// the Python pyatspi module are present. The module is probed by importing it in a child
// interpreter; not finishing within 20 s counts as missing.
std::optional<QString> accessibilityMissing() {
    // The session bus starts the accessibility bus on demand from this activation file.
    if (!QFile::exists(QStringLiteral("/usr/share/dbus-1/services/org.a11y.Bus.service")))
        return QStringLiteral("at-spi2-core is not installed (scripts/install-deps installs it)");
    QProcess probe;
    probe.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
    if (!probe.waitForFinished(20000) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0)
        return QStringLiteral(
            "python3-pyatspi is not installed (scripts/install-deps installs it)");
    return std::nullopt;
}

// Runs a11y-read on the given bus and X display, with the steps appended after the window, and
// parses its standard output as one JSON document. Anything on standard error is logged without
// failing the call. A time-out, or output that is not a JSON object, yields nullopt.
std::optional<QJsonObject> readOverAccessibility(const QString &sessionBus, const QString &display,
                                                 const QString &window, const QStringList &steps) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus);
    env.insert(QStringLiteral("DISPLAY"), display);
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("/usr/bin/python3"),
               QStringList{QStringLiteral(ZV_TEST_DATA_DIR "/a11y-read"),
                           QStringLiteral("--window"), window} +
                   steps);
    if (!tool.waitForFinished(60000)) {
        tool.kill();
        tool.waitForFinished();
        return std::nullopt;
    }
    const QByteArray err = tool.readAllStandardError();
    if (!err.isEmpty())
        qWarning("a11y-read: %s", err.constData());
    const QJsonDocument report = QJsonDocument::fromJson(tool.readAllStandardOutput());
    if (!report.isObject())
        return std::nullopt;
    return report.object();
}

// Uses the environment dunst was started with, so dunstctl reaches that instance over the private
// bus. It returns the trimmed output, or nullopt on failure or after 15 s.
std::optional<QString> NotificationServer::dunstctl(const QStringList &arguments) const {
    QProcess tool;
    tool.setProcessEnvironment(m_env);
    tool.start(QStringLiteral("dunstctl"), arguments);
    if (!tool.waitForFinished(15000) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// A failed dunstctl call reads as -1, a count never waited for, so waitForDisplayed keeps polling
// instead of taking a failure for zero.
int NotificationServer::displayed() const {
    return dunstctl({QStringLiteral("count"), QStringLiteral("displayed")}).value_or("-1").toInt();
}

bool NotificationServer::waitForDisplayed(int n, int timeoutMs) const {
    return waitUntil([&] { return displayed() == n; }, timeoutMs);
}

// Reads dunstctl history, where the entries are the first array under "data" and each field is an
// object holding its value under "data". Missing fields read as empty strings or zero, and a
// failed call gives an empty list.
QList<NotificationServer::Shown> NotificationServer::history() const {
    QList<Shown> shown;
    const std::optional<QString> json = dunstctl({QStringLiteral("history")});
    if (!json)
        return shown;
    const QJsonArray entries = QJsonDocument::fromJson(json->toUtf8())
                                   .object()
                                   .value(QStringLiteral("data"))
                                   .toArray()
                                   .at(0)
                                   .toArray();
    // Each entry becomes one Shown, kept in history order. The timeout is divided by 1000 and
    // truncated, so 2000000 becomes timeoutMs 2000.
    for (const QJsonValue &entry : entries) {
        const QJsonObject fields = entry.toObject();
        const auto field = [&](const char *name) {
            return fields.value(QLatin1String(name)).toObject().value(QStringLiteral("data"));
        };
        // dunst counts the display time in microseconds.
        shown.append({field("appname").toString(), field("summary").toString(),
                      field("body").toString(), int(field("timeout").toDouble() / 1000)});
    }
    return shown;
}

} // namespace e2e
