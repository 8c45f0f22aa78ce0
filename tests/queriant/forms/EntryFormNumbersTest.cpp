// SPDX-License-Identifier: MIT
#include "QuestionFormFixture.h"

#include "EntryQuestionFrm.h"
#include "NumberEntry.h"

#include <QKeyEvent>

namespace {

// English reads "." as the decimal mark and "," as the group mark, and German the other way round.
// The cases below expect Arabic to write U+066B as its decimal mark.
const QLocale English(QLocale::English, QLocale::UnitedStates);
const QLocale German(QLocale::German, QLocale::Germany);
const QLocale Arabic(QLocale::Arabic, QLocale::SaudiArabia);

// The dialogs read numbers in the default locale.
class ScopedDefaultLocale {
public:
    // The dialogs read the default locale when they are built, so the locale must be set before a
    // FormJob starts.
    explicit ScopedDefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    // Puts the earlier default back, so the following tests are not left in this test's locale.
    ~ScopedDefaultLocale() { QLocale::setDefault(m_old); }
    // Copying is deleted so that each earlier default is restored exactly once.
    ScopedDefaultLocale(const ScopedDefaultLocale &) = delete;
    ScopedDefaultLocale &operator=(const ScopedDefaultLocale &) = delete;

private:
    // A default-constructed QLocale takes the current default. Members are built before the
    // constructor body runs, so this holds the locale that was in force before setDefault.
    QLocale m_old;
};

// Key presses carrying each character as its text, as a keyboard of any layout sends them.
void typeKeys(QWidget *widget, const QString &keys) {
    // Qt::Key_unknown with the character as the event text makes the edits act on the text and not
    // on a key code, so digits such as U+0664 arrive as they would from any layout.
    for (QChar c : keys) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Each value is checked in both locales. Leading zeros are dropped (0.5 gives ".5"), trailing
// zeros are dropped (12.04 gives "12"), 2.25 is expected as "2.3", zero is written as an empty
// string, and no group marks are written (1000.5).
TEST(NumberEntry, HashDotHashPattern) {
    const struct {
        double value;
        const char *english;
        const char *german;
    } cases[] = {
        {5, "5", "5"},       {0.5, ".5", ",5"}, {-5, "-5", "-5"},     {2.25, "2.3", "2,3"},
        {12.04, "12", "12"}, {0, "", ""},       {-0.5, "-.5", "-,5"}, {1000.5, "1000.5", "1000,5"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FormatHashDotHash(c.value, English), QLatin1String(c.english)) << c.value;
        EXPECT_EQ(FormatHashDotHash(c.value, German), QLatin1String(c.german)) << c.value;
    }
}

// ParseDecimal trims surrounding spaces and accepts group marks only in groups of three. It
// refuses the other locale's decimal mark and refuses a mark that is neither separator.
// ParseInteger allows leading spaces but not trailing ones, and it stops at 2147483647, the
// largest 32-bit int.
TEST(NumberEntry, ParsingFollowsTheLocaleSeparator) {
    EXPECT_EQ(ParseDecimal(QStringLiteral(" 2.5 "), English), 2.5);
    EXPECT_EQ(ParseDecimal(QStringLiteral("2,5"), German), 2.5);
    EXPECT_EQ(ParseDecimal(QStringLiteral("2.5"), German), std::nullopt);
    EXPECT_EQ(ParseDecimal(QStringLiteral("1,000.5"), English), 1000.5) << "grouped";
    EXPECT_EQ(ParseDecimal(QStringLiteral("1.000,5"), German), 1000.5);
    EXPECT_EQ(ParseDecimal(QStringLiteral("10,00.5"), English), std::nullopt) << "bad groups";
    EXPECT_EQ(ParseDecimal(QStringLiteral("1.5"), QLocale(QLocale::French, QLocale::France)),
              std::nullopt)
        << "a mark that is neither separator";
    EXPECT_EQ(ParseDecimal(QString(), English), std::nullopt);
    // PlainDecimalText drops the group marks and keeps the decimal mark and any trailing zeros, so
    // "1,000.50" becomes "1000.50".
    EXPECT_EQ(PlainDecimalText(QStringLiteral("1,000.50"), English), QLatin1String("1000.50"));
    EXPECT_EQ(PlainDecimalText(QStringLiteral("1.000,50"), German), QLatin1String("1000,50"));
    EXPECT_EQ(ParseInteger(QStringLiteral("  -12"), English), -12);
    EXPECT_EQ(ParseInteger(QStringLiteral("12 "), English), std::nullopt);
    EXPECT_EQ(ParseInteger(QStringLiteral("2147483647"), English), 2147483647);
    EXPECT_EQ(ParseInteger(QStringLiteral("2147483648"), English), std::nullopt);
    EXPECT_EQ(ParseInteger(QStringLiteral("1,000"), English), 1000);
    EXPECT_EQ(ParseInteger(QStringLiteral("1,000"), German), std::nullopt);
}

// What the dialog itself writes under Arabic: the digits 0-9 with the Arabic decimal separator.
TEST(NumberEntry, ArabicNumbersAreWrittenInTheDigitsZeroToNine) {
    // Writing under Arabic uses the digits 0-9 with U+066B. Reading accepts Arabic-Indic digits
    // (U+0660 to U+0669) and extended Arabic-Indic digits (U+06F0 to U+06F9), so U+06F4 U+06F2
    // reads as 42.
    EXPECT_EQ(ShortestDecimal(80.5, Arabic), QStringLiteral("80\u066B5"));
    EXPECT_EQ(ShortestDecimal(-1234567.25, Arabic), QStringLiteral("-1234567\u066B25"));
    EXPECT_EQ(FormatHashDotHash(300.5, Arabic), QStringLiteral("300\u066B5"));
    EXPECT_EQ(ParseDecimal(QStringLiteral("\u0668\u0660\u066B\u0665"), Arabic), 80.5);
    EXPECT_EQ(ParseInteger(QStringLiteral("\u06F4\u06F2"), Arabic), 42);

    // The locale is set before the job is built, so the dialog formats its bound and its message
    // under Arabic.
    ScopedDefaultLocale locale(Arabic);
    FormJob job;
    TQuestion &q = *job.set(FormType::Float).First();
    // The cases in this file treat MaxLength as the number of decimals allowed on a number
    // question.
    q.MaxLength = 1;
    q.ValidateMin = 60;
    q.ValidateMax = 300.5;
    job.start();
    auto &form = dynamic_cast<TEntryQuestionForm &>(*job.form);
    // The typed value is 400 in Arabic-Indic digits. It exceeds 300.5, so the message writes the
    // bound with U+066B and the edit then shows the value as 400.
    typeKeys(form.AnswerEdit, QStringLiteral("\u0664\u0660\u0660"));
    EXPECT_FALSE(form.ValidateAnswers());
    EXPECT_EQ(form.ErrorText(), QStringLiteral("Value cannot be more than 300\u066B5"));
    EXPECT_EQ(form.AnswerEdit->text(), QLatin1String("400")) << "shown in 0-9";
}

TEST(NumberEntry, RoundingAndShortestText) {
    // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -1.25 gives -1.2. 2.346 is not
    // a tie and gives 2.35.
    EXPECT_EQ(RoundHalfEven(2.5, 0), 2);
    EXPECT_EQ(RoundHalfEven(3.5, 0), 4);
    EXPECT_EQ(RoundHalfEven(2.346, 2), 2.35);
    EXPECT_EQ(RoundHalfEven(-1.25, 1), -1.2);
    EXPECT_EQ(ShortestDecimal(2.35, German), QLatin1String("2,35"));
    EXPECT_EQ(ShortestDecimal(1234567.5, English), QLatin1String("1234567.5"));
    // DecimalsAfterSeparator counts the characters after the given mark, so "1,250" gives 3 and a
    // text without the mark gives 0.
    EXPECT_EQ(DecimalsAfterSeparator(QStringLiteral("1,250"), QStringLiteral(",")), 3);
    EXPECT_EQ(DecimalsAfterSeparator(QStringLiteral("12"), QStringLiteral(".")), 0);
}

TEST(NumberEntry, GermanSeparatorInTheTypingFilter) {
    // As these cases read, the arguments are the current text, the caret position, whether a
    // selection exists, the key, the locale, and the number of decimals allowed.
    EXPECT_TRUE(DecimalKeyAccepted(QStringLiteral("12"), 2, false, QLatin1Char(','), German, 2));
    EXPECT_FALSE(DecimalKeyAccepted(QStringLiteral("1,2"), 3, false, QLatin1Char(','), German, 2))
        << "one separator";
    EXPECT_TRUE(DecimalKeyAccepted(QStringLiteral("12"), 2, false, QLatin1Char('.'), German, 2))
        << "the group separator reaches the text";
    EXPECT_FALSE(DecimalKeyAccepted(QStringLiteral("1,25"), 4, false, QLatin1Char('3'), German, 2));
    EXPECT_TRUE(DecimalKeyAccepted(QStringLiteral("1,25"), 4, true, QLatin1Char('3'), German, 2))
        << "a selection may be replaced";
    // QChar(8) is backspace. It passes even when the decimal part is already full.
    EXPECT_TRUE(DecimalKeyAccepted(QStringLiteral("1,25"), 4, false, QChar(8), German, 2));
    EXPECT_FALSE(DecimalKeyAccepted(QStringLiteral("12"), 2, false, QLatin1Char('x'), German, 2));
}

// What a user types into a number dialog and what the job then holds: the stored answer, or
// the message in the error line with the dialog still open.
TEST(NumberEntry, TypedSeparatorsPerLocale) {
    const QString notANumber = QStringLiteral("Value is not a number");
    const QString notInteger = QStringLiteral("Value is not a whole number");
    // One row per typed entry. The answer is the text the job stores and the message is the error
    // line. An empty answer means the dialog stayed open.
    const struct {
        const char *name;
        QLocale locale;
        const char *formType;
        QString keys;
        QString answer;  // stored when the dialog moves on
        QString message; // shown instead, the dialog staying
        // Rows that do not give a value allow two decimals.
        int maxLength = 2;
    } cases[] = {
        {"en money", English, FormType::Money, "9.50", "9.50", ""},
        {"en comma is no decimal point", English, FormType::Money, "9,50", "", notANumber},
        {"en grouped", English, FormType::Money, "1,000.50", "1000.50", ""},
        {"en badly grouped", English, FormType::Money, "10,00.50", "", notANumber},
        {"en float grouped", English, FormType::Float, "1,000.5", "1000.5", ""},
        {"en integer with a point", English, FormType::Integer, "9.50", "", notInteger},
        {"en integer grouped", English, FormType::Integer, "1,000", "1000", ""},
        {"de money", German, FormType::Money, "9,50", "9,50", ""},
        {"de point is no decimal separator", German, FormType::Money, "9.50", "", notANumber},
        {"de grouped", German, FormType::Money, "1.000,50", "1000,50", ""},
        {"de float", German, FormType::Float, "2,25", "2,25", ""},
        {"ar point", Arabic, FormType::Money, "9.50", QStringLiteral("9\u066B50"), ""},
        {"ar comma", Arabic, FormType::Money, "9,50", QStringLiteral("9\u066B50"), ""},
        {"ar the locale's own separator", Arabic, FormType::Money, QStringLiteral("9\u066B50"),
         QStringLiteral("9\u066B50"), ""},
        {"ar one separator", Arabic, FormType::Money, "9.5,0", QStringLiteral("9\u066B50"), ""},
        {"ar at most MaxLength decimals", Arabic, FormType::Money, "1.234",
         QStringLiteral("1\u066B23"), ""},
        {"ar float in the digits 0-9", Arabic, FormType::Float, "80.5", QStringLiteral("80\u066B5"),
         ""},
        {"ar Arabic-Indic digits", Arabic, FormType::Money, QStringLiteral("\u0669.\u0665\u0660"),
         QStringLiteral("9\u066B50"), ""},
        {"ar extended Arabic-Indic digits", Arabic, FormType::Float,
         QStringLiteral("\u06F8\u06F0.\u06F5"), QStringLiteral("80\u066B5"), ""},
        {"ar integer", Arabic, FormType::Integer, QStringLiteral("\u0664\u0662"), "42", ""},
        {"en Arabic-Indic digits", English, FormType::Integer, QStringLiteral("\u0664\u0662"), "42",
         ""},
        // No decimals allowed: the typed amount is refused, never read as 15.
        {"en money without decimals", English, FormType::Money, "1.5", "", notInteger, 0},
        {"en float without decimals", English, FormType::Float, "1.5", "", notInteger, 0},
        {"de money without decimals", German, FormType::Money, "1,5", "", notInteger, 0},
        {"ar money without decimals", Arabic, FormType::Money, "1.5", "", notInteger, 0},
        {"en whole amount without decimals", English, FormType::Money, "15", "15", "", 0},
    };
    // Each row gets a fresh locale scope and job, so no state carries over from the row before.
    for (const auto &c : cases) {
        ScopedDefaultLocale locale(c.locale);
        FormJob job;
        TQuestion &q = *job.set(c.formType).First();
        // Mandatory makes an empty or refused entry keep the dialog open instead of passing.
        q.Mandatory = true;
        q.MaxLength = c.maxLength;
        // The answer as the job ends with it.
        QString answered;
        // answered is filled only when the manager finishes. It stays empty whenever the error
        // line keeps the dialog open.
        job.manager.OnFinished = [&](TQuestionManager &) { answered = q.GetAnswer(); };
        job.start();
        auto &form = dynamic_cast<TEntryQuestionForm &>(*job.form);
        typeKeys(form.AnswerEdit, c.keys);
        // NextBtnClick validates, then either stores the answer and finishes or shows the message.
        form.NextBtnClick();
        EXPECT_EQ(form.ErrorText(), c.message) << c.name;
        EXPECT_EQ(answered, c.answer) << c.name;
    }
}

} // namespace
