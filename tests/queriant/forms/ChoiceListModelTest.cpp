// SPDX-License-Identifier: MIT
#include "ChoiceListModel.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>

namespace {

// Fills a TChoiceValues from a list of byte arrays through Assign, the same path the model's
// values take.
TChoiceValues valuesOf(const QByteArrayList &list) {
    TChoiceValues values;
    values.Assign(list);
    return values;
}

} // namespace

TEST(LocateChoice, FirstValueBeginningWithTheTextIgnoringCase) {
    const QByteArrayList list = {"<none>",
                                 "Alpha",
                                 "alps",
                                 "Beta",
                                 "----<><>----",
                                 "\xc3\x84rger",
                                 "\xe2\x80\x8f"
                                 "rtl",
                                 "Al"};
    const TChoiceValues values = valuesOf(list);
    const struct {
        const char *name;
        QString text;
        int row;
    } cases[] = {
        {"empty text finds nothing", "", -1},
        {"case ignored", "ALP", 1},
        {"first of several", "al", 1},
        {"whole value", "alps", 2},
        {"longer than every value", "alphabet", -1},
        {"separator is a value like any other", "----", 4},
        {"non-ASCII case folding", QStringLiteral("\u00e4r"), 5},
        {"right-to-left mark is a character", QStringLiteral("\u200fR"), 6},
        {"no match", "x", -1},
        {"the no-answer entry", "<", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LocateChoice(values, c.text), c.row) << c.name;
    // An empty list has no values, and any search in it returns −1.
    EXPECT_EQ(valuesOf({}).Count(), 0);
    EXPECT_EQ(LocateChoice(valuesOf({}), u"a"), -1);
}

// Values keep CR LF, control characters and a one-mebibyte length unchanged.
TEST(ChoiceValues, KeepsEveryValueWhole) {
    const QByteArray big(1 << 20, 'x');
    const TChoiceValues values = valuesOf({"", "a\r\nb", big, "\x0c", "\xd8\xa7"});
    ASSERT_EQ(values.Count(), 5);
    EXPECT_TRUE(values.At(0).isEmpty());
    EXPECT_EQ(values.At(1), u"a\r\nb");
    EXPECT_EQ(values.At(2).size(), big.size());
    EXPECT_EQ(values.At(3), u"\x0c");
    EXPECT_EQ(values.At(4), QStringView(u"\u0627"));
    // At returns a null result, without throwing, for indexes past either end.
    EXPECT_TRUE(values.At(5).isNull());
    EXPECT_TRUE(values.At(-1).isNull());
}

TEST(ChoiceListModel, RowsSeparatorAndNoAnswerRow) {
    TChoiceListModel model;
    // The model tester stops the test at the first inconsistency it sees in the model's signals or
    // data across every SetChoices.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    struct Case {
        const char *name;
        QByteArrayList values;
        bool optional;
        int real;
        int firstReal;
    };
    // real counts rows that are neither separators nor the optional row 0, and firstReal is the
    // first such row, or −1 if there is none. For example, separator, "A", separator in an
    // optional list gives 1 and 1.
    const Case cases[] = {
        {"no values", {}, true, 0, -1},
        {"only separators", {"----<><>----", "----<><>----"}, false, 0, -1},
        {"only the no-answer entry", {"<none>"}, true, 0, -1},
        {"no-answer entry and separator", {"<none>", "----<><>----"}, true, 0, -1},
        {"one real value behind the no-answer entry", {"<none>", "A"}, true, 1, 1},
        {"mandatory: row 0 is a value", {"A", "----<><>----", "B"}, false, 2, 0},
        {"optional, a separator in row 0", {"----<><>----", "A", "----<><>----"}, true, 1, 1},
        {"identical values", QByteArrayList(10000, "same"), false, 10000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model.SetChoices(c.values, c.optional);
        ASSERT_EQ(model.rowCount(), c.values.size());
        EXPECT_EQ(model.RealChoiceCount(), c.real);
        EXPECT_EQ(model.FirstRealChoice(), c.firstReal);
        // Only the first four rows are read, which keeps the 10000-row case short.
        for (int row = 0; row < std::min<int>(model.rowCount(), 4); ++row) {
            const QModelIndex index = model.index(row);
            EXPECT_EQ(index.data().toString(), QString::fromUtf8(c.values[row]));
            EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString(),
                      QString::fromUtf8(c.values[row]));
            EXPECT_EQ(index.data(TChoiceListModel::SeparatorRole).toBool(),
                      c.values[row] == "----<><>----");
            EXPECT_EQ(index.data(TChoiceListModel::NoAnswerRole).toBool(), c.optional && row == 0);
        }
    }
    // After the last case the model holds 10000 copies of "same", and "SA" matches row 0 ignoring
    // case.
    EXPECT_EQ(model.Locate(u"SA"), 0);
}

TEST(ChoiceListModel, LocateWhileTypingFindsWhatAFreshSearchFinds) {
    const QByteArrayList list = {"beta", "Alpha", "alps", "Alpine", "BETAMAX", "b"};
    TChoiceListModel model;
    model.SetChoices(list, false);
    const TChoiceValues values = valuesOf(list);
    // Typed texts grow, fail ("alpx"), shrink back, change case and empty out. Each incremental
    // Locate must equal a fresh LocateChoice over the same values.
    const char *typed[] = {"a", "al", "alp", "alpi", "alpx",  "alpxy", "alp",
                           "b", "",   "B",   "BE",   "betam", "x",     "a"};
    for (const char *text : typed)
        EXPECT_EQ(model.Locate(QString::fromUtf8(text)),
                  LocateChoice(values, QString::fromUtf8(text)))
            << text;
    // New choices must reset any state kept from earlier searches, so "z" finds row 0 of the new
    // list.
    model.SetChoices({"zeta"}, false);
    EXPECT_EQ(model.Locate(u"z"), 0) << "new values forget the last search";
}
