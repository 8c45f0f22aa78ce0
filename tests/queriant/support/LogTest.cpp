// SPDX-License-Identifier: MIT
#include "Log.h"
#include "FileLog.h"
#include "TraceLog.h"

#include "TestSupport.h"
#include "ZvRegistry.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>

#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Keeps what the holder hands it.
class CaptureLog : public TZvLog {
public:
    // Exercises the log holder TClassData end to end with its sinks. It covers filtering by
    // category, kind and level, per-sink prefixes and escaping, nested entries, the process-wide
    // holder and settings read from the sandboxed registry. The file sink TZvFileLog is tested for
    // append, restart, roll-over to ".2", changed names, permissions, threads and event-loop
    // buffering, and the trace sink for standard error. Sinks derive from TZvLog, attach to the
    // holder they are built with, and must detach in their own destructor. Helpers capture
    // standard error and a syslog datagram socket so warnings can be checked.
    explicit CaptureLog(TClassData &holder, bool escape = true)
        : TZvLog(QStringLiteral("Capture"), holder) {
        m_escape = escape;
    }
    ~CaptureLog() override { detach(); }
    void write(const QByteArray &line) override { lines.append(line); }
    QList<QByteArray> lines;
};

class ThrowingLog : public TZvLog {
public:
    // Its write always throws; it is attached first to show that one failing sink does not keep
    // the later ones from their line.
    explicit ThrowingLog(TClassData &holder) : TZvLog(QStringLiteral("Throwing"), holder) {}
    ~ThrowingLog() override { detach(); }
    void write(const QByteArray &) override { throw std::runtime_error("sink failure"); }
};

// A missing file and an empty one both read as empty, which the tests use for "nothing written
// yet".
QByteArray readAll(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// readSettings and readFileName look for a "Log" subkey below this key.
const QString clientKey = QStringLiteral("SOFTWARE\\Zorvant\\Popup Client");

// A datagram socket standing in for /dev/log; keeps every record sent to it.
class SyslogSink {
public:
    explicit SyslogSink(const QString &path) : m_path(path) {
        // A datagram socket, so each record the logger sends arrives as one message.
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
        // A failed bind ends the test with an exception rather than letting it look for records
        // that can never arrive.
        if (::bind(m_fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0)
            throw std::runtime_error("cannot bind the syslog socket");
    }
    ~SyslogSink() { ::close(m_fd); }
    const QString &path() const { return m_path; }
    // Drains the queue without blocking; each recv yields one datagram, and the loop stops at the
    // first call that finds none. Records longer than 4096 bytes are cut short.
    QByteArrayList records() {
        QByteArrayList all;
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            all.append(QByteArray(buffer, n));
        return all;
    }

private:
    QString m_path;
    int m_fd = -1;
};

// Standard error into a file while it lives.
class StderrCapture {
public:
    StderrCapture() {
        // An anonymous in-memory file takes the place of descriptor 2, and the original is kept in
        // m_saved for restore.
        m_fd = ::memfd_create("stderr", MFD_CLOEXEC);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_fd, STDERR_FILENO);
    }
    ~StderrCapture() {
        restore();
        ::close(m_fd);
    }
    // What was written, standard error given back.
    QByteArray take() {
        // Standard error is given back first, so nothing written from here on lands in the
        // capture. pread reads from offset 0, because the writes have moved the file offset to the
        // end. At most 64 KiB is read.
        restore();
        QByteArray bytes(65536, '\0');
        const ssize_t n = ::pread(m_fd, bytes.data(), size_t(bytes.size()), 0);
        // On a read error n is negative and the result is empty.
        bytes.resize(n > 0 ? n : 0);
        return bytes;
    }

private:
    void restore() {
        // After the first restore m_saved is -1, so the destructor does nothing more once take has
        // run.
        if (m_saved < 0)
            return;
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    int m_fd = -1;
    int m_saved = -1;
};

template <typename... Args>
void entry(TClassData &holder, quint32 category, quint32 kind, quint32 level, const char *format,
           const Args &...args) {
    // Wraps each argument in a TLogArg in a fixed array; with no arguments the array is empty.
    const std::array<TLogArg, sizeof...(Args)> list{TLogArg(args)...};
    holder.entry(category, kind, level, format, list);
}

TEST(LogHolder, FiltersByCategoryKindAndLevel) {
    struct Case {
        const char *name;
        quint32 filters, categories, types, level;
        quint32 category, kind, entryLevel;
        bool passes;
    };
    // Filters bit 1 turns on the category check (categories AND category must be nonzero) and bit
    // 2 the kind check against types. The level check always applies, and an entry passes when its
    // level is at most Level. Examples: 0x20001 AND 0x20000 passes, types 7 AND kind 8 is 0 and
    // drops, types 1 AND kind 3 is 1 and passes.
    const std::vector<Case> cases = {
        {"defaults pass general information", 3, 1, 7, 0, 1, 4, 0, true},
        {"defaults drop the data-service category", 3, 1, 7, 0, 0x20000, 4, 0, false},
        {"category filter off", 2, 1, 7, 0, 0x20000, 4, 0, true},
        {"category sharing one bit", 3, 0x20001, 7, 0, 0x20000, 1, 0, true},
        {"debug kind dropped by types 7", 3, 1, 7, 0, 1, 8, 0, false},
        {"kind filter off", 1, 1, 7, 0, 1, 8, 0, true},
        {"combined kind shares a bit", 3, 1, 1, 0, 1, 3, 0, true},
        {"level above Level", 0, 0, 0, 2, 1, 4, 3, false},
        {"level equal to Level", 0, 0, 0, 2, 1, 4, 2, true},
        {"no filters, level 0", 0, 0, 0, 0, 0, 0, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TClassData holder;
        holder.setOptions(0);
        holder.setFilters(c.filters);
        holder.setCategories(c.categories);
        holder.setTypes(c.types);
        holder.setLevel(c.level);
        CaptureLog capture(holder);
        entry(holder, c.category, c.kind, c.entryLevel, "message %d", 1);
        EXPECT_EQ(capture.lines.size(), c.passes ? 1 : 0);
        // passes must agree with what was actually delivered.
        EXPECT_EQ(holder.passes(c.category, c.kind, c.entryLevel), c.passes);
    }
}

TEST(LogHolder, DeliversPrefixedEscapedLinesToEverySinkInOrder) {
    TClassData holder;
    // 0x38: category label, kind letter and source name.
    holder.setOptions(0x38);
    holder.setSourceName(QStringLiteral("Queriant.exe"));
    ThrowingLog throwing(holder);
    CaptureLog escaped(holder);
    CaptureLog raw(holder, false);
    // Each sink built with the holder counts, including the throwing one.
    EXPECT_EQ(holder.sinkCount(), 3);

    entry(holder, 1, 1, 0, "Bad answer from %S:\n%s", QStringLiteral("café"), QByteArray("x"));
    const QByteArray prefix = "[C00001 e Queriant.exe] ";
    ASSERT_EQ(escaped.lines.size(), 1);
    // Only the message part is escaped differently; the prefix is the same for both sinks.
    EXPECT_EQ(escaped.lines[0], prefix + "Bad answer from caf[#233]:[#10]x");
    ASSERT_EQ(raw.lines.size(), 1);
    EXPECT_EQ(raw.lines[0], prefix + "Bad answer from caf\xC3\xA9:\nx");

    // Arguments that do not fit drop the entry without a word.
    entry(holder, 1, 1, 0, "count %d", QStringLiteral("ten"));
    entry(holder, 1, 1, 0, "%s and %s", QStringLiteral("one"));
    // Neither dropped entry reached the sinks: the count is still the first line only.
    EXPECT_EQ(escaped.lines.size(), 1);

    {
        CaptureLog shortLived(holder);
        // The count rises while the scoped sink lives and falls when its destructor detaches it.
        EXPECT_EQ(holder.sinkCount(), 4);
    }
    EXPECT_EQ(holder.sinkCount(), 3);
}

TEST(LogHolder, DatePrefixUsesTheCurrentTime) {
    TClassData holder;
    holder.setOptions(0x01);
    TLogLocaleInfo info;
    info.dateSeparator = QStringLiteral("-");
    info.timeSeparator = QStringLiteral(".");
    holder.setLocaleInfo(info);
    CaptureLog capture(holder);
    // The time is read before the entry, and only day, month and year are compared, so the seconds
    // may differ.
    const QDateTime now = QDateTime::currentDateTime();
    entry(holder, 1, 4, 0, "x");
    ASSERT_EQ(capture.lines.size(), 1);
    // Date parts joined by "-", time parts and the milliseconds by ".", and a two-digit year.
    const QRegularExpression pattern(QStringLiteral(
        "^\\[(\\d\\d)-(\\w\\w\\w)-(\\d\\d) \\d\\d\\.\\d\\d\\.\\d\\d\\.\\d\\d\\d\\] x$"));
    const QRegularExpressionMatch m = pattern.match(QString::fromUtf8(capture.lines[0]));
    ASSERT_TRUE(m.hasMatch()) << capture.lines[0].toStdString();
    EXPECT_EQ(m.captured(1).toInt(), now.date().day());
    // The month name comes from the holder's locale info at month minus one.
    EXPECT_EQ(m.captured(2), info.monthAbbreviations[size_t(now.date().month() - 1)]);
    EXPECT_EQ(m.captured(3).toInt(), now.date().year() % 100);
}

TEST(LogHolder, PrefixTextInAndBeyondLatin1) {
    struct Case {
        QString sourceName;
        QString month;
        QString dateSeparator;
        QString timeSeparator;
    };
    // Each case puts a character beyond Latin-1 in another field (source name, month, date
    // separator), except the first two, which stay within Latin-1. Both sinks must still get the
    // right line.
    const std::vector<Case> cases = {
        {QStringLiteral("Queriant.exe"), QStringLiteral("Mär"), QStringLiteral("."), ":"},
        {QStringLiteral("Klient©"), QStringLiteral("Aug"), QStringLiteral("/"),
         QStringLiteral("·")},
        {QStringLiteral("Клиент"), QStringLiteral("Aug"), QStringLiteral("/"), ":"},
        {QStringLiteral("Queriant.exe"), QStringLiteral("сен"), QStringLiteral("/"), ":"},
        {QStringLiteral("Queriant.exe"), QStringLiteral("8月"), QStringLiteral("年"), ":"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sourceName.toStdString() + " " + c.month.toStdString());
        TClassData holder;
        holder.setOptions(0x21);
        holder.setSourceName(c.sourceName);
        TLogLocaleInfo info;
        // All twelve months get the same name, so the expected line does not depend on the current
        // month.
        info.monthAbbreviations.fill(c.month);
        info.dateSeparator = c.dateSeparator;
        info.timeSeparator = c.timeSeparator;
        holder.setLocaleInfo(info);
        CaptureLog escaped(holder);
        CaptureLog raw(holder, false);
        entry(holder, 1, 4, 0, "%s|%s", "x", QStringLiteral("é"));
        // The line as the UTF-16 formatter and escaping build it, with the time it shows.
        auto pattern = [&](auto encode) {
            const QString esc = QStringLiteral("(\\d\\d)");
            const auto text = [&](const QString &t) {
                return QRegularExpression::escape(QString::fromUtf8(encode(t)));
            };
            // Literal parts are encoded the way the sink encodes them, then read back and
            // regex-escaped. The two-digit date and time fields match any digits, so the current
            // time does not matter.
            return QRegularExpression(
                "^\\[" + esc + text(c.dateSeparator + c.month + c.dateSeparator) + esc + " " + esc +
                text(c.timeSeparator) + esc + text(c.timeSeparator) + esc + text(c.timeSeparator) +
                "\\d\\d\\d" + text(" " + c.sourceName + "] x|é") + "$");
        };
        const auto escape = [](const QString &t) { return LogEscape(t); };
        const auto utf8 = [](const QString &t) { return t.toUtf8(); };
        ASSERT_EQ(escaped.lines.size(), 1);
        ASSERT_EQ(raw.lines.size(), 1);
        EXPECT_TRUE(pattern(escape).match(QString::fromUtf8(escaped.lines[0])).hasMatch())
            << escaped.lines[0].toStdString();
        EXPECT_TRUE(pattern(utf8).match(QString::fromUtf8(raw.lines[0])).hasMatch())
            << raw.lines[0].toStdString();
    }
}

TEST(LogHolder, PrefixFollowsSettingChangesBetweenEntries) {
    TClassData holder;
    holder.setOptions(0x38);
    holder.setSourceName(QStringLiteral("A"));
    CaptureLog capture(holder);
    // A changed setting takes effect from the next entry on, with no re-attaching of sinks.
    entry(holder, 1, 4, 0, "1");
    holder.setSourceName(QStringLiteral("B"));
    entry(holder, 1, 4, 0, "2");
    // 0x18 drops the source name from the prefix.
    holder.setOptions(0x18);
    entry(holder, 1, 4, 0, "3");
    // With only 0x20 set, the prefix is "[ " plus the name, and Ā (256) is escaped as [#256].
    holder.setSourceName(QStringLiteral("Ā"));
    holder.setOptions(0x20);
    entry(holder, 1, 4, 0, "4");
    const QList<QByteArray> expected = {"[C00001 i A] 1", "[C00001 i B] 2", "[C00001 i] 3",
                                        "[ [#256]] 4"};
    EXPECT_EQ(capture.lines, expected);
}

// Logs to another holder while it takes a line, as a sink may through the process holder.
class LoggingLog : public TZvLog {
public:
    LoggingLog(TClassData &holder, TClassData &other)
        : TZvLog(QStringLiteral("Logging"), holder), m_other(other) {}
    ~LoggingLog() override { detach(); }
    // Logs to the other holder while the outer holder is still delivering its line.
    void write(const QByteArray &line) override {
        lines.append(line);
        entry(m_other, 1, 4, 0, "nested %s", QStringLiteral("entr\u00E9e"));
    }
    QList<QByteArray> lines;

private:
    TClassData &m_other;
};

// The sinks attached after the logging sink must still get the outer text, and the inner holder's
// sink only the nested one.
TEST(LogHolder, EntryFromInsideASinkLeavesTheOuterLineWhole) {
    TClassData outer;
    TClassData inner;
    outer.setOptions(0);
    inner.setOptions(0);
    LoggingLog logging(outer, inner);
    CaptureLog escaped(outer);
    CaptureLog raw(outer, false);
    CaptureLog nested(inner);
    entry(outer, 1, 4, 0, "outer %s", QStringLiteral("caf\u00E9"));
    EXPECT_EQ(logging.lines, QList<QByteArray>{"outer caf[#233]"});
    EXPECT_EQ(escaped.lines, QList<QByteArray>{"outer caf[#233]"});
    EXPECT_EQ(raw.lines, QList<QByteArray>{"outer caf\xC3\xA9"});
    EXPECT_EQ(nested.lines, QList<QByteArray>{"nested entr[#233]e"});
}

TEST(LogEntryPoints, UseTheProcessHolder) {
    // The process holder is shared by the whole test run, so options and categories are saved here
    // and restored at the end.
    TClassData &holder = TClassData::instance();
    const quint32 oldOptions = holder.options();
    const quint32 oldCategories = holder.categories();
    holder.setOptions(0x18);
    // lcZvCom is enabled so its entries pass the category filter.
    holder.setCategories(lcGeneral | lcZvCom);
    {
        CaptureLog capture(holder);
        // Without a category the entry points use lcGeneral (C00001). The debug entry is dropped
        // by the default types, and the last LogInfo by its mismatched argument.
        LogInfo("Commandline parameter count: %D", 1);
        LogError("Failed: %S", QStringLiteral("time-out"));
        LogError(lcZvCom, "Socket error %d", 10061);
        LogInfo(lcZvCom, "Connected to %s", "db01");
        LogEntry(lcGeneral, lkWarning, 0, "Warning %.2f", 1.5);
        LogEntry(lcGeneral, lkDebug, 0, "dropped by Types");
        LogInfo("dropped: %d", "not a number");
        const QList<QByteArray> expected = {
            "[C00001 i] Commandline parameter count: 1",
            "[C00001 e] Failed: time-out",
            "[CZvCom e] Socket error 10061",
            "[CZvCom i] Connected to db01",
            "[C00001 w] Warning 1.50",
        };
        EXPECT_EQ(capture.lines, expected);
    }
    holder.setOptions(oldOptions);
    holder.setCategories(oldCategories);
}

class LogSettings : public ::testing::Test {
protected:
    zvtest::Sandbox sandbox;
    // Each test gets its own sandbox and a fresh holder.
    TClassData holder;

    zv::ZvRegKey logKey() {
        return zv::ZvRegKey::create(zv::RegRoot::LocalMachine, clientKey + QStringLiteral("\\Log"));
    }
    void clientSetup() {
        // The default options are 0x01, so this makes 0x21, the value the tests expect to stay
        // when nothing overrides it.
        holder.setOptions(holder.options() | 0x20);
        holder.setSourceName(QStringLiteral("Queriant.exe"));
    }
};

TEST_F(LogSettings, WithoutLogKeyNothingChanges) {
    zv::ZvRegKey::create(zv::RegRoot::LocalMachine, clientKey);
    clientSetup();
    holder.setMaxFileSize(5);
    // The client key exists but has no Log subkey: no setting changes and no file name is read.
    holder.readSettings(zv::RegRoot::LocalMachine, clientKey);
    EXPECT_EQ(holder.options(), 0x21u);
    EXPECT_EQ(holder.sourceName(), QStringLiteral("Queriant.exe"));
    EXPECT_EQ(holder.maxFileSize(), 5u);
    EXPECT_EQ(holder.readFileName(zv::RegRoot::LocalMachine, clientKey), QString());

    // No hive at all behaves the same.
    holder.readSettings(zv::RegRoot::CurrentUser, clientKey);
    EXPECT_EQ(holder.sourceName(), QStringLiteral("Queriant.exe"));
}

TEST_F(LogSettings, EmptyLogKeyClearsSourceNameAndSizeOnly) {
    // Creates an empty Log subkey.
    logKey();
    clientSetup();
    holder.setFilters(1);
    holder.setMaxFileSize(5);
    // An empty Log key clears the source name and the size limit, while filters, categories,
    // types, level and options keep their values.
    holder.readSettings(zv::RegRoot::LocalMachine, clientKey);
    EXPECT_EQ(holder.sourceName(), QString());
    EXPECT_EQ(holder.maxFileSize(), 0u);
    EXPECT_EQ(holder.filters(), 1u);
    EXPECT_EQ(holder.categories(), 1u);
    EXPECT_EQ(holder.types(), 7u);
    EXPECT_EQ(holder.level(), 0u);
    EXPECT_EQ(holder.options(), 0x21u);
}

TEST_F(LogSettings, ValuesReplaceTheSettings) {
    const zv::ZvRegKey key = logKey();
    key.writeString("SourceName", "Popup");
    key.writeDWord("Filters", 1);
    key.writeDWord("Categories", 0x20001);
    key.writeDWord("Types", 3);
    key.writeDWord("Level", 5);
    key.writeDWord("MaxFileSize", 3);
    key.writeDWord("Options", 0x18);
    key.writeString("Filename", "/var/log/zorvant/client.log");
    clientSetup();
    // A trailing backslash on the key is not doubled.
    holder.readSettings(zv::RegRoot::LocalMachine, clientKey + QLatin1Char('\\'));
    EXPECT_EQ(holder.sourceName(), QStringLiteral("Popup"));
    EXPECT_EQ(holder.filters(), 1u);
    EXPECT_EQ(holder.categories(), 0x20001u);
    EXPECT_EQ(holder.types(), 3u);
    EXPECT_EQ(holder.level(), 5u);
    // MaxFileSize is stored in MiB: 3 becomes 3 × 1048576 bytes.
    EXPECT_EQ(holder.maxFileSize(), 3u * 1048576u);
    EXPECT_EQ(holder.options(), 0x18u);
    EXPECT_EQ(holder.readFileName(zv::RegRoot::LocalMachine, clientKey),
              QStringLiteral("/var/log/zorvant/client.log"));

    // The registry's Options decide whether the source name shows.
    CaptureLog capture(holder);
    entry(holder, 1, 4, 0, "hello");
    // The Options value 0x18 from the registry replaced the 0x21 from clientSetup, so no source
    // name shows.
    EXPECT_EQ(capture.lines, QList<QByteArray>{"[C00001 i] hello"});

    key.writeDWord("MaxFileSize", 4096);
    holder.readSettings(zv::RegRoot::LocalMachine, clientKey);
    // 4096 MiB is 2^32 bytes, one more than quint32 can hold, so the expected value is computed in
    // 64 bits.
    EXPECT_EQ(holder.maxFileSize(), 4096ull * 1048576u);
}

TEST_F(LogSettings, ValuesOfAnotherType) {
    const zv::ZvRegKey key = logKey();
    key.writeDWord("SourceName", 1);
    key.writeString("Filters", "0");
    key.writeString("Categories", "0");
    key.writeBinary("Types", QByteArray(4, '\0'));
    key.writeString("Level", "9");
    key.writeString("MaxFileSize", "1");
    key.writeString("Options", "0");
    key.writeDWord("Filename", 7);
    clientSetup();
    holder.setMaxFileSize(5);
    // Values of the wrong type: a DWORD SourceName leaves the name as it was, a string MaxFileSize
    // resets the limit to 0, the other numbers keep their defaults, and a DWORD Filename reads as
    // no name.
    holder.readSettings(zv::RegRoot::LocalMachine, clientKey);
    EXPECT_EQ(holder.sourceName(), QStringLiteral("Queriant.exe"));
    EXPECT_EQ(holder.filters(), 3u);
    EXPECT_EQ(holder.categories(), 1u);
    EXPECT_EQ(holder.types(), 7u);
    EXPECT_EQ(holder.level(), 0u);
    EXPECT_EQ(holder.maxFileSize(), 0u);
    EXPECT_EQ(holder.options(), 0x21u);
    EXPECT_EQ(holder.readFileName(zv::RegRoot::LocalMachine, clientKey), QString());
}

TEST_F(LogSettings, UnreadableHiveChangesNothing) {
    sandbox.writeFile("machine.reg", "this is not a registry file\n[broken");
    clientSetup();
    // A hive file that cannot be parsed leaves every setting as it was.
    holder.readSettings(zv::RegRoot::LocalMachine, clientKey);
    EXPECT_EQ(holder.sourceName(), QStringLiteral("Queriant.exe"));
    EXPECT_EQ(holder.readFileName(zv::RegRoot::LocalMachine, clientKey), QString());
}

class FileLogTest : public ::testing::Test {
protected:
    zvtest::Sandbox sandbox;
    TClassData holder;
    void SetUp() override { holder.setOptions(0); }
    // The text goes in as a %s argument, so a % in it is never read as a conversion.
    void log(const char *text) { entry(holder, 1, 4, 0, "%s", text); }
};

TEST_F(FileLogTest, AppendsLinesWithCrLf) {
    const QString path = sandbox.writeFile("client.log", "old\r\n");
    {
        // Without restart, the existing content stays and new lines go after it.
        TZvFileLog file(path, false, holder);
        EXPECT_EQ(file.name(), path);
        log("first");
        EXPECT_TRUE(file.isOpen());
        log("caf\xC3\xA9\n");
        log("\xC2\xA9\x7F");
        log("\xE2\x82\xAC\t");
        // Another writer of the same file is not shut out, and our next line goes after its.
        QFile other(path);
        ASSERT_TRUE(other.open(QIODevice::Append));
        other.write("other\r\n");
        other.close();
        log("last");
    }
    EXPECT_EQ(readAll(path), "old\r\nfirst\r\ncaf[#233][#10]\r\n\xC2\xA9[#127]\r\n[#8364][#9]\r\n"
                             "other\r\nlast\r\n");
}

TEST_F(FileLogTest, RestartEmptiesTheFileOnOpen) {
    const QString path = sandbox.writeFile("client.log", "old\r\n");
    {
        // With restart, the file is emptied when it is opened.
        TZvFileLog file(path, true, holder);
        log("new");
    }
    EXPECT_EQ(readAll(path), "new\r\n");
}

TEST_F(FileLogTest, RollsOverToDotTwoAtTheSizeLimit) {
    const QString path = sandbox.path("client.log");
    const QString old = path + ".2";
    // Once the file reaches the limit, it is closed and renamed to ".2", replacing an older ".2";
    // the next line opens a new file.
    holder.setMaxFileSize(20);
    TZvFileLog file(path, false, holder);
    log("line one"); // 10 bytes with CR LF
    EXPECT_EQ(readAll(path), "line one\r\n");
    log("line two"); // 20: at the limit
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(readAll(old), "line one\r\nline two\r\n");
    // 25 bytes on its own exceed the limit, so this line is written and rolled over at once, and
    // the older ".2" is lost.
    log("line three, long enough"); // alone over the limit
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(readAll(old), "line three, long enough\r\n");
    log("four");
    EXPECT_EQ(readAll(path), "four\r\n");
    // Only the live file and its ".2" ever exist.
    EXPECT_EQ(QDir(sandbox.dir()).entryList({"client*"}, QDir::Files).size(), 2);
}

TEST_F(FileLogTest, MaxFileSizeFromTheRegistryIsInMebibytes) {
    zv::ZvRegKey::create(zv::RegRoot::LocalMachine, clientKey + "\\Log")
        .writeDWord("MaxFileSize", 1);
    holder.readSettings(zv::RegRoot::LocalMachine, clientKey);
    const QString path = sandbox.path("client.log");
    TZvFileLog file(path, false, holder);
    // 1022 bytes plus CR LF make 1024 per line.
    const QByteArray line(1022, 'x'); // 1024 bytes a line with CR LF
    for (int i = 0; i < 1023; ++i)
        entry(holder, 1, 4, 0, "%s", line);
    // 1023 lines make 1047552 bytes, still under the 1048576-byte limit.
    EXPECT_EQ(QFileInfo(path).size(), 1023 * 1024);
    EXPECT_FALSE(QFileInfo::exists(path + ".2"));
    entry(holder, 1, 4, 0, "%s", line);
    EXPECT_FALSE(QFileInfo::exists(path));
    // The 1024th line brings the size to exactly 1048576, which triggers the roll-over.
    EXPECT_EQ(QFileInfo(path + ".2").size(), 1048576);
}

// A log file that cannot be written is tried under twenty changed names once; then the
// administrator is told, once, on standard error and in the system log, and no later line
// tries again.
TEST_F(FileLogTest, AnUnwritableLogWarnsOnceAndTurnsFileLoggingOff) {
    // The parent of the log is a regular file, so no open can succeed (not even as root).
    const QString blocker = sandbox.writeFile("blocker.d", "not a folder");
    // The parent is a regular file, so every open fails with "Not a directory".
    const QString path = blocker + "/client.log";
    SyslogSink syslog(sandbox.path("log.sock"));
    // Points the logger's system-log output at the test socket while this object lives.
    const zvtest::ScopedEnv socket("ZORVANT_SYSLOG_SOCKET", syslog.path().toLocal8Bit());
    StderrCapture stderrLines;
    TZvFileLog file(path, false, holder);
    log("lost");
    EXPECT_FALSE(file.isOpen());
    EXPECT_TRUE(file.isOff());
    // Each failed try inserts the next count into the name already changed, so after twenty tries
    // the name holds 1 through 20 in a row.
    const QString digits = QStringLiteral("1234567891011121314151617181920");
    EXPECT_EQ(file.path(), blocker + "/client" + digits + ".log");
    log("lost too");
    log("and this");
    // Once file logging is off, later lines try no new names.
    EXPECT_EQ(file.path(), blocker + "/client" + digits + ".log");
    const QString warning = QStringLiteral("The log file %1 cannot be written (Not a directory); "
                                           "logging to a file is off for this run")
                                .arg(path);
    // Exactly one line on standard error; the warning names the path as first given, not the
    // changed one.
    EXPECT_EQ(stderrLines.take(), "queriant: " + warning.toUtf8() + "\n");
    const QByteArrayList records = syslog.records();
    ASSERT_EQ(records.size(), 1);
    // PRI 12 is facility user (1) × 8 plus severity warning (4).
    EXPECT_TRUE(records[0].startsWith("<12>")); // user facility, warning
    EXPECT_TRUE(records[0].endsWith("]: " + warning.toUtf8())) << records[0].toStdString();
}

// In a log folder every user who prints may write to, another user's link or file in place of
// the log is not used: the next numbered name is. Files are made for their user alone.
TEST_F(FileLogTest, ALinkOrAnotherUsersFileInThePlaceOfTheLogIsPassedOver) {
    const QString target = sandbox.writeFile("bashrc", "export PATH=/usr/bin\n");
    // A link to another file stands where the log would be.
    ASSERT_TRUE(QFile::link(target, sandbox.path("client.log")));
    const QString path = sandbox.path("client.log");
    {
        // With umask 0, the 0600 mode checked below comes from the log itself and not from the
        // process mask.
        const mode_t old = ::umask(0);
        TZvFileLog file(path, false, holder);
        log("mine");
        ::umask(old);
        // The link is passed over and the first numbered name is used.
        EXPECT_EQ(file.path(), sandbox.path("client1.log"));
    }
    EXPECT_EQ(readAll(target), "export PATH=/usr/bin\n");
    EXPECT_EQ(readAll(sandbox.path("client1.log")), "mine\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(sandbox.path("client1.log")).constData(), &st), 0);
    // Only the owner may read and write the new file.
    EXPECT_EQ(st.st_mode & 0777, 0600u); // whatever the umask
    // An own log an older client left readable to all is closed to others.
    ::chmod(QFile::encodeName(sandbox.path("client1.log")).constData(), 0644);
    {
        // Opening an own file that others could read sets its mode back to 0600.
        TZvFileLog file(path, false, holder);
        log("again");
    }
    ASSERT_EQ(::stat(QFile::encodeName(sandbox.path("client1.log")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The rest needs a second local user, which only root can create.
    if (!zvtest::OtherUser::CanCreateUsers())
        GTEST_SKIP() << "needs root to create another local user";
    zvtest::OtherUser other;
    // Another user's log under the name comes before ours.
    const QString shared = sandbox.path("shared.log");
    sandbox.writeFile("shared.log", "theirs\r\n");
    // The file belongs to the other user and anyone may write to it, yet it is still passed over.
    ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), other.uid(), other.gid()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0666), 0);
    {
        TZvFileLog file(shared, false, holder);
        log("ours");
        EXPECT_EQ(file.path(), sandbox.path("shared1.log"));
    }
    EXPECT_EQ(readAll(shared), "theirs\r\n");
    EXPECT_EQ(readAll(sandbox.path("shared1.log")), "ours\r\n");
}

TEST_F(FileLogTest, ChangedPathStaysForLaterOpens) {
    // Folders where the files should be: the first two attempts fail.
    QDir(sandbox.dir()).mkpath("client.log");
    QDir(sandbox.dir()).mkpath("client1.log");
    const QString path = sandbox.path("client.log");
    const QString used = sandbox.path("client12.log");
    // "one line" plus CR LF is 10 bytes, which is the limit.
    holder.setMaxFileSize(10);
    TZvFileLog file(path, false, holder);
    log("one line"); // rolls over at once
    EXPECT_EQ(file.path(), used);
    // The roll-over kept the changed name: its ".2" is next to client12.log.
    EXPECT_EQ(readAll(used + ".2"), "one line\r\n");
    log("two");
    // The reopen after the roll-over uses the changed name, not the one first given.
    EXPECT_EQ(readAll(used), "two\r\n");
}

TEST_F(FileLogTest, LinesFromTwoThreadsDoNotInterleave) {
    const QString path = sandbox.path("threads.log");
    TZvFileLog file(path, false, holder);
    constexpr int perThread = 2000;
    const QByteArray a(300, 'a');
    const QByteArray b(300, 'b');
    // Each line carries its thread's text and a counter. Lines stay in order per thread and must
    // never mix.
    auto run = [&](const QByteArray &text) {
        for (int i = 0; i < perThread; ++i)
            entry(holder, 1, 4, 0, "%s %d", text, i);
    };
    std::thread t1(run, a);
    std::thread t2(run, b);
    t1.join();
    t2.join();
    QList<QByteArray> lines = readAll(path).split('\n');
    // The final newline leaves an empty last piece after the split.
    ASSERT_EQ(lines.takeLast(), QByteArray());
    ASSERT_EQ(lines.size(), 2 * perThread);
    int nextA = 0;
    int nextB = 0;
    for (const QByteArray &line : lines) {
        ASSERT_TRUE(line.endsWith('\r'));
        const QByteArray body = line.chopped(1);
        // mid(301) skips the 300 letters and the space and leaves the counter.
        if (body.startsWith(a + ' '))
            ASSERT_EQ(body.mid(301).toInt(), nextA++);
        else if (body.startsWith(b + ' '))
            ASSERT_EQ(body.mid(301).toInt(), nextB++);
        else
            FAIL() << "mixed line: " << body.left(40).toStdString();
    }
    EXPECT_EQ(nextA, perThread);
    EXPECT_EQ(nextB, perThread);
}

// Runs steps one after the other, each in its own turn of an event loop: a step posts the
// next when it ends, so whatever a step posted runs before the next step.
void runInEventLoopTurns(const std::vector<std::function<void()>> &steps) {
    QEventLoop loop;
    size_t next = 0;
    // Each step schedules the next with a zero timer only after it returns, so anything the step
    // posted is queued ahead of the next step.
    std::function<void()> runNext = [&] {
        if (next == steps.size()) {
            loop.quit();
            return;
        }
        steps[next++]();
        QTimer::singleShot(0, &loop, runNext);
    };
    QTimer::singleShot(0, &loop, runNext);
    loop.exec();
}

TEST_F(FileLogTest, InsideAnEventLoopLinesWaitForTheNextTurnAndErrorsDoNot) {
    const QString path = sandbox.path("client.log");
    TZvFileLog file(path, false, holder);
    QByteArray afterTurn;
    // Inside a running loop, information lines wait for the next turn. An error entry writes the
    // waiting lines and itself at once, and lines after it wait again.
    runInEventLoopTurns({
        [&] {
            log("first");
            log("second");
            EXPECT_EQ(readAll(path), "");
            entry(holder, 1, lkError, 0, "failed");
            EXPECT_EQ(readAll(path), "first\r\nsecond\r\nfailed\r\n");
            log("third");
            EXPECT_EQ(readAll(path), "first\r\nsecond\r\nfailed\r\n");
        },
        [&] { afterTurn = readAll(path); },
    });
    EXPECT_EQ(afterTurn, "first\r\nsecond\r\nfailed\r\nthird\r\n");

    // Without a running loop every line goes out at once.
    log("no loop");
    // After exec returns no loop runs, and the line is in the file at once.
    EXPECT_EQ(readAll(path), afterTurn + "no loop\r\n");
}

TEST_F(FileLogTest, BufferedLinesReachTheFileAtTheBoundAndAtDestruction) {
    const QString path = sandbox.path("client.log");
    const QByteArray line(1000, 'x');
    auto file = std::make_unique<TZvFileLog>(path, false, holder);
    runInEventLoopTurns({[&] {
        // The number of whole 1002-byte lines that fit within the buffer bound.
        const int perBuffer = int(TZvFileLog::bufferBound / (line.size() + 2));
        for (int i = 0; i <= perBuffer; ++i)
            entry(holder, 1, lkInformation, 0, "%s", line);
        // perBuffer + 1 lines were logged but only perBuffer are in the file: the line that would
        // pass the bound sends the earlier ones and itself waits.
        EXPECT_EQ(QFileInfo(path).size(), perBuffer * (line.size() + 2));
        log("last");
        file.reset();
        // Destroying the sink writes the waiting 1000-x line and "last" with CR LF (6 bytes).
        EXPECT_EQ(QFileInfo(path).size(), (perBuffer + 1) * (line.size() + 2) + 6);
    }});
}

TEST_F(FileLogTest, RollOverInsideAnEventLoopHappensAtTheSameLine) {
    const QString path = sandbox.path("client.log");
    holder.setMaxFileSize(20);
    TZvFileLog file(path, false, holder);
    runInEventLoopTurns({[&] {
        log("line one");
        log("line two"); // 20 bytes: at the limit
        // Even with buffering, the roll-over happens at the line that reaches the limit, not
        // later.
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(readAll(path + ".2"), "line one\r\nline two\r\n");
        log("four");
    }});
    // "four" waits in the buffer and reaches the new file in a later turn of the loop.
    EXPECT_EQ(readAll(path), "four\r\n");
}

// A child process logs inside its event loop and then ends as end() says; the lines it
// buffered must be in the file all the same.
TEST_F(FileLogTest, BufferedLinesSurviveACrashAndExit) {
    struct Case {
        const char *name;
        void (*end)();
        int signal; // 0: a normal exit with status 0
    };
    const std::vector<Case> cases = {
        {"segmentation fault", [] { std::raise(SIGSEGV); }, SIGSEGV},
        {"abort", [] { std::abort(); }, SIGABRT},
        {"exit", [] { std::exit(0); }, 0},
    };
    // Exit code for a child whose lines were already in the file before the ending; the case would
    // then prove nothing about buffering.
    constexpr int linesWereNotBuffered = 3;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = sandbox.path(QStringLiteral("child-%1.log").arg(c.name));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Keeps a sanitizer's report of the deliberate crash out of the test's output.
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, STDERR_FILENO);
            // The child's own holder and sink, so it does not use the parent's state.
            TClassData childHolder;
            childHolder.setOptions(0);
            TZvFileLog file(path, false, childHolder);
            runInEventLoopTurns({[&] {
                entry(childHolder, 1, lkInformation, 0, "before %s", c.name);
                entry(childHolder, 1, lkInformation, 0, "line %d", 2);
                // The lines must still be waiting in the buffer before the process ends.
                if (QFileInfo(path).size() != 0)
                    ::_exit(linesWereNotBuffered);
                // If end returns, the child leaves with status 2, which fails the checks below.
                c.end();
            }});
            ::_exit(2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (c.signal == 0) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        } else {
#if defined(__SANITIZE_ADDRESS__)
            // The sanitizer's own handler comes next and ends the child its own way.
            EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == linesWereNotBuffered);
#else
            // Without the sanitizer, the child must die of the very signal it raised.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
#endif
        }
        // In all three endings both buffered lines reached the file.
        EXPECT_EQ(readAll(path), QByteArray("before ") + c.name + "\r\nline 2\r\n");
    }
}

TEST(TraceLog, WritesEachLineToStandardError) {
    zvtest::Sandbox sandbox;
    const QString capturePath = sandbox.path("stderr.txt");
    // Standard error is redirected to a file for the sink's lifetime and restored before the file
    // is read.
    const int captureFd =
        ::open(QFile::encodeName(capturePath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(captureFd, 0);
    const int savedStderr = ::dup(STDERR_FILENO);
    ::dup2(captureFd, STDERR_FILENO);
    {
        TClassData holder;
        // 0x08: only the category label in the prefix.
        holder.setOptions(0x08);
        TZvTraceLog trace(holder);
        EXPECT_EQ(trace.name(), QStringLiteral("Trace"));
        entry(holder, 1, 4, 0, "traced\t%d", 1);
        entry(holder, 1, 4, 0, "second");
    }
    ::dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);
    ::close(captureFd);
    // Trace lines are escaped like file lines but end in a bare newline, not CR LF.
    EXPECT_EQ(readAll(capturePath), "[C00001] traced[#9]1\n[C00001] second\n");
}

} // namespace
