// SPDX-License-Identifier: MIT
#include "ShortcutMngFrm.h"

#include "AlignLabel.h"
#include "DesignLayout.h"
#include "FormLook.h"
#include "Log.h"
#include "MissedShortcutFilter.h"
#include "QuestionManager.h"
#include "Questions.h"
#include "ResourceStrings.h"
#include "ShortCutManager.h"
#include "ShortcutsModel.h"
#include "SimpleTranslator.h"
#include "WindowPlacement.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

namespace {

// Vertical step between level rows inside the category box, and the height the dialog grows by for
// each level row beyond the design rows.
constexpr int RowSpacing = 24;

// Builds the translation key from the form name and the control name, so "AddBtn" becomes
// "ShortcutMngFormAddBtn", and passes the design caption along with it.
QString translateCaption(const QString &controlName, const QString &designCaption) {
    return Translate(QStringLiteral("ShortcutMngForm") + controlName, designCaption);
}

// Strips every '&' so a caption such as "&New" gives the accessible name "New".
QString withoutMnemonic(QString caption) {
    return caption.remove(QLatin1Char('&'));
}

} // namespace

// Order matters: createControls must run before translateCaptions, which reads each control's
// object name and design text. applyRightToLeft needs both design layouts that createControls
// makes. The fixed size is only the design size; SetQuestionSet may make it taller.
TShortcutMngForm::TShortcutMngForm(TQuestionManager &manager, QWidget *parent)
    : QDialog(parent), m_manager(manager) {
    setObjectName(QStringLiteral("ShortcutMngForm"));
    TMissedShortcutFilter::Install();
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(DesignWidth, DesignHeight);
    createControls();
    translateCaptions();
    if (RightToLeftLayout())
        applyRightToLeft();
}

TShortcutMngForm::~TShortcutMngForm() = default;

// The shortcuts live in the manager's shortcut store; the form keeps no copy, so every edit writes
// straight into that store.
TShortCutManager &TShortcutMngForm::store() const {
    return m_manager.ShortCutManager();
}

void TShortcutMngForm::createControls() {
    setFont(FormLook::FormFont());
    FormLook::SetBackground(this, FormLook::DialogBackground());
    // Every Place call below needs this layout; the anchors decide how a control follows a change
    // in the dialog's size.
    m_layout = std::make_unique<TDesignLayout>(this, QSize(DesignWidth, DesignHeight));

    TopPnl = new QFrame(this);
    TopPnl->setObjectName(QStringLiteral("TopPnl"));
    FormLook::SetBackground(TopPnl, Qt::white);
    m_layout->Place(TopPnl, QRect(0, 0, DesignWidth, 44), akLeft | akTop | akRight);
    auto *separator = new QFrame(this);
    separator->setObjectName(QStringLiteral("Shape1"));
    FormLook::SetBackground(separator, FormLook::SeparatorColor());
    m_layout->Place(separator, QRect(0, 44, DesignWidth, 1), akLeft | akTop | akRight);

    DetailLbl = new TAlignLabel(this);
    DetailLbl->setObjectName(QStringLiteral("DetailLbl"));
    DetailLbl->setPen(Qt::NoPen);
    DetailLbl->setWordWrap(true);
    DetailLbl->setVAlign(vtMiddle);
    DetailLbl->setMargin(2);
    m_layout->Place(DetailLbl, QRect(8, 2, DesignWidth - 16, 40), akLeft | akTop | akRight);

    m_model = new TShortcutsModel(this);
    ShortcutsLb = new QListView(this);
    ShortcutsLb->setObjectName(QStringLiteral("ShortcutsLb"));
    ShortcutsLb->setModel(m_model);
    ShortcutsLb->setItemDelegate(new TShortcutItemDelegate(ShortcutsLb));
    ShortcutsLb->setUniformItemSizes(true);
    ShortcutsLb->setSelectionMode(QAbstractItemView::SingleSelection);
    ShortcutsLb->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Anchored top and bottom, so the list gets taller when SetQuestionSet adds height for extra
    // level rows.
    m_layout->Place(ShortcutsLb, QRect(8, 52, 170, 202), akLeft | akTop | akBottom);
    connect(ShortcutsLb, &QListView::clicked, this, &TShortcutMngForm::ShortcutsLbClick);
    // Arrow keys move the selection as a click does.
    connect(ShortcutsLb->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_filling)
            ShortcutsLbClick();
    });

    // The button shows only an arrow glyph, so the hint serves as both tooltip and accessible
    // name.
    auto makeMoveButton = [this](const char *name, const QString &glyph, const QString &hint,
                                 int top) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setText(glyph);
        button->setToolTip(hint);
        button->setAccessibleName(hint);
        m_layout->Place(button, QRect(182, top, 20, 20));
        return button;
    };
    MoveUpBtn = makeMoveButton("MoveUpBtn", QStringLiteral("\u25B2"),
                               QStringLiteral("Move shortcut up"), 52);
    MoveDownBtn = makeMoveButton("MoveDownBtn", QStringLiteral("\u25BC"),
                                 QStringLiteral("Move shortcut Down"), 76);
    connect(MoveUpBtn, &QToolButton::clicked, this, &TShortcutMngForm::MoveUpBtnClick);
    connect(MoveDownBtn, &QToolButton::clicked, this, &TShortcutMngForm::MoveDownBtnClick);

    Label6 = new QLabel(QStringLiteral("Shortcut name"), this);
    Label6->setObjectName(QStringLiteral("Label6"));
    m_layout->Place(Label6, QRect(208, 56, 80, 13));
    NameEdt = new QLineEdit(this);
    NameEdt->setObjectName(QStringLiteral("NameEdt"));
    Label6->setBuddy(NameEdt);
    m_layout->Place(NameEdt, QRect(292, 52, 110, 21));
    connect(NameEdt, &QLineEdit::textEdited, this, &TShortcutMngForm::nameEdited);

    CatBox = new QGroupBox(this);
    CatBox->setObjectName(QStringLiteral("CatBox"));
    m_layout->Place(CatBox, QRect(208, 78, 194, 176), akLeft | akTop | akBottom);
    // A separate layout with the box's own design size, so level rows are placed relative to the
    // group box and can be mirrored on their own.
    m_catLayout = std::make_unique<TDesignLayout>(CatBox, QSize(194, 176));
    // Each level row is RowSpacing apart. The label sits 4 pixels below its 21-pixel edit so their
    // texts line up; for row 2 the label is at y 60 and the edit at y 56. Rows stay hidden until
    // SetQuestionSet shows one per question. The lambda captures i so codeEdited knows the level.
    for (int i = 0; i < MaxLevels; ++i) {
        CatLbl[size_t(i)] = new QLabel(CatBox);
        CatLbl[size_t(i)]->setObjectName(QStringLiteral("Cat%1Lbl").arg(i));
        m_catLayout->Place(CatLbl[size_t(i)], QRect(0, 12 + RowSpacing * i, 80, 13));
        CatEdt[size_t(i)] = new QLineEdit(CatBox);
        CatEdt[size_t(i)]->setObjectName(QStringLiteral("Cat%1Edt").arg(i));
        CatLbl[size_t(i)]->setBuddy(CatEdt[size_t(i)]);
        m_catLayout->Place(CatEdt[size_t(i)], QRect(84, 8 + RowSpacing * i, 104, 21));
        CatLbl[size_t(i)]->hide();
        CatEdt[size_t(i)]->hide();
        connect(CatEdt[size_t(i)], &QLineEdit::textEdited, this,
                [this, i](const QString &text) { codeEdited(i, text); });
    }

    // All buttons share y 260. New and Delete anchor to the left and OK and Cancel to the right,
    // so each pair keeps its corner when the width changes.
    auto makeButton = [this](const char *name, const QString &caption, int left, int anchors) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(name));
        m_layout->Place(button, QRect(left, 260, 75, 25), anchors);
        return button;
    };
    AddBtn = makeButton("AddBtn", QStringLiteral("&New"), 8, akLeft | akBottom);
    DeleteBtn = makeButton("DeleteBtn", QStringLiteral("&Delete"), 88, akLeft | akBottom);
    SaveBtn = makeButton("SaveBtn", QStringLiteral("&OK"), 246, akRight | akBottom);
    CancelBtn = makeButton("CancelBtn", QStringLiteral("&Cancel"), 327, akRight | akBottom);
    // Makes Enter press OK.
    SaveBtn->setDefault(true);
    connect(AddBtn, &QPushButton::clicked, this, &TShortcutMngForm::AddBtnClick);
    connect(DeleteBtn, &QPushButton::clicked, this, &TShortcutMngForm::DeleteBtnClick);
    connect(SaveBtn, &QPushButton::clicked, this, &TShortcutMngForm::SaveBtnClick);
    // Cancel rejects without saving; done() then reloads the store, which drops unsaved edits.
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Tab order runs list, name, each level edit in level order, then the four buttons.
    setTabOrder(ShortcutsLb, NameEdt);
    QWidget *previous = NameEdt;
    for (QLineEdit *edit : CatEdt) {
        setTabOrder(previous, edit);
        previous = edit;
    }
    for (QWidget *next : {static_cast<QWidget *>(AddBtn), static_cast<QWidget *>(DeleteBtn),
                          static_cast<QWidget *>(SaveBtn), static_cast<QWidget *>(CancelBtn)}) {
        setTabOrder(previous, next);
        previous = next;
    }
}

// Uses each control's object name as the key and its current design text as the caption, so it
// must run once, after createControls.
void TShortcutMngForm::translateCaptions() {
    setWindowTitle(translateCaption(QStringLiteral("Title"), QStringLiteral("Shortcut Manager")));
    for (QPushButton *button : {DeleteBtn, AddBtn, CancelBtn, SaveBtn}) {
        button->setText(translateCaption(button->objectName(), button->text()));
        button->setAccessibleName(withoutMnemonic(button->text()));
    }
    Label6->setText(translateCaption(Label6->objectName(), Label6->text()));
    NameEdt->setAccessibleName(withoutMnemonic(Label6->text()));
    ShortcutsLb->setAccessibleName(windowTitle());
    DetailLbl->setAccessibleName(windowTitle());
}

// Mirrors both design layouts so the list moves to the right and the editors to the left.
void TShortcutMngForm::applyRightToLeft() {
    setLayoutDirection(Qt::RightToLeft);
    m_layout->SetMirrored(true);
    m_catLayout->SetMirrored(true);
    DetailLbl->setAlignment(taRightJustify);
    // The level labels end where the name label ends: both columns start at the same place.
    Label6->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    for (QLabel *label : CatLbl)
        label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
}

// ---- The set, the list and the editors -------------------------------------------------------

void TShortcutMngForm::SetQuestionSet(TQuestionSet &set) {
    // Kept for validateModified, which checks shortcuts against these questions.
    m_set = &set;
    // A set with more than MaxLevels questions gets rows only for the first MaxLevels.
    const int levels = std::min(set.Count(), MaxLevels);
    for (int i = 0; i < levels; ++i) {
        const QString code = set.Question(i)->Code;
        CatLbl[size_t(i)]->setText(code);
        CatLbl[size_t(i)]->show();
        CatEdt[size_t(i)]->setAccessibleName(code);
        CatEdt[size_t(i)]->show();
    }
    // Rows up to DesignLevelRows fit the design height; each further row adds RowSpacing, so two
    // extra rows add 48 pixels.
    const int extraRows = std::max(0, levels - DesignLevelRows);
    setFixedSize(DesignWidth, DesignHeight + extraRows * RowSpacing);
    fillList();
    // Starts on the first shortcut; loadShortcut handles a null item by clearing the detail.
    selectRow(0);
    loadShortcut(store().Item(0));
    updateMoveButtons();
}

void TShortcutMngForm::fillList() {
    // The model reset in SetNames loses the selection, so the row is taken first and restored
    // after. selectRow clears the selection if that row no longer exists.
    const int row = selectedRow();
    QStringList names;
    for (int i = 0; i < store().Count(); ++i)
        names << QString::fromUtf8(store().Item(i)->Name());
    m_filling = true;
    m_model->SetNames(names);
    m_filling = false;
    selectRow(row);
    // With no shortcuts, the editors and Delete are disabled, since there is nothing to edit.
    const bool any = store().Count() > 0;
    NameEdt->setEnabled(any);
    DeleteBtn->setEnabled(any);
    for (QLineEdit *edit : CatEdt)
        edit->setEnabled(any);
}

// Gives -1 when there is no current index or the current index is not selected, as after the
// selection is cleared.
int TShortcutMngForm::selectedRow() const {
    const QModelIndex current = ShortcutsLb->selectionModel()->currentIndex();
    return current.isValid() && ShortcutsLb->selectionModel()->isSelected(current) ? current.row()
                                                                                   : -1;
}

// Any row outside the model, including -1, clears the selection. m_filling keeps the
// selectionChanged handler from reloading the editors.
void TShortcutMngForm::selectRow(int row) {
    m_filling = true;
    if (row >= 0 && row < m_model->rowCount())
        ShortcutsLb->setCurrentIndex(m_model->index(row));
    else
        ShortcutsLb->selectionModel()->clear();
    m_filling = false;
}

// With no selection, the store is asked for item -1; callers treat a null result as no selection.
TShortCutDef *TShortcutMngForm::selectedShortcut() const {
    return store().Item(selectedRow());
}

// Every level row shows the shortcut's own code, empty where it has none: a row keeping the
// previous shortcut's text would show a code this shortcut does not hold.
void TShortcutMngForm::loadShortcut(TShortCutDef *shortcut) {
    // Set first, so later edits go to this shortcut. A null shortcut detaches the editors but
    // leaves their text as it is.
    m_edited = shortcut;
    if (!shortcut) {
        setDetail(QString());
        return;
    }
    NameEdt->setText(QString::fromUtf8(shortcut->Name()));
    const QByteArrayList &codes = shortcut->Codes();
    // Codes past MaxLevels have no row and are not shown.
    for (int i = 0; i < MaxLevels; ++i)
        CatEdt[size_t(i)]->setText(i < codes.size() ? QString::fromUtf8(codes[i]) : QString());
    setDetail(shortcut->DisplayText());
}

// setText and clear do not emit textEdited, so clearing never writes into m_edited.
void TShortcutMngForm::clearEditors() {
    NameEdt->clear();
    for (QLineEdit *edit : CatEdt)
        edit->clear();
}

void TShortcutMngForm::setDetail(const QString &text) {
    DetailLbl->setCaption(text);
    DetailLbl->setAccessibleDescription(text);
}

// For three rows: row 0 enables only Down, row 2 only Up, row 1 both, and no selection neither.
void TShortcutMngForm::updateMoveButtons() {
    const int row = selectedRow();
    const int count = m_model->rowCount();
    MoveUpBtn->setEnabled(row > 0 && count > 1);
    MoveDownBtn->setEnabled(row >= 0 && row < count - 1 && count > 1);
}

void TShortcutMngForm::focusName() {
    // Selects the text even when focus is not taken, so typing after focusing replaces the whole
    // name.
    NameEdt->selectAll();
    if (NameEdt->isEnabled() && NameEdt->isVisibleTo(this))
        NameEdt->setFocus(Qt::OtherFocusReason);
}

void TShortcutMngForm::ShortcutsLbClick() {
    if (m_model->rowCount() == 0)
        return;
    // If nothing is selected, the last row is taken; with four rows that is row 3.
    int row = selectedRow();
    if (row < 0) {
        row = m_model->rowCount() - 1;
        selectRow(row);
    }
    loadShortcut(store().Item(row));
    updateMoveButtons();
}

void TShortcutMngForm::ShowShortcut(TShortCutDef *shortcut) {
    // A shortcut not in the store gives -1: the selection is cleared and the editors are detached.
    const int row = store().IndexOf(shortcut);
    selectRow(row);
    loadShortcut(row >= 0 ? shortcut : nullptr);
    updateMoveButtons();
}

// ---- Editing ---------------------------------------------------------------------------------

void TShortcutMngForm::nameEdited(const QString &text) {
    // Renames the model row in place instead of refilling the list, so the selection and cursor
    // survive each keystroke.
    if (!m_edited)
        return;
    m_edited->SetName(text.toUtf8());
    m_model->SetName(store().IndexOf(m_edited), text);
}

// The description follows the code until the server check brings the real one at OK.
void TShortcutMngForm::codeEdited(int level, const QString &text) {
    // The typed code also becomes that level's description for now.
    if (!m_edited)
        return;
    m_edited->SetCode(level, text.toUtf8());
    m_edited->SetDescription(level, text.toUtf8());
}

// ---- Buttons ---------------------------------------------------------------------------------

TShortCutDef *TShortcutMngForm::AddShortcut() {
    // Clears the editors so no text from the previous shortcut shows while the new one is set up.
    clearEditors();
    TShortCutDef *shortcut = store().AddNew();
    fillList();
    // Falls back to row 0 if the store does not report the new shortcut's index. The shortcut is
    // returned so OpenShortcutManager can fill in its codes.
    const int row = std::max(0, store().IndexOf(shortcut));
    selectRow(row);
    loadShortcut(store().Item(row));
    focusName();
    updateMoveButtons();
    return shortcut;
}

void TShortcutMngForm::AddBtnClick() {
    AddShortcut();
}

void TShortcutMngForm::DeleteBtnClick() {
    // m_edited is dropped before removal so that no later edit writes into a removed shortcut.
    if (TShortCutDef *shortcut = selectedShortcut()) {
        if (shortcut == m_edited)
            m_edited = nullptr;
        store().Remove(shortcut);
    }
    clearEditors();
    fillList();
    // After a delete, the last shortcut is shown, not the neighbour of the removed one; an empty
    // list gives -1 and clears the selection.
    const int last = m_model->rowCount() - 1;
    selectRow(last);
    loadShortcut(store().Item(last));
    updateMoveButtons();
}

void TShortcutMngForm::MoveUpBtnClick() {
    moveSelected(&TShortCutManager::MoveUp);
}

void TShortcutMngForm::MoveDownBtnClick() {
    moveSelected(&TShortCutManager::MoveDown);
}

void TShortcutMngForm::moveSelected(int (TShortCutManager::*move)(TShortCutDef *)) {
    if (TShortCutDef *shortcut = selectedShortcut()) {
        // The store moves the shortcut and returns its new row. After the list is refilled, that
        // row is selected and the editors are bound to the same shortcut again.
        const int row = (store().*move)(shortcut);
        fillList();
        selectRow(row);
        loadShortcut(shortcut);
    }
    updateMoveButtons();
}

void TShortcutMngForm::removeEmptyShortcuts() {
    // Walks backwards so removals do not shift rows still to be visited: with three items where 1
    // and 2 are empty, item 2 goes, then item 1, and item 0 stays.
    for (int i = store().Count() - 1; i >= 0; --i) {
        TShortCutDef *shortcut = store().Item(i);
        if (!shortcut->IsEmpty())
            continue;
        if (shortcut == m_edited)
            m_edited = nullptr;
        store().Remove(shortcut);
    }
}

bool TShortcutMngForm::validateModified() {
    // Without a set, shortcuts are checked against an empty question set.
    const TQuestionSet noLevels;
    const TQuestionSet &set = m_set ? *m_set : noLevels;
    for (int i = 0; i < store().Count(); ++i) {
        TShortCutDef *shortcut = store().Item(i);
        // Only shortcuts changed since loading are checked. The first failure shows that shortcut
        // with the error text and stops the save.
        if (!shortcut->Modified())
            continue;
        try {
            m_manager.ValidateShortcut(*shortcut, set);
        } catch (const zv::ZvError &e) {
            ShowShortcut(shortcut);
            setDetail(e.message());
            return false;
        }
    }
    return true;
}

bool TShortcutMngForm::namesAreUnique() {
    // Compares each name with all earlier ones, ignoring case, and shows the later one of the
    // first clash: with "Home" at row 0 and "home" at row 2, row 2 is shown.
    for (int i = 1; i < store().Count(); ++i) {
        const QString name = QString::fromUtf8(store().Item(i)->Name());
        for (int k = 0; k < i; ++k) {
            if (name.compare(QString::fromUtf8(store().Item(k)->Name()), Qt::CaseInsensitive) != 0)
                continue;
            ShowShortcut(store().Item(i));
            setDetail(LoadResString(Res::SDuplicateShortCutNames));
            return false;
        }
    }
    return true;
}

void TShortcutMngForm::SaveBtnClick() {
    // Empty shortcuts are removed before checking. If the edited one was among them, the editors
    // are bound again to the selected row, or to the last row.
    removeEmptyShortcuts();
    fillList();
    if (!m_edited)
        ShortcutsLbClick();
    if (!validateModified() || !namesAreUnique())
        return;
    try {
        store().Save();
    } catch (const zv::ZvError &e) {
        // The list stays as the user left it; OK may be pressed again.
        setDetail(e.message());
        return;
    }
    // The callback runs only after a successful save, before the dialog is accepted.
    if (m_onSaved)
        m_onSaved();
    setDetail(LoadResString(Res::SSortcutsSaved));
    accept();
}

// Every way of closing passes here. Reloading the store makes it hold what is stored: after OK
// that is what was just saved, and after Cancel the unsaved edits are dropped. A failed reload is
// only logged, and the dialog still closes.
void TShortcutMngForm::done(int result) {
    m_edited = nullptr;
    try {
        store().Load();
    } catch (const zv::ZvError &e) {
        LogError("TShortcutMngForm reload of the shortcuts failed: %s", e.message());
    }
    m_model->SetNames({});
    QDialog::done(result);
}

// ---- Showing ---------------------------------------------------------------------------------

void TShortcutMngForm::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Refills the list on show and centres the frame in the screen's available area; a 1920x1040
    // area at 0,0 with a 460x330 frame gives (730, 355).
    fillList();
    focusName();
    QScreen *monitor = screen() ? screen() : QGuiApplication::primaryScreen();
    if (monitor) {
        const QRect area = monitor->availableGeometry();
        const QRect frame = frameGeometry();
        PlaceTopLevel(*this, QPoint(area.left() + (area.width() - frame.width()) / 2,
                                    area.top() + (area.height() - frame.height()) / 2));
    }
}

void TShortcutMngForm::resizeEvent(QResizeEvent *event) {
    // setFixedSize runs in the constructor before createControls makes m_layout, hence the check.
    QDialog::resizeEvent(event);
    if (m_layout)
        m_layout->Apply();
}

bool OpenShortcutManager(TQuestionManager &manager, TQuestionSet &set, QWidget *owner,
                         std::function<void()> onSaved,
                         const std::optional<TShortcutLevels> &newShortcut) {
    // The form lives on the stack for one modal run. A given new shortcut is added first and then
    // filled with codes and descriptions. ShowShortcut loads it again, since AddShortcut loaded it
    // while it was still empty.
    TShortcutMngForm form(manager, owner);
    form.SetQuestionSet(set);
    if (newShortcut) {
        TShortCutDef *shortcut = form.AddShortcut();
        shortcut->SetCodes(newShortcut->Codes);
        shortcut->SetDescriptions(newShortcut->Descriptions);
        form.ShowShortcut(shortcut);
    }
    form.SetOnSaved(std::move(onSaved));
    form.exec();
    // True only when OK saved successfully.
    return form.result() == QDialog::Accepted;
}
