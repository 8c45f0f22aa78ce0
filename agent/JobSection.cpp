// SPDX-License-Identifier: MIT
#include "JobSection.h"

#include "SecureWipe.h"
#include "ZvSharedSection.h"

#include <QRandomGenerator>

#include <cstring>

namespace {

// A name another process of the user might have taken already is never reused: a section
// that exists is somebody else's.
constexpr int NameAttempts = 8;

} // namespace

TJobSection::TJobSection(int jobId, const TJobDetails &details) {
    const QByteArray content = EncodeJobDetails(details);
    // Up to NameAttempts random names are tried. Each holds the job id and 64 random bits written
    // as 16 hex digits.
    for (int attempt = 0; attempt < NameAttempts && !m_section; ++attempt) {
        const QString name =
            QStringLiteral("Local\\queriant-agent.job%1.%2")
                .arg(jobId)
                .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        bool created = false;
        std::unique_ptr<zv::ZvSharedSection> section =
            zv::ZvSharedSection::create(name, 0600, &created);
        // Only a section this call created is kept. When create reports the name as already taken,
        // the section is dropped and another name is tried.
        if (created) {
            m_section = std::move(section);
            m_name = name;
        }
    }
    if (!m_section)
        throw zv::ZvError(QStringLiteral("No free section name for job %1").arg(jobId));
    // The encoded details are copied to the start of the new section.
    std::memcpy(m_section->data(), content.constData(), size_t(content.size()));
}

TJobSection::~TJobSection() {
    // m_section is never null here, since the constructor throws without one. The contents are
    // wiped first, then the mapping is released and the name removed.
    zv::SecureWipe(m_section->data(), size_t(m_section->size()));
    m_section.reset();
    zv::ZvSharedSection::unlink(m_name);
}

bool TJobSection::ReadAnswerRecord(TAnswerRecord &record) const {
    // The whole section is handed to the decoder, which reports whether it holds an answer record.
    return DecodeAnswerRecord(QByteArrayView(m_section->data(), m_section->size()), record);
}
