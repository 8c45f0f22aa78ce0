// SPDX-License-Identifier: MIT
// SIGTERM and SIGINT as a Qt signal on the main thread, read from a signalfd: the agent closes
// the dialog it runs and leaves the job held instead of dying with a dialog still open.
#pragma once

#include <QObject>

class QSocketNotifier;

class TStopSignal : public QObject {
    Q_OBJECT
public:
    explicit TStopSignal(QObject *parent = nullptr);
    ~TStopSignal() override;

    // Blocks the two signals and reads them from then on; false when that cannot be set up.
    bool Install();
    // Programs started afterwards get the signals unblocked again (call in the child).
    static void UnblockInChild();

signals:
    void stopRequested();

private:
    void readPending();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};
