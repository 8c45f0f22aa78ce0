// SPDX-License-Identifier: MIT
#include "LogonQuestionFrm.h"

#include "AlignLabel.h"
#include "DesignLayout.h"
#include "FormLook.h"
#include "JAWS.h"
#include "QuestionManager.h"
#include "ResourceStrings.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>

namespace {

// Row tops are 56 apart; each confirmation edit sits ConfirmOffset (24) below its row's edit,
// inside the gap.
constexpr int RowTops[TLogonQuestionForm::RowCount] = {104, 160, 216};
constexpr int EditLeft = 160;
constexpr int ConfirmOffset = 24;

} // namespace

// Builds RowCount rows of prompt, edit, confirmation edit and description, all hidden until
// setUpRow shows the rows the set uses.
TLogonQuestionForm::TLogonQuestionForm(QWidget *parent) : TQuestionForm(parent) {
    setObjectName(QStringLiteral("LogonQuestionForm"));
    QuestionLbl->hide();
    // The error line starts at the prompts' edge (ends there right to left).
    Layout().SetLeft(ErrorLbl, 16);
    Layout().SetWidth(ErrorLbl, 378);
    for (int row = 0; row < RowCount; ++row) {
        const QString n = QString::number(row + 1);
        auto *prompt = new TAlignLabel(MainPanel);
        prompt->setObjectName(QStringLiteral("Prompt%1Lbl").arg(n));
        prompt->setPen(Qt::NoPen);
        prompt->setMargin(0);
        prompt->setVAlign(vtMiddle);
        prompt->hide();
        Layout().Place(prompt, QRect(16, RowTops[row], 137, 21));

        auto *edit = new TAnswerEdit(MainPanel);
        edit->setObjectName(QStringLiteral("AnswerEdit%1").arg(n));
        edit->hide();
        Layout().Place(edit, QRect(EditLeft, RowTops[row], 193, 21));
        auto *confirm = new TAnswerEdit(MainPanel);
        confirm->setObjectName(QStringLiteral("AnswerEdit%1B").arg(n));
        confirm->hide();
        Layout().Place(confirm, QRect(EditLeft, RowTops[row] + ConfirmOffset, 193, 21));

        auto *description = new TAlignLabel(MainPanel);
        description->setObjectName(QStringLiteral("Description%1Lbl").arg(n));
        description->setPen(Qt::NoPen);
        description->setWordWrap(true);
        FormLook::SetTextColor(description, FormLook::DescriptionColor());
        description->hide();
        // Description left and width are recomputed in PresentQuestions from the widest edit.
        Layout().Place(description, QRect(369, RowTops[row], 157, 48), akLeft | akTop | akRight);

        PromptLbl[row] = prompt;
        AnswerEditRow[row] = edit;
        AnswerEditRowB[row] = confirm;
        DescriptionRowLbl[row] = description;

        // The row index is captured by value, so each lambda keeps its own row.
        connect(edit, &QLineEdit::textChanged, this, [this, row] { rowChanged(row); });
        connect(edit, &TAnswerEdit::focused, this, [this, row, edit] { rowFocused(row, edit); });
        connect(confirm, &TAnswerEdit::focused, this,
                [this, row, confirm] { rowFocused(row, confirm); });
        edit->KeyFilter = [this, row](QKeyEvent *e) { return rowKey(row, false, e); };
        // The last row's confirmation edit gets no KeyFilter, so rowKey never handles Enter there.
        if (row < RowCount - 1)
            confirm->KeyFilter = [this, row](QKeyEvent *e) { return rowKey(row, true, e); };
    }
}

void TLogonQuestionForm::PresentQuestions() {
    TQuestionForm::PresentQuestions();
    DescriptionLbl->hide();
    // Reset here; setUpRow grows it to the rightmost edit edge.
    m_rightEdge = 0;
    // Focuses the first question to ask when it falls within the rows; otherwise setUpRow focuses
    // the first row it sets up.
    if (FirstQuestionToAsk() >= 0 && FirstQuestionToAsk() < RowCount)
        SetFocusToControl(AnswerEditRow[FirstQuestionToAsk()]);
    // Questions beyond RowCount are not shown.
    for (int row = 0; row < RowCount && row < QuestionSet()->Count(); ++row)
        setUpRow(row, *QuestionSet()->Question(row));

    // Descriptions start 16 past the widest edit and end 8 before the form's right edge. For
    // example, a 193-wide edit gives edge 353 and left 369, the design position.
    const int left = m_rightEdge + 16;
    const int descriptionWidth = width() - left - 8;
    for (TAlignLabel *description : DescriptionRowLbl) {
        QRect r = Layout().Rect(description);
        r.setLeft(left);
        r.setWidth(descriptionWidth);
        Layout().SetRect(description, r);
    }
    if (RightToLeftLayout()) {
        // Sets the direction for the whole application, not only this form.
        qApp->setLayoutDirection(Qt::RightToLeft);
        ApplyRightToLeft();
        for (int row = 0; row < RowCount; ++row) {
            PromptLbl[row]->setAlignment(taRightJustify);
            DescriptionRowLbl[row]->setAlignment(taRightJustify);
        }
    }
    describeRows();
    JawsWriteScreen(TJawsScreen::Logon, TitleLbl->caption());
}

void TLogonQuestionForm::setUpRow(int row, TQuestion &question) {
    // Checked for each row, so a non-logon set throws at its first row before anything is shown.
    if (QuestionSet()->FormType != FormType::Logon)
        throw zv::ZvError(LoadResString(Res::Ex_DataTypeMustBeString));
    PromptLbl[row]->setCaption(question.Prompt);
    PromptLbl[row]->show();
    DescriptionRowLbl[row]->setCaption(question.Description);
    // With a set caption, the title takes the hidden QuestionLbl's caption.
    if (!QuestionSet()->Caption.isEmpty())
        TitleLbl->setCaption(QuestionLbl->caption());

    TAnswerEdit *edit = AnswerEditRow[row];
    if (question.Secure())
        edit->setEchoMode(QLineEdit::Password);
    edit->setText(question.Modified ? question.GetMaskedAnswer() : question.DefaultAnswer);
    if (question.MaxLength > 0)
        edit->setMaxLength(question.MaxLength);
    const int tenW = QFontMetrics(edit->font()).horizontalAdvance(QStringLiteral("WWWWWWWWWW"));
    // Width is whole blocks of ten W widths, capped at 193. MaxLength 0 or 8 gives one block; 25
    // gives three blocks, which is likely capped.
    const int editWidth = std::min(tenW * (question.MaxLength / 10 + 1), 193);
    Layout().SetWidth(edit, editWidth);
    // EditLeft plus the edit width gives this row's right edge.
    m_rightEdge = std::max(m_rightEdge, EditLeft + editWidth);
    edit->show();

    if (question.Confirm) {
        TAnswerEdit *confirm = AnswerEditRowB[row];
        confirm->setMaxLength(edit->maxLength());
        Layout().SetWidth(confirm, editWidth);
        confirm->setText(edit->text());
        confirm->setEchoMode(edit->echoMode());
        // isVisibleTo(this) works before the form is shown.
        confirm->setVisible(edit->isVisibleTo(this));
    }
    // The first row set up gets focus when nothing has it yet.
    if (!FocusToControl())
        SetFocusToControl(edit);
}

void TLogonQuestionForm::rowChanged(int row) {
    if (!QuestionSet() || row >= QuestionSet()->Count())
        return;
    TQuestion *question = QuestionSet()->Question(row);
    // While loading, the edit's text is stored only when no answer exists, so a masked text does
    // not replace a real answer.
    if (!Loading() || question->IsAnswerEmpty())
        question->SetAnswer(AnswerEditRow[row]->text());
    if (QuestionManager())
        QuestionManager()->NotifyActivity();
}

void TLogonQuestionForm::rowFocused(int row, TAnswerEdit *edit) {
    for (int i = 0; i < RowCount; ++i)
        DescriptionRowLbl[i]->setVisible(i == row);
    writeControl(edit->objectName(), PromptLbl[row]->caption());
}

void TLogonQuestionForm::focusRowOrFinish(int row) {
    // Finishes when no row follows. With Count 2, row 1 finishes because 2 < 3, and row 0 moves to
    // row 1.
    if (QuestionSet()->Count() < row + 2)
        NextBtnClick();
    else
        AnswerEditRow[row + 1]->setFocus(Qt::OtherFocusReason);
}

bool TLogonQuestionForm::rowKey(int row, bool confirm, QKeyEvent *event) {
    if (!IsEnterKey(event) || !QuestionManager() || !QuestionSet())
        return false;
    const TQuestion *question = QuestionSet()->Question(row);
    // Enter in a confirmed row's edit goes to its confirmation edit; Enter in that confirmation
    // edit goes on to the next row or finishes.
    if (!confirm && question && question->Confirm)
        AnswerEditRowB[row]->setFocus(Qt::OtherFocusReason);
    else
        focusRowOrFinish(row);
    return true;
}

bool TLogonQuestionForm::ValidateAnswers() {
    bool result = TQuestionForm::ValidateAnswers();
    const int rows = std::min(RowCount, QuestionSet()->Count());
    bool missing = false;
    // Stops at the first missing mandatory answer, and that row's edit gets the focus.
    for (int row = 0; row < rows && !missing; ++row) {
        const TQuestion *question = QuestionSet()->Question(row);
        if (question->Mandatory && question->IsAnswerEmpty()) {
            missing = true;
            SetFocusToControl(AnswerEditRow[row]);
        }
    }
    if (missing) {
        SetErrorText(LoadResString(Res::SValidation_Mandatory));
        FocusToControl()->setFocus(Qt::OtherFocusReason);
        result = false;
    } else {
        bool differ = false;
        // Checks every row, so focus ends on the last mismatched confirmation edit.
        for (int row = 0; row < rows; ++row) {
            if (QuestionSet()->Question(row)->Confirm &&
                AnswerEditRow[row]->text() != AnswerEditRowB[row]->text()) {
                SetFocusToControl(AnswerEditRowB[row]);
                differ = true;
            }
        }
        if (differ) {
            SetErrorText(LoadResString(Res::SValidation_Confirm));
            FocusToControl()->setFocus(Qt::OtherFocusReason);
            result = false;
        }
    }
    // An empty name and prompt write only the error state for the screen reader.
    writeControl(QString(), QString());
    return result;
}

void TLogonQuestionForm::writeControl(const QString &name, const QString &prompt) {
    JawsWriteControl(TJawsScreen::Logon, name, prompt, ErrorText());
}

void TLogonQuestionForm::describeRows() {
    const QString error = ErrorText();
    for (int row = 0; row < RowCount; ++row) {
        QString description = DescriptionRowLbl[row]->caption();
        // Each row's description gets the error appended, after a newline if the description is
        // not empty.
        if (!error.isEmpty())
            description = description.isEmpty() ? error : description + QLatin1Char('\n') + error;
        const bool required = QuestionSet() && row < QuestionSet()->Count() &&
                              QuestionSet()->Question(row)->Mandatory;
        DescribeControl(AnswerEditRow[row], PromptLbl[row]->caption(), description, required);
        DescribeConfirmEdit(AnswerEditRowB[row], PromptLbl[row]->caption(), description, required);
    }
}

void TLogonQuestionForm::ErrorTextChanged() {
    // Skips until the rows have been created.
    if (AnswerEditRow[0])
        describeRows();
}
