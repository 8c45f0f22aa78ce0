// SPDX-License-Identifier: MIT
// Real printing for the agent's end-to-end tests, started by the test as root: a private
// dbus-daemon as the system bus, a private cupsd (its own configuration, spool, logs and
// domain socket, a loopback port) that announces jobs on that bus, ippeveprinter as the
// printer, and created normal users who print, run the agent and answer its dialogs.
#pragma once

#include "CupsConnection.h"
#include "PrivateBus.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

#include <sys/types.h>

namespace cupstest {

// Why these tests cannot run here (not root, a program missing), or nullopt.
std::optional<QString> missingPrerequisite();

struct TestUser {
    QString name;
    uid_t uid = 0;
    gid_t gid = 0;
};

// The user, created (without a home, without a password) when the machine does not have it.
TestUser ensureUser(const QString &name);

// Starts the process as that user, in a session of its own (so that nothing it runs can ask
// for a password on the test's terminal).
void runAs(QProcess &process, const TestUser &user);

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

class CupsWorld {
public:
    CupsWorld();
    ~CupsWorld();
    CupsWorld(const CupsWorld &) = delete;
    CupsWorld &operator=(const CupsWorld &) = delete;

    QString path(const QString &relative) const;
    const QString &socket() const { return m_socket; }
    int port() const { return m_port; }
    const QString &busAddress() const { return m_busAddress; }

    // A queue to the printer whose jobs are held (job-hold-until-default=indefinite), under
    // the named policy ("default" or the shipped "queriant-owner").
    void addQueue(const QString &name, const QString &policy);

    void stopCupsd();
    void startCupsd();
    // The system bus goes away and comes back at the same address.
    void stopBus();
    void startBus();

    // A CUPS command (lp, lpstat, cancel...) run as the user, talking to this cupsd through
    // server (the domain socket by default, or "127.0.0.1:<port>").
    Outcome runAs(const TestUser &user, const QString &program, const QStringList &arguments,
                  const QString &server = {}) const;
    // lp as the user; the job id, or -1 (the reason then reaches the test's output).
    int print(const TestUser &user, const QString &queue, const QString &file,
              const QString &title) const;

    // The job as cupsd reports it to root.
    TCupsJob job(int id) const;
    bool waitForState(int id, int state, int timeoutMs = 20000) const;
    QByteArray pageLog() const;
    // The documents the printer received (ippeveprinter keeps them).
    QStringList printed() const;
    // A copy of a file that every user can read.
    QString publicFile(const QString &name, const QByteArray &content) const;

    // What the agent of a user needs beside the session's variables.
    QProcessEnvironment userEnvironment(const TestUser &user, const QString &display) const;

private:
    void writeConfiguration();
    void startPrinter();
    QString busConfig() const { return path(QStringLiteral("etc/system-bus.conf")); }

    QTemporaryDir m_dir;
    QString m_socket;
    int m_port = 0;
    int m_printerPort = 0;
    QString m_busAddress;
    std::unique_ptr<zvtest::PrivateBus> m_bus;
    std::unique_ptr<QProcess> m_cupsd;
    std::unique_ptr<QProcess> m_printer;
};

// queriant-agent run as the user, its log collected.
class AgentProcess {
public:
    AgentProcess(const TestUser &user, const QProcessEnvironment &environment);
    ~AgentProcess();

    bool waitForLog(const QString &text, int timeoutMs = 20000);
    QString log();
    bool waitForExit(int timeoutMs);
    int exitCode() const { return m_process.exitCode(); }
    void stop();

private:
    QProcess m_process;
    QString m_log;
};

} // namespace cupstest
