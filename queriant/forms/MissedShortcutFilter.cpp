// SPDX-License-Identifier: MIT
#include "MissedShortcutFilter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

bool IsMissedShortcut(Qt::KeyboardModifiers modifiers, const QString &text) {
    // Control with Alt is AltGr where a keyboard maps it so; Meta belongs to the desktop.
    if (!(modifiers & Qt::AltModifier) || (modifiers & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    return !text.isEmpty() && text.at(0).isPrint();
}

void TMissedShortcutFilter::Install() {
    static QPointer<TMissedShortcutFilter> installed;
    QCoreApplication *app = QCoreApplication::instance();
    if (installed || !app)
        return;
    installed = new TMissedShortcutFilter(app);
    app->installEventFilter(installed);
}

bool TMissedShortcutFilter::eventFilter(QObject *watched, QEvent *event) {
    // A shortcut that matched never arrives as a key press: what comes here was missed.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        if (IsMissedShortcut(key->modifiers(), key->text()))
            return true;
    }
    return QObject::eventFilter(watched, event);
}
