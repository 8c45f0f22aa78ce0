// SPDX-License-Identifier: MIT
// A set that only informs the user ("balloonform"): its text shows in a notification balloon
// instead of a window, and the job moves on when the balloon ends, clicked or timed out.
#pragma once

#include "BalloonNotifier.h"
#include "QuestionFrm.h"

#include <memory>

// What the balloon of a set shows. Its text is the set's caption, else the first prompt; the
// question's description is the message a server sends with a balloon question: without a set
// title the text becomes the balloon's title and the description its text, otherwise the
// description follows the text on a line of its own.
struct TBalloonTexts {
    QString Title;
    QString Text;
};
TBalloonTexts BalloonTexts(const TQuestionSet &set);

class TBalloonQuestionForm : public TQuestionForm {
    Q_OBJECT
public:
    explicit TBalloonQuestionForm(QWidget *parent = nullptr);
    // Takes balloon and icon away.
    ~TBalloonQuestionForm() override;

    // Hides the host and shows the balloon: the set's texts, the manager's time-out and the
    // first question's icon.
    void PresentQuestions() override;
    // The dialog window is never shown.
    void ShowForm() override;

    // The notifier, made from the manager's factory when the set is presented.
    TBalloonNotifier *Notifier() const { return m_balloon.get(); }

private:
    void createNotifier();
    void BalloonEnded();

    std::unique_ptr<TBalloonNotifier> m_balloon;
};
