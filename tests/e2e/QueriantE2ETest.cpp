// SPDX-License-Identifier: MIT
// The popup client as its callers meet it: request-file jobs through zvrequest, the automation
// server on a private session bus, and dialogs answered under Xvfb by typing.
#include "E2ESupport.h"
#include "TestSupport.h"
#include "ZvNamedEvent.h"
#include "ZvRegistry.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>

namespace {

// End-to-end tests start the popup client and its zvrequest wrapper as child processes, build
// request XML from small string helpers, write it to a sandbox file and read the answer document
// back from standard output. The QueriantE2E fixture owns a sandbox and a uniquely named update
// trigger that it exports through an environment variable, and its helpers must be called in
// order: a job is started first, then finish collects its exit code and output. AutomationE2E
// registers the server before each test and sends PresentData calls over a private bus. WaylandE2E
// runs the client on a compositor that refuses activation, answers through the accessibility bus,
// and reads the protocol trace from standard error. Under a virtual X display, dialogs are
// answered by focusing the client window and typing.
QString stringSet(const QString &prompt, int timeout = 0) {
    return QStringLiteral("<questionset><formtype>stringform</formtype><title>Job</title>%1"
                          "<question><id>stringform</id><prompt>%2</prompt>"
                          "<mandatory>True</mandatory></question></questionset>")
        .arg(timeout > 0 ? QStringLiteral("<timeout>%1</timeout>").arg(timeout) : QString(),
             prompt);
}

// Wraps already concatenated question sets in the single questionsets root; an empty argument
// gives a root with no sets.
QString request(const QString &sets) {
    return QStringLiteral("<questionsets>") + sets + QStringLiteral("</questionsets>");
}

// Outcome of one child process as finish collects it; exitCode is -1 only until finish overwrites
// it.
struct JobRun {
    int exitCode = -1;
    QString out;
    QString err;
};

class QueriantE2E : public ::testing::Test {
protected:
    zvtest::Sandbox sandbox;
    // Members initialise in declaration order, so sandbox must come first for uniqueName to work
    // here, and this name must exist before triggerEnv reads it.
    QString trigger = sandbox.uniqueName(QStringLiteral("trigger"));
    // Set in this process's environment, so every child whose environment is built from
    // systemEnvironment in environment() sees the same trigger name.
    zvtest::ScopedEnv triggerEnv{"ZORVANT_UPDATE_TRIGGER", trigger.toUtf8()};

    // Removes the named event so a trigger made by openOrCreate or by the client under test does
    // not outlive this test.
    ~QueriantE2E() override { zv::ZvNamedEvent::unlink(trigger); }

    // Starts from the test's own environment. Given a display, it drops QT_QPA_PLATFORM so a
    // platform chosen for the test run cannot keep the client off that X display. With no display,
    // the inherited environment is returned unchanged.
    QProcessEnvironment environment(const QString &display = QString()) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!display.isEmpty()) {
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
            env.insert(QStringLiteral("DISPLAY"), display);
        }
        return env;
    }

    // Every call writes the same request.xml, so a second request in one test replaces the first;
    // the returned path is what zvrequest is given.
    QString writeRequest(const QString &text) const {
        return sandbox.writeFile(QStringLiteral("request.xml"), text.toUtf8());
    }

    // zvrequest runs "queriant /XpNotify <section>" and prints the answer document.
    void startRequestJob(QProcess &process, const QString &text,
                         const QString &display = QString()) const {
        // Convenience overload: the display name becomes an environment through environment(),
        // then the other overload runs the job.
        startRequestJob(process, text, environment(display));
    }
    void startRequestJob(QProcess &process, const QString &text,
                         const QProcessEnvironment &env) const {
        process.setProcessEnvironment(env);
        // Each job gets a fresh section name from the sandbox and a 60 s time-out, matching
        // finish's 60000 ms wait.
        process.start(e2e::binPath(QStringLiteral("zvrequest")),
                      {QStringLiteral("--timeout"), QStringLiteral("60"),
                       QStringLiteral("--section"), sandbox.uniqueName(QStringLiteral("req")),
                       writeRequest(text)});
        // ASSERT in a void helper returns only from the helper; the calling test goes on and fails
        // later, in finish.
        ASSERT_TRUE(process.waitForStarted());
    }

    // EXPECT rather than ASSERT, so a job that overruns still has its exit code and both output
    // streams read for the failure messages below.
    static JobRun finish(QProcess &process) {
        JobRun run;
        EXPECT_TRUE(process.waitForFinished(60000));
        run.exitCode = process.exitCode();
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }
};

// One string question on a virtual display, answered by typing; exit code 1 goes with an answered
// job, while the time-out tests below expect 0.
TEST_F(QueriantE2E, RequestFileJobAnsweredByTyping) {
    e2e::VirtualDisplay display;
    auto event = zv::ZvNamedEvent::openOrCreate(trigger);
    QProcess job;
    startRequestJob(job, request(stringSet(QStringLiteral("Your name?"))), display.name());
    // The dialog must hold the keyboard focus before typing, or the keystrokes go elsewhere.
    ASSERT_TRUE(display.focusClientWindow());
    ASSERT_TRUE(display.typeLine(QStringLiteral("Alice Smith")));
    const JobRun run = finish(job);
    EXPECT_EQ(run.exitCode, 1) << qPrintable(run.err);
    EXPECT_TRUE(run.out.contains("<answer>Alice Smith</answer>")) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains("<response>userresponse</response>")) << qPrintable(run.out);
    // wait(0) only polls the event, so this fails at once if the client never signalled it.
    EXPECT_TRUE(event->wait(0)) << "the update trigger is signalled at the end of the run";
}

// Two balloon sets before a dialog, shown by dunst: the first is clicked, the second left to
// its two seconds, then the dialog comes.
TEST_F(QueriantE2E, BalloonSetsShowOnTheDesktopAndMoveOnWhenTheyEnd) {
    e2e::VirtualDisplay display;
    e2e::PrivateBus bus;
    // The notification server is given both the virtual display and the private bus, so the
    // notices the client sends over that bus are shown and can be clicked.
    e2e::NotificationServer dunst(display, bus, sandbox.dir());
    // Builds a balloon set with a 2 s time-out; the order of the sets in the request is the order
    // in which they are shown.
    const auto balloon = [](const QString &title, const QString &prompt) {
        return QStringLiteral("<questionset><formtype>balloonform</formtype><title>%1</title>"
                              "<timeout>2</timeout><question><id>balloonform</id><prompt>%2"
                              "</prompt><icon>2</icon></question></questionset>")
            .arg(title, prompt);
    };
    QProcess job;
    // The environment is built by hand instead of through startRequestJob because the private bus
    // address must be added to it.
    QProcessEnvironment env = environment(display.name());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    job.setProcessEnvironment(env);
    job.start(e2e::binPath(QStringLiteral("zvrequest")),
              {QStringLiteral("--timeout"), QStringLiteral("60"), QStringLiteral("--section"),
               sandbox.uniqueName(QStringLiteral("req")),
               writeRequest(request(
                   balloon(QStringLiteral("Printer"), QStringLiteral("Toner is low")) +
                   balloon(QStringLiteral("Queue"), QStringLiteral("Your job waits for paper")) +
                   stringSet(QStringLiteral("Your name?"), 2)))});
    ASSERT_TRUE(job.waitForStarted());

    // Waits until the first balloon is on screen before clicking it.
    ASSERT_TRUE(dunst.waitForDisplayed(1));
    // Clicks the first balloon; the second must then appear and close on its own after its 2 s.
    ASSERT_TRUE(dunst.dunstctl({QStringLiteral("action"), QStringLiteral("0")}));
    // Two history entries mean both balloons have closed, the clicked one and the one that timed
    // out.
    ASSERT_TRUE(e2e::waitUntil([&] { return dunst.history().size() == 2; }, 15000))
        << "the second balloon follows the first and ends by its time";
    ASSERT_TRUE(display.focusClientWindow());
    ASSERT_TRUE(display.typeLine(QStringLiteral("Ann")));
    const JobRun run = finish(job);
    EXPECT_EQ(run.exitCode, 1) << qPrintable(run.err);
    EXPECT_TRUE(run.out.contains("<answer>Ann</answer>")) << qPrintable(run.out);

    // History lists the newest notice first, so index 1 is the first balloon and index 0 the
    // second.
    const auto shown = dunst.history();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].summary, "Printer");
    EXPECT_EQ(shown[1].body, "Toner is low");
    EXPECT_EQ(shown[0].summary, "Queue");
    EXPECT_EQ(shown[0].body, "Your job waits for paper");
    // The set's timeout of 2 (seconds) reaches the notification server as 2000 ms.
    EXPECT_EQ(shown[0].timeoutMs, 2000);
    // No notice is still on screen once the job has ended.
    EXPECT_EQ(dunst.displayed(), 0);
}

// No display argument, so the client runs in the test's own environment and nobody answers.
TEST_F(QueriantE2E, RequestFileJobTimesOut) {
    QProcess job;
    QElapsedTimer clock;
    clock.start();
    startRequestJob(job, request(stringSet(QStringLiteral("Nobody answers"), 1)));
    const JobRun run = finish(job);
    // 1 s dialog time-out plus the 2 s grace gives at least 3000 ms from start to exit.
    EXPECT_GE(clock.elapsed(), 3000) << "time-out of 1 s plus the 2 s grace";
    // A job that timed out exits 0, unlike the answered jobs, which exit 1.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("<response>usertimeout</response>")) << qPrintable(run.out);
    // The client's own log line reaches standard error, which is what this checks.
    EXPECT_TRUE(run.err.contains("MainFrm DialogTimeOut"));
}

// An X display number that nothing serves.
QString unservedDisplay() {
    // Tries display numbers from 990 down to 901 and takes the first with neither an X socket nor
    // a lock file; for example, if only X990 exists, the result is ":989".
    for (int n = 990; n > 900; --n)
        if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return QStringLiteral(":%1").arg(n);
    // Used only when every number in the range is taken; it may in fact be served.
    return QStringLiteral(":999");
}

// Where no display can be opened the job ends unanswered, as a job nobody answers does, with
// one line on standard error (and in the log file) that names the variable tried; no crash.
TEST_F(QueriantE2E, NoDisplayEndsTheJobWithOneLine) {
    // Points the client's log file into the sandbox through the registry key, so the test can read
    // back what was logged.
    const QString logFile = sandbox.path(QStringLiteral("client.log"));
    zv::ZvRegKey::create(zv::RegRoot::LocalMachine,
                         QStringLiteral("SOFTWARE\\Zorvant\\Popup Client\\Log"))
        .writeString(QStringLiteral("Filename"), logFile);
    const QString unserved = unservedDisplay();
    // Case one: DISPLAY absent. Case two: DISPLAY set to a number nothing serves. Each case
    // expects its own reason text.
    const struct {
        QString display;
        QString why;
    } cases[] = {
        {QString(), QStringLiteral("DISPLAY is not set")},
        {unserved, QStringLiteral("cannot open the X display DISPLAY=\"%1\"").arg(unserved)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why.toStdString());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Every variable that could pick a platform or a Wayland session is removed, so only the
        // DISPLAY set below decides which path the client takes.
        for (const char *name :
             {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
            env.remove(QLatin1String(name));
        if (!c.display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), c.display);
        QProcess client;
        client.setProcessEnvironment(env);
        // The client is started directly with only a job name and no request, since it is expected
        // to stop before reading one.
        client.start(e2e::binPath(QStringLiteral("queriant")),
                     {sandbox.uniqueName(QStringLiteral("job"))});
        const JobRun run = finish(client);
        // NormalExit means the client returned rather than being killed by a signal.
        EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 0);
        const QString line = QStringLiteral("No display to show the questions on: ") + c.why;
        // Compared for equality, so standard error must hold exactly this one line with its
        // program-name prefix.
        EXPECT_EQ(run.err, QStringLiteral("queriant: ") + line + QLatin1Char('\n'));
        // The log file ends its lines with CRLF, unlike standard error.
        EXPECT_TRUE(QString::fromUtf8(sandbox.readFile(QStringLiteral("client.log")))
                        .contains(line + QStringLiteral("\r\n")));
    }
}

// Names of the bus daemons and services running with this X display in their environment.
QStringList busProcessesOn(const QString &display) {
    // Looks through /proc for processes named dbus-* or dunst whose environment holds exactly
    // DISPLAY=<display>. Each one found is also sent SIGTERM, so the scan cleans up while it
    // reports.
    QStringList found;
    const QByteArray wanted = "DISPLAY=" + display.toUtf8();
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        // Processes that have exited, cannot be read, or /proc entries that are not processes are
        // skipped here.
        if (!comm.open(QIODevice::ReadOnly) || !environ.open(QIODevice::ReadOnly))
            continue;
        const QString name = QString::fromUtf8(comm.readAll().trimmed());
        if (!name.startsWith(QLatin1String("dbus-")) && name != QLatin1String("dunst"))
            continue;
        // environ separates its entries with NUL bytes, so only an exact DISPLAY entry matches,
        // not a longer display number with the same prefix.
        if (environ.readAll().split('\0').contains(wanted)) {
            found.append(name);
            ::kill(pid.toInt(), SIGTERM);
        }
    }
    return found;
}

// On a display without a session bus the client talks to none and launches none: nothing it
// started stays after the job.
TEST_F(QueriantE2E, WithoutASessionBusNoneIsLaunched) {
    e2e::VirtualDisplay display;
    QProcessEnvironment env = environment(display.name());
    // With no bus address, the client can only find a bus through the runtime directory, which is
    // set to an empty sandbox folder below.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QDir().mkpath(sandbox.path(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), sandbox.path(QStringLiteral("run")));
    QProcess job;
    // 1 s time-out, so the job ends unanswered without any interaction.
    startRequestJob(job, request(stringSet(QStringLiteral("Nobody answers"), 1)), env);
    const JobRun run = finish(job);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("<response>usertimeout</response>")) << qPrintable(run.err);
    // The client reports on standard error that it has no bus.
    EXPECT_TRUE(run.err.contains("No session bus is given"));
    // Gives any daemon the job might have started half a second to appear before /proc is scanned.
    QThread::msleep(500);
    EXPECT_EQ(busProcessesOn(display.name()), QStringList());
}

// An unknown form type must bring up an error screen that stays open until OK is pressed.
TEST_F(QueriantE2E, UnknownFormTypeShowsTheErrorScreenUntilOk) {
    e2e::VirtualDisplay display;
    QProcess job;
    startRequestJob(job,
                    request(QStringLiteral("<questionset><formtype>nosuchform</formtype>"
                                           "<question><id>stringform</id><prompt>P</prompt>"
                                           "</question></questionset>")),
                    display.name());
    ASSERT_TRUE(display.focusClientWindow());
    // Checked after focusing succeeds, so the screen is up and the job is waiting instead of
    // having ended.
    EXPECT_EQ(job.state(), QProcess::Running) << "the error screen waits for the user";
    // The OK button holds the focus.
    ASSERT_TRUE(display.xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    const JobRun run = finish(job);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains("TMainform.HandleException Form type: nosuchform is unknown"))
        << qPrintable(run.err);
    // zvrequest reports that no answer document came back.
    EXPECT_TRUE(run.out.contains("answer document: none")) << "the job never finished";
}

// One choice set of a request document: a mandatory question with the items given.
QString choiceSet(const char *formType, const QString &prompt, const QString &items) {
    // formType is used both as the form type and as the question id, since %1 appears twice.
    return QStringLiteral("<questionset><formtype>%1</formtype><title>Job</title><question>"
                          "<id>%1</id><prompt>%2</prompt><mandatory>True</mandatory>"
                          "<answerlist>%3</answerlist></question></questionset>")
        .arg(QLatin1String(formType), prompt, items);
}

// Wraps each text in an answeritem element; the texts go in unescaped, so they must not contain
// markup characters.
QString items(const QStringList &texts) {
    QString out;
    for (const QString &text : texts)
        out += QStringLiteral("<answeritem>%1</answeritem>").arg(text);
    return out;
}

TEST_F(QueriantE2E, ChoiceDialogsAnsweredWithTheKeyboard) {
    e2e::VirtualDisplay display;
    QProcess job;
    startRequestJob(
        job,
        request(choiceSet("buttonform", QStringLiteral("Both sides?"),
                          QStringLiteral("<answeritem value=\"6\"/><answeritem value=\"7\"/>")) +
                choiceSet("comboform", QStringLiteral("Colour?"),
                          items({QStringLiteral("Red"), QStringLiteral("Green"),
                                 QStringLiteral("Blue")})) +
                choiceSet("radioform", QStringLiteral("Priority?"),
                          items({QStringLiteral("Low"), QStringLiteral("Medium"),
                                 QStringLiteral("High")})) +
                choiceSet("listform", QStringLiteral("Project?"),
                          items({QStringLiteral("Alpha"), QStringLiteral("Beta"),
                                 QStringLiteral("Gamma")}))),
        display.name());
    // Sends the named keys with 100 ms between them; success means xdotool returned a value.
    const auto keys = [&](const QStringList &names) {
        return display
            .xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"),
                                 QStringLiteral("100")} +
                     names)
            .has_value();
    };
    // Buttons: the first has the focus; the second is "No"; its click moves on.
    ASSERT_TRUE(display.focusClientWindow());
    // Tab moves to the second button and Return clicks it, giving the answer 7.
    ASSERT_TRUE(keys({QStringLiteral("Tab"), QStringLiteral("Return")}));
    // Drop-down: the next item, then Enter.
    ASSERT_TRUE(display.focusClientWindow());
    // Down moves from the first item to Green.
    ASSERT_TRUE(keys({QStringLiteral("Down"), QStringLiteral("Return")}));
    // Radio group: the next item, then Enter.
    ASSERT_TRUE(display.focusClientWindow());
    // Down moves to Medium, space selects it, Return accepts.
    ASSERT_TRUE(keys({QStringLiteral("Down"), QStringLiteral("space"), QStringLiteral("Return")}));
    // List: type-ahead completes the value; Enter prints.
    ASSERT_TRUE(display.focusClientWindow());
    // Typing "be" completes to Beta in the list before Enter.
    ASSERT_TRUE(display.typeLine(QStringLiteral("be")));
    const JobRun run = finish(job);
    EXPECT_EQ(run.exitCode, 1) << qPrintable(run.err);
    // All four dialogs contribute to one answer document, and each answer must be in it.
    for (const char *answer : {"<answer>7</answer>", "<answer>Green</answer>",
                               "<answer>Medium</answer>", "<answer>Beta</answer>"})
        EXPECT_TRUE(run.out.contains(QLatin1String(answer))) << answer << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains("<response>userresponse</response>")) << qPrintable(run.out);
}

// The automation server as a caller sees it: started by the bus from its activation file.
class AutomationE2E : public QueriantE2E {
protected:
    // Runs -RegServer before each test; a failing ASSERT in SetUp skips the test body.
    void SetUp() override {
        QProcess reg;
        reg.setProcessEnvironment(environment());
        reg.start(e2e::binPath(QStringLiteral("queriant")), {QStringLiteral("-RegServer")});
        ASSERT_TRUE(reg.waitForFinished(10000));
        ASSERT_EQ(reg.exitCode(), 0);
    }

    // Builds a PresentData call carrying the request text as its only argument.
    static QDBusMessage presentData(const QString &text) {
        return QDBusMessage::createMethodCall(
                   QStringLiteral("com.zorvant.Queriant"), QStringLiteral("/PopupGUI"),
                   QStringLiteral("com.zorvant.IPopupGUI"), QStringLiteral("PresentData"))
               << text;
    }

    // Asks the bus daemon which process owns the name; 0 when the name has no owner or the query
    // fails.
    static qint64 serverPid(QDBusConnection &bus) {
        const QDBusReply<uint> pid =
            bus.interface()->servicePid(QStringLiteral("com.zorvant.Queriant"));
        return pid.isValid() ? qint64(pid.value()) : 0;
    }

    // Long enough for a user; the bus default of 25 s is not.
    static constexpr int CallTimeout = 120000;
};

TEST_F(AutomationE2E, ErrorsAndQueuedCallsAndTheEndOfTheServer) {
    // Scope of the caller connection: it must go out of use before disconnectFromBus below, so the
    // server sees its last caller leave.
    e2e::PrivateBus bus(environment());
    qint64 pid = 0;
    {
        QDBusConnection caller = bus.connect(QStringLiteral("caller"));
        ASSERT_TRUE(caller.isConnected());

        // A request that is no document: a D-Bus error with the failure's text, server stays up.
        const QDBusMessage bad =
            caller.call(presentData(QStringLiteral("<questionsets")), QDBus::Block, CallTimeout);
        ASSERT_EQ(bad.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(bad.errorName(), "org.freedesktop.DBus.Error.Failed");
        EXPECT_FALSE(bad.errorMessage().isEmpty());
        // The malformed call above already activated the server, so its name now has an owner.
        pid = serverPid(caller);
        ASSERT_GT(pid, 0) << "activated from the file -RegServer wrote";

        // A question set inside another question's answer: refused, and the server lives on.
        const QString padding = QStringLiteral("<a/>").repeated(550);
        const QDBusMessage nested = caller.call(
            presentData(QStringLiteral("<questionsets><questionset><question><answer>") + padding +
                        QStringLiteral("<questionsets><questionset><question/></questionset>"
                                       "</questionsets>") +
                        padding +
                        QStringLiteral("</answer></question></questionset></questionsets>")),
            QDBus::Block, CallTimeout);
        ASSERT_EQ(nested.type(), QDBusMessage::ErrorMessage);
        EXPECT_TRUE(nested.errorMessage().contains(QStringLiteral("lies inside a question")))
            << qPrintable(nested.errorMessage());
        // The same PID means the refusal did not end or restart the server.
        EXPECT_EQ(serverPid(caller), pid);

        // Two calls at once: the second waits until the first job has ended.
        QElapsedTimer clock;
        clock.start();
        // Both calls are sent without waiting, with 1 s time-outs; each job takes about 3 s (1 s
        // plus the 2 s grace).
        QDBusPendingCall first = caller.asyncCall(
            presentData(request(stringSet(QStringLiteral("First"), 1))), CallTimeout);
        QDBusPendingCall second = caller.asyncCall(
            presentData(request(stringSet(QStringLiteral("Second"), 1))), CallTimeout);
        qint64 firstDone = 0;
        qint64 secondDone = 0;
        // Polls until both calls have finished and records when each finished; a zero time means
        // not yet.
        ASSERT_TRUE(e2e::waitUntil(
            [&] {
                if (!firstDone && first.isFinished())
                    firstDone = clock.elapsed();
                if (!secondDone && second.isFinished())
                    secondDone = clock.elapsed();
                return firstDone && secondDone;
            },
            30000));
        const QDBusReply<QString> firstReply(first);
        const QDBusReply<QString> secondReply(second);
        ASSERT_TRUE(firstReply.isValid()) << qPrintable(firstReply.error().message());
        ASSERT_TRUE(secondReply.isValid()) << qPrintable(secondReply.error().message());
        EXPECT_TRUE(firstReply.value().contains("<prompt>First</prompt>"));
        EXPECT_TRUE(firstReply.value().contains("<response>usertimeout</response>"));
        EXPECT_TRUE(secondReply.value().contains("<prompt>Second</prompt>"));
        // First done after about 3 s; the second about 3 s later again only if it waited for the
        // first, so it finishes near 6 s.
        EXPECT_GE(firstDone, 2900);
        EXPECT_GE(secondDone - firstDone, 2900) << "the second job ran after the first";
        EXPECT_EQ(serverPid(caller), pid) << "one process served every call";
    }

    // The caller leaves (its last reference is gone): the server gives its name back and ends.
    QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
    EXPECT_TRUE(e2e::waitUntil([&] { return !e2e::processAlive(pid); }, 10000));
    // A fresh connection checks that the name was released and not merely that the process died.
    QDBusConnection observer = bus.connect(QStringLiteral("observer"));
    EXPECT_FALSE(observer.interface()->isServiceRegistered(QStringLiteral("com.zorvant.Queriant")));
    QDBusConnection::disconnectFromBus(QStringLiteral("observer"));
}

TEST_F(AutomationE2E, CallAnsweredThroughTwoDialogs) {
    e2e::VirtualDisplay display;
    // The bus gets the display in its environment, so the server it activates can open dialogs
    // there.
    e2e::PrivateBus bus(environment(display.name()));
    QDBusConnection caller = bus.connect(QStringLiteral("caller2"));
    ASSERT_TRUE(caller.isConnected());
    QDBusPendingCall call =
        caller.asyncCall(presentData(request(stringSet(QStringLiteral("Project?")) +
                                             stringSet(QStringLiteral("Room?")))),
                         CallTimeout);
    // Each of the two dialogs is focused before its answer is typed, since the second appears only
    // after the first is answered.
    ASSERT_TRUE(display.focusClientWindow());
    ASSERT_TRUE(display.typeLine(QStringLiteral("Apollo")));
    ASSERT_TRUE(display.focusClientWindow());
    ASSERT_TRUE(display.typeLine(QStringLiteral("B-12")));
    ASSERT_TRUE(e2e::waitUntil([&] { return call.isFinished(); }, 20000));
    const QDBusReply<QString> reply(call);
    ASSERT_TRUE(reply.isValid()) << qPrintable(reply.error().message());
    // The reply repeats each question's prompt and mandatory flag just before its answer.
    EXPECT_TRUE(reply.value().contains("<prompt>Project?</prompt><mandatory>True</mandatory>"
                                       "<answer>Apollo</answer>"))
        << qPrintable(reply.value());
    EXPECT_TRUE(reply.value().contains("<answer>B-12</answer>"));
    EXPECT_TRUE(reply.value().contains("<response>userresponse</response>"));
    QDBusConnection::disconnectFromBus(QStringLiteral("caller2"));
}

// Under a Wayland compositor: no window positions, no focus for the asking, no keystrokes from
// outside. The compositor here refuses every activation, as a desktop with focus-stealing
// prevention does.
class WaylandE2E : public QueriantE2E {
protected:
    e2e::WaylandCompositor compositor;

    // The client on the compositor and a private session bus with its accessibility bus;
    // WAYLAND_DEBUG shows what the client asks of the compositor.
    QProcessEnvironment clientEnvironment(const e2e::PrivateBus &bus) const {
        // Starts from the compositor's client environment and adds the private bus, forced
        // accessibility and the protocol trace.
        QProcessEnvironment env = compositor.clientEnvironment(environment());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
        return env;
    }

    // Same shape as stringSet, with an integerform question titled Copies.
    static QString integerSet(const QString &prompt, int timeout) {
        return QStringLiteral("<questionset><formtype>integerform</formtype><title>Copies</title>"
                              "%1<question><id>integerform</id><prompt>%2</prompt>"
                              "<mandatory>True</mandatory></question></questionset>")
            .arg(timeout > 0 ? QStringLiteral("<timeout>%1</timeout>").arg(timeout) : QString(),
                 prompt);
    }
    // A string question titled "Job", then an integer question titled "Copies". The job's
    // time-out is the one its last set names.
    static QString twoQuestions(int timeout = 0) {
        // Both sets carry the same time-out, so the job's time-out, taken from the last set,
        // equals the argument.
        return request(stringSet(QStringLiteral("Your name?"), timeout) +
                       integerSet(QStringLiteral("How many?"), timeout));
    }

    // The requests the client sent the compositor with that name (WAYLAND_DEBUG lines).
    static QStringList requests(const QString &err, const QString &name) {
        // Keeps trace lines with " -> " that contain the name and returns the text after the arrow
        // (4 characters are skipped).
        QStringList found;
        for (const QString &line : err.split(QLatin1Char('\n')))
            if (line.contains(QStringLiteral(" -> ")) && line.contains(name))
                found << line.mid(line.indexOf(QStringLiteral(" -> ")) + 4).trimmed();
        return found;
    }
    // The client's own log lines, without the protocol trace.
    static QString clientLog(const QString &err) {
        // Keeps only lines containing the client's log tag, dropping the protocol trace from the
        // failure messages.
        return err.split(QLatin1Char('\n'))
            .filter(QStringLiteral("Queriant.exe]"))
            .join(QLatin1Char('\n'));
    }
};

TEST_F(WaylandE2E, RequestFileJobAnsweredOverTheAccessibilityBus) {
    e2e::PrivateBus bus(environment());
    QProcess job;
    startRequestJob(job, twoQuestions(), clientEnvironment(bus));
    // Finds the dialog titled Job over the accessibility bus, fills in the value, and presses
    // Next.
    const std::optional<QString> first =
        e2e::answerOverAccessibility(bus.address(), QStringLiteral("Job"),
                                     {QStringLiteral("Alice Smith")}, QStringLiteral("Next"));
    ASSERT_TRUE(first.has_value());
    const std::optional<QString> second = e2e::answerOverAccessibility(
        bus.address(), QStringLiteral("Copies"), {QStringLiteral("42")}, QStringLiteral("OK"));
    ASSERT_TRUE(second.has_value());
    const JobRun run = finish(job);
    const QString log = clientLog(run.err);
    EXPECT_EQ(run.exitCode, 1) << qPrintable(log);
    EXPECT_TRUE(run.out.contains("<answer>Alice Smith</answer>")) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains("<answer>42</answer>")) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains("<response>userresponse</response>")) << qPrintable(run.out);

    // What the compositor was told: the application id of the desktop entry, each dialog's
    // own title, the job's client size.
    const QStringList appIds =
        requests(run.err, QStringLiteral("xdg_toplevel@")).filter(QStringLiteral(".set_app_id("));
    ASSERT_FALSE(appIds.isEmpty()) << qPrintable(log);
    EXPECT_TRUE(appIds.first().endsWith(QStringLiteral(".set_app_id(\"com.zorvant.Queriant\")")))
        << qPrintable(appIds.first());
    // Mapped with the first dialog's title, renamed for the second, nothing appended.
    const QStringList titles =
        requests(run.err, QStringLiteral("xdg_toplevel@")).filter(QStringLiteral(".set_title("));
    // Exactly two set_title requests: one when the window is mapped, one rename.
    ASSERT_EQ(titles.size(), 2) << qPrintable(titles.join(QLatin1Char('\n')));
    EXPECT_TRUE(titles.at(0).endsWith(QStringLiteral(".set_title(\"Job\")")));
    EXPECT_TRUE(titles.at(1).endsWith(QStringLiteral(".set_title(\"Copies\")")));
    EXPECT_FALSE(
        requests(run.err, QStringLiteral("set_window_geometry(0, 0, 520, 360)")).isEmpty());
    // The desktop entry is found relative to the build's bin directory.
    QFile entry(QStringLiteral(ZV_BIN_DIR "/../share/applications/com.zorvant.Queriant.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray desktop = entry.readAll();
    EXPECT_TRUE(desktop.contains("\nNoDisplay=true\n"));
    EXPECT_TRUE(desktop.contains("\nName=Print job question\n"));
}

TEST_F(WaylandE2E, RequestFileJobLeftAloneTimesOut) {
    e2e::PrivateBus bus(environment());
    QProcess job;
    QElapsedTimer clock;
    clock.start();
    startRequestJob(job, twoQuestions(1), clientEnvironment(bus));
    const JobRun run = finish(job);
    // 1 s time-out plus 2 s grace, the same as the X test.
    EXPECT_GE(clock.elapsed(), 3000) << "time-out of 1 s plus the 2 s grace";
    EXPECT_EQ(run.exitCode, 0) << qPrintable(clientLog(run.err));
    EXPECT_TRUE(run.out.contains("<response>usertimeout</response>")) << qPrintable(run.out);
    // At least one toplevel request shows the dialog really went to the compositor.
    EXPECT_FALSE(requests(run.err, QStringLiteral("xdg_toplevel@")).isEmpty())
        << "the dialog was shown on the compositor";
    // Nothing brings the window to the front here; without a notification server that is
    // logged and the job goes on.
    const QString log = clientLog(run.err);
    EXPECT_TRUE(log.contains("the desktop did not bring the window to the front"))
        << qPrintable(log);
    EXPECT_TRUE(log.contains("Desktop notifications are not available")) << qPrintable(log);
}

// With a notification server the refused window is announced: the click brings the dialog
// back with the focus in its first control (here, where it still cannot come to the front, it
// is announced again), and the notice goes with the job.
TEST_F(WaylandE2E, WaitingNotificationBringsTheDialogBackAndGoesWithTheJob) {
    // The notification server needs an X display of its own even though the client uses Wayland.
    e2e::VirtualDisplay dunstDisplay;
    e2e::PrivateBus bus(environment());
    e2e::NotificationServer dunst(dunstDisplay, bus, sandbox.dir());
    QProcess job;
    // A 60 s time-out keeps the dialog from ending on its own while it is clicked and answered.
    startRequestJob(job, twoQuestions(60), clientEnvironment(bus));
    ASSERT_TRUE(dunst.waitForDisplayed(1));
    // Clicking the notice must bring the dialog back; since activation is still refused, it is
    // announced again.
    ASSERT_TRUE(dunst.dunstctl({QStringLiteral("action"), QStringLiteral("0")}));
    // One notice in history (the clicked one) and one on screen (the new announcement).
    ASSERT_TRUE(e2e::waitUntil(
        [&] { return dunst.history().size() == 1 && dunst.displayed() == 1; }, 15000))
        << "clicked, then announced again";
    ASSERT_TRUE(e2e::answerOverAccessibility(bus.address(), QStringLiteral("Job"),
                                             {QStringLiteral("Alice Smith")},
                                             QStringLiteral("Next")));
    ASSERT_TRUE(e2e::answerOverAccessibility(bus.address(), QStringLiteral("Copies"),
                                             {QStringLiteral("2")}, QStringLiteral("OK")));
    const JobRun run = finish(job);
    const QString log = clientLog(run.err);
    EXPECT_EQ(run.exitCode, 1) << qPrintable(log);
    EXPECT_TRUE(run.out.contains("<answer>Alice Smith</answer>")) << qPrintable(run.out);
    // The second announcement is withdrawn once the job ends.
    EXPECT_TRUE(e2e::waitUntil([&] { return dunst.displayed() == 0; }, 5000))
        << "withdrawn at the end of the job";

    const auto shown = dunst.history();
    // Both announcements, the clicked one and the withdrawn one, carry the same texts.
    ASSERT_EQ(shown.size(), 2);
    for (const auto &notice : shown) {
        EXPECT_EQ(notice.appName, "Print job question");
        EXPECT_EQ(notice.summary, "A print job needs your answers");
        EXPECT_EQ(notice.body, "Job") << "the dialog's title; a request file names no document";
        EXPECT_EQ(notice.timeoutMs, 0) << "shown until the job ends";
    }
    // The focus line must come after the click line in the log.
    const qsizetype clicked = log.indexOf("MainFrm the waiting notification was clicked");
    ASSERT_GE(clicked, 0) << qPrintable(log);
    EXPECT_GT(log.indexOf("MainFrm BringToForeground focus to AnswerEdit", clicked), clicked)
        << qPrintable(log);
}

// Left alone, the notice does not hold the job: the dialog time-out runs on, and the notice
// goes when the job ends.
TEST_F(WaylandE2E, WaitingNotificationLeftAloneGoesAtTheTimeOut) {
    e2e::VirtualDisplay dunstDisplay;
    e2e::PrivateBus bus(environment());
    e2e::NotificationServer dunst(dunstDisplay, bus, sandbox.dir());
    QProcess job;
    QElapsedTimer clock;
    clock.start();
    // A 2 s time-out with a 2 s grace ends the job about 4 s after it starts.
    startRequestJob(job, twoQuestions(2), clientEnvironment(bus));
    ASSERT_TRUE(dunst.waitForDisplayed(1));
    // Time of the first announcement, measured from the start.
    const qint64 announced = clock.elapsed();
    const JobRun run = finish(job);
    // 2 s plus the 2 s grace from the start; announced 1.5 s after the start.
    EXPECT_LT(clock.elapsed() - announced, 3500) << "the notice did not start the time-out again";
    EXPECT_EQ(run.exitCode, 0) << qPrintable(clientLog(run.err));
    EXPECT_TRUE(run.out.contains("<response>usertimeout</response>")) << qPrintable(run.out);
    EXPECT_TRUE(e2e::waitUntil([&] { return dunst.displayed() == 0; }, 5000));
    // Only one announcement, since it was never clicked and so nothing announced the dialog again.
    EXPECT_EQ(dunst.history().size(), 1);
}

} // namespace
