// SPDX-License-Identifier: MIT
#include "PrintJobDetails.h"
#include "AesUse.h"
#include "Fixtures.h"
#include "ZvRegistry.h"
#include "ZvSharedSection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QThread>
#include <QtEndian>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using jobtest::CaptureLog;
using jobtest::TestSection;

namespace {

// Questions are set as a plain field, while answers go through SetLastAnswers and are read back
// through GetLastAnswers.
std::unique_ptr<TPrintJobDetails> Job(const char *server, const char *group, const char *doc,
                                      const char *questions, const char *answers) {
    auto job = std::make_unique<TPrintJobDetails>(server, group, doc);
    job->LastQuestions = questions;
    job->SetLastAnswers(answers);
    return job;
}

// The section image of a list, built with the entry encoder the list itself uses.
QByteArray Image(qint32 numJobs, const std::vector<const TPrintJobDetails *> &jobs) {
    // The image is 16384 zero bytes, so everything after the last entry is zero; tests patch
    // fields in it or plant it as a whole section.
    QByteArray image(16384, '\0');
    TSectionWriter writer(image.data(), image.size());
    writer.WriteInteger(numJobs);
    for (const TPrintJobDetails *job : jobs)
        WritePriorJob(writer, *job);
    return image;
}

} // namespace

class PrintJobListTest : public ::testing::Test {
protected:
    // Saved answers carry an encrypted size, CryptSize, so the AES helper is set up before each
    // test.
    void SetUp() override { TAesUse::Init(); }
    zvtest::Sandbox sandbox;
    CaptureLog log;
};

TEST_F(PrintJobListTest, SavedListLoadsBackAndLookupsUseTheNewestExactMatch) {
    TestSection section(sandbox.uniqueName("prior"));
    {
        TPrintJobList list(section.name());
        list.Add(Job("OMB1", "grpA", "old.doc", "Q1;Q2", "old-secret"));
        list.Add(Job("OMB1", "grpB", "other.doc", "Q9", ""));
        list.Add(Job("OMB1", "grpA", "new.doc", "Q1;Q3", "new-secret"));
        // The response goes only to the newest grpA entry, Item(2); Item(0) keeps 0.
        list.SetPriorJobResponse("OMB1", "grpA", 6);
        list.SavePrintJobs();
    }
    TPrintJobList list(section.name());
    list.LoadPrintJobs();
    ASSERT_EQ(list.Count(), 3);
    EXPECT_TRUE(log.has(QStringLiteral("LoadPrintJobs - NumJobs=3")));
    EXPECT_EQ(list.Item(1).CryptSize(), 16); // empty answers still take one block

    // With two grpA entries on OMB1, the lookup returns the later one at index 2, not the first.
    TPrintJobDetails *found = list.FindPriorPrintJob("OMB1", "grpA");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, &list.Item(2));
    EXPECT_EQ(found->DocName, "new.doc");
    EXPECT_EQ(found->LastUserResponse, 6);
    EXPECT_EQ(list.Item(0).LastUserResponse, 0);
    // JobReceived was stamped when the job was created, so after the save and load it is within a
    // minute of now.
    const QDateTime received = JobTimeToDateTime(found->JobReceived);
    EXPECT_LE(qAbs(received.secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_TRUE(log.has(QStringLiteral("Found the question group")));

    // Server and group names match case-sensitively.
    EXPECT_EQ(list.FindPriorPrintJob("omb1", "grpA"), nullptr);
    EXPECT_EQ(list.FindPriorPrintJob("OMB1", "GRPA"), nullptr);

    QByteArray questions, answers;
    ASSERT_TRUE(list.GetPriorJobLastAnswers("OMB1", "grpA", questions, answers));
    EXPECT_EQ(questions, "Q1;Q3");
    EXPECT_EQ(answers, "new-secret");
    EXPECT_FALSE(list.GetPriorJobLastAnswers("OMB2", "grpA", questions, answers));

    // Only the newest match changes; the older grpA entry keeps its answers. An unknown group
    // changes nothing and logs just the server and group names.
    list.SetPriorJobLastAnswers("OMB1", "grpA", "changed", "Q4");
    EXPECT_EQ(list.Item(2).GetLastAnswers(), "changed");
    EXPECT_EQ(list.Item(0).GetLastAnswers(), "old-secret");
    list.SetPriorJobLastAnswers("OMB1", "grpZ", "lost", "Q5");
    EXPECT_TRUE(log.has(QStringLiteral("SetPriorJobLastAnswers: failed to find the job of server "
                                       "name:[OMB1], question group name:[grpZ]")));
    list.SavePrintJobs();

    // No log line may carry answer text, whether from the first save, the load or the changed
    // answers.
    for (const QString &line : log.lines) {
        EXPECT_FALSE(line.contains(QStringLiteral("secret")) ||
                     line.contains(QStringLiteral("changed")))
            << line.toStdString();
    }
    EXPECT_TRUE(log.has(QStringLiteral("SavePrintJobs - LastAnswers= <Data removed for security "
                                       "reasons>, CryptSize:16")));
}

TEST_F(PrintJobListTest, AListTooLargeForTheSectionFailsAndLeavesItUnchanged) {
    TestSection section(sandbox.uniqueName("prior"));
    {
        TPrintJobList list(section.name());
        list.Add(Job("OMB1", "grpA", "a.doc", "Q1", "x"));
        list.SavePrintJobs();
    }
    const QByteArray before = section.bytes();
    TPrintJobList list(section.name());
    list.LoadPrintJobs();
    // A 16384-byte question text cannot fit in a 16384-byte section along with the count and the
    // first entry, so the save fails.
    list.Add(Job("OMB1", "grpB", "b.doc", QByteArray(16384, 'q').constData(), "y"));
    list.SavePrintJobs();
    EXPECT_TRUE(log.has(QStringLiteral("SavePrintJobs, failed, error:Write past the end of the "
                                       "memory file")));
    // The section equals the earlier save byte for byte, so a failed save leaves neither the new
    // entry nor part of it behind.
    EXPECT_EQ(section.bytes(), before);

    // Saving never creates a missing section; it logs that the section could not be opened.
    TPrintJobList orphan(sandbox.uniqueName("absent"));
    orphan.SavePrintJobs();
    EXPECT_TRUE(
        log.has(QStringLiteral("SavePrintJobs, failed, error:Failed to open map file. Error:2")));
}

TEST_F(PrintJobListTest, ACorruptSectionKeepsTheEntriesReadBeforeTheFault) {
    const auto good = Job("OMB1", "grpA", "a.doc", "Q1", "x");
    auto bad = Job("OMB2", "grpB", "b.doc", "Q2", "y");
    const QByteArray valid = Image(2, {good.get(), bad.get()});
    // Offset of the second entry's CryptSize: everything before it is valid.
    const qsizetype secondCryptSize = 4 + (4 + 5 + 4 + 5 + 4 + 6 + 8 + 4 + 4 + 3 + 4 + 16) +
                                      (4 + 5 + 4 + 5 + 4 + 6 + 8 + 4 + 4 + 3);
    // Confirms the offset lands on the second entry's CryptSize of 16 before the cases overwrite
    // it.
    ASSERT_EQ(qFromLittleEndian<qint32>(valid.constData() + secondCryptSize), 16);

    struct Case {
        const char *name;
        qint32 cryptSize;
        const char *error;
    } cases[] = {
        {"CryptSize beyond the section", 20000, "Read past the end of the memory file"},
        {"negative CryptSize", -1, "Invalid size of the last answers: -1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray image = valid;
        // Overwrites only the second entry's CryptSize in a copy of the image, leaving the first
        // entry intact.
        qToLittleEndian(c.cryptSize, image.data() + secondCryptSize);
        TestSection section(sandbox.uniqueName("corrupt"), image);
        TPrintJobList list(section.name());
        list.LoadPrintJobs();
        // The load keeps the entry it finished before the fault, drops the broken one and logs the
        // reason instead of throwing.
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Item(0).PrintServerName, "OMB1");
        EXPECT_EQ(list.Item(0).GetLastAnswers(), "x");
        EXPECT_TRUE(log.has(QStringLiteral("LoadPrintJobs, error:") + c.error));
    }

    // A section that exists but holds no entries reads NumJobs as 0 and does not go down the
    // missing-section path.
    TestSection empty(sandbox.uniqueName("empty"));
    TPrintJobList list(empty.name());
    list.LoadPrintJobs();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(log.has(QStringLiteral("LoadPrintJobs - NumJobs=0")));
    EXPECT_FALSE(log.mentions(QStringLiteral("MemFile not found")));
}

// Another user made the prior-jobs section under the victim's name before velkor did, to read
// the remembered answers out of it: the list neither takes entries from it nor writes any in.
TEST_F(PrintJobListTest, APriorJobsSectionAnotherUserMadeIsNeitherReadNorWritten) {
    if (!zvtest::OtherUser::CanCreateUsers())
        GTEST_SKIP() << "needs root to create another local user";
    zvtest::OtherUser other;
    const auto planted = Job("OMB1", "grpA", "bait.doc", "Q1", "bait");
    const QString name = sandbox.uniqueName("prior");
    const QByteArray object = zv::posixObjectName(name);
    // O_EXCL ensures this test creates the object itself; it is then handed to the other user with
    // mode 0666, so file permissions alone would let this process read and write it.
    const int fd = ::shm_open(object.constData(), O_RDWR | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(fd, 0);
    const QByteArray image = Image(1, {planted.get()});
    ASSERT_EQ(::write(fd, image.constData(), size_t(image.size())), image.size());
    ASSERT_EQ(::fchown(fd, other.uid(), other.gid()), 0);
    ASSERT_EQ(::fchmod(fd, 0666), 0);
    ::close(fd);
    // The guard removes the object when the test ends, even if a later expectation fails.
    const auto cleanup = qScopeGuard([&] { ::shm_unlink(object.constData()); });

    TPrintJobList list(name);
    list.LoadPrintJobs();
    // The owner check rejects the section on load, so none of the planted entries reach the list.
    EXPECT_EQ(list.Count(), 0);
    const QString refusal = QStringLiteral("Refused the shared-memory section %1: it belongs to "
                                           "another user (uid %2)")
                                .arg(QString::fromUtf8(object))
                                .arg(other.uid());
    EXPECT_TRUE(log.has(QStringLiteral("LoadPrintJobs, error:") + refusal))
        << log.lines.join('\n').toStdString();
    list.Add(Job("OMB1", "grpA", "mine.doc", "Q1", "my-secret"));
    list.SavePrintJobs();
    EXPECT_TRUE(log.has(QStringLiteral("SavePrintJobs, failed, error:") + refusal));
    // The save is refused with the same message, and the section still holds exactly the planted
    // image.
    EXPECT_EQ(TestSection::bytesOf(name), image);
}

// The section velkor made sparse, and a /dev/shm that filled up since: its first page has no
// memory behind it, and reading it would end the client with SIGBUS. The list loads empty
// with the reason logged.
TEST_F(PrintJobListTest, ASparseSectionOnAFullDevShmLoadsEmptyInsteadOfCrashing) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a private /dev/shm (a mount namespace)";
    // The body runs in a child process with its own 256 KiB /dev/shm; its return value becomes the
    // exit status, 10 for a failed setup and 11 for a wrong result.
    const int status = zvtest::RunWithPrivateShm(256 * 1024, [this] {
        const QString name = QStringLiteral("/zvtest.prior");
        const int fd = ::shm_open("/zvtest.prior", O_RDWR | O_CREAT | O_EXCL, 0600);
        // ftruncate sets the size without writing anything, so the section's pages have no storage
        // behind them.
        if (fd < 0 || ::ftruncate(fd, 16384) != 0)
            return 10;
        ::close(fd);
        // Filling /dev/shm leaves no room to back those pages when they are first touched.
        zvtest::FillFileSystem(QStringLiteral("/dev/shm"));
        TPrintJobList list(name);
        list.LoadPrintJobs();
        list.Add(Job("OMB1", "grpA", "a.doc", "Q1", "x"));
        list.SavePrintJobs();
        const QString error = QStringLiteral("Failed to map memory file. Error:%1").arg(ENOSPC);
        // Both load and save must report ENOSPC from mapping rather than die on access, and the
        // in-memory list still holds the added job although the save failed.
        return list.Count() == 1 && log.has(QStringLiteral("LoadPrintJobs, error:") + error) &&
                       log.has(QStringLiteral("SavePrintJobs, failed, error:") + error)
                   ? 0
                   : 11;
    });
    // A child ended by a signal, such as SIGBUS from touching an unbacked page, fails here instead
    // of being read as an exit code.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PrintJobListTest, JobTimeCountsDaysFromTheEndOf1899) {
    // Job time counts days from midnight of 1899-12-30, with the time of day as a fraction:
    // 1900-01-01 is day 2 and 18:00 adds 0.75, giving 2.75; noon on 2000-01-01 gives 36526.5.
    // These fractions are exact in binary, so exact equality holds in both directions.
    const struct {
        QDateTime time;
        double days;
    } cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1900, 1, 1), QTime(18, 0)), 2.75},
        {QDateTime(QDate(2000, 1, 1), QTime(12, 0)), 36526.5},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DateTimeToJobTime(c.time), c.days);
        EXPECT_EQ(JobTimeToDateTime(c.days), c.time);
    }
}

class PriorJobsSectionMissing : public PrintJobListTest {
protected:
    // The list reads this registry value as the install folder in which it looks for bin/velkor
    // when the section is missing.
    void SetPath(const QString &path) {
        zv::ZvRegKey::create(zv::RegRoot::LocalMachine,
                             QStringLiteral("SOFTWARE\\Zorvant\\Installed Components"))
            .writeString(QStringLiteral("Path"), path);
    }
};

TEST_F(PriorJobsSectionMissing, NoInstallPathStartsNothing) {
    // With no install path set, the list logs the missing section and loads empty without trying
    // to start anything.
    TPrintJobList list(sandbox.uniqueName("missing"));
    list.LoadPrintJobs();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(log.has(QStringLiteral("LoadPrintJobs- MemFile not found, create it")));
    EXPECT_FALSE(log.mentions(QStringLiteral("velkor")));
    EXPECT_FALSE(log.mentions(QStringLiteral("Failed to start")));
}

TEST_F(PriorJobsSectionMissing, AnInstallWithoutVelkorLogsTheFailedStart) {
    SetPath(sandbox.dir());
    const QString name = sandbox.uniqueName("missing");
    TPrintJobList list(name);
    list.LoadPrintJobs();
    // The command is the install path, then "/bin/velkor", then the section name as its argument.
    EXPECT_TRUE(log.has("Failed to start:" + sandbox.dir() + "/bin/velkor " + name));
}

TEST_F(PriorJobsSectionMissing, StartsVelkorWhichCreatesTheSectionForLaterRuns) {
#ifndef ZV_HAVE_TOOLS
    GTEST_SKIP() << "built without the tools folder";
#endif
    // The install folder holds bin/velkor as built.
    QDir().mkpath(sandbox.path(QStringLiteral("install/bin")));
    // The built velkor is linked into install/bin, the place the list looks for it.
    ASSERT_TRUE(QFile::link(QStringLiteral(ZV_BIN_DIR "/velkor"),
                            sandbox.path(QStringLiteral("install/bin/velkor"))));
    SetPath(sandbox.path(QStringLiteral("install")));

    const QString name = sandbox.uniqueName("prior");
    TPrintJobList list(name);
    list.LoadPrintJobs();
    // The list waits only briefly on velkor, so this first run still loads empty.
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(log.mentions(QStringLiteral("WaitForSingleObject(ProcessInfo.hProcess, 100 )=")));
    EXPECT_TRUE(log.mentions(QStringLiteral("Start velkor, ExitCode =")));

    QElapsedTimer timer;
    timer.start();
    // velkor creates the section on its own schedule, so the test polls for up to 10 seconds.
    while (!TestSection::exists(name) && timer.elapsed() < 10000)
        QThread::msleep(20);
    log.lines.clear();
    // A later list finds the section velkor made and reads zero jobs from it without taking the
    // missing-section path.
    TPrintJobList later(name);
    later.LoadPrintJobs();
    EXPECT_TRUE(log.has(QStringLiteral("LoadPrintJobs - NumJobs=0")));
    EXPECT_FALSE(log.mentions(QStringLiteral("MemFile not found")));
    // The section is unlinked here because velkor, not a TestSection object, created it.
    TestSection::unlink(name);
}
