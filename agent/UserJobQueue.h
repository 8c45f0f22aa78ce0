// SPDX-License-Identifier: MIT
// The user's held jobs waiting to be asked: one at a time, oldest (lowest id) first, each
// once. A job heard of twice (signal and listing) waits once; a job asked before, in this run
// or an earlier one, is not asked again.
#pragma once

#include "AskedJobs.h"

#include <optional>
#include <set>

class TUserJobQueue {
public:
    explicit TUserJobQueue(TAskedJobs &asked) : m_asked(asked) {}

    // A job of the user was heard of; false when it waits, is current or was done already.
    bool Offer(int id);
    // Makes the oldest waiting job the current one; nullopt while one is current or none waits.
    std::optional<int> TakeNext();
    std::optional<int> Current() const { return m_current; }
    bool HasWaiting() const { return !m_waiting.empty(); }

    // The current job's key, once read: false when its owner was asked already (the job is
    // then done).
    bool Admit(const TJobKey &key);
    // The current job was asked: never again, also after a restart.
    void FinishAsked(const TJobKey &key);
    // The current job is not asked now (not held, not on an asked queue, gone, no display):
    // done for this run only.
    void FinishUnasked();

private:
    TAskedJobs &m_asked;
    std::set<int> m_waiting;
    std::set<int> m_done;
    std::optional<int> m_current;
};
