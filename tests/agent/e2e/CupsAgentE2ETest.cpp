// SPDX-License-Identifier: MIT
// Printing through CUPS with every part real: a user prints with lp to a private cupsd that
// holds the job and announces it on a private system bus; the user's queriant-agent hears of
// it, starts queriant on an Xvfb display, where xdotool answers the cost-center dialog that
// zvpopupd serves; the agent sets the answer on the job and releases it, and ippeveprinter
// prints it.
#include "CupsWorld.h"
#include "E2ESupport.h"
#include "PopupServerProcess.h"

#include "TestDocuments.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <iostream>

namespace {

// Two cost-center levels; alice's and bob's codes are found by typing them.
QByteArray scenario() {
    const auto level = [](const char *name, const char *category) {
        return QJsonObject{{"name", name},
                           {"prompt", name},
                           {"type", "costcenter"},
                           {"category", category},
                           {"mandatory", 1}};
    };
    const auto code = [](const char *code, const char *description, const char *parent = "") {
        QJsonObject c{{"code", code}, {"description", description}};
        if (*parent)
            c["parent"] = parent;
        return c;
    };
    const QJsonObject queue{
        {"transaction", 37},
        {"group", "Cups"},
        {"descriptors", QJsonArray{level("Department", "Dept"), level("Project", "Project")}}};
    return QJsonDocument(
               QJsonObject{{"version", 1005},
                           {"queues", QJsonObject{{"CupsCosts", queue}}},
                           {"costCenters",
                            QJsonObject{{"Dept", QJsonArray{code("D100", "Sales"),
                                                            code("D200", "Engineering")}},
                                        {"Project", QJsonArray{code("P110", "Fair", "D100"),
                                                               code("P220", "Lab", "D200")}}}}})
        .toJson();
}

class CupsAgentE2E : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::optional<QString> missing = cupstest::missingPrerequisite())
            GTEST_SKIP() << missing->toStdString();
        alice = cupstest::ensureUser(QStringLiteral("zvcupsalice"));
        bob = cupstest::ensureUser(QStringLiteral("zvcupsbob"));
        world = std::make_unique<cupstest::CupsWorld>();
        world->addQueue(QStringLiteral("Office"), QStringLiteral("queriant-owner"));
        server = std::make_unique<zvtest::PopupServerProcess>(
            e2e::binPath(QStringLiteral("zvpopupd")),
            QStringList{QStringLiteral("--scenario"),
                        world->publicFile(QStringLiteral("scenario.json"), scenario()),
                        QStringLiteral("--key-bits"), QStringLiteral("512")});
        ASSERT_GT(server->port(), 0);
        writeMachineHive(server->port());
        document = world->publicFile(QStringLiteral("report.pdf"), zvtest::PdfWithPages(3));
        screen = std::make_unique<e2e::VirtualDisplay>();
    }

    const e2e::VirtualDisplay &display() const { return *screen; }

    // The client finds zvpopupd through the server key; the agent asks the queue Office,
    // which the popup server knows as CupsCosts on 127.0.0.1.
    void writeMachineHive(int popupPort, const QByteArray &extra = {}) {
        world->publicFile(
            QStringLiteral("zorvant/machine.reg"),
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zorvant\\Popup Client\\server]\n"
            "\"ServerPort\"=\"" +
                QByteArray::number(popupPort) +
                "\"\n"
                "\"ReceiveTimeout\"=\"20\"\n\n"
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zorvant\\Popup Client\\Cups]\n"
                "\"Queues\"=\"Office\"\n\"AccountIdAnswer\"=\"Project\"\n" +
                extra +
                "\n"
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zorvant\\Popup Client\\Cups\\Queues\\Office]\n"
                "\"PrintServer\"=\"127.0.0.1\"\n\"PopupQueue\"=\"CupsCosts\"\n");
    }

    // The agents' logs (theirs and their clients') go to the test's output when it fails.
    void TearDown() override {
        for (const auto &agent : agents)
            if (HasFailure())
                std::cerr << "---- agent's log:\n" << agent->log().toStdString();
    }

    cupstest::AgentProcess *startAgent(const cupstest::TestUser &user, const QString &displayName) {
        agents.push_back(std::make_unique<cupstest::AgentProcess>(
            user, world->userEnvironment(user, displayName)));
        cupstest::AgentProcess *agent = agents.back().get();
        EXPECT_TRUE(agent->waitForLog(QStringLiteral("Started for ") + user.name));
        return agent;
    }

    // The cost center typed level by level, as a user does, then confirmed.
    void answerCostCenter(const QString &dept, const QString &project) {
        ASSERT_TRUE(display().focusClientWindow()) << "no dialog showed";
        ASSERT_TRUE(display().typeLine(dept));
        ASSERT_TRUE(display().typeLine(project));
        ASSERT_TRUE(display().xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    }

    QByteArray pageLogLine(int job) const {
        for (const QByteArray &line : world->pageLog().split('\n'))
            if (line.split(' ').value(2) == QByteArray::number(job))
                return line;
        return {};
    }

    cupstest::TestUser alice;
    cupstest::TestUser bob;
    std::unique_ptr<cupstest::CupsWorld> world;
    std::unique_ptr<zvtest::PopupServerProcess> server;
    QString document;
    std::unique_ptr<e2e::VirtualDisplay> screen;
    // Ended first: their dialogs close while the display and cupsd are still there.
    std::vector<std::unique_ptr<cupstest::AgentProcess>> agents;
};

} // namespace

TEST_F(CupsAgentE2E, AnsweredJobIsChargedReleasedAndPrinted) {
    cupstest::AgentProcess *agent = startAgent(alice, display().name());
    // A second agent of the same user leaves the work to the first.
    cupstest::AgentProcess second(alice, world->userEnvironment(alice, display().name()));
    ASSERT_TRUE(second.waitForExit(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.log().contains(QStringLiteral("Another agent runs for this user")))
        << second.log().toStdString();

    const int id =
        world->print(alice, QStringLiteral("Office"), document, QStringLiteral("report"));
    ASSERT_GT(id, 0);
    answerCostCenter(QStringLiteral("d200"), QStringLiteral("p220"));
    ASSERT_TRUE(world->waitForState(id, jsCompleted));

    EXPECT_TRUE(agent->log().contains(
        QStringLiteral("Job %1 on Office: asking zvcupsalice (3 pages, print server 127.0.0.1, "
                       "queue CupsCosts)")
            .arg(id)));
    EXPECT_TRUE(agent->waitForLog(
        QStringLiteral("Job %1 on Office: answered; job-billing set (2 levels), job-account-id "
                       "set; released")
            .arg(id)));
    // The client's own log shares the agent's standard error; the agent's lines are its own.
    const QStringList agentLines =
        agent->log()
            .split(QLatin1Char('\n'))
            .filter(QRegularExpression(QStringLiteral("^queriant-agent: ")));
    EXPECT_FALSE(agentLines.join('\n').contains(QStringLiteral("D200")))
        << "an answer reached the log";
    const QByteArray line = pageLogLine(id);
    EXPECT_TRUE(line.startsWith("Office zvcupsalice " + QByteArray::number(id) + " "))
        << line.data();
    EXPECT_TRUE(line.endsWith(" D200/P220 P220")) << line.data();
    EXPECT_EQ(world->printed().filter(QStringLiteral(".pdf")).size(), 1)
        << world->printed().join(' ').toStdString();
}

// Not answered: cancelled in the dialog, or the popup server cannot be reached (the client's
// error screen, closed with OK). Either way the job is cancelled and never charged.
TEST_F(CupsAgentE2E, UnansweredJobsAreCancelledAndNeverCharged) {
    cupstest::AgentProcess *agent = startAgent(alice, display().name());
    const int id = world->print(alice, QStringLiteral("Office"), document, QStringLiteral("draft"));
    ASSERT_GT(id, 0);
    ASSERT_TRUE(display().focusClientWindow());
    ASSERT_TRUE(display().xdotool({QStringLiteral("key"), QStringLiteral("alt+c")}));
    ASSERT_TRUE(world->waitForState(id, jsCanceled));
    EXPECT_TRUE(agent->waitForLog(QStringLiteral("Job %1 on Office: cancelled").arg(id)));

    server.reset();
    const int unreachable =
        world->print(alice, QStringLiteral("Office"), document, QStringLiteral("offline"));
    ASSERT_TRUE(display().focusClientWindow()) << "no error screen";
    ASSERT_TRUE(display().xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(world->waitForState(unreachable, jsCanceled));
    EXPECT_TRUE(pageLogLine(id).isEmpty()) << world->pageLog().data();
    EXPECT_TRUE(pageLogLine(unreachable).isEmpty());
    EXPECT_TRUE(world->printed().isEmpty());
}

// Where the administrator keeps unanswered jobs held, such a job is not asked again, also by
// the agent of the user's next session.
TEST_F(CupsAgentE2E, UnansweredJobLeftHeldIsNotAskedAgainAfterARestart) {
    writeMachineHive(server->port(), "\"OnNoAnswer\"=\"hold\"\n");
    cupstest::AgentProcess *agent = startAgent(alice, display().name());
    const int id = world->print(alice, QStringLiteral("Office"), document, QStringLiteral("later"));
    ASSERT_TRUE(display().focusClientWindow());
    ASSERT_TRUE(display().xdotool({QStringLiteral("key"), QStringLiteral("alt+c")}));
    ASSERT_TRUE(agent->waitForLog(QStringLiteral("Job %1 on Office: left held").arg(id)));
    agent->stop();

    cupstest::AgentProcess *next = startAgent(alice, display().name());
    EXPECT_TRUE(next->waitForLog(
        QStringLiteral("Job %1 on Office: its owner was asked before; left as it is").arg(id)));
    EXPECT_TRUE(world->job(id).IsHeld());
    EXPECT_FALSE(display().xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--classname"), QStringLiteral("queriant")}));
}

// The agent stopped while a dialog is open (the session ends): the dialog closes, the job stays
// held, and the agent of the next session asks it.
TEST_F(CupsAgentE2E, JobBeingAskedWhenTheAgentStopsIsAskedByTheNextOne) {
    cupstest::AgentProcess *agent = startAgent(alice, display().name());
    const int id = world->print(alice, QStringLiteral("Office"), document, QStringLiteral("again"));
    ASSERT_TRUE(display().focusClientWindow());
    agent->stop();
    EXPECT_TRUE(agent->log().contains(
        QStringLiteral("Job %1 on Office: the agent stops; the dialog is closed and the job stays "
                       "held")
            .arg(id)));
    EXPECT_TRUE(agent->log().contains(QStringLiteral("queriant-agent: Stopped")));
    EXPECT_TRUE(world->job(id).IsHeld());

    startAgent(alice, display().name());
    answerCostCenter(QStringLiteral("d100"), QStringLiteral("p110"));
    ASSERT_TRUE(world->waitForState(id, jsCompleted));
    EXPECT_TRUE(pageLogLine(id).endsWith(" D100/P110 P110")) << world->pageLog().data();
}

// Bob's job on the same queue is left to bob; and bob, claiming alice's name, can neither
// release nor charge nor cancel her job under the shipped policy, over TCP or the socket.
// Under Debian's default policy the same claim over TCP does release it.
TEST_F(CupsAgentE2E, OtherUsersJobsAreLeftAloneAndTheirOwnersCannotTouchOurs) {
    world->addQueue(QStringLiteral("Open"), QStringLiteral("default"));
    cupstest::AgentProcess *agent = startAgent(alice, display().name());
    const int bobs = world->print(bob, QStringLiteral("Office"), document, QStringLiteral("bobs"));
    const int hers =
        world->print(alice, QStringLiteral("Office"), document, QStringLiteral("hers"));
    ASSERT_GT(bobs, 0);
    ASSERT_GT(hers, 0);
    ASSERT_TRUE(agent->waitForLog(QStringLiteral("Job %1 on Office: asking").arg(hers)));

    const QString tcp = QStringLiteral("127.0.0.1:%1").arg(world->port());
    const QString job = QStringLiteral("Office-%1").arg(hers);
    const struct {
        const char *name;
        QString program;
        QStringList arguments;
        QString server;
    } attempts[] = {
        {"release over TCP", "lp", {"-U", alice.name, "-i", job, "-H", "resume"}, tcp},
        {"charge over TCP", "lp", {"-U", alice.name, "-i", job, "-o", "job-billing=BOB"}, tcp},
        {"cancel over TCP", "cancel", {"-U", alice.name, job}, tcp},
        {"release over the socket", "lp", {"-U", alice.name, "-i", job, "-H", "resume"}, {}},
    };
    for (const auto &a : attempts) {
        SCOPED_TRACE(a.name);
        const cupstest::Outcome outcome = world->runAs(bob, a.program, a.arguments, a.server);
        EXPECT_NE(outcome.exitCode, 0) << outcome.out.toStdString() << outcome.err.toStdString();
        EXPECT_TRUE(world->job(hers).IsHeld());
    }
    EXPECT_TRUE(world->job(bobs).IsHeld());
    EXPECT_FALSE(agent->log().contains(QStringLiteral("Job %1 ").arg(bobs)));

    const int open = world->print(alice, QStringLiteral("Open"), document, QStringLiteral("open"));
    const cupstest::Outcome claimed = world->runAs(
        bob, QStringLiteral("lp"),
        {QStringLiteral("-U"), alice.name, QStringLiteral("-i"),
         QStringLiteral("Open-%1").arg(open), QStringLiteral("-H"), QStringLiteral("resume")},
        tcp);
    EXPECT_EQ(claimed.exitCode, 0) << claimed.err.toStdString();
    EXPECT_TRUE(world->waitForState(open, jsCompleted));
}

TEST_F(CupsAgentE2E, JobHeldBeforeTheAgentStartsIsAskedWhenItStarts) {
    const int id = world->print(alice, QStringLiteral("Office"), document, QStringLiteral("early"));
    ASSERT_GT(id, 0);
    ASSERT_TRUE(world->job(id).IsHeld());
    startAgent(alice, display().name());
    answerCostCenter(QStringLiteral("d100"), QStringLiteral("p110"));
    ASSERT_TRUE(world->waitForState(id, jsCompleted));
    EXPECT_TRUE(pageLogLine(id).endsWith(" D100/P110 P110")) << world->pageLog().data();
}

// A job printed while the system bus is away is asked once the bus is back.
TEST_F(CupsAgentE2E, JobPrintedWhileTheBusIsAwayIsAskedWhenItIsBack) {
    cupstest::AgentProcess *agent = startAgent(alice, display().name());
    // Away only once the agent had it: a bus that never came is another case.
    ASSERT_TRUE(agent->waitForLog(QStringLiteral("Listening for new jobs on the system bus")));
    world->stopBus();
    ASSERT_TRUE(agent->waitForLog(QStringLiteral("The system bus went away")));
    const int id = world->print(alice, QStringLiteral("Office"), document, QStringLiteral("nobus"));
    ASSERT_GT(id, 0);
    world->startBus();
    ASSERT_TRUE(agent->waitForLog(QStringLiteral("The system bus is back")));
    answerCostCenter(QStringLiteral("d100"), QStringLiteral("p110"));
    ASSERT_TRUE(world->waitForState(id, jsCompleted));
}

// cupsd goes away while the dialog is open and the user answers meanwhile: the answer waits
// and is applied when cupsd is back.
TEST_F(CupsAgentE2E, AnswerGivenWhileCupsdIsAwayIsAppliedWhenItIsBack) {
    cupstest::AgentProcess *agent = startAgent(alice, display().name());
    const int id =
        world->print(alice, QStringLiteral("Office"), document, QStringLiteral("restart"));
    ASSERT_GT(id, 0);
    ASSERT_TRUE(display().focusClientWindow());
    world->stopCupsd();
    answerCostCenter(QStringLiteral("d200"), QStringLiteral("p220"));
    ASSERT_TRUE(agent->waitForLog(QStringLiteral("waits until cupsd is back")));
    world->startCupsd();
    ASSERT_TRUE(world->waitForState(id, jsCompleted));
    EXPECT_TRUE(agent->waitForLog(QStringLiteral("cupsd is back")));
    EXPECT_TRUE(pageLogLine(id).endsWith(" D200/P220 P220")) << world->pageLog().data();
}

// Someone else cancels the job while its owner is asked: the dialog closes, nothing is set.
// Without a display the agent leaves the job held.
TEST_F(CupsAgentE2E, JobCancelledByOthersClosesTheDialogAndNoDisplayKeepsItHeld) {
    cupstest::AgentProcess *agent = startAgent(alice, display().name());
    const int gone =
        world->print(alice, QStringLiteral("Office"), document, QStringLiteral("gone"));
    ASSERT_TRUE(display().focusClientWindow());
    const cupstest::Outcome cancel =
        world->runAs({QStringLiteral("root"), 0, 0}, QStringLiteral("cancel"),
                     {QStringLiteral("Office-%1").arg(gone)});
    ASSERT_EQ(cancel.exitCode, 0) << cancel.err.toStdString();
    EXPECT_TRUE(agent->waitForLog(
        QStringLiteral("Job %1 on Office was cancelled while its owner was asked").arg(gone)));
    EXPECT_TRUE(e2e::waitUntil(
        [&] {
            return !display().xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--classname"), QStringLiteral("queriant")});
        },
        10000))
        << "the dialog stayed open";
    agent->stop();

    cupstest::AgentProcess *headless = startAgent(alice, QString());
    const int id =
        world->print(alice, QStringLiteral("Office"), document, QStringLiteral("nodisplay"));
    EXPECT_TRUE(headless->waitForLog(
        QStringLiteral("Job %1 on Office: the agent's session has no display; the job stays held")
            .arg(id)));
    EXPECT_TRUE(world->job(id).IsHeld());
}
