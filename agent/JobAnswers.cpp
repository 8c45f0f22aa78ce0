// SPDX-License-Identifier: MIT
#include "JobAnswers.h"

#include "PrintDataManager.h"
#include "SecureWipe.h"

namespace {

// These are the workstation, user, document and pages lines, which the answers skip; question
// pairs start at index 4.
constexpr qsizetype HeaderLineCount = 4;

} // namespace

TJobAnswers::~TJobAnswers() {
    zv::SecureWipe(Billing);
    zv::SecureWipe(AccountId);
}

TJobAnswers JobAnswersFromRecord(const TAnswerRecord &record, const QString &separator,
                                 const QString &accountIdAnswer) {
    const QList<QByteArray> &lines = record.Lines;
    if (lines.size() < HeaderLineCount)
        throw EMemMappedFileError(QStringLiteral("The answer record has no header lines"));
    // After the header, lines alternate name and answer. For example, 7 lines fail here, while 8
    // give two pairs.
    if ((lines.size() - HeaderLineCount) % 2 != 0)
        throw EMemMappedFileError(
            QStringLiteral("The answer record's question lines do not pair up"));

    TJobAnswers answers;
    bool accountFound = false;
    for (qsizetype i = HeaderLineCount; i < lines.size(); i += 2) {
        QString name = QString::fromUtf8(lines[i]);
        QString value = QString::fromUtf8(lines[i + 1]);
        // A cost-center value is "category CR answer". The category becomes the name for the
        // account-id match below; a value without a CR gives an empty name and keeps the whole
        // value as the answer.
        if (name == QLatin1String(CCStaticText)) {
            const qsizetype cr = value.indexOf(QLatin1Char('\r'));
            name = value.first(std::max<qsizetype>(cr, 0));
            value.remove(0, cr + 1);
            // The separator goes only between levels: answers "A" then "B" with "/" give "A/B" and
            // CostCenterLevels 2.
            if (answers.CostCenterLevels++ > 0)
                answers.Billing += separator;
            answers.Billing += value;
        }
        // Only the first matching question sets the account id, and later ones with the same name
        // are ignored.
        if (!accountFound && !accountIdAnswer.isEmpty() &&
            name.compare(accountIdAnswer, Qt::CaseInsensitive) == 0) {
            answers.AccountId = value;
            accountFound = true;
        }
        // Each answer copy is wiped once it has been used, and the destructor wipes the results.
        zv::SecureWipe(value);
    }
    return answers;
}
