// SPDX-License-Identifier: MIT
// Alt with a letter that no enabled control takes as its shortcut (Print disabled until the
// answer is complete, a letter no caption has) means nothing: the key is dropped before it
// reaches a control. Qt would hand it to the focused edit as text, so a missed shortcut became
// part of the answer or, in a list or the cost-center grid, a search.
#pragma once

#include <QObject>
#include <QString>

class QKeyEvent;

// Whether a key press is Alt (with or without Shift) and a character: a shortcut nobody took.
// AltGr combinations, which type characters on many keyboards, are not.
bool IsMissedShortcut(Qt::KeyboardModifiers modifiers, const QString &text);

class TMissedShortcutFilter : public QObject {
    Q_OBJECT

public:
    // The one application-wide filter; installing again does nothing.
    static void Install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
