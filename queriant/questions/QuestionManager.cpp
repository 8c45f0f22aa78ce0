// SPDX-License-Identifier: MIT
#include "QuestionManager.h"

#include "CostCenterServices.h"
#include "LastAnswers.h"
#include "Log.h"
#include "ResourceStrings.h"
#include "SecureWipe.h"
#include "Validate.h"

#include <algorithm>
#include <cstring>

// ---- TJobSource ------------------------------------------------------------------------------

TJobSource::~TJobSource() = default;
// The default hooks do nothing. A source overrides only the steps its run mode needs, and the
// manager calls each one through m_source, passing itself.
void TJobSource::EndJob(TQuestionManager &) {}
void TJobSource::RecordResponse(TQuestionManager &, int) {}
void TJobSource::ReturnAnswers(TQuestionManager &) {}
// Returns null by default: the source offers no server lookups.
TServerLookups *TJobSource::ServerLookups() {
    return nullptr;
}
QString TJobSource::GetUserName() const {
    return QString();
}
void TJobSource::SetUserName(TQuestionManager &, const QString &) {}
void TJobSource::CheckLastAnswers(TQuestionManager &) {}
void TJobSource::UseLastAnswers(TQuestionManager &) {}
void TJobSource::SaveLastAnswers(TQuestionManager &) {}

// ---- TQuestionManager ------------------------------------------------------------------------

TQuestionManager::TQuestionManager(const TJobStart &start, std::unique_ptr<TJobSource> source)
    : FRunMode(start.RunMode), m_start(start), m_source(std::move(source)) {}

// The balloon goes first because its OnClick and OnBalloonTimeout handlers capture this manager.
// The sets and questions are dropped before the source is released.
TQuestionManager::~TQuestionManager() {
    FBalloon.reset();
    ClearQuestions();
    m_source.reset();
}

// A server job is a test run or job-parameters run with a source installed. Every last-answer,
// user-name and answer-return call below is gated on this, so without a source those calls do
// nothing.
bool TQuestionManager::isServerJob() const {
    return (FRunMode == rmTestRun || FRunMode == rmJobParameters) && m_source;
}

// FCurrentSet is nulled before the sets are freed, so no pointer into them survives. The sets go
// before the questions they point to.
void TQuestionManager::ClearQuestions() {
    FCurrentSet = nullptr;
    FQuestionSetList.clear();
    FQuestionList.clear();
}

// Bounds-checked: a negative index or one past the end yields null rather than throwing.
TQuestion *TQuestionManager::Question(int i) const {
    return i >= 0 && i < QuestionCount() ? FQuestionList[size_t(i)].get() : nullptr;
}

TQuestionSet *TQuestionManager::QuestionSet(int i) const {
    return i >= 0 && i < QuestionSetCount() ? FQuestionSetList[size_t(i)].get() : nullptr;
}

// Compares by pointer identity. Null, or a set not in the list, gives -1, and NextSet treats that
// as lying before set 0, so its search starts at index 0.
int TQuestionManager::IndexOfSet(const TQuestionSet *set) const {
    if (!set)
        return -1;
    for (int i = 0; i < QuestionSetCount(); ++i) {
        if (FQuestionSetList[size_t(i)].get() == set)
            return i;
    }
    return -1;
}

// ---- Job flow --------------------------------------------------------------------------------

void TQuestionManager::Start() {
    // FBusy stays true until EndJob clears it, and NextSet reports activity only while it is set.
    FBusy = true;
    FBalloonShown = false;
    // Automation jobs need no source. Every other mode requires one, throws without it, and lets
    // the source fill in the job through SetUpJob before any set is shown.
    switch (FRunMode) {
    case rmAutomation:
        break;
    case rmRequestFile:
        if (!m_source)
            throw zv::ZvError(QStringLiteral("Request-file jobs are not available: no request "
                                             "file source is installed"));
        m_source->SetUpJob(*this);
        break;
    default:
        if (!m_source)
            throw zv::ZvError(QStringLiteral("Popup server jobs are not available: no popup "
                                             "server job source is installed"));
        m_source->SetUpJob(*this);
        break;
    }
    if (OnJobStarted)
        OnJobStarted(*this);

    // A guest-card job run with job parameters and a guest account user goes straight to the user
    // switch. FGuestMode is cleared first so that SwitchUser flips it to true.
    if (FRunMode == rmJobParameters && IsGuestCardJob() && FGuestAccountUser) {
        FGuestMode = false;
        SwitchUser();
        return;
    }
    // Outside guest mode the guest-card set (set 0) is made current, so NextSet begins after it.
    if (IsGuestCardJob() && !FGuestMode)
        FCurrentSet = QuestionSet(0);
    // The availability flag is reset and re-checked before deciding whether remembered answers can
    // replace the dialog.
    CheckLastAnswers();
    // A secret that was not kept must be asked again, also for a further part of a job.
    if (FMultipartPrintJob && FLastAnswersAvailable && FLastUserResponse == rkAnswered &&
        AllAnswersRemembered(FQuestionList)) {
        // Answers are reused and the job ends without showing anything only when all of these
        // hold: a further part of a multipart job, last answers available, the last response an
        // answer, and every question remembered.
        UseLastAnswers();
        Finish();
    } else {
        NextSet();
    }
}

// FCurrentSet is updated before the host callback, so a handler that calls NextSet or PrevSet
// moves relative to the set now shown.
void TQuestionManager::present(TQuestionSet *set, TWizardDirection direction) {
    FCurrentSet = set;
    if (OnPresentQuestionSet)
        OnPresentQuestionSet(*this, *set, direction);
}

// When the charge balloon is wanted and actually shown, Finish is not called here. The host hears
// of the balloon's click or timeout through chargeBalloonEnded and decides what follows.
void TQuestionManager::finishAtLastSet() {
    if (FShowChargeBalloon && ChargeToBalloonNotify())
        return;
    Finish();
}

void TQuestionManager::NextSet() {
    LogInfo("Call QuestionManager.NextSet");
    LogInfo("Call QuestionManager Questioncount %d", QuestionSetCount());
    // In guest mode one set is enough: once any set is current, the next step finishes the job.
    if (FGuestMode && FCurrentSet) {
        Finish();
    } else if (FQuestionSetList.empty()) {
        Finish();
    } else {
        const int current = IndexOfSet(FCurrentSet);
        LogInfo("Call QuestionManager FQuestionSetList.count %d", QuestionSetCount());
        TQuestionSet *next = nullptr;
        // Sets whose questions are all skipped are passed over. For example, with current 0, set 1
        // all skipped and set 2 not, set 2 is presented.
        for (int i = current + 1; i < QuestionSetCount() && !next; ++i) {
            if (!QuestionSet(i)->AllSkipped())
                next = QuestionSet(i);
        }
        if (next) {
            LogInfo("QuestionManager.NextSet about to call OnPresentQuestionSet");
            present(next, wdNext);
        } else {
            // Nothing left to show (the last set, or only passed-over sets after it): the
            // job is at its end.
            finishAtLastSet();
        }
    }
    // After Finish, EndJob has cleared FBusy, so no activity is reported for a job that has ended.
    if (FBusy)
        NotifyActivity();
}

// From set 0, or from a set not in the list, nothing is presented, but activity is still reported.
void TQuestionManager::PrevSet() {
    const int current = IndexOfSet(FCurrentSet);
    if (current > 0) {
        int target = -1;
        // Walks back to the nearest set that was not all skipped. Every other earlier set gets
        // SetSkipped(false). For example, with current 3, set 2 all skipped and set 1 not: set 2
        // is un-skipped, set 1 becomes the target, and set 0 is un-skipped.
        for (int i = current - 1; i >= 0; --i) {
            TQuestionSet *set = QuestionSet(i);
            if (target < 0 && !set->AllSkipped()) {
                target = i;
                continue;
            }
            set->SetSkipped(false);
        }
        if (target >= 0)
            present(QuestionSet(target), wdPrev);
    }
    NotifyActivity();
}

// The host hears of the finish before last answers are saved and before EndJob clears the
// questions, so OnFinished can still read them.
void TQuestionManager::Finish() {
    LogInfo("Call QuestionManager.Finish");
    if (OnFinished)
        OnFinished(*this);
    if (isServerJob())
        SaveLastAnswers();
    EndJob();
}

// Cancel and Timeout end the job without saving last answers; only Finish saves them.
void TQuestionManager::Cancel() {
    if (OnCancel)
        OnCancel(*this);
    EndJob();
}

void TQuestionManager::Timeout() {
    if (OnTimeout)
        OnTimeout(*this);
    EndJob();
}

void TQuestionManager::Hide() {
    if (OnHide)
        OnHide(*this);
}

void TQuestionManager::NotifyActivity() {
    if (OnActivity)
        OnActivity(*this);
}

void TQuestionManager::EndJob() {
    // A job ended another way leaves no balloon behind to end it a second time.
    FBalloon.reset();
    // Only request-file jobs hand the end of the job to the source; other modes just drop their
    // state.
    if (FRunMode == rmRequestFile && m_source)
        m_source->EndJob(*this);
    ClearQuestions();
    FBusy = false;
}

// Toggles guest mode and restarts from the top. Last answers are re-checked for the new user. In a
// guest-card job outside guest mode, set 0 is made current so NextSet skips the guest card;
// otherwise the search starts at set 0 itself.
void TQuestionManager::SwitchUser() {
    FGuestMode = !FGuestMode;
    CheckLastAnswers();
    FCurrentSet = (IsGuestCardJob() && !FGuestMode) ? QuestionSet(0) : nullptr;
    NextSet();
}

// Test runs and job-parameter runs pass the response to the source, or drop it when there is none.
// Every other mode writes it into the request document.
void TQuestionManager::RecordResponse(int kind) {
    if (FRunMode == rmTestRun || FRunMode == rmJobParameters) {
        if (m_source)
            m_source->RecordResponse(*this, kind);
        return;
    }
    SaveAnswersToXML(kind);
}

void TQuestionManager::ReturnAnswers() {
    if (isServerJob())
        m_source->ReturnAnswers(*this);
}

// Reflects AutoAdvance, which LoadGuiQuestions takes from the document's singleclick setting.
bool TQuestionManager::SingleClick() const {
    return m_options.AutoAdvance;
}

// ---- Last answers and the charge balloon (popup-server jobs) ---------------------------------

void TQuestionManager::CheckLastAnswers() {
    // Cleared first so that Start's reuse test fails unless the source's CheckLastAnswers sets the
    // flag again.
    FLastAnswersAvailable = false;
    if (isServerJob())
        m_source->CheckLastAnswers(*this);
}

void TQuestionManager::UseLastAnswers() {
    if (isServerJob())
        m_source->UseLastAnswers(*this);
}

void TQuestionManager::SaveLastAnswers() {
    if (isServerJob())
        m_source->SaveLastAnswers(*this);
}

QString TQuestionManager::GetUserName() const {
    return isServerJob() ? m_source->GetUserName() : QString();
}

void TQuestionManager::SetUserName(const QString &name) {
    if (isServerJob())
        m_source->SetUserName(*this, name);
}

// ---- The charge balloon ----------------------------------------------------------------------

std::unique_ptr<TBalloonNotifier> TQuestionManager::CreateBalloon() const {
    // Null when no factory is installed. ChargeToBalloonNotify then logs an error and returns
    // false, and the job finishes normally.
    return BalloonFactory ? BalloonFactory() : nullptr;
}

// Joins the set's non-empty answers with commas; for example, answers A1, empty and B2 give "A1,
// B2". SecureWipe is applied to each temporary answer copy.
QString ChargedToText(const TQuestionSet &set) {
    QStringList answers;
    for (const TQuestion *question : set.Questions) {
        QString answer = question->GetAnswer();
        if (!answer.isEmpty())
            answers.append(answer);
        zv::SecureWipe(answer);
    }
    return answers.join(QStringLiteral(", "));
}

// Only the first cost-center set is considered, since the loop breaks after it. A balloon is due
// when that set's SkipState is 1 or 2 and none has been shown since Start. It is not due when the
// mandatory option is on and CheckCostCenters passes.
bool TQuestionManager::ChargeToBalloonNotify() {
    // Cost centers chosen without the dialog come from a popup server's answers only.
    if (!HasServerLookups())
        return false;
    bool due = false;
    QString chargedTo;
    for (const auto &entry : FQuestionSetList) {
        TQuestionSet &set = *entry;
        if (set.FormType != FormType::CostCenter)
            continue;
        // The option first: without it the server is not asked.
        if (m_options.CostCenterMandatory && CheckCostCenters(set, true)) {
            LogInfo("QuestionManager.ChargeToBalloonNotify no need to present the Charge to "
                    "balloon as only one cost center and mandatory.");
        } else if (!FBalloonShown && (set.SkipState == 1 || set.SkipState == 2)) {
            due = true;
            chargedTo = ChargedToText(set);
        }
        break;
    }
    if (!due)
        return false;
    LogInfo("QuestionManager.ChargeToBalloonNotify about to display the balloon message to show "
            "user or cost center is charged to.");
    FBalloon = CreateBalloon();
    // Without a balloon this returns false, so finishAtLastSet falls back to Finish.
    if (!FBalloon) {
        LogError("QuestionManager.ChargeToBalloonNotify has no balloon to show");
        return false;
    }
    FBalloon->SetVersion(1);
    FBalloon->Show();
    // Both handlers route through chargeBalloonEnded, which tells the click apart from the
    // timeout.
    FBalloon->OnClick = [this](TBalloonNotifier &) { chargeBalloonEnded(true); };
    FBalloon->OnBalloonTimeout = [this](TBalloonNotifier &) { chargeBalloonEnded(false); };
    if (OnChargeToBalloonShow)
        OnChargeToBalloonShow(*this);
    // An empty charged-to text means no cost center was answered, so the user name is shown
    // instead; it is empty outside server jobs.
    if (chargedTo.isEmpty()) {
        LogInfo("QuestionManager.ChargeToBalloonNotify charge to user as blank cost center.");
        chargedTo = GetUserName();
    }
    const QString title = LoadResString(Res::SPrintChargeInfoTitle);
    const QString message = FormatResText(LoadResString(Res::SPrintChargeInfoMsg), {chargedTo});
    // FBalloon is checked again because OnChargeToBalloonShow runs host code that may end the job,
    // and EndJob resets the balloon. The timeout is cut to its low byte, so 300 becomes 44 and the
    // default -1 becomes 255.
    if (FBalloon)
        FBalloon->ShowBalloon(title, message, quint8(FDialogTimeout & 0xFF), biInformation);
    // Set even if the balloon was freed meanwhile, so it is offered at most once until Start runs
    // again.
    FBalloonShown = true;
    return true;
}

void TQuestionManager::chargeBalloonEnded(bool clicked) {
    // Freed before the host hears of it: the host may end the job or show the dialog again.
    if (std::unique_ptr<TBalloonNotifier> balloon = std::move(FBalloon)) {
        // When FBalloon is already empty, hiding is skipped but the host is still told.
        balloon->HideBalloon();
        balloon->Hide();
    }
    // A click and a timeout go to separate host events.
    const TNotifyEvent &event = clicked ? OnChargeToBalloonClicked : OnChargeToBalloonTimeout;
    if (event)
        event(*this);
}

// Finds the first cost-center set, gives it SkipState 2, and makes the set before it current, so
// NextSet's search begins at it. For set 0, QuestionSet(-1) is null and the search starts at index
// 0.
void TQuestionManager::ShowCostCenterForm() {
    for (int i = 0; i < QuestionSetCount(); ++i) {
        TQuestionSet *set = QuestionSet(i);
        if (set->FormType != FormType::CostCenter)
            continue;
        set->SkipState = 2;
        FCurrentSet = QuestionSet(i - 1);
        NextSet();
        return;
    }
    LogInfo("QuestionManager.ShowCostCenterForm could not find cost center form to show");
}

// ---- Form modes ------------------------------------------------------------------------------

std::vector<const TQuestionSet *> TQuestionManager::visibleSets() const {
    // Leaves out set 0 in guest-card jobs and every all-skipped set. The first, last and single
    // tests all rest on this list.
    std::vector<const TQuestionSet *> sets;
    const int first = IsGuestCardJob() ? 1 : 0;
    for (int i = first; i < QuestionSetCount(); ++i) {
        if (!QuestionSet(i)->AllSkipped())
            sets.push_back(QuestionSet(i));
    }
    return sets;
}

// First and last need at least two visible sets; with exactly one, IsSingleSet holds instead.
// Guest mode counts as single.
bool TQuestionManager::IsFirstSet(const TQuestionSet *set) const {
    if (FGuestMode)
        return false;
    const auto sets = visibleSets();
    return sets.size() > 1 && sets.front() == set;
}

bool TQuestionManager::IsLastSet(const TQuestionSet *set) const {
    if (FGuestMode)
        return false;
    const auto sets = visibleSets();
    return sets.size() > 1 && sets.back() == set;
}

bool TQuestionManager::IsSingleSet() const {
    return FGuestMode || visibleSets().size() == 1;
}

// A set missing from the visible list, such as the guest-card set, gets fmMiddle when two or more
// sets are visible.
TFormMode FormModeFor(const TQuestionManager &manager, const TQuestionSet *set) {
    if (manager.IsFirstSet(set))
        return fmFirst;
    if (manager.IsSingleSet())
        return fmSingle;
    if (manager.IsLastSet(set))
        return fmLast;
    return fmMiddle;
}

// Counts every set whose form type is not Balloon, skipped or not, unlike visibleSets.
int TQuestionManager::VisibleSetCount() const {
    return int(std::count_if(FQuestionSetList.begin(), FQuestionSetList.end(),
                             [](const auto &s) { return s->FormType != FormType::Balloon; }));
}

// Decided by the first question alone: it must exist and have the GuestCard form type.
bool TQuestionManager::IsGuestCardJob() const {
    return !FQuestionList.empty() && FQuestionList.front()->FormType == FormType::GuestCard;
}

// True for an empty question list, as std::all_of is.
bool TQuestionManager::AllQuestionsHaveSaveMode(quint8 mode) const {
    return std::all_of(FQuestionList.begin(), FQuestionList.end(),
                       [mode](const auto &q) { return q->SaveLastAnswerMode == mode; });
}

// ---- Validation ------------------------------------------------------------------------------

void TQuestionManager::ValidateAnswer(const TQuestion &question, const QString &answer) const {
    // An empty mandatory answer fails before any type check. An empty optional answer still goes
    // to the check for its type, and form types not listed get no check.
    if (answer.isEmpty() && question.Mandatory)
        throw EValidationError(
            QStringLiteral("Question: %1 is mandatory, its answer cannot be empty.")
                .arg(question.Name));
    const QByteArray &type = question.FormType;
    if (type == FormType::List)
        TValidate::CheckInList(question.Choices, answer);
    else if (type == FormType::String)
        TValidate::CheckString(answer, question);
    else if (type == FormType::Integer)
        TValidate::CheckInteger(answer, question);
    else if (type == FormType::Float)
        TValidate::CheckFloat(answer, question);
    else if (type == FormType::Money)
        TValidate::CheckMoney(answer, question);
    else if (type == FormType::PhoneNumber)
        TValidate::CheckPhoneNumber(answer, question);
}

// ---- Request documents -----------------------------------------------------------------------

namespace {

// Parses base 10 after trimming. Text that fails to parse, including empty text, gives the
// fallback: " 42 " gives 42, "4x" gives the fallback.
int wholeNumberOr(const QString &text, int fallback) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : fallback;
}

const QString DisabledAccountPrompt =
    QStringLiteral("Your account has been disabled. Please see your systems administrator");

// Value and caption of one answer item: the value attribute or the text; numbers 1..7 are
// message-box results and take the standard button caption.
void readAnswerItem(pugi::xml_node item, const QString &text, QString &value, QString &caption) {
    // For example, value="6" takes StandardButtonCaption(6) whatever the text, while value="A"
    // with empty text gets the caption "A".
    const pugi::xml_attribute attr = item.attribute("value");
    value = attr ? QString::fromUtf8(attr.value()) : text;
    bool isNumber = false;
    const int number = value.toInt(&isNumber, 10);
    if (isNumber && number >= 1 && number <= 7)
        caption = StandardButtonCaption(number);
    else
        caption = text.isEmpty() ? value : text;
}

// Writing a question's answer replaces that element's children, so no question may live
// inside another one.
bool insideQuestion(pugi::xml_node node) {
    // Checks every ancestor, not only the direct parent.
    for (pugi::xml_node up = node.parent(); up; up = up.parent()) {
        if (std::strcmp(up.name(), "question") == 0)
            return true;
    }
    return false;
}

// Writing the outcome replaces the children of the document's response element as well.
bool insideNode(pugi::xml_node node, pugi::xml_node ancestor) {
    // A null ancestor, meaning the document has no response element, never matches.
    for (pugi::xml_node up = node.parent(); up && ancestor; up = up.parent()) {
        if (up == ancestor)
            return true;
    }
    return false;
}

} // namespace

void TQuestionManager::LoadGuiQuestions(const QString &request) {
    LogInfo("TQuestionManager.LoadGuiQuestions  Begin");
    // Questions of an earlier document refer to its nodes, which the new document replaces.
    ClearQuestions();
    // The document stays loaded even if parsing below throws, but no questions are taken over
    // then.
    FQuestionXML.LoadXML(request);
    TXMLAccess &xml = FQuestionXML;

    // Only the word true, in any case, turns single click on. m_options is reset so no option from
    // an earlier job survives.
    FSingleClick = xml.GetTexts(QStringLiteral("//questionsets/config/singleclick"))
                       .compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
    m_options = TJobOptions();
    m_options.AutoAdvance = FSingleClick;
    // The client size defaults to 520 by 360 when the config values are missing or not whole
    // numbers.
    FClientWidth =
        wholeNumberOr(xml.GetTexts(QStringLiteral("//questionsets/config/clientwidth")), 520);
    FClientHeight =
        wholeNumberOr(xml.GetTexts(QStringLiteral("//questionsets/config/clientheight")), 360);

    // Built aside and taken over only when the whole document has loaded.
    std::vector<std::unique_ptr<TQuestion>> questions;
    std::vector<std::unique_ptr<TQuestionSet>> sets;
    // Only the response of the first questionsets element is guarded against.
    const pugi::xml_node response =
        xml.SelectSingleNode(QStringLiteral("(//questionsets)[1]/response"));
    for (pugi::xml_node setNode : xml.SelectNodes(QStringLiteral("//questionsets/questionset"))) {
        auto set = std::make_unique<TQuestionSet>();
        set->FormType = xml.GetChildText(setNode, QStringLiteral("formtype")).toUtf8();
        QString title = xml.GetChildText(setNode, QStringLiteral("title"));
        if (title == QStringLiteral("Message about your print job") ||
            title == QStringLiteral("Message about your print job..."))
            title = LoadResString(Res::MsgboxTitle);
        set->Title = title.toUtf8();
        LogInfo("TQuestionManager.LoadGuiQuestions  Add Questionset %s", title);
        // Checked before any question is read. A throw here leaves the manager with no questions,
        // since ClearQuestions ran and nothing was taken over.
        if (insideQuestion(setNode))
            throw zv::ZvError(
                QStringLiteral("The question set \"%1\" lies inside a question").arg(title));
        if (insideNode(setNode, response))
            throw zv::ZvError(
                QStringLiteral("The question set \"%1\" lies inside the response").arg(title));
        // Each set overwrites FDialogTimeout, so the last set's timeout, or -1, is what the
        // balloon uses.
        FDialogTimeout = wholeNumberOr(xml.GetChildText(setNode, QStringLiteral("timeout")), -1);

        const std::vector<pugi::xml_node> questionNodes =
            xml.SelectNodes(setNode, QStringLiteral("question"));
        // A set must hold a question, since its name below is taken from its first question.
        if (questionNodes.empty())
            throw zv::ZvError(
                QStringLiteral("The question set \"%1\" holds no question").arg(title));
        for (pugi::xml_node node : questionNodes) {
            auto q = std::make_unique<TQuestion>();
            // Keeps the node so SaveAnswersToXML can write the answer back into it.
            q->XmlNode = node;
            q->Prompt = xml.GetChildText(node, QStringLiteral("prompt"));
            q->Description = xml.GetChildText(node, QStringLiteral("description"));
            q->Icon = quint32(wholeNumberOr(xml.GetChildText(node, QStringLiteral("icon")), 0));
            const QString id = xml.GetChildText(node, QStringLiteral("id"));
            // The question's id text is stored as its form type.
            q->FormType = id.toUtf8();
            LogInfo("TQuestionManager.LoadGuiQuestions  Add Question ID %s", id);
            q->MaxLength = wholeNumberOr(xml.GetChildText(node, QStringLiteral("maxlength")), -1);
            q->MinLength = wholeNumberOr(xml.GetChildText(node, QStringLiteral("minlength")), -1);
            // Missing or unparsable validation bounds become 0.
            q->ValidateMax =
                LocaleToFloat(xml.GetChildText(node, QStringLiteral("validatemax"))).value_or(0);
            q->ValidateMin =
                LocaleToFloat(xml.GetChildText(node, QStringLiteral("validatemin"))).value_or(0);
            q->Mandatory = xml.GetChildText(node, QStringLiteral("mandatory"))
                               .compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0;
            q->DefaultAnswer = xml.GetChildText(node, QStringLiteral("answerdefault"));
            // Only a lone question with exactly this prompt gets the localised text.
            if (questionNodes.size() == 1 && q->Prompt == DisabledAccountPrompt)
                q->Prompt = LoadResString(Res::SAccountDisabled);

            for (pugi::xml_node item :
                 xml.SelectNodes(node, QStringLiteral("answerlist/answeritem"))) {
                QString value;
                QString caption;
                readAnswerItem(item, xml.GetChildText(item, QStringLiteral(".")), value, caption);
                q->Choices.append(value.toUtf8());
                q->Captions.append(caption.toUtf8());
            }
            if (!q->Choices.isEmpty() && !q->Mandatory && set->FormType != FormType::Button) {
                q->Choices.prepend("<none>");
                q->Captions.prepend("<none>");
            }
            q->ResetAnswer();
            // The set holds a raw pointer; ownership stays in questions and then FQuestionList.
            // ClearQuestions drops the sets before the questions.
            set->Add(q.get());
            questions.push_back(std::move(q));
        }
        set->QuestionNames.append(set->First()->Name.toUtf8());
        set->Name = set->First()->Name.toUtf8();
        sets.push_back(std::move(set));
    }
    // Moved in only after every set has parsed, so a throw leaves no partial job behind.
    for (auto &q : questions)
        FQuestionList.push_back(std::move(q));
    for (auto &s : sets)
        FQuestionSetList.push_back(std::move(s));
    LogInfo("TQuestionManager.LoadGuiQuestions  %d Questionsets and a total of %d questions",
            QuestionSetCount(), QuestionCount());
}

void TQuestionManager::SaveAnswersToXML(int kind) {
    LogInfo("TQuestionManager.SaveAnswersToXML  Response:%d", kind);
    // Does nothing until a request document has been loaded.
    if (FQuestionXML.IsEmpty())
        return;
    const pugi::xml_node root = FQuestionXML.SelectSingleNode(QStringLiteral("//questionsets"));
    if (root) {
        // Any kind other than answered or timed out is written as usercancel.
        const char *word = kind == rkAnswered   ? "userresponse"
                           : kind == rkTimedOut ? "usertimeout"
                                                : "usercancel";
        FQuestionXML.SetChildText(root, QStringLiteral("response"), QString::fromLatin1(word));
    }
    // Only questions read from the document have a place in it.
    for (const auto &q : FQuestionList) {
        if (!q->XmlNode)
            continue;
        QString answer = q->GetAnswer();
        if (answer == QStringLiteral("<none>"))
            FQuestionXML.RemoveChildren(q->XmlNode, QStringLiteral("answer"));
        else
            FQuestionXML.SetChildText(q->XmlNode, QStringLiteral("answer"), answer);
        zv::SecureWipe(answer);
    }
}
