// SPDX-License-Identifier: MIT
// Guest card number entry ("guestcardform"), with the link back to the normal questions.
#pragma once

#include "EntryQuestionFrm.h"

class TGuestCardQuestionForm : public TEntryQuestionForm {
    Q_OBJECT
public:
    explicit TGuestCardQuestionForm(QWidget *parent = nullptr);

    void PresentQuestions() override;
    bool ValidateAnswers() override;

    static constexpr int DesignEditWidth = 193;

    // Width of the edit for a card number of maxLength digits: room for maxLength div 10 + 1
    // blocks of ten digits inside the edit's frame; a number of any length (maxLength 0) gets
    // the design width.
    static int EditWidthFor(int maxLength, const QLineEdit &edit);

protected:
    QString DataTypeError() const override;
    void FillAnswerControls() override;
    QString InitialText(const TQuestion &question) const override;
};
