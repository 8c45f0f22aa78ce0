// SPDX-License-Identifier: MIT
#include "ErrorScreen.h"

#include "JobStart.h"
#include "PrintDataManager.h"
#include "Questions.h"
#include "ResourceStrings.h"

QString ErrorScreenTitle() {
    return LoadResString(Res::SPopupTitle);
}

QString ErrorScreenOkCaption() {
    return LoadResString(Res::SBtn_OK);
}

QRect ErrorScreenRect(const QRect &designed, int windowWidth) {
    if (!RightToLeftLayout())
        return designed;
    // The control is mirrored about the window's centre: x becomes windowWidth − x − width. For
    // example a control at x 24, 431 wide, in a 480-wide window goes to x 25.
    return QRect(windowWidth - designed.x() - designed.width(), designed.y(), designed.width(),
                 designed.height());
}

TAlignment ErrorScreenAlignment() {
    return RightToLeftLayout() ? taRightJustify : taLeftJustify;
}

QString AppendErrorMessage(const QString &current, const QString &message) {
    // When there is no text yet, the message stands alone without a leading line break.
    return current.isEmpty() ? message : current + QStringLiteral("\r\n") + message;
}

QString ArabicErrorTitle() {
    return QStringLiteral("Print Job Error");
}

// The text is English regardless of the user's language. It names the system-locale setting the
// user has to change.
QString ArabicErrorText(const QString &queueName) {
    const QString twoBreaks = QStringLiteral("\r\n\r\n");
    QString text = QStringLiteral("Your print job is not processed.") + twoBreaks +
                   QStringLiteral("Zorvant Queue");
    if (!queueName.isEmpty())
        text += QStringLiteral(" (") + queueName + QStringLiteral(")");
    text += QStringLiteral(" is configured to use popup questions in Arabic language. ");
    text += QStringLiteral(
        "For Popups to display Arabic text correctly, you will need to set your computer's "
        "'System Locale' to 'Arabic' under 'Control Panel -> Regional and Language Options -> "
        "Administrative -> Current language for non-Unicode programs'.");
    text += twoBreaks;
    text += QStringLiteral("Note that the control for setting system locale can be located "
                           "differently depending on Windows version installed.");
    text += twoBreaks;
    text += QStringLiteral("Please contact your network administrator or support staff for help.");
    return text;
}

QString ErrorScreenAdvice(const std::exception &e, quint8 runMode) {
    // The test run is checked first, so its advice wins even for an unreadable job section.
    if (runMode == rmTestRun)
        return LoadResString(Res::STestRunErrorAdvice);
    if (dynamic_cast<const EJobSectionUnreadable *>(&e))
        return LoadResString(Res::SJobSectionGoneAdvice);
    return LoadResString(Res::SErrorScreenAdvice);
}

std::optional<qint32> ErrorScreenTimeout(quint8 runMode, qint32 dialogTimeout) {
    // For example, a test run gives no time-out whatever the job says. A normal job with a
    // time-out of 0 or less gets 60 seconds, and one with 30 keeps 30.
    if (runMode == rmTestRun || runMode == rmAutomation)
        return std::nullopt;
    return dialogTimeout > 0 ? dialogTimeout : DefaultErrorScreenTimeout;
}
