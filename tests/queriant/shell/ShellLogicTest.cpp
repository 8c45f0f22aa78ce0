// SPDX-License-Identifier: MIT
#include "AutomationQueue.h"
#include "AutomationRegistration.h"
#include "CommandLine.h"
#include "DialogTimeout.h"
#include "ErrorScreen.h"
#include "ForegroundWatch.h"
#include "HostLayout.h"
#include "PopupMessages.h"
#include "QuestionManager.h"
#include "RightToLeft.h"
#include "StartupEnvironment.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QTest>

namespace {

using popup::ContainsArabicText;

// One row per command line: a label for SCOPED_TRACE, the parameters without the program name, and
// the start action and run mode expected from them.
struct ModeCase {
    const char *name;
    QStringList parameters;
    TStartAction action;
    quint8 runMode;
};

TEST(CommandLine, SelectsStartActionAndRunMode) {
    // As the rows show, a switch needs a / or - prefix and matches in any case, and XpNotify takes
    // precedence over Automation. UnregServer decides the start action even next to -Embedding,
    // while the run mode is still worked out from -Embedding. RegServer, help and version fall
    // back to the job-parameters run mode.
    const ModeCase cases[] = {
        {"no parameters: test run", {}, TStartAction::Run, rmTestRun},
        {"section name: popup-server job", {"Local\\zvjob.1"}, TStartAction::Run, rmJobParameters},
        {"server and queue", {"srv", "Queue1"}, TStartAction::Run, rmJobParameters},
        {"Embedding", {"-Embedding"}, TStartAction::Run, rmAutomation},
        {"AUTOMATION with a slash, any case", {"/aUtOmAtIoN"}, TStartAction::Run, rmAutomation},
        {"XpNotify", {"/XpNotify", "Local\\req"}, TStartAction::Run, rmRequestFile},
        {"XpNotify wins over Automation",
         {"-automation", "x", "-xpnotify", "y"},
         TStartAction::Run,
         rmRequestFile},
        {"a switch needs its prefix",
         {"XpNotify", "Local\\req"},
         TStartAction::Run,
         rmJobParameters},
        {"a prefix alone is no switch", {"/", "-"}, TStartAction::Run, rmJobParameters},
        {"RegServer", {"/RegServer"}, TStartAction::RegServer, rmJobParameters},
        {"UnregServer beats other switches",
         {"-Embedding", "-unregserver"},
         TStartAction::UnregServer,
         rmAutomation},
        {"help", {"--help"}, TStartAction::Help, rmJobParameters},
        {"version", {"--version"}, TStartAction::Version, rmJobParameters},
    };
    for (const ModeCase &c : cases) {
        // SCOPED_TRACE labels any failure with the row's name. Each row checks both functions on
        // its own.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StartActionFromParameters(c.parameters), c.action);
        EXPECT_EQ(RunModeFromParameters(c.parameters), c.runMode);
    }
}

// True only when both locales share the same right-to-left language; the country is ignored. Each
// false case also holds with the arguments swapped, and the C locale is never right-to-left.
TEST(RightToLeft, NeedsTheSameRightToLeftLanguageOnBothSides) {
    const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
    const QLocale arabicSaudi(QLocale::Arabic, QLocale::SaudiArabia);
    const QLocale hebrew(QLocale::Hebrew, QLocale::Israel);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale c = QLocale::c();
    EXPECT_TRUE(IsRightToLeftLocale(arabic, arabicSaudi)) << "countries may differ";
    EXPECT_TRUE(IsRightToLeftLocale(hebrew, hebrew));
    EXPECT_FALSE(IsRightToLeftLocale(arabic, hebrew)) << "different languages";
    EXPECT_FALSE(IsRightToLeftLocale(arabic, english));
    EXPECT_FALSE(IsRightToLeftLocale(english, arabic));
    EXPECT_FALSE(IsRightToLeftLocale(english, english));
    EXPECT_FALSE(IsRightToLeftLocale(c, c));
}

TEST(RightToLeft, ReadsTheSystemLocaleFromItsConfiguration) {
    // Only the LANG line counts. Comments and other keys are skipped, and quotes, an encoding
    // suffix or an @ modifier still yield the language. LC_ALL alone, or an empty LANG, gives no
    // locale.
    const auto arabic = LocaleFromConfigText("# comment\nLC_TIME=C\nLANG=\"ar_EG.UTF-8\"\n");
    ASSERT_TRUE(arabic);
    EXPECT_EQ(arabic->language(), QLocale::Arabic);
    const auto german = LocaleFromConfigText("LANG=de_DE@euro");
    ASSERT_TRUE(german);
    EXPECT_EQ(german->language(), QLocale::German);
    EXPECT_FALSE(LocaleFromConfigText("LC_ALL=ar_EG.UTF-8\n"));
    EXPECT_FALSE(LocaleFromConfigText("LANG=\n"));
}

TEST(ContainsArabicText, RangeEdges) {
    struct Case {
        char16_t unit;
        bool arabic;
    } cases[] = {{0x05FF, false}, {0x0600, true}, {0x06FF, true}, {0x0700, false},
                 {0x074F, false}, {0x0750, true}, {0x077F, true}, {0x0780, false},
                 {0xFB4F, false}, {0xFB50, true}, {0xFC3F, true}, {0xFC40, false},
                 {0xFE6F, false}, {0xFE70, true}, {0xFEFC, true}, {0xFEFD, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.unit));
        // Each unit is put between Latin text, so the whole string is searched, not just its first
        // character.
        const QString text = QStringLiteral("Cost center ") + QChar(c.unit) + QStringLiteral("?");
        EXPECT_EQ(ContainsArabicText(text), c.arabic);
    }
    // A null string contains no Arabic text.
    EXPECT_FALSE(ContainsArabicText(QString()));
}

TEST(DialogTimeout, IntervalIsTwoSecondsLongerThanTheManagersTimeout) {
    // The interval is (seconds + 2) * 1000 ms, so 30 gives 32000 and 1 gives 3000. Zero or a
    // negative value gives no interval at all.
    EXPECT_EQ(TDialogTimeout::IntervalFor(30), 32000);
    EXPECT_EQ(TDialogTimeout::IntervalFor(1), 3000);
    EXPECT_EQ(TDialogTimeout::IntervalFor(0), std::nullopt);
    EXPECT_EQ(TDialogTimeout::IntervalFor(-5), std::nullopt);
    // The largest qint32 gives the largest int instead of wrapping round to a negative interval.
    EXPECT_EQ(TDialogTimeout::IntervalFor(std::numeric_limits<qint32>::max()),
              std::numeric_limits<int>::max())
        << "no overflow into a negative interval";
}

TEST(DialogTimeout, ArmsOnlyForAPositiveTimeoutAndRestartsOnActivity) {
    int fired = 0;
    TDialogTimeout timeout([&] { ++fired; });
    // Arm(0) leaves the timer disabled, and Restart does not enable a disabled timer.
    timeout.Arm(0);
    EXPECT_FALSE(timeout.Enabled());
    timeout.Restart();
    EXPECT_FALSE(timeout.Enabled()) << "activity does not arm a disabled timer";

    timeout.Arm(30);
    EXPECT_TRUE(timeout.Enabled());
    EXPECT_EQ(timeout.Interval(), 32000);
    // After 300 ms the remaining time is below 31800 (32000 - 300 = 31700). Restart brings it back
    // to the full interval, Stop disables it, and the callback never runs.
    QTest::qWait(300);
    EXPECT_LT(timeout.RemainingTime(), 31800);
    timeout.Restart();
    EXPECT_GT(timeout.RemainingTime(), 31800) << "the full interval starts again";
    timeout.Stop();
    EXPECT_FALSE(timeout.Enabled());
    EXPECT_EQ(fired, 0);
}

TEST(DialogTimeout, FiresOnceAndDisablesItself) {
    int fired = 0;
    TDialogTimeout timeout([&] { ++fired; });
    // Timeline: armed at 0 for 3 s, restarted at 1.5 s, so the deadline moves to 4.5 s. At 4.0 s
    // nothing has fired yet.
    timeout.Arm(1); // 3 s
    QElapsedTimer clock;
    clock.start();
    // Activity after 1.5 s pushes the end to about 4.5 s.
    QTest::qWait(1500);
    timeout.Restart();
    QTest::qWait(2500);
    EXPECT_EQ(fired, 0) << "restarted at 1.5 s, so not yet over at 4 s";
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired > 0; }, 3000));
    // The 4400 ms bound leaves 100 ms of slack below 4.5 s for timer precision.
    EXPECT_GE(clock.elapsed(), 4400);
    EXPECT_FALSE(timeout.Enabled());
    // Another 100 ms without a second call shows the timer fires only once and then disables
    // itself.
    QTest::qWait(100);
    EXPECT_EQ(fired, 1);
}

TEST(ErrorScreen, MessagesGoOnLinesOfTheirOwn) {
    // An empty text takes the message with no leading separator. Any later message goes after a
    // CRLF.
    QString text = AppendErrorMessage(QString(), QStringLiteral("Form type: x is unknown"));
    EXPECT_EQ(text, "Form type: x is unknown");
    text = AppendErrorMessage(text, QStringLiteral("Second"));
    EXPECT_EQ(text, "Form type: x is unknown\r\nSecond");
}

TEST(ErrorScreen, ArabicExplanationNamesTheQueueWhenKnown) {
    // A known queue name appears in parentheses after Zorvant Queue. With an empty name the
    // parentheses go away, leaving Zorvant Queue is configured.
    const QString withQueue = ArabicErrorText(QStringLiteral("Floor2"));
    EXPECT_TRUE(withQueue.startsWith("Your print job is not processed.\r\n\r\nZorvant Queue "
                                     "(Floor2) is configured to use popup questions in Arabic "
                                     "language. For Popups to display"));
    EXPECT_TRUE(withQueue.endsWith(
        "Current language for non-Unicode programs'.\r\n\r\nNote that the control for setting "
        "system locale can be located differently depending on Windows version installed."
        "\r\n\r\nPlease contact your network administrator or support staff for help."));
    EXPECT_TRUE(ArabicErrorText(QString()).contains(
        "Zorvant Queue is configured to use popup questions in Arabic language. "));
    EXPECT_EQ(ArabicErrorTitle(), "Print Job Error");
}

TEST(HostLayout, CentresOnTheMonitorRoundingTowardZero) {
    // Origin = monitor top-left + (monitor size - window size) / 2, using integer division. Here
    // (1024 - 520) / 2 = 252 and (768 - 361) / 2 = 203.
    EXPECT_EQ(CentredOrigin(QRect(0, 0, 1024, 768), QSize(520, 361)), QPoint(252, 203));
    // On a second monitor: x = 1920 + (1280 - 535) / 2 = 1920 + 372 = 2292, and y = (1024 - 380) /
    // 2 = 322.
    EXPECT_EQ(CentredOrigin(QRect(1920, 0, 1280, 1024), QSize(535, 380)), QPoint(2292, 322))
        << "on a second monitor";
    // For a window larger than the monitor, -101 / 2 rounds toward zero to -50, not -51, and -1 /
    // 2 gives 0.
    EXPECT_EQ(CentredOrigin(QRect(0, 0, 400, 300), QSize(501, 301)), QPoint(-50, 0));
}

// Builds a request with count string-form sets whose prompts run P0, P1 and so on, each titled T
// and with no <timeout>.
QString requestWithSets(int count) {
    QString sets;
    for (int i = 0; i < count; ++i)
        sets += QStringLiteral("<questionset><formtype>stringform</formtype><title>T</title>"
                               "<question><id>stringform</id><prompt>P%1</prompt></question>"
                               "</questionset>")
                    .arg(i);
    return QStringLiteral("<questionsets>") + sets + QStringLiteral("</questionsets>");
}

TEST(HostLayout, FormModeOfEachSet) {
    TQuestionManager three({QStringLiteral("-Embedding")});
    three.LoadGuiQuestions(requestWithSets(3));
    ASSERT_EQ(three.QuestionSetCount(), 3);
    // With three sets, the form modes run first, middle and last in set order. A request with one
    // set gives the single mode.
    EXPECT_EQ(FormModeFor(three, three.QuestionSet(0)), fmFirst);
    EXPECT_EQ(FormModeFor(three, three.QuestionSet(1)), fmMiddle);
    EXPECT_EQ(FormModeFor(three, three.QuestionSet(2)), fmLast);

    TQuestionManager one({QStringLiteral("-Embedding")});
    one.LoadGuiQuestions(requestWithSets(1));
    EXPECT_EQ(FormModeFor(one, one.QuestionSet(0)), fmSingle);
}

// The pending call records each outcome in log, as request=answer on reply or request!message on
// failure. The lambdas keep a reference to log, so log must outlive the call.
TPendingCall call(const QString &caller, const QString &request, QStringList &log) {
    return {caller, request, [&log, request](const QString &a) { log << request + "=" + a; },
            [&log, request](const QString &m) { log << request + "!" + m; }};
}

TEST(AutomationQueue, ServesOneCallAtATimeInArrivalOrder) {
    QStringList log;
    TAutomationQueue queue;
    queue.Add(call(":1.1", "a", log));
    queue.Add(call(":1.2", "b", log));
    TPendingCall *first = queue.StartNext();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->request, "a");
    // While a call is in service StartNext returns null. Only FinishCurrent lets the next waiting
    // call start, so calls are served one at a time in the order they were added.
    EXPECT_EQ(queue.StartNext(), nullptr) << "a call is in service";
    first->reply("ok");
    queue.FinishCurrent();
    TPendingCall *second = queue.StartNext();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->request, "b");
    second->fail("bad");
    queue.FinishCurrent();
    EXPECT_EQ(queue.StartNext(), nullptr);
    EXPECT_EQ(log, QStringList({"a=ok", "b!bad"}));
    // Finishing its calls does not forget a caller; HasCallers stays true.
    EXPECT_TRUE(queue.HasCallers()) << "callers stay known until they leave the bus";
}

TEST(AutomationQueue, ACallerThatLeavesLosesItsWaitingCalls) {
    QStringList log;
    TAutomationQueue queue;
    queue.Add(call(":1.1", "a1", log));
    queue.Add(call(":1.2", "b1", log));
    queue.Add(call(":1.1", "a2", log));
    queue.Add(call(":1.2", "b2", log));
    queue.StartNext(); // a1
    // Leaving drops that caller's waiting calls. CallerLeft returns true only when the call in
    // service belongs to the leaving caller. After :1.2 leaves, only a2 is still waiting.
    EXPECT_FALSE(queue.CallerLeft(":1.2")) << "the call in service is not b's";
    EXPECT_EQ(queue.Waiting(), 1);
    EXPECT_TRUE(queue.HasCallers());
    EXPECT_TRUE(queue.CallerLeft(":1.1")) << "the call in service is a's";
    // The call in service still needs FinishCurrent after its caller leaves. The dropped calls
    // neither reply nor fail, which is why the log stays empty.
    queue.FinishCurrent();
    EXPECT_EQ(queue.StartNext(), nullptr);
    EXPECT_FALSE(queue.HasCallers());
    EXPECT_TRUE(log.isEmpty());
}

TEST(AutomationRegistration, WritesAndRemovesTheActivationFile) {
    zvtest::Sandbox sandbox;
    const QString path = ActivationFilePath();
    // The sandbox points XDG_DATA_HOME at its data folder, so the activation file lands under the
    // sandbox.
    EXPECT_EQ(path, sandbox.dir() + "/data/dbus-1/services/com.zorvant.Queriant.service")
        << "below XDG_DATA_HOME";
    // With no file present, unregistering reports false. After a registration it reports true and
    // removes the file.
    EXPECT_FALSE(UnregisterAutomationServer());
    RegisterAutomationServer(QStringLiteral("/opt/zorvant/bin/queriant"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The Exec line is the program path followed by -Embedding, the switch that selects automation
    // mode.
    EXPECT_EQ(file.readAll(), "[D-BUS Service]\nName=com.zorvant.Queriant\n"
                              "Exec=/opt/zorvant/bin/queriant -Embedding\n");
    file.close();
    EXPECT_TRUE(UnregisterAutomationServer());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(AutomationRegistration, QuotesAPathWithBlanks) {
    // A path containing blanks is wrapped in double quotes, and each quote inside it is escaped
    // with a backslash.
    EXPECT_EQ(ActivationFileText(QStringLiteral("/opt/My \"Apps\"/queriant")),
              "[D-BUS Service]\nName=com.zorvant.Queriant\n"
              "Exec=\"/opt/My \\\"Apps\\\"/queriant\" -Embedding\n");
}

// A request the desktop leaves unanswered for the grace is a refusal, told once; a granted,
// stopped or already active one is not; a repeated request starts the grace again.
TEST(ForegroundWatch, ReportsEachUnansweredRequestOnce) {
    bool active = false;
    int refused = 0;
    // Arguments: a check for whether the window is already active, the refusal callback and a
    // grace of 60 ms.
    TForegroundWatch watch([&] { return active; }, [&] { ++refused; }, 60);

    // With no activation, the request turns into one refusal once the grace ends, and the watch
    // stops waiting.
    watch.Requested();
    EXPECT_TRUE(watch.Waiting());
    QTest::qWait(200);
    EXPECT_EQ(refused, 1);
    EXPECT_FALSE(watch.Waiting());

    // Activated answers the first request, and Stop withdraws the second, so neither is counted.
    watch.Requested();
    watch.Activated();
    watch.Requested();
    watch.Stop();
    QTest::qWait(200);
    EXPECT_EQ(refused, 1) << "granted, then stopped";

    // When the active check reports true at the end of the grace, no refusal is counted, even
    // without an activation event.
    active = true; // active with no event seen
    watch.Requested();
    QTest::qWait(200);
    EXPECT_EQ(refused, 1);

    active = false;
    watch.Requested();
    QTest::qWait(40);
    // The second request arrives 40 ms after the first and starts a new 60 ms grace. At 80 ms from
    // the first, only 40 ms of the new grace have passed.
    watch.Requested();
    QTest::qWait(40);
    EXPECT_EQ(refused, 1) << "the second request started the grace again";
    QTest::qWait(150);
    EXPECT_EQ(refused, 2);
}

} // namespace

namespace {

// Builds an environment holding only the given pairs, so each case is independent of the variables
// of the process running the tests.
QProcessEnvironment
environmentOf(std::initializer_list<std::pair<const char *, const char *>> vars) {
    QProcessEnvironment env;
    for (const auto &[name, value] : vars)
        env.insert(QLatin1String(name), QString::fromUtf8(value));
    return env;
}

} // namespace

TEST(StartupEnvironment, NoDisplayMessageNamesTheVariableTried) {
    const struct {
        QProcessEnvironment env;
        const char *expected;
    } cases[] = {
        {environmentOf({}), "DISPLAY is not set"},
        {environmentOf({{"DISPLAY", ":7"}}), "cannot open the X display DISPLAY=\":7\""},
        {environmentOf({{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-1"}}),
         "cannot open the Wayland display WAYLAND_DISPLAY=\"wayland-1\"; DISPLAY is not set"},
        {environmentOf({{"QT_QPA_PLATFORM", "wayland"}}),
         "cannot open the Wayland display (WAYLAND_DISPLAY is not set)"},
        {environmentOf({{"QT_QPA_PLATFORM", "eglfs"}, {"DISPLAY", ":1"}}),
         "the platform \"eglfs\" (QT_QPA_PLATFORM) does not start"},
    };
    // Each message names the variable that was tried. A Wayland session without DISPLAY mentions
    // both variables, and any other platform is named by its value.
    for (const auto &c : cases)
        EXPECT_EQ(NoDisplayMessage(c.env), QString::fromUtf8(c.expected));
}

// The bus is the session's only when the session names it: the variable, or the user's own
// socket in the runtime folder.
TEST(StartupEnvironment, SessionBusGivenByTheVariableOrTheUsersSocket) {
    zvtest::Sandbox sandbox;
    const QString runtime = sandbox.path(QStringLiteral("run"));
    QDir().mkpath(runtime);
    // An empty environment names no bus. The address variable alone is enough, whether or not its
    // path exists.
    EXPECT_FALSE(SessionBusGiven(environmentOf({})));
    EXPECT_TRUE(SessionBusGiven(environmentOf({{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/x"}})));
    QProcessEnvironment withRuntime;
    withRuntime.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // The runtime folder alone is not enough, nor is a regular file called bus in it; only a
    // listening local socket at runtime/bus counts.
    EXPECT_FALSE(SessionBusGiven(withRuntime));
    sandbox.writeFile(QStringLiteral("run/bus"), "not a socket");
    EXPECT_FALSE(SessionBusGiven(withRuntime));
    QFile::remove(runtime + QStringLiteral("/bus"));
    QLocalServer socket;
    ASSERT_TRUE(socket.listen(runtime + QStringLiteral("/bus")));
    EXPECT_TRUE(SessionBusGiven(withRuntime));
}
