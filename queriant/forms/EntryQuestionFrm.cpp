// SPDX-License-Identifier: MIT
#include "EntryQuestionFrm.h"

#include "AlignLabel.h"
#include "DesignLayout.h"
#include "FormMessages.h"
#include "NumberEntry.h"
#include "QuestionManager.h"

#include <QKeyEvent>
#include <QLabel>

TEntryQuestionForm::TEntryQuestionForm(QWidget *parent, const char *formType,
                                       std::optional<TJawsScreen> screen)
    : TQuestionForm(parent), m_formType(formType), m_screen(screen) {
    // AnswerEditB is the confirmation edit. It stays hidden unless ShowConfirmEdit finds a
    // question with Confirm set.
    AnswerEdit = new TAnswerEdit(MainPanel);
    AnswerEdit->setObjectName(QStringLiteral("AnswerEdit"));
    AnswerEditB = new TAnswerEdit(MainPanel);
    AnswerEditB->setObjectName(QStringLiteral("AnswerEditB"));
    AnswerEditB->hide();
    // textChanged also fires for setText while loading, so AnswerChanged uses Loading() to tell
    // filled-in text from typing.
    connect(AnswerEdit, &QLineEdit::textChanged, this, &TEntryQuestionForm::AnswerChanged);
    // Typing the confirmation is activity too (the phone dialog counts its key presses).
    connect(AnswerEditB, &QLineEdit::textChanged, this, [this] {
        // Only AnswerEdit's text becomes the answer. The confirmation edit just reports activity,
        // and only when a subclass sets m_confirmChangeIsActivity.
        if (m_confirmChangeIsActivity && QuestionManager())
            QuestionManager()->NotifyActivity();
    });
    // Returning true from a KeyFilter swallows the key. HandleEnter does so only for Enter, and
    // only when a question manager exists.
    AnswerEdit->KeyFilter = [this](QKeyEvent *e) { return HandleEnter(e, AnswerEdit); };
    AnswerEditB->KeyFilter = [this](QKeyEvent *e) { return HandleEnter(e, AnswerEditB); };
}

TQuestion *TEntryQuestionForm::Question() const {
    // Only the first question of the set is presented, and there is none without a set.
    return QuestionSet() ? QuestionSet()->First() : nullptr;
}

void TEntryQuestionForm::PresentQuestions() {
    TQuestionForm::PresentQuestions();
    // Runs after the base presentation and before any control is filled, so a set of another form
    // type throws with the subclass's DataTypeError text.
    if (QuestionSet()->FormType != m_formType)
        throw zv::ZvError(DataTypeError());
    DescriptionLbl->setCaption(Question()->Description);
    SetFocusToControl(AnswerEdit);
    FillAnswerControls();
    if (RightToLeftLayout())
        ApplyRightToLeft();
    // Comes after filling and right-to-left layout, so the accessible texts describe the final
    // controls.
    DescribeAnswerControls();
    if (m_screen)
        JawsWriteScreen(*m_screen, TitleLbl->caption());
}

QString TEntryQuestionForm::InitialText(const TQuestion &question) const {
    // A modified answer is shown masked, otherwise the default. Subclasses may override, as the
    // guest card form does with the plain answer.
    return question.Modified ? question.GetMaskedAnswer() : question.DefaultAnswer;
}

void TEntryQuestionForm::FillAnswerControls() {
    const TQuestion &question = *Question();
    if (question.Secure())
        AnswerEdit->setEchoMode(QLineEdit::Password);
    AnswerEdit->setText(InitialText(question));
    // Must follow setText: the confirmation edit copies the answer edit's text, echo mode and
    // length.
    ShowConfirmEdit(question);
}

void TEntryQuestionForm::ShowConfirmEdit(const TQuestion &question) {
    if (!question.Confirm)
        return;
    // Keeps the confirmation edit's own top and height but takes the answer edit's left and width.
    // For example, an answer edit at left 70 with width 121 gives AnswerEditB left 70 and width
    // 121.
    QRect r = Layout().Rect(AnswerEditB);
    const QRect edit = Layout().Rect(AnswerEdit);
    r.moveLeft(edit.left());
    r.setWidth(edit.width());
    Layout().SetRect(AnswerEditB, r);
    AnswerEditB->setEchoMode(AnswerEdit->echoMode());
    // isVisibleTo(this) works before the form itself is shown, where isVisible would be false.
    AnswerEditB->setVisible(AnswerEdit->isVisibleTo(this));
    AnswerEditB->setText(AnswerEdit->text());
    AnswerEditB->setMaxLength(AnswerEdit->maxLength());
}

void TEntryQuestionForm::AnswerChanged() {
    TQuestion *question = Question();
    if (!question)
        return;
    // Clearing the error on every change is opt-in for subclasses.
    if (m_clearErrorOnChange)
        SetErrorText(QString());
    // Text set while loading is not an edit, so ValidateDecimal's rewriting touches only amounts
    // the user typed.
    if (!Loading())
        m_edited = true;
    // While loading, the edit's text replaces a stored answer only when m_storeWhileLoading is
    // set. Otherwise the masked text shown for a modified answer would overwrite the real one.
    if (!Loading() || m_storeWhileLoading || question->IsAnswerEmpty())
        question->SetAnswer(AnswerEdit->text());
    if (QuestionManager())
        QuestionManager()->NotifyActivity();
}

bool TEntryQuestionForm::HandleEnter(QKeyEvent *event, QWidget *edit) {
    if (!IsEnterKey(event) || !QuestionManager())
        return false;
    // Enter in the answer edit of a confirmed question moves to the confirmation edit. Enter
    // anywhere else acts as the Next button.
    if (edit == AnswerEdit && Question() && Question()->Confirm)
        AnswerEditB->setFocus(Qt::OtherFocusReason);
    else
        NextBtnClick();
    return true;
}

void TEntryQuestionForm::WriteControl(const QString &controlName) {
    if (!m_screen)
        return;
    // An empty control name sends no prompt, only the error text.
    const QString prompt = controlName.isEmpty() ? QString() : QuestionCaption();
    JawsWriteControl(*m_screen, controlName, prompt, ErrorText());
}

QString TEntryQuestionForm::AccessibleDescription() const {
    const QString description = DescriptionLbl->caption();
    const QString error = ErrorText();
    if (error.isEmpty())
        return description;
    // Joins the two with a newline, and either alone stands if the other is empty; for example ""
    // and an error give just the error.
    return description.isEmpty() ? error : description + QLatin1Char('\n') + error;
}

bool TEntryQuestionForm::Required() const {
    return Question() && Question()->Mandatory;
}

void TEntryQuestionForm::DescribeAnswerControls() {
    DescribeControl(AnswerEdit, QuestionCaption(), AccessibleDescription(), Required());
    DescribeConfirmEdit(AnswerEditB, QuestionCaption(), AccessibleDescription(), Required());
}

void TEntryQuestionForm::ErrorTextChanged() {
    // Skips while AnswerEdit is still null.
    if (AnswerEdit)
        DescribeAnswerControls();
}

bool TEntryQuestionForm::FilterDecimalKey(QKeyEvent *event, TAnswerEdit *edit) {
    const QLocale locale;
    // NumberKeyChar gives a null char for keys that are not number characters. A refused number
    // key is swallowed, with MaxLength serving as the limit on decimals.
    const QChar key = NumberKeyChar(TypedChar(event), locale);
    if (!key.isNull() &&
        !DecimalKeyAccepted(edit->text(), edit->cursorPosition(), edit->hasSelectedText(), key,
                            locale, Question()->MaxLength))
        return true;
    // A number key is inserted as its mapped character, or Enter is handled. Other keys fall
    // through to the edit.
    return InsertNumberKey(event, edit, key) || HandleEnter(event, edit);
}

bool TEntryQuestionForm::InsertNumberKey(QKeyEvent *event, TAnswerEdit *edit, QChar key) {
    // When the key already types the mapped character, the edit's own handling inserts it.
    if (key.isNull() || event->text() == QString(key))
        return false;
    edit->insert(QString(key));
    return true;
}

// The stored answer of a number that passed: without grouping and in the digits 0-9. A masked
// answer (the edit shows a substitute) is left alone.
void TEntryQuestionForm::StorePlainNumber(const QString &plain) {
    TQuestion &question = *Question();
    // The plain form is stored only when the edit shows the stored answer itself. For example, a
    // stored and shown "1,234" becomes "1234".
    if (plain != AnswerEdit->text() && question.GetAnswer() == AnswerEdit->text())
        question.SetAnswer(plain);
}

bool TEntryQuestionForm::ValidateDecimal(bool rounding) {
    // Starts from the base result, so a base failure stays false. With rounding, a non-number is
    // not focused, and after user edits the text and answer are rewritten.
    bool result = TQuestionForm::ValidateAnswers();
    TQuestion &question = *Question();
    const QLocale locale;
    const auto fail = [&](const QString &message) {
        SetErrorText(message);
        result = false;
    };
    if (question.Mandatory && AnswerEdit->text().trimmed().isEmpty()) {
        fail(LoadResString(Res::SValidation_Mandatory));
        UpdateScreenReader();
        return result;
    }
    const std::optional<QString> plain = PlainDecimalText(AnswerEdit->text(), locale);
    // value is empty when the text cannot be made plain or does not parse.
    const auto value = plain ? ParseDecimal(*plain, locale) : std::nullopt;
    if (!value) {
        // An empty optional answer is not an error.
        if (question.Mandatory || !AnswerEdit->text().isEmpty()) {
            fail(LoadResString(Res::SValidation_NotANumber));
            if (!rounding) {
                AnswerEdit->selectAll();
                AnswerEdit->setFocus(Qt::OtherFocusReason);
            }
        }
        UpdateScreenReader();
        return result;
    }
    StorePlainNumber(*plain);
    // Only typed amounts are rewritten to the shortest form; a loaded default keeps its text.
    if (rounding && m_edited)
        AnswerEdit->setText(ShortestDecimal(*value, locale));
    if (question.MaxLength <= 0 && AnswerEdit->text().contains(locale.decimalPoint())) {
        // No decimals allowed: the amount is refused as typed, never cut or rounded.
        fail(LoadResString(Res::SValidation_NotInteger));
        AnswerEdit->selectAll();
        AnswerEdit->setFocus(Qt::OtherFocusReason);
    } else if (DecimalsAfterSeparator(AnswerEdit->text(), locale.decimalPoint()) <
               question.MinLength) {
        fail(MessageWithArgument(Res::SValidation_MinLength, QString::number(question.MinLength)));
    } else if (question.ValidateMin + question.ValidateMax != 0 && *value < question.ValidateMin) {
        fail(MessageWithArgument(Res::SValidation_Minimum,
                                 FormatHashDotHash(question.ValidateMin, locale)));
    } else if (question.ValidateMin + question.ValidateMax != 0 && *value > question.ValidateMax) {
        fail(MessageWithArgument(Res::SValidation_Maximum,
                                 FormatHashDotHash(question.ValidateMax, locale)));
    } else if (question.Confirm && AnswerEdit->text() != AnswerEditB->text()) {
        fail(LoadResString(Res::SValidation_Confirm));
    }
    if (rounding && m_edited)
        question.SetAnswer(ShortestDecimal(RoundHalfEven(*value, question.MaxLength), locale));
    UpdateScreenReader();
    return result;
}

void TEntryQuestionForm::SetUpDecimalEdits() {
    Layout().Place(AnswerEdit, QRect(70, 152, 121, 21));
    Layout().Place(AnswerEditB, QRect(70, 176, 121, 21));
    for (TAnswerEdit *edit : {AnswerEdit, AnswerEditB}) {
        edit->setText(QStringLiteral("0"));
        // The decimal filter replaces the Enter-only filter and still handles Enter itself.
        edit->KeyFilter = [this, edit](QKeyEvent *e) { return FilterDecimalKey(e, edit); };
        connect(edit, &TAnswerEdit::focused, this,
                [this, edit] { WriteControl(edit->objectName()); });
    }
    // setText("0") above runs AnswerChanged, which can set m_edited; the flag is reset so "0" does
    // not count as typed.
    m_edited = false;
}

bool TEntryQuestionForm::ValidateStoredAnswer() {
    // The mandatory check uses the stored answer, but the confirmation check compares the two
    // edits' texts.
    bool result = TQuestionForm::ValidateAnswers();
    const TQuestion &question = *Question();
    if (question.Mandatory && question.IsAnswerEmpty()) {
        SetErrorText(LoadResString(Res::SValidation_Mandatory));
        // FocusToControl may be null, so focus is moved only when it is set.
        if (FocusToControl())
            FocusToControl()->setFocus(Qt::OtherFocusReason);
        result = false;
    } else if (question.Confirm && AnswerEdit->text() != AnswerEditB->text()) {
        SetErrorText(LoadResString(Res::SValidation_Confirm));
        result = false;
    }
    UpdateScreenReader();
    return result;
}
