// SPDX-License-Identifier: MIT
// How the outcome of a job's questions reaches cupsd. The owner's own requests over the
// local socket are the way for an ordinary queue; a queue whose jobs only a trusted service
// may release delivers through that service instead.
#pragma once

#include "AgentSettings.h"
#include "CupsConnection.h"
#include "JobAnswers.h"

class TAnswerDelivery {
public:
    virtual ~TAnswerDelivery() = default;
    // The job was answered: set its billing and account id, then release it.
    virtual void Deliver(int jobId, const TJobAnswers &answers) = 0;
    // The job was not answered (cancelled, timed out, failed).
    virtual void Decline(int jobId, TNoAnswerAction action) = 0;
};

// Set-Job-Attributes, Release-Job and Cancel-Job as the job's owner. Failures are
// ECupsError.
class TOwnerDelivery : public TAnswerDelivery {
public:
    explicit TOwnerDelivery(const TCupsConnection &cups) : m_cups(cups) {}
    void Deliver(int jobId, const TJobAnswers &answers) override;
    void Decline(int jobId, TNoAnswerAction action) override;

private:
    const TCupsConnection &m_cups;
};
