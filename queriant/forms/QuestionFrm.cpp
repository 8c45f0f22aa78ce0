// SPDX-License-Identifier: MIT
#include "QuestionFrm.h"

#include "AlignLabel.h"
#include "DesignLayout.h"
#include "FormLook.h"
#include "Log.h"
#include "MissedShortcutFilter.h"
#include "QuestionManager.h"
#include "ResourceStrings.h"
#include "SimpleTranslator.h"
#include "SkipDecision.h"
#include "ZvChildProcess.h"
#include "ZvRegistry.h"

#include <algorithm>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QWindow>

namespace {

// Gives the "True"/"False" text that the LogInfo calls print through their %s placeholders.
const char *boolText(bool value) {
    return value ? "True" : "False";
}

// The lookup key is the form's object name joined to the control's name, so NextBtn is looked up
// as "QuestionFormNextBtn"; the design caption travels with it as the second argument.
QString translateCaption(const QString &controlName, const QString &designCaption) {
    return Translate(QStringLiteral("QuestionForm") + controlName, designCaption);
}

// Pads captions of the given lengths with blanks up to the target length (keeps the link's
// clickable area the same for the usual translations).
QString padCaption(QString caption, int from, int to) {
    if (caption.size() >= from && caption.size() < to)
        caption += QString(to - caption.size(), QLatin1Char(' '));
    return caption;
}

// A function-local static, so the handler exists on first use and starts empty, which
// ShowMessageBox treats as "use the default box".
TMessageBoxHandler &messageBoxHandler() {
    static TMessageBoxHandler handler;
    return handler;
}

// Decoration pictures of the title bar and the bottom left corner.
QPixmap pagePicture(int size, const QColor &paper, const QColor &ink) {
    // Draws a sheet of paper with three ruled lines on a transparent square; the title bar passes
    // white paper and the title-bar colour as ink.
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Integer division: for the 49-pixel title picture m is 12, so the sheet is 25 wide and 29.8
    // high, starting at (12, 9.6).
    const int m = size / 4;
    const QRectF sheet(m, m * 0.8, size - 2 * m, size - 1.6 * m);
    p.setPen(Qt::NoPen);
    p.setBrush(paper);
    p.drawRect(sheet);
    p.setPen(QPen(ink, 1.5));
    for (int i = 1; i <= 3; ++i) {
        // Dividing by 4.5 rather than 4 places the lines at about 22%, 44% and 67% of the sheet's
        // height, leaving its lower third blank.
        const qreal y = sheet.top() + sheet.height() * i / 4.5;
        p.drawLine(QPointF(sheet.left() + 4, y), QPointF(sheet.right() - 4, y));
    }
    return pm;
}

// Three dots of radius size/10 in a row, their centres 3r apart. For 36 pixels r is 3.6 and the
// centres are at x 7.2, 18 and 28.8.
QPixmap cornerPicture(int size, const QColor &color) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    const qreal r = size / 10.0;
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(size / 2.0 + (i - 1) * 3 * r, size / 2.0), r, r);
    return pm;
}

// The title bar's drag handle: paints nothing, moves the whole popup.
class TTitleDragArea : public QWidget {
public:
    explicit TTitleDragArea(QWidget *parent) : QWidget(parent) {
        // Without a background of its own, the drag area covers the title bar but leaves the bar's
        // pictures and title visible beneath it.
        setAttribute(Qt::WA_NoSystemBackground);
    }
};

} // namespace

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler) {
    // The current handler is moved out before the new one is moved in, so the caller gets back
    // exactly what was installed, including an empty handler.
    TMessageBoxHandler previous = std::move(messageBoxHandler());
    messageBoxHandler() = std::move(handler);
    return previous;
}

void ShowMessageBox(QWidget *owner, const QString &caption, const QString &text) {
    // An empty std::function tests false, so the modal QMessageBox below is used only when no
    // handler is installed.
    if (messageBoxHandler()) {
        messageBoxHandler()(owner, caption, text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, owner);
    // exec() runs a nested event loop until the box closes, so other queued events for this dialog
    // can be handled before ShowMessageBox returns.
    box.exec();
}

// Registered once, during static initialisation. The number is only a hint: Qt returns another
// free type if User + 10 is taken, so compare against this constant, never against the literal.
const int TQuestionForm::AfterFormShowEvent = QEvent::registerEventType(QEvent::User + 10);

TQuestionForm::TQuestionForm(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("QuestionForm"));
    // Every dialog calls this, and repeated installs do nothing, so one filter serves all dialogs.
    TMissedShortcutFilter::Install();
    // The size is set before createControls, which gives MainPanel this rect() and builds both
    // design layouts on the same design size.
    resize(DesignWidth, DesignHeight);
    createControls();
    translateCaptions();
    SetErrorText(QString());
    // Keeps the transparent drag area stacked above Panel2 and its children, so a press anywhere
    // on the bar reaches the drag handling.
    TitleBarPb->raise();
    // Stays hidden until SetQuestionManager decides whether the job keeps answers on a popup
    // server.
    LaunchConfigToolLabel->hide();
    m_loading = false;
}

TQuestionForm::~TQuestionForm() = default;

// The unique_ptr is released rather than reset, so the widget is not destroyed while one of its
// own click handlers may still be on the stack; deleteLater frees it once the event loop runs
// again.
void TQuestionForm::CloseForm(std::unique_ptr<TQuestionForm> form) {
    if (!form)
        return;
    form->hide();
    form.release()->deleteLater();
}

void TQuestionForm::createControls() {
    // Set on the form before any child is created, so every control inherits this font unless it
    // sets its own.
    setFont(FormLook::FormFont());

    MainPanel = new QFrame(this);
    MainPanel->setObjectName(QStringLiteral("MainPanel"));
    MainPanel->setFrameShape(QFrame::Box);
    MainPanel->setLineWidth(1);
    FormLook::SetBackground(MainPanel, FormLook::DialogBackground());
    FormLook::SetTextColor(MainPanel, Qt::black);
    MainPanel->setGeometry(rect());
    // The filter turns MainPanel's resize events into m_layout->Apply(), which re-places the
    // children by their anchors.
    MainPanel->installEventFilter(this);
    m_layout = std::make_unique<TDesignLayout>(MainPanel, QSize(DesignWidth, DesignHeight));

    Panel2 = new QFrame(MainPanel);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    FormLook::SetBackground(Panel2, FormLook::TitleBarColor());
    // Starts at (1, 1) and is two pixels narrower than the design width, leaving MainPanel's
    // one-pixel box frame visible around the title bar.
    m_layout->Place(Panel2, QRect(1, 1, DesignWidth - 2, 49), akLeft | akTop | akRight);
    // The title bar has its own design layout, 532 by 49, so its children follow the bar's width
    // and not the panel's.
    m_titleLayout = std::make_unique<TDesignLayout>(Panel2, QSize(DesignWidth - 2, 49));
    Panel2->installEventFilter(this);

    TopLeftBmp = new QLabel(Panel2);
    TopLeftBmp->setObjectName(QStringLiteral("TopLeftBmp"));
    TopLeftBmp->setPixmap(pagePicture(49, Qt::white, FormLook::TitleBarColor()));
    m_titleLayout->Place(TopLeftBmp, QRect(0, 0, 49, 49));
    TopRightBmp = new QLabel(Panel2);
    TopRightBmp->setObjectName(QStringLiteral("TopRightBmp"));
    TopRightBmp->setPixmap(cornerPicture(49, FormLook::SeparatorColor()));
    // 534 − 2 − 49 = 483, so the picture ends flush with the right edge of the bar and stays there
    // when the bar widens.
    m_titleLayout->Place(TopRightBmp, QRect(DesignWidth - 2 - 49, 0, 49, 49), akTop | akRight);

    TitleLbl = new TAlignLabel(Panel2);
    TitleLbl->setObjectName(QStringLiteral("TitleLbl"));
    TitleLbl->setFont(FormLook::TitleFont());
    TitleLbl->setPen(Qt::NoPen);
    TitleLbl->setVAlign(vtMiddle);
    TitleLbl->setMargin(4);
    FormLook::SetTextColor(TitleLbl, Qt::white);
    TitleLbl->setCaption(QStringLiteral("Print job Details"));
    // Right to left the title keeps a fixed width so that it ends beside the mirrored picture.
    if (RightToLeftLayout())
        m_titleLayout->Place(TitleLbl, QRect(52, 0, 376, 49));
    else
        m_titleLayout->Place(TitleLbl, QRect(52, 0, 428, 49), akLeft | akTop | akRight);
    // Mouse presses on the title text are filtered too, so dragging by the caption moves the
    // window as well.
    TitleLbl->installEventFilter(this);

    TitleBarPb = new TTitleDragArea(MainPanel);
    TitleBarPb->setObjectName(QStringLiteral("TitleBarPb"));
    // One pixel taller than Panel2, so the drag area also covers the bar's bottom edge.
    m_layout->Place(TitleBarPb, QRect(1, 1, DesignWidth - 2, 50), akLeft | akTop | akRight);
    TitleBarPb->installEventFilter(this);

    QuestionLbl = new TAlignLabel(MainPanel);
    QuestionLbl->setObjectName(QStringLiteral("QuestionLbl"));
    QuestionLbl->setPen(Qt::NoPen);
    QuestionLbl->setWordWrap(true);
    QuestionLbl->setVAlign(vtBottom);
    FormLook::SetTextColor(QuestionLbl, Qt::black);
    // Bottom alignment keeps a short question directly above the answer area, whatever the height
    // of the 84-pixel box.
    m_layout->Place(QuestionLbl, QRect(70, 64, 427, 84), akLeft | akTop | akRight);

    DescriptionLbl = new TAlignLabel(MainPanel);
    DescriptionLbl->setObjectName(QStringLiteral("DescriptionLbl"));
    DescriptionLbl->setPen(Qt::NoPen);
    DescriptionLbl->setWordWrap(true);
    DescriptionLbl->setVAlign(vtTop);
    FormLook::SetTextColor(DescriptionLbl, FormLook::DescriptionColor());
    m_layout->Place(DescriptionLbl, QRect(70, 208, 427, 64), akLeft | akTop | akRight);

    ErrorLbl = new QLabel(MainPanel);
    ErrorLbl->setObjectName(QStringLiteral("ErrorLbl"));
    ErrorLbl->setWordWrap(true);
    ErrorLbl->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    FormLook::SetTextColor(ErrorLbl, FormLook::ErrorColor());
    // Anchored to the bottom, unlike the labels above it, so on a taller dialog the error line
    // stays just above the separator and the buttons.
    m_layout->Place(ErrorLbl, QRect(70, 280, 427, 40), akLeft | akRight | akBottom);

    Shape1 = new QFrame(MainPanel);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    FormLook::SetBackground(Shape1, FormLook::SeparatorColor());
    m_layout->Place(Shape1, QRect(8, 326, DesignWidth - 16, 2), akLeft | akRight | akBottom);

    BottomLeftBmp = new QLabel(MainPanel);
    BottomLeftBmp->setObjectName(QStringLiteral("BottomLeftBmp"));
    BottomLeftBmp->setPixmap(cornerPicture(36, FormLook::SeparatorColor()));
    m_layout->Place(BottomLeftBmp, QRect(8, 336, 36, 36), akLeft | akBottom);

    SwitchUserLabel = new TLinkLabel(MainPanel);
    SwitchUserLabel->setObjectName(QStringLiteral("SwitchUserLabel"));
    SwitchUserLabel->setText(QStringLiteral("I am a guest ."));
    SwitchUserLabel->hide();
    // Hidden here; SetFormMode shows it only for guest-card jobs run for job parameters.
    m_layout->Place(SwitchUserLabel, QRect(48, 348, 96, 14), akLeft | akBottom);
    connect(SwitchUserLabel, &TLinkLabel::clicked, this, &TQuestionForm::SwitchUserLabelClick);

    LaunchConfigToolLabel = new TLinkLabel(MainPanel);
    LaunchConfigToolLabel->setObjectName(QStringLiteral("LaunchConfigToolLabel"));
    LaunchConfigToolLabel->setText(QStringLiteral("Answer Settings"));
    m_layout->Place(LaunchConfigToolLabel, QRect(150, 348, 110, 14), akLeft | akBottom);
    connect(LaunchConfigToolLabel, &TLinkLabel::clicked, this,
            &TQuestionForm::LaunchConfigToolLabelClick);

    // All three navigation buttons share y 343 and a 75 × 25 size and are anchored right and
    // bottom, so they follow the lower right corner when the dialog grows.
    auto makeButton = [this](const char *name, const QString &caption, int left) {
        auto *button = new QPushButton(caption, MainPanel);
        button->setObjectName(QLatin1String(name));
        m_layout->Place(button, QRect(left, 343, 75, 25), akRight | akBottom);
        return button;
    };
    // Creation order is the tab order: back, next, cancel, then the answer controls.
    PrevBtn = makeButton("PrevBtn", QStringLiteral("&Back"), 288);
    NextBtn = makeButton("NextBtn", QStringLiteral("&Next"), 368);
    CancelBtn = makeButton("CancelBtn", QStringLiteral("&Cancel"), 451);
    // NextBtn is the default button; with auto-default set on all three, Enter goes to whichever
    // of them has the focus.
    NextBtn->setDefault(true);
    // Enter presses the button that has the focus, as in any dialog.
    for (QPushButton *button : {PrevBtn, NextBtn, CancelBtn})
        button->setAutoDefault(true);
    connect(PrevBtn, &QPushButton::clicked, this, &TQuestionForm::PrevBtnClick);
    connect(NextBtn, &QPushButton::clicked, this, &TQuestionForm::NextBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TQuestionForm::CancelBtnClick);

    // Hidden now and hidden again by every SetFormMode, so a dialog must show it itself.
    LastAnswersBtn = new QPushButton(QStringLiteral("Last Answers"), MainPanel);
    LastAnswersBtn->setObjectName(QStringLiteral("LastAnswersBtn"));
    LastAnswersBtn->hide();
    m_layout->Place(LastAnswersBtn, QRect(150, 343, 75, 25), akLeft | akBottom);
    connect(LastAnswersBtn, &QPushButton::clicked, this, &TQuestionForm::LastAnswersBtnClick);
}

void TQuestionForm::translateCaptions() {
    // Each button is looked up by its object name, with its current design text as the fallback
    // caption.
    for (QPushButton *button : {LastAnswersBtn, PrevBtn, NextBtn, CancelBtn})
        button->setText(translateCaption(button->objectName(), button->text()));
    // The width is estimated at five pixels per character plus 20. For example, "Last Answers" has
    // 12 characters and gets 80.
    m_layout->SetWidth(LastAnswersBtn, 5 * int(LastAnswersBtn->text().size()) + 20);
    SwitchUserLabel->setText(padCaption(
        translateCaption(QStringLiteral("SwitchUserLabelGuest"), QStringLiteral("I am a guest.")),
        12, 14));
    // The title comes from the resource strings and replaces the design caption set in
    // createControls; PresentQuestions can still replace it with the set's title.
    TitleLbl->setCaption(LoadResString(Res::SPopupTitle));
    LaunchConfigToolLabel->setText(padCaption(
        translateCaption(LaunchConfigToolLabel->objectName(), QStringLiteral("Answer Settings")),
        14, 16));
    // A longer translation may grow the link up to the room left of the Back button.
    const int configNeed = LaunchConfigToolLabel->fontMetrics().horizontalAdvance(
                               LaunchConfigToolLabel->text().trimmed()) +
                           2;
    // The blanks added by padCaption are trimmed before measuring. A text that measures 140 pixels
    // is clamped to 130, and one of 90 still gets 110.
    m_layout->SetWidth(LaunchConfigToolLabel, std::clamp(configNeed, 110, 130));
    // Accessible names drop the mnemonic marker, so "&Next" is read as "Next".
    for (QPushButton *button : {LastAnswersBtn, PrevBtn, NextBtn, CancelBtn})
        button->setAccessibleName(QString(button->text()).remove(QLatin1Char('&')));
    LastAnswersBtn->setAccessibleDescription(LoadResString(Res::SAccessibleLastAnswersBtn));
    PrevBtn->setAccessibleDescription(LoadResString(Res::SAccessiblePrevBtn));
    NextBtn->setAccessibleDescription(LoadResString(Res::SAccessibleNextBtn));
    CancelBtn->setAccessibleDescription(LoadResString(Res::SAccessibleCancelBtn));
    // Trimmed so the padding blanks added above are not read aloud.
    SwitchUserLabel->setAccessibleName(SwitchUserLabel->text().trimmed());
    LaunchConfigToolLabel->setAccessibleName(LaunchConfigToolLabel->text().trimmed());
}

// ---- Properties --------------------------------------------------------------------------------

QString TQuestionForm::QuestionCaption() const {
    return QuestionLbl->caption();
}

void TQuestionForm::SetQuestionCaption(const QString &caption) {
    QuestionLbl->setCaption(caption);
}

void TQuestionForm::SetPromptFontColor(const QColor &color) {
    FormLook::SetTextColor(QuestionLbl, color);
}

void TQuestionForm::SetPromptFontName(const QString &name) {
    // QWidget::font() returns a copy, so the changed font takes effect only when it is set back.
    QFont f = QuestionLbl->font();
    f.setFamily(name);
    QuestionLbl->setFont(f);
}

void TQuestionForm::SetPromptFontSize(int pointSize) {
    QFont f = QuestionLbl->font();
    f.setPointSize(pointSize);
    QuestionLbl->setFont(f);
}

void TQuestionForm::SetErrorFontColor(const QColor &color) {
    FormLook::SetTextColor(ErrorLbl, color);
}

void TQuestionForm::SetErrorFontName(const QString &name) {
    QFont f = ErrorLbl->font();
    f.setFamily(name);
    ErrorLbl->setFont(f);
}

void TQuestionForm::SetErrorFontSize(int pointSize) {
    QFont f = ErrorLbl->font();
    f.setPointSize(pointSize);
    ErrorLbl->setFont(f);
}

QString TQuestionForm::ErrorText() const {
    return ErrorLbl->text();
}

void TQuestionForm::SetErrorText(const QString &text) {
    // The comparison is made before setText, since afterwards the label would always equal the new
    // text.
    const bool changed = text != ErrorLbl->text();
    ErrorLbl->setText(text);
    // A live region: a new message changes the line's name and is announced; an empty line
    // is not there for screen readers.
    ErrorLbl->setAccessibleName(text);
    // The description mirrors the name, so screen readers that read either one get the message.
    ErrorLbl->setAccessibleDescription(text);
    // Hidden when empty, so an empty error line takes no part in the accessibility tree.
    ErrorLbl->setVisible(!text.isEmpty());
    // The alert fires only for a new, non-empty message. Setting the same text again does not
    // announce it twice, and clearing the line announces nothing.
    if (changed && !text.isEmpty()) {
        QAccessibleEvent alert(ErrorLbl, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
    // Called on every set, even an unchanged one, so subclasses can rely on it after each
    // validation.
    ErrorTextChanged();
}

void TQuestionForm::SetQuestionManager(TQuestionManager *manager) {
    // A raw pointer: the default destructor never deletes the manager.
    m_manager = manager;
    // The answer-settings tool only makes sense for popup-server jobs that keep answers.
    const bool serverJob =
        manager && (manager->FRunMode == rmTestRun || manager->FRunMode == rmJobParameters);
    // serverJob is false for a null manager, so the short circuit keeps AllQuestionsHaveSaveMode
    // from running on null.
    LaunchConfigToolLabel->setVisible(serverJob && !manager->AllQuestionsHaveSaveMode(0));
}

// ---- The question set and the skip decision
// ------------------------------------------------------

void TQuestionForm::SetQuestionSet(TQuestionSet *set) {
    m_set = set;
    // Reset on every call. If last answers have expired or the set is null, no skip decision is
    // made and the value stays -1.
    m_firstQuestionToAsk = -1;
    if (m_manager && m_manager->FLastAnswersExpired) {
        LogInfo("TQuestionForm.SetQuestionSet: Keep Last Answers period %d seconds has expired.",
                m_manager->FKeepLastAnswersPeriod);
    } else if (set) {
        const bool costCenterMandatory = CostCenterMandatory();
        const bool skipIfNotMandatory = m_manager && m_manager->FSkipIfNotMandatory;
        // The decision depends on the set's questions (with the cost-center rule), the set's
        // current SkipState and the manager's skip-if-not-mandatory option; a null manager counts
        // as false.
        const TSkipDecision decision = DecideSkip(SkipQuestionsOf(*set, costCenterMandatory),
                                                  set->SkipState, skipIfNotMandatory);
        ApplySkipDecision(*set, decision);
        m_firstQuestionToAsk = decision.FirstQuestionToAsk;
        LogInfo("TQuestionForm.SetQuestionSet(%d)  AllHaveAnswer=%s UseAuto=%s", set->Count(),
                boolText(decision.AllHaveAnswer), boolText(decision.UseAuto));
    }
    // Loading() is true only while PresentQuestions runs. The catch clears the flag before
    // rethrowing, so a failed load does not leave the dialog marked as loading.
    m_loading = true;
    try {
        PresentQuestions();
    } catch (...) {
        m_loading = false;
        throw;
    }
    m_loading = false;
}

bool TQuestionForm::CostCenterMandatory() const {
    return m_manager && m_manager->JobOptions().CostCenterMandatory;
}

void TQuestionForm::PresentQuestions() {
    QWidget *host = parentWidget();
    // The host window is shown even when there is nothing to ask, before the exception leaves, so
    // the error is not raised behind a hidden window.
    if (!m_set || m_set->Count() == 0) {
        if (host)
            host->window()->show();
        throw zv::ZvError(QStringLiteral("TQuestionForm needs at least one question"));
    }
    const QString caption = QString::fromUtf8(m_set->Caption);
    // An empty set caption falls back to the first question's prompt; the count check above
    // guarantees First() exists.
    SetQuestionCaption(caption.isEmpty() ? m_set->First()->Prompt : caption);
    if (!m_set->Title.isEmpty())
        TitleLbl->setCaption(QString::fromUtf8(m_set->Title));
    // Named before the host window is shown, so the title is in place when the window first maps.
    NameAfterTitle();
    if (host)
        host->window()->show();
}

// Window lists and screen readers name the popup after the dialog's title; named before it
// shows, since a compositor announces a new window by the title it maps with.
void TQuestionForm::NameAfterTitle() {
    setAccessibleName(TitleLbl->caption());
    // Both the window's title and its accessible name take the same caption as the dialog.
    window()->setWindowTitle(TitleLbl->caption());
    window()->setAccessibleName(TitleLbl->caption());
}

// ---- Form mode
// -----------------------------------------------------------------------------------

void TQuestionForm::showButton(QWidget *button, bool on) {
    // Visible and enabled change together, so a hidden button cannot be reached through its
    // mnemonic or the Enter handling.
    button->setVisible(on);
    button->setEnabled(on);
}

void TQuestionForm::applyPrintOrOkCaption() {
    // The same server-job test as in SetQuestionManager: Print for test runs and job parameters,
    // OK for anything else or with no manager.
    const bool serverJob =
        m_manager && (m_manager->FRunMode == rmTestRun || m_manager->FRunMode == rmJobParameters);
    NextBtn->setText(serverJob ? LoadResString(Res::SBtn_Print) : LoadResString(Res::SBtn_OK));
}

void TQuestionForm::SetFormMode(TFormMode mode) {
    LogInfo("TQuestionForm.SetFormMode Value: %d", int(mode));
    if (m_manager)
        LogInfo("TQuestionForm.SetFormMode QuestionManager LastAnswersAvailable=%s ",
                boolText(m_manager->FLastAnswersAvailable));
    if (m_manager && m_manager->HasServerLookups())
        LogInfo("TQuestionForm.SetFormMode PopupServer AllowLastAnswers=%s ",
                boolText(m_manager->JobOptions().LastAnswersAllowed));
    m_formMode = mode;
    // A Button-type set hides Next in first, middle and single mode; last mode always shows it.
    // With no set, Next is allowed.
    const bool mayNext = !m_set || m_set->FormType != FormType::Button;

    // The title bar is mirrored on every call while the layout reads right to left.
    if (RightToLeftLayout()) {
        TitleLbl->setAlignment(taRightJustify);
        mirrorTitleBar();
    }

    if (m_manager && m_manager->IsGuestCardJob() && m_manager->FRunMode == rmJobParameters) {
        SwitchUserLabel->setVisible(true);
        // In guest mode with a single question, the guest link is hidden again.
        if (m_manager->FGuestMode && m_manager->QuestionCount() == 1)
            SwitchUserLabel->setVisible(false);
    }
    LastAnswersBtn->setVisible(false);

    // For example, fmMiddle shows Back and, unless the set is Button-type, Next captioned Next;
    // fmLast shows both and captions Next Print or OK.
    switch (mode) {
    case fmFirst:
        showButton(PrevBtn, false);
        showButton(NextBtn, mayNext);
        NextBtn->setText(LoadResString(Res::SBtn_Next));
        break;
    case fmMiddle:
        showButton(PrevBtn, true);
        showButton(NextBtn, mayNext);
        NextBtn->setText(LoadResString(Res::SBtn_Next));
        showButton(SwitchUserLabel, false);
        break;
    case fmLast:
        showButton(PrevBtn, true);
        showButton(NextBtn, true);
        applyPrintOrOkCaption();
        showButton(SwitchUserLabel, false);
        break;
    case fmSingle:
        showButton(PrevBtn, false);
        showButton(NextBtn, mayNext);
        applyPrintOrOkCaption();
        break;
    // Unknown modes only hide the controls; their enabled state is left as it was.
    default:
        PrevBtn->setVisible(false);
        NextBtn->setVisible(false);
        SwitchUserLabel->setVisible(false);
        break;
    }
    // text() returns a copy, so remove() strips the marker without touching the button's caption.
    NextBtn->setAccessibleName(NextBtn->text().remove(QLatin1Char('&')));
    // Last and single mode finish the dialog set, so Next is described as finishing rather than
    // advancing.
    const bool finishes = mode == fmLast || mode == fmSingle;
    NextBtn->setAccessibleDescription(
        LoadResString(finishes ? Res::SAccessibleFinishBtn : Res::SAccessibleNextBtn));
}

void TQuestionForm::mirrorTitleBar() {
    m_titleLayout->SetMirrored(true);
}

void TQuestionForm::ApplyRightToLeft() {
    // Qt mirrors the widgets' own layout direction, but the design layout places children by
    // absolute coordinates, so it has to be mirrored separately.
    setLayoutDirection(Qt::RightToLeft);
    m_layout->SetMirrored(true);
    for (TAlignLabel *label : {QuestionLbl, DescriptionLbl})
        label->setAlignment(taRightJustify);
    // AlignAbsolute keeps "right" meaning the right edge, since under right-to-left direction
    // plain AlignRight would be flipped back to the left.
    ErrorLbl->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignBottom);
    SwitchUserLabel->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
}

void TQuestionForm::DescribeControl(QWidget *control, const QString &name,
                                    const QString &description, bool required) {
    // For example, the mark "Required" with the description "Enter your name" becomes "Required",
    // a newline, then "Enter your name". If either part is empty, the two are joined without a
    // newline.
    control->setAccessibleName(name);
    // The accessibility layer has no "required" state of its own: the description says it.
    const QString mark = required ? LoadResString(Res::SAccessibleRequired) : QString();
    control->setAccessibleDescription(mark.isEmpty() || description.isEmpty()
                                          ? mark + description
                                          : mark + QLatin1Char('\n') + description);
}

void TQuestionForm::DescribeConfirmEdit(QLineEdit *confirm, const QString &question,
                                        const QString &description, bool required) {
    // The same hint serves as the visible placeholder and, after "question: ", as the accessible
    // name; with no question text the hint alone is the name.
    const QString hint = LoadResString(Res::SConfirmEditHint);
    confirm->setPlaceholderText(hint);
    DescribeControl(confirm, question.isEmpty() ? hint : question + QStringLiteral(": ") + hint,
                    description, required);
}

// ---- Key handling and the other virtual operations ----------------------------------------------

void TQuestionForm::HostKeyDown(int &key, Qt::KeyboardModifiers shift) {
    // The base dialog leaves every key as it is; dialogs that consume keys set key to 0.
    Q_UNUSED(key);
    Q_UNUSED(shift);
}

// Each check starts from a clear error line, so that an answer that passes no longer shows (or
// tells a screen reader) the message of an earlier attempt.
bool TQuestionForm::ValidateAnswers() {
    // The base check always passes after clearing the line; subclasses set their own message and
    // return false.
    SetErrorText(QString());
    return true;
}

void TQuestionForm::ShowForm() {
    show();
}

// ---- Showing and the skip rule
// --------------------------------------------------------------------

void TQuestionForm::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Focus goes to the chosen control only if it is enabled and would be visible inside the
    // dialog; otherwise Qt's own focus choice stands.
    if (m_focusToControl && m_focusToControl->isEnabled() && m_focusToControl->isVisibleTo(this))
        m_focusToControl->setFocus(Qt::OtherFocusReason);
    // Posted rather than called, so the skip check runs only after the show has completed and the
    // event loop reaches the event.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(AfterFormShowEvent)));
}

// Enter that no control took moves on, as the default button would; Escape cancels, as in any
// dialog, when the dialog offers Cancel.
void TQuestionForm::keyPressEvent(QKeyEvent *event) {
    // Only a visible, enabled Next is clicked, so Enter does nothing on a Button-type form with
    // Next hidden.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && NextBtn->isVisible() &&
        NextBtn->isEnabled()) {
        NextBtn->click();
        return;
    }
    // Modifier-free Escape only. isVisibleTo(this) tests the button against this dialog, so it
    // still counts while the host window is hidden.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        CancelBtn->isVisibleTo(this) && CancelBtn->isEnabled()) {
        CancelBtn->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TQuestionForm::event(QEvent *event) {
    // Consumed here, so the posted event never reaches QWidget::event.
    if (event->type() == AfterFormShowEvent) {
        AfterFormShow();
        return true;
    }
    return QWidget::event(event);
}

void TQuestionForm::AfterFormShow() {
    LogInfo("TQuestionForm.AfterFormShow: check to see if to skip this form.");
    // Only a set whose SkipState is 1 is passed over; any other state keeps the dialog on screen.
    if (!m_set || m_set->SkipState != 1)
        return;
    if (!m_manager) {
        LogInfo("TQuestionForm.SetQuestionSet  QuestionManager not set, system error.");
        return;
    }
    LogInfo("TQuestionForm.AfterFormShow: skip this form.");
    // Marked before moving on: the job may end inside NextSet and free the set with it.
    m_set->SkipState = 2;
    // NextSet may free the set and this dialog, so nothing touches members after it returns.
    m_manager->NextSet();
}

void TQuestionForm::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Keeps MainPanel filling the dialog; its own resize then triggers m_layout->Apply() through
    // the filter.
    MainPanel->setGeometry(rect());
}

bool TQuestionForm::eventFilter(QObject *watched, QEvent *event) {
    // Resize events go on to QWidget::eventFilter after the layouts are applied, so the watched
    // panels still handle them.
    if (event->type() == QEvent::Resize) {
        if (watched == MainPanel)
            m_layout->Apply();
        else if (watched == Panel2)
            m_titleLayout->Apply();
    } else if (event->type() == QEvent::MouseButtonPress &&
               (watched == TitleBarPb || watched == TitleLbl)) {
        // Only the left button starts a move; the event is consumed so the label does not also act
        // on the press.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            startTitleDrag();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TQuestionForm::startTitleDrag() {
    // Whatever widget holds the mouse grab is released first, so the window system can take the
    // pointer for the move.
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    // The native window may not exist yet, in which case the press does nothing.
    if (QWindow *handle = window()->windowHandle())
        handle->startSystemMove();
}

// ---- Buttons and links
// ------------------------------------------------------------------------------

void TQuestionForm::NextBtnClick() {
    // NextSet runs only after the dialog's answers validate; with no manager, the click does
    // nothing.
    if (m_manager && ValidateAnswers()) {
        // A wait on the server runs the event loop, which may free this closed dialog.
        const QPointer<TQuestionForm> self(this);
        // If the dialog was freed during NextSet, self becomes null and no member is touched
        // afterwards.
        m_manager->NextSet();
        if (self)
            forgetSetWhenJobEnded();
    }
}

void TQuestionForm::PrevBtnClick() {
    // Back works only in middle and last mode, where the Back button is shown.
    if ((m_formMode == fmMiddle || m_formMode == fmLast) && m_manager)
        m_manager->PrevSet();
}

void TQuestionForm::CancelBtnClick() {
    if (m_manager) {
        const QPointer<TQuestionForm> self(this);
        m_manager->Cancel();
        if (self)
            forgetSetWhenJobEnded();
    }
}

// The manager frees the sets when the job ends; events still on their way to this dialog (the
// release of the key that finished the job) must not reach them.
void TQuestionForm::forgetSetWhenJobEnded() {
    // Once the manager is no longer busy, the job has ended and its sets are gone, so the stale
    // pointer is dropped; AfterFormShow and mayNext then treat the dialog as having no set.
    if (!m_manager->Busy())
        m_set = nullptr;
}

void TQuestionForm::SwitchUserLabelClick() {
    if (m_manager)
        m_manager->SwitchUser();
}

void TQuestionForm::LastAnswersBtnClick() {
    // Last answers can be taken only from the first or single dialog, and only when the server
    // allows them.
    if (!m_manager || (m_formMode != fmFirst && m_formMode != fmSingle))
        return;
    if (!ServerAllowsLastAnswers())
        return;
    m_manager->UseLastAnswers();
    // The job is finished directly with the stored answers; no further dialog is presented.
    m_manager->Finish();
}

bool TQuestionForm::ServerAllowsLastAnswers() const {
    return m_manager && m_manager->JobOptions().LastAnswersAllowed;
}

void TQuestionForm::LaunchConfigToolLabelClick() {
    QString path;
    // A missing key or value leaves path empty, which is logged as an error below.
    if (auto key = zv::ZvRegKey::open(zv::RegRoot::LocalMachine,
                                      QStringLiteral("SOFTWARE\\Zorvant\\Installed Components")))
        path = key->readString(QStringLiteral("Path")).value_or(QString());
    if (path.isEmpty()) {
        LogError("Could not find the installation path in registry.");
        return;
    }
    const QString commandLine = path + QStringLiteral("/bin/Drosselconf");
    try {
        // The tool runs detached, so this dialog does not wait for it.
        zv::ZvChildProcess::startDetached(commandLine);
    } catch (const zv::ZvProcessError &e) {
        LogError("Failed to start the configuration tool:%s, error %d", commandLine, e.errorCode());
        // Only "no such file" gets a message box; any other start error is logged and ignored.
        if (e.errorCode() == ENOENT)
            ShowMessageBox(this, QString(),
                           QStringLiteral("A Popup package must be installed in order to be able "
                                          "to run the Answer Settings configuration tool."));
        return;
    }
    LogInfo("Cancel the current print jobs after starting the configuration tool %s.", commandLine);
    // Starting the tool ends the current print jobs; a failed start returns above without
    // cancelling.
    if (m_manager)
        m_manager->Cancel();
}
