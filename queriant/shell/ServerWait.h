// SPDX-License-Identifier: MIT
// The client's waits for the popup server, on the one thread of the dialogs: a local event
// loop runs until the socket is ready or the message's deadline passes, so that the window
// keeps painting. Meanwhile the user can do one thing only: cancel (the Cancel button of the
// open dialog or of the notice, or Escape). Everything else the user does waits until the
// server has answered; nothing of the job runs inside the wait.
//
// A wait can be aborted, by the user or by the job's dialog time-out; the protocol then gives
// up the exchange (EExchangeAborted) and the host ends the job once that has unwound, as
// AbortReason() says. An abort asked for between two waits aborts the next one at once.
#pragma once

#include "ExchangeWaiter.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QEventLoop;
class QWidget;

class TServerWait : public QObject, public TExchangeWaiter {
    Q_OBJECT

public:
    enum class TReason { None, Cancelled, TimedOut };

    // Milliseconds of waiting before the notice (or, over a dialog, the busy cursor) shows.
    // Waits that follow one another within SeriesGapMs count as one: the exchanges of the
    // job's start, the bytes of an answer that trickles in.
    static constexpr int NoticeDelayMs = 1000;
    static constexpr int SeriesGapMs = 500;

    TServerWait();
    ~TServerWait() override;

    // Whether a dialog is on screen (then no notice is needed; its Cancel stays live).
    std::function<bool()> DialogOnScreen;
    // The buttons that cancel: the open dialog's Cancel, the notice's.
    std::function<QList<QWidget *>()> CancelButtons;
    // Shows that the client is contacting peer, with Cancel.
    std::function<void(const QString &peer)> ShowNotice;

    TWaitResult WaitFor(int fd, short events, const QDeadlineTimer &deadline,
                        const QString &peer) override;

    bool Waiting() const { return m_loop != nullptr; }
    void Abort(TReason reason);
    TReason AbortReason() const { return m_reason; }
    // The reason, forgotten: the next job waits afresh.
    TReason TakeAbortReason();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isCancelTarget(QObject *watched) const;
    void finish(TWaitResult result);

    QEventLoop *m_loop = nullptr;
    QElapsedTimer m_series;
    QElapsedTimer m_sinceLastWait;
    TWaitResult m_result = TWaitResult::Ready;
    TReason m_reason = TReason::None;
    bool m_busyCursor = false;
};
