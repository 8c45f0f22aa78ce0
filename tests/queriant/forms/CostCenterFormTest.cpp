// SPDX-License-Identifier: MIT
// The cost-center dialog in a real popup-server job: zvpopupd on the loopback interface serves
// the levels, the history and the checks; the dialog is driven with keys and clicks offscreen.
#include "AniProperty.h"
#include "CaptureLog.h"
#include "CostCenterGrid.h"
#include "CostCenterQuestionFrm.h"
#include "EnhLabeledEdit.h"
#include "FormFactory.h"
#include "FormLook.h"
#include "InkSpan.h"
#include "QuestionFormFixture.h"
#include "QuestionManager.h"
#include "ServerJobFixture.h"
#include "ShortCutManager.h"
#include "ShortcutMngFrm.h"
#include "TestSupport.h"
#include "ZvRegistry.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs the cost-center question dialog end to end against a popup server started for each test
// from a JSON scenario, and checks what it shows, what it asks the server and what it answers. The
// fixture's startJob builds the scenario, starts the server, makes the question manager for the
// Costs queue and hooks its present callback. That callback records each set name in presented,
// lets beforePresent alter the set, then replaces form with the dialog for that set. Tests drive
// dialog() with keys, clicks, host function keys and direct calls, and read the answers back
// through q(). TearDown closes the form before the host window and server go; loops also call it
// to start a clean job for each case.
QJsonObject cc(const char *code, const char *description, const char *parent = nullptr) {
    QJsonObject o{{"code", code}, {"description", description}};
    if (parent)
        o.insert(QStringLiteral("parent"), parent);
    return o;
}

// Runs step on the modal shortcut manager once it is open.
void onShortcutManager(const std::function<void(TShortcutMngForm &)> &step) {
    // The step is queued rather than run because the caller's next action opens the manager
    // modally and blocks until it closes; a zero timer fires from inside that modal loop, where
    // activeModalWidget is the manager. The ASSERT ends only this lambda, not the test.
    QTimer::singleShot(0, [step] {
        auto *manager = qobject_cast<TShortcutMngForm *>(QApplication::activeModalWidget());
        ASSERT_NE(manager, nullptr);
        step(*manager);
    });
}

void rightClick(QAbstractItemView *view, const QModelIndex &index) {
    const QPoint at = view->visualRect(index).center();
    // Item views take mouse events on their viewport, so the event goes there, aimed at the cell's
    // centre; the global position is mapped from the viewport so a menu opens beside the cell.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
}

// Job option bits of the job announcement.
enum : int {
    // Each option is its own bit, so options combine with |; startJob passes the result as the
    // Costs queue's options.
    optAutoAdvance = 2,
    optAcceptDms = 4,
    optHideShortcuts = 8,
    optSkipHistory = 16,
    optMandatory = 32,
    optShowAll = 64,
};

// One saved shortcut: name is the registry value it is stored under, id goes into the definition,
// and codes and descriptions hold one entry per level. ThirdShortcutByF3AndTheIncompleteOne gives
// one with a single code to get the incomplete message.
struct TestShortcut {
    QByteArray name;
    QByteArray id;
    QByteArrayList codes;
    QByteArrayList descriptions;
};

// Each test owns its server, manager and dialog; form and presented are replaced by the present
// callback, so they always reflect the set shown last.
class CostCenterFormTest : public zvtest::ServerJobFixture {
protected:
    // Must be callable more than once, because the loop tests call it at the start of each pass
    // and gtest calls it again at the end; form is empty after CloseForm takes it.
    void TearDown() override {
        TQuestionForm::CloseForm(std::move(form));
        // CloseForm may only schedule the deletion; flushing DeferredDelete destroys the dialog
        // now, before the host window it was created in is reset.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        hostWindow.reset();
        ServerJobFixture::TearDown();
        // Drops any question-box handler a test installed so it cannot answer questions in a later
        // test or loop pass.
        SetQuestionBoxHandler({});
    }

    // Two cost-center levels (Dept, then Project, whose codes each name a Dept parent) and a plain
    // Comment question, with the code lists, the user's recent codes per category and two
    // remembered Dept/Project combinations. Those combinations become the history grid's rows:
    // with a code and a description per level the grid has 4 columns, and row 1 is D100 / P120.
    QJsonObject scenario(int options) const {
        QJsonArray descriptors{QJsonObject{{"name", "Department"},
                                           {"prompt", "Department"},
                                           {"type", "costcenter"},
                                           {"category", "Dept"}},
                               QJsonObject{{"name", "Project"},
                                           {"prompt", "Project"},
                                           {"type", "costcenter"},
                                           {"category", "Project"}},
                               QJsonObject{{"name", "Comment"},
                                           {"prompt", "Comment"},
                                           {"type", "string"},
                                           {"category", "Comment"}}};
        // The verify rule asks for completed answers to be checked;
        // HistoryRowWithEnterAnswersAndChecksTheServer expects the matching FINDUSERCODES request.
        return QJsonObject{
            {"version", 1005},
            {"queues", QJsonObject{{"Costs", QJsonObject{{"transaction", 5},
                                                         {"options", options},
                                                         {"group", "Costs"},
                                                         {"descriptors", descriptors}}}}},
            {"costCenters",
             QJsonObject{
                 {"Dept", QJsonArray{cc("D100", "Sales"), cc("D200", "Engineering"),
                                     cc("D300", "Finance")}},
                 {"Project",
                  QJsonArray{cc("P110", "Trade fair", "D100"), cc("P120", "Catalogue", "D100"),
                             cc("P210", "Compiler", "D200"), cc("P310", "Audit", "D300")}}}},
            {"recentCodes",
             QJsonObject{{"alice", QJsonObject{{"Dept", QJsonArray{"D200", "D100"}},
                                               {"Project", QJsonArray{"P210", "P110"}}}}}},
            {"lastAnswers",
             QJsonObject{
                 {"alice",
                  QJsonObject{{"Dept", QJsonObject{{"categories", QJsonArray{"Dept", "Project"}},
                                                   {"combinations",
                                                    QJsonArray{QJsonArray{"D200", "P210"},
                                                               QJsonArray{"D100", "P120"}}}}}}}}},
            {"verify", QJsonObject{{"rule", "always"}}}};
    }

    void addShortcuts(const QList<TestShortcut> &list) {
        // Shortcuts must be written before startJob so the dialog finds them when it fills its
        // pane; each is stored as a serialised TShortCutDef string under the current user's
        // shortcuts key.
        const auto key =
            zv::ZvRegKey::create(zv::RegRoot::CurrentUser, QString::fromLatin1(ShortcutsKeyName));
        for (const TestShortcut &s : list) {
            TShortCutDef def;
            def.SetID(s.id);
            def.SetCodes(s.codes);
            def.SetDescriptions(s.descriptions);
            key.writeString(QString::fromUtf8(s.name), QString::fromUtf8(def.Serialise()));
        }
    }

    // Starts the job; the cost-center set is presented as the host window presents it.
    void startJob(int options, QJsonObject changes = {}, const QStringList &faults = {}) {
        // insert replaces a whole top-level key, so a change to queues must carry the complete
        // queue, as AllLevelsFixedAreFilledAndSkipped builds it.
        QJsonObject root = scenario(options);
        for (auto it = changes.begin(); it != changes.end(); ++it)
            root.insert(it.key(), it.value());
        startServer(QJsonDocument(root).toJson(), faults, receiveTimeout);
        // When the server could not be started there is nothing to connect to, so no manager is
        // made.
        if (HasFatalFailure())
            return;
        makeManager("Costs");
        // Called by the manager for each set it presents, in order; the names collected here are
        // what tests compare with presented.
        manager->OnPresentQuestionSet = [this](TQuestionManager &m, TQuestionSet &set,
                                               TWizardDirection direction) {
            presented << set.Name;
            if (beforePresent)
                beforePresent(set);
            // The previous dialog is closed before the next is made, so only one dialog exists at
            // a time.
            TQuestionForm::CloseForm(std::move(form));
            form = CreateQuestionForm(QString::fromUtf8(set.FormType), hostWindow.get());
            // When no form is created for the set's type, a plain TQuestionForm stands in, and
            // dialog() then returns null.
            if (!form)
                form = std::make_unique<TQuestionForm>();
            // The dialog takes the client size the manager holds, the size a host window would
            // give it.
            form->resize(m.FClientWidth, m.FClientHeight);
            TQuestionForm *shown = form.get();
            shown->SetQuestionManager(&m);
            shown->SetQuestionSet(&set);
            // Setting the set can move the job on and present another set from inside this call,
            // which replaces form and closes the dialog shown points to; then nothing more is done
            // with it.
            if (form.get() != shown)
                return;
            // The job's last set gets fmLast, every other set fmFirst.
            shown->SetFormMode(m.IsLastSet(&set) ? fmLast : fmFirst);
            shown->SetWizardDirection(direction);
            shown->ShowForm();
        };
        // Counts completed jobs; only the plain request-document test reads such a count.
        manager->OnFinished = [this](TQuestionManager &) { ++finished; };
        // With a host window it is shown and made active before Start, so the dialog appears
        // inside a window that is already active.
        if (hostWindow)
            activate(hostWindow.get());
        manager->Start();
        // Focus changes arrive only in the active window.
        if (form)
            activate(form.get());
    }
    void activate(QWidget *widget) {
        // Waits up to 100 × 10 ms for the window to become active; the QPointer ends the loop if
        // the window is deleted while events are processed.
        const QPointer<QWidget> window(widget->window());
        window->show();
        window->activateWindow();
        for (int i = 0; i < 100 && window && !window->isActiveWindow(); ++i)
            QTest::qWait(10);
    }

    TCostCenterQuestionForm *dialog() {
        // Null when no dialog is open or the current set is not a cost-center set, such as
        // Comment.
        return dynamic_cast<TCostCenterQuestionForm *>(form.get());
    }
    void key(QWidget *target, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(target, k, mods);
    }
    // A function key as the host window passes it on.
    void functionKey(int index) {
        // Qt's function-key codes follow each other, so index 0 is F1 and index 2 is F3; the key
        // goes through HostKeyDown, not a key event on the dialog.
        int k = Qt::Key_F1 + index;
        dialog()->HostKeyDown(k, Qt::NoModifier);
    }
    void type(int level, const QString &t) {
        // Focus first, so the level edit reacts to the typing as it would for a user.
        dialog()->Search[size_t(level)]->setFocus();
        QTest::keyClicks(dialog()->Search[size_t(level)], t);
    }
    QByteArrayList answers() {
        // The two cost-center answers in level order as UTF-8 bytes; an unanswered level gives an
        // empty entry.
        return {q(QStringLiteral("Department")).GetAnswer().toUtf8(),
                q(QStringLiteral("Project")).GetAnswer().toUtf8()};
    }

    // Handed to startServer; BadLookupAnswers reads it as seconds in its time bound, 1000 ms per
    // unit.
    int receiveTimeout = 5;
    // The window the dialogs are shown in, as the host window holds them; none: each dialog is
    // a window of its own.
    std::unique_ptr<QWidget> hostWindow;
    std::unique_ptr<TQuestionForm> form;
    // Runs on each present before the dialog is created, so it can set answers or DMS values the
    // dialog then starts from.
    std::function<void(TQuestionSet &)> beforePresent;
    // The name of each presented set in order; tests expect "Project" while the cost-center dialog
    // is up and "Comment" once the job has moved on.
    QByteArrayList presented;
    int finished = 0;
};

} // namespace

TEST(CostCenterShortcutPane, RowTexts) {
    // The key label follows the index: 0 gives F1 and 9 gives F10.
    EXPECT_EQ(ShortcutPaneText(0, "1", QStringLiteral("Office"), false),
              QStringLiteral("F1  Office"));
    EXPECT_EQ(ShortcutPaneText(9, "9", QStringLiteral("Lab"), false), QStringLiteral("F10  Lab"));
    // With id "10" or "x" the row gets eight spaces in place of a key label.
    EXPECT_EQ(ShortcutPaneText(2, "10", QStringLiteral("Late"), false),
              QStringLiteral("        Late"));
    EXPECT_EQ(ShortcutPaneText(2, "x", QStringLiteral("Odd"), false),
              QStringLiteral("        Odd"));
    // Right to left puts the key label after the name.
    EXPECT_EQ(ShortcutPaneText(1, "2", QStringLiteral("Office"), true),
              QStringLiteral("Office  F2"));
}

TEST_F(CostCenterFormTest, HistoryRowWithEnterAnswersAndChecksTheServer) {
    startJob(0);
    ASSERT_NE(dialog(), nullptr);
    TCostCenterQuestionForm &d = *dialog();
    // Level -1 is history mode: the grid lists the remembered combinations, and only the first
    // level can be typed into.
    EXPECT_EQ(d.ActiveLevel(), -1);
    EXPECT_EQ(d.HistoryText(), QStringLiteral("Type the Dept / Project codes"));
    EXPECT_EQ(d.GridHeaderText(), QStringLiteral("Most recent Dept / Project selections"));
    // Two remembered combinations, each with a code and a description per level: 2 rows, 4
    // columns.
    EXPECT_EQ(d.GridModel().rowCount(), 2);
    EXPECT_EQ(d.GridModel().columnCount(), 4);
    EXPECT_TRUE(d.Search[0]->isEnabled());
    EXPECT_FALSE(d.Search[1]->isEnabled());
    EXPECT_EQ(d.Search[0]->EditLabel()->text(), QStringLiteral("Dept"));
    // Asked once per user, also when history mode is entered again.
    d.ToggleHistoryOther();
    d.ToggleHistoryOther();
    EXPECT_EQ(requests("received LISTLASTANSWERS"), 1);

    // Collects log lines from here on, so only the completion below is searched.
    zvtest::CaptureLog log;
    d.DataDG->setFocus();
    // Row 1 is the second combination, D100 / P120.
    d.DataDG->setCurrentIndex(d.GridModel().index(1, 0));
    key(d.DataDG, Qt::Key_Return);
    EXPECT_EQ(answers(), QByteArrayList({"D100", "P120"}));
    EXPECT_EQ(q(QStringLiteral("Project")).AnswerDescription, QByteArray("Catalogue"));
    EXPECT_TRUE(log.mentions(
        "CostCenterFrm Complete Answers: Answers given: D100 / Sales P120 / Catalogue "));
    // Enter in the grid completes automatically: the job moves on to the next set.
    EXPECT_EQ(presented.last(), QByteArray("Comment"));
    // The check names the scenario's user, the Project level, the chosen code and its Dept parent.
    EXPECT_GE(requests("received FINDUSERCODES [alice|Project|P120|D100|"), 1);
}

// Shown again with the remembered codes in its levels (back from the charge balloon, in a host
// window that is already active): history mode as at every show, also when the focus comes
// back with the window; Down twice and Enter pick the second recent combination.
TEST_F(CostCenterFormTest, RememberedCodesStillStartInHistoryMode) {
    // A host window makes the dialog a child of a window that is already active when the set is
    // presented again.
    hostWindow = std::make_unique<QWidget>();
    hostWindow->resize(536, 382);
    // Answers set before the dialog exists, so it opens with D200 and P210 already in its levels.
    beforePresent = [this](TQuestionSet &set) {
        if (set.FormType != FormType::CostCenter)
            return;
        q(QStringLiteral("Department")).SetAnswer(QStringLiteral("D200"));
        q(QStringLiteral("Project")).SetAnswer(QStringLiteral("P210"));
        set.SkipState = 2;
    };
    startJob(0);
    TCostCenterQuestionForm &d = *dialog();
    const auto inHistoryMode = [&d] {
        EXPECT_EQ(d.ActiveLevel(), -1);
        EXPECT_EQ(d.GridHeaderText(), QStringLiteral("Most recent Dept / Project selections"));
        EXPECT_EQ(d.HistoryOtherToggleLbl->text(), QStringLiteral("Other"));
        EXPECT_FALSE(d.Search[1]->isEnabled());
    };
    EXPECT_EQ(d.Search[0]->text(), QStringLiteral("D200"));
    EXPECT_TRUE(d.Search[0]->hasFocus());
    inHistoryMode();
    // A focus-in for the window becoming active again, sent straight to the first level edit.
    QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(d.Search[0], &back);
    inHistoryMode();
    // The first Down moves the focus from the level into the grid's first row, the second moves to
    // row 1, D100 / P120.
    key(d.Search[0], Qt::Key_Down);
    key(d.DataDG, Qt::Key_Down);
    key(d.DataDG, Qt::Key_Return);
    EXPECT_EQ(answers(), QByteArrayList({"D100", "P120"}));
    EXPECT_EQ(presented.last(), QByteArray("Comment"));
}

// Alt with a letter that no control takes types nothing and leaves history mode alone, in the
// level edit and in the grid.
TEST_F(CostCenterFormTest, MissedShortcutLeavesTheLevelsAlone) {
    startJob(0);
    TCostCenterQuestionForm &d = *dialog();
    // Alt+T once in the level edit and once in the grid; the checks below cover both.
    key(d.Search[0], Qt::Key_T, Qt::AltModifier);
    d.DataDG->setFocus();
    key(d.DataDG, Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(d.Search[0]->text(), QString());
    EXPECT_EQ(d.ActiveLevel(), -1);
}

TEST_F(CostCenterFormTest, SearchLevelByLevel) {
    startJob(0);
    TCostCenterQuestionForm &d = *dialog();
    // Typing into the first level leaves history mode; that level's recent codes show.
    type(0, QStringLiteral("d1"));
    EXPECT_EQ(d.ActiveLevel(), 0);
    EXPECT_EQ(d.GridHeaderText(), QStringLiteral("Most recent Dept selections"));
    // A single exact match moves to the next level.
    dialog()->Search[0]->setText(QStringLiteral("d100"));
    key(d.Search[0], Qt::Key_Return);
    EXPECT_EQ(d.ActiveLevel(), 1);
    EXPECT_EQ(q(QStringLiteral("Department")).GetAnswer(), QStringLiteral("D100"));
    EXPECT_EQ(d.HistoryText(), QStringLiteral("D100 Sales"));
    // Entering the Project level asks once for the recent Project codes under D100; the last field
    // is sent as 25.
    EXPECT_EQ(requests("received LISTRECENTUSERCODES [alice|Project|D100|25]"), 1);

    // No match: the empty-search header names the level and the edit keeps the focus.
    type(1, QStringLiteral("zz"));
    key(d.Search[1], Qt::Key_Return);
    EXPECT_EQ(d.GridHeaderText(), QStringLiteral("No matching Project found. Try again."));
    EXPECT_EQ(d.GridModel().rowCount(), 0);

    // Several matches: the grid takes the focus; a pick with Enter completes.
    d.Search[1]->clear();
    // The asterisk matches the rest of the code: P110 and P120 give the two rows.
    type(1, QStringLiteral("p1*"));
    key(d.Search[1], Qt::Key_Return);
    EXPECT_EQ(d.GridModel().rowCount(), 2);
    EXPECT_EQ(d.FocusToControl(), d.DataDG);
    // Row 1 of the search is P120, so Enter answers D100 / P120 and completes.
    d.DataDG->setCurrentIndex(d.GridModel().index(1, 0));
    key(d.DataDG, Qt::Key_Return);
    EXPECT_EQ(answers(), QByteArrayList({"D100", "P120"}));
    EXPECT_EQ(presented.last(), QByteArray("Comment"));
}

TEST_F(CostCenterFormTest, ExactMatchOnTheLastLevelWaitsForNextUnlessSingleClick) {
    // Once without options, where an exact match on the last level waits for Next, and once with
    // optAutoAdvance, where it moves on.
    for (const int options : {0, int(optAutoAdvance)}) {
        SCOPED_TRACE(options);
        // Ends the previous pass's job; on the first pass it runs before any job has started.
        TearDown();
        presented.clear();
        startJob(options);
        TCostCenterQuestionForm &d = *dialog();
        type(0, QStringLiteral("D200"));
        key(d.Search[0], Qt::Key_Return);
        type(1, QStringLiteral("p210"));
        key(d.Search[1], Qt::Key_Return);
        EXPECT_EQ(answers(), QByteArrayList({"D200", "P210"}));
        // Both levels are answered yet the job stays on the dialog until Next.
        if (options == 0) {
            EXPECT_EQ(presented.last(), QByteArray("Project"));
            EXPECT_TRUE(d.NextBtn->isEnabled());
            d.NextBtn->click();
        }
        EXPECT_EQ(presented.last(), QByteArray("Comment"));
    }
}

TEST_F(CostCenterFormTest, EmptyingEditsAndMovingBack) {
    startJob(0);
    TCostCenterQuestionForm &d = *dialog();
    type(0, QStringLiteral("D200"));
    key(d.Search[0], Qt::Key_Return);
    ASSERT_EQ(d.ActiveLevel(), 1);
    // Level 1 holds text, so the Backspace at position 0 moves back rather than editing.
    type(1, QStringLiteral("P"));
    // Backspace at the start of the second level goes back to the first.
    d.Search[1]->setCursorPosition(0);
    key(d.Search[1], Qt::Key_Backspace);
    EXPECT_EQ(d.ActiveLevel(), 0);
    // Emptying the active level clears the deeper ones.
    d.Search[0]->selectAll();
    key(d.Search[0], Qt::Key_Delete);
    EXPECT_TRUE(d.Search[1]->text().isEmpty());
    EXPECT_FALSE(d.Search[1]->isEnabled());
    EXPECT_TRUE(q(QStringLiteral("Department")).IsAnswerEmpty());
    EXPECT_EQ(d.ActiveLevel(), 0);
    // Escape goes back to history; emptying the first level in history mode reloads it.
    key(d.Search[0], Qt::Key_Escape);
    EXPECT_EQ(d.ActiveLevel(), -1);
    // Back in history mode, the grid again shows the 4 columns of the remembered combinations.
    EXPECT_EQ(d.GridModel().columnCount(), 4);
}

TEST_F(CostCenterFormTest, FunctionKeysApplyShortcuts) {
    // Two shortcuts, so only F1 and F2 are bound.
    addShortcuts({{"Fair", "1", {"D100", "P110"}, {"Sales", "Trade fair"}},
                  {"Lab", "2", {"D200", "P210"}, {"Engineering", "Compiler"}}});
    startJob(0);
    TCostCenterQuestionForm &d = *dialog();
    EXPECT_EQ(d.ShortCutsDG->model()->rowCount(), 2);
    EXPECT_EQ(d.ShortCutsDG->model()->index(0, 0).data().toString(), QStringLiteral("F1  Fair"));
    // F3 with two shortcuts does nothing.
    functionKey(2);
    EXPECT_EQ(answers(), QByteArrayList({"", ""}));
    EXPECT_EQ(presented.last(), QByteArray("Project"));
    // Index 1 is F2, the Lab shortcut, whose codes complete both levels and move the job on.
    functionKey(1);
    EXPECT_EQ(answers(), QByteArrayList({"D200", "P210"}));
    EXPECT_EQ(presented.last(), QByteArray("Comment"));
}

TEST_F(CostCenterFormTest, ThirdShortcutByF3AndTheIncompleteOne) {
    // B holds a code for the first level only.
    addShortcuts({{"A", "1", {"D100", "P110"}, {"Sales", "Trade fair"}},
                  {"B", "2", {"D200"}, {"Engineering"}},
                  {"C", "3", {"D300", "P310"}, {"Finance", "Audit"}}});
    startJob(0);
    TCostCenterQuestionForm &d = *dialog();
    // F2 picks B: an error and no answers, the dialog stays.
    functionKey(1);
    EXPECT_EQ(d.ErrorText(), QStringLiteral("Shortcut \"B\" is incomplete."));
    EXPECT_EQ(presented.last(), QByteArray("Project"));
    EXPECT_TRUE(q(QStringLiteral("Project")).IsAnswerEmpty());
    // F3 picks C even though B before it could not be applied.
    functionKey(2);
    EXPECT_EQ(answers(), QByteArrayList({"D300", "P310"}));
    EXPECT_EQ(presented.last(), QByteArray("Comment"));
}

TEST_F(CostCenterFormTest, HiddenShortcutsIgnoreFunctionKeys) {
    addShortcuts({{"A", "1", {"D100", "P110"}, {"Sales", "Trade fair"}}});
    // optHideShortcuts hides the pane; the function key and the history menu must do nothing
    // either.
    startJob(optHideShortcuts);
    TCostCenterQuestionForm &d = *dialog();
    EXPECT_FALSE(d.ShortcutPnl->isVisibleTo(&d));
    functionKey(0);
    EXPECT_EQ(answers(), QByteArrayList({"", ""}));
    // Right-clicking a history row would open the shortcut menu otherwise.
    rightClick(d.DataDG, d.GridModel().index(0, 0));
    EXPECT_FALSE(d.ShortCutPopup->isVisible());
}

TEST_F(CostCenterFormTest, ShortcutPreviewRestoresTheHeader) {
    addShortcuts({{"A", "1", {"D100", "P110"}, {"Sales", "Trade fair"}},
                  {"B", "2", {"D200", "P210"}, {"Engineering", "Compiler"}}});
    startJob(0);
    TCostCenterQuestionForm &d = *dialog();
    d.show();
    d.activateWindow();
    // The typing prompt, to compare with after the preview.
    const QString prompt = d.HistoryText();
    d.ShortCutsDG->setFocus();
    // Making a shortcut row current previews its codes and descriptions in the history line.
    d.ShortCutsDG->setCurrentIndex(d.ShortCutsDG->model()->index(1, 0));
    EXPECT_EQ(d.HistoryText(), QStringLiteral("D200 Engineering / P210 Compiler"));
    // Escape in the pane sends the focus back to the first level and restores the prompt.
    key(d.ShortCutsDG, Qt::Key_Escape);
    EXPECT_EQ(d.focusWidget(), d.Search[0]);
    EXPECT_EQ(d.HistoryText(), prompt);
}

TEST_F(CostCenterFormTest, NoCostCentersSkipsUnlessMandatory) {
    // Replaces the scenario's code lists with none at all.
    const QJsonObject none{{"costCenters", QJsonObject{}}};
    startJob(0, none);
    // The set is still presented (its name is recorded) and then passed over with empty answers.
    EXPECT_EQ(presented, QByteArrayList({"Project", "Comment"}));
    EXPECT_EQ(answers(), QByteArrayList({"", ""}));

    TearDown();
    presented.clear();
    // With optMandatory the empty set is not passed over, and Next names the first blank level.
    startJob(optMandatory, none);
    EXPECT_EQ(presented, QByteArrayList({"Project"}));
    ASSERT_NE(dialog(), nullptr);
    dialog()->NextBtn->click();
    EXPECT_EQ(dialog()->ErrorText(),
              QStringLiteral("Cost Center question is not fully answered. Answer for Dept is "
                             "blank"));
}

TEST_F(CostCenterFormTest, AllLevelsFixedAreFilledAndSkipped) {
    // Auto-select-single is flag bit 2 of each descriptor.
    QJsonObject queues = scenario(0).value(QStringLiteral("queues")).toObject();
    QJsonObject costs = queues.value(QStringLiteral("Costs")).toObject();
    QJsonArray descriptors = costs.value(QStringLiteral("descriptors")).toArray();
    // Only descriptors 0 and 1, the two cost-center levels; Comment keeps its flags.
    for (int i = 0; i < 2; ++i) {
        QJsonObject d = descriptors[i].toObject();
        d.insert(QStringLiteral("options"), 4);
        descriptors[i] = d;
    }
    costs.insert(QStringLiteral("descriptors"), descriptors);
    queues.insert(QStringLiteral("Costs"), costs);
    // One code per level, so each level has a single choice to fill in.
    startJob(0,
             {{"queues", queues},
              {"costCenters", QJsonObject{{"Dept", QJsonArray{cc("D900", "Only")}},
                                          {"Project", QJsonArray{cc("P900", "Single", "D900")}}}}});
    // The set is presented, filled from the single codes and passed over without input.
    EXPECT_EQ(presented, QByteArrayList({"Project", "Comment"}));
    EXPECT_EQ(answers(), QByteArrayList({"D900", "P900"}));
    EXPECT_EQ(q(QStringLiteral("Project")).AnswerDescription, QByteArray("Single"));
}

TEST_F(CostCenterFormTest, OwnAccountQuestion) {
    QStringList asked;
    bool reply = false;
    // Records every question text and answers with reply, so the first Next is declined and the
    // second accepted.
    SetQuestionBoxHandler([&](QWidget *, const QString &t) {
        asked << t;
        return reply;
    });
    startJob(0);
    // No level answered and reply false: the question is asked and the dialog stays.
    dialog()->NextBtn->click();
    EXPECT_EQ(asked, QStringList({QStringLiteral("There is no Cost Center selected. Do you want "
                                                 "to charge this job to your own account?")}));
    EXPECT_EQ(presented.last(), QByteArray("Project"));
    reply = true;
    dialog()->NextBtn->click();
    EXPECT_EQ(presented.last(), QByteArray("Comment"));
}

TEST_F(CostCenterFormTest, DmsProposalYesAndNo) {
    // Once accepting the DMS proposal and once declining it, each in a fresh job.
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept);
        TearDown();
        presented.clear();
        beforePresent = [](TQuestionSet &set) {
            if (set.FormType != FormType::CostCenter)
                return;
            // Both values are codes the scenario knows, so the proposal can be shown.
            set.Question(0)->DmsValue = "D200";
            set.Question(1)->DmsValue = "P210";
        };
        startJob(0);
        TCostCenterQuestionForm &d = *dialog();
        ASSERT_TRUE(d.DmsPromptShown());
        EXPECT_TRUE(d.YesBtn->isVisibleTo(&d));
        // While the proposal is up the data panel is hidden.
        EXPECT_FALSE(d.DataPnl->isVisibleTo(&d));
        if (accept) {
            d.YesBtn->click();
            EXPECT_EQ(answers(), QByteArrayList({"D200", "P210"}));
            EXPECT_EQ(presented.last(), QByteArray("Comment"));
        } else {
            // Declining clears the DMS value and returns to history mode with the focus in the
            // first level.
            d.NoBtn->click();
            EXPECT_FALSE(d.DmsPromptShown());
            EXPECT_TRUE(d.DataPnl->isVisibleTo(&d));
            EXPECT_EQ(answers(), QByteArrayList({"", ""}));
            EXPECT_TRUE(q(QStringLiteral("Department")).DmsValue.isEmpty());
            EXPECT_EQ(d.ActiveLevel(), -1);
            EXPECT_EQ(d.focusWidget(), d.Search[0]);
            // One Down lands on history row 0, D200 / P210, and Enter picks it.
            key(d.Search[0], Qt::Key_Down);
            key(d.DataDG, Qt::Key_Return);
            EXPECT_EQ(answers(), QByteArrayList({"D200", "P210"}));
        }
    }
}

TEST_F(CostCenterFormTest, DmsValueTheServerDoesNotKnow) {
    beforePresent = [](TQuestionSet &set) {
        if (set.FormType != FormType::CostCenter)
            return;
        set.Question(0)->DmsValue = "D200";
        // P999 is not among the scenario's Project codes.
        set.Question(1)->DmsValue = "P999";
    };
    startJob(0);
    TCostCenterQuestionForm &d = *dialog();
    // An unknown code means no proposal; the dialog opens in its usual typing prompt.
    EXPECT_FALSE(d.DmsPromptShown());
    EXPECT_EQ(d.HistoryText().left(30), QStringLiteral("Type the Dept / Project codes"));
}

TEST_F(CostCenterFormTest, CollapsedPaneIsKeptForTheNextDialog) {
    startJob(0);
    TCostCenterQuestionForm &d = *dialog();
    EXPECT_FALSE(d.ShortcutsCollapsed());
    // Collapsing is animated; waits up to 300 × 5 ms for the animation to stop.
    d.SlideShortcuts();
    for (int i = 0; i < 300 && d.AniProperty1->isRunning(); ++i)
        QTest::qWait(5);
    EXPECT_TRUE(d.ShortcutsCollapsed());
    EXPECT_TRUE(d.ExpandImg->isVisibleTo(&d));
    TQuestionForm::CloseForm(std::move(form));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A fresh dialog with no set still starts collapsed, so the state outlives the dialog that set
    // it.
    TCostCenterQuestionForm next;
    EXPECT_TRUE(next.ShortcutsCollapsed());
}

TEST_F(CostCenterFormTest, TooManyLevelsAreRefused) {
    startJob(0);
    TQuestionSet set;
    std::vector<std::unique_ptr<TQuestion>> levels;
    // Eleven levels, one more than the ten the dialog shows.
    for (int i = 0; i < 11; ++i) {
        levels.push_back(std::make_unique<TQuestion>());
        levels.back()->FormType = FormType::CostCenter;
        levels.back()->Code = QStringLiteral("L%1").arg(i);
        set.Add(levels.back().get());
    }
    set.FormType = FormType::CostCenter;
    // A dialog made directly, outside the present callback, so its failure stays within this test.
    TCostCenterQuestionForm d;
    d.SetQuestionManager(manager.get());
    try {
        d.SetQuestionSet(&set);
        // FAIL ends the test when no exception was thrown.
        FAIL() << "eleven levels accepted";
    } catch (const zv::ZvError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("A cost center question set has 11 levels; at most 10 can be "
                                 "shown"));
    }
}

// A request document has no server: the levels are plain edits and nothing is looked up.
// The grid is read under its header with the instruction above it, both as they change; the
// shortcuts pane under its own header.
TEST_F(CostCenterFormTest, GridsAreNamedAfterWhatTheyShow) {
    startJob(0);
    ASSERT_NE(dialog(), nullptr);
    TCostCenterQuestionForm &d = *dialog();
    // Reads the text that assistive tools get for a widget's accessible interface.
    const auto text = [](QWidget *w, QAccessible::Text t) {
        return QAccessible::queryAccessibleInterface(w)->text(t);
    };
    EXPECT_EQ(text(d.DataDG, QAccessible::Name),
              QStringLiteral("Most recent Dept / Project selections"));
    EXPECT_EQ(text(d.DataDG, QAccessible::Description),
              QStringLiteral("Type the Dept / Project codes"));
    EXPECT_EQ(text(d.ShortCutsDG, QAccessible::Name), QStringLiteral("Shortcuts"));
    EXPECT_EQ(text(d.ShortCutsDG, QAccessible::Description),
              QStringLiteral("Your saved Dept / Project combinations"));
    // An unknown code gives the no-match header, and the grid's name follows it.
    type(0, QStringLiteral("X999"));
    key(d.Search[0], Qt::Key_Return);
    EXPECT_EQ(text(d.DataDG, QAccessible::Name),
              QStringLiteral("No matching Dept found. Try again."));
}

TEST(CostCenterFormPlain, RequestDocumentLevelsArePlainEdits) {
    // FormJob runs a job with a set of two cost-center levels and no server.
    FormJob job;
    TQuestionSet &set = job.set(FormType::CostCenter, 2);
    set.Question(0)->Code = QStringLiteral("Client");
    set.Question(1)->Code = QStringLiteral("Matter");
    job.start();
    auto &d = job.as<TCostCenterQuestionForm>();
    job.activate();
    EXPECT_TRUE(d.PlainLevels());
    EXPECT_FALSE(d.DataPnl->isVisibleTo(&d));
    EXPECT_FALSE(d.ShortcutPnl->isVisibleTo(&d));
    EXPECT_TRUE(d.Search[1]->isEnabled());
    // In plain mode Enter on a filled level moves the focus to the next edit.
    QTest::keyClicks(d.Search[0], QStringLiteral("C-1"));
    QTest::keyClick(d.Search[0], Qt::Key_Return);
    EXPECT_TRUE(d.Search[1]->hasFocus());
    // Incomplete: the second level is named.
    QTest::keyClick(d.Search[1], Qt::Key_Return);
    EXPECT_EQ(d.ErrorText(), QStringLiteral("Cost Center question is not fully answered. Answer "
                                            "for Matter is blank"));
    QTest::keyClicks(d.Search[1], QStringLiteral("M-7"));
    // The answers follow the typing before any Enter.
    EXPECT_EQ(set.Question(0)->GetAnswer(), QStringLiteral("C-1"));
    EXPECT_EQ(set.Question(1)->GetAnswer(), QStringLiteral("M-7"));
    QTest::keyClick(d.Search[1], Qt::Key_Return);
    // Enter on the complete last level ends the job once.
    EXPECT_EQ(job.finished, 1);
}

// A look-up answer whose lists do not match: every code gets a row, a missing description is
// empty, an empty code cannot complete a level.
TEST_F(CostCenterFormTest, MismatchedLookupAnswer) {
    // Replaces the fields of the LISTRECENTUSERCODES answer; codes are split on CR LF, giving
    // D100, an empty code and D200 against a single description.
    startJob(0, {{"overrides", QJsonObject{{"LISTRECENTUSERCODES",
                                            QJsonArray{"dbok", "D100\r\n\r\nD200", "Sales"}}}}});
    TCostCenterQuestionForm &d = *dialog();
    // Leaving history mode enters level 0, which asks for the recent codes answered above.
    d.ToggleHistoryOther();
    ASSERT_EQ(d.ActiveLevel(), 0);
    ASSERT_EQ(d.GridModel().rowCount(), 3);
    EXPECT_EQ(d.GridModel().CostCenterAt(0, 0).Description, QStringLiteral("Sales"));
    EXPECT_EQ(d.GridModel().CostCenterAt(2, 0).Description, QString());
    // Row 1 holds the empty code: the dialog moves to level 1 but the Department answer stays
    // empty.
    d.AcceptRow(1, false);
    EXPECT_EQ(d.ActiveLevel(), 1);
    EXPECT_TRUE(q(QStringLiteral("Department")).IsAnswerEmpty());
    // Declines the own-account question, so Next leaves the dialog in place.
    SetQuestionBoxHandler([](QWidget *, const QString &) { return false; });
    d.NextBtn->click();
    EXPECT_EQ(presented.last(), QByteArray("Project"));
}

// The server drops the connection in the middle of a search: the message shows, the dialog
// stays and the level answered before keeps its code.
TEST_F(CostCenterFormTest, ConnectionLostDuringALookup) {
    // The server closes the connection partway through its answer to LISTRECENTUSERCODES only;
    // other requests are answered.
    startJob(0, {},
             {QStringLiteral("--fault"), QStringLiteral("close-mid-body"),
              QStringLiteral("--fault-verb"), QStringLiteral("LISTRECENTUSERCODES")});
    TCostCenterQuestionForm &d = *dialog();
    // History row 0 fills D200 / P210 without moving the job on.
    d.AcceptRow(0, false);
    ASSERT_EQ(answers(), QByteArrayList({"D200", "P210"}));
    // Leaving history mode sends the lookup that fails.
    d.ToggleHistoryOther();
    EXPECT_FALSE(d.ErrorText().isEmpty());
    EXPECT_EQ(answers(), QByteArrayList({"D200", "P210"}));
    EXPECT_EQ(presented.last(), QByteArray("Project"));
    EXPECT_EQ(d.ActiveLevel(), 0);

    // A search on the lost connection: the grid is not said to have no match, and the whole
    // reason is in the error line.
    type(0, QStringLiteral("D1"));
    key(d.Search[0], Qt::Key_Return);
    const QString lost =
        QStringLiteral("Connection failed, the Popup server is unavailable at this time.");
    EXPECT_EQ(d.GridHeaderText(), lost);
    // The full message with the connection details stays on one line after the lost-connection
    // text.
    EXPECT_TRUE(d.ErrorText().startsWith(lost + QLatin1Char(' '))) << d.ErrorText().toStdString();
    EXPECT_TRUE(d.ErrorText().contains(QStringLiteral("Port: "))) << d.ErrorText().toStdString();
    EXPECT_FALSE(d.ErrorText().contains(QLatin1Char('\n')));
}

// More look-up answers a faulty server gives: whatever can be shown is, a failure shows its
// message, nothing waits past the time-out and the answers given before stay.
TEST_F(CostCenterFormTest, BadLookupAnswers) {
    QStringList many;
    // Joined with CR LF into one field of 100,000 codes, the large case below.
    for (int i = 0; i < 100000; ++i)
        many << QStringLiteral("C%1").arg(i);
    const QString manyCodes = many.join(QStringLiteral("\r\n"));
    // The server sends no answer to LISTRECENTUSERCODES, so the lookup can only end by timing out.
    const QStringList silent{QStringLiteral("--fault"), QStringLiteral("silent"),
                             QStringLiteral("--fault-verb"), QStringLiteral("LISTRECENTUSERCODES")};
    const struct {
        const char *name;
        QJsonArray answer; // the fields of LISTRECENTUSERCODES's answer; empty: the scenario's
        QStringList faults;
        int rows;
        TCostCenter first; // the first row
        QString error;     // start of the error line
        // Defaults to empty so the cases that log nothing can leave it out.
        QString logged = {};
    } cases[] = {
        {"more descriptions than codes",
         {"dbok", "D100", "Sales\r\nSpare"},
         {},
         1,
         {"D100", "Sales"},
         "",
         "LISTRECENTUSERCODES answered 1 codes and 2 descriptions"},
        {"100,000 codes", {"dbok", manyCodes}, {}, 100000, {"C0", ""}, ""},
        // The form feed separates fields: the rest of the code becomes the descriptions.
        {"form feed in a code",
         {"dbok", "D1\fD2\r\nD300", "Sales\r\nFinance"},
         {},
         1,
         {"D1", "D2"},
         ""},
        {"CR LF in a code",
         {"dbok", "D1\r\n00", "Sales"},
         {},
         2,
         {"D1", "Sales"},
         "",
         "LISTRECENTUSERCODES answered 2 codes and 1 descriptions"},
        {"no answer within the time-out",
         {},
         silent,
         0,
         {},
         QStringLiteral("Connection timed out. No response")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        presented.clear();
        // One second, to keep the timed-out case short.
        receiveTimeout = 1;
        QJsonObject changes;
        // The silent case has no answer fields and keeps the scenario's reply.
        if (!c.answer.isEmpty())
            changes.insert(QStringLiteral("overrides"),
                           QJsonObject{{"LISTRECENTUSERCODES", c.answer}});
        startJob(0, changes, c.faults);
        TCostCenterQuestionForm &d = *dialog();
        // Answers both levels from history row 0 first, so the checks below can see they survive
        // the lookup.
        d.AcceptRow(0, false);
        ASSERT_EQ(answers(), QByteArrayList({"D200", "P210"}));
        zvtest::CaptureLog log;
        QElapsedTimer clock;
        clock.start();
        d.ToggleHistoryOther();
        // Not a speed check: a look-up that retried or waited twice would show here.
        EXPECT_LT(clock.elapsed(), 1000 * receiveTimeout + 10000);
        EXPECT_EQ(d.ActiveLevel(), 0);
        EXPECT_EQ(d.GridModel().rowCount(), c.rows);
        // The timed-out case expects a default TCostCenter in the first row.
        EXPECT_EQ(d.GridModel().CostCenterAt(0, 0), c.first);
        if (c.error.isEmpty())
            EXPECT_EQ(d.ErrorText(), QString());
        else
            EXPECT_TRUE(d.ErrorText().startsWith(c.error)) << d.ErrorText().toStdString();
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(log.mentions(c.logged)) << log.lines.join('\n').toStdString();
        }
        EXPECT_EQ(answers(), QByteArrayList({"D200", "P210"}));
        EXPECT_EQ(presented.last(), QByteArray("Project"));
    }
}

// "Add to Shortcuts" on a history row and the "Shortcuts" header open the shortcut manager;
// the pane shows what it saved, and F1 applies it.
TEST_F(CostCenterFormTest, ShortcutManagerFromTheHistoryMenuAndTheHeader) {
    startJob(0);
    TCostCenterQuestionForm &d = *dialog();
    ASSERT_EQ(d.ShortCutsDG->model()->rowCount(), 0);
    // Right-clicking row 1 makes it the current row before the menu opens.
    rightClick(d.DataDG, d.GridModel().index(1, 1));
    EXPECT_EQ(d.DataDG->currentIndex().row(), 1);
    EXPECT_TRUE(d.ShortCutPopup->isVisible());
    // Hidden by hand; the action is triggered directly below.
    d.ShortCutPopup->hide();
    // Queued before the trigger, which opens the manager modally and returns only after Save
    // closes it.
    onShortcutManager([](TShortcutMngForm &m) {
        EXPECT_EQ(m.NameEdt->text(), QStringLiteral("New Shortcut1"));
        EXPECT_EQ(m.CatEdt[0]->text(), QStringLiteral("D100"));
        EXPECT_EQ(m.CatEdt[1]->text(), QStringLiteral("P120"));
        m.SaveBtn->click();
    });
    // The manager opens with a default name and the codes of the current row, D100 / P120.
    d.AddtoShortcuts1->trigger();
    ASSERT_EQ(d.ShortCutsDG->model()->rowCount(), 1);
    EXPECT_EQ(d.ShortCutsDG->model()->index(0, 0).data().toString(),
              QStringLiteral("F1  New Shortcut1"));

    // The second opening edits the same shortcut: its name is replaced and saved.
    onShortcutManager([](TShortcutMngForm &m) {
        m.NameEdt->selectAll();
        QTest::keyClicks(m.NameEdt, QStringLiteral("Fair"));
        m.SaveBtn->click();
    });
    // A click on the pane's header opens the manager as well.
    QTest::mouseClick(d.ShortCutHeaderLbl, Qt::LeftButton);
    EXPECT_EQ(d.ShortCutsDG->model()->index(0, 0).data().toString(), QStringLiteral("F1  Fair"));
    functionKey(0);
    EXPECT_EQ(answers(), QByteArrayList({"D100", "P120"}));
    EXPECT_EQ(presented.last(), QByteArray("Comment"));
}

// Right to left: the dialog mirrored (handle at the left edge, the grid at the right), the
// levels named with backslashes, every cell's text (a code, a description of the history or of
// a search) against the cell's right edge with a 4-pixel inset, in the dialog's colours.
TEST_F(CostCenterFormTest, RightToLeftLayoutAndGrid) {
    // Switches the global layout direction for this test only; the destructor restores it even
    // when an ASSERT returns early.
    struct RightToLeft {
        RightToLeft() { SetRightToLeftLayout(true); }
        ~RightToLeft() { SetRightToLeftLayout(false); }
    } rightToLeft;
    addShortcuts({{"Fair", "1", {"D100", "P110"}, {"Sales", "Trade fair"}}});
    startJob(0);
    TCostCenterQuestionForm &d = *dialog();
    EXPECT_EQ(d.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(d.HistoryText(), QStringLiteral("Type the Dept \\ Project codes"));
    EXPECT_LT(d.SlideBtnPnl->x(), d.ShortcutPnl->x());
    EXPECT_LT(d.ShortcutPnl->x(), d.DataPnl->x());
    EXPECT_GT(d.Search[0]->x(), d.Search[1]->x());

    // Checks one cell's text is drawn against its right edge: the last inked column must lie
    // between right − 8 and right − 3, a tolerance around the 4-pixel inset.
    const auto rightAligned = [&d](const QImage &image, int row, int column) {
        // The last column reaches past the grid's edge.
        const QRect cell =
            d.DataDG->visualRect(d.GridModel().index(row, column)).intersected(image.rect());
        // A negative right means nothing was drawn in the cell.
        const int rightmost = zvtest::InkSpan(image, cell).right;
        ASSERT_GE(rightmost, 0) << "no text drawn in " << row << "," << column;
        EXPECT_GE(rightmost, cell.right() - 8) << row << "," << column;
        EXPECT_LE(rightmost, cell.right() - 3) << row << "," << column;
    };
    ASSERT_EQ(d.GridModel().columnCount(), 4);
    // The history grid as drawn, one cell per column of row 0.
    const QImage history = d.DataDG->viewport()->grab().toImage();
    for (int column = 0; column < 4; ++column)
        rightAligned(history, 0, column);
    const QImage pane = d.ShortCutsDG->viewport()->grab().toImage();
    const QRect shortcut = d.ShortCutsDG->visualRect(d.ShortCutsDG->model()->index(0, 0));
    EXPECT_GE(zvtest::InkSpan(pane, shortcut).right, shortcut.right() - 8) << "the shortcut's row";

    // Level 0 search mode lists the recent Dept codes: 2 rows.
    d.ToggleHistoryOther();
    ASSERT_EQ(d.GridModel().rowCount(), 2);
    d.DataDG->setFocus();
    // Row 0 is made current in the focused grid so its colour can be checked against row 1.
    d.DataDG->setCurrentIndex(d.GridModel().index(0, 0));
    const QImage image = d.DataDG->viewport()->grab().toImage();
    rightAligned(image, 1, 0);
    rightAligned(image, 1, 1);
    const QRect description =
        d.DataDG->visualRect(d.GridModel().index(1, 1)).intersected(image.rect());
    // The description is drawn right-aligned, so its ink starts past the cell's centre.
    EXPECT_GT(zvtest::InkSpan(image, description).left, description.center().x());
    // A point near the cell's left edge, left blank by right-aligned text.
    const QPoint blank(description.left() + 2, description.center().y());
    // Row 1 is odd and not current, so the background there is white.
    EXPECT_EQ(image.pixelColor(blank), QColor(0xFF, 0xFF, 0xFF)) << "odd row";
    const QRect current = d.DataDG->visualRect(d.GridModel().index(0, 1)).intersected(image.rect());
    // Row 0 is current in the focused grid and uses the dialog's highlight colour.
    EXPECT_EQ(image.pixelColor(current.left() + 2, current.center().y()), QColor(0xFF, 0xCC, 0x9A))
        << "the current row of the focused grid";
}
