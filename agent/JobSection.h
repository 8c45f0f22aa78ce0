// SPDX-License-Identifier: MIT
// The job-details section the agent hands the client for one job: created new (0600, a
// per-user name unique to the job), the job details written in, the answer record read back,
// and wiped and removed when the job is done.
#pragma once

#include "MemMappedFile.h"

#include <QString>

#include <memory>

namespace zv {
class ZvSharedSection;
}

class TJobSection {
public:
    // Fails with ZvError when no section can be created or the details do not fit.
    TJobSection(int jobId, const TJobDetails &details);
    ~TJobSection();
    TJobSection(const TJobSection &) = delete;
    TJobSection &operator=(const TJobSection &) = delete;

    // The name the client is started with.
    const QString &Name() const { return m_name; }
    // The answer record the client wrote; false when it wrote none (the section still holds
    // the job details).
    bool ReadAnswerRecord(TAnswerRecord &record) const;

private:
    QString m_name;
    std::unique_ptr<zv::ZvSharedSection> m_section;
};
