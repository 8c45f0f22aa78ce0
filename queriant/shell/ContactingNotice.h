// SPDX-License-Identifier: MIT
// What the host window shows while the client waits for the popup server and no dialog is on
// screen: that it is contacting the server, which one, and Cancel.
#pragma once

#include <QWidget>

class QPushButton;
class TAlignLabel;

// The text of the notice for a server (host name or address).
QString ContactingServerText(const QString &peer);

class TContactingNotice : public QWidget {
    Q_OBJECT

public:
    explicit TContactingNotice(QWidget *parent);

    // Fills the parent below its title bar (titleHeight) and shows the text for peer.
    void Show(const QString &peer, int titleHeight);
    QString Text() const;

    TAlignLabel *MessageLbl = nullptr;
    QPushButton *CancelBtn = nullptr;

signals:
    void CancelClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
};
