// SPDX-License-Identifier: MIT
#include "AnswerDelivery.h"

// If SetBilling throws, Release is not reached and the job stays held.
void TOwnerDelivery::Deliver(int jobId, const TJobAnswers &answers) {
    m_cups.SetBilling(jobId, answers.Billing, answers.AccountId);
    m_cups.Release(jobId);
}

// Hold needs no request, as the job is held already.
void TOwnerDelivery::Decline(int jobId, TNoAnswerAction action) {
    if (action == TNoAnswerAction::Cancel)
        m_cups.Cancel(jobId);
}
