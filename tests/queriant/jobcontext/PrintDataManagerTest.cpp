// SPDX-License-Identifier: MIT
// The print data manager against real sections and registry hives: the job details by the
// number of command-line parameters, the server settings, the sign-up user, and the answer
// record it writes back.
#include "PrintDataManager.h"
#include "Fixtures.h"
#include "ZvRegistry.h"

using jobtest::Int32;
using jobtest::Text;

namespace {

// The fields go into the section in the order the manager reads them; the checks below tie "WS1"
// to WorkStation, "PRINTSRV" to ServerHost, "alice" to ReceivedUserName and 12 to NumPages, so
// reordering these pieces breaks those tests.
QByteArray jobSection() {
    return Text("WS1") + Text("PRINTSRV") + Text("Finance") + Text("alice") + Text("report.pdf") +
           Text("HP 4000") + Int32(12);
}

// Creates the popup server key if needed and sets both values; empty strings are stored as empty
// values, which is how the answer-record test gives the manager a key that exists but holds
// nothing.
void writeServerKey(const QString &port, const QString &timeOut) {
    const auto key =
        zv::ZvRegKey::create(zv::RegRoot::LocalMachine, QString::fromLatin1(PopupServerKeyName));
    key.writeString(QStringLiteral("ServerPort"), port);
    key.writeString(QStringLiteral("ReceiveTimeout"), timeOut);
}

// Members are built in declaration order, so sandbox must stay above section, whose name comes
// from sandbox.uniqueName; each test gets its own section and its own log capture.
class PrintDataManagerTest : public ::testing::Test {
protected:
    zvtest::Sandbox sandbox;
    jobtest::CaptureLog log;
    jobtest::TestSection section{sandbox.uniqueName(QStringLiteral("job")), jobSection()};
};

} // namespace

TEST_F(PrintDataManagerTest, NormalStartReadsSectionServerSettingsAndSignUpUser) {
    writeServerKey(QStringLiteral("28300"), QStringLiteral("15"));
    zv::ZvRegKey::create(zv::RegRoot::LocalMachine, QString::fromLatin1(SignUpClientKeyName))
        .writeString(QStringLiteral("SessionDetails"), QStringLiteral("bob"));

    // One parameter is read as a section name: the job details come from the section, the port and
    // timeout from the server key, and the user from the sign-up key.
    TPrintDataManager pdm({section.name()});
    EXPECT_EQ(pdm.JobDetails.WorkStation, QStringLiteral("WS1"));
    EXPECT_EQ(pdm.JobDetails.NumPages, 12);
    EXPECT_EQ(pdm.ServerHost, QStringLiteral("PRINTSRV"));
    EXPECT_EQ(pdm.ServerPort, QStringLiteral("28300"));
    EXPECT_EQ(pdm.ReceiveTimeout, QStringLiteral("15"));
    EXPECT_FALSE(pdm.TestMode);
    // The sign-up user replaces UserName while ReceivedUserName keeps the section's value, which
    // is what an empty logon answer falls back to below.
    EXPECT_EQ(pdm.JobDetails.UserName, QStringLiteral("bob"));
    EXPECT_EQ(pdm.JobDetails.ReceivedUserName, QStringLiteral("alice"));
    EXPECT_TRUE(log.has(QStringLiteral("EnrollaUser=\"bob\"")));

    // A logon answer replaces the user; an empty one restores the section's, not the sign-up user.
    pdm.SetUserName(QStringLiteral("carol"));
    EXPECT_EQ(pdm.JobDetails.UserName, QStringLiteral("carol"));
    pdm.SetUserName(QString());
    EXPECT_EQ(pdm.JobDetails.UserName, QStringLiteral("alice"));
}

TEST_F(PrintDataManagerTest, MissingServerKeyEndsTheStartAndMissingValuesAreEmpty) {
    try {
        // The start needs the server key itself, so the constructor throws before any manager
        // exists.
        TPrintDataManager pdm({section.name()});
        FAIL() << "no error";
    } catch (const zv::ZvError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Failed to open HKEY_LOCAL_MACHINE Registry "
                                              "key:SOFTWARE\\Zorvant\\Popup Client\\server"));
    }
    // An empty key is enough to start: absent values read as empty strings, and with no sign-up
    // key the user stays the section's.
    zv::ZvRegKey::create(zv::RegRoot::LocalMachine, QString::fromLatin1(PopupServerKeyName));
    TPrintDataManager pdm({section.name()});
    EXPECT_TRUE(pdm.ServerPort.isEmpty());
    EXPECT_TRUE(pdm.ReceiveTimeout.isEmpty());
    EXPECT_EQ(pdm.JobDetails.UserName, QStringLiteral("alice"));
}

// Without its details there is no job: a missing section, or one that cannot be read to its
// end, stops the start with the section's error instead of asking a default server about a
// job of empty fields.
TEST_F(PrintDataManagerTest, ASectionThatCannotBeReadStopsTheStartWithItsError) {
    writeServerKey(QStringLiteral("28300"), QStringLiteral("15"));
    // Every byte is 0xff, so each text flag is non-zero and no terminator ever follows; the first
    // text read runs off the 16384 bytes, giving the read-past-end error.
    jobtest::TestSection garbage(sandbox.uniqueName(QStringLiteral("garbage")),
                                 QByteArray(16384, '\xff'));
    const struct {
        const char *name;
        QString section;
        QString error;
    } cases[] = {
        {"missing", sandbox.uniqueName(QStringLiteral("gone")),
         QStringLiteral("Failed to open map file. Error:2")},
        {"garbage", garbage.name(), QStringLiteral("Read past the end of the memory file")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            TPrintDataManager pdm({c.section});
            // Reaching this line means a manager was built from an unreadable section; the failure
            // message shows the server it ended up with.
            FAIL() << "started with " << pdm.JobDetails.OmbrelServer.toStdString();
        } catch (const zv::ZvError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Cannot read the job details section \"%1\": %2")
                                       .arg(c.section, c.error));
        }
    }
}

TEST_F(PrintDataManagerTest, OtherParameterCounts) {
    // Two or more: print server and queue, nothing read.
    TPrintDataManager two({QStringLiteral("SRV2"), QStringLiteral("Q2"), QStringLiteral("x")});
    EXPECT_EQ(two.JobDetails.OmbrelServer, QStringLiteral("SRV2"));
    EXPECT_EQ(two.JobDetails.SpoolQueue, QStringLiteral("Q2"));
    EXPECT_TRUE(two.ServerHost.isEmpty());

    // None: the test form, confirmed or cancelled; without one the start fails.
    EXPECT_THROW(TPrintDataManager({}), zv::ZvError);
    EXPECT_THROW(TPrintDataManager({}, [] { return std::optional<TTestFormResult>(); }),
                 ETestRunCancelled);
    TPrintDataManager test({}, [] {
        TTestFormResult r;
        r.JobDetails.SpoolQueue = QStringLiteral("TQ");
        r.ServerHost = QStringLiteral("127.0.0.1");
        r.ServerPort = QStringLiteral("1234");
        r.ReceiveTimeout = QStringLiteral("5");
        return std::optional<TTestFormResult>(r);
    });
    EXPECT_TRUE(test.TestMode);
    EXPECT_EQ(test.JobDetails.SpoolQueue, QStringLiteral("TQ"));
    EXPECT_EQ(test.ServerPort, QStringLiteral("1234"));
    // Only the normal start writes a record.
    test.WriteAnswers(false, QStringLiteral("127.0.0.1"));
    // The section still starts with the unchanged job details, so the test-mode WriteAnswers wrote
    // nothing into it.
    EXPECT_EQ(section.bytes().left(jobSection().size()), jobSection());
}

TEST_F(PrintDataManagerTest, WritesTheAnswerRecord) {
    // The server key must exist for the normal start, but its values play no part in the record.
    writeServerKey(QString(), QString());
    zvtest::ScopedEnv session{"XDG_SESSION_ID", "7"};
    struct Case {
        const char *name;
        bool guestChoice;
        bool guestCardFirst;
        QList<QByteArray> header;
        QList<QByteArray> pairs;
    };
    // The notify pair is the address passed to WriteAnswers, then ":S" and the session number 7
    // taken from XDG_SESSION_ID.
    const QList<QByteArray> tail{"StaticNotifyIP", "10.1.2.3:S7"};
    // The header is workstation, user, document and page count as text; an answer without category
    // gives its question name and value, and one with category gives "CC_Static" and category,
    // carriage return, value.
    const Case cases[] = {
        {"answers with and without category",
         false,
         false,
         {"WS1", "alice", "report.pdf", "12"},
         {"Comment", "hello", "CC_Static", "Dept\rD200", "StaticNotifyIP", "10.1.2.3:S7"}},
        {"guest card question left out",
         false,
         true,
         {"WS1", "alice", "report.pdf", "12"},
         {"Comment", "hello", "CC_Static", "Dept\rD200", "StaticNotifyIP", "10.1.2.3:S7"}},
        {"guest choice: first answer as user, no pairs",
         true,
         true,
         {"WS1", "GUEST-7", "report.pdf", "12"},
         tail},
    };
    // One manager serves all cases because WriteAnswers empties the question list, checked at the
    // end of each pass, so every pass sets its questions again.
    TPrintDataManager pdm({section.name()});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TAnswerItem> items;
        if (c.guestCardFirst)
            items.emplace_back(QStringLiteral("Guest"), QString(), "guestcardform",
                               QStringLiteral("GUEST-7"));
        items.emplace_back(QStringLiteral("Comment"), QString(), "stringform",
                           QStringLiteral("hello"));
        items.emplace_back(QStringLiteral("Department"), QStringLiteral("Dept"), "costcenterform",
                           QStringLiteral("D200"));
        pdm.SetQuestions(std::move(items));
        pdm.WriteAnswers(c.guestChoice, QStringLiteral("10.1.2.3"));
        // The trailer is empty; only the record's length of the section is compared because the
        // section is larger than the record.
        const QByteArray expected = EncodeAnswerRecord(c.header, c.pairs, QByteArray());
        EXPECT_EQ(section.bytes().left(expected.size()), expected);
        EXPECT_TRUE(pdm.Questions().empty());
    }
}

TEST_F(PrintDataManagerTest, SessionNumberFallsBackToZero) {
    zvtest::ScopedEnv session{"XDG_SESSION_ID", "c2"};
    // "c2" is not a number, so SessionId gives 0 instead of failing.
    EXPECT_EQ(TPrintDataManager::SessionId(), 0);
}
