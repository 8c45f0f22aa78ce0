// SPDX-License-Identifier: MIT
// The jobs whose owner was asked already, kept in a small file so that a job left held after
// its questions (the administrator's "hold") is not asked again when the agent starts anew.
// A job is known by its id and its creation time, so that an id cupsd hands out again after
// its job list was wiped is a new job.
#pragma once

#include <QString>

#include <compare>
#include <set>
#include <vector>

struct TJobKey {
    int Id = 0;
    qint64 CreatedAt = 0;

    auto operator<=>(const TJobKey &) const = default;
};

class TAskedJobs {
public:
    // The file, created with its folder when a job is added; an empty path keeps the keys in
    // memory only. Lines that do not read as "<id> <created>" are ignored.
    explicit TAskedJobs(QString path);

    // $XDG_STATE_HOME (else ~/.local/state) /zorvant/cups-agent-asked.<host>: one file per
    // machine, as a home folder may be shared by several.
    static QString DefaultPath();

    bool Contains(const TJobKey &key) const { return m_keys.count(key) != 0; }
    // Failures to write are reported as ZvError; the key is kept in memory all the same.
    void Add(const TJobKey &key);
    // Forgets the jobs that are no longer held, given every job of the user that is.
    void KeepOnly(const std::vector<TJobKey> &held);

private:
    void save() const;

    QString m_path;
    std::set<TJobKey> m_keys;
};
