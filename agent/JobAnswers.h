// SPDX-License-Identifier: MIT
// What the agent sets on a job from its owner's answer record: job-billing, the cost-center
// levels joined by a separator, and job-account-id, the answer of a question the
// administrator names.
#pragma once

#include "SectionCodec.h"

#include <QString>

struct TJobAnswers {
    // Empty when the record carries no cost-center answer.
    QString Billing;
    int CostCenterLevels = 0;
    // Empty when no question is named or the record does not carry it.
    QString AccountId;

    TJobAnswers() = default;
    ~TJobAnswers();
    TJobAnswers(const TJobAnswers &) = delete;
    TJobAnswers &operator=(const TJobAnswers &) = delete;
    TJobAnswers(TJobAnswers &&) noexcept = default;
    TJobAnswers &operator=(TJobAnswers &&) noexcept = default;
};

// The record's lines are four header lines (workstation, user, document, pages), then one
// name/answer pair per question. A question with a category (a cost-center level) is written
// as "CC_Static" and category CR answer: those answers, in order, make the billing text. The
// account id is the answer of the question named accountIdAnswer (its category for a
// cost-center level), compared without case. A record without its header, or whose question
// lines do not pair up, fails with EMemMappedFileError.
TJobAnswers JobAnswersFromRecord(const TAnswerRecord &record, const QString &separator,
                                 const QString &accountIdAnswer);
