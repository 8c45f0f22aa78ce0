// SPDX-License-Identifier: MIT
#include "SectionCodec.h"
#include "Fixtures.h"
#include "Rc4crypt.h"
#include "TestSupport.h"

#include <QtEndian>

#include <functional>

using jobtest::Int32;

namespace {

QByteArray Hex(const char *hex) {
    return QByteArray::fromHex(hex);
}

// A fresh cipher restarts the key stream, and applying the same stream again undoes the
// encryption, so this recovers a record's plain block.
QByteArray Decrypt(QByteArray block) {
    TSRC4Crypt(AnswerRecordKey, 16).Crypt(block.data(), size_t(block.size()));
    return block;
}

} // namespace

struct TextCase {
    const char *name;
    QByteArray bytes;
    QByteArray text;   // expected result of ReadText
    qsizetype nextPos; // cursor after the read
};

TEST(SectionReader, ReadsTextsByTheirFlag) {
    // The reader takes a 4-byte flag and, when it is non-zero, reads up to and past the zero
    // terminator: "abc" ends at 4 + 3 + 1 = 8, leaving "x" unread, while a zero flag consumes only
    // the flag.
    const TextCase cases[] = {
        {"present", Int32(1) + "abc" + '\0' + "x", "abc", 8},
        {"absent flag reads nothing more", Int32(0) + "abc", "", 4},
        {"any non-zero flag counts", Int32(-7) + "z" + '\0', "z", 6},
        {"present but empty", Int32(1) + '\0', "", 5},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        TSectionReader reader(c.bytes);
        EXPECT_EQ(reader.ReadText(), c.text);
        EXPECT_EQ(reader.Pos(), c.nextPos);
    }
}

TEST(SectionReader, ReadsNumbersLittleEndianAndUnaligned) {
    const QByteArray bytes = Hex("aa"
                                 "feffffff"
                                 "000000000000f83f"
                                 "0102");
    // Starting at offset 1 skips the "aa" byte, so the integer and the real sit at odd offsets;
    // the cursor ends at 1 + 4 + 8 + 2 = 15.
    TSectionReader reader(bytes, 1);
    EXPECT_EQ(reader.ReadInteger(), -2);
    EXPECT_EQ(reader.ReadDouble(), 1.5);
    EXPECT_EQ(reader.ReadBytes(2), Hex("0102"));
    EXPECT_EQ(reader.Pos(), bytes.size());
}

TEST(SectionReader, ReadsWideTextAsUtf16Le) {
    // The emoji takes two UTF-16 units that the reader must join; a two-byte zero ends the text,
    // and the second flag of 0 yields an empty string.
    const QByteArray bytes = Int32(1) +
                             Hex("41002a06"
                                 "3d d8 00 de"
                                 "0000") +
                             Int32(0);
    TSectionReader reader(bytes);
    EXPECT_EQ(reader.ReadWideText(), QStringLiteral("A\u062A\U0001F600"));
    EXPECT_EQ(reader.ReadWideText(), QString());
    EXPECT_EQ(reader.Pos(), bytes.size());
}

TEST(SectionReader, DamagedBytesFailInsteadOfReadingPastTheEnd) {
    struct Case {
        const char *name;
        QByteArray bytes;
        std::function<void(TSectionReader &)> read;
    } cases[] = {
        {"short integer", Hex("010203"), [](TSectionReader &r) { r.ReadInteger(); }},
        {"short real", Hex("01020304050607"), [](TSectionReader &r) { r.ReadDouble(); }},
        {"text without terminator", Int32(1) + "abc", [](TSectionReader &r) { r.ReadText(); }},
        {"wide text without terminator", Int32(1) + Hex("410042"),
         [](TSectionReader &r) { r.ReadWideText(); }},
        {"bytes beyond the end", Hex("0102"), [](TSectionReader &r) { r.ReadBytes(3); }},
        {"negative byte count", Hex("0102"), [](TSectionReader &r) { r.ReadBytes(-1); }},
    };
    // Every failing read, a negative count included, raises EMemMappedFileError with the same
    // message rather than touching memory beyond the buffer.
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSectionReader reader(c.bytes);
        try {
            c.read(reader);
            ADD_FAILURE() << "no error";
        } catch (const EMemMappedFileError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Read past the end of the memory file"));
        }
    }
}

TEST(SectionWriter, WritesWhatTheReaderReads) {
    // Filling with 0x55 shows any byte written beyond Pos.
    QByteArray buffer(64, '\x55');
    TSectionWriter writer(buffer.data(), buffer.size());
    writer.WriteText("job");
    // An empty text is written as a 0 flag alone, not a 1 flag and a terminator; both read back as
    // empty.
    writer.WriteText("");
    writer.WriteWideText(QStringLiteral("\u00e9t\u00e9"));
    writer.WriteDouble(-0.25);
    writer.WriteInteger(123456);
    writer.WriteBytes("\x01\x00\x02", 3);
    EXPECT_EQ(buffer.first(writer.Pos()), Int32(1) + "job" + '\0' + Int32(0) + Int32(1) +
                                              Hex("e9007400e9000000") + Hex("000000000000d0bf") +
                                              Int32(123456) + Hex("010002"));
    EXPECT_EQ(buffer.at(writer.Pos()), '\x55');
}

TEST(SectionWriter, AValueThatDoesNotFitWritesNothing) {
    QByteArray buffer(10, '\x55');
    TSectionWriter writer(buffer.data(), buffer.size(), 2);
    // A 4-byte flag, four characters and a terminator need 9 bytes, and the wide "ab" needs 4 + 4
    // + 2 = 10. The size is checked before any byte is written, so the buffer stays all 0x55 and
    // Pos stays 2.
    EXPECT_THROW(writer.WriteText("abcd"), EMemMappedFileError); // needs 9 bytes, 8 left
    EXPECT_THROW(writer.WriteWideText(QStringLiteral("ab")), EMemMappedFileError);
    EXPECT_THROW(writer.WriteBytes("123456789", 9), EMemMappedFileError);
    EXPECT_EQ(buffer, QByteArray(10, '\x55'));
    EXPECT_EQ(writer.Pos(), 2);
    // "abc" needs exactly the 8 bytes left, bringing Pos to the buffer's end at 10.
    writer.WriteText("abc");
    EXPECT_EQ(writer.Pos(), 10);
}

TEST(AnswerRecord, WorkedExampleHasTheDocumentedHeaderAndBlock) {
    const QList<QByteArray> header{"abc", "fghij", "klmnopq", "7"};
    const QList<QByteArray> pairs{"StaticNotifyIP", "10.1.2.3:S4"};
    // Each header line and pair ends in a zero: 4 + 6 + 8 + 2 = 20 for the header, 15 + 12 = 27
    // for the pairs, and the empty trailer adds its single zero; the block holds all three.
    const QByteArray record = EncodeAnswerRecord(header, pairs, {});
    // A = 20, B = 27, C = 1, D = 48.
    ASSERT_EQ(record.size(), 36 + 48);
    // The 36-byte header is a 4-byte length of 32 plus the block size, eight fixed bytes, then
    // zero-terminated digit fields: the block size in 7 digits, "154", the lines size A + B in 5
    // digits and the trailer size in 5.
    EXPECT_EQ(record.first(36), Int32(80) + Hex("c0c1c2c3c4c5c6c7") + "0000048" + '\0' + "154" +
                                    '\0' + "00047" + '\0' + "00001" + '\0');
    EXPECT_EQ(Decrypt(record.sliced(36)), QByteArray("abc\0fghij\0klmnopq\0"
                                                     "7\0StaticNotifyIP\0"
                                                     "10.1.2.3:S4\0\0",
                                                     48));
}

TEST(AnswerRecord, KeyStreamIsTheFixedKeysFromItsFirstByte) {
    // RC4 under 3C71A9E04B8D2F56E1907AC4D25B8E13: the block of a record with only the trailer
    // "\0" is the first key-stream byte.
    QByteArray one(1, '\0');
    TSRC4Crypt(AnswerRecordKey, 16).Crypt(one.data(), 1);
    // With no lines and an empty trailer, the block is one zero byte, so its encrypted form is the
    // first key-stream byte.
    EXPECT_EQ(EncodeAnswerRecord({}, {}, {}).sliced(36), one);
    EXPECT_EQ(AnswerRecordKey[0], 0x3C);
    EXPECT_EQ(AnswerRecordKey[15], 0x13);
}

TEST(AnswerRecord, ABlockBeyondTheSectionIsRefused) {
    // Two header lines and the trailer: D = (n + 1) + 1 + 1.
    const qsizetype fits = MaxAnswerRecordData - 3;
    // The long line takes fits + 1 bytes and the empty line and empty trailer one each, so D is
    // exactly MaxAnswerRecordData; the record then fills MemFileSize, and the size field reading
    // 16348 makes MemFileSize 36 + 16348 = 16384.
    const QByteArray atLimit = EncodeAnswerRecord({QByteArray(fits, 'x'), ""}, {}, {});
    EXPECT_EQ(atLimit.size(), MemFileSize);
    EXPECT_EQ(atLimit.sliced(12, 7), "0016348");
    // One more character pushes D past the limit, and the encoder throws instead of returning a
    // record larger than the section.
    EXPECT_THROW(EncodeAnswerRecord({QByteArray(fits + 1, 'x'), ""}, {}, {}), EMemMappedFileError);
}

// The holder of the job reads back what the client wrote, and refuses a record whose header
// and block disagree instead of reading beyond them.
TEST(AnswerRecord, DecodesWhatWasEncodedAndRefusesDamagedHeaders) {
    const QList<QByteArray> header{"WS1", "bob", "doc", "3"};
    const QList<QByteArray> pairs{"CC_Static", "Dept\rD200", "StaticNotifyIP", "10.1.2.3:S4"};
    QByteArray section = EncodeAnswerRecord(header, pairs, "end");
    // The rest of the section is filled with 0x55, so the decoder has to stop at the lengths its
    // header gives.
    section.append(MemFileSize - section.size(), '\x55');
    TAnswerRecord record;
    ASSERT_TRUE(DecodeAnswerRecord(section, record));
    EXPECT_EQ(record.Lines, header + pairs);
    EXPECT_EQ(record.TrailerText, "end");

    TAnswerRecord none;
    // Bytes that begin with a job-details text instead of a record header come back as no record
    // rather than as an error.
    EXPECT_FALSE(DecodeAnswerRecord(jobtest::Text("WS1") + QByteArray(100, '\0'), none));

    // Copies the good section with bytes replaced at an offset: 0 is the length integer, 12 the
    // block size, 20 the version, 24 the lines size and 30 the trailer size.
    const auto damaged = [&](qsizetype offset, QByteArrayView bytes) {
        QByteArray copy = section;
        copy.replace(offset, bytes.size(), bytes.toByteArray());
        return copy;
    };
    const struct {
        const char *name;
        QByteArray section;
    } cases[] = {
        {"length integer", damaged(0, Int32(1000))},
        {"data length beyond the section", damaged(0, Int32(32 + 20000)) + damaged(12, "0020000")},
        {"non-digit", damaged(24, "00x47")},
        {"version", damaged(20, "155")},
        {"lengths that do not add up", damaged(30, "00002")},
        {"short section", section.first(30)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TAnswerRecord bad;
        // Under 36 bytes there is no whole header and decoding gives false; a whole header that
        // disagrees with its block throws; either way no lines are kept.
        if (c.section.size() < 36)
            EXPECT_FALSE(DecodeAnswerRecord(c.section, bad));
        else
            EXPECT_THROW(DecodeAnswerRecord(c.section, bad), EMemMappedFileError);
        EXPECT_TRUE(bad.Lines.isEmpty());
    }

    // A first line that runs on into the trailer: no zero within the lines' four bytes.
    QByteArray block("WS1abcd\0", 8);
    TSRC4Crypt(AnswerRecordKey, 16).Crypt(block.data(), size_t(block.size()));
    const QByteArray unterminated = Int32(32 + 8) + Hex("c0c1c2c3c4c5c6c7") + "0000008" + '\0' +
                                    "154" + '\0' + "00004" + '\0' + "00004" + '\0' + block;
    TAnswerRecord bad;
    // The decoder throws instead of taking "WS1abcd" as a line.
    EXPECT_THROW(DecodeAnswerRecord(unterminated, bad), EMemMappedFileError);
}
