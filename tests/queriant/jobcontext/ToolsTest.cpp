// SPDX-License-Identifier: MIT
// velkor and zvjob run as real processes against real sections.
#include "Fixtures.h"
#include "MemMappedFile.h"
#include "ZvSharedSection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using jobtest::TestSection;

namespace {

// exitCode stays -1 unless the process exited normally, so a crash or a run that never finished
// cannot pass for exit status 0; out holds standard output only.
struct ProgramRun {
    int exitCode = -1;
    QByteArray out;
};

// Starts the named binary from the build's binary folder and waits up to 30 seconds for it.
// Standard error is kept on its own channel and dropped, so a test that checks an error message
// runs QProcess itself.
ProgramRun RunProgram(const QString &program, const QStringList &args) {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QStringLiteral(ZV_BIN_DIR "/") + program, args);
    // This is an EXPECT rather than an ASSERT because gtest's fatal assertions cannot be used in a
    // function that returns a value; the caller's exit-code check then fails as well.
    EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput()};
}

// velkor and zvjob come from the tools folder, which a partial build may leave out.
#ifdef ZV_HAVE_TOOLS
constexpr bool haveTools = true;
#else
// Every test checks this first and skips, so a build without the tools reports skipped tests
// instead of failures.
constexpr bool haveTools = false;
#endif

// Returns the permission bits of the shared memory object behind a section name. It returns 0 when
// the object cannot be opened or examined, and 0 never equals an expected mode such as 0600.
mode_t ObjectMode(const QString &name) {
    const int fd = ::shm_open(zv::posixObjectName(name).constData(), O_RDONLY, 0);
    struct stat st {};
    const int rc = fd >= 0 ? ::fstat(fd, &st) : -1;
    if (fd >= 0)
        ::close(fd);
    // The mask drops the file-type bits, so the result compares directly with a mode like 0600.
    return rc == 0 ? st.st_mode & 0777 : 0;
}

} // namespace

TEST(Velkor, CreatesThePriorJobsSectionOnceAndLeavesItAlone) {
    if (!haveTools)
        GTEST_SKIP() << "built without the tools folder";
    zvtest::Sandbox sandbox;
    const QString name = sandbox.uniqueName("prior");
    // Fatal, because every later step needs the section to exist.
    ASSERT_EQ(RunProgram(QStringLiteral("velkor"), {name}).exitCode, 0);
    ASSERT_TRUE(TestSection::exists(name));
    EXPECT_EQ(ObjectMode(name), mode_t(0600));
    {
        // The section handle goes out of scope at the end of this block, before velkor runs a
        // second time.
        const auto section = zv::ZvSharedSection::open(name);
        // A freshly made section is 16384 zero bytes.
        EXPECT_EQ(QByteArray(section->data(), 16384), QByteArray(16384, '\0'));
        // Writes a marker into the first bytes; if the second run recreated or cleared the
        // section, the marker would be gone at the check below.
        std::memcpy(section->data(), "\x01\x00\x00\x00", 4);
    }
    const ProgramRun second = RunProgram(QStringLiteral("velkor"), {name});
    EXPECT_EQ(second.exitCode, 0);
    // The notice has to reach standard output, the only stream RunProgram keeps.
    EXPECT_TRUE(second.out.contains("already exists"));
    EXPECT_EQ(zv::ZvSharedSection::open(name)->data()[0], '\x01');
    // Shared memory objects outlive the processes that made them, so each test removes its own.
    TestSection::unlink(name);
}

TEST(Velkor, RefusesAPriorJobsSectionAnotherUserMadeFirst) {
    if (!haveTools)
        GTEST_SKIP() << "built without the tools folder";
    // Giving the object to another uid with fchown needs root.
    if (!zvtest::OtherUser::CanCreateUsers())
        GTEST_SKIP() << "needs root to create another local user";
    zvtest::OtherUser other;
    zvtest::Sandbox sandbox;
    const QString name = sandbox.uniqueName("prior");
    // O_EXCL makes the test fail rather than reuse an object that already has this name. The size
    // set next matches what velkor makes, so the owner is the only difference.
    const int fd =
        ::shm_open(zv::posixObjectName(name).constData(), O_RDWR | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 16384), 0);
    ASSERT_EQ(::fchown(fd, other.uid(), other.gid()), 0);
    ::close(fd);
    // Runs velkor directly because the refusal goes to standard error, which RunProgram drops.
    QProcess velkor;
    velkor.start(QStringLiteral(ZV_BIN_DIR "/velkor"), {name});
    ASSERT_TRUE(velkor.waitForFinished(30000));
    EXPECT_EQ(velkor.exitCode(), 1);
    EXPECT_TRUE(velkor.readAllStandardError().contains("belongs to another user (uid " +
                                                       QByteArray::number(other.uid()) + ")"));
    TestSection::unlink(name);
}

class ZvJob : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveTools)
            GTEST_SKIP() << "built without the tools folder";
    }
    // These arguments make zvjob start the test peer as its client and report as JSON. The empty
    // document, the blank in the printer name and the non-ASCII user name check that each value
    // reaches the peer unchanged.
    QStringList JobArgs(const QString &section) const {
        return {QStringLiteral("--queriant"),
                QStringLiteral(ZV_BIN_DIR "/zvjob_test_peer"),
                QStringLiteral("--section"),
                section,
                QStringLiteral("--json"),
                QStringLiteral("--workstation"),
                QStringLiteral("WS-7"),
                QStringLiteral("--print-server"),
                QStringLiteral("omb.example"),
                QStringLiteral("--queue"),
                QStringLiteral("Farbe"),
                QStringLiteral("--user"),
                QStringLiteral("j\u00fcrgen"),
                QStringLiteral("--document"),
                QString(),
                QStringLiteral("--printer"),
                QStringLiteral("P 1"),
                QStringLiteral("--pages"),
                QStringLiteral("42"),
                QStringLiteral("--timeout"),
                QStringLiteral("30")};
    }
    // The peer writes what it received to the file named by ZVJOB_PEER_OUT. A missing or invalid
    // file gives an empty object, and every field check then fails.
    QJsonObject Peer() const {
        return QJsonDocument::fromJson(sandbox.readFile(QStringLiteral("peer.json"))).object();
    }

    zvtest::Sandbox sandbox;
    // Members are initialised in declaration order, so sandbox exists before its path is taken
    // here.
    zvtest::ScopedEnv peerOut{"ZVJOB_PEER_OUT",
                              sandbox.path(QStringLiteral("peer.json")).toLocal8Bit()};
};

TEST_F(ZvJob, TheClientReadsItsJobAndZvJobDecryptsTheClientsRecord) {
    const QString name = sandbox.uniqueName("job");
    const ProgramRun run = RunProgram(QStringLiteral("zvjob"), JobArgs(name));
    // Exit code 1 goes with a returned record; the cancelled job below exits with 0. On failure
    // the output is printed.
    ASSERT_EQ(run.exitCode, 1) << run.out.toStdString();

    const QJsonObject peer = Peer();
    EXPECT_EQ(peer.value("WorkStation").toString(), QStringLiteral("WS-7"));
    EXPECT_EQ(peer.value("OmbrelServer").toString(), QStringLiteral("omb.example"));
    EXPECT_EQ(peer.value("SpoolQueue").toString(), QStringLiteral("Farbe"));
    EXPECT_EQ(peer.value("UserName").toString(), QStringLiteral("j\u00fcrgen"));
    EXPECT_EQ(peer.value("Document").toString(), QString());
    EXPECT_EQ(peer.value("PrinterName").toString(), QStringLiteral("P 1"));
    EXPECT_EQ(peer.value("NumPages").toInt(), 42);

    const QJsonObject report = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(report.value("exitCode").toInt(), 1);
    const QJsonObject record = report.value("answerRecord").toObject();
    // The record starts with the job's workstation, user, empty document and page count. The CR
    // inside one entry stays part of that line and does not split it.
    EXPECT_EQ(record.value("lines").toArray(),
              QJsonArray({"WS-7", QStringLiteral("j\u00fcrgen"), "", "42", "CC_Static",
                          QStringLiteral("Sales\rK\u00f6ln"), "StaticNotifyIP", "127.0.0.1:S0"}));
    EXPECT_EQ(record.value("answers").toArray().at(1).toObject().value("value").toString(),
              QStringLiteral("127.0.0.1:S0"));
    EXPECT_EQ(record.value("trailer").toString(), QString());
    EXPECT_FALSE(TestSection::exists(name)); // zvjob removes its section
}

TEST_F(ZvJob, ACancelledJobHasNoRecord) {
    zvtest::ScopedEnv cancel("ZVJOB_PEER_CANCEL", "1");
    // For a cancelled job zvjob exits with 0 and reports a null record, although the peer still
    // received the whole job.
    const ProgramRun run = RunProgram(QStringLiteral("zvjob"), JobArgs(sandbox.uniqueName("job")));
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    const QJsonObject report = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(report.value("exitCode").toInt(), 0);
    EXPECT_TRUE(report.value("answerRecord").isNull());
    EXPECT_EQ(Peer().value("NumPages").toInt(), 42);
}
