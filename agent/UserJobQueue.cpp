// SPDX-License-Identifier: MIT
#include "UserJobQueue.h"

bool TUserJobQueue::Offer(int id) {
    // Done ids are refused for the rest of the run, so a job listed again after it was handled
    // does not wait again.
    if (m_current == id || m_done.count(id) != 0)
        return false;
    return m_waiting.insert(id).second;
}

std::optional<int> TUserJobQueue::TakeNext() {
    if (m_current || m_waiting.empty())
        return std::nullopt;
    m_current = *m_waiting.begin();
    m_waiting.erase(m_waiting.begin());
    return m_current;
}

// A key already asked finishes the job here as unasked, so the caller only moves on to the next.
bool TUserJobQueue::Admit(const TJobKey &key) {
    if (!m_asked.Contains(key))
        return true;
    FinishUnasked();
    return false;
}

void TUserJobQueue::FinishAsked(const TJobKey &key) {
    FinishUnasked();
    m_asked.Add(key);
}

void TUserJobQueue::FinishUnasked() {
    if (m_current)
        m_done.insert(*m_current);
    m_current.reset();
}
