// SPDX-License-Identifier: MIT
// The shortcut store: registry layout and round trip, parsing of stored values, list moves,
// naming of new shortcuts and the display text.
#include "ShortCutManager.h"
#include "TestSupport.h"
#include "ZvRegistry.h"

#include <QDir>
#include <QFile>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Returns a handle on the key named by ShortcutsKeyName under the current-user root. The tests use
// it to plant a value before Save and to read back what Save wrote.
zv::ZvRegKey shortcutsKey() {
    return zv::ZvRegKey::create(zv::RegRoot::CurrentUser, QString::fromLatin1(ShortcutsKeyName));
}

// Goes through AddNew, so each shortcut first gets the store's next ID and default name. Name,
// codes and descriptions are then overwritten, so only the ID stays from AddNew.
TShortCutDef *addShortcut(TShortCutManager &store, const QByteArray &name,
                          const QByteArrayList &codes, const QByteArrayList &descriptions) {
    TShortCutDef *s = store.AddNew();
    s->SetName(name);
    s->SetCodes(codes);
    s->SetDescriptions(descriptions);
    return s;
}

} // namespace

TEST(ShortCutStore, SaveRewritesIdsAndLoadReturnsTheSameOrder) {
    zvtest::Sandbox sandbox;
    // A value planted before saving shows that Save leaves only the list's shortcuts in the key,
    // rather than writing beside what was there.
    shortcutsKey().writeString(QStringLiteral("Stale"), QStringLiteral("\"0009\""));
    TShortCutManager store;
    addShortcut(store, "Zeta", {"C1", "C2"}, {"D1", "D2"});
    addShortcut(store, "Alpha", {"A\"1"}, {"Quote, comma"});
    TShortCutDef *third = addShortcut(store, "Mid", {"M1", "M2", "M3"}, {"N1"});
    // Mid swaps with Alpha, so the list reads Zeta, Mid, Alpha. Save then numbers the IDs 0000,
    // 0001, 0002 in that order.
    store.MoveUp(third);
    store.Save();
    // Save clears the modified flag of every shortcut it wrote.
    for (int i = 0; i < store.Count(); ++i)
        EXPECT_FALSE(store.Item(i)->Modified());

    // The key holds exactly the saved shortcuts, the IDs in list order.
    const zv::ZvRegKey key = shortcutsKey();
    EXPECT_EQ(key.valueNames(), QStringList({QStringLiteral("Zeta"), QStringLiteral("Mid"),
                                             QStringLiteral("Alpha")}));
    // Stored form: the quoted ID, then each level's code and description in turn, every item in
    // double quotes and separated by commas.
    EXPECT_EQ(key.readString(QStringLiteral("Zeta")),
              QStringLiteral("\"0000\",\"C1\",\"D1\",\"C2\",\"D2\""));
    // Only as many levels as both lists have.
    EXPECT_EQ(key.readString(QStringLiteral("Mid")), QStringLiteral("\"0001\",\"M1\",\"N1\""));
    // A quote inside an item is doubled, so A"1 is stored as "A""1". A comma inside quotes stays
    // part of the item.
    EXPECT_EQ(key.readString(QStringLiteral("Alpha")),
              QStringLiteral("\"0002\",\"A\"\"1\",\"Quote, comma\""));

    // A second store reads the key afresh, so the round trip does not depend on the first store's
    // memory.
    TShortCutManager loaded;
    loaded.Load();
    ASSERT_EQ(loaded.Count(), 3);
    EXPECT_EQ(loaded.Item(0)->Name(), QByteArray("Zeta"));
    EXPECT_EQ(loaded.Item(0)->Codes(), QByteArrayList({"C1", "C2"}));
    EXPECT_EQ(loaded.Item(1)->ID(), QByteArray("0001"));
    EXPECT_EQ(loaded.Item(2)->Codes(), QByteArrayList({"A\"1"}));
    EXPECT_EQ(loaded.Item(2)->Descriptions(), QByteArrayList({"Quote, comma"}));
    // Shortcuts read from the key start unmodified, unlike a default-constructed TShortCutDef.
    EXPECT_FALSE(loaded.Item(2)->Modified());
}

// On a full disk the message names the cause, not only the key that could not be written.
TEST(ShortCutStore, AFullDiskIsNamedWhenSavingFails) {
    // RunWithSmallFileSystem needs a mount namespace of its own, which only root can make here.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a small file system of its own (a mount namespace)";
    zvtest::Sandbox sandbox;
    const QString dir = sandbox.path(QStringLiteral("full"));
    QDir().mkpath(dir);
    // The lambda's return value is read back with WIFEXITED and WEXITSTATUS. Each way the save can
    // go wrong returns its own nonzero code: 10 for no error, 11 for a wrong first line and 12 for
    // a missing cause. Only 0 passes.
    const int status = zvtest::RunWithSmallFileSystem(dir, 64 * 1024, [&] {
        // The user hive is pointed at a file inside the small file system, so the save has to
        // write to the disk that FillFileSystem has just filled.
        const zvtest::ScopedEnv hive("ZORVANT_USER_REG", QFile::encodeName(dir + "/user.reg"));
        zvtest::FillFileSystem(dir);
        TShortCutManager store;
        addShortcut(store, "Head office", {"D100"}, {"Sales"});
        try {
            store.Save();
            return 10;
        } catch (const zv::ZvError &e) {
            // The message's lines are split on CRLF. The first line names the key that could not
            // be opened and the second gives the system's reason.
            const QStringList lines = e.message().split(QStringLiteral("\r\n"));
            if (lines.value(0) != QStringLiteral("Failed to open read/write registry "
                                                 "HKEY_CURRENT_USER\\SOFTWARE\\Zorvant\\Popup "
                                                 "Client\\shortcuts"))
                return 11;
            return lines.value(1).contains(QStringLiteral("No space left on device")) ? 0 : 12;
        }
    });
    // If the child died from a signal, the assertion reports which one.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ShortCutStore, ParsesStoredValues) {
    struct Case {
        const char *name;
        QString data;
        QByteArray id;
        QByteArrayList codes;
        QByteArrayList descriptions;
    };
    // These cases show that a level may lack its description, which leaves Descriptions one
    // shorter than Codes. They also show that items need not be quoted, and that an ID alone gives
    // empty lists.
    const Case cases[] = {
        {"two levels",
         QStringLiteral("\"0000\",\"C1\",\"D1\",\"C2\",\"D2\""),
         "0000",
         {"C1", "C2"},
         {"D1", "D2"}},
        {"second level without description",
         QStringLiteral("\"0003\",\"C1\",\"D1\",\"C2\""),
         "0003",
         {"C1", "C2"},
         {"D1"}},
        {"unquoted items", QStringLiteral("0001,C1,D1"), "0001", {"C1"}, {"D1"}},
        {"only an ID", QStringLiteral("\"0002\""), "0002", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The name "S" is passed in, but only the ID and the two lists are checked.
        const auto s = ParseShortcut("S", c.data);
        EXPECT_EQ(s->ID(), c.id);
        EXPECT_EQ(s->Codes(), c.codes);
        EXPECT_EQ(s->Descriptions(), c.descriptions);
    }
}

// The sandbox holds no shortcuts key. Load still empties the store of the shortcut added
// beforehand.
TEST(ShortCutStore, MissingKeyGivesAnEmptyStore) {
    zvtest::Sandbox sandbox;
    TShortCutManager store;
    addShortcut(store, "Old", {"C"}, {"D"});
    store.Load();
    EXPECT_EQ(store.Count(), 0);
}

TEST(ShortCutStore, ListOperations) {
    TShortCutManager store;
    TShortCutDef *a = store.AddNew();
    TShortCutDef *b = store.AddNew();
    // New names count from 1 while IDs count from 0000. The third shortcut is named "New
    // Shortcut3" and the second has ID 0001.
    EXPECT_EQ(a->Name(), QByteArray("New Shortcut1"));
    EXPECT_EQ(b->ID(), QByteArray("0001"));
    TShortCutDef *c = store.AddNew();
    EXPECT_EQ(c->Name(), QByteArray("New Shortcut3"));

    // Moving the first item up or the last item down leaves it where it is and returns its index.
    // MoveDown(a) then takes it from 0 to 1, which brings b to the front.
    EXPECT_EQ(store.MoveUp(a), 0);
    EXPECT_EQ(store.MoveDown(c), 2);
    EXPECT_EQ(store.MoveDown(a), 1);
    EXPECT_EQ(store.IndexOf(b), 0);
    store.Remove(b);
    EXPECT_EQ(store.Count(), 2);
    // A pointer that is no longer in the list gives index -1.
    EXPECT_EQ(store.IndexOf(b), -1);
    EXPECT_EQ(store.IndexOf(a), 0);
    store.Clear();
    EXPECT_EQ(store.Count(), 0);
}

TEST(ShortCutDef, ModifiedEmptyAndDisplayText) {
    TShortCutDef s;
    // A default-constructed shortcut counts as both modified and empty.
    EXPECT_TRUE(s.Modified());
    EXPECT_TRUE(s.IsEmpty());
    s.SetName("N");
    s.SetModified(false);
    // Setting the name it already has does not mark the shortcut modified. Only a change does, as
    // the next two lines show.
    s.SetName("N");
    EXPECT_FALSE(s.Modified());
    s.SetName("M");
    EXPECT_TRUE(s.Modified());
    s.SetModified(false);
    s.SetCodes({"A1", "M7"});
    EXPECT_TRUE(s.Modified());
    s.SetDescriptions({"Client A", "Matter"});
    EXPECT_FALSE(s.IsEmpty());
    // Each level shows its code, a space and its description, and the levels are joined with " /
    // ".
    EXPECT_EQ(s.DisplayText(), QStringLiteral("A1 Client A / M7 Matter"));
    SetRightToLeftLayout(true);
    EXPECT_EQ(s.DisplayText(), QStringLiteral("M7 Matter \\ A1 Client A"));
    // The layout flag is global, so it is put back before anything else runs.
    SetRightToLeftLayout(false);
    // Clear empties the name as well as the codes and descriptions.
    s.Clear();
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_TRUE(s.Name().isEmpty());
}
