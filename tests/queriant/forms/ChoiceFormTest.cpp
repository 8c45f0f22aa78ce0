// SPDX-License-Identifier: MIT
// The choice dialogs in a real question manager, shown as the host shows them.
#include "QuestionFormFixture.h"

#include "AlignLabel.h"
#include "BalloonQuestionFrm.h"
#include "ButtonQuestionFrm.h"
#include "ChoiceGrid.h"
#include "ChoiceListModel.h"
#include "ComboQuestionFrm.h"
#include "FormLook.h"
#include "GuestCardQuestionFrm.h"
#include "ListQuestionFrm.h"
#include "RadioQuestionFrm.h"
#include "SQLListQuestionFrm.h"
#include "StringQuestionFrm.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace {

const QString Mandatory = QStringLiteral("You are required to provide an answer.");
const QByteArray Separator = "----<><>----";

// A job of sets of the given form types, each with one question.
struct ChoiceJob : FormJob {
    // Builds one question set per form type, in the order given, so sets[i] is the set of the i-th
    // type and the job walks them in that order.
    explicit ChoiceJob(std::initializer_list<const char *> formTypes) {
        for (const char *formType : formTypes)
            sets.push_back(&set(formType));
    }
    // Returns the first question of set i. There is no range check, so i must be below the number
    // of form types passed to the constructor.
    TQuestion &q(int i) { return *sets[size_t(i)]->First(); }
    // The job's single-click option (a server's AutoAdvance, a document's singleclick).
    void singleClick() {
        // Copies the manager's options, switches AutoAdvance on and writes them back. Tests call
        // this after the form is already shown, and the next choice then moves the job on.
        TJobOptions options = manager.JobOptions();
        options.AutoAdvance = true;
        manager.SetJobOptions(options);
    }
    std::vector<TQuestionSet *> sets;
};

// Appends a zero-padded three-digit index to the prefix, so numbered("v", 3) gives v000, v001,
// v002. The padding is what lets a prefix such as "Item 05" reach "Item 050" first. rightJustified
// does not truncate, so an index of 1000 or more simply comes out longer.
QByteArrayList numbered(const char *prefix, int n) {
    QByteArrayList values;
    for (int i = 0; i < n; ++i)
        values.append(QByteArray(prefix) + QByteArray::number(i).rightJustified(3, '0'));
    return values;
}

} // namespace

// Each choice form must refuse a set whose question is a string question, throw ZvError with its
// own message, and not stay in the loading state afterwards. The list, SQL list and guest card
// forms share one message.
TEST(ChoiceForms, DataTypeFailures) {
    const struct {
        const char *formType;
        QString message;
    } cases[] = {
        {FormType::Button, "Question datatype must be a dtButton type"},
        {FormType::Combo, "Question datatype must be a dtCombo type"},
        {FormType::Radio, "Question datatype must be a dtRadio type"},
        {FormType::List, "Question datatype must be a dtList or dtSQLList type"},
        {FormType::SqlList, "Question datatype must be a dtList or dtSQLList type"},
        {FormType::GuestCard, "Question datatype must be a dtList or dtSQLList type"},
    };
    for (const auto &c : cases) {
        FormJob job;
        TQuestionSet &wrong = job.set(FormType::String);
        // The form is created from its type name, the way the host does it. A null result fails
        // that case at once, before any member call.
        auto form = CreateQuestionForm(QString::fromUtf8(c.formType), nullptr);
        ASSERT_TRUE(form) << c.formType;
        form->SetQuestionManager(&job.manager);
        try {
            form->SetQuestionSet(&wrong);
            ADD_FAILURE() << c.formType << " accepted a string set";
        } catch (const zv::ZvError &e) {
            EXPECT_EQ(e.message(), c.message) << c.formType;
        }
        // Checked after the throw, so a refused set cannot leave the form stuck in the loading
        // state.
        EXPECT_FALSE(form->Loading());
    }
}

// ---- Buttons ---------------------------------------------------------------------------------

TEST(ButtonQuestionForm, ButtonRow) {
    // The expected numbers place buttons 8 pixels apart with the last right edge at 524, which is
    // 12 short of 536. For example 22 + 4 × (94 + 8) + 94 = 524 and 200 + 158 + 8 + 158 = 524. The
    // natural width is the widest text plus 8 (150 gives 158), with a minimum of 75 (40 gives 75).
    // Five 208-pixel buttons would not fit, so they shrink to 94, because 5 × 94 + 4 × 8 = 502.
    const struct {
        const char *name;
        int count, widest, clientWidth;
        TButtonRow row;
    } cases[] = {
        {"five wide texts on 536 pixels", 5, 200, 536, {94, 22}},
        {"narrow texts take the minimum width", 3, 40, 536, {75, 283}},
        {"natural width when it fits", 2, 150, 536, {158, 200}},
        {"one button", 1, 0, 536, {75, 449}},
    };
    for (const auto &c : cases) {
        const TButtonRow row = ButtonRowFor(c.count, c.widest, c.clientWidth);
        EXPECT_EQ(row.width, c.row.width) << c.name;
        EXPECT_EQ(row.firstLeft, c.row.firstLeft) << c.name;
    }
}

TEST(ButtonQuestionForm, FiveButtonsReplaceCancelAndAClickMovesOn) {
    ChoiceJob job({FormType::Button, FormType::String});
    TQuestion &q = job.q(0);
    q.Mandatory = true;
    q.Choices = {"1", "2", "3", "4", "5"};
    for (int i = 0; i < 5; ++i)
        q.Captions.append(QByteArray(30, char('A' + i)));
    q.DefaultAnswer = QStringLiteral("3");
    // The answer starts at the default "3", which is why the third button, index 2, gets both the
    // focus and the default mark.
    q.ResetAnswer();
    job.start();
    auto &form = job.as<TButtonQuestionForm>();
    ASSERT_EQ(form.AnswerButtons.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const QRect r = form.AnswerButtons[i]->geometry();
        // Each button is 25 high and sits 8 pixels above the bottom of the 382-pixel client area.
        // Its x follows the 102-pixel step worked out in the ButtonRow cases.
        EXPECT_EQ(r, QRect(22 + i * 102, 382 - 25 - 8, 94, 25)) << i;
        // The tag property holds the button's index, which is how a click maps back to Choices.
        EXPECT_EQ(form.AnswerButtons[i]->property("tag").toInt(), i);
    }
    EXPECT_TRUE(form.CancelBtn->isHidden());
    EXPECT_TRUE(form.NextBtn->isHidden()) << "no next button for buttons in the first set";
    EXPECT_EQ(form.FocusToControl(), form.AnswerButtons[2]);
    EXPECT_TRUE(form.AnswerButtons[2]->isDefault()) << "the answer is also the default";

    // Clicking the fourth button stores "4" and, without single-click, still presents the second
    // set, because the hidden Next button's handler runs.
    form.AnswerButtons[3]->click();
    EXPECT_EQ(q.GetAnswer(), QLatin1String("4"));
    ASSERT_EQ(job.presented.size(), 2u) << "the hidden next button's click still runs";
    EXPECT_EQ(job.presented.back(), job.sets[1]);
}

TEST(ButtonQuestionForm, FocusWithoutTheDefaultAndInTheLastSet) {
    ChoiceJob job({FormType::String, FormType::Button});
    TQuestion &q = job.q(1);
    q.Choices = {"Yes", "No"};
    q.DefaultAnswer = QStringLiteral("Yes");
    q.ResetAnswer();
    // Setting "No" after ResetAnswer makes the answer differ from the default "Yes". Focus then
    // follows the answer while the default mark does not.
    q.SetAnswer(QStringLiteral("No"));
    job.start();
    // The first set is a string set, so one Next click brings up the button set being checked.
    job.form->NextBtnClick();
    auto &form = job.as<TButtonQuestionForm>();
    EXPECT_EQ(form.FocusToControl(), form.AnswerButtons[1]);
    EXPECT_FALSE(form.AnswerButtons[1]->isDefault()) << "No is not the default answer";
    EXPECT_FALSE(form.NextBtn->isHidden()) << "the last set shows its print or OK button";

    form.AnswerButtons[0]->click();
    EXPECT_EQ(q.GetAnswer(), QLatin1String("Yes"));
    // finished counts completed jobs. In the last set a click only selects until Next is pressed.
    EXPECT_EQ(job.finished, 0) << "without single-click a click only selects";
    form.NextBtn->click();
    EXPECT_EQ(job.finished, 1);

    ChoiceJob single({FormType::String, FormType::Button});
    single.singleClick();
    single.q(1).Choices = {"Yes", "No"};
    QString answered;
    // The answer is read inside OnFinished, which proves the click stored "No" before the job
    // finished.
    single.manager.OnFinished = [&](TQuestionManager &) { answered = single.q(1).GetAnswer(); };
    single.start();
    single.form->NextBtnClick();
    single.as<TButtonQuestionForm>().AnswerButtons[1]->click();
    EXPECT_EQ(answered, QLatin1String("No")) << "single-click finishes the job";
}

TEST(ButtonQuestionForm, ScreenReaderFile) {
    ChoiceJob job({FormType::Button});
    // jaws reads back, by name, the file the form writes when it is shown.
    JawsUser jaws(job.box);
    TQuestion &q = job.q(0);
    q.Prompt = QStringLiteral("Print (colour)\nit's fine?");
    q.Description = QStringLiteral("Costs (more)");
    q.Mandatory = true;
    q.Choices = {"A"};
    job.start();
    // The expected text shows that parentheses and the apostrophe are dropped and the newline
    // becomes a space. The title is fixed, and every line ends in CR LF.
    EXPECT_EQ(jaws.read("JAWSForQueriantButtonQuestionForm.ini"),
              "[ButtonQuestionScreen]\r\nTitle=Print Job Details\r\nQuestion=Print colour its "
              "fine?\r\nDescription=Costs more\r\n");
}

// ---- Drop-down ---------------------------------------------------------------------------------

TEST(ComboQuestionForm, UnmatchedAnswerShowsTheFirstItemAndStaysEmpty) {
    ChoiceJob job({FormType::Combo, FormType::String});
    TQuestion &q = job.q(0);
    q.Mandatory = true;
    q.Choices = {"lp1", "lp2", "lp3"};
    // The third choice has an empty caption, so its item shows the value "lp3" instead.
    q.Captions = {"First floor", "Second floor", ""};
    // "lp9" is not among the choices: the combo shows the first item, but the answer keeps "lp9"
    // because showing an item is not choosing it.
    q.DefaultAnswer = QStringLiteral("lp9");
    q.ResetAnswer();
    job.start();
    auto &form = job.as<TComboQuestionForm>();
    EXPECT_EQ(form.AnswerCombo->currentText(), QLatin1String("First floor"));
    EXPECT_EQ(form.AnswerCombo->itemText(2), QLatin1String("lp3")) << "no caption: the value";
    EXPECT_EQ(q.GetAnswer(), QLatin1String("lp9"));
    q.SetAnswer(QString());
    EXPECT_FALSE(form.ValidateAnswers());
    EXPECT_EQ(form.ErrorText(), Mandatory);

    // Key Down moves from item 0 to item 1, and the answer becomes that item's value "lp2", not
    // "Second floor".
    QTest::keyClick(form.AnswerCombo, Qt::Key_Down);
    EXPECT_EQ(q.GetAnswer(), QLatin1String("lp2")) << "the value, not the caption";
    EXPECT_TRUE(form.ValidateAnswers());
    EXPECT_EQ(job.presented.size(), 1u) << "no single-click: no move";

    // Once single-click is on, the next change of item both answers and presents the following
    // set.
    job.singleClick();
    QTest::keyClick(form.AnswerCombo, Qt::Key_Down);
    EXPECT_EQ(q.GetAnswer(), QLatin1String("lp3"));
    EXPECT_EQ(job.presented.size(), 2u);
}

TEST(ComboQuestionForm, MatchingAnswerIsSelected) {
    ChoiceJob job({FormType::Combo});
    job.q(0).Choices = {"a", "b"};
    job.q(0).SetAnswer(QStringLiteral("b"));
    job.start();
    // A stored answer matching a choice selects that item, here index 1, and the combo takes the
    // focus.
    EXPECT_EQ(job.as<TComboQuestionForm>().AnswerCombo->currentIndex(), 1);
    EXPECT_EQ(job.form->FocusToControl(), job.as<TComboQuestionForm>().AnswerCombo);
}

// ---- Radio group -------------------------------------------------------------------------------

TEST(RadioQuestionForm, ColumnsWidthAndChoice) {
    // The widths follow 137 pixels per column: 1 column gives 137, 2 give 274, 3 give 411. The 5,
    // 6 and 13 cases fit five rows per column (13 needs three). With 500 answers the group stops
    // at 536 − 71 − 8 = 457 pixels.
    const struct {
        int answers, columns, width;
    } cases[] = {{5, 1, 137}, {6, 2, 274}, {13, 3, 411}, {500, 84, 536 - 71 - 8}};
    for (const auto &c : cases) {
        ChoiceJob job({FormType::Radio, FormType::String});
        job.q(0).Choices = numbered("v", c.answers);
        // "v002" checks the third radio button. Modified is then cleared so the check below shows
        // that filling the group does not count as a change.
        job.q(0).SetAnswer(QStringLiteral("v002"));
        job.q(0).Modified = false;
        job.start();
        auto &form = job.as<TRadioQuestionForm>();
        EXPECT_EQ(RadioColumnsFor(c.answers), c.columns);
        EXPECT_EQ(form.Columns(), c.columns);
        EXPECT_EQ(form.AnswerRadio->width(), c.width) << c.answers;
        ASSERT_EQ(form.RadioButtons.size(), c.answers);
        EXPECT_TRUE(form.RadioButtons[2]->isChecked());
        EXPECT_FALSE(job.q(0).Modified) << "filling is not a choice";
        if (c.answers == 13) {
            // Five rows: the sixth answer heads the second column.
            EXPECT_EQ(form.RadioButtons[5]->x() > form.RadioButtons[4]->x(), true);
            EXPECT_EQ(form.RadioButtons[5]->y(), form.RadioButtons[0]->y());
        }
    }

    ChoiceJob job({FormType::Radio, FormType::String});
    job.q(0).Choices = {"x", "y"};
    job.q(0).Captions = {"Ex", "Why"};
    job.q(0).Mandatory = true;
    job.start();
    auto &form = job.as<TRadioQuestionForm>();
    // Mandatory with nothing chosen fails validation. A click then answers but does not move on
    // until single-click is switched on.
    EXPECT_FALSE(form.ValidateAnswers());
    form.RadioButtons[1]->click();
    EXPECT_EQ(job.q(0).GetAnswer(), QLatin1String("y"));
    EXPECT_EQ(job.presented.size(), 1u);
    job.singleClick();
    form.RadioButtons[0]->click();
    EXPECT_EQ(job.q(0).GetAnswer(), QLatin1String("x"));
    EXPECT_EQ(job.presented.size(), 2u);
}

// Shown as the first dialog of a job: the chosen item, else the first, takes the focus the host
// gives; the arrow keys move between the items and choose the one they reach, Space chooses.
TEST(RadioQuestionForm, FocusStartsOnTheChosenOrFirstItemAndArrowsChoose) {
    // The loop runs once with no answer, where focus starts on item 0, and once with "b", where it
    // starts on item 1.
    for (const QString &chosen : {QString(), QStringLiteral("b")}) {
        ChoiceJob job({FormType::Radio, FormType::String});
        job.q(0).Choices = {"a", "b", "c"};
        job.q(0).Mandatory = true;
        if (!chosen.isEmpty())
            job.q(0).SetAnswer(chosen);
        // useHost comes before start, and the host's focus is applied only after the form is
        // shown. The focus checks depend on that order.
        job.useHost();
        job.start();
        job.focusAsTheHostDoes();
        auto &form = job.as<TRadioQuestionForm>();
        const int first = chosen.isEmpty() ? 0 : 1;
        EXPECT_EQ(QApplication::focusWidget(), form.RadioButtons[first]) << chosen.toStdString();
        // Down moves the focus and checks the next item at once, which also sets the answer. Up
        // then Space return to the first item, and neither key moves on or cancels the job.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(QApplication::focusWidget(), form.RadioButtons[first + 1]);
        EXPECT_TRUE(form.RadioButtons[first + 1]->isChecked());
        EXPECT_EQ(job.q(0).GetAnswer(), QString::fromLatin1(job.q(0).Choices[first + 1]));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_EQ(job.q(0).GetAnswer(), QString::fromLatin1(job.q(0).Choices[first]));
        EXPECT_EQ(job.presented.size(), 1u) << "choosing is not moving on";
        EXPECT_EQ(job.cancelled, 0);
    }
}

// ---- Searchable list ---------------------------------------------------------------------------

TEST(ListQuestionForm, OptionalRowZeroIsNoAnswerAndStillHighlighted) {
    ChoiceJob job({FormType::List});
    TQuestion &q = job.q(0);
    q.Choices = {"<none>", "Alpha", "Beta"};
    job.start();
    auto &form = job.as<TListQuestionForm>();
    EXPECT_EQ(form.ListDG->CurrentRow(), 0);
    EXPECT_TRUE(q.IsAnswerEmpty());
    EXPECT_TRUE(form.RowHighlighted(0));
    // Selecting a row writes its value both to the answer and to the search edit.
    form.SelectRow(2);
    EXPECT_EQ(q.GetAnswer(), QLatin1String("Beta"));
    EXPECT_EQ(form.SearchEdit->text(), QLatin1String("Beta"));
    form.SelectRow(0);
    EXPECT_TRUE(q.IsAnswerEmpty());
    EXPECT_TRUE(form.RowHighlighted(0));
    EXPECT_TRUE(form.ValidateAnswers()) << "optional";
}

TEST(ListQuestionForm, SeparatorNeverBecomesTheAnswer) {
    ChoiceJob job({FormType::List});
    TQuestion &q = job.q(0);
    q.Mandatory = true;
    q.Choices = {"A", Separator, "B"};
    job.start();
    auto &form = job.as<TListQuestionForm>();
    EXPECT_TRUE(q.IsAnswerEmpty()) << "nothing typed, nothing chosen";
    // Mandatory with no answer: row 0 is current but not highlighted, and validation reports the
    // mandatory message.
    EXPECT_FALSE(form.RowHighlighted(0)) << "mandatory, no answer: no highlight";
    EXPECT_FALSE(form.ValidateAnswers());
    EXPECT_EQ(form.ErrorText(), Mandatory);
    form.SelectRow(0);
    // Selecting the separator row after "A" keeps "A" as the answer, leaves the separator
    // unhighlighted, and clears the error.
    form.SelectRow(1);
    EXPECT_EQ(q.GetAnswer(), QLatin1String("A"));
    EXPECT_FALSE(form.RowHighlighted(1));
    EXPECT_TRUE(form.ErrorText().isEmpty());
}

TEST(ListQuestionForm, TypeAheadRefusesWhatStartsNoValue) {
    ChoiceJob job({FormType::List, FormType::String});
    TQuestion &q = job.q(0);
    q.Mandatory = true;
    q.Choices = {"Alpha", "alps", "Beta"};
    job.start();
    // activate gives the window keyboard focus so keyClicks reach the edit.
    job.activate();
    auto &form = job.as<TListQuestionForm>();
    form.SearchEdit->setFocus();
    // "x" begins no value, so the keystroke is refused and the edit stays empty.
    QTest::keyClicks(form.SearchEdit, QStringLiteral("x"));
    EXPECT_TRUE(form.SearchEdit->text().isEmpty());
    // "b" completes to the first value beginning with it, "Beta", which is row 2. A further "x"
    // would give "Betax", which matches nothing, so it is refused as well.
    QTest::keyClicks(form.SearchEdit, QStringLiteral("b"));
    EXPECT_EQ(form.SearchEdit->text(), QLatin1String("Beta")) << "the whole matching value";
    EXPECT_EQ(q.GetAnswer(), QLatin1String("Beta"));
    EXPECT_EQ(form.ListDG->CurrentRow(), 2);
    QTest::keyClicks(form.SearchEdit, QStringLiteral("x"));
    EXPECT_EQ(form.SearchEdit->text(), QLatin1String("Beta"));

    form.SearchEdit->clear();
    // Matching ignores case, so "ALP" lands on "Alpha", the first of "Alpha" and "alps".
    QTest::keyClicks(form.SearchEdit, QStringLiteral("ALP"));
    EXPECT_EQ(q.GetAnswer(), QLatin1String("Alpha"));
    QTest::keyClicks(form.SearchEdit, QStringLiteral("s"));
    EXPECT_EQ(q.GetAnswer(), QLatin1String("alps")) << "typing on replaces the completion";
    // After "alps", two backspaces leave "al". That text would complete to "Alpha" if completion
    // also ran on deletion.
    QTest::keyClick(form.SearchEdit, Qt::Key_Backspace);
    QTest::keyClick(form.SearchEdit, Qt::Key_Backspace);
    EXPECT_EQ(form.SearchEdit->text(), QLatin1String("al")) << "deleting is not completed";
    form.SearchEdit->selectAll();
    QTest::keyClick(form.SearchEdit, Qt::Key_Backspace);
    EXPECT_TRUE(q.IsAnswerEmpty()) << "an empty search clears the answer";
    EXPECT_EQ(form.ListDG->CurrentRow(), 0);

    QTest::keyClicks(form.SearchEdit, QStringLiteral("b"));
    // Return in the edit runs the Next button and presents the second set.
    QTest::keyClick(form.SearchEdit, Qt::Key_Return);
    EXPECT_EQ(job.presented.size(), 2u) << "Enter acts as the next button";
}

TEST(ListQuestionForm, KeysBetweenEditAndGrid) {
    ChoiceJob job({FormType::List, FormType::String});
    TQuestion &q = job.q(0);
    q.Choices = {"<none>", "A", "B"};
    job.start();
    job.activate();
    auto &form = job.as<TListQuestionForm>();
    form.SearchEdit->setFocus();
    // Down in the edit hands the focus to the grid, and Down in the grid then selects row 1.
    QTest::keyClick(form.SearchEdit, Qt::Key_Down);
    EXPECT_TRUE(form.ListDG->hasFocus());
    QTest::keyClick(form.ListDG, Qt::Key_Down);
    EXPECT_EQ(q.GetAnswer(), QLatin1String("A"));
    EXPECT_EQ(form.SearchEdit->text(), QLatin1String("A"));
    QTest::keyClick(form.ListDG, Qt::Key_Up);
    EXPECT_TRUE(q.IsAnswerEmpty()) << "row 0 of an optional list";
    // The edit is cleared before Up is pressed on row 0, and Up from row 0 then returns the focus
    // to the edit.
    form.SearchEdit->clear();
    QTest::keyClick(form.ListDG, Qt::Key_Up);
    EXPECT_TRUE(form.SearchEdit->hasFocus()) << "up from row 0 goes back to the edit";
    form.ListDG->setFocus();
    QTest::keyClick(form.ListDG, Qt::Key_Return);
    EXPECT_EQ(job.presented.size(), 2u);
}

TEST(ListQuestionForm, LocateScrollsAtMostNineRowsBelowTheTop) {
    // Two client heights give the grid different numbers of visible rows, and the scroll rule must
    // hold for both.
    for (const int height : {382, 600}) {
        ChoiceJob job({FormType::List});
        job.manager.FClientHeight = height;
        job.q(0).Mandatory = true;
        job.q(0).Choices = numbered("Item ", 100);
        // "item 05" differs in case from the values and matches "Item 050" first, row 50, because
        // matching ignores case.
        job.q(0).DefaultAnswer = QStringLiteral("item 05");
        job.q(0).ResetAnswer();
        job.start();
        // Pending events are processed so the grid's layout and scrolling are settled before
        // TopRow and VisibleRowCount are read.
        QCoreApplication::processEvents();
        auto &form = job.as<TListQuestionForm>();
        EXPECT_EQ(job.q(0).GetAnswer(), QLatin1String("Item 050")) << "the default located";
        const int visible = form.ListDG->VisibleRowCount();
        const int top = form.ListDG->TopRow();
        EXPECT_GE(50, top);
        EXPECT_LT(50, top + visible) << "the located row shows";
        // When more than ten rows fit, the located row sits nine rows below the top, so the top is
        // 41.
        if (visible > 10) {
            EXPECT_EQ(top, 50 - 9) << height;
        }
        // "Item 01" first matches "Item 010", row 10.
        form.Locate(QStringLiteral("Item 01"));
        EXPECT_EQ(form.ListDG->CurrentRow(), 10);
        EXPECT_LE(form.ListDG->TopRow(), 10);
        form.Locate(QStringLiteral("nothing"));
        EXPECT_EQ(form.ListDG->TopRow(), 0);
        EXPECT_EQ(form.ListDG->CurrentRow(), 0);
        EXPECT_EQ(job.q(0).GetAnswer(), QLatin1String("Item 010"))
            << "a failed locate with text in the edit keeps the answer";
    }
}

TEST(ListQuestionForm, SkipsInTheDirectionOfArrival) {
    // Each case gives the list question's flags and values, whether the set should be skipped, and
    // the answer it should end with. AutoSelectSingle fills in a lone real value, and SkipIfEmpty
    // skips a list with no real value.
    struct Case {
        const char *name;
        bool mandatory, autoSelect, skipIfEmpty;
        QByteArrayList choices;
        bool skipped;
        QString answer;
    };
    const Case cases[] = {
        {"mandatory, one value", true, true, false, {"Only"}, true, "Only"},
        {"optional, no-answer entry and one value",
         false,
         true,
         false,
         {"<none>", "Real"},
         true,
         "Real"},
        {"one value behind a separator", true, true, false, {Separator, "One"}, true, "One"},
        {"two values are shown", true, true, true, {"A", "B"}, false, ""},
        {"empty mandatory list", true, false, true, {}, true, ""},
        {"only no-answer entry and separator", false, false, true, {"<none>", Separator}, true, ""},
        {"optional list without any value", false, false, true, {}, true, ""},
        {"only separators", true, true, true, {Separator, Separator}, true, ""},
        {"empty without SkipIfEmpty is shown", true, true, false, {}, false, ""},
    };
    for (const Case &c : cases) {
        for (const TWizardDirection direction : {wdNext, wdPrev}) {
            SCOPED_TRACE(testing::Message() << c.name << (direction == wdNext ? " next" : " prev"));
            ChoiceJob job({FormType::String, FormType::List, FormType::String});
            TQuestion &q = job.q(1);
            q.Mandatory = c.mandatory;
            q.AutoSelectSingle = c.autoSelect;
            q.SkipIfEmpty = c.skipIfEmpty;
            q.Choices = c.choices;
            // The current set is set to the list's set before presenting it, so a skip moves on
            // from set 1.
            job.manager.FCurrentSet = job.sets[1];
            // When the list is skipped, set 2 follows for wdNext and set 0 for wdPrev. A list that
            // is shown presents nothing further and stays visible.
            job.present(*job.sets[1], direction);
            EXPECT_EQ(job.sets[1]->AllSkipped(), c.skipped);
            EXPECT_EQ(q.GetAnswer(), c.answer);
            if (!c.skipped) {
                EXPECT_TRUE(job.presented.empty());
                EXPECT_TRUE(job.form->isVisible());
                continue;
            }
            ASSERT_EQ(job.presented.size(), 1u);
            EXPECT_EQ(job.presented.back(), job.sets[direction == wdNext ? 2 : 0]);
        }
    }
}

TEST(ListQuestionForm, RowsAreDrawnAndReadByScreenReaders) {
    ChoiceJob job({FormType::List});
    TQuestion &q = job.q(0);
    q.Mandatory = true;
    q.Choices = {"Alpha", Separator, "Gamma\r\nDelta", "Epsilon"};
    q.SetAnswer(QStringLiteral("Gamma\r\nDelta"));
    job.start();
    QCoreApplication::processEvents();
    auto &form = job.as<TListQuestionForm>();
    ASSERT_EQ(form.ListDG->CurrentRow(), 2);
    // Rows are 18 pixels high. Each row is sampled 4 pixels down, 3 pixels in from the right edge,
    // and the separator's line is checked at 18 + 9, the middle of row 1.
    const QImage image = form.ListDG->viewport()->grab().toImage();
    const int x = image.width() - 3;
    auto colour = [&](int row) { return image.pixelColor(x, row * 18 + 4).name(); };
    EXPECT_EQ(colour(0), QLatin1String("#eeedea"));
    EXPECT_EQ(colour(1), QLatin1String("#ffffff"));
    EXPECT_EQ(colour(2), QLatin1String("#ffcc9a")) << "the current row with an answer";
    EXPECT_EQ(colour(3), QLatin1String("#ffffff"));
    EXPECT_EQ(image.pixelColor(x, 18 + 9).name(), QLatin1String("#000000"))
        << "the separator's line";

    // Through accessibility, the current row is the one selected cell. It carries the whole value
    // with its CR LF, and the separator counts as a row, giving 4.
    QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(form.ListDG);
    ASSERT_TRUE(grid && grid->tableInterface());
    const QList<QAccessibleInterface *> selected = grid->tableInterface()->selectedCells();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0]->text(QAccessible::Name), QLatin1String("Gamma\r\nDelta"));
    EXPECT_EQ(grid->tableInterface()->rowCount(), 4);
    EXPECT_EQ(grid->tableInterface()->cellAt(0, 0)->text(QAccessible::Name),
              QLatin1String("Alpha"));
}

TEST(ListQuestionForm, RightToLeftRowsAreRightAligned) {
    // Turns right-to-left layout on when created and off when destroyed, so the setting is
    // restored even when an ASSERT returns early.
    struct RightToLeft {
        RightToLeft() { SetRightToLeftLayout(true); }
        ~RightToLeft() { SetRightToLeftLayout(false); }
    } rtl;
    ChoiceJob job({FormType::List});
    job.q(0).Mandatory = true;
    job.q(0).Choices = {"WWWW"};
    job.start();
    QCoreApplication::processEvents();
    auto &form = job.as<TListQuestionForm>();
    EXPECT_TRUE(form.ListDG->RightToLeftText());
    const QImage image = form.ListDG->viewport()->grab().toImage();
    int leftmostInk = image.width();
    // Finds the first dark pixel, lightness below 100, on y = 9, the middle of row 0. The text
    // must start right of the middle and at least 4 pixels before the edge.
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, 9).lightness() < 100) {
            leftmostInk = x;
            break;
        }
    }
    EXPECT_GT(leftmostInk, image.width() / 2) << "the value is drawn at the right";
    EXPECT_LT(leftmostInk, image.width() - 4);
}

TEST(ListQuestionForm, ScreenReaderFile) {
    ChoiceJob job({FormType::List});
    JawsUser jaws(job.box);
    TQuestion &q = job.q(0);
    q.Prompt = QStringLiteral("Which?");
    q.Description = QStringLiteral("Pick (one)");
    q.Mandatory = true;
    q.Choices = {"A", "B", "C"};
    job.start();
    // Validation runs before the file is read, and the file then carries the mandatory error.
    // ListOptions joins the values with tabs and ends with one.
    EXPECT_FALSE(job.form->ValidateAnswers());
    EXPECT_EQ(jaws.read("JAWSForQueriantListQuestionForm.ini"),
              "[ListQuestionScreen]\r\nTitle=Print Job Details\r\nQuestion=Which?\r\n"
              "DefaultValue=\r\nDescription=Pick one\r\nListOptions=A\tB\tC\t\r\n"
              "Error=You are required to provide an answer.\r\n");
}

TEST(ListQuestionForm, OddValuesAreShownWithoutHarm) {
    // A one-mebibyte value, 10000 identical values, and values with CR LF, a form feed and
    // non-ASCII bytes. Each set must paint and let its last row be chosen.
    const QByteArrayList cases[] = {
        {QByteArray(1 << 20, 'w'), "short"},
        QByteArrayList(10000, "same"),
        {"a\r\nb", "\x0c", "\xe2\x80\x8f\xd8\xa7\xd8\xa8"},
    };
    for (const QByteArrayList &choices : cases) {
        ChoiceJob job({FormType::List});
        job.q(0).Mandatory = true;
        job.q(0).Choices = choices;
        job.start();
        auto &form = job.as<TListQuestionForm>();
        form.ListDG->viewport()->grab();
        // The last row's answer is its UTF-8 decoded value.
        form.SelectRow(form.Choices()->rowCount() - 1);
        EXPECT_EQ(job.q(0).GetAnswer(), QString::fromUtf8(choices.last()));
    }
}

// ---- SQL list ----------------------------------------------------------------------------------

// The header bar over the grid is exactly as wide as the grid, in both list dialogs.
TEST(SQLListQuestionForm, HeaderBarSpansTheGrid) {
    // Both forms are built directly, with no job, and resized to the 536 by 382 client size.
    TListQuestionForm list;
    TSQLListQuestionForm sqlList;
    for (TListQuestionForm *form : std::initializer_list<TListQuestionForm *>{&list, &sqlList}) {
        form->resize(536, 382);
        EXPECT_EQ(form->DescriptionLbl->x(), form->ListDG->x()) << form->objectName().toStdString();
        EXPECT_EQ(form->DescriptionLbl->width(), form->ListDG->width())
            << form->objectName().toStdString();
    }
    // The SQL list's grid is 3 pixels wider than the plain list's.
    EXPECT_EQ(sqlList.ListDG->width(), list.ListDG->width() + 3);
}

TEST(SQLListQuestionForm, RefreshFailureReachesTheHostAndKeepsEarlierAnswers) {
    ChoiceJob job({FormType::String, FormType::SqlList});
    job.q(0).SetAnswer(QStringLiteral("kept"));
    job.q(1).SqlParameters = {"Q1"};
    auto form = std::make_unique<TSQLListQuestionForm>();
    form->SetQuestionManager(&job.manager);
    // With no popup server the SQL list cannot be filled, so setting the set throws. The form must
    // not stay loading, and the answer in the earlier set is untouched.
    EXPECT_THROW(form->SetQuestionSet(job.sets[1]), zv::ZvError)
        << "a job without a popup server has no SQL lists";
    EXPECT_FALSE(form->Loading());
    EXPECT_EQ(job.q(0).GetAnswer(), QLatin1String("kept"));
}

// ---- Guest card --------------------------------------------------------------------------------

TEST(GuestCardQuestionForm, CardNumberEntry) {
    ChoiceJob job({FormType::GuestCard, FormType::String});
    TQuestion &q = job.q(0);
    q.Prompt = QStringLiteral("Card number?");
    q.Mandatory = true;
    q.MaxLength = 12;
    q.DefaultAnswer = QStringLiteral("0042");
    // The set's caption does not replace the fixed guest card title.
    job.sets[0]->Caption = "A caption";
    job.start();
    auto &form = job.as<TGuestCardQuestionForm>();
    EXPECT_EQ(form.TitleLbl->caption(), QLatin1String("Guest Card Details"));
    EXPECT_EQ(form.SwitchUserLabel->text(), QLatin1String("I am not a guest."));
    EXPECT_EQ(form.QuestionCaption(), QLatin1String("Card number?"));
    EXPECT_TRUE(form.PrevBtn->isHidden());
    // Two blocks of ten digits inside the edit's frame and margins.
    const int digits = QFontMetrics(form.AnswerEdit->font()).horizontalAdvance("0123456789");
    EXPECT_GT(form.AnswerEdit->width(), 2 * digits + 4);
    EXPECT_LE(form.AnswerEdit->width(), 2 * digits + 12);
    // The default fills the edit, and that text is already the answer, with no typing needed.
    EXPECT_EQ(form.AnswerEdit->text(), QLatin1String("0042"));
    EXPECT_EQ(q.GetAnswer(), QLatin1String("0042")) << "the text filled in is the answer";
    form.AnswerEdit->clear();
    EXPECT_FALSE(form.ValidateAnswers());
    EXPECT_EQ(form.ErrorText(), Mandatory);
    // Typing a digit clears the mandatory error at once, and Return then acts as Next.
    QTest::keyClicks(form.AnswerEdit, QStringLiteral("7"));
    EXPECT_TRUE(form.ErrorText().isEmpty());
    EXPECT_EQ(q.GetAnswer(), QLatin1String("7"));
    QTest::keyClick(form.AnswerEdit, Qt::Key_Return);
    EXPECT_EQ(job.presented.size(), 2u);
}

// A number of any length: the edit keeps its design width.
TEST(GuestCardQuestionForm, UnlimitedNumberKeepsTheDesignWidth) {
    ChoiceJob job({FormType::GuestCard});
    job.start();
    // MaxLength is left unset here, and the edit keeps its design width of 193.
    EXPECT_EQ(job.as<TGuestCardQuestionForm>().AnswerEdit->width(), 193);
}

// The balloon's title and text from the set's title, caption, first prompt and description.
TEST(BalloonQuestionForm, TitleAndText) {
    // As the cases show, a caption is shown in place of the prompt, and a description is added on
    // a new line unless it equals the prompt. For example "Toner is low" and "Order a cartridge"
    // become "Toner is low\nOrder a cartridge".
    const struct {
        const char *name, *title, *caption, *prompt, *description, *shownTitle, *shownText;
    } cases[] = {
        {"a server's question: prompt and description", "", "", "Notice",
         "This job will be charged", "Notice", "This job will be charged"},
        {"a document's balloon: title and prompt", "Printer", "", "Toner is low", "", "Printer",
         "Toner is low"},
        {"the caption before the prompt", "Printer", "Queue", "Toner is low", "", "Printer",
         "Queue"},
        {"title, prompt and description", "Printer", "", "Toner is low", "Order a cartridge",
         "Printer", "Toner is low\nOrder a cartridge"},
        {"a description repeating the prompt", "Printer", "", "Low", "Low", "Printer", "Low"},
        {"a prompt alone", "", "", "Toner is low", "", "", "Toner is low"},
    };
    for (const auto &c : cases) {
        TQuestion question;
        question.Prompt = QString::fromUtf8(c.prompt);
        question.Description = QString::fromUtf8(c.description);
        // The set is declared after the question it holds a pointer to, so it is destroyed first
        // and never outlives the question.
        TQuestionSet set;
        set.Title = c.title;
        set.Caption = c.caption;
        set.Add(&question);
        const TBalloonTexts texts = BalloonTexts(set);
        EXPECT_EQ(texts.Title, QString::fromUtf8(c.shownTitle)) << c.name;
        EXPECT_EQ(texts.Text, QString::fromUtf8(c.shownText)) << c.name;
    }
}
