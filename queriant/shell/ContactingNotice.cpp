// SPDX-License-Identifier: MIT
#include "ContactingNotice.h"

#include "AlignLabel.h"
#include "CostCenterServices.h"
#include "FormLook.h"
#include "Questions.h"
#include "ResourceStrings.h"

#include <QPushButton>

QString ContactingServerText(const QString &peer) {
    // The resource text takes a single argument, the server's host name or address.
    return FormatResText(LoadResString(Res::SContactingServer), {peer});
}

TContactingNotice::TContactingNotice(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ContactingNotice"));
    // The background is filled, so the notice hides whatever lies behind it in the parent.
    setAutoFillBackground(true);
    FormLook::SetBackground(this, FormLook::DialogBackground());
    MessageLbl = new TAlignLabel(this);
    MessageLbl->setObjectName(QStringLiteral("MessageLbl"));
    QFont font = FormLook::TitleFont();
    font.setPixelSize(15);
    MessageLbl->setFont(font);
    MessageLbl->setPen(Qt::NoPen);
    MessageLbl->setVAlign(vtMiddle);
    MessageLbl->setWordWrap(true);
    // The alignment is fixed when the notice is built and is not changed by Show.
    MessageLbl->setAlignment(RightToLeftLayout() ? taRightJustify : taLeftJustify);
    CancelBtn = new QPushButton(LoadResString(Res::Btn2), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setAutoDefault(true);
    CancelBtn->setAccessibleDescription(LoadResString(Res::SAccessibleCancelBtn));
    // Cancel is passed on as CancelClicked. The notice does nothing about it itself.
    connect(CancelBtn, &QPushButton::clicked, this, &TContactingNotice::CancelClicked);
    // The notice starts hidden. Show is what makes it visible.
    hide();
}

void TContactingNotice::Show(const QString &peer, int titleHeight) {
    MessageLbl->setCaption(ContactingServerText(peer));
    // The caption becomes the accessible name, so screen readers read the message when the notice
    // takes focus.
    MessageLbl->setAccessibleName(MessageLbl->caption());
    if (QWidget *host = parentWidget())
        setGeometry(0, titleHeight, host->width(), host->height() - titleHeight);
    show();
    raise();
    CancelBtn->setFocus(Qt::OtherFocusReason);
}

QString TContactingNotice::Text() const {
    return MessageLbl->caption();
}

void TContactingNotice::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    // For example, a width of 480 gives a label 431 wide, with 24 pixels to its left and 25 to its
    // right. Cancel then sits at x 398 when reading left to right, or at x 7 when reading right to
    // left. In both cases it is 7 pixels from its edge and 10 from the bottom.
    MessageLbl->setGeometry(24, 7, w - 49, h - 56);
    // Where the dialogs have Cancel: bottom right, bottom left when they read right to left.
    const int buttonX = RightToLeftLayout() ? 7 : w - 82;
    CancelBtn->setGeometry(buttonX, h - 35, 75, 25);
}
