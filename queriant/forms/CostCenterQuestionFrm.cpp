// SPDX-License-Identifier: MIT
#include "CostCenterQuestionFrm.h"

#include "AlignLabel.h"
#include "AniProperty.h"
#include "CostCenterServices.h"
#include "DesignLayout.h"
#include "EnhLabeledEdit.h"
#include "FormLook.h"
#include "Log.h"
#include "QuestionManager.h"
#include "ResourceStrings.h"
#include "ShortcutMngFrm.h"
#include "SimpleTranslator.h"
#include "ZvRegistry.h"

#include <algorithm>

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QUrl>

#include <cmath>

namespace {

// One key path serves two roots: under the current user it holds the pane's collapsed state, and
// under the local machine it holds the show-all setting.
const QString ClientKey = QStringLiteral("SOFTWARE\\Zorvant\\Popup Client");
// Written by the destructor and read back by applyCollapsedSetting when the next dialog is built.
const QString CollapsedValue = QStringLiteral("ShortCutCollapsed");
// Read only from the machine key; when it is readable it overrides the job's ShowAllCostcenters
// option.
const QString ShowAllValue = QStringLiteral("ShowAllCostcenters");

// Design geometry of the dialog's own controls (left-to-right; the layout mirrors it).
constexpr int EditTop = 60;
// The left margin of the edits, the grid and the links below the grid.
constexpr int DataLeft = 16;
// The history/other link's design width; the help link follows it.
constexpr int ToggleWidth = 46;
// The grid's top; the pane and its handle share it.
constexpr int DataTop = 104;
// A 22-pixel header strip plus ten 18-pixel rows, so the grid shows exactly ten rows before the
// More link is needed.
constexpr int DataHeight = 22 + 10 * 18;
// The open pane's width; it then sits at 506 - 114 - 1 = 391, just left of the handle.
constexpr int PaneWidth = 114;
// The slide handle's left edge; ShortcutsCollapsed compares the pane's left against it.
constexpr int HandleLeft = 506;
constexpr int HandleWidth = 10;
// Must match the row height inside DataHeight; activateLevel divides the viewport by it to count
// how many rows fit.
constexpr int GridRowHeight = 18;

// A function-local static is built on first use, whatever order static objects are initialised in.
TQuestionBoxHandler &questionBoxHandler() {
    static TQuestionBoxHandler handler;
    return handler;
}

// A boolean registry value as the client writes them (DWORD 0 or 1); a text "1" or "true"
// written by hand counts too.
std::optional<bool> readBool(const zv::ZvRegKey &key, const QString &name) {
    // A missing value gives nullopt, so each caller keeps its own default.
    const std::optional<zv::RegValue> value = key.value(name);
    if (!value)
        return std::nullopt;
    if (value->type == zv::RegType::DWord)
        return value->dword != 0;
    if (value->type == zv::RegType::String || value->type == zv::RegType::ExpandString)
        return value->text.trimmed() == QLatin1String("1") ||
               value->text.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    // Any other value type, binary for instance, counts as unset.
    return std::nullopt;
}

// The key is the form's name followed directly by the control's object name, e.g.
// CostCenterQuestionFormSearchBtn, and the current caption goes along with it.
QString translateControl(const QString &name, const QString &caption) {
    return Translate(QStringLiteral("CostCenterQuestionForm") + name, caption);
}

// Draws a filled triangle in the title-bar colour on a transparent 10 by 16 pixmap, 1.5 pixels in
// from each side; pointsLeft puts the tip at (1.5, 8), otherwise it sits at (8.5, 8).
QPixmap arrowPicture(bool pointsLeft) {
    QPixmap pm(HandleWidth, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(FormLook::TitleBarColor());
    const qreal w = HandleWidth - 3;
    QPolygonF arrow;
    if (pointsLeft)
        arrow << QPointF(1.5 + w, 2) << QPointF(1.5, 8) << QPointF(1.5 + w, 14);
    else
        arrow << QPointF(1.5, 2) << QPointF(1.5 + w, 8) << QPointF(1.5, 14);
    p.drawPolygon(arrow);
    return pm;
}

// Qt numbers F1 to F10 consecutively, which HostKeyDown relies on when it turns a key into a
// shortcut row.
bool isFunctionKey(int key) {
    return key >= Qt::Key_F1 && key <= Qt::Key_F10;
}

} // namespace

// Returns the handler it replaces so a caller can put it back; an empty handler brings back the
// message box.
TQuestionBoxHandler SetQuestionBoxHandler(TQuestionBoxHandler handler) {
    TQuestionBoxHandler previous = std::move(questionBoxHandler());
    questionBoxHandler() = std::move(handler);
    return previous;
}

// Any answer but Yes, including closing the box, counts as No.
bool AskYesNo(QWidget *owner, const QString &text) {
    if (questionBoxHandler())
        return questionBoxHandler()(owner, text);
    QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::Yes | QMessageBox::No,
                    owner);
    return box.exec() == QMessageBox::Yes;
}

// The callback runs on every change; applyCollapsedSetting clears it to move the panel without
// relaying the grid.
void TSlidePanel::SetLeft(int left) {
    m_left = left;
    if (OnLeftChanged)
        OnLeftChanged(left);
}

// ---- Creation --------------------------------------------------------------------------------

TCostCenterQuestionForm::TCostCenterQuestionForm(QWidget *parent) : TQuestionForm(parent) {
    setObjectName(QStringLiteral("CostCenterQuestionForm"));
    // Order matters: the controls must exist before their captions are translated and before the
    // saved state moves the pane.
    createControls();
    translateCaptions();
    m_dmsShortcut.SetName("DMS");
    applyCollapsedSetting();
    // The help link is offered to English users only; setToggleCaption gives its room to the
    // toggle link when it is hidden.
    Label1->setVisible(UserLanguage() == zv::LANG_ENGLISH);
}

// Saves the pane's state for the next dialog; a registry failure is only logged, since an
// exception must not escape a destructor.
TCostCenterQuestionForm::~TCostCenterQuestionForm() {
    try {
        zv::ZvRegKey::create(zv::RegRoot::CurrentUser, ClientKey)
            .writeDWord(CollapsedValue, ShortcutsCollapsed() ? 1 : 0);
    } catch (const std::exception &e) {
        LogError("CostCenterQuestionFrm could not keep the shortcuts pane state: %s", e.what());
    }
}

void TCostCenterQuestionForm::createControls() {
    QuestionLbl->hide();
    DescriptionLbl->hide();
    Layout().SetRect(QuestionLbl, QRect(DataLeft, 70, 502, 70));
    // The error line sits 2 pixels under the grid (104 + 202 + 2 = 308), starting right of the
    // three links.
    Layout().SetRect(ErrorLbl, QRect(150, DataTop + DataHeight + 2, 368, 20));

    // Creation order is the tab order: the search button, then the level edits.
    SearchBtn = new QPushButton(QStringLiteral("&Search"), MainPanel);
    SearchBtn->setObjectName(QStringLiteral("SearchBtn"));
    // A provisional place 4 pixels from the right edge; layoutLevels moves the button to follow
    // the last edit.
    Layout().Place(SearchBtn, QRect(DesignWidth - 64, EditTop - 1, 60, 22));
    connect(SearchBtn, &QPushButton::clicked, this, &TCostCenterQuestionForm::SearchBtnClick);

    for (int i = 0; i < MaxLevels; ++i) {
        auto *edit = new TEnhLabeledEdit(MainPanel);
        edit->setObjectName(QStringLiteral("Search%1").arg(i));
        edit->setLabelPosition(lpInside);
        // Tab reaches searchEditKey instead of moving the focus, so Tab can run a search.
        edit->setWantTabKey(true);
        // Hidden until layoutLevels shows one edit for each level in the set.
        edit->hide();
        Layout().Place(edit, QRect(DataLeft + i * 52, EditTop, 48, 21));
        edit->installEventFilter(this);
        // The level index is captured by value, so each edit reports its own level.
        connect(edit, &TEnhLabeledEdit::OnChange, this, [this, i] { searchEditChanged(i); });
        Search[size_t(i)] = edit;
    }

    HistoryLbl = new TAlignLabel(MainPanel);
    HistoryLbl->setObjectName(QStringLiteral("HistoryLbl"));
    HistoryLbl->setPen(Qt::NoPen);
    HistoryLbl->setMargin(0);
    HistoryLbl->setVAlign(vtMiddle);
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(13);
    HistoryLbl->setFont(bold);
    FormLook::SetTextColor(HistoryLbl, Qt::darkGray);
    Layout().Place(HistoryLbl, QRect(DataLeft, 84, 502, 18));

    DataPnl = new QFrame(MainPanel);
    DataPnl->setObjectName(QStringLiteral("DataPnl"));
    DataPnl->installEventFilter(this);
    // The grid is 506 - 114 - 1 - 8 - 16 = 367 wide and ends 8 pixels left of the open pane;
    // moveShortcutPane keeps that gap while the pane slides.
    Layout().Place(DataPnl,
                   QRect(DataLeft, DataTop, HandleLeft - PaneWidth - 1 - 8 - DataLeft, DataHeight));
    GridHeaderLbl = new TAlignLabel(DataPnl);
    GridHeaderLbl->setObjectName(QStringLiteral("GridHeaderLbl"));
    GridHeaderLbl->setPen(Qt::NoPen);
    GridHeaderLbl->setVAlign(vtMiddle);
    GridHeaderLbl->setAutoFillBackground(true);
    FormLook::SetBackground(GridHeaderLbl, FormLook::TitleBarColor());
    FormLook::SetTextColor(GridHeaderLbl, Qt::white);

    DataDG = new QTableView(DataPnl);
    DataDG->setObjectName(QStringLiteral("DataDG"));
    DataDG->setModel(&m_gridModel);
    // The delegate holds RowColors by reference, so the colours must live as long as the grid.
    auto *gridDelegate = new TCostCenterGridDelegate(RowColors, DataDG);
    gridDelegate->SetRightToLeft(RightToLeftLayout());
    DataDG->setItemDelegate(gridDelegate);
    DataDG->horizontalHeader()->hide();
    DataDG->verticalHeader()->hide();
    DataDG->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed 18-pixel rows keep the row count per viewport equal to what activateLevel computes.
    DataDG->verticalHeader()->setDefaultSectionSize(GridRowHeight);
    DataDG->horizontalHeader()->setMinimumSectionSize(4);
    DataDG->setShowGrid(false);
    DataDG->setSelectionBehavior(QAbstractItemView::SelectRows);
    DataDG->setSelectionMode(QAbstractItemView::SingleSelection);
    DataDG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataDG->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The vertical bar stays off until the More link turns it on, and every refill of the grid
    // turns it off again.
    DataDG->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab leaves the grid instead of stepping between its cells.
    DataDG->setTabKeyNavigation(false);
    DataDG->setContextMenuPolicy(Qt::CustomContextMenu);
    DataDG->installEventFilter(this);
    // A click accepts a row only when that row is the current one; automatic false means
    // complete() moves on by itself only when the manager asks for single clicks.
    connect(DataDG, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && index.row() == DataDG->currentIndex().row())
            AcceptRow(index.row(), false);
    });
    // Moving in the grid counts as activity for the manager and clears any old error; the viewport
    // repaints because the delegate colours the current row by row number.
    connect(DataDG->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (QuestionManager())
            QuestionManager()->NotifyActivity();
        SetErrorText(QString());
        DataDG->viewport()->update();
    });
    connect(DataDG, &QWidget::customContextMenuRequested, this,
            &TCostCenterQuestionForm::dataGridContextMenu);

    MoreLbl = new TLinkLabel(MainPanel);
    MoreLbl->setObjectName(QStringLiteral("MoreLbl"));
    MoreLbl->setText(QStringLiteral("&More"));
    MoreLbl->hide();
    Layout().Place(MoreLbl, QRect(DataLeft, DataTop + DataHeight + 4, 36, 14));
    // The rows past the tenth are already in the model, so More only turns on the scroll bar and
    // hides itself.
    connect(MoreLbl, &TLinkLabel::clicked, this, [this] {
        DataDG->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        MoreLbl->hide();
    });
    HistoryOtherToggleLbl = new TLinkLabel(MainPanel);
    HistoryOtherToggleLbl->setObjectName(QStringLiteral("HistoryOtherToggleLbl"));
    HistoryOtherToggleLbl->setText(QStringLiteral("&Other"));
    // Starts at x 56 and 46 wide; setToggleCaption may widen it to 86 once the help link is
    // hidden.
    Layout().Place(HistoryOtherToggleLbl,
                   QRect(DataLeft + 40, DataTop + DataHeight + 4, ToggleWidth, 14));
    connect(HistoryOtherToggleLbl, &TLinkLabel::clicked, this,
            &TCostCenterQuestionForm::ToggleHistoryOther);
    Label1 = new TLinkLabel(MainPanel);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setText(QStringLiteral("&Help"));
    Layout().Place(Label1, QRect(DataLeft + 90, DataTop + DataHeight + 4, 36, 14));
    connect(Label1, &TLinkLabel::clicked, this, &TCostCenterQuestionForm::openHelp);

    ShortcutPnl = new TSlidePanel(MainPanel);
    ShortcutPnl->setObjectName(QStringLiteral("ShortcutPnl"));
    ShortcutPnl->installEventFilter(this);
    // The layout rectangle and the panel's own Left both start at 391; ShortcutsCollapsed reads
    // Left, so the two must agree.
    Layout().Place(ShortcutPnl, QRect(HandleLeft - PaneWidth - 1, DataTop, PaneWidth, DataHeight));
    ShortcutPnl->SetLeft(HandleLeft - PaneWidth - 1);
    // Set after the first SetLeft, so placing the pane here does not resize the grid yet.
    ShortcutPnl->OnLeftChanged = [this](int left) { moveShortcutPane(left); };
    ShortCutHeaderLbl = new TLinkLabel(ShortcutPnl);
    ShortCutHeaderLbl->setObjectName(QStringLiteral("ShortCutHeaderLbl"));
    ShortCutHeaderLbl->setText(QStringLiteral("Shortcuts"));
    ShortCutHeaderLbl->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(ShortCutHeaderLbl, &TLinkLabel::clicked, this, [this] { OpenShortcutDialog(false); });
    ShortCutsDG = new QListView(ShortcutPnl);
    ShortCutsDG->setObjectName(QStringLiteral("ShortCutsDG"));
    ShortCutsDG->setModel(&m_shortcutModel);
    auto *paneDelegate = new TCostCenterGridDelegate(RowColors, ShortCutsDG);
    paneDelegate->SetRightToLeft(RightToLeftLayout());
    ShortCutsDG->setItemDelegate(paneDelegate);
    ShortCutsDG->setUniformItemSizes(true);
    ShortCutsDG->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ShortCutsDG->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Mouse tracking makes entered fire while hovering, which previews the shortcut under the
    // pointer.
    ShortCutsDG->setMouseTracking(true);
    ShortCutsDG->installEventFilter(this);
    // The viewport gets its own filter because the Leave that restores the header reaches the
    // viewport, not the list.
    ShortCutsDG->viewport()->installEventFilter(this);
    connect(ShortCutsDG, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            ApplyShortcut(index.row(), false);
    });
    connect(ShortCutsDG, &QListView::entered, this, [this](const QModelIndex &index) {
        // On an empty list top is -1 and is clamped to 0; with row 3 on top, rows up to 12 preview
        // on hover and row 13 does not.
        const int top = ShortCutsDG->indexAt(QPoint(1, 1)).row();
        if (index.isValid() && index.row() - std::max(0, top) < 10)
            previewShortcut(index.row());
    });
    connect(ShortCutsDG->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // Keyboard moves preview only while the list holds the focus, so a current row set
                // from code while the focus is elsewhere changes nothing here.
                if (current.isValid() && ShortCutsDG->hasFocus())
                    previewShortcut(current.row());
            });

    SlideBtnPnl = new QFrame(MainPanel);
    SlideBtnPnl->setObjectName(QStringLiteral("SlideBtnPnl"));
    SlideBtnPnl->setAutoFillBackground(true);
    FormLook::SetBackground(SlideBtnPnl, FormLook::SeparatorColor());
    Layout().Place(SlideBtnPnl, QRect(HandleLeft, DataTop, HandleWidth, DataHeight));
    CollapseImg = new QLabel(SlideBtnPnl);
    CollapseImg->setObjectName(QStringLiteral("CollapseImg"));
    // Right to left the two arrows swap directions, because the pane sits on the other side of its
    // handle.
    CollapseImg->setPixmap(arrowPicture(RightToLeftLayout()));
    ExpandImg = new QLabel(SlideBtnPnl);
    ExpandImg->setObjectName(QStringLiteral("ExpandImg"));
    ExpandImg->setPixmap(arrowPicture(!RightToLeftLayout()));
    for (QLabel *picture : {CollapseImg, ExpandImg}) {
        // Centred vertically in the handle: (202 - 16) / 2 = 93 pixels down.
        picture->setGeometry(0, (DataHeight - 16) / 2, HandleWidth, 16);
        picture->setCursor(Qt::PointingHandCursor);
        picture->installEventFilter(this);
    }
    // The pane starts open; applyCollapsedSetting and mirrorForRightToLeft swap the pictures when
    // it starts collapsed.
    ExpandImg->hide();
    // Kept above its siblings, so the sliding pane never paints over the handle.
    SlideBtnPnl->raise();

    AniProperty1 = new TAniProperty(this);
    AniProperty1->setObj(ShortcutPnl);
    // The animation drives the panel's Left property towards the value SlideShortcuts sets, and
    // OnComplete swaps the handle's arrows.
    AniProperty1->setPropName(QStringLiteral("Left"));
    AniProperty1->setStep(10);
    AniProperty1->setInterval(10);
    AniProperty1->setDamper(8);
    AniProperty1->setAniType(TAniProperty::atDecreasing);
    connect(AniProperty1, &TAniProperty::OnComplete, this,
            &TCostCenterQuestionForm::slideCompleted);

    ShortCutPopup = new QMenu(this);
    ShortCutPopup->setObjectName(QStringLiteral("ShortCutPopup"));
    AddtoShortcuts1 = ShortCutPopup->addAction(QStringLiteral("Add to Shortcuts"));
    AddtoShortcuts1->setObjectName(QStringLiteral("AddtoShortcuts1"));
    connect(AddtoShortcuts1, &QAction::triggered, this, [this] { OpenShortcutDialog(true); });

    DMSLbl = new TAlignLabel(MainPanel);
    DMSLbl->setObjectName(QStringLiteral("DMSLbl"));
    DMSLbl->setPen(Qt::NoPen);
    DMSLbl->setAlignment(taCenter);
    DMSLbl->setVAlign(vtMiddle);
    DMSLbl->setFont(FormLook::TitleFont());
    FormLook::SetTextColor(DMSLbl, Qt::darkGray);
    // The DMS label and the Yes and No buttons stay hidden until showDmsPrompt shows them.
    DMSLbl->hide();
    Layout().Place(DMSLbl, QRect(DataLeft, 150, 502, 44));
    YesBtn = new QPushButton(QStringLiteral("&Yes"), MainPanel);
    YesBtn->setObjectName(QStringLiteral("YesBtn"));
    YesBtn->hide();
    Layout().Place(YesBtn, QRect(180, 214, 75, 25));
    NoBtn = new QPushButton(QStringLiteral("&No"), MainPanel);
    NoBtn->setObjectName(QStringLiteral("NoBtn"));
    NoBtn->hide();
    Layout().Place(NoBtn, QRect(280, 214, 75, 25));
    connect(YesBtn, &QPushButton::clicked, this, &TCostCenterQuestionForm::YesBtnClick);
    connect(NoBtn, &QPushButton::clicked, this, &TCostCenterQuestionForm::NoBtnClick);

    CostCenterDataLbl = new QLabel(MainPanel);
    CostCenterDataLbl->setObjectName(QStringLiteral("CostCenterDataLbl"));
    // Stays hidden; activateLevel only clears it.
    CostCenterDataLbl->hide();

    // The dialog's own Next handler asks about the own account first.
    disconnect(NextBtn, &QPushButton::clicked, this, &TQuestionForm::NextBtnClick);
    connect(NextBtn, &QPushButton::clicked, this, &TCostCenterQuestionForm::CostCenterNextBtnClick);
    // Each caption change of the grid header or the instruction line describes the two lists again
    // for screen readers.
    for (TAlignLabel *label : {GridHeaderLbl, HistoryLbl})
        connect(label, &TAlignLabel::captionChanged, this, &TCostCenterQuestionForm::describeLists);
}

void TCostCenterQuestionForm::translateCaptions() {
    for (QPushButton *button : {YesBtn, NoBtn, SearchBtn}) {
        button->setText(translateControl(button->objectName(), button->text()));
        // Accessible names drop the & marker, so "&Search" is read as "Search".
        button->setAccessibleName(QString(button->text()).remove(QLatin1Char('&')));
    }
    SearchBtn->setAccessibleDescription(LoadResString(Res::SAccessibleSearchBtn));
    // Link labels show no mnemonic: the marker is dropped from the caption.
    for (TLinkLabel *link : {MoreLbl, HistoryOtherToggleLbl, ShortCutHeaderLbl, Label1}) {
        link->setText(translateControl(link->objectName(), link->text()).remove(QLatin1Char('&')));
        link->setAccessibleName(QString(link->text()).remove(QLatin1Char('&')));
    }
    // Menu actions keep their & marker, unlike the links.
    AddtoShortcuts1->setText(
        translateControl(QStringLiteral("AddtoShortcuts1"), AddtoShortcuts1->text()));
}

void TCostCenterQuestionForm::setToggleCaption(const QString &caption) {
    HistoryOtherToggleLbl->setText(caption);
    // A longer translation may take the help link's room: only English users see that link.
    const int room = Label1->isHidden() ? ToggleWidth + 40 : ToggleWidth;
    // Two pixels of slack over the text. With the help link shown the width stays at 46; with it
    // hidden, a 60-pixel caption gets 62 and nothing gets more than 86.
    const int need = HistoryOtherToggleLbl->fontMetrics().horizontalAdvance(caption) + 2;
    Layout().SetWidth(HistoryOtherToggleLbl, std::clamp(need, ToggleWidth, room));
}

void TCostCenterQuestionForm::applyCollapsedSetting() {
    std::optional<bool> collapsed;
    try {
        collapsed =
            readBool(zv::ZvRegKey::create(zv::RegRoot::CurrentUser, ClientKey), CollapsedValue);
    } catch (const std::exception &) {
        // An unreadable setting leaves the pane open.
    }
    // Only an explicit true collapses the pane; a missing, unreadable or non-boolean value leaves
    // it open.
    if (!collapsed.value_or(false))
        return;
    const QRect pane = Layout().Rect(ShortcutPnl);
    // The grid widens to 3 pixels short of the open pane's right edge: 391 + 114 - 16 - 3 = 486.
    Layout().SetWidth(DataPnl, pane.left() + pane.width() - DataLeft - 3);
    // The callback is off while the pane moves to 507, so moveShortcutPane does not redo the width
    // just set; it is put back for later slides.
    ShortcutPnl->OnLeftChanged = nullptr;
    ShortcutPnl->SetLeft(HandleLeft + 1);
    Layout().SetLeft(ShortcutPnl, HandleLeft + 1);
    ShortcutPnl->OnLeftChanged = [this](int left) { moveShortcutPane(left); };
    CollapseImg->hide();
    ExpandImg->show();
}

bool TCostCenterQuestionForm::ShortcutsCollapsed() const {
    // Open means Left is 391; 507 after applyCollapsedSetting, or the end of a collapsing slide,
    // counts as collapsed.
    return ShortcutPnl->Left() >= HandleLeft;
}

// ---- Levels ----------------------------------------------------------------------------------

int TCostCenterQuestionForm::levelCount() const {
    // Never more than the ten edits, and 0 without a question set, which turns every level loop
    // into a no-op.
    return QuestionSet() ? std::min(QuestionSet()->Count(), int(MaxLevels)) : 0;
}

TQuestion *TCostCenterQuestionForm::level(int i) const {
    // Out-of-range indices give null, which activateLevel uses to ignore them.
    return i >= 0 && i < levelCount() ? QuestionSet()->Question(i) : nullptr;
}

TQuestion *TCostCenterQuestionForm::previousLevel(int i) const {
    // Level 0 has no previous level and passes null to the look-ups.
    return level(i - 1);
}

// Only the edits of levels in use match; everything else gives -1, which is how eventFilter tells
// the edits from the grids.
int TCostCenterQuestionForm::levelOf(const QObject *edit) const {
    for (int i = 0; i < levelCount(); ++i)
        if (Search[size_t(i)] == edit)
            return i;
    return -1;
}

QString TCostCenterQuestionForm::levelNames() const {
    QStringList names;
    for (int i = 0; i < levelCount(); ++i)
        names << level(i)->Code;
    return names.join(RightToLeftLayout() ? QStringLiteral(" \\ ") : QStringLiteral(" / "));
}

bool TCostCenterQuestionForm::anyAnswered() const {
    for (int i = 0; i < levelCount(); ++i)
        if (!level(i)->IsAnswerEmpty())
            return true;
    return false;
}

// Null without server look-ups; every shortcut path checks for it and does nothing.
TShortCutManager *TCostCenterQuestionForm::shortcuts() const {
    TQuestionManager *manager = QuestionManager();
    if (!manager || !manager->HasServerLookups())
        return nullptr;
    return &manager->ShortCutManager();
}

// Marks the change as the dialog's own so searchEditChanged does not treat it as typing; the old
// flag is restored, so nested calls leave it set.
void TCostCenterQuestionForm::setEditText(int i, const QString &text) {
    const bool was = m_settingText;
    m_settingText = true;
    Search[size_t(i)]->setText(text);
    m_settingText = was;
}

QString TCostCenterQuestionForm::HistoryText() const {
    return HistoryLbl->caption();
}

QString TCostCenterQuestionForm::GridHeaderText() const {
    return GridHeaderLbl->caption();
}

// ---- PresentQuestions and ShowForm ----------------------------------------------------------

void TCostCenterQuestionForm::PresentQuestions() {
    TQuestionSet *set = QuestionSet();
    // An empty set cannot be shown and is refused before any control is touched.
    if (!set || set->Count() == 0)
        throw zv::ZvError(QStringLiteral("TQuestionForm needs at least one question"));
    // Ten edits is all the dialog has: a longer set is refused rather than cut short, since
    // the levels beyond the tenth could never be answered.
    if (set->Count() > MaxLevels)
        throw zv::ZvError(QStringLiteral("A cost center question set has %1 levels; at most %2 "
                                         "can be shown")
                              .arg(set->Count())
                              .arg(int(MaxLevels)));
    if (!set->Title.isEmpty())
        TitleLbl->setCaption(QString::fromUtf8(set->Title));
    NameAfterTitle();
    HistoryLbl->setCaption(QString());
    for (int i = 0; i < levelCount(); ++i) {
        TQuestion *q = level(i);
        // Each question learns its edit before any answer is set.
        q->SearchControl = Search[size_t(i)];
        Search[size_t(i)]->EditLabel()->setText(q->Code);
        if (!q->DmsValue.isEmpty()) {
            LogInfo("Question: %s  DMS answer: %s", q->Name, QString::fromUtf8(q->DmsValue));
            // A value from the plug-in pre-answers its level before layoutLevels copies the
            // answers into the edits.
            q->SetAnswer(QString::fromUtf8(q->DmsValue));
        }
        DescribeControl(Search[size_t(i)], q->Code.isEmpty() ? q->Prompt : q->Code, q->Description);
    }
    // Mirroring comes last, after every rectangle it flips and every caption it aligns has been
    // set.
    layoutLevels();
    describeLists();
    if (RightToLeftLayout())
        mirrorForRightToLeft();
}

// The grid is read under its header with the line above it as the description; both change
// as the user moves between history, search and shortcuts.
void TCostCenterQuestionForm::describeLists() {
    const auto describe = [](QWidget *list, const QString &name, const QString &description) {
        // A value is written only when it differs from the current one.
        if (list->accessibleName() != name)
            list->setAccessibleName(name);
        if (list->accessibleDescription() != description)
            list->setAccessibleDescription(description);
    };
    const QString levels = levelNames();
    const QString header = GridHeaderLbl->caption();
    const QString instruction = HistoryLbl->caption();
    // An empty header or instruction falls back to the level names, so the grid is never read
    // without a name.
    describe(DataDG, header.isEmpty() ? levels : header,
             instruction.isEmpty() ? levels : instruction);
    describe(ShortCutsDG, ShortCutHeaderLbl->text(),
             FormatResText(LoadResString(Res::SAccessibleShortcutList), {levels}));
}

void TCostCenterQuestionForm::layoutLevels() {
    const int n = levelCount();
    const int buttonWidth = Layout().Rect(SearchBtn).width();
    // Splits the row left of the search button equally between the levels and keeps a 4-pixel gap
    // after each share; each edit is then capped at 104 pixels.
    const int w = (DesignWidth - buttonWidth - DataLeft - 8) / std::max(1, n) - 4;
    int x = DataLeft;
    for (int i = 0; i < n; ++i) {
        TEnhLabeledEdit *edit = Search[size_t(i)];
        setEditText(i, level(i)->GetAnswer());
        const int width = std::min(w, 104);
        Layout().SetRect(edit, QRect(x, EditTop, width, 21));
        edit->show();
        // max keeps x from moving back should a share come out negative.
        x = std::max(x, x + width + 4);
    }
    // The button follows the last edit but never comes closer than 4 pixels to the right edge.
    Layout().SetLeft(SearchBtn, std::min(DesignWidth - buttonWidth - 4, x));
}

// The layout mirrors every design rectangle, so the pane, its handle and the grid take the
// reading side's positions without formulas of their own.
void TCostCenterQuestionForm::mirrorForRightToLeft() {
    ApplyRightToLeft();
    for (TAlignLabel *label : {HistoryLbl, GridHeaderLbl})
        label->setAlignment(taRightJustify);
    ShortCutHeaderLbl->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    // The arrows are chosen again from the pane's state, since applyCollapsedSetting may have
    // swapped them before mirroring.
    CollapseImg->setVisible(!ShortcutsCollapsed());
    ExpandImg->setVisible(ShortcutsCollapsed());
}

void TCostCenterQuestionForm::hideShortcutsPane() {
    ShortcutPnl->hide();
    SlideBtnPnl->hide();
    // The grid takes the full width less a 16-pixel margin on each side.
    Layout().SetWidth(DataPnl, DesignWidth - 2 * DataLeft);
}

void TCostCenterQuestionForm::ShowForm() {
    TQuestionManager *manager = QuestionManager();
    TQuestionSet *set = QuestionSet();
    const TJobOptions options = manager ? manager->JobOptions() : TJobOptions();
    if (options.HideShortcuts)
        hideShortcutsPane();
    // With server look-ups the dialog may pass on without showing: either nothing can be chosen,
    // or every level picks its single value by itself. Each case must also validate, and the
    // wizard then moves in its current direction.
    if (manager && set && manager->HasServerLookups()) {
        const auto moveOn = [&] {
            LogInfo("CostCenterQuestionFrm skips the dialog");
            if (WizardDirection() == wdPrev)
                manager->PrevSet();
            else
                manager->NextSet();
        };
        try {
            if (manager->NoCostCentersAvailable(*set) && ValidateAnswers()) {
                moveOn();
                return;
            }
            // A set whose SkipState is 2 is shown even when every level would pick its value by
            // itself.
            if (set->AllAutoSelectSingle() && set->SkipState != 2 &&
                manager->CheckCostCenters(*set, false) && ValidateAnswers()) {
                moveOn();
                return;
            }
        } catch (const zv::ZvError &e) {
            // A failed check leaves its message in the error line, and the dialog opens anyway.
            SetErrorText(e.message());
        }
    }
    show();
    // -1 means no level is active, which is history mode.
    m_activeLevel = -1;
    if (!manager || !manager->HasServerLookups()) {
        showPlainLevels();
        return;
    }
    fillShortcuts();
    HistoryOtherToggleLbl->setVisible(!options.SkipHistory);
    // The job's option comes first; a readable machine-wide registry value then overrides it.
    m_showAll = options.ShowAllCostcenters;
    try {
        if (auto key = zv::ZvRegKey::open(zv::RegRoot::LocalMachine, ClientKey))
            if (const auto value = readBool(*key, ShowAllValue))
                m_showAll = *value;
    } catch (const std::exception &) {
        // An unreadable machine setting leaves the job's option.
    }
    enterHistoryMode();
    // The DMS prompt holds the focus itself; otherwise the first edit gets it without counting as
    // the user's move.
    if (!m_dmsPrompt && Search[0]->isEnabled())
        focusWithoutActivating(Search[0]);
}

// The dialog putting the focus in place is no move of the user's to a level: remembered codes
// in the first level (back from the charge balloon, or with Back) keep it in history mode.
void TCostCenterQuestionForm::focusWithoutActivating(QWidget *control) {
    const bool was = m_placingFocus;
    // The old value is restored rather than cleared, so nested calls keep the flag.
    m_placingFocus = true;
    control->setFocus(Qt::OtherFocusReason);
    m_placingFocus = was;
}

// A job without a popup server (a request document) has nothing to look up: the levels are
// plain edits whose text is the answer, with no history, search, shortcuts or server check.
void TCostCenterQuestionForm::showPlainLevels() {
    m_plainLevels = true;
    for (QWidget *widget : std::initializer_list<QWidget *>{
             SearchBtn, DataPnl, MoreLbl, HistoryOtherToggleLbl, ShortcutPnl, SlideBtnPnl})
        widget->hide();
    HistoryLbl->setCaption(
        FormatResText(LoadResString(Res::SCostCenterQuestionPrompt), {levelNames()}));
    for (int i = 0; i < levelCount(); ++i) {
        Search[size_t(i)]->setEnabled(true);
        // Every level opens at once and Tab moves on normally, since no level searches on its own.
        Search[size_t(i)]->setWantTabKey(false);
    }
    SetFocusToControl(Search[0]);
    Search[0]->setFocus(Qt::OtherFocusReason);
}

// ---- History mode, search mode ---------------------------------------------------------------

void TCostCenterQuestionForm::enterHistoryMode() {
    QuestionLbl->hide();
    // A DMS proposal takes the dialog over, either with the prompt or by completing it, and
    // history is not loaded.
    if (proposeDmsValue())
        return;
    TQuestionManager *manager = QuestionManager();
    // A job that skips history goes straight to searching level 0.
    if (manager && manager->JobOptions().SkipHistory) {
        goToSearch();
        return;
    }
    for (int i = 0; i < levelCount(); ++i)
        Search[size_t(i)]->setEnabled(i == 0);
    m_activeLevel = -1;
    HistoryLbl->setCaption(
        FormatResText(LoadResString(Res::SCostCenterQuestionPrompt), {levelNames()}));
    setToggleCaption(LoadResString(Res::SOtherLinkCaption));
    TCostCenterHistory history;
    if (manager && manager->HasServerLookups() && QuestionSet()) {
        try {
            history = manager->ListLastAnswers(*QuestionSet());
        } catch (const zv::ZvError &e) {
            SetErrorText(e.message());
        }
    }
    // The history may report more categories than the dialog has edits; the grid uses at most ten.
    history.CountCategories = std::min(history.CountCategories, int(MaxLevels));
    m_gridModel.SetHistory(history);
    // Measured widths only grow, so they are dropped before they are measured again for the new
    // rows.
    m_measured.clear();
    DataDG->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Ten rows fit the grid, so an eleventh shows the More link.
    MoreLbl->setVisible(m_gridModel.rowCount() > 10);
    ComputeColumnWidths();
    if (m_gridModel.rowCount() == 0) {
        GridHeaderLbl->setCaption(
            FormatResText(LoadResString(Res::SEmptyHistoryGridHeader), {levelNames()}));
        // With no rows the single column takes the grid's full width.
        DataDG->setColumnWidth(0, Layout().Rect(DataPnl).width());
    } else {
        DataDG->setCurrentIndex(m_gridModel.index(0, 0));
        GridHeaderLbl->setCaption(
            FormatResText(LoadResString(Res::SHistoryGridHeader), {levelNames()}));
    }
    SetFocusToControl(Search[0]);
}

// The plug-in's proposal, when every level has one: checked with the server, then offered
// (or applied at once under AcceptDmsValue). True when history mode ends here.
bool TCostCenterQuestionForm::proposeDmsValue() {
    TQuestionManager *manager = QuestionManager();
    TQuestionSet *set = QuestionSet();
    if (!manager || !set || !set->AllHaveDmsValue() || !manager->HasServerLookups())
        return false;
    // The previous proposal is dropped and the name set again before the codes go in.
    m_dmsShortcut.Clear();
    m_dmsShortcut.SetName("DMS");
    QByteArrayList codes;
    for (int i = 0; i < levelCount(); ++i)
        codes << level(i)->DmsValue;
    m_dmsShortcut.SetCodes(codes);
    try {
        // A code the server does not know throws; the message names the plug-in's codes, and
        // history mode goes on below it.
        manager->ValidateShortcut(m_dmsShortcut, *set);
    } catch (const zv::ZvError &) {
        const QString message =
            FormatResText(LoadResString(Res::SDMSNotFoundInZorvant), {m_dmsShortcut.DisplayText()});
        LogInfo("%s", message);
        HistoryLbl->setCaption(message);
        return false;
    }
    LogInfo("CostCenterQuestionFrm Verify DMS data succeeded. Found %s",
            m_dmsShortcut.DisplayText());
    for (int i = 0; i < levelCount(); ++i)
        level(i)->AnswerDescription = m_dmsShortcut.Descriptions().value(i);
    // Without AcceptDmsValue the user is asked first; with it, the codes are applied and the
    // dialog completes at once.
    if (!manager->JobOptions().AcceptDmsValue) {
        showDmsPrompt();
        return true;
    }
    applyCodes(m_dmsShortcut.Codes(), m_dmsShortcut.Descriptions());
    showSummary();
    complete(true);
    return true;
}

void TCostCenterQuestionForm::goToSearch() {
    QuestionLbl->hide();
    activateLevel(0);
    if (FocusToControl())
        FocusToControl()->setFocus(Qt::OtherFocusReason);
}

void TCostCenterQuestionForm::activateLevel(int i) {
    TQuestion *q = level(i);
    // An out-of-range level is ignored, leaving the mode as it was.
    if (!q)
        return;
    m_activeLevel = i;
    if (HistoryLbl->caption().isEmpty())
        HistoryLbl->setCaption(
            FormatResText(LoadResString(Res::SCostCenterQuestionPrompt), {levelNames()}));
    setToggleCaption(LoadResString(Res::SHistoryLinkCaption));
    Search[size_t(i)]->setEnabled(true);
    TQuestionManager *manager = QuestionManager();
    QString failure;
    if (manager && manager->HasServerLookups()) {
        try {
            // Show-all lists every value ("*") under the previous level's answer; otherwise the
            // level's history is loaded unless the job skips history.
            if (m_showAll)
                manager->SearchCostCenters(*q, QStringLiteral("*"), previousLevel(i));
            else if (!manager->JobOptions().SkipHistory)
                manager->LoadHistory(*q, previousLevel(i));
        } catch (const zv::ZvError &e) {
            // A failed look-up still fills the grid from what the question holds, then names the
            // failure over it.
            failure = e.message();
        }
    }
    GridHeaderLbl->setCaption(QString::fromUtf8(q->GridHeader));
    FillGrid(q->History);
    if (!failure.isEmpty())
        showLookupFailure(failure);
    // Counts the rows that fit the viewport, at least 1: a 180-pixel viewport fits 10, so an
    // eleventh row shows More.
    const int fits = std::max(1, DataDG->viewport()->height() / GridRowHeight);
    MoreLbl->setVisible(m_gridModel.rowCount() > fits);
    // The active edit gets the focus and is remembered as the control to focus.
    SetFocusToControl(Search[size_t(i)]);
    Search[size_t(i)]->setFocus(Qt::OtherFocusReason);
    CostCenterDataLbl->clear();
    DataDG->viewport()->update();
}

void TCostCenterQuestionForm::FillGrid(const TCostCenterList &rows) {
    m_gridModel.SetSearchRows(rows);
    // Measured widths are dropped so the columns fit the new rows, not the largest seen before.
    m_measured.clear();
    DataDG->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ComputeColumnWidths();
    if (m_gridModel.rowCount() > 0)
        DataDG->setCurrentIndex(m_gridModel.index(0, 0));
}

void TCostCenterQuestionForm::ComputeColumnWidths() {
    // Rebuilt only when the column count changes; otherwise widths measured earlier carry over and
    // only grow.
    if (m_measured.size() != m_gridModel.columnCount())
        m_measured = QList<int>(m_gridModel.columnCount(), 0);
    // Measured in fractions, so that a code never ends in an ellipsis. Text of the Latin
    // blocks is summed from cached character advances (kerning only narrows it, so the sum is
    // never too small); anything else is shaped whole. A search may return 10,000 rows.
    const QFontMetricsF metrics(DataDG->font());
    // A cache for U+0000 to U+02FF, with -1 meaning not yet measured, so each character is
    // measured once per call.
    std::array<qreal, 0x300> advances;
    advances.fill(-1);
    RaiseColumnTextWidths(m_measured, m_gridModel, [&](const QString &text) {
        qreal width = 0;
        for (const QChar c : text) {
            if (c.unicode() >= advances.size())
                return int(std::ceil(metrics.horizontalAdvance(text))) + 1;
            qreal &advance = advances[c.unicode()];
            if (advance < 0)
                advance = metrics.horizontalAdvance(c);
            width += advance;
        }
        // One pixel over the rounded-up sum: 37.2 gives 39. Empty text needs no width.
        return text.isEmpty() ? 0 : int(std::ceil(width)) + 1;
    });
    const int gridWidth = Layout().Rect(DataPnl).width();
    // Fits the measured widths into the grid's current width, which moveShortcutPane changes as
    // the pane slides.
    m_widths = CostCenterColumnWidths(m_measured, gridWidth);
    for (int c = 0; c < int(m_widths.size()); ++c)
        DataDG->setColumnWidth(c, m_widths[c]);
}

void TCostCenterQuestionForm::showSummary() {
    // The instruction line then shows the set's summary of the answers so far.
    if (QuestionSet())
        HistoryLbl->setCaption(QuestionSet()->SummaryText());
}

void TCostCenterQuestionForm::takeRow(int row) {
    if (row < 0)
        return;
    // With a level active, a search row answers that level alone; history rows are ignored here.
    if (m_activeLevel >= 0) {
        TQuestion *q = level(m_activeLevel);
        if (!q || (m_gridModel.Mode() == TCostCenterModel::cmHistory) ||
            m_gridModel.rowCount() == 0)
            return;
        const TCostCenter item = m_gridModel.CostCenterAt(row, 0);
        q->SetAnswer(item.Code);
        q->AnswerDescription = item.Description.toUtf8();
        showSummary();
        setEditText(m_activeLevel, item.Code);
        return;
    }
    // In history mode each column of the row holds one level's value, and all the levels are
    // answered at once.
    QByteArrayList codes;
    QByteArrayList descriptions;
    for (int k = 0; k < levelCount(); ++k) {
        const TCostCenter item = m_gridModel.CostCenterAt(row, k);
        codes << item.Code.toUtf8();
        descriptions << item.Description.toUtf8();
    }
    applyCodes(codes, descriptions);
}

void TCostCenterQuestionForm::applyCodes(const QByteArrayList &codes,
                                         const QByteArrayList &descriptions) {
    // Stops at the shorter of the levels and the codes: two codes for three levels leave the third
    // as it was.
    for (int k = 0; k < levelCount() && k < codes.size(); ++k) {
        level(k)->SetAnswer(QString::fromUtf8(codes[k]));
        level(k)->AnswerDescription = descriptions.value(k);
        setEditText(k, QString::fromUtf8(codes[k]));
        // Each level that gets a code is opened for editing.
        Search[size_t(k)]->setEnabled(true);
    }
}

void TCostCenterQuestionForm::AcceptRow(int row, bool automatic) {
    if (row < 0 || row >= m_gridModel.rowCount())
        return;
    takeRow(row);
    // Moves on level by level until the last, where complete() decides whether the dialog goes on.
    if (m_activeLevel >= 0 && m_activeLevel + 1 < levelCount()) {
        activateLevel(m_activeLevel + 1);
        return;
    }
    complete(automatic);
}

void TCostCenterQuestionForm::complete(bool automatic) {
    TQuestionSet *set = QuestionSet();
    if (!set)
        return;
    // Any empty level stops here, leaving Next as it was.
    for (int i = 0; i < levelCount(); ++i)
        if (level(i)->IsAnswerEmpty())
            return;
    NextBtn->setEnabled(true);
    NextBtn->setFocus(Qt::OtherFocusReason);
    QString answers = QStringLiteral("Answers given: ");
    for (int i = 0; i < levelCount(); ++i)
        answers += level(i)->GetAnswer() + QStringLiteral(" / ") +
                   QString::fromUtf8(level(i)->AnswerDescription) + QLatin1Char(' ');
    LogInfo("CostCenterFrm Complete Answers: %S", answers);
    showSummary();
    // Moves on by itself for a key, a shortcut or the DMS value, or whenever the manager works on
    // single clicks; otherwise the user presses Next.
    if (automatic || (QuestionManager() && QuestionManager()->SingleClick()))
        TQuestionForm::NextBtnClick();
}

void TCostCenterQuestionForm::clearDeeperLevels(int i) {
    // Nested calls return at once, so clearing does not start over while it runs.
    if (m_clearing)
        return;
    m_clearing = true;
    // Every level below i is disabled, emptied, unanswered and stripped of its look-up lists.
    for (int k = i + 1; k < levelCount(); ++k) {
        Search[size_t(k)]->setEnabled(false);
        setEditText(k, QString());
        level(k)->ResetAnswer();
        level(k)->ClearLookupLists();
    }
    m_clearing = false;
}

// ---- Buttons and links -----------------------------------------------------------------------

// A failed look-up (a lost connection, a refused request) is named above the grid, where its
// first line has room, and whole in the error line and its tooltip; the empty grid below it is
// then not taken for "nothing matches".
void TCostCenterQuestionForm::showLookupFailure(const QString &message) {
    static const QRegularExpression lineBreaks(QStringLiteral("[\r\n]+"));
    // "Connection lost\r\nretry later" shows "Connection lost" over the grid and "Connection lost
    // retry later" in the error line.
    const QStringList lines = message.split(lineBreaks, Qt::SkipEmptyParts);
    GridHeaderLbl->setCaption(lines.value(0));
    SetErrorText(lines.join(QLatin1Char(' ')));
    ErrorLbl->setToolTip(message);
}

void TCostCenterQuestionForm::SearchBtnClick() {
    SetErrorText(QString());
    // From history mode the button starts a search at level 0 instead of running one.
    if (m_activeLevel < 0) {
        goToSearch();
        return;
    }
    TQuestion *q = level(m_activeLevel);
    const QString text = Search[size_t(m_activeLevel)]->text();
    // Empty text runs no search.
    if (!q || text.isEmpty())
        return;
    TQuestionManager *manager = QuestionManager();
    // The old lists are cleared first, so a failed search does not show the last results.
    q->ClearLookupLists();
    QString failure;
    if (manager && manager->HasServerLookups()) {
        try {
            manager->SearchCostCenters(*q, text, previousLevel(m_activeLevel));
        } catch (const zv::ZvError &e) {
            failure = e.message();
        }
    }
    GridHeaderLbl->setCaption(QString::fromUtf8(q->GridHeader));
    FillGrid(q->History);
    MoreLbl->setVisible(m_gridModel.rowCount() > 10);
    DataDG->viewport()->update();
    const int count = m_gridModel.rowCount();
    if (!failure.isEmpty()) {
        showLookupFailure(failure);
        Search[size_t(m_activeLevel)]->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (count == 0) {
        GridHeaderLbl->setCaption(
            FormatResText(LoadResString(Res::SEmptySearchGridHeader), {q->Code}));
        Search[size_t(m_activeLevel)]->setFocus(Qt::OtherFocusReason);
        return;
    }
    const TCostCenter first = m_gridModel.CostCenterAt(0, 0);
    // An exact match is a single row whose code or description equals the typed text, case
    // ignored: typing "sales" with one row "SALES" answers the level at once.
    const bool exact = count == 1 && (first.Code.compare(text, Qt::CaseInsensitive) == 0 ||
                                      first.Description.compare(text, Qt::CaseInsensitive) == 0);
    if (!exact) {
        // Several rows, or one that does not match, send the focus to the grid to pick from.
        SetFocusToControl(DataDG);
        DataDG->setFocus(Qt::OtherFocusReason);
        return;
    }
    q->SetAnswer(first.Code);
    q->AnswerDescription = first.Description.toUtf8();
    setEditText(m_activeLevel, first.Code);
    showSummary();
    // An exact match moves on to the next level, or on the last level completes the dialog without
    // moving on by itself.
    if (m_activeLevel + 1 < levelCount())
        activateLevel(m_activeLevel + 1);
    else
        complete(false);
}

void TCostCenterQuestionForm::ToggleHistoryOther() {
    SetErrorText(QString());
    // The link switches modes: history goes to search, search goes back to history.
    if (m_activeLevel < 0)
        goToSearch();
    else
        enterHistoryMode();
}

void TCostCenterQuestionForm::openHelp() {
    const QString file =
        QCoreApplication::applicationDirPath() + QStringLiteral("/help/introduction.htm");
    // Without the help file nothing happens.
    if (QFile::exists(file))
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

void TCostCenterQuestionForm::CostCenterNextBtnClick() {
    // ValidateAnswers is true with nothing answered only when cost centers are optional, so only
    // then is the own-account question asked; No keeps the dialog open.
    if (!anyAnswered() && ValidateAnswers()) {
        if (!AskYesNo(this, LoadResString(Res::SChargeToOwnAccount)))
            return;
    }
    TQuestionForm::NextBtnClick();
}

bool TCostCenterQuestionForm::ValidateAnswers() {
    TQuestionManager *manager = QuestionManager();
    const bool mandatory = manager && manager->JobOptions().CostCenterMandatory;
    // Optional and untouched: there is nothing to check.
    if (!mandatory && !anyAnswered())
        return true;
    // Once any level is answered, every level must be.
    for (int i = 0; i < levelCount(); ++i) {
        if (level(i)->IsAnswerEmpty()) {
            SetErrorText(FormatResText(LoadResString(Res::SIncompleteAnswer), {level(i)->Code}));
            return false;
        }
    }
    // Without a server only completeness is checked.
    if (!manager || !manager->HasServerLookups()) {
        SetErrorText(QString());
        return true;
    }
    try {
        // The server's check reports a bad selection by throwing; its message goes to the error
        // line.
        manager->ValidateSelection(*QuestionSet());
    } catch (const zv::ZvError &e) {
        SetErrorText(e.message());
        return false;
    }
    SetErrorText(QString());
    return true;
}

void TCostCenterQuestionForm::SetFormMode(TFormMode mode) {
    TQuestionForm::SetFormMode(mode);
    // Only the last page, or a single one, changes Next here.
    if (mode != fmLast && mode != fmSingle)
        return;
    const bool mandatory = QuestionManager() && QuestionManager()->JobOptions().CostCenterMandatory;
    // Next opens when every level is answered or cost centers are optional.
    NextBtn->setEnabled((QuestionSet() && QuestionSet()->AllAnswered()) || !mandatory);
}

void TCostCenterQuestionForm::HostKeyDown(int &key, Qt::KeyboardModifiers shift) {
    Q_UNUSED(shift);
    // The host may hold the focus while the prompt shows: Enter answers it, Yes by default.
    if (m_dmsPrompt && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // Setting key to 0 marks it as used by the dialog.
        key = 0;
        if (NoBtn->hasFocus())
            NoBtnClick();
        else
            YesBtnClick();
        return;
    }
    if (!isFunctionKey(key))
        return;
    // F1 applies shortcut row 0 and F10 row 9.
    const int index = key - Qt::Key_F1;
    key = 0;
    ApplyShortcut(index, true);
}

// ---- Search edits ----------------------------------------------------------------------------

void TCostCenterQuestionForm::searchEditChanged(int i) {
    SetErrorText(QString());
    // Ignored while loading and for edits beyond the set.
    if (Loading() || i >= levelCount())
        return;
    if (m_plainLevels) {
        // Plain levels take the typed text as the answer, with no description.
        level(i)->SetAnswer(Search[size_t(i)]->text());
        level(i)->AnswerDescription.clear();
        if (QuestionManager())
            QuestionManager()->NotifyActivity();
        return;
    }
    const bool byUser = !m_settingText;
    TEnhLabeledEdit *edit = Search[size_t(i)];
    // Text in an active level makes the deeper answers stale; typing into the first edit in
    // history mode switches to search.
    if (!edit->text().isEmpty()) {
        if (m_activeLevel >= 0) {
            clearDeeperLevels(m_activeLevel);
            showSummary();
        } else if (byUser) {
            goToSearch();
        }
    } else if (m_activeLevel < 0) {
        if (byUser)
            enterHistoryMode();
    } else if (i == m_activeLevel) {
        if (byUser)
            clearDeeperLevels(i);
        level(i)->ClearLookupLists();
        level(i)->ResetAnswer();
        showSummary();
        activateLevel(i);
    }
    if (QuestionManager())
        QuestionManager()->NotifyActivity();
}

bool TCostCenterQuestionForm::searchEditKey(int i, QKeyEvent *event) {
    if (m_plainLevels) {
        // Plain levels handle only Enter: it moves to the next edit, and on the last one it acts
        // as Next.
        if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
            return false;
        if (i + 1 < levelCount())
            Search[size_t(i + 1)]->setFocus(Qt::TabFocusReason);
        else
            CostCenterNextBtnClick();
        return true;
    }
    SetErrorText(QString());
    TEnhLabeledEdit *edit = Search[size_t(i)];
    const bool shiftTab = event->key() == Qt::Key_Backtab ||
                          (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier));
    switch (event->key()) {
    // Escape switches modes: from a level back to history, from history to search.
    case Qt::Key_Escape:
        if (m_activeLevel >= 0)
            enterHistoryMode();
        else
            goToSearch();
        return true;
    case Qt::Key_Down:
        // Down enters the grid on its first row, and only when there are rows.
        if (DataDG->isVisible() && m_gridModel.rowCount() > 0) {
            DataDG->setFocus(Qt::OtherFocusReason);
            DataDG->setCurrentIndex(m_gridModel.index(0, 0));
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        SearchBtnClick();
        return true;
    default:
        break;
    }
    if (event->key() == Qt::Key_Tab && !shiftTab) {
        // Tab on the last level, while it is active, reaches the search button; anywhere else it
        // searches, and an exact match moves on to the next level.
        if (i == levelCount() - 1 && m_activeLevel == i)
            SearchBtn->setFocus(Qt::TabFocusReason);
        else
            SearchBtnClick();
        return true;
    }
    // Right at the end of the text, with nothing selected, searches like Tab.
    if (event->key() == Qt::Key_Right && edit->cursorPosition() == edit->text().size() &&
        !edit->hasSelectedText()) {
        SearchBtnClick();
        return true;
    }
    const bool atStart = edit->cursorPosition() == 0 && !edit->hasSelectedText();
    // Shift+Tab, or Left or Backspace at the start with nothing selected, goes back a level with
    // the cursor at the end of its text.
    if (i > 0 &&
        (shiftTab ||
         ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Backspace) && atStart))) {
        activateLevel(i - 1);
        Search[size_t(i - 1)]->end(false);
        return true;
    }
    return false;
}

void TCostCenterQuestionForm::searchEditFocused(int i, Qt::FocusReason reason) {
    // The focus coming back with the window or after a menu has not moved between the levels.
    const bool moved =
        !m_placingFocus && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
    // Only once the first level has text: clicking a deeper edit in history mode activates
    // nothing, and neither do focus changes during the prompt.
    if (moved && !Search[0]->text().isEmpty() && i != m_activeLevel && !m_dmsPrompt)
        activateLevel(i);
    // Repaints the edit after every focus change.
    Search[size_t(i)]->update();
}

// ---- The grids -------------------------------------------------------------------------------

bool TCostCenterQuestionForm::dataGridKey(QKeyEvent *event) {
    const int row = DataDG->currentIndex().row();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter accepts as a deliberate choice, so the last level moves the dialog on.
        AcceptRow(row, true);
        return true;
    case Qt::Key_Up:
        // Up from the top row, or from no row (-1), returns to the active level's edit, or to
        // level 0 in history mode.
        if (row <= 0) {
            Search[size_t(std::max(0, m_activeLevel))]->setFocus(Qt::OtherFocusReason);
            return true;
        }
        return false;
    default:
        break;
    }
    const QString text = event->text();
    // Typing in the history grid starts a search at level 0 with the typed character.
    if (m_activeLevel < 0 && !text.isEmpty() && text.at(0).isPrint()) {
        goToSearch();
        Search[0]->setText(Search[0]->text() + text);
        return true;
    }
    return false;
}

void TCostCenterQuestionForm::dataGridContextMenu(const QPoint &pos) {
    TQuestionManager *manager = QuestionManager();
    // Only history rows can become shortcuts, and only while the pane is allowed.
    if (m_activeLevel >= 0 || (manager && manager->JobOptions().HideShortcuts))
        return;
    const QModelIndex index = DataDG->indexAt(pos);
    if (!index.isValid())
        return;
    // The right-clicked row becomes current, so Add to Shortcuts takes that row.
    DataDG->setCurrentIndex(m_gridModel.index(index.row(), 0));
    ShortCutPopup->popup(DataDG->viewport()->mapToGlobal(pos));
}

void TCostCenterQuestionForm::fillShortcuts() {
    QStringList texts;
    if (TShortCutManager *store = shortcuts())
        for (int i = 0; i < store->Count(); ++i)
            texts << ShortcutPaneText(i, store->Item(i)->ID(),
                                      QString::fromUtf8(store->Item(i)->Name()),
                                      RightToLeftLayout());
    // An empty list without server look-ups empties the pane.
    m_shortcutModel.SetTexts(texts);
}

void TCostCenterQuestionForm::previewShortcut(int row) {
    TShortCutManager *store = shortcuts();
    if (!store || row < 0 || row >= store->Count())
        return;
    // The instruction line is saved once, on the first preview, so moving from row to row still
    // restores the original rather than a preview.
    if (!m_headerSaved) {
        m_savedHeader = HistoryLbl->caption();
        m_headerSaved = true;
    }
    HistoryLbl->setCaption(store->Item(row)->DisplayText());
}

void TCostCenterQuestionForm::restoreHeader() {
    // Nothing was saved, so the line already shows its own text.
    if (!m_headerSaved)
        return;
    HistoryLbl->setCaption(m_savedHeader);
    m_savedHeader.clear();
    m_headerSaved = false;
}

void TCostCenterQuestionForm::ApplyShortcut(int index, bool automatic) {
    TQuestionManager *manager = QuestionManager();
    TShortCutManager *store = shortcuts();
    if (!store || index < 0 || index >= store->Count() ||
        (manager && manager->JobOptions().HideShortcuts))
        return;
    // The saved header is dropped: the summary shown below replaces it.
    m_savedHeader.clear();
    m_headerSaved = false;
    // A function key opens a collapsed pane and marks the chosen row before applying it.
    if (automatic) {
        if (ShortcutsCollapsed())
            SlideShortcuts();
        ShortCutsDG->setCurrentIndex(m_shortcutModel.index(index, 0));
        ShortCutsDG->setFocus(Qt::OtherFocusReason);
    }
    const TShortCutDef &shortcut = *store->Item(index);
    SetErrorText(QString());
    applyCodes(shortcut.Codes(), shortcut.Descriptions());
    // Fewer codes than levels still apply as far as they go and warn.
    if (shortcut.Codes().size() < levelCount())
        SetErrorText(FormatResText(LoadResString(Res::SShortcutIncomplete),
                                   {QString::fromUtf8(shortcut.Name())}));
    showSummary();
    complete(automatic);
}

bool TCostCenterQuestionForm::shortcutsGridKey(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ApplyShortcut(ShortCutsDG->currentIndex().row(), true);
        return true;
    case Qt::Key_Escape:
        // Escape leaves the list for the first edit and clears the error.
        Search[0]->setFocus(Qt::OtherFocusReason);
        SetErrorText(QString());
        return true;
    default:
        return false;
    }
}

void TCostCenterQuestionForm::OpenShortcutDialog(bool addRow) {
    TQuestionManager *manager = QuestionManager();
    if (!manager || !manager->HasServerLookups() || !QuestionSet())
        return;
    const int row = DataDG->currentIndex().row();
    std::optional<TShortcutLevels> levels;
    // Add to Shortcuts passes the current history row's combination; the header link, or a pick
    // outside history mode, passes none.
    if (addRow && m_gridModel.Mode() == TCostCenterModel::cmHistory && row >= 0 &&
        row < m_gridModel.rowCount()) {
        levels.emplace();
        for (const TCostCenter &item : m_gridModel.CombinationAt(row)) {
            levels->Codes << item.Code.toUtf8();
            levels->Descriptions << item.Description.toUtf8();
        }
    }
    // The store's shortcuts are new objects once the dialog closes: the pane takes them afresh
    // after a save and after any close (a cancel reloads the saved list).
    OpenShortcutManager(
        *manager, *QuestionSet(), this, [this] { fillShortcuts(); }, levels);
    fillShortcuts();
    ShortCutsDG->viewport()->update();
}

// ---- The slide -------------------------------------------------------------------------------

void TCostCenterQuestionForm::SlideShortcuts() {
    TQuestionManager *manager = QuestionManager();
    if (manager && manager->JobOptions().HideShortcuts)
        return;
    const int paneWidth = Layout().Rect(ShortcutPnl).width();
    // Expanding when the pane sits right of the handle: the target is 391, the open place;
    // collapsing slides it to 16 pixels from the right edge.
    m_expanding = HandleLeft < ShortcutPnl->Left();
    AniProperty1->setValue(m_expanding ? HandleLeft - paneWidth - 1 : DesignWidth - 16);
    AniProperty1->Animate();
}

void TCostCenterQuestionForm::moveShortcutPane(int left) {
    Layout().SetLeft(ShortcutPnl, left);
    // The grid ends 8 pixels before the pane: at 391 that gives 391 - 8 - 16 = 367, its design
    // width.
    Layout().SetWidth(DataPnl, left - 8 - DataLeft);
    // Columns are fitted again on every move, so the grid's columns follow the slide.
    ComputeColumnWidths();
}

void TCostCenterQuestionForm::slideCompleted() {
    // Runs once the slide ends, when Left has reached its target.
    ExpandImg->setVisible(ShortcutsCollapsed());
    CollapseImg->setVisible(!ShortcutsCollapsed());
}

// ---- DMS prompt ------------------------------------------------------------------------------

void TCostCenterQuestionForm::showDmsPrompt() {
    m_hiddenByPrompt.clear();
    // Hides every visible child of the main panel except Panel2 and the title bar and remembers
    // each one; hideDmsPrompt shows the same ones again.
    for (QObject *child : MainPanel->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        // Controls already hidden are left out, so they stay hidden after the prompt.
        if (!widget || widget == Panel2 || widget == TitleBarPb || !widget->isVisibleTo(MainPanel))
            continue;
        m_hiddenByPrompt << widget;
        widget->hide();
    }
    m_dmsPrompt = true;
    QuestionLbl->setCaption(LoadResString(Res::SAcceptDMSValuePrompt));
    QuestionLbl->setVAlign(vtMiddle);
    QuestionLbl->setAlignment(taCenter);
    QuestionLbl->show();
    DMSLbl->setCaption(QuestionSet() ? QuestionSet()->SummaryText() : QString());
    DMSLbl->show();
    // Yes and No answer the prompt's question.
    for (QPushButton *button : {YesBtn, NoBtn})
        button->setAccessibleDescription(QuestionLbl->caption());
    YesBtn->show();
    NoBtn->show();
    // Yes is the default button, so Enter accepts the proposal.
    YesBtn->setDefault(true);
    SetFocusToControl(YesBtn);
    YesBtn->setFocus(Qt::OtherFocusReason);
}

void TCostCenterQuestionForm::hideDmsPrompt() {
    QuestionLbl->hide();
    DMSLbl->hide();
    YesBtn->hide();
    NoBtn->hide();
    // Widgets deleted in the meantime read as null and are skipped.
    for (const QPointer<QWidget> &widget : std::as_const(m_hiddenByPrompt))
        if (widget)
            widget->show();
    m_hiddenByPrompt.clear();
    m_dmsPrompt = false;
}

void TCostCenterQuestionForm::YesBtnClick() {
    // A click with no prompt showing does nothing.
    if (!m_dmsPrompt)
        return;
    hideDmsPrompt();
    applyCodes(m_dmsShortcut.Codes(), m_dmsShortcut.Descriptions());
    showSummary();
    // Accepting completes the dialog and moves on by itself.
    complete(true);
}

void TCostCenterQuestionForm::NoBtnClick() {
    if (!m_dmsPrompt)
        return;
    hideDmsPrompt();
    // The DMS values are cleared so enterHistoryMode does not propose them again.
    if (QuestionSet())
        QuestionSet()->ClearDmsValues();
    for (int k = 0; k < levelCount(); ++k) {
        level(k)->ResetAnswer();
        level(k)->AnswerDescription.clear();
        setEditText(k, QString());
    }
    enterHistoryMode();
    Search[0]->setFocus(Qt::OtherFocusReason);
}

// ---- Events ----------------------------------------------------------------------------------

bool TCostCenterQuestionForm::eventFilter(QObject *watched, QEvent *event) {
    const int edit = levelOf(watched);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // Function keys skip the dialog's own key handling and go straight to the base filter.
        if (isFunctionKey(key->key()))
            break;
        if (edit >= 0 && searchEditKey(edit, key))
            return true;
        if (watched == DataDG && dataGridKey(key))
            return true;
        if (watched == ShortCutsDG && shortcutsGridKey(key))
            return true;
        break;
    }
    case QEvent::FocusIn:
        // An edit taking the focus may activate its level; the shortcut list previews its current
        // row from row 1 on.
        if (edit >= 0)
            searchEditFocused(edit, static_cast<QFocusEvent *>(event)->reason());
        else if (watched == ShortCutsDG && ShortCutsDG->currentIndex().row() > 0)
            previewShortcut(ShortCutsDG->currentIndex().row());
        // The grid repaints on focus changes because the delegate paints the selected colour only
        // while the grid has the focus.
        if (watched == DataDG)
            DataDG->viewport()->update();
        break;
    case QEvent::FocusOut:
        if (watched == ShortCutsDG)
            restoreHeader();
        if (watched == DataDG)
            DataDG->viewport()->update();
        break;
    case QEvent::Leave:
        // The pointer leaving the list's viewport ends a hover preview.
        if (watched == ShortCutsDG->viewport())
            restoreHeader();
        break;
    case QEvent::MouseButtonRelease:
        // A click on either arrow starts the slide and goes no further.
        if (watched == CollapseImg || watched == ExpandImg) {
            SlideShortcuts();
            return true;
        }
        break;
    case QEvent::Resize:
        // Children are laid out by hand on each resize: a 22-pixel header above the list, which
        // takes the rest of the height.
        if (watched == DataPnl) {
            const int w = DataPnl->width();
            GridHeaderLbl->setGeometry(0, 0, w, 22);
            DataDG->setGeometry(0, 22, w, DataPnl->height() - 22);
        } else if (watched == ShortcutPnl) {
            ShortCutHeaderLbl->setGeometry(4, 0, ShortcutPnl->width() - 8, 22);
            ShortCutsDG->setGeometry(0, 22, ShortcutPnl->width(), ShortcutPnl->height() - 22);
        }
        break;
    default:
        break;
    }
    return TQuestionForm::eventFilter(watched, event);
}

void TCostCenterQuestionForm::keyPressEvent(QKeyEvent *event) {
    const QString text = event->text();
    // A printable key anywhere in the dialog in history mode starts a search with that character;
    // the prompt, plain levels and Escape go to the base handler.
    if (m_activeLevel < 0 && !m_dmsPrompt && !m_plainLevels && event->key() != Qt::Key_Escape &&
        !text.isEmpty() && text.at(0).isPrint()) {
        goToSearch();
        Search[0]->setText(Search[0]->text() + text);
        return;
    }
    TQuestionForm::keyPressEvent(event);
}
