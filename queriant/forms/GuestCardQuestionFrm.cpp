// SPDX-License-Identifier: MIT
#include "GuestCardQuestionFrm.h"

#include "AlignLabel.h"
#include "DesignLayout.h"
#include "FormLook.h"
#include "QuestionManager.h"
#include "ResourceStrings.h"
#include "SimpleTranslator.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>

TGuestCardQuestionForm::TGuestCardQuestionForm(QWidget *parent)
    : TEntryQuestionForm(parent, FormType::GuestCard, TJawsScreen::GuestCard) {
    setObjectName(QStringLiteral("GuestCardQuestionForm"));
    // Every change is the answer, also the text filled in while loading.
    m_clearErrorOnChange = true;
    m_storeWhileLoading = true;
    LastAnswersBtn->hide();
    PrevBtn->hide();
    TitleLbl->setCaption(LoadResString(Res::SPopupTitleGuest));
    SwitchUserLabel->setText(Translate(QStringLiteral("QuestionFormSwitchUserLabelNormal"),
                                       QStringLiteral("I am not a guest.")));
    SwitchUserLabel->setAccessibleName(SwitchUserLabel->text());
    Layout().Place(AnswerEdit, QRect(16, 152, DesignEditWidth, 21));
    // The texts, the error line among them, start at the edit's edge (end there right to left).
    for (QWidget *label :
         {static_cast<QWidget *>(QuestionLbl), static_cast<QWidget *>(DescriptionLbl),
          static_cast<QWidget *>(ErrorLbl)})
        Layout().SetLeft(label, 16);
    connect(AnswerEdit, &TAnswerEdit::focused, this,
            [this] { WriteControl(AnswerEdit->objectName()); });
}

QString TGuestCardQuestionForm::DataTypeError() const {
    return LoadResString(Res::SValidation_NotList);
}

void TGuestCardQuestionForm::PresentQuestions() {
    TEntryQuestionForm::PresentQuestions();
    // The prompt, even when the set has a caption of its own.
    SetQuestionCaption(Question()->Prompt);
    DescribeAnswerControls();
}

int TGuestCardQuestionForm::EditWidthFor(int maxLength, const QLineEdit &edit) {
    if (maxLength <= 0)
        return DesignEditWidth;
    // The frame on both sides, the edit's text margin on both sides and the cursor.
    const int frame = 2 * edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 2 * 2 + 1;
    return (maxLength / 10 + 1) *
               QFontMetrics(edit.font()).horizontalAdvance(QStringLiteral("0123456789")) +
           frame;
}

QString TGuestCardQuestionForm::InitialText(const TQuestion &question) const {
    return question.Modified ? question.GetAnswer() : question.DefaultAnswer;
}

void TGuestCardQuestionForm::FillAnswerControls() {
    const TQuestion &question = *Question();
    Layout().SetWidth(AnswerEdit, EditWidthFor(question.MaxLength, *AnswerEdit));
    AnswerEdit->show();
    if (question.MaxLength > 0)
        AnswerEdit->setMaxLength(question.MaxLength);
    AnswerEdit->setText(InitialText(question));
}

bool TGuestCardQuestionForm::ValidateAnswers() {
    return ValidateStoredAnswer();
}
