// SPDX-License-Identifier: MIT
#include "AlignLabel.h"
#include "BalloonNotify.h"
#include "BalloonQuestionFrm.h"
#include "CaptureLog.h"
#include "ErrorScreen.h"
#include "MainFrm.h"
#include "PopupMessages.h"
#include "PrintDataManager.h"
#include "QueriantApp.h"
#include "QuestionFrm.h"
#include "TestSupport.h"
#include "ZvNamedEvent.h"
#include "ZvSharedSection.h"

#include <QAccessible>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <cstring>

namespace {

const QString UnknownFormRequest = QStringLiteral(
    "<questionsets><questionset><formtype>nosuchform</formtype><title>T</title>"
    "<timeout>30</timeout><question><id>stringform</id><prompt>Name?</prompt></question>"
    "</questionset></questionsets>");

// The request section as its creator writes it: flag 1, UTF-16LE text, a 16-bit zero.
std::unique_ptr<zv::ZvSharedSection> createRequestSection(const QString &name,
                                                          const QString &text) {
    auto section = zv::ZvSharedSection::create(name);
    char *out = section->data();
    qToLittleEndian<qint32>(1, out);
    out += 4;
    for (QChar c : text) {
        qToLittleEndian<quint16>(c.unicode(), out);
        out += 2;
    }
    return section;
}

bool allZero(const zv::ZvSharedSection &section) {
    return std::all_of(section.data(), section.data() + section.size(),
                       [](char c) { return c == 0; });
}

class MainFormTest : public ::testing::Test {
protected:
    zvtest::Sandbox sandbox;
    zvtest::ScopedEnv trigger{"ZORVANT_UPDATE_TRIGGER",
                              sandbox.uniqueName(QStringLiteral("trigger")).toUtf8()};
    ~MainFormTest() override { zv::ZvNamedEvent::unlink(UpdateTriggerEventName()); }
};

// With no parameters the form is a test run, so OK starts disabled and the error label hidden
// until a failure arrives. Each HandleException appends its message on a new CRLF line instead of
// replacing the text. Only the Arabic-language failure switches the title to the error title and
// fills the Arabic explanation.
TEST_F(MainFormTest, ErrorScreenAppendsMessagesAndExplainsArabicText) {
    TMainForm form({QStringLiteral("queriant")}); // a test run; its job is never started
    EXPECT_FALSE(form.Button1->isEnabled());
    EXPECT_TRUE(form.ErrorLbl->isHidden());

    // The first failure shows the window and enables OK. The error text is the message alone, the
    // Arabic text stays empty and the title keeps its details wording.
    form.HandleException(zv::ZvError(QStringLiteral("Form type: x is unknown")));
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.ErrorLbl->isHidden());
    EXPECT_TRUE(form.Button1->isEnabled());
    EXPECT_EQ(form.ErrorText(), "Form type: x is unknown");
    EXPECT_EQ(form.ArabicErrorText(), "");
    EXPECT_EQ(form.TitleText(), "Print Job Details");

    form.HandleException(
        EArabicLanguageException(QStringLiteral("Unable to display Arabic language")));
    EXPECT_EQ(form.ErrorText(), "Form type: x is unknown\r\nUnable to display Arabic language");
    EXPECT_EQ(form.TitleText(), "Print Job Error");
    EXPECT_TRUE(form.ArabicErrorText().startsWith(
        "Your print job is not processed.\r\n\r\nZorvant Queue is configured"));
    // The Arabic label sits 35 pixels below the error label's top and is 35 pixels shorter, so
    // both end at the same bottom edge. For example, an error label at (10, 20, 300, 100) puts the
    // Arabic label at (10, 55, 300, 65).
    EXPECT_EQ(form.ArabicErrorLbl->geometry(),
              QRect(form.ErrorLbl->x(), form.ErrorLbl->y() + 35, form.ErrorLbl->width(),
                    form.ErrorLbl->height() - 35));
}

TEST_F(MainFormTest, EndOfTheRunSignalsTheUpdateTrigger) {
    // The event is opened before any form exists and must start unsignalled, so a signal seen
    // later can only come from the form built and destroyed in the block below.
    auto event = zv::ZvNamedEvent::openOrCreate(UpdateTriggerEventName());
    EXPECT_FALSE(event->isSignalled());
    { TMainForm form({QStringLiteral("queriant"), QStringLiteral("-Embedding")}); }
    // wait(0) checks without blocking; it succeeds only if destroying the form signalled the
    // trigger.
    EXPECT_TRUE(event->wait(0));
}

TEST_F(MainFormTest, RequestFileJobWithAnUnknownFormTypeFails) {
    const QString name = sandbox.uniqueName(QStringLiteral("request"));
    auto section = createRequestSection(name, UnknownFormRequest);
    // /XpNotify followed by a section name selects the request-file mode, as the command-line
    // cases below also expect.
    TMainForm form({QStringLiteral("queriant"), QStringLiteral("/XpNotify"), name});
    // StartJob has to throw for the unknown form type; FAIL() is reached only if it returns
    // normally.
    try {
        form.StartJob();
        FAIL() << "the job started";
    } catch (const zv::ZvError &e) {
        EXPECT_EQ(e.message(), "Form type: nosuchform is unknown");
    }
    // The section is zeroed even though the job then failed, so clearing happens as soon as the
    // request is read, before the form type is checked.
    EXPECT_TRUE(allZero(*section)) << "the request is cleared from the section once read";
    // The time-out was armed from the request's <timeout> of 30 before the failure, giving (30 +
    // 2) * 1000 = 32000 ms.
    EXPECT_TRUE(form.DialogTimeOut().Enabled()) << "armed when the job started";
    EXPECT_EQ(form.DialogTimeOut().Interval(), 32000);
    zv::ZvSharedSection::unlink(name);
}

TEST_F(MainFormTest, AutomationFailureGoesToTheCallerNotTheErrorScreen) {
    TMainForm form({QStringLiteral("queriant"), QStringLiteral("-Embedding")});
    // BeginAutomationJob throws on the unknown form yet leaves the job busy, so the caller still
    // owns it and has to abandon it.
    EXPECT_THROW(form.BeginAutomationJob(UnknownFormRequest), zv::ZvError);
    EXPECT_TRUE(form.AutomationJobBusy());

    // While an automation job is busy, a failure is reported through AutomationJobFailed with its
    // message, and the error label stays hidden.
    QSignalSpy failed(&form, &TMainForm::AutomationJobFailed);
    form.HandleException(zv::ZvError(QStringLiteral("broken")));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), "broken");
    EXPECT_TRUE(form.ErrorLbl->isHidden());

    // Abandoning clears the busy state, stops the time-out and hides the host. After that the form
    // is idle, and the next failure takes the error-screen path again.
    form.AbandonAutomationJob();
    EXPECT_FALSE(form.AutomationJobBusy());
    EXPECT_FALSE(form.DialogTimeOut().Enabled());
    EXPECT_FALSE(form.isVisible());

    // Idle again: a failure outside a job shows the error screen.
    form.HandleException(zv::ZvError(QStringLiteral("outside")));
    EXPECT_EQ(form.ErrorText(), "outside");
}

// Same request as UnknownFormRequest except for the form type stringform, so a real dialog opens
// with one question and a 30-second time-out.
const QString StringRequest = QStringLiteral(
    "<questionsets><questionset><formtype>stringform</formtype><title>T</title>"
    "<timeout>30</timeout><question><id>stringform</id><prompt>Name?</prompt></question>"
    "</questionset></questionsets>");

TEST_F(MainFormTest, AutomationJobCancelledInItsDialog) {
    TMainForm form({QStringLiteral("queriant"), QStringLiteral("-Embedding")});
    QSignalSpy ended(&form, &TMainForm::AutomationJobEnded);
    form.BeginAutomationJob(StringRequest);
    // The dialog in front is reachable through CurrentDialog, and it fills the host's whole client
    // area.
    TQuestionForm *dialog = form.CurrentDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(form.isVisible()) << "the dialog shows its host";
    EXPECT_EQ(dialog->geometry(), QRect(0, 0, 520, 360)) << "the job's client size";
    EXPECT_EQ(form.size(), QSize(520, 360));

    // Activity starts the full interval again.
    EXPECT_EQ(form.DialogTimeOut().Interval(), 32000);
    // After 300 ms the remaining time has dropped below 31800 (32000 - 300 = 31700). The manager's
    // NotifyActivity then restarts the timer, which is why the remaining time is back above 31800.
    QTest::qWait(300);
    EXPECT_LT(form.DialogTimeOut().RemainingTime(), 31800);
    form.Manager()->NotifyActivity();
    EXPECT_GT(form.DialogTimeOut().RemainingTime(), 31800);

    // Cancel ends the job: AutomationJobEnded fires once, the time-out stops, the host hides and
    // the answer carries the usercancel response.
    QTest::mouseClick(dialog->CancelBtn, Qt::LeftButton);
    EXPECT_EQ(ended.size(), 1);
    EXPECT_FALSE(form.AutomationJobBusy());
    EXPECT_FALSE(form.isVisible()) << "nothing stays on screen after the job";
    EXPECT_FALSE(form.DialogTimeOut().Enabled());
    EXPECT_TRUE(form.AutomationAnswer().contains("<response>usercancel</response>"));
}

// What the user and a screen reader meet: the dialog's title on the window, nothing of the
// error screen behind a dialog; the error screen centred at the job's size, with its advice
// line, closed by Escape as by OK.
TEST_F(MainFormTest, WindowTitleHiddenControlsAndTheErrorScreen) {
    TMainForm form({QStringLiteral("queriant"), QStringLiteral("-Embedding")});
    // In automation mode OK is hidden even before a job starts.
    EXPECT_TRUE(form.Button1->isHidden());
    form.BeginAutomationJob(StringRequest);
    ASSERT_TRUE(form.CurrentDialog());
    // The window title and its accessible name both follow the question set's <title>, and the
    // host presents itself to assistive tools as a dialog.
    EXPECT_EQ(form.windowTitle(), "T");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&form)->text(QAccessible::Name), "T");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&form)->role(), QAccessible::Dialog);
    EXPECT_TRUE(form.Button1->isHidden());
    EXPECT_TRUE(form.Panel2->isHidden()) << "the host's title bar lies behind the dialog";
    form.AbandonAutomationJob();

    // A second form in test-run mode, used to inspect the error screen without any job behind it.
    TMainForm screen({QStringLiteral("queriant")}); // a test run; its job is never started
    QSignalSpy ok(screen.Button1, &QPushButton::clicked);
    screen.HandleException(zv::ZvError(QStringLiteral("Failed to connect")));
    // The error screen takes the manager's client width and height.
    EXPECT_EQ(screen.size(),
              QSize(screen.Manager()->FClientWidth, screen.Manager()->FClientHeight));
    const QRect monitor = QGuiApplication::primaryScreen()->geometry();
    // Centring uses integer division. On a 1920x1080 monitor, a 520x360 screen lands at ((1920 -
    // 520) / 2, (1080 - 360) / 2) = (700, 360).
    EXPECT_EQ(screen.pos(), QPoint((monitor.width() - screen.width()) / 2,
                                   (monitor.height() - screen.height()) / 2));
    EXPECT_EQ(screen.AdviceLbl->caption(), "This is a test run: no print job is held back.");
    EXPECT_FALSE(screen.AdviceLbl->isHidden());
    // The error label must end at or above the advice label's top, so the two never overlap.
    EXPECT_LE(screen.ErrorLbl->geometry().bottom(), screen.AdviceLbl->geometry().top());
    EXPECT_EQ(screen.ErrorText(), "Failed to connect") << "the failure's own text";
    EXPECT_EQ(screen.windowTitle(), screen.TitleText());
    EXPECT_FALSE(screen.Button1->isHidden());
    // OK's accessible description repeats the error text.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(screen.Button1)->text(QAccessible::Description),
              "Failed to connect")
        << "OK is read with what it closes";
    // Escape on OK counts as one click, the same as pressing OK itself.
    QTest::keyClick(screen.Button1, Qt::Key_Escape);
    EXPECT_EQ(ok.size(), 1);
}

// The advice under the error says what became of the job; left alone, the error screen of a
// job ends after the job's dialog time-out (a minute when the job has none) as its OK would.
TEST_F(MainFormTest, ErrorScreenAdviceAndTimeOut) {
    zvtest::CaptureLog log;
    // Server and queue parameters select the job-parameters mode, so the error screen gets job
    // advice and a time-out.
    TMainForm job({QStringLiteral("queriant"), QStringLiteral("server"), QStringLiteral("queue")});
    job.HandleException(zv::ZvError(QStringLiteral("Failed to connect")));
    EXPECT_EQ(job.AdviceLbl->caption(),
              "Your print job was not released. Print it again; if this keeps happening, "
              "contact your administrator.");
    EXPECT_TRUE(job.DialogTimeOut().Enabled());
    // The manager has no dialog time-out yet, so the screen uses DefaultErrorScreenTimeout plus
    // the usual two seconds.
    EXPECT_EQ(job.DialogTimeOut().Interval(), (DefaultErrorScreenTimeout + 2) * 1000);

    // A one-second job time-out makes the next error screen arm at (1 + 2) * 1000 = 3000 ms.
    job.Manager()->FDialogTimeout = 1;
    // An unreadable job section selects its own advice text in place of the general one.
    job.HandleException(EJobSectionUnreadable(
        QStringLiteral("Cannot read the job details section \"x\": Failed to open map file. "
                       "Error:2")));
    EXPECT_EQ(job.AdviceLbl->caption(),
              "The details of your print job could not be found. Print it again; if this keeps "
              "happening, contact your administrator.");
    EXPECT_EQ(job.DialogTimeOut().Interval(), 3000);
    QSignalSpy ok(job.Button1, &QPushButton::clicked);
    // The spy waits up to 6000 ms, twice the 3000 ms interval; the time-out has to click OK by
    // itself and log the time-out line.
    EXPECT_TRUE(ok.wait(6000)) << "the error screen ends by itself";
    EXPECT_TRUE(log.mentions(QStringLiteral("MainFrm ErrorScreen TimeOut")));

    // Where no print job waits, the screen waits for its reader.
    TMainForm testRun({QStringLiteral("queriant")});
    // Even with a one-second job time-out, a test run arms no timer on its error screen.
    testRun.Manager()->FDialogTimeout = 1;
    testRun.HandleException(zv::ZvError(QStringLiteral("Database location not specified in "
                                                       "Registry")));
    EXPECT_FALSE(testRun.DialogTimeOut().Enabled());
    TMainForm automation({QStringLiteral("queriant"), QStringLiteral("-Embedding")});
    automation.HandleException(zv::ZvError(QStringLiteral("outside a job")));
    // An idle automation host also shows its error screen without a time-out.
    EXPECT_FALSE(automation.DialogTimeOut().Enabled());
}

TEST_F(MainFormTest, StartQuestionManagerStartsTheJobAndSetsTheTitle) {
    TMainForm form({QStringLiteral("queriant"), QStringLiteral("-Embedding")});
    QSignalSpy ended(&form, &TMainForm::AutomationJobEnded);
    // The number passed in becomes the application title. The job it starts has no questions, so
    // AutomationJobEnded fires at once.
    form.StartQuestionManager(4711);
    EXPECT_EQ(TQueriantApplication::Title(), "4711");
    EXPECT_EQ(ended.size(), 1) << "a job without questions finishes at once";

    form.BeginAutomationJob(StringRequest);
    ASSERT_TRUE(form.isVisible());
    // HideQuestionManager hides the host while the job is still open, so the job is abandoned
    // afterwards.
    form.HideQuestionManager();
    EXPECT_FALSE(form.isVisible());
    form.AbandonAutomationJob();
}

// A balloon set shows no window. Tests have no session bus: the balloon is not seen, waits
// out its second and the next set follows in the window.
TEST_F(MainFormTest, BalloonSetKeepsTheWindowHiddenUntilItEnds) {
    TMainForm form({QStringLiteral("queriant"), QStringLiteral("-Embedding")});
    form.BeginAutomationJob(QStringLiteral(
        "<questionsets><questionset><formtype>balloonform</formtype><title>Notice</title>"
        "<question><id>balloonform</id><prompt>Toner is low</prompt><icon>2</icon></question>"
        "</questionset><questionset><formtype>stringform</formtype><title>T</title>"
        "<timeout>1</timeout><question><id>stringform</id><prompt>Name?</prompt></question>"
        "</questionset></questionsets>"));
    // The first set is a balloon form, so the current dialog is a TBalloonQuestionForm, and
    // neither it nor the host is shown.
    auto *balloonForm = qobject_cast<TBalloonQuestionForm *>(form.CurrentDialog());
    ASSERT_TRUE(balloonForm);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(balloonForm->isHidden());
    auto *notifier = dynamic_cast<TBalloonNotify *>(balloonForm->Notifier());
    ASSERT_TRUE(notifier);
    EXPECT_EQ(notifier->ShellVersion(), 3);
    EXPECT_TRUE(notifier->InNotificationArea());
    // The balloon's own notification timer runs for at most 1000 ms, and that timer decides when
    // the next set takes over.
    const int remaining = notifier->Notification().RemainingTime();
    EXPECT_GT(remaining, 0);
    EXPECT_LE(remaining, 1000);

    // Waits up to 5 s for a different dialog to replace the balloon. That dialog is the second
    // set, titled T, and it makes the host visible.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form.CurrentDialog() && form.CurrentDialog() != balloonForm; }, 5000));
    EXPECT_EQ(form.CurrentDialog()->QuestionSet()->Title, "T");
    EXPECT_TRUE(form.isVisible());
    form.AbandonAutomationJob();
}

} // namespace
