// SPDX-License-Identifier: MIT
#include "TestSupport.h"
#include "ZvRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using zv::RegRoot;
using zv::RegValue;
using zv::ZvRegKey;

namespace {

const QString kClient = QStringLiteral("SOFTWARE\\Zorvant\\Popup Client");

// Keeps only the permission and special bits (07777), and returns 0 when stat fails, so a missing
// path never matches an expected mode such as 0600.
mode_t fileMode(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// With the user hive pointed into the sandbox, open and remove on a file that does not exist
// report no key instead of throwing.
TEST(Registry, MissingHiveHasNoKeysAndIsCreatedOnFirstWrite) {
    zvtest::Sandbox box;
    zvtest::ScopedEnv user("ZORVANT_USER_REG",
                           box.path(QStringLiteral("cfg/zorvant/user.reg")).toUtf8());
    EXPECT_FALSE(ZvRegKey::open(RegRoot::CurrentUser, kClient));
    EXPECT_FALSE(ZvRegKey::remove(RegRoot::CurrentUser, kClient));
    // Neither the failed open nor the failed remove may leave a hive file behind.
    EXPECT_FALSE(QFileInfo::exists(zv::registryFilePath(RegRoot::CurrentUser)));

    // The file and its directories are checked only after this write, which is where the hive
    // first appears.
    const ZvRegKey k = ZvRegKey::create(RegRoot::CurrentUser, kClient);
    k.writeString(QStringLiteral("Name"), QStringLiteral("v"));
    const QString file = zv::registryFilePath(RegRoot::CurrentUser);
    // The ZORVANT_USER_REG value is used as the hive path unchanged.
    EXPECT_EQ(file, box.path(QStringLiteral("cfg/zorvant/user.reg")));
    // The hive is owner-only, and the directory made for it grants nothing to group or others,
    // which the 0077 mask tests.
    EXPECT_EQ(fileMode(file), 0600u);
    EXPECT_EQ(fileMode(box.path(QStringLiteral("cfg/zorvant"))) & 0077, 0u);
    // Parents of kClient exist implicitly and match in any case: a key that was never created by
    // itself is found under another spelling.
    EXPECT_TRUE(ZvRegKey::open(RegRoot::CurrentUser, QStringLiteral("software\\zorvant")));
    // LocalMachine reads a separate file, so the key written under CurrentUser is absent there.
    EXPECT_FALSE(ZvRegKey::open(RegRoot::LocalMachine, kClient)); // the other hive
}

TEST(Registry, HiveFilesFollowTheEnvironment) {
    zvtest::Sandbox box;
    {
        // An empty value counts as no override; UserClasses resolves to the same file as
        // CurrentUser.
        zvtest::ScopedEnv noOverride("ZORVANT_USER_REG", QByteArray());
        EXPECT_EQ(zv::registryFilePath(RegRoot::UserClasses),
                  box.path(QStringLiteral("config/zorvant/user.reg")));
        // With XDG_CONFIG_HOME empty as well, the path falls back to .config under the home
        // directory.
        zvtest::ScopedEnv noConfig("XDG_CONFIG_HOME", QByteArray());
        EXPECT_EQ(zv::registryFilePath(RegRoot::CurrentUser),
                  box.path(QStringLiteral("home/.config/zorvant/user.reg")));
    }
    // Both user variables are back by now because the inner ScopedEnv objects have been destroyed;
    // without its override the machine hive, shared by ClassesRoot, is a fixed system path.
    zvtest::ScopedEnv noMachine("ZORVANT_MACHINE_REG", QByteArray());
    EXPECT_EQ(zv::registryFilePath(RegRoot::ClassesRoot),
              QStringLiteral("/etc/zorvant/machine.reg"));
}

// Every type is written through one handle and read through a second open under other spellings,
// so lookups of keys and values ignore case.
TEST(Registry, TypedValuesRoundTripThroughTheFile) {
    zvtest::Sandbox box;
    const ZvRegKey k = ZvRegKey::create(RegRoot::LocalMachine, kClient);
    // Backslash, quotes, a newline and a non-ASCII letter all need escaping or encoding in the
    // text file; the exact string must come back.
    k.writeString(QStringLiteral("Text"), QStringLiteral("C:\\a \"b\"\nZ\u00fcrich"));
    // The %HOME% text is stored and read back as given, not expanded.
    k.setValue(QStringLiteral("Expand"), RegValue::expandString(QStringLiteral("%HOME%/x")));
    k.writeDWord(QStringLiteral("Port"), 28203);
    // The explicit length of 3 keeps the leading zero byte, which would otherwise end the literal.
    k.writeBinary(QStringLiteral("Blob"), QByteArray("\x00\x01\xff", 3));
    // A null name addresses the key's default value.
    k.writeString(QString(), QStringLiteral("default"));

    const auto again =
        ZvRegKey::open(RegRoot::LocalMachine, QStringLiteral("software\\ZORVANT\\popup client"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->readString(QStringLiteral("TEXT")),
              QStringLiteral("C:\\a \"b\"\nZ\u00fcrich"));
    EXPECT_EQ(again->readString(QStringLiteral("expand")), QStringLiteral("%HOME%/x"));
    // readString accepts the expand type as well, so value() is used to show that the stored type
    // was kept.
    EXPECT_EQ(again->value(QStringLiteral("Expand"))->type, zv::RegType::ExpandString);
    EXPECT_EQ(again->readDWord(QStringLiteral("port")), 28203u);
    EXPECT_EQ(again->readBinary(QStringLiteral("Blob")), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(again->readString(QString()), QStringLiteral("default"));
    // A value of another type reads as absent.
    EXPECT_FALSE(again->readDWord(QStringLiteral("Text")));
    EXPECT_FALSE(again->readString(QStringLiteral("Port")));
    EXPECT_FALSE(again->readBinary(QStringLiteral("Expand")));
    // A name never written reads as absent in the same way.
    EXPECT_FALSE(again->readString(QStringLiteral("Missing")));
    // Names come back in write order with their first spelling, not sorted; the default value's
    // null name comes last because it was written last.
    EXPECT_EQ(again->valueNames(),
              (QStringList{QStringLiteral("Text"), QStringLiteral("Expand"), QStringLiteral("Port"),
                           QStringLiteral("Blob"), QString()}));
    // Deletion matches the name in any case and returns true only when something was removed, so
    // the second call finds nothing.
    EXPECT_TRUE(again->deleteValue(QStringLiteral("PORT")));
    EXPECT_FALSE(again->deleteValue(QStringLiteral("Port")));
    // The first handle sees the deletion too, so a handle keeps no private copy of the values.
    EXPECT_FALSE(k.readDWord(QStringLiteral("Port")));
}

TEST(Registry, SubkeysEnumerateSortedAndDeleteWithTheirChildren) {
    zvtest::Sandbox box;
    const ZvRegKey k = ZvRegKey::create(RegRoot::CurrentUser, kClient);
    // Names are given in mixed case and out of order to show the sorting below.
    for (const char *name : {"shortcuts", "Log", "server", "LocalPrinters"})
        k.createSubKey(QString::fromLatin1(name));
    // A backslash path creates every missing level in one call; Log already exists, so only Deep
    // and Deeper are new.
    k.createSubKey(QStringLiteral("Log\\Deep\\Deeper")).writeDWord(QStringLiteral("Level"), 3);
    // Only direct children are listed, in sorted order; Deep, a grandchild, does not appear.
    EXPECT_EQ(k.subKeyNames(),
              (QStringList{QStringLiteral("LocalPrinters"), QStringLiteral("Log"),
                           QStringLiteral("server"), QStringLiteral("shortcuts")}));
    EXPECT_TRUE(k.openSubKey(QStringLiteral("LOG\\deep")));
    // Removing Log takes Deep and Deeper with it; a second removal finds nothing and returns
    // false.
    EXPECT_TRUE(k.removeSubKey(QStringLiteral("log")));
    EXPECT_FALSE(k.removeSubKey(QStringLiteral("Log")));
    EXPECT_FALSE(k.openSubKey(QStringLiteral("Log\\Deep\\Deeper")));
    // Three of the four first-level keys remain.
    EXPECT_EQ(k.subKeyNames().size(), 3);

    // A handle on a deleted key reads nothing and writes create the key again.
    const ZvRegKey gone = k.createSubKey(QStringLiteral("Gone"));
    // The key is removed by path while the gone handle still refers to it.
    ASSERT_TRUE(ZvRegKey::remove(RegRoot::CurrentUser, kClient + QStringLiteral("\\Gone")));
    EXPECT_TRUE(gone.valueNames().isEmpty());
    // A write through the stale handle recreates Gone, and k then finds it under a lower-case
    // spelling.
    gone.writeDWord(QStringLiteral("Back"), 1);
    EXPECT_EQ(k.openSubKey(QStringLiteral("gone"))->readDWord(QStringLiteral("back")), 1u);
}

// ClassesRoot is stored as SOFTWARE\Classes in the machine hive and UserClasses as
// Software\Classes in the user hive.
TEST(Registry, ClassesLiveInTheirHivesUnderSoftwareClasses) {
    zvtest::Sandbox box;
    ZvRegKey::create(RegRoot::ClassesRoot, QStringLiteral("Zv.Task\\CLSID"))
        .writeString(QString(), QStringLiteral("{1}"));
    ZvRegKey::create(RegRoot::UserClasses, QStringLiteral("Zv.Mine"))
        .writeDWord(QStringLiteral("X"), 1);
    EXPECT_EQ(
        ZvRegKey::open(RegRoot::LocalMachine, QStringLiteral("SOFTWARE\\Classes\\Zv.Task\\CLSID"))
            ->readString(QString()),
        QStringLiteral("{1}"));
    EXPECT_TRUE(ZvRegKey::open(RegRoot::CurrentUser, QStringLiteral("Software\\Classes\\Zv.Mine")));
    // ClassesRoot reads only the machine hive, so a class written to UserClasses is not visible
    // through it.
    EXPECT_FALSE(ZvRegKey::open(RegRoot::ClassesRoot, QStringLiteral("Zv.Mine")));
    // The file names the full path under the machine root in the section header and writes the
    // default value as @=.
    EXPECT_TRUE(
        box.readFile(QStringLiteral("machine.reg"))
            .contains("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Zv.Task\\CLSID]\n@=\"{1}\"\n"));
}

TEST(Registry, AFileThatDoesNotParseIsNeverOverwritten) {
    zvtest::Sandbox box;
    const QByteArray broken = "Windows Registry Editor Version 5.00\n\n"
                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zorvant]\n"
                              "\"Good\"=\"kept\"\n"
                              "\"Bad\"=dword:xyz\n";
    box.writeFile(QStringLiteral("machine.reg"), broken);
    const QString where = QStringLiteral("Registry file %1, line 5: ").arg(box.machineRegPath());
    try {
        ZvRegKey::create(RegRoot::LocalMachine, QStringLiteral("SOFTWARE\\Zorvant"))
            .writeString(QStringLiteral("New"), QStringLiteral("x"));
        // Reached only if the write did not throw.
        FAIL() << "write succeeded";
    } catch (const zv::ZvRegistryError &e) {
        // Only the prefix is fixed; the text after it is not checked.
        EXPECT_TRUE(e.message().startsWith(where)) << e.what();
    }
    // Remove and open throw as well rather than treating the broken file as empty.
    EXPECT_THROW(ZvRegKey::remove(RegRoot::LocalMachine, QStringLiteral("SOFTWARE\\Zorvant")),
                 zv::ZvRegistryError);
    EXPECT_THROW(ZvRegKey::open(RegRoot::LocalMachine, QStringLiteral("SOFTWARE")),
                 zv::ZvRegistryError);
    // The file is byte-for-byte unchanged, so the Good value is not lost to a rewrite of a partial
    // parse.
    EXPECT_EQ(box.readFile(QStringLiteral("machine.reg")), broken);
}

// Neither a value nor a key name may contain a line break; each attempt throws.
TEST(Registry, NamesThatCannotBeStoredAreRefused) {
    zvtest::Sandbox box;
    const ZvRegKey k = ZvRegKey::create(RegRoot::CurrentUser, QStringLiteral("S"));
    EXPECT_THROW(k.writeDWord(QStringLiteral("two\nlines"), 1), zv::ZvRegistryError);
    EXPECT_THROW(k.createSubKey(QStringLiteral("a\rb")), zv::ZvRegistryError);
    // The failed attempts add no value to the key.
    EXPECT_TRUE(k.valueNames().isEmpty());
}

// Hive files dated well in the past, so reads keep their parse; same-size contents make
// the file's stamp differ only in the part each step changes.
const QByteArray kHeader = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\S]\n";
// Base time for the helpers below; the thread test adds up to 199 seconds to it.
constexpr time_t kOldTime = 1'600'000'000;

// Access and modification times are both set, with zero nanoseconds; a failing ASSERT returns from
// this helper and marks the test failed.
void setMTime(const QString &file, time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
}

// As the registry writes: a new file renamed over the old one.
void replaceHive(const QString &file, const QByteArray &content, time_t when) {
    // The temporary file sits next to the hive, so the rename stays on one file system and the
    // hive gets a new inode.
    const QString tmp = file + QStringLiteral(".new");
    QFile f(tmp);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(content), content.size());
    f.close();
    // The time is set before the rename, so the hive never appears with a fresh stamp.
    setMTime(tmp, when);
    // The rename replaces the directory entry in one step, so a reader opens either the whole old
    // file or the whole new one.
    ASSERT_EQ(::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(file).constData()), 0);
}

// Truncating and writing the same file keeps its inode, so only the size or the time shows the
// change.
void rewriteInPlace(const QString &file, const QByteArray &content, time_t when) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(content), content.size());
    f.close();
    setMTime(file, when);
}

// Yields nullopt when key S is missing, or when the value is absent or not a string.
std::optional<QString> readS(const QString &name) {
    const auto k = ZvRegKey::open(RegRoot::LocalMachine, QStringLiteral("S"));
    return k ? k->readString(name) : std::nullopt;
}

// Each step below changes just one of inode, modification time and size, and every read must
// return the new content.
TEST(Registry, ReadsSeeEveryChangeOfTheFile) {
    zvtest::Sandbox box;
    const QString file = box.machineRegPath();
    // one, two and tri are all three letters, so those files have equal size; four is one byte
    // longer.
    replaceHive(file, kHeader + "\"v\"=\"one\"\n", kOldTime);
    EXPECT_EQ(readS(QStringLiteral("v")), QStringLiteral("one"));

    // Same size and date, new inode.
    replaceHive(file, kHeader + "\"v\"=\"two\"\n", kOldTime);
    EXPECT_EQ(readS(QStringLiteral("v")), QStringLiteral("two"));
    // Same inode and size, another date.
    rewriteInPlace(file, kHeader + "\"v\"=\"tri\"\n", kOldTime + 1);
    EXPECT_EQ(readS(QStringLiteral("v")), QStringLiteral("tri"));
    // Same inode and date, another size.
    rewriteInPlace(file, kHeader + "\"v\"=\"four\"\n", kOldTime + 1);
    EXPECT_EQ(readS(QStringLiteral("v")), QStringLiteral("four"));

    // Another process writing through the registry.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child reports any exception as exit code 3, and _exit skips the destructors and exit
    // handlers it inherited from the test process.
    if (pid == 0) {
        int rc = 0;
        try {
            ZvRegKey::create(RegRoot::LocalMachine, QStringLiteral("S"))
                .writeString(QStringLiteral("v"), QStringLiteral("from child"));
        } catch (...) {
            rc = 3;
        }
        ::_exit(rc);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Exit status 0 means the child's write went through.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readS(QStringLiteral("v")), QStringLiteral("from child"));

    // With the file gone, open finds no key instead of serving the earlier parse.
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_FALSE(ZvRegKey::open(RegRoot::LocalMachine, QStringLiteral("S")));
}

// A parse error is reported on every read, even through a handle opened before the file broke,
// until the file parses again.
TEST(Registry, AFileThatDoesNotParseFailsEveryReadUntilRepaired) {
    zvtest::Sandbox box;
    const QString file = box.machineRegPath();
    replaceHive(file, kHeader + "\"v\"=dword:00000001\n", kOldTime);
    EXPECT_EQ(
        ZvRegKey::open(RegRoot::LocalMachine, QStringLiteral("S"))->readDWord(QStringLiteral("v")),
        1u);
    // This handle stays in use across the break and the repair.
    const auto key = ZvRegKey::open(RegRoot::LocalMachine, QStringLiteral("S"));
    ASSERT_TRUE(key);

    // Size and time match the good file, so only the new inode reveals the change; 0000000x is not
    // hex.
    replaceHive(file, kHeader + "\"v\"=dword:0000000x\n", kOldTime);
    // Two rounds show that the error is not raised once and then replaced by an older good result.
    for (int i = 0; i < 2; ++i) {
        EXPECT_THROW(key->readDWord(QStringLiteral("v")), zv::ZvRegistryError);
        EXPECT_THROW(ZvRegKey::open(RegRoot::LocalMachine, QStringLiteral("S")),
                     zv::ZvRegistryError);
    }
    // After the repair the same handle reads the new value 2.
    replaceHive(file, kHeader + "\"v\"=dword:00000002\n", kOldTime);
    EXPECT_EQ(key->readDWord(QStringLiteral("v")), 2u);
}

// Threads reading one hive while it is rewritten read either version, never anything else.
TEST(Registry, ThreadsReadWhileTheHiveChanges) {
    zvtest::Sandbox box;
    const QString file = box.machineRegPath();
    replaceHive(file, kHeader + "\"v\"=\"aaa\"\n", kOldTime);
    // stop ends the reader loops; bad counts every read other than the two versions, nullopt
    // included.
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop) {
                const auto v = readS(QStringLiteral("v"));
                if (v != QStringLiteral("aaa") && v != QStringLiteral("bbb"))
                    ++bad;
            }
        });
    // i = 0 writes bbb and i = 1 writes aaa, alternating 200 times, each file with a time one
    // second later than the one before.
    for (int i = 0; i < 200; ++i)
        replaceHive(file, kHeader + (i % 2 ? "\"v\"=\"aaa\"\n" : "\"v\"=\"bbb\"\n"), kOldTime + i);
    stop = true;
    for (std::thread &t : readers)
        t.join();
    EXPECT_EQ(bad, 0);
    // The last stamp was kOldTime + 199; this older stamp is still noticed because the inode
    // differs.
    replaceHive(file, kHeader + "\"v\"=\"ccc\"\n", kOldTime);
    EXPECT_EQ(readS(QStringLiteral("v")), QStringLiteral("ccc"));
}

// Several processes write to one hive at once; the lock must keep every write, although
// each writer removes the lock file when it is done.
TEST(Registry, ConcurrentWritersFromSeveralProcessesLoseNothing) {
    zvtest::Sandbox box;
    constexpr int kProcesses = 4;
    constexpr int kWrites = 25;
    // The seed value is counted in the total checked below, hence the +1.
    ZvRegKey::create(RegRoot::CurrentUser, QStringLiteral("Shared"))
        .writeDWord(QStringLiteral("seed"), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int rc = 0;
            try {
                for (int i = 0; i < kWrites; ++i) {
                    // Each iteration is a separate create and write, so each one takes the lock
                    // and rewrites the hive.
                    ZvRegKey::create(RegRoot::CurrentUser, QStringLiteral("Shared"))
                        .writeDWord(QStringLiteral("p%1.%2").arg(p).arg(i), quint32(p * 1000 + i));
                    // create alone must persist the key; each Own key is later expected to have 25
                    // children.
                    ZvRegKey::create(RegRoot::CurrentUser,
                                     QStringLiteral("Own%1\\K%2").arg(p).arg(i));
                }
            } catch (...) {
                rc = 3;
            }
            ::_exit(rc);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const auto shared = ZvRegKey::open(RegRoot::CurrentUser, QStringLiteral("Shared"));
    ASSERT_TRUE(shared);
    // 4 processes times 25 writes plus the seed gives 101 names.
    EXPECT_EQ(shared->valueNames().size(), kProcesses * kWrites + 1);
    for (int p = 0; p < kProcesses; ++p) {
        EXPECT_EQ(ZvRegKey::open(RegRoot::CurrentUser, QStringLiteral("Own%1").arg(p))
                      ->subKeyNames()
                      .size(),
                  kWrites);
        for (int i = 0; i < kWrites; ++i)
            EXPECT_EQ(shared->readDWord(QStringLiteral("p%1.%2").arg(p).arg(i)),
                      quint32(p * 1000 + i));
    }
    // After all the rewrites the hive is still 0600, and once every writer is done no .lock file
    // remains beside it.
    EXPECT_EQ(fileMode(box.userRegPath()), 0600u);
    EXPECT_FALSE(QFileInfo::exists(box.userRegPath() + QStringLiteral(".lock")));
}

} // namespace

TEST(Registry, RewriteReplacesAKeyInOneWrite) {
    zvtest::Sandbox box;
    const QString shortcuts = kClient + QStringLiteral("\\shortcuts");
    // The old key holds the value Gone and the subkey Sub, and its parent holds Keep, which must
    // survive the rewrite.
    const ZvRegKey old = ZvRegKey::create(RegRoot::CurrentUser, shortcuts);
    old.writeString(QStringLiteral("Gone"), QStringLiteral("x"));
    old.createSubKey(QStringLiteral("Sub")).writeDWord(QStringLiteral("D"), 1);
    ZvRegKey::create(RegRoot::CurrentUser, kClient).writeString(QStringLiteral("Keep"), "k");

    const ZvRegKey key = ZvRegKey::rewrite(RegRoot::CurrentUser, shortcuts,
                                           {{QStringLiteral("B"), RegValue::string("2")},
                                            {QStringLiteral("a"), RegValue::string("1")},
                                            {QStringLiteral("A"), RegValue::string("3")}});
    // Exactly the new values in order, a later one of the same name winning; siblings stay.
    EXPECT_EQ(key.valueNames(), QStringList({QStringLiteral("B"), QStringLiteral("a")}));
    // a and A are one name: the first spelling, a, keeps its place in valueNames, and A's value 3
    // is the one stored.
    EXPECT_EQ(key.readString(QStringLiteral("a")), QStringLiteral("3"));
    // The old subkey Sub is gone along with the old values.
    EXPECT_TRUE(key.subKeyNames().isEmpty());
    EXPECT_EQ(ZvRegKey::open(RegRoot::CurrentUser, kClient)->readString(QStringLiteral("Keep")),
              QStringLiteral("k"));

    // A name the hive cannot hold fails before anything is written.
    const QByteArray before = box.readFile(QStringLiteral("user.reg"));
    // The second entry has a line break in its name, so the call throws even though the first
    // entry is valid.
    EXPECT_THROW(ZvRegKey::rewrite(RegRoot::CurrentUser, shortcuts,
                                   {{QStringLiteral("ok"), RegValue::string("1")},
                                    {QStringLiteral("two\nlines"), RegValue::string("2")}}),
                 zv::ZvRegistryError);
    // The hive bytes are unchanged, so the valid entry ok was not written either.
    EXPECT_EQ(box.readFile(QStringLiteral("user.reg")), before);
}

// A program's write into the administrator's hive changes only what it writes: comments, the
// order and spelling of everything else and the file's encoding stay, no header is added for
// parent keys, and no lock file is left beside the hive.
TEST(Registry, AWriteKeepsTheAdministratorsFileAndLeavesNoLockFile) {
    zvtest::Sandbox box;
    const QByteArray shipped = "Windows Registry Editor Version 5.00\n\n"
                               "; Where the programs live.\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zorvant\\Installed Components]\n"
                               "\"Path\"=\"/usr/lib/zorvant\"\n\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zorvant\\Popup Client]\n"
                               "; Seconds a dialog waits.\n"
                               "\"FinishDialogTimeout\"=dword:00000000\n";
    // A hand-written file with comment lines, blank lines and keys whose parents have no sections
    // of their own.
    box.writeFile(QStringLiteral("machine.reg"), shipped);
    ZvRegKey::create(RegRoot::LocalMachine, kClient)
        .writeDWord(QStringLiteral("finishdialogtimeout"), 30);
    // None of this key's parents exist, yet only one section is appended for it.
    ZvRegKey::create(RegRoot::LocalMachine, QStringLiteral("SOFTWARE\\Other\\Core\\Log"))
        .writeDWord(QStringLiteral("Level"), 2);
    // 30 is 0x1e, so only that hex text changes; the new section follows a blank line and ends
    // with another.
    EXPECT_EQ(box.readFile(QStringLiteral("machine.reg")).toStdString(),
              QByteArray(shipped)
                  .replace("dword:00000000", "dword:0000001e")
                  .append("\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other\\Core\\Log]\n"
                          "\"Level\"=dword:00000002\n\n")
                  .toStdString());
    EXPECT_FALSE(QFileInfo::exists(box.path(QStringLiteral("machine.reg.lock"))));
    // No temporary or lock file is left beside the hive; machine.reg is the only match.
    EXPECT_EQ(QDir(box.dir()).entryList({QStringLiteral("machine.reg*")}, QDir::Files),
              QStringList{QStringLiteral("machine.reg")});

    // regedit's UTF-16 file stays UTF-16, its line ends and all.
    QByteArray utf16("\xff\xfe");
    // Builds UTF-16LE by placing a zero byte after each ASCII character, following the ff fe
    // byte-order mark; the QByteArray length excludes the literal's terminator.
    for (char c : QByteArray("Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_CURRENT_USER\\S]\r\n\"A\"=\"1\"\r\n")) {
        utf16.append(c);
        utf16.append('\0');
    }
    box.writeFile(QStringLiteral("user.reg"), utf16);
    ZvRegKey::create(RegRoot::CurrentUser, QStringLiteral("S")).writeString("B", "2");
    // Expected is the original file plus the new value line in the same encoding and with CRLF,
    // added at the end of the S section.
    QByteArray expected = utf16;
    for (char c : QByteArray("\"B\"=\"2\"\r\n")) {
        expected.append(c);
        expected.append('\0');
    }
    // Comparing as hex makes a mismatch print readable bytes.
    EXPECT_EQ(box.readFile(QStringLiteral("user.reg")).toHex().toStdString(),
              expected.toHex().toStdString());
    EXPECT_FALSE(QFileInfo::exists(box.path(QStringLiteral("user.reg.lock"))));
}
