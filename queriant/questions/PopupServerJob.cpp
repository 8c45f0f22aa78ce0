// SPDX-License-Identifier: MIT
#include "PopupServerJob.h"

#include "DMS.h"
#include "LastAnswers.h"
#include "Log.h"
#include "SecureWipe.h"
#include "SimpleTranslator.h"
#include "ZvRegistry.h"
#include "ZvUserInfo.h"

#include <QLocale>

#include <set>

// Each line gives the set name, caption, form type, one unused field and then question names, each
// followed by a form-type code; templateSet reads them in that layout.
const char *const LogonSetTemplate[4] = {
    R"("Logon","","logonform","","username",0,"password",0,"jobname",0)",
    R"("Logon","","logonform","","username",0,"jobname",0)",
    R"("Logon","","logonform","","password",0,"jobname",0)",
    R"("Logon","","logonform","","username",0,"password",0)",
};

namespace {

// A template code indexes this table, so the order of its entries fixes the meaning of each code:
// 0 is String and 6 is Combo.
const char *const TemplateFormTypes[] = {
    FormType::String,      FormType::Integer, FormType::Float,      FormType::Money,
    FormType::PhoneNumber, FormType::Button,  FormType::Combo,      FormType::Radio,
    FormType::List,        FormType::SqlList, FormType::CostCenter, FormType::Balloon,
};

// Parses a base-10 integer, giving nothing instead of zero when the text is not a number, so a
// code of 0 and a name can be told apart.
std::optional<int> wholeNumber(const QString &text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// A code outside the table gives an empty type.
QByteArray formTypeOfCode(int code) {
    if (code < 0 || code >= int(std::size(TemplateFormTypes)))
        return {};
    return TemplateFormTypes[code];
}

// Any value that is missing leaves the field as it was, so a later call only overrides the values
// its key actually holds.
void readSettingsFrom(zv::RegRoot root, TPopupClientSettings &settings) {
    const auto key = zv::ZvRegKey::open(root, QString::fromLatin1(PopupClientKeyName));
    if (!key)
        return;
    if (const auto v = key->readDWord(QStringLiteral("FinishDialogTimeout")))
        settings.DialogTimeout = qint32(*v);
    if (const auto v = key->readDWord(QStringLiteral("SkipIfNotMandatory")))
        settings.SkipIfNotMandatory = *v != 0;
    if (const auto v = key->readDWord(QStringLiteral("KeepLastAnswersPeriod")))
        settings.KeepLastAnswersPeriod = qint32(*v);
    if (const auto v = key->readDWord(QStringLiteral("ShowChargeBalloonMessage")))
        settings.ShowChargeBalloon = *v != 0;
}

// One set from one template line; none when the line does not fit the questions.
std::unique_ptr<TQuestionSet>
templateSet(const QStringList &fields, const std::vector<std::unique_ptr<TQuestion>> &questions) {
    // Fields 0 to 2 give the name, caption and form type; field 3 is skipped and the names start
    // at field 4.
    auto set = std::make_unique<TQuestionSet>();
    set->Name = fields.value(0).toUtf8();
    set->Caption = fields.value(1).toUtf8();
    set->FormType = fields.value(2).toLower().toUtf8();
    // QuestionNames gets only the non-numeric fields, so "username",0,"password",0 requires the
    // questions username and password.
    const QStringList names = fields.mid(4);
    for (const QString &field : names) {
        if (!wholeNumber(field))
            set->QuestionNames.append(field.toUtf8());
    }
    // Each question whose name (any case) appears in the template is added in question-list order;
    // when the field after the name is a code, the question's form type must also match that code.
    for (const auto &question : questions) {
        qsizetype at = -1;
        for (qsizetype k = 0; k < names.size() && at < 0; ++k) {
            if (names[k].compare(question->Name, Qt::CaseInsensitive) == 0)
                at = k;
        }
        if (at < 0)
            continue;
        const std::optional<int> code = wholeNumber(names.value(at + 1));
        if (!code || question->FormType == formTypeOfCode(*code))
            set->Add(question.get());
    }
    // The line fits only when every name it requires was added; one missing question discards the
    // whole template.
    if (!set->HasAllNamedQuestions())
        return nullptr;
    return set;
}

bool inAnySet(const std::vector<std::unique_ptr<TQuestionSet>> &sets, const TQuestion *q) {
    return std::any_of(sets.begin(), sets.end(), [q](const auto &s) { return s->IndexOf(q) >= 0; });
}

} // namespace

// Both values must be present as DWORDs under the local-machine key; if the key or either value is
// missing the error is logged and default settings are returned.
TMultipartSettings ReadMultipartSettings() {
    const QString keyName = QString::fromLatin1(PopupClientKeyName);
    const auto key = zv::ZvRegKey::open(zv::RegRoot::LocalMachine, keyName);
    if (!key) {
        LogError("Multipart registry key read failed: %S",
                 QStringLiteral("Failed to open key \"%1\"").arg(keyName));
        return {};
    }
    qint32 values[2] = {};
    const QString names[2] = {QStringLiteral("SkipDialogTimeout"), QStringLiteral("CheckDocNames")};
    for (int i = 0; i < 2; ++i) {
        const std::optional<quint32> value = key->readDWord(names[i]);
        if (!value) {
            LogError("Multipart registry key read failed: %S",
                     QStringLiteral("Value \"%1\" is missing or not a DWORD").arg(names[i]));
            return {};
        }
        values[i] = qint32(*value);
    }
    return {values[0], values[1]};
}

// Machine-wide values are read first and per-user values second, so a value the user has set wins
// over the machine's value, one value at a time.
TPopupClientSettings ReadPopupClientSettings() {
    TPopupClientSettings settings;
    readSettingsFrom(zv::RegRoot::LocalMachine, settings);
    readSettingsFrom(zv::RegRoot::CurrentUser, settings);
    return settings;
}

// Copies the descriptor into a new question, converting text lists to UTF-8, and resets the answer
// only after every field has been set.
std::unique_ptr<TQuestion> QuestionFromDescriptor(const TQuestionDescriptor &d) {
    auto q = std::make_unique<TQuestion>();
    q->SetSecure(d.Secure);
    q->Name = d.Name;
    q->Prompt = d.Prompt;
    q->Description = d.Description;
    q->FormType = d.FormType.toUtf8();
    q->MaxLength = d.MaxLength;
    q->ValidateMax = d.ValidateMax;
    q->ValidateMin = d.ValidateMin;
    q->Mandatory = d.Mandatory;
    q->DefaultAnswer = d.DefaultAnswer;
    for (const QString &choice : d.Choices)
        q->Choices.append(choice.toUtf8());
    for (const QString &line : d.SqlLines)
        q->SqlParameters.append(line.toUtf8());
    q->SqlQuery = d.SqlStatement.toUtf8();
    q->SkipIfEmpty = d.SkipIfEmpty;
    q->AutoSelectSingle = d.AutoSelectSingle;
    q->Confirm = d.ConfirmAnswer;
    // SaveLastAnswer 96 gives mode 2 and 32 gives mode 1; any other value gives mode 0, although
    // the bit is still set for any value that contains 32.
    q->SaveLastAnswerBit = (d.SaveLastAnswer & 32) != 0;
    q->SaveLastAnswerMode = d.SaveLastAnswer == 96 ? 2 : d.SaveLastAnswer == 32 ? 1 : 0;
    q->Code = d.Category;
    q->ResetAnswer();
    return q;
}

// Template sets are tried first, the questions they leave over get their own sets, and the result
// is returned in question order.
std::vector<std::unique_ptr<TQuestionSet>>
BuildQuestionSets(const std::vector<std::unique_ptr<TQuestion>> &questions) {
    std::vector<std::unique_ptr<TQuestionSet>> sets;
    // All template lines share the name Logon, so only one of them survives: the later one wins on
    // an equal or larger count. With username and password but no jobname, only the fourth line
    // fits and yields two questions.
    for (const char *line : LogonSetTemplate) {
        const QStringList fields = SplitCommaText(QString::fromLatin1(line));
        if (fields.isEmpty())
            break;
        std::unique_ptr<TQuestionSet> set = templateSet(fields, questions);
        if (!set)
            continue;
        auto same = std::find_if(sets.begin(), sets.end(), [&](const auto &s) {
            return s->Name.compare(set->Name, Qt::CaseInsensitive) == 0;
        });
        if (same == sets.end())
            sets.push_back(std::move(set));
        else if (set->Count() >= (*same)->Count())
            *same = std::move(set);
    }

    // Every cost-center question left over shares one set, while each other leftover question gets
    // a set of its own, named after the question.
    TQuestionSet *costCenterSet = nullptr;
    for (const auto &question : questions) {
        TQuestion *q = question.get();
        if (inAnySet(sets, q))
            continue;
        TQuestionSet *set = nullptr;
        if (q->FormType == FormType::CostCenter && costCenterSet) {
            set = costCenterSet;
        } else {
            sets.push_back(std::make_unique<TQuestionSet>());
            set = sets.back().get();
            if (q->FormType == FormType::CostCenter)
                costCenterSet = set;
        }
        set->QuestionNames = {q->Name.toUtf8()};
        set->Name = q->Name.toUtf8();
        set->FormType = q->FormType;
        set->Add(q);
    }

    // Display order follows the questions; a set is placed once.
    std::vector<std::unique_ptr<TQuestionSet>> ordered;
    // Sets are placed in the order of their first question; a moved set leaves a null in sets,
    // which the null check skips.
    for (const auto &question : questions) {
        for (auto &set : sets) {
            if (set && set->First() &&
                set->First()->Name.compare(question->Name, Qt::CaseInsensitive) == 0) {
                ordered.push_back(std::move(set));
                break;
            }
        }
    }
    return ordered;
}

TJobOptions JobOptionsFrom(const popup::TJobSettings &settings) {
    TJobOptions options;
    options.CostCenterMandatory = settings.CostCenterMandatory;
    options.AutoAdvance = settings.AutoAdvance;
    options.HideShortcuts = settings.HideShortcuts;
    options.AcceptDmsValue = settings.AcceptDmsValue;
    options.SkipHistory = settings.SkipHistory;
    options.ShowAllCostcenters = settings.ShowAllCostcenters;
    options.LastAnswersAllowed = settings.AllowLastAnswers;
    return options;
}

// ---- TPopupServerJob -------------------------------------------------------------------------

TPopupServerJob::TPopupServerJob(const TJobStart &start, TTestForm testForm)
    : m_start(start), m_testForm(std::move(testForm)),
      FProtocol(std::make_unique<TPopupProtocol>()) {
    // The shortcut manager passes category, parent and pattern; the lambda reorders them to match
    // FindUserCodes's order of category, pattern and parent.
    FShortCutManager = std::make_unique<TShortCutManager>(
        [this](const QString &category, const QString &parent, const QString &pattern,
               int maximum) { return FindUserCodes(category, pattern, parent, maximum); });
    FPrintJobList = std::make_unique<TPrintJobList>();
    // The print job list is loaded for the life of the job and saved again by the destructor, so
    // updates made in between persist.
    FPrintJobList->LoadPrintJobs();
}

TPopupServerJob::~TPopupServerJob() {
    FPrintJobList->SavePrintJobs();
}

// Creates the print data manager once; later calls keep the first one and its job details.
void TPopupServerJob::ReadPrintData() {
    if (!FPrintDataManager)
        FPrintDataManager = std::make_unique<TPrintDataManager>(m_start, m_testForm);
}

void TPopupServerJob::SetUpJob(TQuestionManager &manager) {
    SetUpServerJob(manager);
}

// Looks through the printer subkeys for the one whose spool queue matches exactly and returns its
// server address; no key or no match gives an empty string.
QString TPopupServerJob::FindLocalPrinterAddress(const QString &queue) {
    const auto key =
        zv::ZvRegKey::open(zv::RegRoot::LocalMachine, QString::fromLatin1(LocalPrintersKeyName));
    if (!key)
        return {};
    for (const QString &name : key->subKeyNames()) {
        const auto printer = key->openSubKey(name);
        if (printer && printer->readString(QStringLiteral("SpoolQueue")) == queue)
            return printer->readString(QStringLiteral("PrintServerAddress")).value_or(QString());
    }
    return {};
}

// Expects ReadPrintData to have run, because FPrintDataManager is dereferenced with no null check.
void TPopupServerJob::ConfigureConnection() {
    const QString host = FPrintDataManager->ServerHost;
    const QString service = FPrintDataManager->ServerPort;
    const QString timeOut = FPrintDataManager->ReceiveTimeout;
    TPopupProtocol &p = *FProtocol;
    // Configured values apply only when host, port and timeout are all given; a missing one falls
    // back to the defaults for all of them.
    if (!host.isEmpty() && !service.isEmpty() && !timeOut.isEmpty()) {
        p.Host = host;
        // A numeric service becomes the port, so "9100" sets Port while "popup" is kept as a
        // service name.
        if (const auto port = wholeNumber(service))
            p.Port = *port;
        else
            p.Service = service;
        // A timeout that is not an integer throws instead of falling back to the default.
        const auto seconds = wholeNumber(timeOut);
        if (!seconds)
            throw zv::ZvError(QStringLiteral("'%1' is not a valid integer value").arg(timeOut));
        p.TimeOut = *seconds;
        LogInfo("Popup Server info Host: %S  Service: %S", host, service);
    } else {
        p.TimeOut = DefaultPopupTimeOut;
        p.Port = DefaultPopupPort;
        const QString printServer = FPrintDataManager->JobDetails.OmbrelServer;
        const QStringList parameters = m_start.JobParameters();
        // The print server is used as host only when the first job parameter names it
        // (case-insensitively); otherwise the default connection goes to localhost.
        const bool firstIsServer =
            !parameters.isEmpty() &&
            parameters.first().compare(printServer, Qt::CaseInsensitive) == 0;
        p.Host = firstIsServer ? printServer : QStringLiteral("localhost");
    }
}

// The order is required: print data feeds the connection settings, the session key is negotiated
// before the first request, questions must exist before DMS values are attached, and the
// keep-answers period must be set before the multipart check reads it.
void TPopupServerJob::SetUpServerJob(TQuestionManager &manager) {
    ReadPrintData();
    const TJobDetails &job = FPrintDataManager->JobDetails;
    FProtocol->Address = FindLocalPrinterAddress(job.SpoolQueue);
    manager.FQueueName = job.SpoolQueue;

    const TPopupClientSettings settings = ReadPopupClientSettings();
    manager.FDialogTimeout = settings.DialogTimeout;
    manager.FSkipIfNotMandatory = settings.SkipIfNotMandatory;
    manager.FKeepLastAnswersPeriod = settings.KeepLastAnswersPeriod;
    manager.FShowChargeBalloon = settings.ShowChargeBalloon;

    ConfigureConnection();
    // Set after ConfigureConnection, so the three retries apply to both the configured and the
    // default connection.
    FProtocol->ConnectRetries = 3;
    FProtocol->SetProtocolVersion(popup::ProtocolVersion);
    FProtocol->SignUpUserName = FPrintDataManager->SignUpUserName;
    FProtocol->Connect();
    FProtocol->NegotiateSessionKey();

    InitNewJob(manager);
    LoadQuestions(manager);
    RunDmsDll(manager);
    CheckMultipartPrintJob(manager);

    manager.FCurrentSet = nullptr;
    manager.FGuestAccountUser = IsGuestAccountUser(manager);
    LogInfo("MultipartPrintJob: %s", manager.FMultipartPrintJob ? "True" : "False");
    LogInfo("LastAnswersAvailable: %s", manager.FLastAnswersAvailable ? "True" : "False");
    LogInfo("LastUserResponse: %d", manager.FLastUserResponse);
}

// Stores the transaction number, the job options and the DMS configuration that the protocol holds
// after the BC_InitNewJob exchange.
void TPopupServerJob::InitNewJob(TQuestionManager &manager) {
    const TJobDetails &job = FPrintDataManager->JobDetails;
    LogInfo("Call BC_InitNewJob");
    FProtocol->BC_InitNewJob(job.WorkStation, job.OmbrelServer, job.SpoolQueue, job.UserName,
                             job.Document);
    manager.FTransactionNumber = FProtocol->TransactionNumber;
    manager.SetJobOptions(JobOptionsFrom(*FProtocol));
    LogInfo("InitNewJob - TransactionNumber:%d ", manager.FTransactionNumber);
    LogInfo(FProtocol->AllowLastAnswers ? "InitNewJob - AllowLastAnswers = true"
                                        : "InitNewJob - AllowLastAnswers = false");
    manager.FDmsDllConfig = FProtocol->DmsDllConfig.toUtf8();
    LogInfo("InitNewJob - FDmsDllConfig :%s ", manager.FDmsDllConfig);
    LogInfo("Call BC_InitNewJob complete");
}

// Replaces the manager's questions with one question per descriptor, then rebuilds the sets from
// the new list.
void TPopupServerJob::LoadQuestions(TQuestionManager &manager) {
    FProtocol->LoadDescriptors();
    manager.ClearQuestions();
    for (const TQuestionDescriptor &descriptor : FProtocol->Descriptors) {
        std::unique_ptr<TQuestion> question = QuestionFromDescriptor(descriptor);
        // Each question reports changes through the manager's handler at the time of the change,
        // so a handler set later still receives them; the manager must outlive the questions.
        question->OnChange = [&manager](TQuestion &changed) {
            if (manager.OnAnswerChanged)
                manager.OnAnswerChanged(changed);
        };
        manager.FQuestionList.push_back(std::move(question));
    }
    manager.FQuestionSetList = BuildQuestionSets(manager.FQuestionList);
    FShortCutManager->Load();
}

// An empty DMS configuration skips the lookup entirely.
void TPopupServerJob::RunDmsDll(TQuestionManager &manager) {
    if (manager.FDmsDllConfig.isEmpty())
        return;
    try {
        TDMS dms(manager.FDmsDllConfig);
        dms.GetDocumentInfo(FPrintDataManager->JobDetails.Document);
        LogInfo("QuestionManager RunDmsDll DMSCode Count %d", int(dms.Codes.size()));
        for (qsizetype i = 0; i < dms.Codes.size(); ++i) {
            const QString code = QString::fromUtf8(dms.Codes[i]);
            // Each DMS code fills only the first question whose code matches it (any case); if
            // there are fewer values than codes, the later codes get a default value.
            for (const auto &q : manager.FQuestionList) {
                if (q->Code.compare(code, Qt::CaseInsensitive) == 0) {
                    q->DmsValue = dms.Values.value(i);
                    break;
                }
            }
        }
    } catch (const std::exception &e) {
        // The failure is logged and not rethrown, so a DMS problem leaves the DMS values unset but
        // does not stop the job setup.
        LogError("RunDmsDll failed, error:%s", QString::fromUtf8(e.what()));
    }
}

// Only guest-card jobs are checked; the first question's choices list the accounts that count as
// guests.
bool TPopupServerJob::IsGuestAccountUser(const TQuestionManager &manager) const {
    if (!manager.IsGuestCardJob())
        return false;
    QStringList extendedNames;
    // Collects the user name in each of these formats that can be read, in upper case, for
    // comparison with the qualified choices.
    for (int format : {0, 1, 2, 3, 6, 7, 8, 9, 10, 12}) {
        if (const auto name = zv::userNameEx(format))
            extendedNames << name->toUpper();
    }
    const QString accountName = GetTokenAccountName().toUpper();
    const QString separators = QStringLiteral(",@-/\\");
    for (const QByteArray &choice : manager.Question(0)->Choices) {
        const QString entry = QString::fromUtf8(choice).trimmed().toUpper();
        // A choice containing a comma, @, hyphen or slash is treated as qualified and compared
        // with the extended names; any other choice is compared with the token account name, so
        // "GUEST" matches an account named guest.
        const bool qualified = std::any_of(entry.begin(), entry.end(),
                                           [&](QChar c) { return separators.contains(c); });
        if (qualified ? extendedNames.contains(entry) : (!entry.isEmpty() && entry == accountName))
            return true;
    }
    return false;
}

// A failure to read the token is logged and gives an empty name, which IsGuestAccountUser never
// matches.
QString TPopupServerJob::GetTokenAccountName() {
    try {
        return zv::tokenAccountName();
    } catch (const zv::ZvError &e) {
        LogError("Error when getting domain/user, %S ", e.message());
        return {};
    }
}

// Lookup lists and history are fetched with the user name, so they are dropped whenever the user
// changes.
void TPopupServerJob::ClearCostCenterCache(TQuestionManager &manager) {
    for (const auto &q : manager.FQuestionList)
        q->ClearLookupLists();
    FProtocol->ClearHistory();
}

void TPopupServerJob::RecordResponse(TQuestionManager &, int kind) {
    LogInfo("QuestionManager RecordResponse Response:%d", kind);
    FPrintJobList->SetPriorJobResponse(PrintServerName(), QuestionGroupName(), kind);
}

// Does nothing before the print data has been read; otherwise it passes every question's current
// answer to the print data manager, which then writes them.
void TPopupServerJob::ReturnAnswers(TQuestionManager &manager) {
    if (!FPrintDataManager)
        return;
    std::vector<TAnswerItem> items;
    for (const auto &q : manager.FQuestionList)
        items.emplace_back(q->Name, q->Code, q->FormType, q->GetAnswer());
    FPrintDataManager->SetQuestions(std::move(items));
    FPrintDataManager->WriteAnswers(manager.FGuestMode, FProtocol->LocalAddress());
}

// Every lookup is made for the user of the current job, which is empty until the print data has
// been read.
TCostCenterList TPopupServerJob::FindUserCodes(const QString &category, const QString &pattern,
                                               const QString &parent, int maximum) {
    return FProtocol->BC_FindUserCodes(GetUserName(), category, pattern, parent, maximum);
}

TCostCenterList TPopupServerJob::ListRecentUserCodes(const QString &category, const QString &parent,
                                                     int maximum) {
    return FProtocol->BC_ListRecentUserCodes(GetUserName(), category, parent, maximum);
}

TCostCenterHistory TPopupServerJob::ListLastAnswers(const QString &category, int maximum) {
    return FProtocol->BC_ListLastAnswers(GetUserName(), category, maximum);
}

// Sends the SQL request and returns the rows that the protocol collected from the reply.
QStringList TPopupServerJob::GetSqlList(const QString &statement, const QString &firstLine,
                                        const QString &secondLine, const QString &values) {
    FProtocol->BC_GetSQLList(statement, firstLine, secondLine, values);
    return FProtocol->SqlData();
}

TJobDetails TPopupServerJob::JobDetails() const {
    return FPrintDataManager ? FPrintDataManager->JobDetails : TJobDetails();
}

QString TPopupServerJob::GetUserName() const {
    return FPrintDataManager ? FPrintDataManager->JobDetails.UserName : QString();
}

// Changing the user also drops the cost-center caches, even when no print data has been read.
void TPopupServerJob::SetUserName(TQuestionManager &manager, const QString &name) {
    if (FPrintDataManager)
        FPrintDataManager->SetUserName(name);
    ClearCostCenterCache(manager);
}

// ---- Last answers ----------------------------------------------------------------------------

QByteArray TPopupServerJob::PrintServerName() const {
    return FPrintDataManager ? FPrintDataManager->JobDetails.OmbrelServer.toUtf8() : QByteArray();
}

QByteArray TPopupServerJob::QuestionGroupName() const {
    return FProtocol->QuestionGroupName.toUtf8();
}

QByteArray TPopupServerJob::DocumentName() const {
    return FPrintDataManager ? FPrintDataManager->JobDetails.Document.toUtf8() : QByteArray();
}

// Finds the record of the prior job for the same print server and question group; the first job of
// a group only creates an empty record and is never multipart.
void TPopupServerJob::CheckMultipartPrintJob(TQuestionManager &manager) {
    manager.FMultipartPrintJob = false;
    manager.FLastUserResponse = -1;
    TPrintJobDetails *prior =
        FPrintJobList->FindPriorPrintJob(PrintServerName(), QuestionGroupName());
    if (!prior) {
        auto entry = std::make_unique<TPrintJobDetails>(PrintServerName(), QuestionGroupName(),
                                                        DocumentName());
        entry->SetLastAnswers(QByteArray());
        FPrintJobList->Add(std::move(entry));
        return;
    }
    // The elapsed time is measured from when the prior job was received, in whole seconds.
    const double now = DateTimeToJobTime(QDateTime::currentDateTime());
    const qint64 elapsed = WholeSecondsBetween(prior->JobReceived, now);
    // A period of 0 or less never expires; with a period of 3600, a prior job two hours old gives
    // 7200 > 3600 and its stored questions and answers are cleared and saved.
    manager.FLastAnswersExpired =
        manager.FKeepLastAnswersPeriod > 0 && elapsed > manager.FKeepLastAnswersPeriod;
    if (manager.FLastAnswersExpired) {
        prior->LastQuestions.clear();
        prior->SetLastAnswers(QByteArray());
        FPrintJobList->SavePrintJobs();
    }
    manager.FLastUserResponse = prior->LastUserResponse;

    const TMultipartSettings settings = ReadMultipartSettings();
    LogInfo("SkipDialogTimeout from registry: %D", settings.SkipDialogTimeout);
    LogInfo("CheckDocNames from registry: %D", settings.CheckDocNames);
    LogInfo("Current Doc Name: %S", prior->DocName);
    LogInfo("Previous Doc Name: %S", DocumentName());
    // A change of document name is recorded; with CheckDocNames equal to 1 it rules out a
    // multipart job, and with any other value it is ignored.
    bool possible = true;
    if (prior->DocName != DocumentName()) {
        prior->DocName = DocumentName();
        possible = settings.CheckDocNames != 1;
    }
    if (possible) {
        const QLocale locale = QLocale::system();
        LogInfo("TimeOut: %D", settings.SkipDialogTimeout);
        LogInfo("Job Received: %S",
                locale.toString(JobTimeToDateTime(prior->JobReceived), QLocale::ShortFormat));
        LogInfo("Now: %S", locale.toString(JobTimeToDateTime(now), QLocale::ShortFormat));
        // Multipart when the prior job came less than SkipDialogTimeout seconds ago, so 20 seconds
        // against a timeout of 30 counts.
        manager.FMultipartPrintJob = elapsed < settings.SkipDialogTimeout;
    }
    LogInfo(manager.FMultipartPrintJob ? "FMultipartPrintJob=TRUE" : "FMultipartPrintJob=FALSE");
}

// Any failure below is logged and leaves FLastAnswersAvailable false; only an aborted exchange
// leaves this method.
void TPopupServerJob::CheckLastAnswers(TQuestionManager &manager) {
    manager.FLastAnswersAvailable = false;
    if (!manager.JobOptions().LastAnswersAllowed)
        return;
    QByteArray questionNames;
    QByteArray answers;
    try {
        if (!FPrintJobList->GetPriorJobLastAnswers(PrintServerName(), QuestionGroupName(),
                                                   questionNames, answers))
            throw zv::ZvError(
                QStringLiteral("Last answers for printer \"%1\\%2\" are not available")
                    .arg(QString::fromUtf8(PrintServerName()),
                         QString::fromUtf8(QuestionGroupName())));
        const QByteArray thisQuestions = GetQuestionNames(manager.FQuestionList);
        LogInfo("TQuestionManager.CheckLastAnswers - ThisQuestions:%s", thisQuestions);
        LogInfo("TQuestionManager.CheckLastAnswers - LastQuestions:%s", questionNames);
        // Names are compared as whole CR-joined texts, so a change in the questions or their order
        // rejects the stored answers.
        if (thisQuestions != questionNames)
            throw zv::ZvError(
                QStringLiteral("The names of last questions do not match the current questions"));
        if (answers.isEmpty())
            throw zv::ZvError(QStringLiteral("Last answers are empty."));
        // Validation and verification use the applied last answers, so they must be applied before
        // the verify step.
        ApplyLastAnswers(manager, answers);
        const bool guestCardJob = manager.IsGuestCardJob();
        // A guest-card job in guest mode skips the server check.
        if (!(guestCardJob && manager.FGuestMode))
            VerifyLastAnswers(manager, questionNames);
        // For a guest-card job, guest mode needs a last answer for the first question, while a
        // non-guest job needs that answer to be empty.
        if (guestCardJob) {
            const bool firstHasLast = !manager.Question(0)->GetLastAnswer().isEmpty();
            manager.FLastAnswersAvailable = manager.FGuestMode ? firstHasLast : !firstHasLast;
        } else {
            manager.FLastAnswersAvailable = true;
        }
    } catch (const EExchangeAborted &) {
        // Not a failure of the last answers: the job is being given up.
        zv::SecureWipe(answers);
        throw;
    } catch (const zv::ZvError &e) {
        LogError("CheckLastAnswers failed, error:%s", e.message());
    } catch (const std::exception &e) {
        LogError("CheckLastAnswers failed, error:%s", e.what());
    }
    // Reached on every path except the aborted one, which wipes before rethrowing.
    zv::SecureWipe(answers);
}

// Sends the stored names with the last answers, where "Removed" replaces password and unremembered
// entries, and throws when the server rejects them, which CheckLastAnswers logs.
void TPopupServerJob::VerifyLastAnswers(TQuestionManager &manager,
                                        const QByteArray &questionNames) {
    const TJobDetails &job = FPrintDataManager->JobDetails;
    QByteArray verifyBytes = GetLastAnswersForVerify(manager.FQuestionList);
    QString verifyText = QString::fromUtf8(verifyBytes);
    zv::SecureWipe(verifyBytes);
    // BC_VerifyLastAnswers wipes its answers argument, also when it fails.
    FProtocol->BC_VerifyLastAnswers(job.WorkStation, job.OmbrelServer, job.SpoolQueue,
                                    job.OmbrelServer + QLatin1Char(',') + job.SpoolQueue,
                                    GetUserName(), job.Document, QString::fromUtf8(questionNames),
                                    verifyText);
    zv::SecureWipe(verifyText);
    if (!FProtocol->LastAnswersValid)
        throw zv::ZvError(QStringLiteral("Last answers are not valid."));
}

// The stored text must split into exactly one line per question; each line is wiped once used, and
// all lines are wiped on any failure.
void TPopupServerJob::ApplyLastAnswers(TQuestionManager &manager, const QByteArray &answers) {
    QByteArrayList lines = SplitAnswerLines(answers);
    const auto wipeLines = [&lines] {
        for (QByteArray &line : lines)
            zv::SecureWipe(line);
    };
    if (lines.size() != manager.QuestionCount()) {
        const int count = int(lines.size());
        wipeLines();
        throw zv::ZvError(QStringLiteral("The number of last answers(%1) is not equal than the "
                                         "number of current questions(%2).")
                              .arg(count)
                              .arg(manager.QuestionCount()));
    }
    // In a guest-card job only the first question is validated in guest mode, and only the others
    // out of it; a secret that is not remembered is never validated.
    const bool guestCardJob = manager.IsGuestCardJob();
    try {
        for (int i = 0; i < manager.QuestionCount(); ++i) {
            TQuestion &question = *manager.Question(i);
            QString answer = QString::fromUtf8(lines[i]);
            // A secret kept out of the store has no last answer to check.
            const bool validate =
                (!guestCardJob || (i == 0) == manager.FGuestMode) && IsAnswerRemembered(question);
            // A validation failure stops before this last answer is set and wipes the copy before
            // passing the error on.
            try {
                if (validate)
                    manager.ValidateAnswer(question, answer);
                question.SetLastAnswer(answer);
            } catch (...) {
                zv::SecureWipe(answer);
                throw;
            }
            zv::SecureWipe(answer);
            zv::SecureWipe(lines[i]);
        }
    } catch (...) {
        wipeLines();
        throw;
    }
}

// Only remembered questions receive their last answer; the others keep the answer they already
// have.
void TPopupServerJob::UseLastAnswers(TQuestionManager &manager) {
    if (!manager.FLastAnswersAvailable)
        return;
    for (const auto &question : manager.FQuestionList) {
        if (!IsAnswerRemembered(*question))
            continue;
        QString last = question->GetLastAnswer();
        question->SetAnswer(last);
        zv::SecureWipe(last);
    }
}

// Stores each remembered answer under the current question names, with an empty entry for each
// question that is not remembered, and logs the names but never the answers.
void TPopupServerJob::SaveLastAnswers(TQuestionManager &manager) {
    if (!manager.JobOptions().LastAnswersAllowed)
        return;
    const QByteArray names = GetQuestionNames(manager.FQuestionList);
    QByteArray answers = GetAnswers(manager.FQuestionList);
    LogInfo("SaveLastAnswers - QuestionStr:%S", names);
    LogInfo("SaveLastAnswers - AnswerStr: <Data removed for security reasons>");
    FPrintJobList->SetPriorJobLastAnswers(PrintServerName(), QuestionGroupName(), answers, names);
    zv::SecureWipe(answers);
}
