// SPDX-License-Identifier: MIT
#include "SectionCodec.h"

#include "Rc4crypt.h"
#include "SecureWipe.h"

#include <QtEndian>

#include <cstring>

namespace {

const QString ReadPastEnd = QStringLiteral("Read past the end of the memory file");
const QString WritePastEnd = QStringLiteral("Write past the end of the memory file");

// Zero-padded decimal digits of a fixed width.
QByteArray Digits(qsizetype value, int width) {
    // rightJustified pads on the left with '0' and, with truncate set, cuts a longer number to
    // width; for example, Digits(42, 5) gives "00042".
    return QByteArray::number(value).rightJustified(width, '0', true);
}

// Each line counts its bytes plus the zero byte that AppendLines puts after it; for example,
// {"ab", "c"} gives 3 + 2 = 5.
qsizetype LinesSize(const QList<QByteArray> &lines) {
    qsizetype size = 0;
    for (const QByteArray &line : lines)
        size += line.size() + 1;
    return size;
}

// A field of decimal digits followed by a zero byte; -1 when it is not one.
int DigitsAt(QByteArrayView bytes, qsizetype offset, int width) {
    // Reads exactly width characters from offset and needs a zero byte right after them: "0042\0"
    // with width 4 gives 42, while "04a2\0" or "0042x" give -1. The caller must make sure that
    // offset + width lies inside bytes.
    int value = 0;
    for (int k = 0; k < width; ++k) {
        const char c = bytes[offset + k];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return bytes[offset + width] == '\0' ? value : -1;
}

const char RecordMarker[8] = {'\xC0', '\xC1', '\xC2', '\xC3', '\xC4', '\xC5', '\xC6', '\xC7'};
// A 4-byte length integer followed by a 32-byte header.
constexpr qsizetype RecordHeaderSize = 36;

void AppendLines(QByteArray &block, const QList<QByteArray> &lines) {
    for (const QByteArray &line : lines) {
        block.append(line);
        block.append('\0');
    }
}

} // namespace

const unsigned char AnswerRecordKey[16] = {0x3C, 0x71, 0xA9, 0xE0, 0x4B, 0x8D, 0x2F, 0x56,
                                           0xE1, 0x90, 0x7A, 0xC4, 0xD2, 0x5B, 0x8E, 0x13};

void TSectionReader::Need(qsizetype count) const {
    // The test is written as count > size - pos rather than pos + count > size, so a huge count
    // cannot overflow the sum. A negative count, or a position outside the data, also fails.
    if (count < 0 || m_pos < 0 || m_pos > m_data.size() || count > m_data.size() - m_pos)
        throw EMemMappedFileError(ReadPastEnd);
}

qint32 TSectionReader::ReadInteger() {
    Need(4);
    const qint32 value = qFromLittleEndian<qint32>(m_data.data() + m_pos);
    m_pos += 4;
    return value;
}

// A zero flag means no text, and nothing more is read. Any other flag is followed by bytes up to
// the first zero byte, which is consumed but not returned. A missing terminator fails instead of
// reading to the end.
QByteArray TSectionReader::ReadText() {
    if (ReadInteger() == 0)
        return {};
    const QByteArrayView rest = m_data.sliced(m_pos);
    const qsizetype end = rest.indexOf('\0');
    if (end < 0)
        throw EMemMappedFileError(ReadPastEnd);
    m_pos += end + 1;
    return rest.first(end).toByteArray();
}

QString TSectionReader::ReadWideText() {
    if (ReadInteger() == 0)
        return {};
    QString text;
    // Reads 16-bit little-endian units until a zero unit. Need checks each unit first, so an
    // unterminated text fails at the end of the data.
    for (;;) {
        Need(2);
        const char16_t unit = qFromLittleEndian<quint16>(m_data.data() + m_pos);
        m_pos += 2;
        if (unit == 0)
            return text;
        text.append(QChar(unit));
    }
}

double TSectionReader::ReadDouble() {
    Need(8);
    const double value = qFromLittleEndian<double>(m_data.data() + m_pos);
    m_pos += 8;
    return value;
}

QByteArray TSectionReader::ReadBytes(qsizetype count) {
    Need(count);
    QByteArray bytes(m_data.data() + m_pos, count);
    m_pos += count;
    return bytes;
}

void TSectionWriter::Need(qsizetype count) const {
    if (count < 0 || m_pos < 0 || m_pos > m_size || count > m_size - m_pos)
        throw EMemMappedFileError(WritePastEnd);
}

void TSectionWriter::WriteInteger(qint32 value) {
    Need(4);
    qToLittleEndian(value, m_data + m_pos);
    m_pos += 4;
}

// An empty view takes only the 4-byte flag. Otherwise the flag 1, the bytes and a zero byte are
// written, so "ab" takes 4 + 2 + 1 = 7 bytes.
void TSectionWriter::WriteText(QByteArrayView text) {
    if (text.isEmpty()) {
        WriteInteger(0);
        return;
    }
    // The whole size is checked here because WriteInteger checks only its own 4 bytes.
    Need(4 + text.size() + 1);
    WriteInteger(1);
    std::memcpy(m_data + m_pos, text.data(), size_t(text.size()));
    m_pos += text.size();
    m_data[m_pos++] = '\0';
}

void TSectionWriter::WriteWideText(const QString &text) {
    if (text.isEmpty()) {
        WriteInteger(0);
        return;
    }
    // Each UTF-16 unit takes 2 bytes and the terminator another 2, so "ab" needs 4 + 2 * 3 = 10
    // bytes. Units are written as they are, so a surrogate pair stays two units.
    Need(4 + 2 * (text.size() + 1));
    WriteInteger(1);
    for (const QChar c : text) {
        qToLittleEndian(quint16(c.unicode()), m_data + m_pos);
        m_pos += 2;
    }
    qToLittleEndian(quint16(0), m_data + m_pos);
    m_pos += 2;
}

void TSectionWriter::WriteDouble(double value) {
    Need(8);
    qToLittleEndian(value, m_data + m_pos);
    m_pos += 8;
}

void TSectionWriter::WriteBytes(const char *bytes, qsizetype count) {
    Need(count);
    // A zero count never reaches memcpy, so a null pointer with count 0 copies nothing.
    if (count > 0)
        std::memcpy(m_data + m_pos, bytes, size_t(count));
    m_pos += count;
}

QByteArray EncodeAnswerRecord(const QList<QByteArray> &headerLines,
                              const QList<QByteArray> &pairLines, const QByteArray &trailerText) {
    // a covers the header lines, b the pair lines and c the trailer, each with its zero bytes; d
    // is the size of the data block. For example, header lines "ws" and "bob", pair line "x" and
    // trailer "t" give a = 7, b = 2, c = 2 and d = 11.
    const qsizetype a = LinesSize(headerLines);
    const qsizetype b = LinesSize(pairLines);
    const qsizetype c = trailerText.size() + 1;
    const qsizetype d = a + b + c;
    // The limit leaves room for the 36-byte header in a MemFileSize section. It also keeps d
    // within the 7 digits of its field, and a + b and c within their 5 digits.
    if (d > MaxAnswerRecordData)
        throw EMemMappedFileError(
            QStringLiteral("Answer record of %1 bytes does not fit the memory file").arg(d));

    QByteArray record(36, '\0');
    // The leading integer counts the 32 header bytes after it plus the block, which is 43 in the
    // example. Each field written below is followed by a byte left zero from the initial fill, and
    // DecodeAnswerRecord's DigitsAt checks that byte.
    qToLittleEndian(qint32(32 + d), record.data());
    record.replace(4, 8, RecordMarker, 8);
    record.replace(12, 7, Digits(d, 7));
    record.replace(20, 3, "154");
    record.replace(24, 5, Digits(a + b, 5));
    record.replace(30, 5, Digits(c, 5));

    QByteArray block;
    block.reserve(d);
    AppendLines(block, headerLines);
    AppendLines(block, pairLines);
    block.append(trailerText);
    block.append('\0');
    // Only the data block is encrypted. The header stays readable so that the decoder can find the
    // marker and the lengths before it decrypts.
    TSRC4Crypt(AnswerRecordKey, sizeof AnswerRecordKey).Crypt(block.data(), size_t(block.size()));
    record.append(block);
    return record;
}

TAnswerRecord::~TAnswerRecord() {
    for (QByteArray &line : Lines)
        zv::SecureWipe(line);
    zv::SecureWipe(TrailerText);
}

bool DecodeAnswerRecord(QByteArrayView section, TAnswerRecord &record) {
    // A section that is too short or has no marker holds no record and gives false; from here on,
    // every mismatch throws.
    if (section.size() < RecordHeaderSize ||
        std::memcmp(section.data() + 4, RecordMarker, sizeof RecordMarker) != 0)
        return false;
    const auto malformed = [](const char *what) {
        return EMemMappedFileError(
            QStringLiteral("Malformed answer record: %1").arg(QLatin1String(what)));
    };
    const int d = DigitsAt(section, 12, 7);
    const int ab = DigitsAt(section, 24, 5);
    const int c = DigitsAt(section, 30, 5);
    if (d < 0 || ab < 0 || c < 0 ||
        QByteArrayView(section.data() + 20, 4) != QByteArrayView("154\0", 4))
        throw malformed("header fields");
    // These are the same relations that EncodeAnswerRecord writes: the integer is 32 + d, the two
    // lengths add up to d, and the trailer holds at least its zero byte.
    if (qFromLittleEndian<qint32>(section.data()) != 32 + d || ab + c != d || c < 1)
        throw malformed("lengths do not add up");
    // d is compared against the space left after the header, so a header that claims more than the
    // section holds fails before slicing.
    if (d > section.size() - RecordHeaderSize)
        throw malformed("data block runs past the section");

    // The block is copied out of the section and decrypted in the copy, which is wiped on every
    // path below.
    QByteArray block = section.sliced(RecordHeaderSize, d).toByteArray();
    TSRC4Crypt(AnswerRecordKey, sizeof AnswerRecordKey).Crypt(block.data(), size_t(block.size()));
    TAnswerRecord decoded;
    qsizetype pos = 0;
    // Lines are cut at zero bytes within the first ab bytes only, because a terminator at or past
    // ab would run into the trailer. For example, ab = 9 and a block of "ws\0bob\0x\0" give three
    // lines.
    while (pos < ab) {
        const qsizetype end = block.indexOf('\0', pos);
        if (end < 0 || end >= ab) {
            zv::SecureWipe(block);
            throw malformed("a line is not terminated");
        }
        decoded.Lines.append(block.mid(pos, end - pos));
        pos = end + 1;
    }
    // The trailer is the c - 1 bytes after the lines, and its last byte at d - 1 must be zero.
    // This check is read before the block is wiped.
    const bool trailerEnds = block.at(d - 1) == '\0';
    decoded.TrailerText = block.mid(ab, c - 1);
    zv::SecureWipe(block);
    if (!trailerEnds)
        throw malformed("the trailer is not terminated");
    // record changes only after the whole block has decoded, so a failure leaves the caller's
    // record as it was.
    record = std::move(decoded);
    return true;
}
