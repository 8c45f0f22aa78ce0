// SPDX-License-Identifier: MIT
#include "RegFile.h"

#include <QStringDecoder>

#include <algorithm>
#include <map>
#include <set>

namespace zv {

namespace {

// The first non-blank line of a non-empty file must be exactly this text after trimming.
const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");
constexpr int kWrapColumn = 78; // hex lines stay within 80 columns, the "\" included

// Names of keys and values compare without regard to case.
bool sameName(const QString &a, const QString &b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// subKeys stays sorted in this case-insensitive order, because ensureSubKey inserts at the
// returned position. That makes every lookup a binary search.
std::vector<RegHiveKey>::iterator lowerBound(std::vector<RegHiveKey> &keys, const QString &name) {
    return std::lower_bound(keys.begin(), keys.end(), name,
                            [](const RegHiveKey &k, const QString &n) {
                                return QString::compare(k.name, n, Qt::CaseInsensitive) < 0;
                            });
}

// The digit's value, -1 when it is not a hex digit.
int hexDigit(QChar c) {
    // Digits are lowered first, so "A" and "a" both give 10.
    static const QString digits = QStringLiteral("0123456789abcdef");
    return int(digits.indexOf(c.toLower()));
}

// A whole number written in hex digits only (no prefix, no sign); nullopt otherwise.
std::optional<quint32> parseHexNumber(QStringView digits, int maxDigits) {
    // maxDigits bounds the value, and eight digits always fit in quint32. "1f" gives 31. An empty
    // text, a sign, a "0x" prefix or more than maxDigits digits gives nullopt.
    if (digits.isEmpty() || digits.size() > maxDigits)
        return std::nullopt;
    quint32 v = 0;
    for (QChar c : digits) {
        const int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        v = (v << 4) | quint32(d);
    }
    return v;
}

// Text data of hex(1) and hex(2): everything but the one terminating NUL, so that a text
// holding NUL characters reads back as it was written.
QString utf16LeToText(const QByteArray &bytes) {
    // Each pair of bytes is one UTF-16 code unit, low byte first, and an odd last byte is ignored.
    // Only one NUL is dropped: 61 00 00 00 gives "a", while 61 00 00 00 00 00 gives "a" and one
    // NUL.
    QString s;
    s.reserve(bytes.size() / 2);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        s.append(QChar(char16_t(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8))));
    if (s.endsWith(QChar(0)))
        s.chop(1);
    return s;
}

// This is the inverse of utf16LeToText: "a" becomes 61 00 00 00, the last two bytes being the
// terminating NUL.
QByteArray textToUtf16LeWithNul(const QString &s) {
    QByteArray b;
    b.reserve((s.size() + 1) * 2);
    for (QChar c : s) {
        b.append(char(c.unicode() & 0xff));
        b.append(char(c.unicode() >> 8));
    }
    b.append('\0');
    b.append('\0');
    return b;
}

// A name as it compares: case-insensitively, code point by code point.
QString foldName(const QString &name) {
    // Surrogate pairs are joined so that each whole code point is case folded. The folded text
    // identifies keys and value names in the document's entries and in TextUpdate's maps.
    QString folded;
    folded.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name[i].unicode(), name[i + 1].unicode());
            ++i;
        }
        const char32_t f = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(f)) {
            folded.append(QChar(QChar::highSurrogate(f)));
            folded.append(QChar(QChar::lowSurrogate(f)));
        } else {
            folded.append(QChar(char16_t(f)));
        }
    }
    return folded;
}

QString foldPath(const QStringList &path) {
    return foldName(path.join(QLatin1Char('\\')));
}

class Parser {
public:
    // entries, when given, receives where each key header and value stands.
    Parser(QStringList lines, const QString &rootName, const QString &fileName,
           std::vector<RegDocument::Entry> *entries = nullptr)
        : m_lines(std::move(lines)), m_root(rootName), m_fileName(fileName), m_entries(entries) {}

    bool sawHeader() const { return m_sawHeader; }

    // Leading blank lines are skipped, and a text of blank lines only gives an empty hive with
    // sawHeader false. After the header, blank lines and ";" lines are passed over. parseValue
    // returns the last line a value used, so the loop resumes after its continuations. The root is
    // moved out, so each Parser parses once.
    RegHiveKey parse() {
        qsizetype i = 0;
        while (i < m_lines.size() && lineAt(i).trimmed().isEmpty())
            ++i;
        if (i == m_lines.size())
            return std::move(m_root); // an empty file is an empty hive
        if (lineAt(i).trimmed() != kHeader)
            fail(i, QStringLiteral("expected the header \"%1\"").arg(kHeader));
        m_sawHeader = true;
        for (++i; i < m_lines.size(); ++i) {
            const QStringView line = lineAt(i).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
                continue;
            if (line.startsWith(QLatin1Char('[')))
                startKey(i, line);
            else
                i = parseValue(i, line);
        }
        return std::move(m_root);
    }

private:
    // A line without the carriage return of a CR LF line end.
    QStringView lineAt(qsizetype i) const {
        // The text was split at "\n" only, so a CR LF line end leaves a "\r" here.
        QStringView line(m_lines[i]);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        return line;
    }

    // index counts from 0, and lines are reported from 1.
    [[noreturn]] void fail(qsizetype index, const QString &reason) const {
        throw RegParseError(m_fileName, int(index + 1), reason);
    }

    // Empty path parts are skipped, so a doubled backslash names the same key as a single one. The
    // first part must be the root's name in any case, and the rest is created as needed. m_current
    // is set again at every header, so it never outlives an insertion made by a later ensure.
    void startKey(qsizetype i, QStringView line) {
        if (!line.endsWith(QLatin1Char(']')))
            fail(i, QStringLiteral("a key line must end with \"]\""));
        if (line.startsWith(QLatin1String("[-")))
            fail(i, QStringLiteral("key deletion lines are not supported"));
        QStringList path = splitRegPath(line.mid(1, line.size() - 2).toString());
        if (path.isEmpty() || !sameName(path.first(), m_root.name))
            fail(i, QStringLiteral("the key lies outside %1").arg(m_root.name));
        path.removeFirst();
        m_current = &m_root.ensure(path);
        if (m_entries) {
            m_currentKey = foldPath(path);
            m_entries->push_back({i, i, m_currentKey, false, {}});
        }
    }

    static qsizetype skipSpaces(QStringView line, qsizetype pos) {
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
        return pos;
    }

    // Returns the index of the last line the value used (continuations included).
    qsizetype parseValue(qsizetype i, QStringView line) {
        // A value needs a key header before it. "@" names the default value, which is stored under
        // an empty name.
        if (!m_current)
            fail(i, QStringLiteral("a value appears before the first key"));
        qsizetype pos = 0;
        QString name;
        if (line.startsWith(QLatin1Char('@'))) {
            pos = 1;
        } else if (line.startsWith(QLatin1Char('"'))) {
            name = readQuoted(i, line, pos);
        } else {
            fail(i, QStringLiteral("expected \"Name\"=value or @=value"));
        }
        pos = skipSpaces(line, pos);
        if (pos >= line.size() || line[pos] != QLatin1Char('='))
            fail(i, QStringLiteral("expected \"=\" after the value name"));
        const QStringView data = line.mid(skipSpaces(line, pos + 1));
        const qsizetype first = i;
        RegValue v;
        // A quoted string must be the whole data; anything but spaces after its closing quote is
        // rejected.
        if (data.startsWith(QLatin1Char('"'))) {
            qsizetype p = 0;
            v = RegValue::string(readQuoted(i, data, p));
            if (!data.mid(p).trimmed().isEmpty())
                fail(i, QStringLiteral("unexpected text after the closing quote"));
        } else if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            // The dword form takes 1 to 8 digits, so "dword:ff" gives 255.
            const auto n = parseHexNumber(data.mid(6).trimmed(), 8);
            if (!n)
                fail(i, QStringLiteral("a dword needs 1 to 8 hex digits"));
            v = RegValue::fromDWord(*n);
        } else if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
            // first is passed so that errors name the value's first line; i is advanced past
            // continuation lines.
            v = parseHex(first, data, i);
        } else if (data == QLatin1String("-")) {
            fail(i, QStringLiteral("value deletion lines are not supported"));
        } else {
            fail(i, QStringLiteral("unknown value data \"%1\"").arg(data.left(20)));
        }
        // setValue replaces a value of the same name in place, so a name given twice keeps its
        // first position and its last data.
        if (m_entries)
            m_entries->push_back({first, i, m_currentKey, true, foldName(name)});
        m_current->setValue(name, v);
        return i;
    }

    // Reads a quoted text at line[pos] with \\ and \" escapes; pos ends after the quote.
    QString readQuoted(qsizetype i, QStringView line, qsizetype &pos) const {
        // Characters are copied in runs between escapes. At a backslash the run so far is copied
        // and the next run starts at the escaped character, which the loop's step then passes
        // over. An escaped quote therefore never closes the text: "a\"b" reads as a"b.
        QString out;
        qsizetype run = ++pos; // start of the characters not yet copied
        for (; pos < line.size(); ++pos) {
            const QChar c = line[pos];
            if (c == QLatin1Char('"')) {
                out.append(line.mid(run, pos - run));
                ++pos;
                return out;
            }
            if (c == QLatin1Char('\\')) {
                if (pos + 1 >= line.size() ||
                    (line[pos + 1] != QLatin1Char('\\') && line[pos + 1] != QLatin1Char('"')))
                    fail(i, QStringLiteral("a backslash must be written \\\\ inside quotes"));
                out.append(line.mid(run, pos - run));
                run = ++pos;
            }
        }
        fail(i, QStringLiteral("missing closing quote"));
    }

    // "hex:" or "hex(t):" followed by comma-separated bytes, possibly over several lines.
    RegValue parseHex(qsizetype first, QStringView data, qsizetype &i) const {
        // "hex" alone means type 3, and "hex(t)" takes t from between the parentheses: "hex(2)"
        // gives mid(4, 1) = "2". A trailing backslash continues the bytes on the next line,
        // trimmed. A blank or absent next line is rejected.
        const qsizetype colon = data.indexOf(QLatin1Char(':'));
        if (colon < 0)
            fail(first, QStringLiteral("expected \"hex:\" or \"hex(type):\""));
        const QStringView kind = data.left(colon);
        quint32 type = 3;
        if (kind.size() > 3) {
            if (!kind.mid(3).startsWith(QLatin1Char('(')) || !kind.endsWith(QLatin1Char(')')))
                fail(first, QStringLiteral("expected \"hex:\" or \"hex(type):\""));
            const auto t = parseHexNumber(kind.mid(4, kind.size() - 5), 8);
            if (!t)
                fail(first, QStringLiteral("bad value type in \"%1\"").arg(kind));
            type = *t;
        }
        QString bytesText = data.mid(colon + 1).trimmed().toString();
        while (bytesText.endsWith(QLatin1Char('\\'))) {
            bytesText.chop(1);
            if (++i >= m_lines.size() || lineAt(i).trimmed().isEmpty())
                fail(first, QStringLiteral("a continued value ends without more data"));
            bytesText += lineAt(i).trimmed();
        }
        const QByteArray bytes = parseHexBytes(first, bytesText);
        // Type 1 becomes a string, 2 an expandable string, 3 binary data and 4 a dword. Any other
        // type is refused.
        switch (type) {
        case 1:
        case 2:
            if (bytes.size() % 2 != 0)
                fail(first, QStringLiteral("text data has an odd number of bytes"));
            return type == 1 ? RegValue::string(utf16LeToText(bytes))
                             : RegValue::expandString(utf16LeToText(bytes));
        case 3:
            return RegValue::fromBinary(bytes);
        case 4:
            if (bytes.size() != 4)
                fail(first, QStringLiteral("a dword in hex form needs 4 bytes"));
            // The bytes are little-endian: 78 56 34 12 give 0x12345678.
            return RegValue::fromDWord(quint32(quint8(bytes[0])) | quint32(quint8(bytes[1])) << 8 |
                                       quint32(quint8(bytes[2])) << 16 |
                                       quint32(quint8(bytes[3])) << 24);
        default:
            fail(first, QStringLiteral("unsupported value type hex(%1)").arg(type, 0, 16));
        }
    }

    // An empty text gives an empty value, as in "hex:". Otherwise each comma-separated item,
    // trimmed, must be one or two hex digits, so an empty item after a trailing comma fails.
    QByteArray parseHexBytes(qsizetype first, QStringView text) const {
        QByteArray out;
        if (text.isEmpty())
            return out;
        out.reserve(text.size() / 3 + 1);
        for (const QStringView item : text.tokenize(QLatin1Char(','))) {
            const auto b = parseHexNumber(item.trimmed(), 2);
            if (!b)
                fail(first, QStringLiteral("bad hex byte \"%1\"").arg(item.trimmed().left(10)));
            out.append(char(*b));
        }
        return out;
    }

    QStringList m_lines;
    RegHiveKey m_root;
    QString m_fileName;
    std::vector<RegDocument::Entry> *m_entries;
    RegHiveKey *m_current = nullptr;
    QString m_currentKey;
    bool m_sawHeader = false;
};

// Escapes exactly the two characters that readQuoted accepts after a backslash.
QString quoted(const QString &s) {
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out.append(QLatin1Char('\\'));
        out.append(c);
    }
    out.append(QLatin1Char('"'));
    return out;
}

// Texts that a quoted line cannot carry go out as hex(1), which reads back as the same text.
bool fitsQuotedLine(const QString &s) {
    return !s.contains(QLatin1Char('\n')) && !s.contains(QLatin1Char('\r')) &&
           !s.contains(QChar(0));
}

// Every item but the last carries its comma, so a wrapped line ends in "," and "\", and
// continuation lines start with two spaces. A break comes before an item that would pass
// kWrapColumn, never before the first item. With the 8-character prefix "\"A\"=hex:" and
// 3-character items, 23 bytes fit on the first line (77 characters), because a 24th would make 80.
QString hexData(const QString &prefix, const QByteArray &bytes) {
    static const char digits[] = "0123456789abcdef";
    QString out;
    QString line = prefix;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const quint8 b = quint8(bytes[i]);
        QString item = QString(QLatin1Char(digits[b >> 4])) + QLatin1Char(digits[b & 15]);
        if (i + 1 < bytes.size())
            item.append(QLatin1Char(','));
        if (i > 0 && line.size() + item.size() > kWrapColumn) {
            out += line + QStringLiteral("\\\n");
            line = QStringLiteral("  ");
        }
        line += item;
    }
    return out + line;
}

// A dword is always eight lower-case digits, so 255 gives "dword:000000ff". An expandable string
// always takes hex(2), since quoted text reads back as a plain string.
QString valueLine(const RegNamedValue &nv) {
    const QString prefix =
        (nv.name.isEmpty() ? QStringLiteral("@") : quoted(nv.name)) + QLatin1Char('=');
    const RegValue &v = nv.value;
    switch (v.type) {
    case RegType::String:
        if (fitsQuotedLine(v.text))
            return prefix + quoted(v.text);
        return hexData(prefix + QStringLiteral("hex(1):"), textToUtf16LeWithNul(v.text));
    case RegType::ExpandString:
        return hexData(prefix + QStringLiteral("hex(2):"), textToUtf16LeWithNul(v.text));
    case RegType::DWord:
        return prefix + QStringLiteral("dword:%1").arg(v.dword, 8, 16, QLatin1Char('0'));
    case RegType::Binary:
        return hexData(prefix + QStringLiteral("hex:"), v.binary);
    }
    return prefix;
}

// Lines written for a key of its own: its header and values, then a blank line.
void appendSection(const RegHiveKey &key, const QString &fullPath, QStringList &out) {
    out.append(QLatin1Char('[') + fullPath + QLatin1Char(']'));
    for (const RegNamedValue &nv : key.values())
        out.append(valueLine(nv).split(QLatin1Char('\n')));
    out.append(QString());
}

// A key needs a header when it holds values, or when nothing below it would imply it.
bool needsHeader(const RegHiveKey &key, bool isRoot) {
    // A key exists in the text only through headers. An empty leaf key therefore needs its own
    // header, while a key with sub-keys is implied by theirs. The root needs one only for its
    // values.
    return !key.values().isEmpty() || (!isRoot && key.subKeys.empty());
}

// Rewrites a hive's text line by line against the changed tree.
class TextUpdate {
public:
    // If any previous line ends in "\r", every newly formatted line gets one too. m_lastSection
    // maps each key to its last header entry, because a key may have several sections.
    TextUpdate(const RegDocument &previous, const RegHiveKey &hive)
        : m_previous(previous), m_hive(hive) {
        const QStringList &lines = previous.lines;
        const bool crlf = std::any_of(lines.begin(), lines.end(), [](const QString &l) {
            return l.endsWith(QLatin1Char('\r'));
        });
        m_eol = crlf ? QStringLiteral("\r") : QString();
        for (std::size_t e = 0; e < previous.entries.size(); ++e)
            if (!previous.entries[e].isValue)
                m_lastSection[previous.entries[e].key] = e;
    }

    // Lines that start no entry, such as blanks, comments and the header, are copied as they are.
    // A kept key's header is copied, and a key written whole gets all its values there, once
    // across its sections. A removed key leaves current null, so its header and values are
    // dropped. New values follow the last section's last entry, and keys without a previous header
    // come at the end.
    QString run() {
        const QStringList &lines = m_previous.lines;
        std::size_t e = 0;
        const RegHiveKey *current = nullptr; // the key of the section being read, if kept
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (e >= m_previous.entries.size() || m_previous.entries[e].first != i) {
                emitRaw(i, i);
                continue;
            }
            const RegDocument::Entry &entry = m_previous.entries[e];
            if (!entry.isValue) {
                current = keyOf(entry.key);
                if (current) {
                    emitRaw(entry.first, entry.last);
                    if (rewrittenWhole(entry.key, *current) && m_written.insert(entry.key).second)
                        emitValues(current->values());
                }
            } else if (current) {
                emitValue(entry, *current);
            }
            if (current && !rewrittenWhole(entry.key, *current) && endsLastSection(e))
                emitAddedValues(entry.key, *current);
            i = entry.last;
            ++e;
        }
        appendNewKeys(m_hive, QStringList(), true);
        return m_out.join(QLatin1Char('\n'));
    }

private:
    // The changed tree's key with this folded path; nullptr when it is gone.
    const RegHiveKey *keyOf(const QString &id) const { return m_hive.find(splitRegPath(id)); }

    const RegHiveKey *previousKeyOf(const QString &id) const {
        return m_previous.root.find(splitRegPath(id));
    }

    // True at the last entry of a key's last section: at or after that section's header, with no
    // value after it. With headers at entries 0 and 5 for one key, entry 2 gives false.
    bool endsLastSection(std::size_t e) const {
        const RegDocument::Entry &entry = m_previous.entries[e];
        const auto last = m_lastSection.find(entry.key);
        if (last == m_lastSection.end() || last->second > e)
            return false;
        return e + 1 >= m_previous.entries.size() || !m_previous.entries[e + 1].isValue;
    }

    // Whether the key's values kept their order, new ones after the old: otherwise the key
    // is written anew.
    bool rewrittenWhole(const QString &id, const RegHiveKey &key) {
        // Returns true when the key must be written whole. The old values still present must lead
        // the current list in their old order, and no later value may be an old one. Going from
        // [A, B, C] to [A, C, D] gives false, and from [A, B, C] to [C, A] gives true. The answer
        // is cached per key.
        const auto known = m_reordered.find(id);
        if (known != m_reordered.end())
            return known->second;
        const RegHiveKey *before = previousKeyOf(id);
        qsizetype next = 0;
        bool reordered = false;
        if (before) {
            for (const RegNamedValue &nv : before->values()) {
                if (!key.value(nv.name))
                    continue;
                if (next >= key.values().size() ||
                    QString::compare(key.values()[next].name, nv.name, Qt::CaseInsensitive) != 0) {
                    reordered = true;
                    break;
                }
                ++next;
            }
            for (qsizetype i = next; !reordered && i < key.values().size(); ++i)
                reordered = before->value(key.values()[i].name) != nullptr;
        }
        m_reordered.emplace(id, reordered);
        return reordered;
    }

    void emitRaw(qsizetype first, qsizetype last) {
        for (qsizetype i = first; i <= last; ++i)
            m_out.append(m_previous.lines[i]);
    }

    void emitFormatted(const QStringList &lines) {
        for (const QString &l : lines)
            m_out.append(l + m_eol);
    }

    void emitValues(const QList<RegNamedValue> &values) {
        for (const RegNamedValue &nv : values)
            emitFormatted(valueLine(nv).split(QLatin1Char('\n')));
    }

    // An unchanged value keeps its lines (every one of them when it was written twice); a
    // changed one is written at its first place only.
    void emitValue(const RegDocument::Entry &entry, const RegHiveKey &key) {
        // Values of a key written whole went out at its header. Comparison is against the previous
        // tree, which holds the last data of a repeated name, so every copy of an unchanged value
        // is kept. A changed value is written at its first occurrence only.
        if (rewrittenWhole(entry.key, key))
            return;
        const RegValue *now = key.value(entry.valueName);
        if (!now)
            return;
        const RegHiveKey *before = previousKeyOf(entry.key);
        const RegValue *was = before ? before->value(entry.valueName) : nullptr;
        if (was && *was == *now) {
            emitRaw(entry.first, entry.last);
            return;
        }
        if (!m_written.insert(entry.key + QLatin1Char('\n') + entry.valueName).second)
            return;
        emitFormatted(valueLine(*key.namedValue(entry.valueName)).split(QLatin1Char('\n')));
    }

    void emitAddedValues(const QString &id, const RegHiveKey &key) {
        const RegHiveKey *before = previousKeyOf(id);
        QList<RegNamedValue> added;
        for (const RegNamedValue &nv : key.values())
            if (!before || !before->value(nv.name))
                added.append(nv);
        emitValues(added);
    }

    // Walks the current tree with parents before children. A key without a previous header gets a
    // section at the end when needsHeader asks for one. This includes a key that existed before
    // only through its sub-keys and now holds values.
    void appendNewKeys(const RegHiveKey &key, const QStringList &path, bool isRoot) {
        const QString id = foldPath(path);
        if (m_lastSection.find(id) == m_lastSection.end() && needsHeader(key, isRoot)) {
            startNewSection();
            QStringList full{m_hive.name};
            full.append(path);
            QStringList section;
            appendSection(key, full.join(QLatin1Char('\\')), section);
            for (const QString &line : section)
                appendLine(line);
        }
        for (const RegHiveKey &sub : key.subKeys)
            appendNewKeys(sub, path + QStringList{sub.name}, false);
    }

    // Adds a line at the end of the text, which ends with a line break.
    void appendLine(const QString &line) {
        // m_out always ends with an empty element that stands for the text after the final line
        // break. The line takes its place, and a new empty element follows.
        m_out.last() = line + m_eol;
        m_out.append(QString());
    }

    // The text ends with a line break and a blank line before a section is added; a text
    // without the header line is started anew.
    void startNewSection() {
        // Without a previous header the copied lines can only be blank, so they are dropped and
        // the text restarts once with the header and a blank line. Otherwise the last line gets
        // its break, and a blank line is added unless one is there: ["x"] becomes ["x", "", ""],
        // which joins to "x\n\n".
        if (!m_previous.hasHeader && !m_headerWritten) {
            m_out = QStringList{QString()};
            appendLine(kHeader);
            appendLine(QString());
            m_headerWritten = true;
            return;
        }
        if (m_out.isEmpty())
            m_out.append(QString());
        if (!m_out.last().isEmpty()) {
            m_out.last() += m_eol;
            m_out.append(QString());
        }
        if (m_out.size() >= 2 && !m_out[m_out.size() - 2].trimmed().isEmpty())
            appendLine(QString());
    }

    const RegDocument &m_previous;
    const RegHiveKey &m_hive;
    QString m_eol;
    QStringList m_out;
    std::map<QString, std::size_t> m_lastSection; // folded key path: its last header entry
    std::map<QString, bool> m_reordered;
    // Keys already written whole, and "key\nname" marks for changed values already written.
    std::set<QString> m_written;
    bool m_headerWritten = false;
};

} // namespace

const RegHiveKey *RegHiveKey::subKey(const QString &keyName) const {
    return const_cast<RegHiveKey *>(this)->subKey(keyName);
}

RegHiveKey *RegHiveKey::subKey(const QString &keyName) {
    const auto it = lowerBound(subKeys, keyName);
    return it != subKeys.end() && sameName(it->name, keyName) ? &*it : nullptr;
}

// created is only ever set to true, so ensure reports whether any level of the path was new. An
// insertion may move sibling keys, which invalidates pointers to them.
RegHiveKey &RegHiveKey::ensureSubKey(const QString &keyName, bool *created) {
    auto it = lowerBound(subKeys, keyName);
    if (it != subKeys.end() && sameName(it->name, keyName))
        return *it;
    if (created)
        *created = true;
    return *subKeys.insert(it, RegHiveKey(keyName));
}

bool RegHiveKey::removeSubKey(const QString &keyName) {
    const auto it = lowerBound(subKeys, keyName);
    if (it == subKeys.end() || !sameName(it->name, keyName))
        return false;
    subKeys.erase(it);
    return true;
}

const RegHiveKey *RegHiveKey::find(const QStringList &path) const {
    return const_cast<RegHiveKey *>(this)->find(path);
}

// An empty path gives this key, and any missing part gives nullptr.
RegHiveKey *RegHiveKey::find(const QStringList &path) {
    RegHiveKey *k = this;
    for (const QString &part : path) {
        k = k->subKey(part);
        if (!k)
            return nullptr;
    }
    return k;
}

RegHiveKey &RegHiveKey::ensure(const QStringList &path, bool *created) {
    RegHiveKey *k = this;
    for (const QString &part : path)
        k = &k->ensureSubKey(part, created);
    return *k;
}

namespace {

// Keys with at most this many values are searched without an index.
constexpr qsizetype kUnindexedValues = 8;

// The hash of a name as it compares (see foldName), without building the folded text.
size_t foldedHash(const QString &name) {
    // Mixes in each case-folded code point by xor and multiply, joining surrogate pairs as
    // foldName does. Names that foldName maps to the same text therefore hash alike, without the
    // folded text being built.
    size_t h = 14695981039346656037ull;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name[i].unicode(), name[i + 1].unicode());
            ++i;
        }
        h = (h ^ QChar::toCaseFolded(c)) * 1099511628211ull;
    }
    return h;
}

} // namespace

// Without an index the values are scanned in order. With one, probing starts at hash & mask and
// steps one slot at a time, and an empty slot (negative index) ends the search. The table size is
// a power of two and the table is at most half full, so an empty slot is always reached.
qsizetype RegHiveKey::indexOf(const QString &valueName, size_t hash) const {
    if (m_slots.empty()) {
        for (qsizetype i = 0; i < m_values.size(); ++i)
            if (sameName(m_values[i].name, valueName))
                return i;
        return -1;
    }
    const size_t mask = m_slots.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot &slot = m_slots[at];
        if (slot.index < 0)
            return -1;
        if (slot.hash == hash && sameName(m_values[slot.index].name, valueName))
            return slot.index;
    }
}

void RegHiveKey::indexValue(qsizetype index, size_t hash) {
    const size_t mask = m_slots.size() - 1;
    size_t at = hash & mask;
    while (m_slots[at].index >= 0)
        at = (at + 1) & mask;
    m_slots[at] = {hash, index};
}

// Keys with eight values or fewer keep no index. Otherwise the table is the smallest power of two
// from 32 up that holds twice the values: 9 values give 32 slots, and 20 values give 64 slots
// since 32 is under 40.
void RegHiveKey::rebuildIndex() {
    m_slots.clear();
    if (m_values.size() <= kUnindexedValues)
        return;
    size_t size = 32;
    while (size < size_t(m_values.size()) * 2)
        size *= 2;
    m_slots.assign(size, Slot{});
    for (qsizetype i = 0; i < m_values.size(); ++i)
        indexValue(i, foldedHash(m_values[i].name));
}

const RegValue *RegHiveKey::value(const QString &valueName) const {
    const RegNamedValue *nv = namedValue(valueName);
    return nv ? &nv->value : nullptr;
}

const RegNamedValue *RegHiveKey::namedValue(const QString &valueName) const {
    // The hash is computed only when an index exists; indexOf ignores it otherwise.
    const qsizetype i = indexOf(valueName, m_slots.empty() ? 0 : foldedHash(valueName));
    return i < 0 ? nullptr : &m_values[i];
}

// A name already present keeps its position and stored spelling; only its data changes. A new
// value is appended, and the index is rebuilt once twice the count exceeds the table. Up to 8
// values no table is built, the 9th builds 32 slots, values 10 to 16 are added to it, and the 17th
// rebuilds it at 64.
void RegHiveKey::setValue(const QString &valueName, const RegValue &v) {
    const size_t hash = m_slots.empty() ? 0 : foldedHash(valueName);
    const qsizetype i = indexOf(valueName, hash);
    if (i >= 0) {
        m_values[i].value = v;
        return;
    }
    m_values.append({valueName, v});
    if (size_t(m_values.size()) * 2 > m_slots.size())
        rebuildIndex();
    else
        indexValue(m_values.size() - 1, hash);
}

// Removal shifts the indices of later values, so the whole index is rebuilt, or dropped at eight
// values or fewer.
bool RegHiveKey::removeValue(const QString &valueName) {
    const qsizetype i = indexOf(valueName, m_slots.empty() ? 0 : foldedHash(valueName));
    if (i < 0)
        return false;
    m_values.removeAt(i);
    rebuildIndex();
    return true;
}

// The message reads "Registry file NAME, line N: reason"; the line and the reason are also kept
// separately.
RegParseError::RegParseError(const QString &fileName, int line, const QString &reason)
    : ZvRegistryError(
          QStringLiteral("Registry file %1, line %2: %3").arg(fileName).arg(line).arg(reason)),
      m_line(line), m_reason(reason) {}

// Empty parts are skipped, so leading, trailing and doubled backslashes are ignored, and an empty
// path gives an empty list.
QStringList splitRegPath(const QString &path) {
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// Only these two byte-order marks are recognised; anything else is read as UTF-8 without a mark.
RegEncoding regEncodingOf(const QByteArray &bytes) {
    if (bytes.startsWith("\xff\xfe"))
        return RegEncoding::Utf16LeWithBom;
    if (bytes.startsWith("\xef\xbb\xbf"))
        return RegEncoding::Utf8WithBom;
    return RegEncoding::Utf8;
}

QString decodeRegBytes(const QByteArray &bytes) {
    switch (regEncodingOf(bytes)) {
    case RegEncoding::Utf16LeWithBom: {
        QStringDecoder utf16(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        return utf16.decode(bytes.mid(2));
    }
    case RegEncoding::Utf8WithBom:
        return QString::fromUtf8(bytes.mid(3));
    case RegEncoding::Utf8:
        break;
    }
    return QString::fromUtf8(bytes);
}

// The inverse of decodeRegBytes. The UTF-16LE form writes each code unit low byte first after its
// mark.
QByteArray encodeRegText(const QString &text, RegEncoding encoding) {
    switch (encoding) {
    case RegEncoding::Utf16LeWithBom: {
        QByteArray out("\xff\xfe");
        out.reserve(2 + text.size() * 2);
        for (QChar c : text) {
            out.append(char(c.unicode() & 0xff));
            out.append(char(c.unicode() >> 8));
        }
        return out;
    }
    case RegEncoding::Utf8WithBom:
        return QByteArray("\xef\xbb\xbf") + text.toUtf8();
    case RegEncoding::Utf8:
        break;
    }
    return text.toUtf8();
}

RegHiveKey parseRegText(const QString &text, const QString &rootName, const QString &fileName) {
    Parser parser(text.split(QLatin1Char('\n')), rootName, fileName);
    return parser.parse();
}

// Keeps the lines, "\r" included, and the entries that updateRegText needs to rewrite this text
// against a changed tree.
RegDocument parseRegDocument(const QString &text, const QString &rootName,
                             const QString &fileName) {
    RegDocument doc;
    doc.lines = text.split(QLatin1Char('\n'));
    Parser parser(doc.lines, rootName, fileName, &doc.entries);
    doc.root = parser.parse();
    doc.hasHeader = parser.sawHeader();
    return doc;
}

// The empty document has no lines and no header, so every key goes through appendNewKeys, with the
// header written first.
QString writeRegText(const RegHiveKey &root) {
    RegDocument empty;
    empty.root = RegHiveKey(root.name);
    return updateRegText(empty, root);
}

QString updateRegText(const RegDocument &previous, const RegHiveKey &hive) {
    return TextUpdate(previous, hive).run();
}

} // namespace zv
