// SPDX-License-Identifier: MIT
#include "MainFrm.h"

#include "AlignLabel.h"
#include "BalloonNotify.h"
#include "ClientLog.h"
#include "ContactingNotice.h"
#include "ErrorScreen.h"
#include "FileLog.h"
#include "FormFactory.h"
#include "FormLook.h"
#include "HostLayout.h"
#include "Log.h"
#include "PopupMessages.h"
#include "PopupServerJob.h"
#include "QueriantApp.h"
#include "RequestFileJob.h"
#include "ResourceStrings.h"
#include "SecureWipe.h"
#include "ServerWait.h"
#include "SimpleTranslator.h"
#include "TraceLog.h"
#include "WaitingNotice.h"
#include "WindowPlacement.h"
#include "ZvNamedEvent.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QWindow>

namespace {

QString exceptionText(const std::exception &e) {
    // The message of a ZvError is used directly. Other exceptions' what() is decoded as local
    // 8-bit text.
    if (const auto *error = dynamic_cast<const zv::ZvError *>(&e))
        return error->message();
    return QString::fromLocal8Bit(e.what());
}

QFont pixelFont(const QString &family, int pixels) {
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

// The popup is a dialog to screen readers: they read its title, and its texts as it comes up.
QAccessibleInterface *mainFormAccessible(const QString &className, QObject *object) {
    // Returning nullptr for every other class leaves them to Qt's own accessibility factories.
    if (className == QLatin1String("TMainForm") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Dialog);
    return nullptr;
}

// Depth first, in child order: the first line edit that can take the focus.
QLineEdit *firstFocusableEdit(QWidget *root) {
    // Hidden or disabled widgets are skipped together with their whole subtree. An edit must
    // accept tab focus to count.
    for (QObject *child : root->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget || !widget->isVisible() || !widget->isEnabled())
            continue;
        if (auto *edit = qobject_cast<QLineEdit *>(widget);
            edit && (edit->focusPolicy() & Qt::TabFocus))
            return edit;
        if (QLineEdit *inner = firstFocusableEdit(widget))
            return inner;
    }
    return nullptr;
}

} // namespace

QString UpdateTriggerEventName() {
    // The environment variable takes precedence over the fixed global event name.
    const QString name = qEnvironmentVariable("ZORVANT_UPDATE_TRIGGER");
    return name.isEmpty() ? QStringLiteral("Global\\Zorvant Client Update Trigger") : name;
}

TMainForm::TMainForm(const QStringList &arguments)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_timeout([this] { DialogTimeOutTimer(); }),
      m_foreground([this] { return isActiveWindow(); }, [this] { ForegroundRefused(); }) {
    // The function-local static installs the factory once per process, however many forms are
    // constructed.
    static const bool accessibleAsDialog = [] {
        QAccessible::installFactory(mainFormAccessible);
        return true;
    }();
    Q_UNUSED(accessibleAsDialog);
    // The controls are laid out at the design size here. HandleJobStarted later resizes the window
    // to the job's client size.
    resize(DesignWidth, DesignHeight);
    createControls();
    // Named after what it shows: each dialog renames it after its title.
    setWindowTitle(TitleLbl->caption());

    setUpLogging();
    TQueriantApplication::SetTitle(
        Translate(QStringLiteral("AppTitle"), QStringLiteral("Print job question")));
    logCommandLine(arguments);

    ArabicErrorLbl->hide();
    if (RightToLeftLayout()) {
        TitleLbl->resize(376, TitleLbl->height());
        TitleLbl->setAlignment(taRightJustify);
    }
    // The wait object exists before createManager, which hands its pointer to the server jobs'
    // protocol.
    m_serverWait = std::make_unique<TServerWait>();
    m_serverWait->DialogOnScreen = [this] {
        return isVisible() && m_dialog && m_dialog->isVisible();
    };
    // The buttons that may cancel a wait are the notice's Cancel and, while a dialog exists, the
    // dialog's Cancel.
    m_serverWait->CancelButtons = [this] {
        QList<QWidget *> buttons{ContactingNotice->CancelBtn};
        if (m_dialog)
            buttons << m_dialog->CancelBtn;
        return buttons;
    };
    m_serverWait->ShowNotice = [this](const QString &peer) { showServerNotice(peer); };
    // The first argument is the program itself, so only the rest describe the job.
    createManager(arguments.mid(1));
    // The filter is on the whole application, so key presses in any child of the dialog reach
    // eventFilter.
    qApp->installEventFilter(this);
}

TMainForm::~TMainForm() {
    LogInfo("MainFrm FormDestroy Handler");
    // The filter comes off first, so no event reaches the form while it is being destroyed.
    qApp->removeEventFilter(this);
    m_timeout.Stop();
    withdrawWaitingNotice();
    // The dialog is released before the manager because the dialog keeps a pointer to the manager
    // and its set. The log sinks are released after both.
    m_dialog.reset();
    m_manager.reset();
    m_fileLog.reset();
    m_traceLog.reset();
    signalUpdateTrigger();
}

void TMainForm::createControls() {
    setFont(FormLook::FormFont());
    FormLook::SetBackground(this, FormLook::DialogBackground());

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    // Panel2 is the 49-pixel dark title bar that carries the two images and the title.
    FormLook::SetBackground(Panel2, QColor(82, 81, 79));
    Image1 = new QLabel(Panel2);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image2 = new QLabel(Panel2);
    Image2->setObjectName(QStringLiteral("Image2"));
    TitleLbl = new TAlignLabel(Panel2);
    TitleLbl->setObjectName(QStringLiteral("TitleLbl"));
    TitleLbl->setCaption(ErrorScreenTitle());
    TitleLbl->setFont(pixelFont(QStringLiteral("Arial"), 19));
    FormLook::SetTextColor(TitleLbl, Qt::white);
    TitleLbl->setPen(Qt::NoPen);
    TitleLbl->setVAlign(vtMiddle);
    TitleLbl->setAlignment(taLeftJustify);
    TitleLbl->setWordWrap(true);

    ErrorLbl = new TAlignLabel(this);
    ErrorLbl->setObjectName(QStringLiteral("ErrorLbl"));
    ErrorLbl->setFont(pixelFont(font().family(), 19));
    ErrorLbl->setPen(Qt::NoPen);
    ErrorLbl->setVAlign(vtMiddle);
    ErrorLbl->setWordWrap(true);
    ErrorLbl->hide();

    ArabicErrorLbl = new TAlignLabel(this);
    ArabicErrorLbl->setObjectName(QStringLiteral("ArabicErrorLbl"));
    ArabicErrorLbl->setFont(pixelFont(font().family(), 11));
    ArabicErrorLbl->setPen(Qt::NoPen);
    ArabicErrorLbl->setVAlign(vtTop);
    ArabicErrorLbl->setWordWrap(true);
    ArabicErrorLbl->hide();

    AdviceLbl = new TAlignLabel(this);
    AdviceLbl->setObjectName(QStringLiteral("AdviceLbl"));
    AdviceLbl->setPen(Qt::NoPen);
    AdviceLbl->setVAlign(vtTop);
    AdviceLbl->setWordWrap(true);
    AdviceLbl->hide();

    Button1 = new QPushButton(ErrorScreenOkCaption(), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // The button stays disabled until HandleException shows the error screen.
    Button1->setEnabled(false);
    // Behind the dialogs the error screen's button is not there for the keyboard or screen
    // readers.
    Button1->hide();
    // Enter on the error screen means OK, as in a dialog.
    Button1->setAutoDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TMainForm::Button1Click);

    for (TAlignLabel *text : {ErrorLbl, ArabicErrorLbl, AdviceLbl})
        text->setAlignment(ErrorScreenAlignment());

    // The notice starts hidden and is shown only by showServerNotice.
    ContactingNotice = new TContactingNotice(this);
    connect(ContactingNotice, &TContactingNotice::CancelClicked, this,
            &TMainForm::ContactingNoticeCancelled);

    // The error texts drag the borderless window.
    ErrorLbl->installEventFilter(this);
    ArabicErrorLbl->installEventFilter(this);
    layoutControls();
}

void TMainForm::layoutControls() {
    const int w = width();
    const int h = height();
    Panel2->setGeometry(0, 0, w, 49);
    Image1->setGeometry(ErrorScreenRect(QRect(0, 0, 49, 49), w));
    Image2->setGeometry(ErrorScreenRect(QRect(w - 49, 0, 49, 49), w));
    // Reading left to right, the title fills the width between the two 56-pixel margins. Reading
    // right to left, it is fixed at 376 pixels and anchored 56 pixels from the right. For example,
    // at a width of 480 it gets x 56, width 368 in the first case and x 48, width 376 in the
    // second.
    const int titleWidth = RightToLeftLayout() ? 376 : w - 2 * 56;
    TitleLbl->setGeometry(RightToLeftLayout() ? w - 56 - titleWidth : 56, 0, titleWidth, 49);
    ErrorLbl->setGeometry(ErrorScreenRect(QRect(24, 56, w - 49, h - 98 - AdviceHeight), w));
    // While the Arabic text is shown, its place comes from HandleException, relative to ErrorLbl,
    // and is left as it is.
    if (!ArabicErrorLbl->isVisible())
        ArabicErrorLbl->setGeometry(
            ErrorScreenRect(QRect(24, 180, w - 49, h - 235 - AdviceHeight), w));
    AdviceLbl->setGeometry(
        ErrorScreenRect(QRect(24, h - 42 - AdviceHeight, w - 49, AdviceHeight), w));
    Button1->setGeometry(ErrorScreenRect(QRect(w - 82, h - 35, 75, 25), w));
    if (ContactingNotice && ContactingNotice->isVisible())
        ContactingNotice->setGeometry(0, Panel2->height(), w, h - Panel2->height());
    // The dialog covers the whole window, including Panel2.
    if (m_dialog) {
        m_dialog->setGeometry(0, 0, w, h);
        m_dialog->MainPanel->resize(w, h);
    }
}

void TMainForm::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutControls();
}

void TMainForm::setUpLogging() {
    // The sinks move into members, so logging lasts as long as the form does.
    TClientLogSinks sinks = SetUpClientLog();
    m_traceLog = std::move(sinks.trace);
    m_fileLog = std::move(sinks.file);
}

void TMainForm::logCommandLine(const QStringList &arguments) {
    // count leaves out the program name, but the loop logs every argument from index 0. For
    // example ["q.exe", "-a"] gives a count of 1 and logs entries 0 and 1. An empty list gives −1,
    // and nothing is logged.
    const int count = int(arguments.size()) - 1;
    LogInfo("Commandline parameter count: %d", count);
    for (int i = 0; i <= count; ++i)
        LogInfo("Commandline Parameter %d : %s", i, arguments.at(i));
}

void TMainForm::createManager(const QStringList &parameters) {
    const TJobStart start(parameters);
    std::unique_ptr<TJobSource> source;
    // The run mode picks the job source. Any other mode, such as automation, leaves the source
    // null for the manager.
    switch (start.RunMode) {
    case rmRequestFile:
        source = std::make_unique<TRequestFileJob>();
        break;
    case rmTestRun: {
        m_tester = std::make_unique<TClientTester>(start.Parameters);
        auto job = std::make_unique<TPopupServerJob>(start, [this] { return m_tester->Run(); });
        // Server jobs wait for the server through m_serverWait, which can show the notice and can
        // be aborted.
        job->Protocol().Waiter = m_serverWait.get();
        source = std::move(job);
        break;
    }
    case rmJobParameters: {
        auto job = std::make_unique<TPopupServerJob>(start);
        job->Protocol().Waiter = m_serverWait.get();
        source = std::move(job);
        break;
    }
    default:
        break;
    }
    // Any previous manager is destroyed before the new one is built.
    m_manager.reset();
    m_manager = std::make_unique<TQuestionManager>(start, std::move(source));
    TQuestionManager &m = *m_manager;
    m.OnPresentQuestionSet = [this](TQuestionManager &manager, TQuestionSet &set,
                                    TWizardDirection direction) {
        HandlePresentQuestionSet(manager, set, direction);
    };
    m.OnJobStarted = [this](TQuestionManager &manager) { HandleJobStarted(manager); };
    m.OnActivity = [this](TQuestionManager &manager) { HandleActivity(manager); };
    m.OnAnswerChanged = [this](TQuestion &question) { HandleAnswerChanged(question); };
    m.OnCancel = [this](TQuestionManager &manager) { HandleCancel(manager); };
    m.OnTimeout = [this](TQuestionManager &manager) { HandleTimeout(manager); };
    m.OnFinished = [this](TQuestionManager &manager) { HandleFinished(manager); };
    m.OnHide = [this](TQuestionManager &manager) { HandleHide(manager); };
    m.OnChargeToBalloonShow = [this](TQuestionManager &manager) {
        HandleChargeToBalloonShow(manager);
    };
    m.OnChargeToBalloonTimeout = [this](TQuestionManager &manager) {
        HandleChargeToBalloonTimeout(manager);
    };
    m.OnChargeToBalloonClicked = [this](TQuestionManager &manager) {
        HandleChargeToBalloonClicked(manager);
    };
    m.BalloonFactory = [] { return std::make_unique<TBalloonNotify>(); };
}

void TMainForm::runStart() {
    {
        // m_startingJob is true only while Start runs. The scope guard clears it even when Start
        // throws.
        m_startingJob = true;
        const auto started = qScopeGuard([this] { m_startingJob = false; });
        m_manager->Start();
    }
    // An abort raised during a wait inside Start is acted on only now, once Start has unwound.
    // This check does not run when Start throws.
    if (m_serverWait->AbortReason() != TServerWait::TReason::None)
        endAbortedJob();
}

void TMainForm::StartJob() {
    // In automation mode jobs are started by BeginAutomationJob instead.
    if (m_manager->RunMode() == rmAutomation)
        return;
    runStart();
    // Shown while the job was set up: a dialog takes its place, else nothing stays.
    if (ContactingNotice->isVisible()) {
        withdrawServerNotice();
        if (!m_dialog || m_dialog->isHidden())
            hide();
    }
    // When no set is meant to be shown, the window stays hidden.
    if (m_manager->VisibleSetCount() == 0)
        return;
    // A balloon set at the start keeps the window hidden until a dialog comes.
    if (m_dialog && m_dialog->isHidden())
        return;
    show();
    BringToForeground();
}

// ---- Dialogs ---------------------------------------------------------------------------------

void TMainForm::closeDialog() {
    // CloseForm takes ownership, and the moved-from m_dialog is left null.
    TQuestionForm::CloseForm(std::move(m_dialog));
}

void TMainForm::HandlePresentQuestionSet(TQuestionManager &manager, TQuestionSet &set,
                                         TWizardDirection direction) {
    const QString formType = QString::fromUtf8(set.FormType);
    LogInfo("MainFrm HandlePresentQuestionSet QuestionSet.FormType: %S", formType);
    withdrawServerNotice();
    closeDialog();
    // Recorded before the new dialog can show or hide the window.
    const bool wasHidden = isHidden();
    // The host's own title bar lies behind the dialog: not there for screen readers.
    Panel2->hide();
    std::unique_ptr<TQuestionForm> form = CreateQuestionForm(formType, this);
    // An unknown form type raises a ZvError, and no dialog is left open.
    if (!form)
        throw zv::ZvError(QStringLiteral("Form type: %1 is unknown").arg(formType));
    form->setGeometry(0, 0, manager.FClientWidth, manager.FClientHeight);
    form->MainPanel->resize(manager.FClientWidth, manager.FClientHeight);
    form->raise();
    // Held before it runs any code of its own: it may move the job on from inside.
    m_dialog = std::move(form);
    TQuestionForm *dialog = m_dialog.get();
    dialog->SetQuestionManager(&manager);
    dialog->SetQuestionSet(&set);
    // SetQuestionSet or ShowForm may move the job on, which replaces or closes m_dialog. In that
    // case the local dialog may already be gone, so nothing more is done with it.
    if (m_dialog.get() != dialog)
        return;
    const TFormMode mode = FormModeFor(manager, &set);
    LogInfo("MainFrm FormMode (0=First 1=middle 2=last 3=single) : %d", int(mode));
    dialog->SetFormMode(mode);
    dialog->SetWizardDirection(direction);
    dialog->ShowForm();
    if (m_dialog.get() != dialog)
        return;
    // Back after a balloon: in front, as at the start.
    if (wasHidden && isVisible())
        BringToForeground();
    else
        focusFirstEdit();
}

QWidget *TMainForm::focusFirstEdit() {
    // A dialog without an edit (buttons, drop-down, radio group) names its own control.
    QWidget *control = m_dialog ? m_dialog->FocusToControl() : nullptr;
    if (!control || !control->isEnabled() || !control->isVisibleTo(m_dialog.get()) ||
        firstFocusableEdit(m_dialog.get()))
        control = firstFocusableEdit(this);
    if (!control)
        control = this;
    control->setFocus(Qt::OtherFocusReason);
    return control;
}

void TMainForm::BringToForeground(const QString &activationToken) {
    raise();
    // Qt's Wayland client hands XDG_ACTIVATION_TOKEN to xdg-activation on the next request
    // (a token the starting process passed is there from the start) and drops it.
    if (!activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    activateWindow();
    if (!activationToken.isEmpty())
        qunsetenv("XDG_ACTIVATION_TOKEN");
    LogInfo("MainFrm BringToForeground focus to %s", focusFirstEdit()->objectName());
    // If the window is still not active, m_foreground waits and calls ForegroundRefused when
    // activation does not follow.
    if (isActiveWindow())
        m_foreground.Stop();
    else
        m_foreground.Requested();
}

void TMainForm::ForegroundRefused() {
    // Hidden meanwhile (the charge balloon, the end of a job): nothing waits for the user.
    if (!isVisible())
        return;
    LogInfo("MainFrm the desktop did not bring the window to the front");
    // The notice is created once and reused for later refusals.
    if (!m_waitingNotice) {
        m_waitingNotice = std::make_unique<TWaitingNotice>();
        connect(m_waitingNotice.get(), &TWaitingNotice::Invoked, this,
                &TMainForm::WaitingNoticeInvoked);
    }
    m_waitingNotice->Show(windowTitle(), m_manager ? m_manager->DocumentName() : QString());
}

void TMainForm::WaitingNoticeInvoked(const QString &activationToken) {
    LogInfo("MainFrm the waiting notification was clicked");
    if (!isVisible())
        return;
    // The dialog time-out runs on: the click is no answer.
    BringToForeground(activationToken);
}

void TMainForm::withdrawWaitingNotice() {
    m_foreground.Stop();
    if (m_waitingNotice)
        m_waitingNotice->Withdraw();
}

void TMainForm::hideEvent(QHideEvent *event) {
    // Hidden (the charge balloon, HideQuestionManager): nothing on screen waits for answers.
    withdrawWaitingNotice();
    QWidget::hideEvent(event);
}

void TMainForm::changeEvent(QEvent *event) {
    // Activation reported by the system also ends the foreground watch, and not only activation
    // that BringToForeground requested.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // In front after all (the user found it): the notice has done its work.
        m_foreground.Activated();
        if (m_waitingNotice)
            m_waitingNotice->Withdraw();
    }
    QWidget::changeEvent(event);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonPress &&
        (watched == ErrorLbl || watched == ArabicErrorLbl) &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // The window has no frame, so pressing on the error texts asks the window system to move
        // it. The press is consumed.
        if (QWindow *handle = windowHandle())
            handle->startSystemMove();
        return true;
    }
    if (event->type() == QEvent::KeyPress && m_dialog && event != m_lastKeyEvent) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->window() == this) {
            // A key event climbs to the parents through this filter again: look once.
            m_lastKeyEvent = event;
            auto *keyEvent = static_cast<QKeyEvent *>(event);
            int key = keyEvent->key();
            // When key reads zero after HostKeyDown, the event is consumed and goes no further.
            m_dialog->HostKeyDown(key, keyEvent->modifiers());
            if (key == 0)
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Manager events --------------------------------------------------------------------------

void TMainForm::HandleJobStarted(TQuestionManager &manager) {
    // The job's time-out starts when the job starts. Any activity restarts it.
    m_timeout.Arm(manager.FDialogTimeout);
    placeAtClientSize();
    // Lets the resize and move take effect before the job goes on.
    QCoreApplication::processEvents();
}

void TMainForm::placeAtClientSize() {
    if (m_manager)
        resize(m_manager->FClientWidth, m_manager->FClientHeight);
    // Falls back to the primary screen. If there is no screen at all, only the size changes.
    QScreen *monitor = screen() ? screen() : QGuiApplication::primaryScreen();
    if (monitor)
        PlaceTopLevel(*this, CentredOrigin(monitor->geometry(), size()));
}

void TMainForm::keyPressEvent(QKeyEvent *event) {
    // Escape closes the error screen as OK does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        Button1->isVisible() && Button1->isEnabled()) {
        Button1->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TMainForm::HandleActivity(TQuestionManager &) {
    m_timeout.Restart();
}

void TMainForm::HandleAnswerChanged(TQuestion &question) {
    // Only a question named "username", in any letter case, passes its answer to the manager. The
    // local copy is wiped afterwards.
    if (question.Name.toLower() != QStringLiteral("username"))
        return;
    QString answer = question.GetAnswer();
    m_manager->SetUserName(answer);
    zv::SecureWipe(answer);
}

void TMainForm::endOfJob() {
    m_timeout.Stop();
    withdrawWaitingNotice();
    withdrawServerNotice();
    // The job's sets are freed: no dialog may stay to show them (a dialog that passed itself
    // over at the end of the job would meet its freed set at its next focus change). Nothing
    // stays on screen once the caller has its answer.
    closeDialog();
    hide();
    // Outside automation the application ends with the job. In automation the form stays for the
    // next request and reports the end instead.
    if (m_manager->RunMode() != rmAutomation) {
        TQueriantApplication::Terminate();
        return;
    }
    emit AutomationJobEnded();
}

void TMainForm::HandleCancel(TQuestionManager &manager) {
    // The response is recorded before endOfJob, which may terminate the application.
    manager.RecordResponse(rkCancelled);
    endOfJob();
}

void TMainForm::HandleTimeout(TQuestionManager &manager) {
    LogInfo("TMainForm.HandleTimeout");
    manager.RecordResponse(rkTimedOut);
    endOfJob();
}

void TMainForm::HandleFinished(TQuestionManager &manager) {
    // Answers go back before the response is recorded as answered. Exit code 1 marks an answered
    // job outside automation.
    manager.ReturnAnswers();
    manager.RecordResponse(rkAnswered);
    LogInfo("MainFrm HandleFinished  ExitCode=1");
    if (manager.RunMode() != rmAutomation)
        TQueriantApplication::SetExitCode(1);
    if (manager.RunMode() == rmTestRun && m_tester) {
        // The job is over: the tester reads the answers for as long as he likes.
        m_timeout.Stop();
        closeDialog();
        hide();
        m_tester->ShowAnswersOf(manager.FQuestionList);
    }
    // endOfJob repeats the stop, close and hide; doing so again is harmless.
    endOfJob();
}

void TMainForm::HandleHide(TQuestionManager &) {
    hide();
}

void TMainForm::HandleChargeToBalloonShow(TQuestionManager &) {
    LogInfo("TMainForm.HandleChargeToBalloonShow hiding question form now.");
    // The dialog time-out is stopped while the balloon is up. HandleChargeToBalloonClicked arms it
    // again.
    m_timeout.Stop();
    withdrawServerNotice();
    if (m_dialog)
        m_dialog->hide();
    hide();
    QCoreApplication::processEvents();
}

void TMainForm::HandleChargeToBalloonTimeout(TQuestionManager &manager) {
    LogInfo("TMainForm.HandleChargeToBalloonTimeout, finishing the print job now.");
    // A balloon nobody clicked ends the job with the answers it already has.
    manager.Finish();
}

void TMainForm::HandleChargeToBalloonClicked(TQuestionManager &manager) {
    LogInfo("TMainForm.HandleChargeToBalloonClicked restoring question form now.");
    show();
    m_timeout.Arm(manager.FDialogTimeout);
    QCoreApplication::processEvents();
    LogInfo("TMainForm.HandleChargeToBalloonClicked requesting qmanager to show cost center form.");
    // The cost-centre form may end the job, so the window is brought forward only if it is still
    // shown.
    manager.ShowCostCenterForm();
    if (isVisible())
        BringToForeground();
}

void TMainForm::DialogTimeOutTimer() {
    // One timer serves both the error screen and the dialogs. A shown OK button means the error
    // screen is up.
    if (!Button1->isHidden()) {
        // Nobody closed the error screen: the run ends as its OK would end it.
        LogInfo("MainFrm ErrorScreen TimeOut");
        Button1->click();
        return;
    }
    LogInfo("MainFrm DialogTimeOut");
    // Inside a wait for the server the job cannot end at once: the exchange is given up
    // first, and the job ends as timed out when that has unwound.
    if (m_serverWait->Waiting()) {
        m_serverWait->Abort(TServerWait::TReason::TimedOut);
        return;
    }
    m_manager->Timeout();
}

// ---- Waiting for the server ------------------------------------------------------------------

void TMainForm::showServerNotice(const QString &peer) {
    // Showing the notice twice does nothing. The window is placed only while hidden, so a window
    // already on screen is not moved.
    if (ContactingNotice->isVisible())
        return;
    LogInfo("Waiting for the popup server %s: the notice is shown", peer);
    if (!isVisible())
        placeAtClientSize();
    // The title bar is shown again because a presented dialog hides it.
    Panel2->show();
    TitleLbl->show();
    ContactingNotice->Show(peer, Panel2->height());
    setWindowTitle(TitleLbl->caption());
    setAccessibleName(ContactingNotice->Text());
    show();
    BringToForeground();
    // BringToForeground focuses the first edit, so the focus is moved to Cancel afterwards.
    ContactingNotice->CancelBtn->setFocus(Qt::OtherFocusReason);
}

void TMainForm::withdrawServerNotice() {
    ContactingNotice->hide();
}

void TMainForm::ContactingNoticeCancelled() {
    LogInfo("MainFrm the user cancelled while the client contacted the server");
    m_serverWait->Abort(TServerWait::TReason::Cancelled);
    // Between two exchanges of the start the abort waits for the next one, or for Start's
    // end; otherwise nothing of the job is on the stack and it ends now.
    if (!m_startingJob)
        endAbortedJob();
}

void TMainForm::endAbortedJob() {
    // Taking the reason clears it, so the same abort never ends a job twice. A manager that is no
    // longer busy has nothing to end.
    const TServerWait::TReason reason = m_serverWait->TakeAbortReason();
    withdrawServerNotice();
    if (reason == TServerWait::TReason::None || !m_manager || !m_manager->Busy())
        return;
    if (reason == TServerWait::TReason::TimedOut)
        m_manager->Timeout();
    else
        m_manager->Cancel();
}

// ---- Requests from other processes -----------------------------------------------------------

void TMainForm::StartQuestionManager(int Value) {
    // A request that arrives while the job is being set up would start it a second time, so it is
    // dropped.
    if (m_serverWait->Waiting() || m_startingJob) {
        LogInfo("MainFrm StartQuestionManager ignored: the job is being set up");
        return;
    }
    try {
        runStart();
        TQueriantApplication::SetTitle(QString::number(Value));
    } catch (const std::exception &e) {
        // Failures from the start go to the error screen instead of out to the caller.
        HandleException(e);
    }
}

void TMainForm::HideQuestionManager() {
    m_manager->Hide();
}

void TMainForm::Button1Click() {
    TQueriantApplication::Terminate();
}

// ---- Error screen ----------------------------------------------------------------------------

void TMainForm::HandleException(const std::exception &e) {
    // The exception is classified in order: a cancelled test run ends quietly, an aborted exchange
    // ends the job, a busy automation job reports to its caller, and everything else shows the
    // error screen.
    if (dynamic_cast<const ETestRunCancelled *>(&e)) {
        // The tester left the test form: no job, nothing to show.
        TQueriantApplication::Terminate();
        return;
    }
    if (dynamic_cast<const EExchangeAborted *>(&e)) {
        LogInfo("MainFrm the exchange with the popup server was given up");
        // Inside Start the job ends when Start is back (runStart).
        if (!m_startingJob)
            endAbortedJob();
        return;
    }
    const QString message = exceptionText(e);
    LogError("TMainform.HandleException %s", message);
    withdrawServerNotice();
    if (m_manager && m_manager->RunMode() == rmAutomation && m_manager->Busy()) {
        // The caller of the job receives the failure; the server stays up for the next call.
        emit AutomationJobFailed(message);
        return;
    }
    // A hidden ErrorLbl means this is the first error. Later errors are added as new lines to the
    // same screen.
    const bool firstError = ErrorLbl->isHidden();
    closeDialog();
    // Centred at the job's client size, as the dialogs are, also when the job never started.
    if (firstError)
        placeAtClientSize();
    ErrorLbl->setCaption(AppendErrorMessage(ErrorLbl->caption(), message));
    Panel2->show();
    TitleLbl->show();
    ErrorLbl->show();
    // Without a manager the run counts as a test run, so the test-run advice is shown and no
    // time-out is armed.
    const quint8 runMode = m_manager ? m_manager->RunMode() : quint8(rmTestRun);
    AdviceLbl->setCaption(ErrorScreenAdvice(e, runMode));
    AdviceLbl->show();
    Button1->show();
    Button1->setEnabled(true);
    ArabicErrorLbl->hide();
    if (dynamic_cast<const EArabicLanguageException *>(&e)) {
        TitleLbl->setCaption(ArabicErrorTitle());
        ErrorLbl->setVAlign(vtTop);
        // The Arabic explanation sits 35 pixels below the top of the error text, inside the same
        // area.
        ArabicErrorLbl->setGeometry(ErrorLbl->x(), ErrorLbl->y() + 35, ErrorLbl->width(),
                                    ErrorLbl->height() - 35);
        ArabicErrorLbl->setCaption(
            ::ArabicErrorText(m_manager ? m_manager->FQueueName : QString()));
        ArabicErrorLbl->show();
    }
    // Raised above whatever the window still holds, such as the contacting notice.
    Panel2->raise();
    ErrorLbl->raise();
    ArabicErrorLbl->raise();
    AdviceLbl->raise();
    Button1->raise();
    setWindowTitle(TitleLbl->caption());
    setAccessibleName(TitleLbl->caption());
    ErrorLbl->setAccessibleName(ErrorLbl->caption());
    Button1->setAccessibleDescription(ErrorLbl->caption());
    show();
    m_timeout.Stop();
    // The job's time-out is replaced by the error screen's, or by none.
    if (const auto seconds = ErrorScreenTimeout(runMode, m_manager ? m_manager->FDialogTimeout : 0))
        m_timeout.Arm(*seconds);
    BringToForeground();
    Button1->setFocus(Qt::OtherFocusReason);
    // The alert makes screen readers announce the error text as the screen comes up.
    QAccessibleEvent alert(ErrorLbl, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

QString TMainForm::ErrorText() const {
    return ErrorLbl->caption();
}

QString TMainForm::ArabicErrorText() const {
    // Empty unless the Arabic explanation is currently shown.
    return ArabicErrorLbl->isHidden() ? QString() : ArabicErrorLbl->caption();
}

QString TMainForm::TitleText() const {
    return TitleLbl->caption();
}

// ---- Automation ------------------------------------------------------------------------------

void TMainForm::BeginAutomationJob(const QString &request) {
    closeDialog();
    // The request text is loaded into the manager before Start. The window is brought forward only
    // if Start showed it.
    m_manager->LoadGuiQuestions(request);
    m_manager->Start();
    if (isVisible())
        BringToForeground();
}

bool TMainForm::AutomationJobBusy() const {
    return m_manager->Busy();
}

QString TMainForm::AutomationAnswer() {
    // The answer is the request document in its current state. GetXML raises a ZvError when the
    // document has no element.
    return m_manager->FQuestionXML.GetXML();
}

void TMainForm::AbandonAutomationJob() {
    m_timeout.Stop();
    withdrawWaitingNotice();
    closeDialog();
    // Only a job still in progress is ended. The window is hidden either way.
    if (m_manager->Busy())
        m_manager->EndJob();
    hide();
}

// ---- End of the run --------------------------------------------------------------------------

void TMainForm::signalUpdateTrigger() noexcept {
    // The function is noexcept and runs from the destructor, so a failure is logged and never
    // thrown.
    try {
        zv::ZvNamedEvent::openOrCreate(UpdateTriggerEventName())->signal();
    } catch (const std::exception &e) {
        LogError("Cannot signal %s: %s", UpdateTriggerEventName(), exceptionText(e));
    }
}
