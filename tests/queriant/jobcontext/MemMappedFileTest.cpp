// SPDX-License-Identifier: MIT
#include "MemMappedFile.h"
#include "Fixtures.h"

#include <QtEndian>

using jobtest::CaptureLog;
using jobtest::TestSection;

using jobtest::Int32;
using jobtest::Text;

// Lets gtest print a TJobDetails when a comparison fails: the seven texts joined by '|', then the
// page count.
void PrintTo(const TJobDetails &d, std::ostream *os) {
    *os << QStringList{d.WorkStation,      d.OmbrelServer, d.SpoolQueue, d.UserName,
                       d.ReceivedUserName, d.Document,     d.PrinterName}
               .join('|')
               .toStdString()
        << '|' << d.NumPages;
}

class MemMappedFileTest : public ::testing::Test {
protected:
    zvtest::Sandbox sandbox;
    CaptureLog log;
};

TEST_F(MemMappedFileTest, ReadsJobDetailsAndKeepsWhatWasReadBeforeAFault) {
    const QString u = QString::fromUtf8("J\u00fcrgen");
    // Each case lays out texts with their flags and a 32-bit page count. ReceivedUserName is
    // expected to equal UserName, as only one user name is laid out.
    struct Case {
        const char *name;
        QByteArray content;
        TJobDetails expected;
        const char *error; // logged error, or nullptr
    } cases[] = {
        {"every field",
         Text("WS1") + Text("OMB") + Text("Q1") + Text(u.toUtf8()) + Text("report.pdf") +
             Text("P1") + Int32(12),
         {"WS1", "OMB", "Q1", u, u, "report.pdf", "P1", 12},
         nullptr},
        {"document flag 0",
         Text("WS1") + Text("OMB") + Text("Q1") + Text("bob") + Int32(0) + Text("P1") + Int32(3),
         {"WS1", "OMB", "Q1", "bob", "bob", "", "P1", 3},
         nullptr},
        {"two fields then zeros",
         Text("WS1") + Text("OMB"),
         {"WS1", "OMB", "", "", "", "", "", 0},
         nullptr},
        {"text running to the end of the section",
         Text("WS1") + Int32(1) + QByteArray(16384 - 12, 'x'),
         {"WS1", "", "", "", "", "", "", 0},
         "ReadMemFile, error:Read past the end of the memory file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        // The section is 16384 bytes, so the last case fills it: 8 bytes for "WS1" with its flag
        // and zero, 4 for a flag, then 16372 bytes with no zero. The read faults after WorkStation
        // is set.
        TestSection section(sandbox.uniqueName("job"), c.content);
        TJobDetails details;
        if (c.error)
            EXPECT_THROW(TMemMappedFile(section.name()).ReadJobDetails(details),
                         EMemMappedFileError);
        else
            TMemMappedFile(section.name()).ReadJobDetails(details);
        // Checked for the throwing case too: fields read before the fault stay in details.
        EXPECT_EQ(details, c.expected);
        if (c.error)
            EXPECT_TRUE(log.has(c.error)) << log.lines.join('\n').toStdString();
        else
            EXPECT_TRUE(
                log.has("MemMappedFile - NumPages=" + QString::number(c.expected.NumPages)));
    }
    // The log is cleared for each case, so this line comes from the last case, which logs
    // WorkStation before it faults.
    EXPECT_TRUE(log.has(QStringLiteral("MemMappedFile - WorkStation=WS1")));
}

TEST_F(MemMappedFileTest, MissingOrShortSectionsGiveTheSystemErrorTexts) {
    const QString missing = sandbox.uniqueName("missing");
    TMemMappedFile file(missing);
    try {
        file.Open();
        FAIL() << "opened a missing section";
    } catch (const EMemMappedFileError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Failed to open map file. Error:2"));
    }
    EXPECT_TRUE(log.has("MemMappedFile Name:" + missing));

    TJobDetails details;
    details.WorkStation = QStringLiteral("kept");
    // ReadJobDetails on a section that cannot open throws, logs the open error after its own
    // prefix, and leaves the fields as they were.
    EXPECT_THROW(file.ReadJobDetails(details), EMemMappedFileError);
    EXPECT_TRUE(log.has(QStringLiteral("ReadMemFile, error:Failed to open map file. Error:2")));
    EXPECT_EQ(details.WorkStation, QStringLiteral("kept"));

    // A 100-byte section opens but cannot be mapped at the client's size. The error code is only
    // checked to be positive, and the file stays closed.
    TestSection shortSection(sandbox.uniqueName("short"), {}, 100);
    TMemMappedFile shortFile(shortSection.name());
    try {
        shortFile.Open();
        FAIL() << "mapped a section shorter than 16384 bytes";
    } catch (const EMemMappedFileError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Failed to map memory file. Error:")))
            << e.message().toStdString();
        EXPECT_GT(e.message().section(':', 1).toInt(), 0);
    }
    EXPECT_FALSE(shortFile.IsOpen());
}

TEST_F(MemMappedFileTest, PrimitivesRoundTripThroughASectionAndResetClearsIt) {
    TestSection section(sandbox.uniqueName("prim"));
    {
        TMemMappedFile file(section.name());
        file.Open();
        file.WriteInteger(-5);
        file.WriteText("abc");
        file.WriteWideText(QStringLiteral("<doc \u00e9/>"));
        file.WriteDouble(45678.5);
        file.WriteBytes("\x00\xff", 2);
        // 44 bytes: 4 for the integer, 4 + 4 for "abc", 4 + 9 * 2 for the eight UTF-16 units and a
        // terminator, 8 for the double, and 2 raw bytes.
        EXPECT_EQ(file.CursorPos(), 4 + (4 + 4) + (4 + 9 * 2) + 8 + 2);
        // 16384 bytes from cursor 44 would run past the section's end, so the write throws.
        EXPECT_THROW(file.WriteBytes(QByteArray(16384, 'z').constData(), 16384),
                     EMemMappedFileError);
    }
    TMemMappedFile file(section.name());
    file.Open();
    EXPECT_EQ(file.ReadInteger(), -5);
    EXPECT_EQ(file.ReadText(), "abc");
    EXPECT_EQ(file.ReadWideText(), QStringLiteral("<doc \u00e9/>"));
    EXPECT_EQ(file.ReadDouble(), 45678.5);
    EXPECT_EQ(file.ReadBytes(2), QByteArray("\x00\xff", 2));
    // Reset zeroes the whole section as well as moving the cursor back to 0.
    file.Reset();
    EXPECT_EQ(file.CursorPos(), 0);
    EXPECT_EQ(section.bytes(), QByteArray(16384, '\0'));
    file.Close();
    EXPECT_THROW(file.ReadInteger(), EMemMappedFileError);
}

TEST_F(MemMappedFileTest, WritesTheEncryptedAnswerRecordOverTheJobDetails) {
    const QByteArray details = Text("WS1") + Text("OMB") + Text("Q1") + Text("bob") + Text("doc") +
                               Text("P1") + Int32(2) + QByteArray(200, '\x7f');
    TestSection section(sandbox.uniqueName("rec"), details);
    TMemMappedFile file(section.name());
    // ClearRecord drops lines added before it, so "stale" is not in the expected record.
    file.AddRecordLine(QStringLiteral("stale"), 0);
    file.ClearRecord();
    for (const char *line : {"WS1", "bob", "doc", "2"})
        file.AddRecordLine(QString::fromLatin1(line), 0);
    file.AddRecordLine(QStringLiteral("CC_Static"), 1);
    file.AddRecordLine(QStringLiteral("Sales\rK\u00f6ln"), 1);
    // Lines added with 2 do not appear in the record; its third list is expected empty.
    file.AddRecordLine(QStringLiteral("ignored"), 2);
    file.AddRecordLine(QString(), 2);
    // WriteRecord opens the section itself and closes it afterwards, as IsOpen shows.
    file.WriteRecord();
    EXPECT_FALSE(file.IsOpen());

    const QByteArray expected = EncodeAnswerRecord(
        {"WS1", "bob", "doc", "2"}, {"CC_Static", QStringLiteral("Sales\rK\u00f6ln").toUtf8()}, {});
    const QByteArray after = section.bytes();
    EXPECT_EQ(after.first(expected.size()), expected);
    // The 16 bytes after the record still hold the job details, so the record did not write past
    // its own length there.
    EXPECT_EQ(after.sliced(expected.size(), 16), details.sliced(expected.size(), 16));
}

TEST_F(MemMappedFileTest, ARecordThatCannotBeWrittenLeavesTheSectionAlone) {
    TestSection section(sandbox.uniqueName("big"), "job details");
    TMemMappedFile file(section.name());
    // A line of 16348 characters cannot fit with its encoding. The throw comes before anything is
    // written, as the first 12 bytes show: the content and the zero after it.
    file.AddRecordLine(QString(16348, 'x'), 0);
    EXPECT_THROW(file.WriteRecord(), EMemMappedFileError);
    EXPECT_EQ(section.bytes().first(12), QByteArray("job details\0", 12));

    // A record for a missing name fails with the same message as Open.
    TMemMappedFile gone(sandbox.uniqueName("gone"));
    gone.AddRecordLine(QStringLiteral("WS1"), 0);
    try {
        gone.WriteRecord();
        FAIL() << "wrote a record into a missing section";
    } catch (const EMemMappedFileError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Failed to open map file. Error:2"));
    }
}

// What the component holding a job writes is what the client reads.
TEST_F(MemMappedFileTest, EncodedJobDetailsReadBackFieldForField) {
    // ReceivedUserName is not encoded and reads back as UserName; the empty Document is encoded as
    // its flag alone.
    const TJobDetails written{
        "WS1", "print.example", "Finance", QString::fromUtf8("J\u00fcrgen"), "ignored", "", "Q1",
        7};
    TestSection section(sandbox.uniqueName("job"), EncodeJobDetails(written));
    TJobDetails read;
    TMemMappedFile(section.name()).ReadJobDetails(read);
    TJobDetails expected = written;
    expected.ReceivedUserName = expected.UserName;
    EXPECT_EQ(read, expected);
    // Six flags, the texts with their zeros (an empty document is its flag alone), the pages.
    EXPECT_EQ(EncodeJobDetails(written).size(), 6 * 4 + 4 + 14 + 8 + 8 + 3 + 4);

    TJobDetails huge;
    // A document of MemFileSize characters cannot fit in the section, so encoding throws.
    huge.Document = QString(MemFileSize, 'x');
    EXPECT_THROW(EncodeJobDetails(huge), EMemMappedFileError);
}
