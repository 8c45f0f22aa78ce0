// SPDX-License-Identifier: MIT
#include "JobAnswers.h"

#include "TestSupport.h"

namespace {

// Puts the four header lines in front of the given lines; everything after the header is read as
// name and value pairs.
TAnswerRecord record(const QList<QByteArray> &pairs) {
    TAnswerRecord r;
    r.Lines = QList<QByteArray>{"WS1", "alice", "report.pdf", "3"} + pairs;
    return r;
}

// Appended to every case; the cases show this pair adds to neither the billing nor the account.
const QList<QByteArray> notify{"StaticNotifyIP", "10.0.0.5:S0"};

} // namespace

// Each CC_Static value "category\rcode" adds one level, and the codes are joined with the
// separator: D200 and P220 with " - " give "D200 - P220". AccountIdAnswer names either a question,
// matched without case, whose whole answer becomes the account, or a level's category, whose code
// becomes the account ("Project" gives "P1"). A value without a carriage return is taken as the
// code itself.
TEST(JobAnswers, CostCenterLevelsMakeTheBillingAndANamedAnswerTheAccount) {
    const struct {
        const char *name;
        QList<QByteArray> pairs;
        QString separator;
        QString accountAnswer;
        QString billing;
        int levels;
        QString account;
    } cases[] = {
        {"two levels",
         {"CC_Static", "Dept\rD200", "CC_Static", "Project\rP220"},
         "/",
         "",
         "D200/P220",
         2,
         ""},
        {"the administrator's separator",
         {"CC_Static", "Dept\rD200", "CC_Static", "Project\rP220"},
         " - ",
         "",
         "D200 - P220",
         2,
         ""},
        {"no cost center", {"Comment", "hello"}, "/", "", "", 0, ""},
        {"account from a question, named without case",
         {"Comment", "line 1\rline 2", "CC_Static", "Dept\rD100"},
         "/",
         "comment",
         "D100",
         1,
         "line 1\rline 2"},
        {"account from a level's category",
         {"CC_Static", "Dept\rD100", "CC_Static", "Project\rP1"},
         "/",
         "Project",
         "D100/P1",
         2,
         "P1"},
        {"named question not answered", {"CC_Static", "Dept\rD100"}, "/", "Project", "D100", 1, ""},
        {"level without category", {"CC_Static", "D300"}, "/", "", "D300", 1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TJobAnswers answers =
            JobAnswersFromRecord(record(c.pairs + notify), c.separator, c.accountAnswer);
        EXPECT_EQ(answers.Billing, c.billing);
        EXPECT_EQ(answers.CostCenterLevels, c.levels);
        EXPECT_EQ(answers.AccountId, c.account);
    }
}

TEST(JobAnswers, ARecordWithoutHeaderOrPairsFails) {
    TAnswerRecord shortRecord;
    shortRecord.Lines = {"WS1", "alice", "doc"};
    // Fewer than four header lines throw, and so does a name left without its value.
    EXPECT_THROW(JobAnswersFromRecord(shortRecord, "/", ""), EMemMappedFileError);
    EXPECT_THROW(JobAnswersFromRecord(record({"CC_Static", "Dept\rD1", "StaticNotifyIP"}), "/", ""),
                 EMemMappedFileError);
    // A header with no pairs at all is valid and has zero levels.
    EXPECT_EQ(JobAnswersFromRecord(record({}), "/", "").CostCenterLevels, 0);
}
