// SPDX-License-Identifier: MIT
// Helpers shared by every test: readable QString/QByteArray in failure messages, and a
// per-test sandbox so that no test reads or writes the real registry files, sections or home.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <ostream>

#include <sys/types.h>

void PrintTo(const QString &s, std::ostream *os);
void PrintTo(const QByteArray &b, std::ostream *os);

namespace zvtest {

// Sets an environment variable for its lifetime and restores the old value afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    QByteArray m_name;
    std::optional<QByteArray> m_old;
};

// Gives one test its own registry hives, XDG folders and section names.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    QString dir() const { return m_dir.path(); }
    QString path(const QString &relative) const;
    QString machineRegPath() const { return path(QStringLiteral("machine.reg")); }
    QString userRegPath() const { return path(QStringLiteral("user.reg")); }

    // Writes a file below the sandbox, creating folders as needed.
    QString writeFile(const QString &relative, const QByteArray &content) const;
    QByteArray readFile(const QString &relative) const;

    // A section or event name no other test (or test process) uses:
    // "Local\zvtest.<pid>.<n>.<base>".
    QString uniqueName(const QString &base) const;

private:
    QTemporaryDir m_dir;
    std::map<QByteArray, std::unique_ptr<ScopedEnv>> m_env;
};

// A throw-away local user, made with useradd for one test and removed with userdel after it:
// the other user of the tests of what another local user can do. Needs root; tests check
// CanCreateUsers() first and skip with a message otherwise.
class OtherUser {
public:
    static bool CanCreateUsers();
    // Throws std::runtime_error when the user cannot be made.
    OtherUser();
    ~OtherUser();
    OtherUser(const OtherUser &) = delete;
    OtherUser &operator=(const OtherUser &) = delete;

    const QString &name() const { return m_name; }
    uid_t uid() const { return m_uid; }
    gid_t gid() const { return m_gid; }
    // The command line that runs program as this user (setpriv, no supplementary groups).
    QStringList commandAs(const QStringList &program) const;

private:
    QString m_name;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

// Runs body in a child process that has a file system of the given size of its own on dir
// (a tmpfs in a mount namespace of its own), so that a full disk or a full /dev/shm can be
// tried without filling the machine's. Returns the child's wait status; the body's return
// value is its exit code. Needs root.
int RunWithSmallFileSystem(const QString &dir, qint64 bytes, const std::function<int()> &body);
inline int RunWithPrivateShm(qint64 bytes, const std::function<int()> &body) {
    return RunWithSmallFileSystem(QStringLiteral("/dev/shm"), bytes, body);
}

// Fills the file system under dir until nothing more fits (a file named "filler").
void FillFileSystem(const QString &dir);

} // namespace zvtest
