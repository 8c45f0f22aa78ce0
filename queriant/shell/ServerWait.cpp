// SPDX-License-Identifier: MIT
#include "ServerWait.h"

#include "Log.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <poll.h>

namespace {

// What the user does with keyboard, mouse or touch; held back during a wait.
bool isUserInput(QEvent::Type type) {
    // MouseMove is not in the list, so pointer moves still reach widgets during a wait; both the
    // press and the release of keys and buttons are listed, so a release whose press came before
    // the wait is held back as well.
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// The key presses that press a focused button.
bool pressesButton(int key) {
    // Counts only when the key press is sent to a cancel button itself, which is how eventFilter
    // uses it; Escape is handled on its own.
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

TServerWait::TServerWait() = default;

// Ending a running local loop makes exec() in WaitFor return.
TServerWait::~TServerWait() {
    if (m_loop)
        m_loop->exit();
}

TWaitResult TServerWait::WaitFor(int fd, short events, const QDeadlineTimer &deadline,
                                 const QString &peer) {
    // Abort outside a wait only stores the reason, so every later wait returns Aborted at once
    // until TakeAbortReason clears it.
    if (m_reason != TReason::None)
        return TWaitResult::Aborted;
    // Nothing of the job runs inside a wait, so a second one cannot start from it; should it
    // all the same, it waits without a loop of its own.
    if (m_loop || !QCoreApplication::instance()) {
        // The fallback gets the same arguments; this object's filter, notice and limit timer are
        // not set up for it.
        TPollWaiter poller;
        return poller.WaitFor(fd, events, deadline, peer);
    }
    QEventLoop loop;
    m_loop = &loop;
    // Preset so that a loop ended other than through finish, such as by the destructor's exit,
    // reports a time-out.
    m_result = TWaitResult::TimedOut;

    // Only one direction is watched: POLLOUT picks Write and anything else Read, so POLLIN|POLLOUT
    // waits only until the socket is writable.
    QSocketNotifier notifier(qintptr(fd),
                             (events & POLLOUT) ? QSocketNotifier::Write : QSocketNotifier::Read);
    connect(&notifier, &QSocketNotifier::activated, &loop, [this] { finish(TWaitResult::Ready); });
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    connect(&limit, &QTimer::timeout, &loop, [this] { finish(TWaitResult::TimedOut); });
    // A forever deadline starts no timer; a deadline already past is clamped to 0 ms, so the
    // time-out fires on the loop's first turn.
    if (!deadline.isForever())
        limit.start(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
    QTimer notice;
    notice.setSingleShot(true);
    connect(&notice, &QTimer::timeout, &loop, [this, peer] {
        // Over a dialog its own Cancel stays usable, so only the cursor changes; m_busyCursor
        // makes the override get restored exactly once after exec returns.
        if (DialogOnScreen && DialogOnScreen()) {
            QApplication::setOverrideCursor(Qt::BusyCursor);
            m_busyCursor = true;
        } else if (ShowNotice) {
            ShowNotice(peer);
        }
    });
    // A new series starts on the first wait or after a gap longer than SeriesGapMs; otherwise the
    // gap counts too. Example: a 700 ms wait, a 200 ms gap, then a second wait: elapsed is 900, so
    // the notice comes after 100 ms.
    if (!m_series.isValid() || !m_sinceLastWait.isValid() ||
        m_sinceLastWait.elapsed() > SeriesGapMs)
        m_series.start();
    notice.start(std::max<qint64>(0, NoticeDelayMs - m_series.elapsed()));

    // The application-wide filter sees the events of every object; it is installed only while the
    // loop runs.
    qApp->installEventFilter(this);
    loop.exec();
    qApp->removeEventFilter(this);
    m_loop = nullptr;
    // The gap to the next wait is measured from the end of this one.
    m_sinceLastWait.start();
    if (m_busyCursor) {
        QApplication::restoreOverrideCursor();
        m_busyCursor = false;
    }
    return m_result;
}

// The result is stored before exit so that WaitFor reads it once exec returns; with no loop
// running, only the result changes.
void TServerWait::finish(TWaitResult result) {
    m_result = result;
    if (m_loop)
        m_loop->exit();
}

// A None reason is ignored, and only the first reason counts until TakeAbortReason clears it.
void TServerWait::Abort(TReason reason) {
    if (reason == TReason::None || m_reason != TReason::None)
        return;
    LogInfo(reason == TReason::Cancelled
                ? "The user cancelled the wait for the popup server"
                : "The job timed out while it waited for the popup server");
    m_reason = reason;
    finish(TWaitResult::Aborted);
}

TServerWait::TReason TServerWait::TakeAbortReason() {
    return std::exchange(m_reason, TReason::None);
}

// The list is asked for on each check, so a null entry or a hidden or disabled button never
// matches.
bool TServerWait::isCancelTarget(QObject *watched) const {
    if (!CancelButtons)
        return false;
    for (QWidget *button : CancelButtons()) {
        if (button && button == watched && button->isVisible() && button->isEnabled())
            return true;
    }
    return false;
}

// Returning true swallows every input event during a wait, whether it cancels or not; other
// events, and every event outside a wait, go on as usual.
bool TServerWait::eventFilter(QObject *watched, QEvent *event) {
    if (!m_loop || !isUserInput(event->type()))
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        // The left button must be released inside the widget's own rectangle, so a press dragged
        // off the button does not cancel.
        if (mouse->button() == Qt::LeftButton && isCancelTarget(watched) && widget &&
            widget->rect().contains(mouse->position().toPoint()))
            Abort(TReason::Cancelled);
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Escape cancels wherever it is sent; Space, Return or Enter cancel only when sent to a
        // cancel button.
        if (key == Qt::Key_Escape || (pressesButton(key) && isCancelTarget(watched)))
            Abort(TReason::Cancelled);
        break;
    }
    case QEvent::Shortcut:
        // The accelerator of a Cancel button (Alt+C).
        if (isCancelTarget(watched))
            Abort(TReason::Cancelled);
        break;
    default:
        break;
    }
    return true;
}
