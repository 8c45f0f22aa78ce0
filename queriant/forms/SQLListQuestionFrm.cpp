// SPDX-License-Identifier: MIT
#include "SQLListQuestionFrm.h"

#include "AlignLabel.h"
#include "ChoiceGrid.h"
#include "DesignLayout.h"
#include "QuestionManager.h"

// Passes FormType::SqlList to the list form base and then widens the list grid and the description
// label together to 506.
TSQLListQuestionForm::TSQLListQuestionForm(QWidget *parent)
    : TListQuestionForm(parent, FormType::SqlList) {
    setObjectName(QStringLiteral("SQLListQuestionForm"));
    // The header bar spans the grid.
    for (QWidget *widget : {static_cast<QWidget *>(ListDG), static_cast<QWidget *>(DescriptionLbl)})
        Layout().SetWidth(widget, 506);
}

// Does nothing without a question manager; otherwise the manager refreshes the current question's
// SQL list.
void TSQLListQuestionForm::RefreshChoices() {
    if (QuestionManager())
        QuestionManager()->RefreshSqlList(Question());
}
