// SPDX-License-Identifier: MIT
// Alt with a letter that no control takes is dropped before any edit of any dialog sees it.
#include "QuestionFormFixture.h"

#include "GuestCardQuestionFrm.h"
#include "ListQuestionFrm.h"
#include "LogonQuestionFrm.h"
#include "MissedShortcutFilter.h"
#include "StringQuestionFrm.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

// Reads the text of either kind of edit the dialogs use. Anything that is not a QLineEdit is cast
// to QPlainTextEdit, so the caller must pass one of those two.
QString textOf(QWidget *edit) {
    if (auto *line = qobject_cast<QLineEdit *>(edit))
        return line->text();
    return qobject_cast<QPlainTextEdit *>(edit)->toPlainText();
}

} // namespace

// Only Alt, alone or with Shift, together with a printable character counts as missed. Control+Alt
// (the way AltGr arrives), Alt with Meta, Alt with no text and Alt with a control character such
// as Tab are all left alone.
TEST(MissedShortcut, WhichKeysAreMissedShortcuts) {
    const struct {
        const char *name;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool missed;
    } cases[] = {
        {"Alt with a letter", Qt::AltModifier, QStringLiteral("z"), true},
        {"Alt and Shift with a letter", Qt::AltModifier | Qt::ShiftModifier, QStringLiteral("Z"),
         true},
        {"Alt with a digit", Qt::AltModifier, QStringLiteral("1"), true},
        {"a plain letter", Qt::NoModifier, QStringLiteral("z"), false},
        {"a shifted letter", Qt::ShiftModifier, QStringLiteral("Z"), false},
        {"AltGr as Control and Alt", Qt::ControlModifier | Qt::AltModifier, QStringLiteral("@"),
         false},
        {"Control with a letter", Qt::ControlModifier, QStringLiteral("z"), false},
        {"Alt with the desktop's key", Qt::AltModifier | Qt::MetaModifier, QStringLiteral("z"),
         false},
        {"Alt with a key without text (Alt+Down)", Qt::AltModifier, QString(), false},
        {"Alt with a control character (Alt+Tab)", Qt::AltModifier, QStringLiteral("\t"), false},
    };
    // Each row is reported by its name, so a failing case can be found in the table.
    for (const auto &c : cases)
        EXPECT_EQ(IsMissedShortcut(c.modifiers, c.text), c.missed) << c.name;
}

// Typed "ab", then Alt+Z and Alt+Shift+Q, which no control of these dialogs takes.
TEST(MissedShortcut, NoEditOfAnyDialogTypesIt) {
    // The String dialog appears three times, each time with a different edit and MaxLength. The
    // visibility assertion below makes sure the chosen edit is really the one on screen.
    const struct {
        const char *formType;
        int maxLength;
        std::function<QWidget *(TQuestionForm &)> edit;
    } cases[] = {
        {FormType::String, 20,
         [](TQuestionForm &f) { return dynamic_cast<TStringQuestionForm &>(f).AnswerEdit; }},
        {FormType::String, 100,
         [](TQuestionForm &f) { return dynamic_cast<TStringQuestionForm &>(f).AnswerMemo; }},
        {FormType::String, 20,
         [](TQuestionForm &f) { return dynamic_cast<TStringQuestionForm &>(f).AnswerEditB; }},
        {FormType::Logon, 0,
         [](TQuestionForm &f) { return dynamic_cast<TLogonQuestionForm &>(f).AnswerEditRow[0]; }},
        {FormType::List, 0,
         [](TQuestionForm &f) { return dynamic_cast<TListQuestionForm &>(f).SearchEdit; }},
        {FormType::GuestCard, 0,
         [](TQuestionForm &f) { return dynamic_cast<TGuestCardQuestionForm &>(f).AnswerEdit; }},
    };
    // Each case gets its own FormJob, so the previous case's dialog and manager are torn down
    // before the next one starts.
    for (const auto &c : cases) {
        FormJob job;
        TQuestionSet &set = job.set(c.formType);
        TQuestion &q = *set.First();
        q.MaxLength = c.maxLength;
        q.Confirm = true;
        q.Choices = {"ab", "abc"};
        job.present(set);
        // activate runs the event loop until the dialog is the active window. Without it, setFocus
        // may not give the edit focus and the key clicks would test nothing.
        job.activate();
        QWidget *edit = c.edit(*job.form);
        ASSERT_TRUE(edit->isVisible()) << c.formType << " " << c.maxLength;
        edit->setFocus();
        // Typing "ab" first gives a known text. A dropped Alt key leaves exactly "ab", while a
        // typed one would add "z" or "Q".
        QTest::keyClicks(edit, QStringLiteral("ab"));
        QTest::keyClick(edit, Qt::Key_Z, Qt::AltModifier);
        QTest::keyClick(edit, Qt::Key_Q, Qt::AltModifier | Qt::ShiftModifier);
        EXPECT_EQ(textOf(edit), QStringLiteral("ab")) << c.formType << " " << c.maxLength;
        // presented grows only when the manager presents a set through OnPresentQuestionSet. Zero
        // means the Alt keys neither moved to another set nor replaced the dialog.
        EXPECT_EQ(job.presented.size(), 0u) << "nothing moved on";
    }
}
