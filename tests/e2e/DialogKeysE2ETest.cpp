// SPDX-License-Identifier: MIT
// The keyboard and the charge balloon as a user meets them under Xvfb: a radio group answered
// with the arrow keys, a text question that ignores an Alt+letter no control takes, and a click
// on the charge balloon that dunst shows, which brings the cost-center dialog back to choose
// from the history.
#include "E2ESupport.h"
#include "PopupServerProcess.h"
#include "TestSupport.h"
#include "ZvNamedEvent.h"
#include "ZvRegistry.h"
#include "ZvSharedSection.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

const QString PopupClientKey = QStringLiteral("SOFTWARE\\Zorvant\\Popup Client");

class DialogKeysE2E : public ::testing::Test {
protected:
    zvtest::Sandbox sandbox;
    QString trigger = sandbox.uniqueName(QStringLiteral("trigger"));
    zvtest::ScopedEnv triggerEnv{"ZORVANT_UPDATE_TRIGGER", trigger.toUtf8()};
    QString priorJobs = sandbox.uniqueName(QStringLiteral("priorjobs"));
    zvtest::ScopedEnv priorJobsEnv{"ZORVANT_PRIOR_JOBS_SECTION", priorJobs.toUtf8()};
    e2e::VirtualDisplay display;

    ~DialogKeysE2E() override {
        zv::ZvNamedEvent::unlink(trigger);
        zv::ZvSharedSection::unlink(priorJobs);
    }

    QProcessEnvironment environment(const QString &busAddress = QString()) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DISPLAY"), display.name());
        if (!busAddress.isEmpty())
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        return env;
    }

    bool keys(const QStringList &names) const {
        return display
            .xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"),
                                 QStringLiteral("100")} +
                     names)
            .has_value();
    }

    // The program's standard output once it ended; a job still waiting for the user after
    // the time is stopped, so that a dialog left in the wrong state fails at once.
    static QString finish(QProcess &process, int *exitCode) {
        if (!process.waitForFinished(20000))
            e2e::stopProcess(process);
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return QString::fromUtf8(process.readAllStandardOutput());
    }
};

QString radioThenText() {
    return QStringLiteral(
        "<questionsets>"
        "<questionset><formtype>radioform</formtype><title>Paper</title>"
        "<question><id>radioform</id><prompt>Paper source</prompt><mandatory>True</mandatory>"
        "<answerlist><answeritem>Upper tray</answeritem><answeritem>Lower tray</answeritem>"
        "<answeritem>Manual feed</answeritem></answerlist></question></questionset>"
        "<questionset><formtype>stringform</formtype><title>Job</title>"
        "<question><id>stringform</id><prompt>Reference?</prompt><mandatory>True</mandatory>"
        "</question></questionset>"
        "</questionsets>");
}

} // namespace

// Nothing chosen yet: the first item has the focus, Down chooses the next one and Space keeps
// it; Alt+N is Next. In the text question Alt+Z belongs to no control and types nothing.
TEST_F(DialogKeysE2E, RadioByArrowKeysAndAStrayAltLetterInAText) {
    QProcess job;
    job.setProcessEnvironment(environment());
    job.start(e2e::binPath(QStringLiteral("zvrequest")),
              {QStringLiteral("--timeout"), QStringLiteral("60"), QStringLiteral("--section"),
               sandbox.uniqueName(QStringLiteral("req")),
               sandbox.writeFile(QStringLiteral("request.xml"), radioThenText().toUtf8())});
    ASSERT_TRUE(job.waitForStarted());
    ASSERT_TRUE(display.focusClientWindow());
    ASSERT_TRUE(keys({QStringLiteral("Down"), QStringLiteral("space"), QStringLiteral("alt+n")}));
    ASSERT_TRUE(display.focusClientWindow());
    ASSERT_TRUE(display.xdotool({QStringLiteral("type"), QStringLiteral("ab")}));
    ASSERT_TRUE(keys({QStringLiteral("alt+z"), QStringLiteral("Return")}));
    int exitCode = -1;
    const QString out = finish(job, &exitCode);
    EXPECT_EQ(exitCode, 1) << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("<response>userresponse</response>")))
        << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("<answer>Lower tray</answer>"))) << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("<answer>ab</answer>"))) << qPrintable(out);
}

namespace {

QJsonObject center(const char *code, const char *description, const char *parent = nullptr) {
    QJsonObject o{{"code", code}, {"description", description}};
    if (parent)
        o.insert(QStringLiteral("parent"), parent);
    return o;
}

// Two cost-center levels remembered and used again without asking, and the user's two most
// recent combinations.
QByteArray chargedScenario() {
    QJsonArray levels;
    for (const auto &[name, category] : {std::pair{"Department", "Dept"}, {"Project", "Project"}})
        levels.append(QJsonObject{{"name", name},
                                  {"prompt", name},
                                  {"type", "costcenter"},
                                  {"options", 96},
                                  {"category", category}});
    const QJsonArray notice{QJsonObject{{"name", "Notice"},
                                        {"prompt", "Notice"},
                                        {"description", "This job will be charged"},
                                        {"type", "balloon"},
                                        {"category", "Notice"}}};
    const QJsonObject root{
        {"version", 1005},
        {"queues", QJsonObject{{"Charge", QJsonObject{{"transaction", 11},
                                                      {"options", 0},
                                                      {"group", "Charge"},
                                                      {"descriptors", levels}}},
                               {"Notice", QJsonObject{{"transaction", 12},
                                                      {"options", 0},
                                                      {"group", "Notice"},
                                                      {"descriptors", notice}}}}},
        {"costCenters",
         QJsonObject{{"Dept", QJsonArray{center("D100", "Sales"), center("D200", "Engineering")}},
                     {"Project", QJsonArray{center("P110", "Trade fair", "D100"),
                                            center("P210", "Compiler", "D200")}}}},
        {"lastAnswers",
         QJsonObject{
             {"alice",
              QJsonObject{{"Dept", QJsonObject{{"categories", QJsonArray{"Dept", "Project"}},
                                               {"combinations",
                                                QJsonArray{QJsonArray{"D200", "P210"},
                                                           QJsonArray{"D100", "P110"}}}}}}}}},
        {"verify", QJsonObject{{"rule", "always"}}}};
    return QJsonDocument(root).toJson();
}

class ChargeBalloonClickE2E : public DialogKeysE2E {
protected:
    void SetUp() override {
        server = std::make_unique<zvtest::PopupServerProcess>(
            e2e::binPath(QStringLiteral("zvpopupd")),
            QStringList{QStringLiteral("--scenario"),
                        sandbox.writeFile(QStringLiteral("scenario.json"), chargedScenario()),
                        QStringLiteral("--key-bits"), QStringLiteral("512")});
        ASSERT_GT(server->port(), 0);
        const auto serverKey =
            zv::ZvRegKey::create(zv::RegRoot::LocalMachine, PopupClientKey + "\\server");
        serverKey.writeString(QStringLiteral("ServerPort"), QString::number(server->port()));
        serverKey.writeString(QStringLiteral("ReceiveTimeout"), QStringLiteral("20"));
        const auto client = zv::ZvRegKey::create(zv::RegRoot::LocalMachine, PopupClientKey);
        // Each job is a print job of its own, and the balloon stays until it is clicked.
        client.writeDWord(QStringLiteral("SkipDialogTimeout"), 0);
        client.writeDWord(QStringLiteral("CheckDocNames"), 0);
        client.writeDWord(QStringLiteral("FinishDialogTimeout"), 60);
        // velkor keeps the remembered answers between the two jobs.
        zv::ZvRegKey::create(zv::RegRoot::LocalMachine,
                             QStringLiteral("SOFTWARE\\Zorvant\\Installed Components"))
            .writeString(QStringLiteral("Path"),
                         QFileInfo(e2e::binPath(QStringLiteral("velkor"))).dir().absolutePath() +
                             QStringLiteral("/.."));
    }

    // Runs a print job of alice's on the queue; the answers of zvjob's report.
    QStringList runJob(const std::function<void()> &act,
                       const QString &queue = QStringLiteral("Charge")) {
        QProcess job;
        job.setProcessEnvironment(environment(bus.address()));
        job.start(e2e::binPath(QStringLiteral("zvjob")),
                  {QStringLiteral("--json"), QStringLiteral("--timeout"), QStringLiteral("60"),
                   QStringLiteral("--print-server"), QStringLiteral("127.0.0.1"),
                   QStringLiteral("--queue"), queue, QStringLiteral("--user"),
                   QStringLiteral("alice"), QStringLiteral("--document"),
                   QStringLiteral("report.pdf"), QStringLiteral("--section"),
                   sandbox.uniqueName(QStringLiteral("job"))});
        EXPECT_TRUE(job.waitForStarted());
        act();
        int exitCode = -1;
        const QString out = finish(job, &exitCode);
        EXPECT_EQ(exitCode, 1) << qPrintable(QString::fromUtf8(job.readAllStandardError()));
        QStringList answers;
        const QJsonArray lines =
            QJsonDocument::fromJson(out.trimmed().split(QLatin1Char('\n')).last().toUtf8())
                .object()
                .value(QStringLiteral("answerRecord"))
                .toObject()
                .value(QStringLiteral("lines"))
                .toArray();
        for (const QJsonValue &line : lines)
            answers << line.toString();
        // Workstation, user, document and pages come first; the notify address last.
        return answers.mid(4, answers.size() - 6);
    }

    // Clicks the balloon dunst shows; dunst acts on the middle button by default.
    void clickBalloon() {
        ASSERT_TRUE(dunst.waitForDisplayed(1));
        const std::optional<QString> balloon = display.xdotool(
            {QStringLiteral("search"), QStringLiteral("--classname"), QStringLiteral("Dunst")});
        ASSERT_TRUE(balloon && !balloon->trimmed().isEmpty());
        ASSERT_TRUE(display.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"),
                                     balloon->trimmed().section(QLatin1Char('\n'), -1),
                                     QStringLiteral("40"), QStringLiteral("20"),
                                     QStringLiteral("click"), QStringLiteral("2")}));
    }

    std::unique_ptr<zvtest::PopupServerProcess> server;
    e2e::PrivateBus bus;
    e2e::NotificationServer dunst{display, bus, sandbox.dir()};
};

} // namespace

// The first job picks the most recent combination; the second uses it again without asking and
// says so in a balloon. A click on the balloon (dunst acts on the middle button) brings the
// dialog back as it always starts: the recent combinations, where Down twice and Return pick
// the second one.
TEST_F(ChargeBalloonClickE2E, ClickBringsTheDialogBackWithTheHistory) {
    const QStringList first = runJob([this] {
        ASSERT_TRUE(display.focusClientWindow());
        ASSERT_TRUE(keys({QStringLiteral("Down"), QStringLiteral("Return")}));
    });
    EXPECT_EQ(first, QStringList({"CC_Static", "Dept\rD200", "CC_Static", "Project\rP210"}));

    const QStringList second = runJob([this] {
        clickBalloon();
        ASSERT_TRUE(display.focusClientWindow());
        ASSERT_TRUE(
            keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")}));
    });
    EXPECT_EQ(second, QStringList({"CC_Static", "Dept\rD100", "CC_Static", "Project\rP110"}));
    const auto shown = dunst.history();
    ASSERT_EQ(shown.size(), 1) << "no second balloon";
    EXPECT_EQ(shown[0].body, QStringLiteral("This print job is charged to D200, P210. Click here "
                                            "if you want to change this."));
}

// A balloon question of the popup server: its prompt is the balloon's title, its description
// the text; the click moves the job on.
TEST_F(ChargeBalloonClickE2E, BalloonQuestionShowsItsPromptAndDescription) {
    runJob([this] { clickBalloon(); }, QStringLiteral("Notice"));
    const auto shown = dunst.history();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].summary, QStringLiteral("Notice"));
    EXPECT_EQ(shown[0].body, QStringLiteral("This job will be charged"));
}
