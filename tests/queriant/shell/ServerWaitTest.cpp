// SPDX-License-Identifier: MIT
// The host window while the client waits for a popup server that is slow or never answers:
// the window stays alive, says after a second that it is contacting the server, and Cancel
// (or the dialog's time-out) ends the job at once, without the rest of the dialog's input.
#include "ServerWait.h"
#include "AesUse.h"
#include "AlignLabel.h"
#include "CaptureLog.h"
#include "ContactingNotice.h"
#include "MainFrm.h"
#include "PopupServerJob.h"
#include "QuestionFrm.h"
#include "ServerJobFixture.h"
#include "TestSupport.h"
#include "ZvNamedEvent.h"
#include "ZvRegistry.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

QJsonObject descriptor(const char *name, const char *type) {
    return {{"name", name}, {"prompt", name}, {"type", type}};
}

// One queue: a text question, then an SQL list filled from the server.
QByteArray scenario() {
    QJsonObject list = descriptor("Printer", "sqllist");
    list["default"] = "Printers";
    list["list"] = QJsonArray{"Q1", "P2"};
    const QJsonObject queue{{"transaction", 7},
                            {"group", "G"},
                            {"descriptors", QJsonArray{descriptor("Comment", "string"), list}}};
    const QJsonObject root{
        {"version", 1005},
        {"queues", QJsonObject{{"Q", queue}}},
        {"sql", QJsonObject{{"Printers", QJsonObject{{"rows", QJsonArray{"Printer 1"}}}}}}};
    return QJsonDocument(root).toJson();
}

// Runs step every 50 ms until it returns true; stops with the test.
class Poller {
public:
    explicit Poller(std::function<bool()> step) : m_step(std::move(step)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_step())
                m_timer.stop();
        });
        m_timer.start(50);
    }

private:
    std::function<bool()> m_step;
    QTimer m_timer;
};

class ServerWaitTest : public zvtest::ServerJobFixture {
protected:
    ~ServerWaitTest() override { zv::ZvNamedEvent::unlink(UpdateTriggerEventName()); }

    // zvpopupd with the fault and the job's section; the client's time limit is long, so that
    // only Cancel ends a wait for an answer that never comes.
    void startFaultyServer(const QStringList &fault, int receiveTimeout = 600) {
        startServer(scenario(), fault, receiveTimeout);
        setup->writeJob(sectionName, "Q");
    }
    // Starts the job as the program does: a failure goes to the error screen.
    static void startJob(TMainForm &form) {
        deliver(form, [&] { form.StartJob(); });
    }
    // Runs an action as an event handler would: an exception that leaves it goes where the
    // program's application object sends it.
    static void deliver(TMainForm &form, const std::function<void()> &action) {
        try {
            action();
        } catch (const std::exception &e) {
            form.HandleException(e);
        }
    }

    zvtest::ScopedEnv trigger{"ZORVANT_UPDATE_TRIGGER",
                              sandbox.uniqueName(QStringLiteral("trigger")).toUtf8()};
    zvtest::CaptureLog log;
};

} // namespace

// The job announcement is never answered: after a second the window says which server it is
// contacting; its Cancel ends the job at once, as cancelled.
TEST_F(ServerWaitTest, TheNoticeShowsTheServerAndItsCancelEndsTheJob) {
    startFaultyServer({QStringLiteral("--fault"), QStringLiteral("silent"),
                       QStringLiteral("--fault-verb"), QStringLiteral("INITNEWJOB")});
    TMainForm form({QStringLiteral("queriant"), sectionName});
    QString shown;
    bool visible = false;
    Poller poller([&] {
        if (!form.ContactingNotice->isVisible())
            return false;
        shown = form.ContactingNotice->Text();
        visible = form.isVisible();
        QTest::mouseClick(form.ContactingNotice->CancelBtn, Qt::LeftButton);
        return true;
    });
    startJob(form);
    EXPECT_EQ(shown, QStringLiteral("Contacting the print server 127.0.0.1. Please wait..."));
    EXPECT_TRUE(visible);
    EXPECT_FALSE(form.Manager()->Busy()) << "the job ended";
    EXPECT_TRUE(log.mentions(QStringLiteral("The user cancelled the wait for the popup server")));
    EXPECT_FALSE(form.ContactingNotice->isVisible());
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.ErrorLbl->isHidden()) << "a cancel is no error";
    EXPECT_FALSE(log.mentions(QStringLiteral("TMainform.HandleException Connection")));
}

// Escape is Cancel too, on the notice as in a dialog.
TEST_F(ServerWaitTest, EscapeCancelsTheWait) {
    startFaultyServer({QStringLiteral("--fault"), QStringLiteral("silent"),
                       QStringLiteral("--fault-verb"), QStringLiteral("GETNEXTDESCRIPTOR")});
    TMainForm form({QStringLiteral("queriant"), sectionName});
    Poller poller([&] {
        if (!form.ContactingNotice->isVisible())
            return false;
        QTest::keyClick(form.ContactingNotice->CancelBtn, Qt::Key_Escape);
        return true;
    });
    startJob(form);
    EXPECT_FALSE(form.Manager()->Busy());
    EXPECT_TRUE(log.mentions(QStringLiteral("The user cancelled the wait for the popup server")));
}

// A look-up from an open dialog that the server never answers: no notice (the dialog is on
// screen), the dialog's other buttons wait, and its Cancel ends the job at once.
TEST_F(ServerWaitTest, InAnOpenDialogOnlyCancelActsWhileALookUpWaits) {
    startFaultyServer({QStringLiteral("--fault"), QStringLiteral("silent"),
                       QStringLiteral("--fault-verb"), QStringLiteral("GETSQLLIST")});
    TMainForm form({QStringLiteral("queriant"), sectionName});
    startJob(form);
    ASSERT_TRUE(form.CurrentDialog());
    ASSERT_TRUE(form.isVisible());
    TQuestionForm *dialog = form.CurrentDialog();
    TQuestionSet *shownSet = form.Manager()->FCurrentSet;
    TQuestion *list = form.Manager()->Question(1);

    bool noticeShown = false;
    bool busyCursor = false;
    int step = 0;
    Poller poller([&] {
        if (!form.ServerWait().Waiting())
            return false;
        noticeShown = noticeShown || form.ContactingNotice->isVisible();
        if (++step == 10) { // half a second into the wait: Next is held back
            QTest::mouseClick(dialog->NextBtn, Qt::LeftButton);
            return false;
        }
        if (step < 30) // past the notice's delay
            return false;
        busyCursor = QApplication::overrideCursor() != nullptr;
        QTest::mouseClick(dialog->CancelBtn, Qt::LeftButton);
        return true;
    });
    deliver(form, [&] { form.Manager()->RefreshSqlList(list); });
    EXPECT_FALSE(noticeShown);
    EXPECT_TRUE(busyCursor);
    EXPECT_FALSE(form.Manager()->Busy()) << "the job ended";
    EXPECT_TRUE(log.mentions(QStringLiteral("The user cancelled the wait for the popup server")));
    EXPECT_FALSE(log.mentions(QStringLiteral("Call QuestionManager.Finish")))
        << "the Next click waited and died with the job";
    EXPECT_NE(shownSet, nullptr);
    EXPECT_FALSE(form.isVisible());
}

// The job's dialog time-out still ends a job whose look-up hangs: the exchange is given up
// and the job ends as timed out.
TEST_F(ServerWaitTest, TheDialogTimeOutEndsAJobWhoseLookUpHangs) {
    zv::ZvRegKey::create(zv::RegRoot::LocalMachine, QString::fromLatin1(PopupClientKeyName))
        .writeDWord(QStringLiteral("FinishDialogTimeout"), 1);
    startFaultyServer({QStringLiteral("--fault"), QStringLiteral("silent"),
                       QStringLiteral("--fault-verb"), QStringLiteral("GETSQLLIST")});
    TMainForm form({QStringLiteral("queriant"), sectionName});
    startJob(form);
    ASSERT_TRUE(form.CurrentDialog());
    deliver(form, [&] { form.Manager()->RefreshSqlList(form.Manager()->Question(1)); });
    EXPECT_FALSE(form.Manager()->Busy());
    EXPECT_TRUE(
        log.mentions(QStringLiteral("The job timed out while it waited for the popup server")));
    EXPECT_TRUE(log.mentions(QStringLiteral("TMainForm.HandleTimeout")));
}

// A server that drips its answer, each byte well within the time limit: the limit holds for
// the whole message, and the failure replaces the notice on the error screen.
TEST_F(ServerWaitTest, ADripThatOutlastsTheTimeLimitEndsOnTheErrorScreen) {
    startFaultyServer({QStringLiteral("--fault"), QStringLiteral("drip:300")}, 2);
    TMainForm form({QStringLiteral("queriant"), sectionName});
    bool noticeShown = false;
    Poller poller([&] {
        noticeShown = noticeShown || form.ContactingNotice->isVisible();
        return false;
    });
    startJob(form);
    EXPECT_TRUE(noticeShown);
    EXPECT_FALSE(form.ContactingNotice->isVisible());
    EXPECT_TRUE(form.ErrorText().startsWith(
        QStringLiteral("Connection timed out. Header Data is incomplete")))
        << form.ErrorText().toStdString();
}
