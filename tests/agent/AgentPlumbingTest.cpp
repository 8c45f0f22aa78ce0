// SPDX-License-Identifier: MIT
// The agent's small adaptors: the job section it hands the client, the names it reads from
// cupsd and the bus address, its one-per-user lock, and the watch that sees a socket return.
#include "AgentLock.h"
#include "CupsConnection.h"
#include "JobSection.h"
#include "SocketWatch.h"
#include "SpoolerWatch.h"

#include "TestSupport.h"
#include "ZvSharedSection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QSignalSpy>

#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

TEST(JobSection, TheClientReadsTheJobAndTheAgentItsAnswers) {
    zvtest::Sandbox sandbox;
    const TJobDetails details{"WS1", "ps.example", "Office", "alice", "", "report.pdf", "Q1", 3};
    QString name;
    {
        TJobSection section(42, details);
        TJobSection other(42, details);
        name = section.Name();
        EXPECT_NE(name, other.Name()) << "each job section has a name of its own";
        EXPECT_TRUE(name.startsWith(QStringLiteral("Local\\queriant-agent.job42.")));
        struct stat st {};
        // The section is a POSIX shared-memory object under /dev/shm, reached through
        // zv::posixObjectName of its name, and its mode must be exactly 0600 so that only the
        // owning user can read or write it.
        ASSERT_EQ(::stat(("/dev/shm" + zv::posixObjectName(name)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        TJobDetails read;
        // Opening the section by name, as the client does, and reading it back shows that the
        // agent wrote the job details into it when it was built.
        TMemMappedFile(name).ReadJobDetails(read);
        TJobDetails expected = details;
        expected.ReceivedUserName = QStringLiteral("alice");
        EXPECT_EQ(read.SpoolQueue, expected.SpoolQueue);
        EXPECT_EQ(read.NumPages, 3);
        EXPECT_EQ(read.Document, QStringLiteral("report.pdf"));

        TAnswerRecord none;
        // Before the client has written anything, ReadAnswerRecord returns false instead of
        // handing back an empty record.
        EXPECT_FALSE(section.ReadAnswerRecord(none));
        TMemMappedFile client(name);
        // The four header lines repeat the job's workstation, user, document and page count and
        // are added with 0; the name and value lines that follow are added with 1.
        for (const char *line : {"WS1", "alice", "report.pdf", "3"})
            client.AddRecordLine(QString::fromLatin1(line), 0);
        client.AddRecordLine(QStringLiteral("CC_Static"), 1);
        client.AddRecordLine(QStringLiteral("Dept\rD1"), 1);
        client.WriteRecord();
        TAnswerRecord record;
        // The answer becomes readable from the agent's side only after the client's WriteRecord.
        ASSERT_TRUE(section.ReadAnswerRecord(record));
        EXPECT_EQ(record.Lines.last(), "Dept\rD1");
    }
    // Once the scope has closed, the destructor has removed the shared object, so opening the
    // saved name throws ZvError.
    EXPECT_THROW(zv::ZvSharedSection::open(name), zv::ZvError) << "removed when the job is done";
}

TEST(AgentNames, QueueOfAPrinterUriAndSocketOfABusAddress) {
    const std::pair<const char *, const char *> queues[] = {
        {"ipp://localhost/printers/Office", "Office"},
        {"ipp://print.example:631/classes/Floor2", "Floor2"},
        {"ipp://localhost/printers/With%20Blank", "With Blank"},
        {"ipp://localhost/jobs/12", ""},
        {"", ""},
    };
    // Only names after /printers/ or /classes/ count, with %20 decoded to a blank; a /jobs/ URI or
    // an empty URI gives an empty queue.
    for (const auto &[uri, queue] : queues)
        EXPECT_EQ(QueueFromPrinterUri(QLatin1String(uri)), QLatin1String(queue)) << uri;

    const std::pair<const char *, const char *> addresses[] = {
        {"unix:path=/run/dbus/system_bus_socket", "/run/dbus/system_bus_socket"},
        {"unix:path=/tmp/a%20b/bus,guid=1234", "/tmp/a b/bus"},
        {"tcp:host=localhost,port=1;unix:path=/x/bus", "/x/bus"},
        {"unix:abstract=/tmp/dbus-XYZ", ""},
    };
    // The unix:path entry is found even after a tcp address and a ';'; it ends at ',' and %20 is
    // decoded; an abstract socket has no file in the filesystem, so the result is empty.
    for (const auto &[address, socket] : addresses)
        EXPECT_EQ(TSpoolerWatch::SocketOfAddress(QLatin1String(address)), QLatin1String(socket))
            << address;
}

TEST(AgentLock, ASecondAgentOfTheUserDoesNotGetTheLock) {
    zvtest::Sandbox sandbox;
    // The lock is per user, so pointing XDG_RUNTIME_DIR into the sandbox keeps this test apart
    // from any agent already running for the real user.
    zvtest::ScopedEnv runtime("XDG_RUNTIME_DIR", sandbox.dir().toUtf8());
    TAgentLock first;
    QString holder;
    QString problem;
    ASSERT_TRUE(first.TryAcquire(&holder, &problem)) << problem.toStdString();
    TAgentLock second;
    EXPECT_FALSE(second.TryAcquire(&holder, &problem));
    // Losing to a living holder is not a problem: the problem stays empty and the holder is the
    // winner's pid, which here is this process because both locks live in it.
    EXPECT_TRUE(problem.isEmpty());
    EXPECT_EQ(holder, QString::number(QCoreApplication::applicationPid()));
}

// A daemon binds its socket before it listens: the watch reports the socket once it accepts.
TEST(SocketWatch, ReportsANewSocketOnceItAccepts) {
    zvtest::Sandbox sandbox;
    QDir().mkpath(sandbox.path("run"));
    const QByteArray path = QFile::encodeName(sandbox.path("run/daemon.sock"));
    TSocketWatch watch(QString::fromLocal8Bit(path));
    QSignalSpy appeared(&watch, &TSocketWatch::appeared);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // memcpy copies no terminating NUL; the zeroed sockaddr_un supplies it, which only works while
    // the path is shorter than sun_path.
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    // bind has created the socket file, but connections are refused until listen, so for 300 ms
    // Exists is true, Accepts is false and no signal fires.
    EXPECT_FALSE(appeared.wait(300)) << "reported before it accepts";
    EXPECT_TRUE(watch.Exists());
    EXPECT_FALSE(watch.Accepts());
    ASSERT_EQ(::listen(fd, 4), 0);
    EXPECT_TRUE(appeared.wait(5000));
    // appeared must fire exactly once, not once for the bind and again for the listen.
    EXPECT_EQ(appeared.count(), 1);
    ::close(fd);
}

TEST(SocketWatch, SeesASocketComeAndComeBack) {
    zvtest::Sandbox sandbox;
    const QString path = sandbox.path("run/daemon.sock");
    QDir().mkpath(sandbox.path("run"));
    TSocketWatch watch(path);
    QSignalSpy appeared(&watch, &TSocketWatch::appeared);
    EXPECT_FALSE(watch.Exists());
    // Round 2 can only listen because destroying round 1's QLocalServer removed the socket file;
    // listen would otherwise fail on a path that is in use.
    for (int round = 1; round <= 2; ++round) {
        QLocalServer server;
        ASSERT_TRUE(server.listen(path));
        // The signal may already have arrived before this line, so the count check short-circuits
        // the wait.
        EXPECT_TRUE(appeared.count() == round || appeared.wait(5000));
        EXPECT_EQ(appeared.count(), round);
        EXPECT_TRUE(watch.Exists());
    }
}
