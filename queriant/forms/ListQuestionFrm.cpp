// SPDX-License-Identifier: MIT
#include "ListQuestionFrm.h"

#include "AlignLabel.h"
#include "AnswerEdit.h"
#include "ChoiceGrid.h"
#include "ChoiceListModel.h"
#include "DesignLayout.h"
#include "FormLook.h"
#include "JAWS.h"
#include "QuestionManager.h"

#include <QKeyEvent>
#include <QPalette>

// Delegates with the list form type; subclasses pass their own type.
TListQuestionForm::TListQuestionForm(QWidget *parent) : TListQuestionForm(parent, FormType::List) {}

TListQuestionForm::TListQuestionForm(QWidget *parent, const char *formType)
    : TChoiceQuestionForm(parent), m_formType(formType) {
    setObjectName(QStringLiteral("ListQuestionForm"));
    // The search edit sits above the grid. Typing locates a row, and selecting a row stores its
    // value and writes it back into the edit.
    SearchEdit = new TAnswerEdit(MainPanel);
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    Layout().Place(SearchEdit, QRect(16, 88, 193, 21));

    // The description serves as the grid's header bar.
    DescriptionLbl->setCaption(QStringLiteral("Header"));
    DescriptionLbl->setWordWrap(false);
    DescriptionLbl->setVAlign(vtMiddle);
    DescriptionLbl->setMargin(4);
    DescriptionLbl->setRadius(0);
    DescriptionLbl->setPen(QPen(Qt::black));
    DescriptionLbl->setBrush(palette().color(QPalette::Button));
    FormLook::SetTextColor(DescriptionLbl, Qt::black);
    Layout().Place(DescriptionLbl, QRect(16, 119, 503, 21), akLeft | akTop | akRight);

    m_model = new TChoiceListModel(this);
    ListDG = new TChoiceGrid(MainPanel);
    ListDG->setObjectName(QStringLiteral("ListDG"));
    ListDG->SetChoiceModel(m_model);
    // The grid asks the form, row by row, whether to draw that row highlighted.
    ListDG->Highlighted = [this](int row) { return RowHighlighted(row); };
    Layout().Place(ListDG, QRect(16, 140, 503, 141), akLeft | akTop | akRight | akBottom);
    // The error line starts at the list's edge (ends there right to left).
    Layout().SetLeft(ErrorLbl, 16);
    setTabOrder(SearchEdit, ListDG);

    SearchEdit->KeyFilter = [this](QKeyEvent *e) { return searchKey(e); };
    ListDG->KeyFilter = [this](QKeyEvent *e) { return gridKey(e); };
    // textEdited fires only for user edits, so setText in showAnswerInSearchEdit does not start
    // another Locate.
    connect(SearchEdit, &QLineEdit::textEdited, this, &TListQuestionForm::searchEdited);
    connect(ListDG, &TChoiceGrid::rowSelected, this, &TListQuestionForm::SelectRow);
    connect(ListDG, &TChoiceGrid::released, this, [this] {
        // A release on the grid advances only in single-click mode.
        if (SingleClick())
            NextBtnClick();
    });
}

TListQuestionForm::~TListQuestionForm() = default;

void TListQuestionForm::PresentQuestions() {
    TQuestionForm::PresentQuestions();
    CheckFormType(m_formType.constData(), Res::SValidation_NotList);
    TQuestion &question = *Question();
    DescriptionLbl->setCaption(question.Description);
    // The edit starts with the stored answer when one exists or the question was modified, else
    // with the default.
    SearchEdit->setText(question.Modified || !question.IsAnswerEmpty() ? question.GetAnswer()
                                                                       : question.DefaultAnswer);
    // Cleared before locating, so SelectRow writes back into the edit only if Modified is set
    // again.
    question.Modified = false;
    RefreshChoices();
    // The second argument is true for optional questions. SelectRow and RowHighlighted treat row 0
    // of such a list as the empty answer.
    m_model->SetChoices(question.Choices, !question.Mandatory);
    Locate(SearchEdit->text());
    SetErrorText(QString());
    SetFocusToControl(SearchEdit);
    const QString header = DescriptionLbl->caption();
    DescribeControl(SearchEdit, QuestionCaption(), header);
    DescribeControl(ListDG, QuestionCaption(), header);
    // Right-to-left layout applies only when this form follows it; the grid's text is mirrored
    // too.
    if (FollowsRightToLeft() && RightToLeftLayout()) {
        ApplyRightToLeft();
        ListDG->SetRightToLeftText(true);
    }
    writeScreen();
}

void TListQuestionForm::Locate(const QString &text) {
    const int found = m_model->Locate(text);
    // A match becomes the current row, is scrolled into place and selected. It is remembered in
    // m_located so showEvent can place it again.
    if (found >= 0) {
        ListDG->SetCurrentRow(found);
        placeLocatedRow(found);
        m_located = found;
        SelectRow(found);
        ListDG->viewport()->update();
        return;
    }
    // With no match the grid goes to row 0 without selecting it. Only an empty search clears the
    // answer.
    if (m_model->rowCount() > 0) {
        ListDG->SetTopRow(0);
        ListDG->SetCurrentRow(0);
    }
    if (SearchEdit->text().isEmpty()) {
        clearAnswer();
        ListDG->viewport()->update();
    }
}

void TListQuestionForm::SelectRow(int row) {
    TQuestion *question = Question();
    if (!question)
        return;
    SetErrorText(QString());
    // In an optional list, row 0 and negative rows clear the answer. Otherwise only an in-range,
    // non-separator row stores its value, and a separator leaves the answer unchanged.
    if (question->Mandatory || row > 0) {
        if (row >= 0 && row < m_model->rowCount() && !m_model->IsSeparator(row))
            question->SetAnswer(m_model->Value(row));
    } else {
        question->SetAnswer(QString());
    }
    if (question->Modified)
        showAnswerInSearchEdit();
    ListDG->viewport()->update();
    if (QuestionManager())
        QuestionManager()->NotifyActivity();
}

// The edit shows the chosen value; what the user typed stays, the rest is selected so that
// typing on replaces it.
void TListQuestionForm::showAnswerInSearchEdit() {
    // While Backspace or Delete is in progress the edit is not refilled, else completion would
    // undo the deletion.
    if (m_deleting)
        return;
    const QString typed = SearchEdit->text().left(SearchEdit->cursorPosition());
    const QString answer = Question()->GetAnswer();
    if (SearchEdit->text() == answer)
        return;
    SearchEdit->setText(answer);
    // Selects from the end back to the typed prefix. For example, answer "Berlin" with typed "Be"
    // gives setSelection(6, -4), selecting "rlin".
    if (SearchEdit->hasFocus() && answer.startsWith(typed, Qt::CaseInsensitive) && !typed.isEmpty())
        SearchEdit->setSelection(int(answer.size()), int(typed.size()) - int(answer.size()));
}

// As the grid keeps its current row in view; then at most 9 rows below the top.
void TListQuestionForm::placeLocatedRow(int row) {
    ListDG->scrollTo(m_model->index(row), QAbstractItemView::EnsureVisible);
    // Keeps the row within LocateRowsBelowTop of the top. For example, row 20 with top row 0 sets
    // the top to 20 - LocateRowsBelowTop.
    if (row > ListDG->TopRow() + LocateRowsBelowTop)
        ListDG->SetTopRow(row - LocateRowsBelowTop);
}

// The grid has its real size only once shown: the row located while presenting is placed
// again, as it would have been in a grid of that size.
void TListQuestionForm::showEvent(QShowEvent *event) {
    TChoiceQuestionForm::showEvent(event);
    // Re-placed only if the user has not moved the current row since. m_located is reset, so later
    // shows leave the grid alone.
    if (m_located >= 0 && m_located == ListDG->CurrentRow()) {
        ListDG->SetTopRow(0);
        placeLocatedRow(m_located);
    }
    m_located = -1;
}

bool TListQuestionForm::RowHighlighted(int row) const {
    const TQuestion *question = Question();
    if (!question || row < 0 || row >= m_model->rowCount() || m_model->IsSeparator(row))
        return false;
    // Once an answer is stored, every valid non-separator row qualifies. With no answer, only row
    // 0 of an optional list does.
    return !question->IsAnswerEmpty() || (!question->Mandatory && row == 0);
}

void TListQuestionForm::clearAnswer() {
    if (TQuestion *question = Question())
        question->SetAnswer(QString());
}

bool TListQuestionForm::searchKey(QKeyEvent *event) {
    // Set on each key press and cleared after the resulting textEdited, so it covers only that
    // edit.
    m_deleting = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    if (IsEnterKey(event)) {
        NextBtnClick();
        return true;
    }
    // Down moves into the grid and selects its current row.
    if (event->key() == Qt::Key_Down) {
        ListDG->setFocus(Qt::OtherFocusReason);
        SelectRow(ListDG->CurrentRow());
        return true;
    }
    const QChar typed = TypedChar(event);
    // Non-character keys pass to the edit unchanged.
    if (typed.isNull())
        return false;
    // The text this key would leave in the edit must begin some value.
    QString text = SearchEdit->text();
    const int from =
        SearchEdit->hasSelectedText() ? SearchEdit->selectionStart() : SearchEdit->cursorPosition();
    // Builds the text the key would leave: the selection is replaced, or the key is inserted at
    // the cursor. For example, "Ber" with the cursor at 3 and "x" gives "Berx". The key is
    // swallowed when no value begins with that text.
    text.replace(from, int(SearchEdit->selectedText().size()), typed);
    return m_model->Locate(text) < 0;
}

void TListQuestionForm::searchEdited(const QString &text) {
    Locate(text);
    m_deleting = false;
}

bool TListQuestionForm::gridKey(QKeyEvent *event) {
    if (IsEnterKey(event)) {
        NextBtnClick();
        return true;
    }
    // Up on the first row returns to the edit, and an empty edit then clears the answer.
    if (event->key() == Qt::Key_Up && ListDG->CurrentRow() <= 0) {
        SearchEdit->setFocus(Qt::OtherFocusReason);
        if (SearchEdit->text().isEmpty()) {
            clearAnswer();
            ListDG->viewport()->update();
        }
        return true;
    }
    return false;
}

void TListQuestionForm::ShowForm() {
    TQuestion *question = Question();
    TQuestionManager *manager = QuestionManager();
    const bool single = question && question->AutoSelectSingle && m_model->RealChoiceCount() == 1;
    const bool empty = question && question->SkipIfEmpty && m_model->RealChoiceCount() == 0;
    // The form is shown normally unless a manager exists and one of the two skip cases holds.
    if (!manager || !(single || empty)) {
        TQuestionForm::ShowForm();
        return;
    }
    // The skipped set is passed in the direction the user came from, so going back does not land
    // on it again.
    QuestionSet()->SetSkipped(true);
    if (single)
        question->SetAnswer(m_model->Value(m_model->FirstRealChoice()));
    if (WizardDirection() == wdPrev)
        manager->PrevSet();
    else
        manager->NextSet();
}

bool TListQuestionForm::ValidateAnswers() {
    const bool result = ValidateMandatory();
    // Written after validation so the screen-reader file includes any new error.
    writeScreen();
    return result;
}

void TListQuestionForm::writeScreen() {
    if (!WritesScreenReaderFile() || JawsSettingsFolder().isEmpty())
        return;
    QStringList options;
    options.reserve(m_model->rowCount());
    // Every row is listed, including separators and the empty row.
    for (int row = 0; row < m_model->rowCount(); ++row)
        options.append(m_model->Value(row));
    JawsWriteListScreen(TitleLbl->caption(), QuestionCaption(), SearchEdit->text(),
                        DescriptionLbl->caption(), options, ErrorText());
}
