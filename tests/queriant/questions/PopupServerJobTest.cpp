// SPDX-License-Identifier: MIT
// The popup-server job source: question sets from descriptors, registry settings, the guest
// account match, and a whole job set-up with the look-ups of the dialogs against the real
// zvpopupd on the loopback interface.
#include "PopupServerJob.h"
#include "AesUse.h"
#include "CaptureLog.h"
#include "CostCenterServices.h"
#include "LastAnswers.h"
#include "PrivateNetwork.h"
#include "SectionCodec.h"
#include "ServerJobFixture.h"
#include "TestSupport.h"
#include "ZvRegistry.h"
#include "ZvSharedSection.h"
#include "ZvUserInfo.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

namespace {

// Builds a question with only name, form type and code set. In the cost-center tests the code
// holds the category the look-ups use.
std::unique_ptr<TQuestion> question(const QString &name, const char *formType,
                                    const QString &code = QString()) {
    auto q = std::make_unique<TQuestion>();
    q->Name = name;
    q->FormType = formType;
    q->Code = code;
    return q;
}

// A level's looked-up codes or descriptions, as the question lists them.
QByteArrayList codesOf(const TQuestion &q) {
    QByteArrayList out;
    for (const TCostCenter &c : q.History)
        out.append(c.Code.toUtf8());
    return out;
}
QByteArrayList descriptionsOf(const TQuestion &q) {
    QByteArrayList out;
    for (const TCostCenter &c : q.History)
        out.append(c.Description.toUtf8());
    return out;
}

// "Name(formtype: q1 q2)" per set, for compact expectations.
QStringList describeSets(const std::vector<std::unique_ptr<TQuestionSet>> &sets) {
    QStringList out;
    for (const auto &set : sets) {
        QStringList names;
        for (const TQuestion *q : set->Questions)
            names << q->Name;
        // A set's Name and FormType are byte arrays, so they are converted from UTF-8.
        out << QStringLiteral("%1(%2: %3)")
                   .arg(QString::fromUtf8(set->Name), QString::fromUtf8(set->FormType),
                        names.join(u' '));
    }
    return out;
}

} // namespace

// BuildQuestionSets matches the logon names ignoring case and makes one Logon set when at least
// two of them are strings. Each other question gets a set of its own, except that all cost-center
// questions share one set.
TEST(BuildQuestionSets, TemplatesCostCenterSetAndOrder) {
    struct Case {
        const char *name;
        std::vector<std::pair<QString, const char *>> questions;
        QStringList expected;
    };
    const Case cases[] = {
        {"all three logon names as strings",
         {{"JobName", FormType::String},
          {"password", FormType::String},
          {"username", FormType::String}},
         {"Logon(logonform: JobName password username)"}},
        {"jobname of another type: line 4 only",
         {{"username", FormType::String},
          {"password", FormType::String},
          {"jobname", FormType::Integer}},
         {"Logon(logonform: username password)", "jobname(integerform: jobname)"}},
        {"one logon name alone builds no template set",
         {{"username", FormType::String}, {"Copies", FormType::Integer}},
         {"username(stringform: username)", "Copies(integerform: Copies)"}},
        {"cost centers share one set named after the last, placed at the first",
         {{"A", FormType::CostCenter},
          {"S", FormType::String},
          {"B", FormType::CostCenter},
          {"C", FormType::CostCenter}},
         {"C(costcenterform: A B C)", "S(stringform: S)"}},
        {"no questions", {}, {}},
    };
    // The questions are built fresh for each case from the table's name and form type.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<TQuestion>> questions;
        for (const auto &[name, type] : c.questions)
            questions.push_back(question(name, type));
        // The sets point at the questions in the questions vector, which stays alive until
        // describeSets has read them.
        const auto sets = BuildQuestionSets(questions);
        EXPECT_EQ(describeSets(sets), c.expected);
    }
}

// A descriptor's Category becomes the question's Code. SaveLastAnswer 96 gives mode 2 with the bit
// set, and 32 gives mode 1.
TEST(BuildQuestionSets, QuestionsFromDescriptors) {
    TQuestionDescriptor d;
    d.Name = QStringLiteral("PIN");
    d.FormType = QStringLiteral("stringform");
    d.DefaultAnswer = QStringLiteral("1234");
    d.Secure = true;
    d.ConfirmAnswer = true;
    d.SaveLastAnswer = 96;
    d.Category = QStringLiteral("Pins");
    const auto q = QuestionFromDescriptor(d);
    EXPECT_TRUE(q->Secure());
    EXPECT_TRUE(q->Confirm);
    EXPECT_EQ(q->SaveLastAnswerMode, 2);
    EXPECT_TRUE(q->SaveLastAnswerBit);
    EXPECT_EQ(q->Code, QStringLiteral("Pins"));
    // A new question starts unmodified, even with a default answer.
    EXPECT_FALSE(q->Modified);

    TQuestionDescriptor sql;
    sql.FormType = QStringLiteral("sqllistform");
    sql.SqlStatement = QStringLiteral("Printers");
    sql.SqlLines = {QStringLiteral("Q1"), QStringLiteral("Copies")};
    sql.SaveLastAnswer = 32;
    const auto s = QuestionFromDescriptor(sql);
    // For an SQL list the statement becomes the query and the SQL lines become its parameter
    // names.
    EXPECT_EQ(s->SqlQuery, QByteArray("Printers"));
    EXPECT_EQ(s->SqlParameters, QByteArrayList({"Q1", "Copies"}));
    EXPECT_EQ(s->SaveLastAnswerMode, 1);
}

// Settings come from the machine key, and the current user's DWORD values take their place.
TEST(PopupServerJobSettings, CurrentUserOverridesMachine) {
    zvtest::Sandbox sandbox;
    const QString key = QString::fromLatin1(PopupClientKeyName);
    const auto machine = zv::ZvRegKey::create(zv::RegRoot::LocalMachine, key);
    machine.writeDWord(QStringLiteral("FinishDialogTimeout"), 30);
    machine.writeDWord(QStringLiteral("SkipIfNotMandatory"), 1);
    machine.writeDWord(QStringLiteral("ShowChargeBalloonMessage"), 0);
    const auto user = zv::ZvRegKey::create(zv::RegRoot::CurrentUser, key);
    user.writeDWord(QStringLiteral("FinishDialogTimeout"), 10);
    user.writeString(QStringLiteral("SkipIfNotMandatory"), QStringLiteral("0"));
    user.writeDWord(QStringLiteral("KeepLastAnswersPeriod"), 600);

    // FinishDialogTimeout is read into DialogTimeout: the user's 10 wins over the machine's 30.
    // KeepLastAnswersPeriod exists for the user only.
    const TPopupClientSettings s = ReadPopupClientSettings();
    EXPECT_EQ(s.DialogTimeout, 10);
    EXPECT_TRUE(s.SkipIfNotMandatory); // the user's value has another type
    EXPECT_EQ(s.KeepLastAnswersPeriod, 600);
    // The machine's 0 turns the balloon off, since the user key has no value for it.
    EXPECT_FALSE(s.ShowChargeBalloon);

    // A fresh sandbox has nothing written, so the defaults show: no dialog timeout, and the
    // balloon on.
    zvtest::Sandbox empty;
    const TPopupClientSettings d = ReadPopupClientSettings();
    EXPECT_EQ(d.DialogTimeout, 0);
    EXPECT_TRUE(d.ShowChargeBalloon);
}

// FindLocalPrinterAddress looks through the subkeys of the local printers key for one whose
// SpoolQueue is the queue name.
TEST(PopupServerJobSettings, LocalPrinterAddressByQueue) {
    zvtest::Sandbox sandbox;
    // Empty before any subkey exists.
    EXPECT_TRUE(TPopupServerJob::FindLocalPrinterAddress(QStringLiteral("Q1")).isEmpty());
    const QString key = QString::fromLatin1(LocalPrintersKeyName);
    const auto b = zv::ZvRegKey::create(zv::RegRoot::LocalMachine, key + QStringLiteral("\\B"));
    b.writeString(QStringLiteral("SpoolQueue"), QStringLiteral("Q1"));
    b.writeString(QStringLiteral("PrintServerAddress"), QStringLiteral("10.0.0.2"));
    const auto a = zv::ZvRegKey::create(zv::RegRoot::LocalMachine, key + QStringLiteral("\\a"));
    a.writeString(QStringLiteral("SpoolQueue"), QStringLiteral("Q1"));
    a.writeString(QStringLiteral("PrintServerAddress"), QStringLiteral("10.0.0.1"));
    // Both subkeys name Q1. The result is the address under \a, although \B was written first.
    EXPECT_EQ(TPopupServerJob::FindLocalPrinterAddress(QStringLiteral("Q1")),
              QStringLiteral("10.0.0.1"));
    // The queue name is matched with case, so q1 finds nothing.
    EXPECT_TRUE(TPopupServerJob::FindLocalPrinterAddress(QStringLiteral("q1")).isEmpty());
}

// IsGuestAccountUser compares the job's user with the choices of a guest-card question, in its
// login form or its principal form.
TEST(PopupServerJobGuest, MatchesAccountAndQualifiedNames) {
    const QString login = zv::loginName();
    ASSERT_FALSE(login.isEmpty());
    // The principal name is empty where the system gives none, and the second case then expects
    // false.
    const QString principal = zv::userNameEx(zv::NameUserPrincipal).value_or(QString());
    // A login name containing a comma, at sign, hyphen, slash or backslash never matches in bare
    // form, so the first case expects false for it.
    const bool plainLogin = !login.contains(QRegularExpression(QStringLiteral("[,@\\-/\\\\]")));
    struct Case {
        const char *name;
        const char *formType;
        QByteArrayList choices;
        bool expected;
    };
    const Case cases[] = {
        {"account name, other case and blanks",
         FormType::GuestCard,
         {"nobody-else", " " + login.toUpper().toUtf8() + " "},
         plainLogin},
        {"user@host form",
         FormType::GuestCard,
         {principal.toLower().toUtf8()},
         !principal.isEmpty()},
        {"someone else", FormType::GuestCard, {"guest1", "x@y"}, false},
        {"not a guest-card job", FormType::List, {login.toUtf8()}, false},
    };
    zvtest::Sandbox sandbox;
    // One job serves all the cases. Each case builds its own manager, so the question lists stay
    // apart.
    TPopupServerJob job({QStringLiteral("SRV"), QStringLiteral("Q")});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TQuestionManager manager({QStringLiteral("SRV"), QStringLiteral("Q")});
        manager.FQuestionList.push_back(question(QStringLiteral("Guest"), c.formType));
        manager.FQuestionList.back()->Choices = c.choices;
        // Only the choices of a guest-card question count: the list-form case fails even though
        // the login name is among them.
        EXPECT_EQ(job.IsGuestAccountUser(manager), c.expected);
    }
}

// ---- A job against the real server -----------------------------------------------------------

namespace {

// The sample DMS plug-in that the Finance queue's dmsConfig loads.
const QString PluginPath = QStringLiteral(ZV_BIN_DIR "/plugins/libzvdmssample.so");

// A scenario descriptor whose prompt is its name, with an empty category unless one is given.
QJsonObject descriptor(const char *name, const char *type, const char *category = "") {
    return {{"name", name}, {"prompt", name}, {"type", type}, {"category", category}};
}

// The test server's scenario: queues with their announcements and descriptors, the remembered
// answers it accepts, cost centers with parents, recent codes, remembered combinations and one SQL
// list that echoes its parameters.
QByteArray scenario() {
    QJsonObject sqlQuestion = descriptor("Printer", "sqllist");
    sqlQuestion["default"] = "Printers";
    // Parameters of the SQL list. SqlListRefresh shows Q1 and P2 sent as they are, and
    // staticusername and Copies filled in from the job's user and the Copies answer.
    sqlQuestion["list"] = QJsonArray{"Q1", "P2", "staticusername", "Copies"};
    QJsonObject copies = descriptor("Copies", "integer");
    copies["default"] = "2";
    QJsonObject password = descriptor("password", "string");
    // Option 1 makes the password secret, as SetsUpTheJobAndPresentsTheFirstSet checks.
    password["options"] = 1;
    // Finance announces transaction 77 and options 2. The plug-in configuration gives a code for
    // the Dept and Project categories; None matches no question.
    const QJsonObject finance{
        {"transaction", 77},
        {"options", 2},
        {"group", "G"},
        {"dmsConfig", QStringLiteral("[DLL]\r\nDLL Name=%1\r\n[Codes]\r\nDept=D200\r\n"
                                     "PROJECT=P210\r\nNone=X\r\n")
                          .arg(PluginPath)},
        {"descriptors",
         QJsonArray{descriptor("username", "string"), password, descriptor("jobname", "integer"),
                    descriptor("Department", "costcenter", "Dept"),
                    descriptor("Project", "costcenter", "Project"), copies, sqlQuestion}}};
    // One cost-center entry; parent is the code of the level above and is empty at the top level.
    auto cc = [](const char *code, const char *description, const char *parent = "") {
        return QJsonObject{{"code", code}, {"description", description}, {"parent", parent}};
    };
    QJsonObject guestCard = descriptor("Card", "guestaccounts");
    // The card is mandatory, and its choices are the accounts that count as guests.
    guestCard["mandatory"] = 1;
    // A login name with a separator character only matches in a qualified form.
    guestCard["list"] = QJsonArray{"visitor@elsewhere", zv::loginName(),
                                   zv::userNameEx(zv::NameUserPrincipal).value_or(QString())};
    // In the Guest queue a guest user is asked only the card; the Comment is never presented to
    // that user.
    const QJsonObject guest{
        {"transaction", 9},
        {"group", "Guests"},
        {"descriptors", QJsonArray{guestCard, descriptor("Comment", "string")}}};
    // Remembered answers: a mandatory integer used without asking, a password, an optional
    // comment that is offered but asked.
    QJsonObject copiesAuto = descriptor("Copies", "integer");
    // Mandatory with options 96: the remembered answer is used without asking, and a remembered
    // value must still lie between 1 and 100 as an integer.
    copiesAuto["mandatory"] = 1;
    copiesAuto["options"] = 96;
    copiesAuto["max"] = 100;
    copiesAuto["min"] = 1;
    QJsonObject secret = descriptor("Password", "string");
    // Secret and remembered at the same time.
    secret["options"] = 1 | 96;
    secret["maxLength"] = 8;
    QJsonObject comment = descriptor("Comment", "string");
    comment["options"] = 32;
    comment["maxLength"] = 20;
    const QJsonObject last{{"transaction", 3},
                           {"group", "LG"},
                           {"descriptors", QJsonArray{copiesAuto, secret, comment}}};
    // LastShort shares the group LG with Last but has no Comment, so names stored by one do not
    // fit the questions of the other.
    const QJsonObject lastShort{
        {"transaction", 4}, {"group", "LG"}, {"descriptors", QJsonArray{copiesAuto, secret}}};
    // A logon whose password is not to be remembered.
    QJsonObject user = descriptor("username", "string");
    // The user name is remembered; the mandatory secret password below has no remember option.
    user["options"] = 96;
    user["maxLength"] = 20;
    QJsonObject pin = descriptor("password", "string");
    pin["options"] = 1;
    pin["mandatory"] = 1;
    const QJsonObject logon{
        {"transaction", 5}, {"group", "LOG"}, {"descriptors", QJsonArray{user, pin, copiesAuto}}};
    // Auto advance, hidden shortcuts and mandatory cost centers.
    QJsonObject options = finance;
    options["options"] = 2 | 8 | 32;
    // Options has no plug-in configuration, so its cost centers get no plug-in codes.
    options.remove("dmsConfig");
    // Under verify the server accepts remembered answers only for these name texts with exactly
    // these answer texts, with secrets sent as Removed.
    const QJsonObject root{
        {"version", 1005},
        {"queues", QJsonObject{{"Finance", finance},
                               {"Options", options},
                               {"Guest", guest},
                               {"Last", last},
                               {"LastShort", lastShort},
                               {"Logon", logon}}},
        {"verify",
         QJsonObject{
             {"rule", "match"},
             {"accepted", QJsonObject{{"Copies\rPassword\rComment\r", "4\rRemoved\rhi\r"},
                                      {"username\rpassword\rCopies\r", "bob\rRemoved\r7\r"}}}}},
        {"costCenters",
         QJsonObject{
             {"Dept",
              QJsonArray{cc("D100", "Sales"), cc("D200", "Engineering"), cc("ACME1", "Acme")}},
             {"Project", QJsonArray{cc("P210", "Compiler", "D200"), cc("P110", "Fair", "D100")}},
             {"One", QJsonArray{cc("X1", "Only")}},
             {"Two", QJsonArray{cc("Y1", "Under X1", "X1")}}}},
        {"recentCodes", QJsonObject{{"alice", QJsonObject{{"Dept", QJsonArray{"D200"}}}}}},
        {"lastAnswers",
         QJsonObject{
             {"alice",
              QJsonObject{{"Dept", QJsonObject{{"categories", QJsonArray{"Dept", "Project"}},
                                               {"combinations",
                                                QJsonArray{QJsonArray{"D200", "P210"},
                                                           QJsonArray{"D100", "P110"}}}}}}}}},
        {"sql", QJsonObject{{"Printers", QJsonObject{{"rows", QJsonArray{"Printer 1"}},
                                                     {"echoParameters", true}}}}}};
    return QJsonDocument(root).toJson();
}

// Every test starts with the scenario server running, unless the base fixture skipped.
class ServerJobTest : public zvtest::ServerJobFixture {
protected:
    void SetUp() override {
        ServerJobFixture::SetUp();
        if (!IsSkipped())
            startServer(scenario());
    }

    // A job section as the component that holds the job writes it; a manager for it.
    void startJob(const QByteArray &queue, const QByteArray &document = "report.pdf") {
        // The hooks are set before Start, because a job may present its first set or finish inside
        // Start.
        makeManager(queue, document, 3, &serverJob);
        manager->OnPresentQuestionSet = [this](TQuestionManager &, TQuestionSet &set,
                                               TWizardDirection) { presented << set.Name; };
        manager->OnActivity = [this](TQuestionManager &) { ++activity; };
        // Calls finishedHook, so a test can change what happens at the end without replacing the
        // manager's handler; an empty hook does nothing.
        manager->OnFinished = [this](TQuestionManager &m) {
            if (finishedHook)
                finishedHook(m);
        };
        manager->Start();
    }
    TPopupServerJob &job() { return *serverJob; }

    TPopupServerJob *serverJob = nullptr; // owned by the manager
    QByteArrayList presented;
    int activity = 0;
    // Runs when the job finishes, also when it finishes inside Start.
    std::function<void(TQuestionManager &)> finishedHook;
};

} // namespace

// Finance gives a Logon set of the two string logon names, a set for jobname as an integer, and
// one cost-center set named Project at Department's place. Only the first set has been presented
// so far.
TEST_F(ServerJobTest, SetsUpTheJobAndPresentsTheFirstSet) {
    startJob("Finance");
    EXPECT_EQ(describeSets(manager->FQuestionSetList),
              QStringList({"Logon(logonform: username password)", "jobname(integerform: jobname)",
                           "Project(costcenterform: Department Project)",
                           "Copies(integerform: Copies)", "Printer(sqllistform: Printer)"}));
    EXPECT_EQ(presented, QByteArrayList({"Logon"}));
    EXPECT_EQ(manager->FTransactionNumber, 77);
    // Finance's options make the dialogs single-click.
    EXPECT_TRUE(manager->SingleClick());
    EXPECT_EQ(manager->FQueueName, QStringLiteral("Finance"));
    EXPECT_TRUE(q(QStringLiteral("password")).Secure());
    // The plug-in's codes go to the first question of that category, ignoring case.
    EXPECT_EQ(q(QStringLiteral("Department")).DmsValue, QByteArray("D200"));
    EXPECT_EQ(q(QStringLiteral("Project")).DmsValue, QByteArray("P210"));
    // INITNEWJOB carries workstation, the client's address, queue, user and document, in that
    // order.
    EXPECT_EQ(requests("received INITNEWJOB [WS1|127.0.0.1|Finance|alice|report.pdf]"), 1);
    EXPECT_EQ(job().Protocol().ConnectRetries, 3);
    EXPECT_EQ(job().Protocol().TimeOut, 10);
}

// The server's refusal of the queue reaches the caller as an exception out of Start.
TEST_F(ServerJobTest, UnknownQueueFailsTheStart) {
    try {
        startJob("Nope");
        FAIL() << "no error";
    } catch (const zv::ZvError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Print Queue not found"));
    }
    // Depending on where it failed, the manager was never made or is still busy.
    EXPECT_TRUE(manager == nullptr || manager->Busy());
}

// LoadHistory and SearchCostCenters fill a question's History and GridHeader from the server.
TEST_F(ServerJobTest, CostCenterHistoryAndSearch) {
    startJob("Finance");
    TQuestion &dept = q(QStringLiteral("Department"));
    TQuestion &project = q(QStringLiteral("Project"));
    const int before = activity;
    manager->LoadHistory(dept, nullptr);
    EXPECT_EQ(codesOf(dept), QByteArrayList({"D200"}));
    EXPECT_EQ(descriptionsOf(dept), QByteArrayList({"Engineering"}));
    EXPECT_EQ(dept.GridHeader, QByteArray("Most recent Dept selections"));
    // The second call sends nothing, as the log count shows, but still reports activity: two
    // calls, two activity signals.
    manager->LoadHistory(dept, nullptr); // cached
    EXPECT_EQ(requests("received LISTRECENTUSERCODES [alice|Dept||25]"), 1);
    EXPECT_EQ(activity - before, 2);

    struct Case {
        QString search;
        QByteArray sent;
        QByteArray header;
        QByteArrayList codes;
    };
    // Each * goes out as %, and the header keeps the user's text. A text without a wildcard is
    // sent bare while the header shows a * after it, so acme finds nothing and ac*e* finds ACME1.
    const Case cases[] = {
        {QStringLiteral("acme"), "acme", "Dept entries matching: acme*", {}},
        {QStringLiteral("ac*e*"), "ac%e%", "Dept entries matching: ac*e*", {"ACME1"}},
        {QStringLiteral("d2*"), "d2%", "Dept entries matching: d2*", {"D200"}},
        {QString(), "", "All Dept entries", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        // Clearing first makes each case's codes come from its own search only.
        dept.ClearLookupLists();
        manager->SearchCostCenters(dept, c.search, nullptr);
        EXPECT_EQ(dept.GridHeader, c.header);
        EXPECT_EQ(requests("received FINDUSERCODES [alice|Dept|" + c.sent + "||100]"), 1);
        // The codes of the empty search are not checked.
        if (!c.search.isEmpty()) {
            EXPECT_EQ(codesOf(dept), c.codes);
        }
    }
    // The previous level's answer is the parent.
    dept.SetAnswer(QStringLiteral("D200"));
    // The request carries D200 as parent, so only P210 comes back and not P110, which is under
    // D100.
    manager->SearchCostCenters(project, QStringLiteral("*"), &dept);
    EXPECT_EQ(codesOf(project), QByteArrayList({"P210"}));

    // A new user forgets every look-up result.
    manager->SetUserName(QStringLiteral("bob"));
    EXPECT_EQ(manager->GetUserName(), QStringLiteral("bob"));
    // The History that the search above filled is gone.
    EXPECT_TRUE(project.History.isEmpty());
    // An empty name falls back to the job's own user.
    manager->SetUserName(QString());
    EXPECT_EQ(manager->GetUserName(), QStringLiteral("alice"));
}

// CheckCostCenters fills in levels that have only one code. NoCostCentersAvailable tells whether
// the first level offers any code at all.
TEST_F(ServerJobTest, SingleCodeCheckAndNoCostCenters) {
    startJob("Finance");
    auto one = question(QStringLiteral("L1"), FormType::CostCenter, QStringLiteral("One"));
    auto two = question(QStringLiteral("L2"), FormType::CostCenter, QStringLiteral("Two"));
    TQuestionSet single;
    single.Add(one.get());
    single.Add(two.get());

    // Passed true, it reports success without filling any answer.
    EXPECT_TRUE(manager->CheckCostCenters(single, true));
    EXPECT_TRUE(one->GetAnswer().isEmpty());
    // Passed false, it fills One's only code, then Two's only code under X1 along with its
    // description.
    EXPECT_TRUE(manager->CheckCostCenters(single, false));
    EXPECT_EQ(one->GetAnswer(), QStringLiteral("X1"));
    EXPECT_EQ(two->GetAnswer(), QStringLiteral("Y1"));
    EXPECT_EQ(two->AnswerDescription, QByteArray("Under X1"));
    // The second level is asked with the first level's answer as parent and a limit of 2, enough
    // to tell one code from several.
    EXPECT_EQ(requests("received FINDUSERCODES [alice|Two|%|X1|2]"), 1);

    // Set 2 is the Department and Project set.
    TQuestionSet &costSet = *manager->QuestionSet(2);
    const int before = requests("received FINDUSERCODES");
    // Dept has three codes, so the check stops after one request and returns false.
    EXPECT_FALSE(manager->CheckCostCenters(costSet, false));
    EXPECT_EQ(requests("received FINDUSERCODES") - before, 1);

    // Asks for one code of the first level. The Empty category has none, and a set without
    // questions gives false.
    EXPECT_FALSE(manager->NoCostCentersAvailable(costSet));
    EXPECT_EQ(requests("received FINDUSERCODES [alice|Dept|%||1]"), 1);
    auto none = question(QStringLiteral("L0"), FormType::CostCenter, QStringLiteral("Empty"));
    TQuestionSet empty;
    empty.Add(none.get());
    EXPECT_TRUE(manager->NoCostCentersAvailable(empty));
    EXPECT_FALSE(manager->NoCostCentersAvailable(TQuestionSet()));
}

// The job announcement sets the options the dialogs read from the manager.
TEST_F(ServerJobTest, JobOptionsComeFromTheJobAnnouncement) {
    // The options expected for each queue: Finance's announcement gives auto advance; Options adds
    // hidden shortcuts and mandatory cost centers.
    TJobOptions finance;
    finance.AutoAdvance = true;
    finance.LastAnswersAllowed = true; // always, whatever the server says
    TJobOptions options = finance;
    options.HideShortcuts = true;
    options.CostCenterMandatory = true;
    for (const auto &[queue, expected] :
         {std::pair{QByteArray("Finance"), finance}, std::pair{QByteArray("Options"), options}}) {
        SCOPED_TRACE(queue.toStdString());
        // startJob replaces the manager, so each pass looks at its own job.
        startJob(queue);
        EXPECT_TRUE(manager->JobOptions() == expected);
        EXPECT_EQ(manager->SingleClick(), expected.AutoAdvance);
    }
    // The shortcut store is the job's.
    EXPECT_EQ(&manager->ShortCutManager(), &job().ShortCutManager());
    // Mandatory cost centers: the user is never without one, and the server is not asked.
    const int before = requests("received FINDUSERCODES");
    // The count is unchanged: no FINDUSERCODES was sent.
    EXPECT_FALSE(manager->NoCostCentersAvailable(*manager->QuestionSet(2)));
    EXPECT_EQ(requests("received FINDUSERCODES"), before);
}

TEST_F(ServerJobTest, RecentCombinationsAreAskedOncePerUser) {
    startJob("Finance");
    const TQuestionSet &costSet = *manager->QuestionSet(2);
    // Each combination holds one code per category, with descriptions taken from the cost centers.
    const TCostCenterHistory history = manager->ListLastAnswers(costSet);
    EXPECT_EQ(history.CountCombinations, 2);
    EXPECT_EQ(history.CountCategories, 2);
    ASSERT_EQ(history.History.size(), 2);
    EXPECT_EQ(history.History[0], TCostCenterList({{"D200", "Engineering"}, {"P210", "Compiler"}}));
    EXPECT_EQ(history.History[1], TCostCenterList({{"D100", "Sales"}, {"P110", "Fair"}}));
    // The second call comes from the cache, as the single request below shows.
    EXPECT_EQ(manager->ListLastAnswers(costSet).History, history.History);
    EXPECT_EQ(requests("received LISTLASTANSWERS [alice|Dept|25]"), 1);

    // Another user has combinations of his own.
    manager->SetUserName(QStringLiteral("bob"));
    // The scenario has no combinations for bob, and a new request goes out for him.
    EXPECT_TRUE(manager->ListLastAnswers(costSet).History.isEmpty());
    EXPECT_EQ(requests("received LISTLASTANSWERS [bob|Dept|25]"), 1);
}

TEST_F(ServerJobTest, SqlListRefresh) {
    startJob("Finance");
    TQuestion &printer = q(QStringLiteral("Printer"));
    // An answer given before the refresh is kept when it is still among the new choices.
    printer.SetAnswer(QStringLiteral("Printer 1"));
    manager->RefreshSqlList(&printer);
    // Q1 and P2 go out unchanged; staticusername becomes alice and Copies becomes its answer 2,
    // joined by a CR.
    EXPECT_EQ(requests("received GETSQLLIST [Printers|Q1|P2|alice\r2]"), 1);
    EXPECT_EQ(printer.Choices, QByteArrayList({"<none>", "Printer 1", "alice", "2"}));
    EXPECT_EQ(printer.GetAnswer(), QStringLiteral("Printer 1"));

    // A changed parameter answer clears the list's own answer.
    q(QStringLiteral("Copies")).SetAnswer(QStringLiteral("5"));
    // Copies now answers 5, which changes what is sent, so the list's answer is cleared.
    manager->RefreshSqlList(&printer);
    EXPECT_TRUE(printer.GetAnswer().isEmpty());

    const int before = activity;
    // Without a question the call only reports activity.
    manager->RefreshSqlList(nullptr);
    EXPECT_EQ(activity - before, 1);

    auto errorOf = [&](TQuestion *question) {
        try {
            manager->RefreshSqlList(question);
        } catch (const zv::ZvError &e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    };
    EXPECT_EQ(errorOf(&q(QStringLiteral("Copies"))),
              QStringLiteral("Question is not of type dtSQLList. Can not refresh SQL data"));
    auto bare = question(QStringLiteral("S"), FormType::SqlList);
    // A question with no parameter names is refused.
    EXPECT_EQ(errorOf(bare.get()),
              QStringLiteral("SQL Question Parameters returned with missing parameters"));
    // An entry that names neither a question nor a static value is refused, and the message names
    // the entry.
    bare->SqlParameters = {"Q1", "P2", "staticworkstn", "Missing"};
    EXPECT_EQ(errorOf(bare.get()),
              QStringLiteral("Parameter from Question for Missing is not found"));
    // One line only: the names start at the second line.
    bare->SqlQuery = "Printers";
    bare->Mandatory = true;
    bare->SqlParameters = {"Q1", "staticspoolqueue", "staticjobname"};
    EXPECT_EQ(errorOf(bare.get()), QStringLiteral("(no error)"));
    EXPECT_EQ(requests("received GETSQLLIST [Printers|Q1|staticspoolqueue|report.pdf]"), 1);
    bare->SqlParameters = {"Q1"};
    EXPECT_EQ(errorOf(bare.get()), QStringLiteral("(no error)"));
    // A single entry echoes nothing, so the only choice is the row.
    EXPECT_EQ(bare->Choices, QByteArrayList({"Printer 1"}));
}

// A shortcut's codes and the current answers are checked level by level against the cost centers
// the server offers.
TEST_F(ServerJobTest, ShortcutAndSelectionChecks) {
    startJob("Finance");
    TQuestionSet &costSet = *manager->QuestionSet(2);
    struct Case {
        const char *name;
        QByteArrayList codes;
        QString error;
        QByteArrayList descriptions;
    };
    // p210 is accepted regardless of case and gets its description. P110 is under D100, not D200.
    // A missing level leaves the code in the message empty.
    const Case cases[] = {
        {"both levels available", {"D200", "p210"}, QString(), {"Engineering", "Compiler"}},
        {"second level not under the first",
         {"D200", "P110"},
         QStringLiteral("Mine is incorrect. The Cost Center P110 for Project is not available."),
         {}},
        {"missing level",
         {"D200"},
         QStringLiteral("Mine is incorrect. The Cost Center  for Project is not available."),
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TShortCutDef shortcut;
        shortcut.SetName("Mine");
        shortcut.SetCodes(c.codes);
        QString error;
        try {
            job().ShortCutManager().ValidateShortcut(shortcut, costSet);
        } catch (const zv::ZvError &e) {
            error = e.message();
        }
        EXPECT_EQ(error, c.error);
        if (c.error.isEmpty()) {
            EXPECT_EQ(shortcut.Descriptions(), c.descriptions);
        }
    }
    // The second level is looked up with its code as typed, the first level's code as parent, and
    // a limit of 25.
    EXPECT_EQ(requests("received FINDUSERCODES [alice|Project|p210|D200|25]"), 1);

    // P210 under D100 is refused; after the change to D200 the same selection passes.
    q(QStringLiteral("Department")).SetAnswer(QStringLiteral("D100"));
    q(QStringLiteral("Project")).SetAnswer(QStringLiteral("P210"));
    try {
        manager->ValidateSelection(costSet);
        FAIL() << "no error";
    } catch (const zv::ZvError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Selection is incorrect. The Cost Center P210 for "
                                              "Project is not available."));
    }
    q(QStringLiteral("Department")).SetAnswer(QStringLiteral("D200"));
    EXPECT_NO_THROW(manager->ValidateSelection(costSet));
}

TEST_F(ServerJobTest, ReturnsTheAnswersIntoTheJobSection) {
    zvtest::ScopedEnv session{"XDG_SESSION_ID", "4"};
    startJob("Finance");
    // One answer per question in list order: username, password, jobname, Department, Project,
    // Copies, Printer.
    const QStringList answers{"bob", "s3cret", "5", "D200", "P210", "2", "Printer 1"};
    for (int i = 0; i < manager->QuestionCount(); ++i)
        manager->Question(i)->SetAnswer(answers[i]);
    manager->ReturnAnswers();
    // The header holds workstation, user, document and "3". The name and answer pairs follow, with
    // each cost center as CC_Static and its category and code joined by a CR.
    const QByteArray expected =
        EncodeAnswerRecord({"WS1", "alice", "report.pdf", "3"},
                           {"username", "bob", "password", "s3cret", "jobname", "5", "CC_Static",
                            "Dept\rD200", "CC_Static", "Project\rP210", "Copies", "2", "Printer",
                            "Printer 1", "StaticNotifyIP", "127.0.0.1:S4"},
                           QByteArray());
    // Only as many bytes as the expected record are read from the start of the section.
    EXPECT_EQ(setup->sectionBytes(expected.size()), expected);
    // The response is recorded after the answers are returned.
    manager->RecordResponse(rkAnswered);
}

TEST_F(ServerJobTest, GuestAccountUserIsAskedOnlyTheGuestCard) {
    zvtest::ScopedEnv session{"XDG_SESSION_ID", "0"};
    startJob("Guest");
    bool finished = false;
    // Replaced after Start, which for this job stops at the card set.
    manager->OnFinished = [&](TQuestionManager &m) {
        finished = true;
        m.ReturnAnswers();
    };
    EXPECT_EQ(presented, QByteArrayList({"Card"}));
    EXPECT_TRUE(manager->FGuestMode);
    manager->Question(0)->SetAnswer(QStringLiteral("CARD-17"));
    // Moving on from the card ends the job; Comment is never presented.
    manager->NextSet();
    EXPECT_TRUE(finished);
    EXPECT_EQ(presented, QByteArrayList({"Card"}));
    // The card answer takes the user's place in the header. There are no question pairs, only the
    // notify entry for session 0.
    const QByteArray expected = EncodeAnswerRecord(
        {"WS1", "CARD-17", "report.pdf", "3"}, {"StaticNotifyIP", "127.0.0.1:S0"}, QByteArray());
    EXPECT_EQ(setup->sectionBytes(expected.size()), expected);
}

// Without server settings the job uses port 28203, a timeout of 20000 and 3 retries.
TEST(PopupServerJobConnection, DefaultsWithoutServerSettings) {
    zvtest::Sandbox sandbox;
    // Nothing listens on the default port in a network of the test's own, whatever the
    // machine runs.
    const zvtest::PrivateNetwork network;
    // Skips only when the test has no network of its own and port 28203 is in use on the loopback
    // interface.
    if (!network.active() && !zvtest::PrivateNetwork::loopbackPortFree(28203))
        GTEST_SKIP() << "port 28203 is taken here and " << network.failure().toStdString();
    // Two parameters: the first is the print server, so it is the host.
    const QStringList parameters{QStringLiteral("127.0.0.1"), QStringLiteral("Q")};
    // With two parameters, the first is the print server and becomes the host.
    auto source = std::make_unique<TPopupServerJob>(parameters);
    TPopupServerJob &job = *source;
    // The manager now owns the job; the job reference stays valid while the manager lives.
    TQuestionManager manager(parameters, std::move(source));
    try {
        manager.Start();
        FAIL() << "connected";
    } catch (const zv::ZvError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Failed to connect to host 127.0.0.1 on port 28203"));
    }
    // Read after the failure, these values show the defaults were used for the attempt.
    EXPECT_EQ(job.Protocol().Port, 28203);
    EXPECT_EQ(job.Protocol().TimeOut, 20000);
    EXPECT_EQ(job.Protocol().ConnectRetries, 3);
}

// ---- Last answers ----------------------------------------------------------------------------

namespace {

// Questions 1 and 3 are secret; question 1 is to be remembered (pre-filled), question 3 not.
std::vector<std::unique_ptr<TQuestion>> namedQuestions(const QStringList &names,
                                                       const QStringList &lastAnswers) {
    std::vector<std::unique_ptr<TQuestion>> list;
    for (qsizetype i = 0; i < names.size(); ++i) {
        list.push_back(question(names[i], FormType::String));
        list.back()->SetSecure(i == 1 || i == 3);
        list.back()->SaveLastAnswerMode = i == 1 ? 1 : 0;
        // The current answer gets a "!" so it differs from the last answer, and the expectations
        // show which one each function reads.
        list.back()->SetAnswer(lastAnswers[i] + QStringLiteral("!"));
        list.back()->SetLastAnswer(lastAnswers[i]);
    }
    return list;
}

} // namespace

TEST(LastAnswerTexts, NamesAnswersAndTheVerificationText) {
    TAesUse::Init();
    const auto list =
        namedQuestions({"Copies", " PassWord ", "Comment", "PIN"}, {"4", "pw", "", "1234"});
    // Each name ends with a CR, and blanks are kept.
    EXPECT_EQ(GetQuestionNames(list), QByteArray("Copies\r PassWord \rComment\rPIN\r"));
    // A secret that is not to be remembered is not stored, nor sent to be checked.
    EXPECT_EQ(GetAnswers(list), QByteArray("4!\rpw!\r!\r\r"));
    // Both secrets appear as Removed, remembered or not; the empty Comment stays empty.
    EXPECT_EQ(GetLastAnswersForVerify(list), QByteArray("4\rRemoved\r\rRemoved\r"));
    EXPECT_EQ(GetQuestionNames({}), QByteArray());
    // Only question 1 is to be remembered, so this list is not fully remembered; an empty list
    // counts as fully remembered.
    EXPECT_FALSE(AllAnswersRemembered(list));
    EXPECT_TRUE(AllAnswersRemembered({}));
}

// A CR or an LF ends a line, a CR LF leaves an empty line between, no empty line follows a final
// break, and an empty text gives no lines.
TEST(LastAnswerTexts, SplitsStoredAnswersIntoLines) {
    const struct {
        const char *name;
        QByteArray text;
        QByteArrayList lines;
    } cases[] = {
        {"each answer ends with CR", "4\rpw\r\r", {"4", "pw", ""}},
        {"no break at the end", "a\rb", {"a", "b"}},
        {"LF alone ends a line", "a\nb\r", {"a", "b"}},
        {"CR LF leaves an empty line", "a\r\nb\r", {"a", "", "b"}},
        {"empty text", "", {}},
        {"one break", "\r", {""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitAnswerLines(c.text), c.lines);
    }
}

namespace {

// Each test gets a prior-jobs section and SkipDialogTimeout 60 with CheckDocNames 0, under which a
// run right after another counts as a further part of it.
class LastAnswersTest : public ServerJobTest {
protected:
    void SetUp() override {
        ServerJobTest::SetUp();
        // Returns early when the base skipped or could not start the server.
        if (IsSkipped() || HasFatalFailure())
            return;
        // As velkor leaves it: the section outlives the runs of the client.
        zv::ZvSharedSection::create(PriorJobsSectionName(), 0600);
        // Section mode 0600, as velkor gives it.
        setMultipart(60, 0);
    }
    void TearDown() override {
        // The manager is released first, before the section it may still use is removed.
        manager.reset();
        zv::ZvSharedSection::unlink(PriorJobsSectionName());
        ServerJobTest::TearDown();
    }

    static void setMultipart(quint32 skipDialogTimeout, quint32 checkDocNames) {
        const auto key = zv::ZvRegKey::create(zv::RegRoot::LocalMachine,
                                              QString::fromLatin1(PopupClientKeyName));
        key.writeDWord(QStringLiteral("SkipDialogTimeout"), skipDialogTimeout);
        key.writeDWord(QStringLiteral("CheckDocNames"), checkDocNames);
    }

    // One run of the client: the job starts; when it waits for the user, the answers are given
    // and the user finishes (or cancels) it. The run ends with the manager.
    void run(const QStringList &answers, int response = rkAnswered,
             const QByteArray &document = "report.pdf", const QByteArray &queue = "Last") {
        // Clears what the last run noted, so each run's checks see only its own results.
        presented.clear();
        finishedWith.clear();
        lastComment.clear();
        // At the finish the hook notes the answers and records an answered response.
        finishedHook = [this](TQuestionManager &m) {
            for (const auto &q : m.FQuestionList)
                finishedWith << q->GetAnswer();
            m.RecordResponse(rkAnswered);
        };
        startJob(queue, document);
        // The flags are copied here, before the manager is released at the end of the run.
        multipart = manager->FMultipartPrintJob;
        available = manager->FLastAnswersAvailable;
        expired = manager->FLastAnswersExpired;
        // When the job is no longer busy it finished inside Start with the remembered answers, and
        // no answer is set.
        if (manager->Busy()) {
            // The first question of the last set, Comment in the Last queue; its last answer shows
            // what was offered.
            if (const TQuestion *comment = manager->FQuestionSetList.back()->First())
                lastComment = comment->GetLastAnswer();
            for (int i = 0; i < manager->QuestionCount() && i < answers.size(); ++i)
                manager->Question(i)->SetAnswer(answers[i]);
            // Finish runs OnFinished; for any other response the response is recorded before the
            // cancel.
            if (response == rkAnswered) {
                manager->Finish();
            } else {
                manager->RecordResponse(response);
                manager->Cancel();
            }
        }
        // Releasing the manager ends the run, so the next run is a new client.
        manager.reset();
    }

    // A run that is not a further part of the one before, so that its dialogs ask.
    void runAsked(const QStringList &answers, int response = rkAnswered,
                  const QByteArray &queue = "Last") {
        setMultipart(0, 0);
        run(answers, response, "report.pdf", queue);
        setMultipart(60, 0);
    }

    // Returns the stored prior job for the client's address and the group LG, or an empty one.
    TPrintJobDetails entry() {
        TPrintJobList list;
        list.LoadPrintJobs();
        TPrintJobDetails *found = list.FindPriorPrintJob("127.0.0.1", "LG");
        return found ? std::move(*found) : TPrintJobDetails();
    }

    // Captures the log lines that the tests search.
    zvtest::CaptureLog log;
    QStringList finishedWith;
    bool multipart = false;
    bool available = false;
    bool expired = false;
    QString lastComment;
};

} // namespace

TEST_F(LastAnswersTest, FurtherPartOfAJobFinishesWithTheLastAnswersUnasked) {
    // The first run is asked, and its answers are stored in the section.
    run({"4", "pw1", "hi"});
    const TPrintJobDetails first = entry();
    EXPECT_EQ(first.LastQuestions, QByteArray("Copies\rPassword\rComment\r"));
    EXPECT_EQ(first.GetLastAnswers(), QByteArray("4\rpw1\rhi\r"));
    EXPECT_EQ(first.LastUserResponse, rkAnswered);
    EXPECT_EQ(first.DocName, QByteArray("report.pdf"));

    // No answers are given; the job finishes with the stored ones.
    run({});
    EXPECT_TRUE(multipart);
    EXPECT_TRUE(available);
    EXPECT_TRUE(presented.isEmpty());
    // These are the first run's answers, the password included.
    EXPECT_EQ(finishedWith, QStringList({"4", "pw1", "hi"}));
    EXPECT_TRUE(log.has(QStringLiteral("FMultipartPrintJob=TRUE")));
    // The server accepted the verification text only with the password left out.
    EXPECT_EQ(requests("received VERIFYLASTANSWERS [WS1|127.0.0.1|Last|127.0.0.1,Last|alice|"
                       "report.pdf|Copies\rPassword\rComment\r|<answers not logged>]"),
              1);
    EXPECT_TRUE(log.has(
        QStringLiteral("SaveLastAnswers - AnswerStr: <Data removed for security reasons>")));
    // The password appears nowhere in the log.
    EXPECT_FALSE(log.mentions(QStringLiteral("pw1")));
}

// A password the server did not ask to be remembered stayed in the shared store until the next
// reboot: now its place there is empty, the other answers are still remembered and checked,
// and a further part of the job asks for the password again.
TEST_F(LastAnswersTest, ASecretThatIsNotToBeRememberedNeverReachesTheStore) {
    // In Logon the password is secret and has no remember option.
    run({"bob", "s3cret", "7"}, rkAnswered, "report.pdf", "Logon");
    TPrintJobList list;
    list.LoadPrintJobs();
    const TPrintJobDetails *stored = list.FindPriorPrintJob("127.0.0.1", "LOG");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->LastQuestions, QByteArray("username\rpassword\rCopies\r"));
    // The password's place in the stored answers is empty.
    EXPECT_EQ(stored->GetLastAnswers(), QByteArray("bob\r\r7\r"));
    // The whole section is searched, not just this entry.
    EXPECT_FALSE(zv::ZvSharedSection::open(PriorJobsSectionName())->readAll().contains("s3cret"));

    // A further part of the job asks for the password again, so Logon is presented.
    run({"bob", "again", "7"}, rkAnswered, "report.pdf", "Logon");
    EXPECT_TRUE(multipart);
    EXPECT_TRUE(available) << qPrintable(log.lines.join(u'\n'));
    EXPECT_EQ(presented, QByteArrayList({"Logon"}));
    EXPECT_EQ(finishedWith, QStringList({"bob", "again", "7"}));
    EXPECT_EQ(requests("received VERIFYLASTANSWERS [WS1|127.0.0.1|Logon|127.0.0.1,Logon|alice|"
                       "report.pdf|username\rpassword\rCopies\r|<answers not logged>]"),
              1);
}

// In each case one thing changes after a first answered run. The second run then presents Copies,
// and the log says why.
TEST_F(LastAnswersTest, JobsThatAreAskedAgain) {
    const struct {
        const char *name;
        std::function<void()> before;
        QByteArray document;
        bool multipart;
        bool available;
        QString logged;
    } cases[] = {
        {"another document with CheckDocNames on", [] { setMultipart(60, 1); }, "other.pdf", false,
         true, "Previous Doc Name: other.pdf"},
        {"the previous job was cancelled", [this] { runAsked({}, rkCancelled); }, "report.pdf",
         true, true, "LastUserResponse: 0"},
        {"no SkipDialogTimeout: one value alone is not read",
         [] {
             // Once SkipDialogTimeout is deleted, the multipart settings are not read, so the run
             // is not a further part.
             zv::ZvRegKey::create(zv::RegRoot::LocalMachine,
                                  QString::fromLatin1(PopupClientKeyName))
                 .deleteValue(QStringLiteral("SkipDialogTimeout"));
         },
         "report.pdf", false, true,
         "Multipart registry key read failed: Value \"SkipDialogTimeout\" is missing or not a "
         "DWORD"},
        {"the server refuses the remembered answers",
         [this] {
             // "5" makes "5\rRemoved\rhi\r", which the scenario does not accept, unlike
             // "4\rRemoved\rhi\r".
             runAsked({"5", "pw1", "hi"});
         },
         "report.pdf", true, false, "CheckLastAnswers failed, error:Last answers are not valid."},
        {"a remembered answer no longer fits its question",
         [this] {
             // "x" is not an integer, so the remembered answer fails the Copies question.
             runAsked({"x", "pw1", "hi"});
         },
         "report.pdf", true, false,
         "CheckLastAnswers failed, error:The answer for this question must be an integer "
         "value."},
        {"other questions in the same group",
         [this] {
             // LastShort stores the names Copies and Password in the same group LG, which no
             // longer match Last's three questions.
             runAsked({"4", "pw"}, rkAnswered, "LastShort");
         },
         "report.pdf", true, false,
         "CheckLastAnswers failed, error:The names of last questions do not match the current "
         "questions"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh section for each case, so no case sees the entries of the one before.
        zv::ZvSharedSection::unlink(PriorJobsSectionName());
        zv::ZvSharedSection::create(PriorJobsSectionName(), 0600);
        setMultipart(60, 0);
        run({"4", "pw1", "hi"});
        c.before();
        log.lines.clear();
        // The second run has other answers and the case's document.
        run({"4", "pw2", "ho"}, rkAnswered, c.document);
        EXPECT_EQ(multipart, c.multipart);
        EXPECT_EQ(available, c.available);
        EXPECT_EQ(presented, QByteArrayList({"Copies"}));
        EXPECT_TRUE(log.has(c.logged)) << qPrintable(log.lines.join(u'\n'));
        // What was remembered is offered to the dialogs even when it cannot be used at once.
        if (c.available) {
            // The Comment offered is the first run's answer, even when the run had to ask.
            EXPECT_EQ(lastComment, QStringLiteral("hi"));
        }
    }
}

TEST_F(LastAnswersTest, AnExpiredPeriodForgetsTheAnswers) {
    const auto key =
        zv::ZvRegKey::create(zv::RegRoot::LocalMachine, QString::fromLatin1(PopupClientKeyName));
    // A period of 300 for keeping last answers.
    key.writeDWord(QStringLiteral("KeepLastAnswersPeriod"), 300);
    run({"4", "pw1", "hi"});
    {
        // The first job answered ten minutes ago.
        TPrintJobList list;
        list.LoadPrintJobs();
        // JobReceived counts in days, so 600 / 86400 moves it back ten minutes, past the period of
        // 300.
        list.Item(0).JobReceived -= 600.0 / 86400.0;
        list.SavePrintJobs();
    }
    run({"4", "pw2", "ho"});
    EXPECT_TRUE(expired);
    EXPECT_FALSE(multipart);
    EXPECT_FALSE(available);
    EXPECT_TRUE(lastComment.isEmpty());
    EXPECT_EQ(presented, QByteArrayList({"Copies"}));
    // The second job's answers are remembered in place of the forgotten ones.
    EXPECT_EQ(entry().GetLastAnswers(), QByteArray("4\rpw2\rho\r"));
}

// ApplyLastAnswers compares counts before it applies anything: "1\r2\r" gives 2 answers against
// the Last queue's 3 questions.
TEST_F(LastAnswersTest, ApplyingChecksTheCountFirst) {
    startJob("Last");
    try {
        job().ApplyLastAnswers(*manager, "1\r2\r");
        FAIL() << "applied";
    } catch (const zv::ZvError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The number of last answers(2) is not equal than the "
                                              "number of current questions(3)."));
    }
    // Nothing was applied, not even to the first question.
    EXPECT_TRUE(q(QStringLiteral("Copies")).GetLastAnswer().isEmpty());
}
