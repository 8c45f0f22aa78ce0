// SPDX-License-Identifier: MIT
#include "PrintDataManager.h"

#include "Log.h"
#include "SecureWipe.h"
#include "ZvRegistry.h"
#include "ZvUserInfo.h"

TAnswerItem::TAnswerItem(QString name, QString category, QByteArray formType, QString answer)
    : Name(std::move(name)), Category(std::move(category)), FormType(std::move(formType)),
      Answer(std::move(answer)) {}

TAnswerItem::~TAnswerItem() {
    zv::SecureWipe(Answer);
}

TPrintDataManager::TPrintDataManager(const TJobStart &start, const TTestForm &testForm)
    : m_writesAnswers(start.NamesJobSection()) {
    const QStringList parameters = start.JobParameters();
    if (start.NamesJobSection()) {
        ReadNormalStart(start.SectionName);
    } else if (parameters.isEmpty()) {
        ReadTestForm(testForm);
    } else {
        JobDetails.OmbrelServer = parameters.at(0);
        JobDetails.SpoolQueue = parameters.at(1);
    }
}

void TPrintDataManager::ReadNormalStart(const QString &sectionName) {
    m_sectionName = sectionName;
    TMemMappedFile file(sectionName);
    // Without its details there is no job to ask about: say what is wrong with the section
    // rather than go on with empty or half-read details to a default server.
    try {
        file.ReadJobDetails(JobDetails);
    } catch (const EMemMappedFileError &e) {
        throw EJobSectionUnreadable(QStringLiteral("Cannot read the job details section \"%1\": %2")
                                        .arg(sectionName, e.message()));
    }
    // ServerHost copies the server named in the section; the port and the time limit come only
    // from the registry key below.
    ServerHost = JobDetails.OmbrelServer;

    const QString keyName = QString::fromLatin1(PopupServerKeyName);
    const auto key = zv::ZvRegKey::open(zv::RegRoot::LocalMachine, keyName);
    // The popup server key is required, and a missing key ends the start with an error. A missing
    // ReceiveTimeout or ServerPort value only leaves that field empty.
    if (!key)
        throw zv::ZvError(QStringLiteral("Failed to open HKEY_LOCAL_MACHINE Registry key:") +
                          keyName);
    ReceiveTimeout = key->readString(QStringLiteral("ReceiveTimeout")).value_or(QString());
    ServerPort = key->readString(QStringLiteral("ServerPort")).value_or(QString());

    // The sign-up key is optional: when it cannot be opened, SignUpUserName stays empty and the
    // user named in the section is kept.
    if (const auto signUp =
            zv::ZvRegKey::open(zv::RegRoot::LocalMachine, QString::fromLatin1(SignUpClientKeyName)))
        SignUpUserName = signUp->readString(QStringLiteral("SessionDetails")).value_or(QString());
    LogInfo("EnrollaUser=\"%s\"", SignUpUserName);
    if (!SignUpUserName.isEmpty())
        JobDetails.UserName = SignUpUserName;
}

void TPrintDataManager::ReadTestForm(const TTestForm &testForm) {
    // An empty TTestForm, the constructor's default, cannot be called, so it is reported as an
    // error instead.
    if (!testForm)
        throw zv::ZvError(QStringLiteral(
            "A start without parameters needs the client test form, which this build lacks"));
    std::optional<TTestFormResult> result = testForm();
    if (!result)
        throw ETestRunCancelled(QStringLiteral("The test form was cancelled"));
    JobDetails = result->JobDetails;
    ServerHost = result->ServerHost;
    ServerPort = result->ServerPort;
    ReceiveTimeout = result->ReceiveTimeout;
    TestMode = true;
}

void TPrintDataManager::SetQuestions(std::vector<TAnswerItem> questions) {
    m_questions = std::move(questions);
}

void TPrintDataManager::SetUserName(const QString &name) {
    JobDetails.UserName = name.isEmpty() ? JobDetails.ReceivedUserName : name;
}

void TPrintDataManager::WriteAnswers(bool guestChoice, const QString &localAddress) {
    // A manager that was not started from a job section has no section to write into, so it
    // returns without touching or wiping the questions.
    if (!m_writesAnswers)
        return;
    TMemMappedFile file(m_sectionName);
    // Each call builds the record afresh, so the lines of an earlier record are cleared first.
    file.ClearRecord();
    // With guestChoice, the first question's answer stands in for the user name and no question
    // pairs follow. With no questions at all, the user name is written even for a guest choice.
    const bool useFirstAnswer = guestChoice && !m_questions.empty();
    // The second argument groups the lines: 0 for the four job lines, 1 for the name and value
    // pairs, 2 for the single closing line.
    file.AddRecordLine(JobDetails.WorkStation, 0);
    file.AddRecordLine(useFirstAnswer ? m_questions.front().Answer : JobDetails.UserName, 0);
    file.AddRecordLine(JobDetails.Document, 0);
    file.AddRecordLine(QString::number(JobDetails.NumPages), 0);

    if (!guestChoice) {
        for (size_t i = 0; i < m_questions.size(); ++i) {
            const TAnswerItem &q = m_questions[i];
            // When the first question is the guest-card form, its answer does not get a pair of
            // its own, so it is left out.
            if (i == 0 && q.FormType == "guestcardform")
                continue;
            // A question with a category is written as the fixed CC_Static name with a value of
            // category and answer joined by a carriage return; for example, category "Dept" and
            // answer "42" give "Dept\r42".
            if (!q.Category.isEmpty()) {
                file.AddRecordLine(QString::fromLatin1(CCStaticText), 1);
                QString line = q.Category + QChar(u'\r') + q.Answer;
                file.AddRecordLine(line, 1);
                // The joined line holds the answer in plain text, so this local copy is wiped once
                // it has been handed to the file.
                zv::SecureWipe(line);
            } else {
                file.AddRecordLine(q.Name, 1);
                file.AddRecordLine(q.Answer, 1);
            }
        }
    }
    file.AddRecordLine(QString::fromLatin1(StaticNotifyIPText), 1);
    file.AddRecordLine(QStringLiteral("%1:S%2").arg(localAddress).arg(SessionId()), 1);
    file.AddRecordLine(QString(), 2);
    // Clearing destroys the items, whose destructors wipe the answers. It comes before
    // WriteRecord, so the answers are wiped even when writing throws.
    m_questions.clear();
    file.WriteRecord();
}

int TPrintDataManager::SessionId() {
    return zv::terminalSessionId();
}
