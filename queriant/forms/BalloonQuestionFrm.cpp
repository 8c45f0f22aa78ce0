// SPDX-License-Identifier: MIT
#include "BalloonQuestionFrm.h"

#include "Log.h"
#include "QuestionManager.h"

// Worked example: caption "Disk full", no title, description "Free space" gives {"Disk full",
// "Free space"}; with title "T" it gives {"T", "Disk full\nFree space"}; with title "T" and an
// empty text it gives {"T", "Free space"}.
TBalloonTexts BalloonTexts(const TQuestionSet &set) {
    const TQuestion *first = set.First();
    const QString caption = QString::fromUtf8(set.Caption);
    // The first prompt is used only when the caption is empty and the set has a question.
    const QString text = caption.isEmpty() && first ? first->Prompt : caption;
    const QString description = first ? first->Description : QString();
    const QString title = QString::fromUtf8(set.Title);
    if (title.isEmpty())
        return description.isEmpty() ? TBalloonTexts{QString(), text}
                                     : TBalloonTexts{text, description};
    if (description.isEmpty() || description == text)
        return {title, text};
    return {title, text.isEmpty() ? description : text + QLatin1Char('\n') + description};
}

TBalloonQuestionForm::TBalloonQuestionForm(QWidget *parent) : TQuestionForm(parent) {
    setObjectName(QStringLiteral("BalloonQuestionForm"));
    // Stays hidden when its host shows.
    hide();
}

TBalloonQuestionForm::~TBalloonQuestionForm() {
    if (m_balloon) {
        m_balloon->HideBalloon();
        m_balloon->Hide();
    }
}

// The manager is known only once the host hands the set over, so the notifier is made then.
void TBalloonQuestionForm::createNotifier() {
    // Returns early once a notifier exists, so presenting the set again reuses it; it also returns
    // when there is no manager or the factory gives none.
    if (m_balloon || !QuestionManager())
        return;
    m_balloon = QuestionManager()->CreateBalloon();
    if (!m_balloon)
        return;
    m_balloon->SetVersion(1);
    // A click and a time-out end the balloon the same way.
    m_balloon->OnClick = [this](TBalloonNotifier &) { BalloonEnded(); };
    m_balloon->OnBalloonTimeout = [this](TBalloonNotifier &) { BalloonEnded(); };
}

void TBalloonQuestionForm::PresentQuestions() {
    if (QWidget *host = parentWidget())
        host->window()->hide();
    TQuestionSet *set = QuestionSet();
    if (!set || set->Count() == 0)
        throw zv::ZvError(QStringLiteral("TQuestionForm needs at least one question"));
    createNotifier();
    if (!m_balloon) {
        LogError("TBalloonQuestionForm has no balloon to show; moving on");
        // Queued so that moving to the next set happens after PresentQuestions has returned, not
        // from inside it.
        QMetaObject::invokeMethod(
            this, [this] { BalloonEnded(); }, Qt::QueuedConnection);
        return;
    }
    m_balloon->Show();
    const TBalloonTexts texts = BalloonTexts(*set);
    // Only the low byte of the manager's time-out is passed: 300 becomes 44.
    m_balloon->ShowBalloon(texts.Title, texts.Text,
                           quint8(QuestionManager()->FDialogTimeout & 0xFF),
                           int(set->First()->Icon));
}

void TBalloonQuestionForm::ShowForm() {}

void TBalloonQuestionForm::BalloonEnded() {
    if (m_balloon) {
        m_balloon->HideBalloon();
        m_balloon->Hide();
    }
    TQuestionManager *manager = QuestionManager();
    // A dialog the host has already replaced, or whose job ended, moves nothing on.
    if (!manager || !manager->Busy() || manager->FCurrentSet != QuestionSet())
        return;
    // Activity is reported before the manager advances to the next set.
    manager->NotifyActivity();
    manager->NextSet();
}
