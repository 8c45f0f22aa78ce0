// SPDX-License-Identifier: MIT
#include "TestSupport.h"
#include "ZvNamedEvent.h"
#include "ZvSharedSection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using zv::ZvSectionError;
using zv::ZvSharedSection;

namespace {

// Removes the section when the test ends, whatever happened.
struct Unlinker {
    // Whatever unlink returns is ignored, so a section that is already gone is fine.
    QString name;
    ~Unlinker() { ZvSharedSection::unlink(name); }
};

// Opens by the mapped POSIX name, read-only, and returns its permission bits, or 0 when no such
// object exists.
mode_t objectMode(const QString &name) {
    const int fd = ::shm_open(zv::posixObjectName(name).constData(), O_RDONLY, 0);
    if (fd < 0)
        return 0;
    struct stat st {};
    ::fstat(fd, &st);
    ::close(fd);
    return st.st_mode & 07777;
}

// name labels the generated test, in is the name given, and out is the expected POSIX object name.
struct NameCase {
    const char *name;
    QString in;
    QByteArray out;
};

class SectionName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SectionName, MapsToAPosixName) {
    EXPECT_EQ(zv::posixObjectName(GetParam().in), GetParam().out);
}

// The real uid as decimal text, which appears in every Local name.
const QByteArray kUid = QByteArray::number(::getuid());

// A Global prefix in any case maps to a shared name with no uid, and Local adds the uid; a leading
// slash is added when missing, inner slashes and backslashes become dots, and a leading sem. gains
// an underscore so the name stays clear of the sem. files glibc keeps for named semaphores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SectionName,
    ::testing::Values(
        NameCase{"Global", QStringLiteral("Global\\Zorvant Client Update Trigger"),
                 "/zorvant.Zorvant Client Update Trigger"},
        NameCase{"GlobalAnyCase", QStringLiteral("GLOBAL\\x"), "/zorvant.x"},
        NameCase{"LocalIsPerUser", QStringLiteral("Local\\PopupPriorPrintJobDetailsList"),
                 "/zorvant." + kUid + ".PopupPriorPrintJobDetailsList"},
        NameCase{"PosixNameStays", QStringLiteral("/zvjob.1234"), "/zvjob.1234"},
        NameCase{"PlainName", QStringLiteral("zvjob.1234"), "/zvjob.1234"},
        NameCase{"InnerSeparatorsBecomeDots", QStringLiteral("/a/b\\c"), "/a.b.c"},
        NameCase{"LocalWithInnerBackslash", QStringLiteral("Local\\a\\b"),
                 "/zorvant." + kUid + ".a.b"},
        NameCase{"NeverSemaphoreNamespace", QStringLiteral("sem.x"), "/_sem.x"},
        NameCase{"NeverSemaphoreNamespaceFromSlash", QStringLiteral("/sem.x"), "/_sem.x"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SectionNameNamespace, ReplacesTheProductWordOfGlobalAndLocalNames) {
    // The variable replaces only the first component of Global and Local names; names given in
    // POSIX form are left alone.
    const zvtest::ScopedEnv ns("ZORVANT_OBJECT_NAMESPACE", "zvtest.7");
    EXPECT_EQ(zv::posixObjectName(QStringLiteral("Local\\X")), "/zvtest.7." + kUid + ".X");
    EXPECT_EQ(zv::posixObjectName(QStringLiteral("Global\\X")), "/zvtest.7.X");
    EXPECT_EQ(zv::posixObjectName(QStringLiteral("/zvjob.1")), "/zvjob.1");
    // A value containing a slash is ignored and the default component is used; this ScopedEnv is
    // destroyed before ns.
    const zvtest::ScopedEnv bad("ZORVANT_OBJECT_NAMESPACE", "a/b");
    EXPECT_EQ(zv::posixObjectName(QStringLiteral("Global\\X")), "/zorvant.X");
}

TEST(SharedSection, TwoMappingsShareTheBytesAndTheNameOutlivesThem) {
    zvtest::Sandbox box;
    // The guard unlinks the name even when an assertion ends the test early.
    const Unlinker guard{box.uniqueName(QStringLiteral("share"))};
    bool created = false;
    // Size 0 gives the default of 16,384 bytes, all zero, and created reports that the object is
    // new.
    auto a = ZvSharedSection::create(guard.name, 0, &created);
    EXPECT_TRUE(created);
    EXPECT_EQ(a->size(), 16384);
    EXPECT_EQ(std::count(a->data(), a->data() + a->size(), '\0'), 16384);
    // Writes the last four bytes, offsets 16380 to 16383, which the second mapping must see.
    std::memcpy(a->data() + 16380, "abcd", 4);

    auto b = ZvSharedSection::open(guard.name);
    EXPECT_EQ(QByteArray(b->data() + 16380, 4), QByteArray("abcd"));
    b->data()[0] = 'Z';
    EXPECT_EQ(a->data()[0], 'Z');

    // Dropping both mappings leaves the name in place: create then opens the existing object,
    // reports created as false, and finds the byte written earlier.
    a.reset();
    b.reset();
    auto again = ZvSharedSection::create(guard.name, 0, &created);
    EXPECT_FALSE(created);
    EXPECT_EQ(again->data()[0], 'Z');
    EXPECT_EQ(objectMode(guard.name), 0600u);
}

TEST(SharedSection, OpeningAMissingSectionCarriesTheErrno) {
    zvtest::Sandbox box;
    const QString name = box.uniqueName(QStringLiteral("missing"));
    try {
        ZvSharedSection::open(name);
        FAIL() << "opened a missing section";
    } catch (const ZvSectionError &e) {
        // The error carries its stage and errno, and the message puts the number straight after
        // "Error:" with no space.
        EXPECT_EQ(e.stage(), ZvSectionError::Stage::Open);
        EXPECT_EQ(e.errorCode(), ENOENT);
        EXPECT_EQ(e.message(), QStringLiteral("Failed to open map file. Error:%1").arg(ENOENT));
    }
    // unlink returns false when there is nothing to remove.
    EXPECT_FALSE(ZvSharedSection::unlink(name));

    // After create, unlink returns true, and open then fails again.
    ZvSharedSection::create(name);
    EXPECT_TRUE(ZvSharedSection::unlink(name));
    EXPECT_THROW(ZvSharedSection::open(name), ZvSectionError);
}

// Mapping 16,384 bytes of a shorter object would fault on the first access past its end.
TEST(SharedSection, AShortSectionIsACleanMapError) {
    zvtest::Sandbox box;
    const Unlinker guard{box.uniqueName(QStringLiteral("short"))};
    // Made directly at 4096 bytes, shorter than the 16,384 that open maps.
    const int fd =
        ::shm_open(zv::posixObjectName(guard.name).constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(::ftruncate(fd, 4096), 0);
    ::close(fd);
    try {
        auto s = ZvSharedSection::open(guard.name);
        s->data()[16383] = 1; // would raise SIGBUS
        FAIL() << "mapped a short section";
    } catch (const ZvSectionError &e) {
        // The size check reports its failure as the Map stage with EINVAL.
        EXPECT_EQ(e.stage(), ZvSectionError::Stage::Map);
        EXPECT_EQ(e.message(), QStringLiteral("Failed to map memory file. Error:%1").arg(EINVAL));
    }
    EXPECT_THROW(ZvSharedSection::create(guard.name), ZvSectionError); // exists, still short
}

// Under a 0077 umask, create still gives Global names 0660, other names 0600, and an explicitly
// given mode exactly.
TEST(SharedSection, CreateSetsTheModeWhateverTheUmask) {
    zvtest::Sandbox box;
    // The old umask is put back right after the three creates, so later tests keep their own.
    const mode_t old = ::umask(0077);
    // The pid keeps this Global name apart from concurrent runs.
    const Unlinker global{QStringLiteral("Global\\zvtest.%1.mode").arg(::getpid())};
    const Unlinker local{box.uniqueName(QStringLiteral("mode"))};
    const Unlinker given{box.uniqueName(QStringLiteral("given"))};
    ZvSharedSection::create(global.name);
    ZvSharedSection::create(local.name);
    ZvSharedSection::create(given.name, 0640);
    ::umask(old);
    EXPECT_EQ(objectMode(global.name), 0660u);
    EXPECT_EQ(objectMode(local.name), 0600u);
    EXPECT_EQ(objectMode(given.name), 0640u);
}

// What another local user could have left under a name the programs will open: each is
// refused with the reason, and nothing of ours is written into it.
TEST(SharedSection, ASectionAnotherUserCouldReachIsRefused) {
    if (!zvtest::OtherUser::CanCreateUsers())
        GTEST_SKIP() << "needs root to create another local user";
    zvtest::OtherUser other;
    zvtest::Sandbox box;
    // Two cases are objects owned by another user and two are our own objects that grant group or
    // other bits.
    struct Case {
        const char *name;
        uid_t owner;
        mode_t mode;
        const char *reason;
    } cases[] = {
        {"another user's, open to all", other.uid(), 0666, "belongs to another user"},
        {"another user's, private", other.uid(), 0600, "belongs to another user"},
        {"ours, readable by others", ::geteuid(), 0644, "other users may open it (mode 0644)"},
        {"ours, writable by the group", ::geteuid(), 0620, "other users may open it (mode 0620)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Unlinker guard{box.uniqueName(QStringLiteral("planted"))};
        const QByteArray object = zv::posixObjectName(guard.name);
        const int fd = ::shm_open(object.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ASSERT_EQ(::ftruncate(fd, 16384), 0);
        // The group is the other user's when the owner is, and our own otherwise.
        ASSERT_EQ(::fchown(fd, c.owner, c.owner == other.uid() ? other.gid() : ::getegid()), 0);
        ASSERT_EQ(::fchmod(fd, c.mode), 0);
        ::close(fd);
        // Both open and create must refuse an object already planted under the name.
        for (bool viaCreate : {false, true}) {
            try {
                const auto s = viaCreate ? ZvSharedSection::create(guard.name, 0600)
                                         : ZvSharedSection::open(guard.name);
                FAIL() << "accepted the planted section";
            } catch (const ZvSectionError &e) {
                EXPECT_EQ(e.stage(), ZvSectionError::Stage::Refused);
                // For a foreign owner the message gives that uid instead of the table's reason;
                // for our own objects it gives the mode in octal.
                EXPECT_EQ(e.message(),
                          QStringLiteral("Refused the shared-memory section %1: ")
                                  .arg(QString::fromUtf8(object)) +
                              (c.owner == other.uid()
                                   ? QStringLiteral("it belongs to another user (uid %1)")
                                         .arg(other.uid())
                                   : QString::fromLatin1(c.reason)));
            }
        }
    }
}

// A sparse section on a full /dev/shm has no page behind its first byte: touching it would
// raise SIGBUS. Opening reserves the pages and fails cleanly instead; so does creating.
TEST(SharedSection, AFullDevShmIsAnErrorNotACrash) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a private /dev/shm (a mount namespace)";
    // The lambda runs with a 256 KiB /dev/shm and its return value becomes the exit status; codes
    // 10 to 15 identify the step that failed.
    const int status = zvtest::RunWithPrivateShm(256 * 1024, [] {
        const QString sparse = QStringLiteral("/zvtest.sparse");
        const int fd = ::shm_open("/zvtest.sparse", O_RDWR | O_CREAT | O_EXCL, 0600);
        // ftruncate on a new object allocates no pages, which is what makes the section sparse.
        if (fd < 0 || ::ftruncate(fd, 16384) != 0)
            return 10;
        ::close(fd);
        // Fills the remaining space so that no page can be allocated later.
        zvtest::FillFileSystem(QStringLiteral("/dev/shm"));
        try {
            auto s = ZvSharedSection::open(sparse);
            return s->data()[0] == 0 ? 11 : 12; // reached only without the check
        } catch (const ZvSectionError &e) {
            // open must fail with ENOSPC in the map-stage message rather than return a mapping.
            if (e.message() != QStringLiteral("Failed to map memory file. Error:%1").arg(ENOSPC))
                return 13;
        }
        try {
            ZvSharedSection::create(QStringLiteral("/zvtest.new"));
            return 14;
        } catch (const ZvSectionError &e) {
            // create also fails with ENOSPC, and it must leave no object behind, so unlink has to
            // return false.
            if (e.message() != QStringLiteral("Failed to create map file. Error:%1").arg(ENOSPC) ||
                ZvSharedSection::unlink(QStringLiteral("/zvtest.new")))
                return 15;
        }
        return 0;
    });
    // A SIGBUS would show up here as a signal rather than an exit code.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// glibc maps an existing named semaphore without looking at it: a file too short for one, or
// one another user made, is refused before that.
TEST(NamedEventTrust, AnEventAnotherUserMadeOrThatIsTooShortIsRefused) {
    if (!zvtest::OtherUser::CanCreateUsers())
        GTEST_SKIP() << "needs root to create another local user";
    zvtest::OtherUser other;
    zvtest::Sandbox box;
    const QString name = box.uniqueName(QStringLiteral("event"));
    // The semaphore file is planted directly at /dev/shm/sem. followed by the mapped name without
    // its slash.
    const QByteArray file = "/dev/shm/sem." + zv::posixObjectName(name).mid(1);
    struct Case {
        const char *name;
        bool othersFile;
        off_t size;
        const char *reason;
    } cases[] = {
        {"another user's", true, off_t(sizeof(sem_t)), "it belongs to another user"},
        {"too short", false, 0, "it is too short for an event"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // O_EXCL fails if a file is left over from the previous case, which is why each case
        // unlinks at its end.
        const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ASSERT_EQ(::ftruncate(fd, c.size), 0);
        if (c.othersFile) {
            ASSERT_EQ(::fchown(fd, other.uid(), other.gid()), 0);
        }
        ::close(fd);
        for (bool create : {false, true}) {
            try {
                // Both open and openOrCreate must refuse the planted file.
                const auto event =
                    create ? zv::ZvNamedEvent::openOrCreate(name) : zv::ZvNamedEvent::open(name);
                event->signal(); // would fault on the short file
                FAIL() << "accepted the planted event";
            } catch (const zv::ZvEventError &e) {
                // Only the prefix is checked, with the quoted name and the reason, since the
                // foreign-owner text may continue after it.
                EXPECT_TRUE(e.message().startsWith(QStringLiteral("Refused the event \"%1\": %2")
                                                       .arg(name, QLatin1String(c.reason))))
                    << e.message().toStdString();
            }
        }
        ::unlink(file.constData());
    }
}

} // namespace
