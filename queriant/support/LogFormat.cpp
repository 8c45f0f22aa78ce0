// SPDX-License-Identifier: MIT
#include "LogFormat.h"

#include "ZvLocaleInfo.h"

#include <QStringDecoder>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>

namespace {

// One parsed conversion. appendMessage sets the flags and readNumber the width and precision.
// After parsing, width is 0..10000, and a negative '*' width has already become leftJustify.
// letter keeps its case, so 'X' and 'E' can select capitals.
struct ConversionSpec {
    bool leftJustify = false;
    bool zeroPad = false;
    bool plusSign = false;
    bool blankSign = false;
    bool alternate = false;
    int width = 0;
    int precision = -1; // -1: none given
    char letter = 0;    // as written
};

// Empty input counts as ASCII.
bool isAscii(QByteArrayView bytes) {
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    // Eight bytes at a time: any high bit is a non-ASCII byte.
    for (; end - p >= 8; p += 8) {
        // memcpy into a word reads eight bytes at any alignment, and the mask tests the top bit of
        // all eight at once.
        quint64 word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ull)
            return false;
    }
    // The last zero to seven bytes, one at a time.
    for (; p < end; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    return true;
}

// All-ASCII bytes map one to one, valid UTF-8 is decoded, and anything else falls back to Latin-1.
// For example, the lone byte 0xE9 is not valid UTF-8, so it becomes U+00E9 and later escapes as
// "[#233]"; the pair 0xC3 0xA9 decodes to that same character.
QString bytesToText(QByteArrayView bytes) {
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    // Stateless: nothing carries over between calls, so each argument is decoded on its own.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    // Not UTF-8: keep every byte as the character of the same code, so it escapes as itself.
    return QString::fromLatin1(bytes);
}

// Never inlined, so the decoding path stays a single call inside each inlined appendText.
template <typename Char>
Q_NEVER_INLINE void appendDecoded(TLogBuffer<Char> &out, QByteArrayView bytes) {
    out.append(bytesToText(bytes));
}

// The result always equals appending bytesToText(bytes); the fast copy is kept only when every
// byte is below 0x80. Example: "é" as UTF-8 (0xC3 0xA9) ORs to 0xEB, so both copied units are
// dropped and one U+00E9 is appended instead.
template <typename Char>
Q_ALWAYS_INLINE void appendText(TLogBuffer<Char> &out, QByteArrayView bytes) {
    // Copied as ASCII in one pass; taken back and decoded when a byte was not ASCII.
    const qsizetype start = out.size();
    out.resize(start + bytes.size());
    Char *dst = out.data() + start;
    if constexpr (std::is_same_v<Char, char>) {
        // For char buffers LogCopyBytes<true> does the copy, and a true result keeps it.
        if (LogCopyBytes<true>(dst, bytes.data(), bytes.size())) [[likely]]
            return;
    } else {
        // high collects the OR of all bytes, so one test after the loop shows whether any byte had
        // its top bit set.
        unsigned char high = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            high |= c;
            dst[i] = Char(c);
        }
        if (high < 0x80)
            return;
    }
    // Back to the size before this call, so the rejected copy leaves nothing behind.
    out.resize(start);
    appendDecoded(out, bytes);
}

// Digits of value in base, into buf (at least 72 bytes); returns their count.
qsizetype digitsOf(char *buf, quint64 value, int base, bool upper) {
    // Only bases 8, 10 and 16 are used, whose longest 64-bit forms (22, 20 and 16 digits) fit in
    // 72 bytes. Example: 255 in base 16 with upper gives "FF" and returns 2.
    const auto res = std::to_chars(buf, buf + 72, value, base);
    const qsizetype count = res.ptr - buf;
    if (upper)
        for (qsizetype i = 0; i < count; ++i)
            if (buf[i] >= 'a' && buf[i] <= 'z')
                buf[i] = char(buf[i] - 'a' + 'A');
    return count;
}

// Zero or negative counts add nothing, so callers may pass width minus length without checking it.
template <typename Char> void appendFill(TLogBuffer<Char> &out, qsizetype count, char c) {
    if (count <= 0)
        return;
    const qsizetype old = out.size();
    out.resize(old + count);
    std::fill_n(out.data() + old, count, Char(c));
}

// Appends one converted field padded to its width; sign/prefix stay in front of zero padding.
// body is Latin-1 (numbers) or UTF-16 (text).
template <typename Out, typename Body>
void appendField(Out &out, const ConversionSpec &spec, QLatin1StringView prefix, const Body &body,
                 bool numeric) {
    if (spec.width == 0 && prefix.isEmpty()) {
        out.append(body);
        return;
    }
    // May be negative; the field is then printed without padding and is never truncated. Example:
    // %08d of -42 has prefix "-" and body "42", so fill is 8 - 3 = 5, giving "-0000042".
    const qsizetype fill = spec.width - (prefix.size() + body.size());
    // Zero padding applies only to numbers and loses to '-', as in printf; otherwise spaces go
    // before the prefix.
    if (fill > 0 && !spec.leftJustify && !(numeric && spec.zeroPad))
        appendFill(out, fill, ' ');
    out.append(prefix);
    if (fill > 0 && !spec.leftJustify && numeric && spec.zeroPad)
        appendFill(out, fill, '0');
    out.append(body);
    // Left-justified fields pad on the right: %-5s of "ab" gives "ab   ".
    if (fill > 0 && spec.leftJustify)
        appendFill(out, fill, ' ');
}

// Negative wins over '+', and '+' wins over ' '. A positive value with none of these flags gets no
// prefix.
QLatin1StringView signPrefix(const ConversionSpec &spec, bool negative) {
    if (negative)
        return QLatin1StringView("-");
    if (spec.plusSign)
        return QLatin1StringView("+");
    if (spec.blankSign)
        return QLatin1StringView(" ");
    return {};
}

// Two's complement of a negative argument at its own width, as printf shows it.
quint64 asUnsigned(const TLogArg &arg) {
    // Example: int -1 under %x becomes 0xFFFFFFFF and prints "ffffffff", while a wide argument
    // keeps all 64 bits.
    if (arg.isSigned() && !arg.isWide())
        return quint32(arg.unsignedValue());
    return arg.unsignedValue();
}

// Only integer arguments are accepted; any other kind returns false, which drops the whole entry.
// 'd' and 'i' are signed, and the other letters read through asUnsigned. The sign flags apply to
// every base-10 letter, 'u' included, but never to hex or octal.
template <typename Out>
bool convertInteger(Out &out, const ConversionSpec &spec, const TLogArg &arg) {
    if (!arg.isInteger())
        return false;
    const char lower = char(spec.letter | 0x20);
    bool negative = false;
    quint64 magnitude = 0;
    int base = 10;
    if (lower == 'd' || lower == 'i') {
        if (arg.isSigned() && arg.signedValue() < 0) {
            negative = true;
            // Negation in unsigned arithmetic, so the lowest 64-bit value yields
            // 9223372036854775808 without overflow.
            magnitude = 0 - arg.unsignedValue();
        } else {
            magnitude = arg.unsignedValue();
        }
    } else {
        magnitude = asUnsigned(arg);
        base = lower == 'x' ? 16 : lower == 'o' ? 8 : 10;
    }
    // Zeros for the precision, then the digits.
    constexpr qsizetype maxPrecision = 10000;
    char raw[72];
    // Precision 0 with value 0 prints no digits, so %.0d of 0 is empty apart from padding.
    const qsizetype count = (spec.precision == 0 && magnitude == 0)
                                ? 0
                                : digitsOf(raw, magnitude, base, spec.letter == 'X');
    // Without a precision (-1) this is negative and adds no zeros. Example: %.5d of 42 gives 5 - 2
    // = 3 zeros, so "00042".
    qsizetype zeros = qMin<qsizetype>(spec.precision, maxPrecision) - count;
    QLatin1StringView prefix = base == 10 ? signPrefix(spec, negative) : QLatin1StringView();
    // '#' affects only nonzero values. Hex gets 0x or 0X; octal gets one leading zero unless the
    // precision already supplies one, so %#o of 8 gives "010".
    if (spec.alternate && magnitude != 0) {
        if (base == 16)
            prefix = spec.letter == 'X' ? QLatin1StringView("0X") : QLatin1StringView("0x");
        else if (base == 8 && zeros <= 0)
            zeros = 1;
    }
    ConversionSpec padding = spec;
    // A given precision turns off the 0 flag, as in printf. So %08.3d of 5 gives five spaces, then
    // "005".
    if (spec.precision >= 0)
        padding.zeroPad = false;
    if (zeros <= 0) {
        appendField(out, padding, prefix, QLatin1StringView(raw, count), true);
        return true;
    }
    // Zeros and digits are joined so that appendField sees a single body.
    QByteArray digits(zeros, '0');
    digits.append(raw, count);
    appendField(out, padding, prefix, QLatin1StringView(digits), true);
    return true;
}

// Only Double arguments are accepted, so an integer under %f drops the entry. 'f' means fixed, 'e'
// scientific, and 'g' general. A capital letter capitalises every letter of the result, such as
// the exponent E or INF. The default precision is 6, and %g with precision 0 is given 1.
template <typename Out>
bool convertDouble(Out &out, const ConversionSpec &spec, const TLogArg &arg) {
    if (arg.kind() != TLogArg::Kind::Double)
        return false;
    const char lower = char(spec.letter | 0x20);
    const bool upper = spec.letter != lower;
    const std::chars_format format = lower == 'f'   ? std::chars_format::fixed
                                     : lower == 'e' ? std::chars_format::scientific
                                                    : std::chars_format::general;
    const int precision = spec.precision < 0 ? 6 : spec.precision;
    const double value = arg.doubleValue();
    // The sign comes from signbit and the digits from the magnitude. So -0.0 prints "-0.000000",
    // and '+' and ' ' work through signPrefix.
    const bool negative = std::signbit(value);
    char buf[400];
    // to_chars fails when the text does not fit in 400 chars, as with %.500f; the conversion then
    // returns false and the entry is dropped.
    const auto res = std::to_chars(buf, buf + sizeof buf, negative ? -value : value, format,
                                   lower == 'g' && precision == 0 ? 1 : precision);
    if (res.ec != std::errc())
        return false;
    if (upper)
        for (char *c = buf; c < res.ptr; ++c)
            if (*c >= 'a' && *c <= 'z')
                *c = char(*c - 'a' + 'A');
    ConversionSpec padding = spec;
    // Infinities and NaN pad with spaces even under the 0 flag, so %06f of infinity gives "
    // inf".
    if (!std::isfinite(value))
        padding.zeroPad = false;
    // Example: %08.2f of -3.14159 has body "3.14" and prefix "-", so fill is 3, giving "-0003.14".
    appendField(out, padding, signPrefix(spec, negative), QLatin1StringView(buf, res.ptr - buf),
                true);
    return true;
}

// Takes a Char or any integer as a code point; values above 0x10FFFF fail. Codes from 0x10000 up
// become a surrogate pair, so 0x1F600 counts 2 toward the width. The field is not numeric, so the
// 0 flag pads with spaces.
template <typename Out> bool convertChar(Out &out, const ConversionSpec &spec, const TLogArg &arg) {
    if (arg.kind() != TLogArg::Kind::Char && !arg.isInteger())
        return false;
    const char32_t code = char32_t(arg.unsignedValue());
    if (code > 0x10FFFF)
        return false;
    char16_t text[2];
    qsizetype length = 1;
    if (QChar::requiresSurrogates(code)) {
        text[0] = QChar::highSurrogate(code);
        text[1] = QChar::lowSurrogate(code);
        length = 2;
    } else {
        text[0] = char16_t(code);
    }
    appendField(out, spec, {}, QStringView(text, length), false);
    return true;
}

// Text is appended as it is. Byte strings are appended as Latin-1 when all ASCII and otherwise
// through bytesToText. A Char goes to convertChar. Any other kind, integers included, fails.
template <typename Out>
bool convertString(Out &out, const ConversionSpec &spec, const TLogArg &arg) {
    // Precision cuts the text to that many units (UTF-16 units, or bytes for ASCII bytes), so %.3s
    // of "abcdef" gives "abc"; the width then pads the clipped text.
    auto appendClipped = [&](const auto &text) {
        const qsizetype keep =
            spec.precision >= 0 ? qMin<qsizetype>(spec.precision, text.size()) : text.size();
        appendField(out, spec, {}, text.first(keep), false);
    };
    switch (arg.kind()) {
    case TLogArg::Kind::Text:
        appendClipped(arg.text());
        return true;
    case TLogArg::Kind::Bytes:
        if (isAscii(arg.bytes())) {
            appendClipped(QLatin1StringView(arg.bytes().data(), arg.bytes().size()));
        } else {
            const QString text = bytesToText(arg.bytes());
            appendClipped(QStringView(text));
        }
        return true;
    case TLogArg::Kind::Char:
        return convertChar(out, spec, arg);
    default:
        return false;
    }
}

// Lower-case hex digits behind a fixed "0x", from a pointer or any integer, so 0 prints "0x0". The
// field is not numeric: the 0 flag pads with spaces, and '#' and precision change nothing.
template <typename Out>
bool convertPointer(Out &out, const ConversionSpec &spec, const TLogArg &arg) {
    if (arg.kind() != TLogArg::Kind::Pointer && !arg.isInteger())
        return false;
    char raw[72];
    const qsizetype count = digitsOf(raw, arg.unsignedValue(), 16, false);
    appendField(out, spec, QLatin1StringView("0x"), QLatin1StringView(raw, count), false);
    return true;
}

template <typename Out> bool convert(Out &out, const ConversionSpec &spec, const TLogArg &arg) {
    // OR-ing 0x20 lowers ASCII capitals, so 'D' and 'd' share a case. Any letter not listed fails
    // the entry.
    switch (spec.letter | 0x20) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'o':
        return convertInteger(out, spec, arg);
    case 'f':
    case 'e':
    case 'g':
        return convertDouble(out, spec, arg);
    case 'c':
        return convertChar(out, spec, arg);
    case 's':
        return convertString(out, spec, arg);
    case 'p':
        return convertPointer(out, spec, arg);
    default:
        return false;
    }
}

// Reads digits or '*' (taking the next argument). False on a missing or non-integer argument.
bool readNumber(const char *&p, std::span<const TLogArg> args, size_t &next, int &out) {
    // A '*' value is clamped to -10000..10000; the caller turns a negative width into left
    // justification and a negative precision into none. No digits read as 0, so "%.s" has
    // precision 0.
    if (*p == '*') {
        ++p;
        if (next >= args.size() || !args[next].isInteger())
            return false;
        const qint64 v = args[next++].signedValue();
        out = int(std::clamp<qint64>(v, -10000, 10000));
        return true;
    }
    out = 0;
    while (*p >= '0' && *p <= '9') {
        // Capped at every step, so "%99999999999d" gets width 10000 without int overflow.
        out = qMin(out * 10 + (*p - '0'), 10000);
        ++p;
    }
    return true;
}

// Length modifiers are skipped, not used, because the argument's own kind decides how it is read.
// So "%lld", "%hu", "%zx" and "%I64d" act like "%d", "%u", "%x" and "%d".
void skipLengthModifier(const char *&p) {
    if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
        p += 3;
        return;
    }
    if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
        p += 3;
        return;
    }
    while (*p == 'h' || *p == 'l' || *p == 'L' || *p == 'q' || *p == 'j' || *p == 'z' || *p == 't')
        ++p;
}

} // namespace

// Formats into a fresh UTF-16 buffer. Returns std::nullopt, with no partial text, when format is
// null or the arguments do not fit it.
std::optional<QString> LogFormatMessage(const char *format, std::span<const TLogArg> args) {
    TLogText out;
    if (!LogAppendMessage(out, format, args))
        return std::nullopt;
    return out.toString();
}

namespace {

// Letters that are a conversion when they stand straight after the '%' (not a length modifier).
constexpr std::array<bool, 256> bareConversions = [] {
    // All ASCII letters except those that start a length modifier. Digits, flags, '.', '*' and
    // bytes from 0x80 up stay false, so "%d" takes the short way while "%ld" or "%5d" go through
    // the full parser.
    std::array<bool, 256> letters{};
    for (int c = 'a'; c <= 'z'; ++c)
        letters[size_t(c)] = letters[size_t(c - 'a' + 'A')] = true;
    for (const char c : {'h', 'l', 'L', 'q', 'j', 'z', 't', 'I'})
        letters[size_t(c)] = false;
    return letters;
}();

// A conversion without flags, width or precision; the common ones take a short way.
template <typename Out> bool convertBare(Out &out, char letter, const TLogArg &arg) {
    // Text or byte strings under %s and integers under %d or %i are written directly. Every other
    // pair goes to convert with a default spec, so the result matches the full parser.
    switch (letter | 0x20) {
    case 's':
        if (arg.kind() == TLogArg::Kind::Text) {
            out.append(arg.text());
            return true;
        }
        if (arg.kind() == TLogArg::Kind::Bytes) {
            appendText(out, arg.bytes());
            return true;
        }
        break;
    case 'd':
    case 'i':
        if (arg.isInteger()) {
            const bool negative = arg.isSigned() && arg.signedValue() < 0;
            quint64 magnitude = negative ? 0 - arg.unsignedValue() : arg.unsignedValue();
            char buf[24];
            char *const end = buf + sizeof buf;
            char *digit = end;
            // Digits are written backwards from the end of buf. 24 bytes hold the 20 digits of the
            // largest 64-bit value plus a sign. Division stays in 64 bits only while the value
            // needs more than 32.
            for (; magnitude > 0xFFFFFFFFu; magnitude /= 10)
                *--digit = char('0' + magnitude % 10);
            // The rest in 32 bits, which divide faster.
            auto small = quint32(magnitude);
            // do-while, so 0 still writes "0". Example: -1234 gives magnitude 1234, digits "1234",
            // then '-' in front.
            do {
                *--digit = char('0' + small % 10);
                small /= 10;
            } while (small != 0);
            if (negative)
                *--digit = '-';
            out.append(QLatin1StringView(digit, end - digit));
            return true;
        }
        break;
    default:
        break;
    }
    ConversionSpec spec;
    spec.letter = letter;
    return convert(out, spec, arg);
}

// Walks format once, appending literal runs and one field per conversion, with next as the cursor
// into args. It returns false when a conversion lacks an argument, has one of the wrong kind, has
// an unknown letter, or the format ends right after '%'. out then keeps whatever was appended
// before. Leftover arguments are ignored.
template <typename Out>
bool appendMessage(Out &out, const char *format, std::span<const TLogArg> args) {
    if (!format)
        return false;
    size_t next = 0;
    const char *p = format;
    for (;;) {
        const char *const literal = p;
        // strchrnul stops at the next '%' or at the terminator, so one call finds the whole
        // literal run either way.
        p = ::strchrnul(p, '%');
        if (p != literal)
            appendText(out, QByteArrayView(literal, p - literal));
        if (*p == 0)
            return true;
        ++p;
        // "%%" writes one '%' and uses no argument.
        if (*p == '%') {
            out += QLatin1Char('%');
            ++p;
            continue;
        }
        if (bareConversions[static_cast<unsigned char>(*p)]) {
            if (next >= args.size())
                return false;
            const char letter = *p++;
            if (!convertBare(out, letter, args[next++]))
                return false;
            continue;
        }
        // An argument index ("%1:s") moves the argument cursor.
        const char *digits = p;
        size_t index = 0;
        while (*digits >= '0' && *digits <= '9' && index < 1000)
            index = index * 10 + size_t(*digits++ - '0');
        // Only digits followed by ':' form an index, and it is zero-based: "%1:s" takes the second
        // argument, later conversions continue after it, and "%0:s %0:s" prints the first argument
        // twice. Without the ':', p stays put and the digits are reread as flags and width. An
        // index past the arguments fails at the argument check.
        if (digits != p && *digits == ':') {
            next = index;
            p = digits + 1;
        }
        ConversionSpec spec;
        for (;; ++p) {
            if (*p == '-')
                spec.leftJustify = true;
            else if (*p == '0')
                spec.zeroPad = true;
            else if (*p == '+')
                spec.plusSign = true;
            else if (*p == ' ')
                spec.blankSign = true;
            else if (*p == '#')
                spec.alternate = true;
            else
                break;
        }
        if (!readNumber(p, args, next, spec.width))
            return false;
        // A negative '*' width means left justification with its absolute value, as in printf.
        if (spec.width < 0) {
            spec.leftJustify = true;
            spec.width = -spec.width;
        }
        if (*p == '.') {
            ++p;
            if (!readNumber(p, args, next, spec.precision))
                return false;
            // A negative '*' precision counts as none given.
            if (spec.precision < 0)
                spec.precision = -1;
        }
        skipLengthModifier(p);
        // A format ending inside a conversion, or a conversion with no argument left, drops the
        // entry.
        if (!*p || next >= args.size())
            return false;
        spec.letter = *p++;
        if (!convert(out, spec, args[next++]))
            return false;
    }
}

// 0x10000 and 0x20000 (lcZv and lcZvCom) have fixed six-character labels. Any other value prints
// as 'C' and at least five digits, so 1 gives "C00001" and 123456 gives "C123456".
template <typename Out> void appendCategoryLabel(Out &out, quint32 category) {
    if (category == 0x10000) {
        out.append(QLatin1StringView("CZv   "));
        return;
    }
    if (category == 0x20000) {
        out.append(QLatin1StringView("CZvCom"));
        return;
    }
    char buf[24];
    out.append(QLatin1Char('C'));
    out.append(QLatin1StringView(buf, LogDecimal(buf, category, 5)));
}

} // namespace

bool LogAppendMessage(TLogText &out, const char *format, std::span<const TLogArg> args) {
    return appendMessage(out, format, args);
}

bool LogAppendMessage(TLogLatin1Text &out, const char *format, std::span<const TLogArg> args) {
    return appendMessage(out, format, args);
}

QString LogCategoryLabel(quint32 category) {
    TLogText out;
    LogAppendCategoryLabel(out, category);
    return out.toString();
}

void LogAppendCategoryLabel(TLogText &out, quint32 category) {
    appendCategoryLabel(out, category);
}

void LogAppendCategoryLabel(TLogLatin1Text &out, quint32 category) {
    appendCategoryLabel(out, category);
}

// Indexed by the kind bits, each letter is the most severe set bit: 1 gives 'e', 2 'w', 4 'i', 8
// 'd', 3 'e' and 6 'w'. Kind 0 and values from 12 up give '?'.
QChar LogKindLetter(quint32 kind) {
    static constexpr char letters[] = "?eweiewedewe";
    return kind < 12 ? QLatin1Char(letters[kind]) : QLatin1Char('?');
}

// Writes an optional '-', zeros up to minDigits (capped at 8), then the digits, with no
// terminator, and returns the count. The sign does not count toward minDigits: (7, 3) gives "007",
// and (-7, 3) gives "-007", returning 4.
qsizetype LogDecimal(char *buf, qint64 value, int minDigits) {
    char *p = buf;
    quint64 magnitude = quint64(value);
    if (value < 0) {
        *p++ = '-';
        magnitude = 0 - magnitude;
    }
    char digits[24];
    const auto res = std::to_chars(digits, digits + sizeof digits, magnitude);
    const qsizetype count = res.ptr - digits;
    for (qsizetype i = count; i < qMin(minDigits, 8); ++i)
        *p++ = '0';
    std::memcpy(p, digits, size_t(count));
    return (p + count) - buf;
}

namespace {

template <typename Out> void appendNumber(Out &out, qint64 value, int minDigits) {
    char buf[32];
    out.append(QLatin1StringView(buf, LogDecimal(buf, value, minDigits)));
}

} // namespace

// Starts from TLogLocaleInfo's own defaults and replaces a month name or separator only when the
// locale gives a non-empty one.
TLogLocaleInfo TLogLocaleInfo::fromLocale(const QLocale &locale) {
    TLogLocaleInfo info;
    for (int m = 1; m <= 12; ++m) {
        const QString name = zv::monthAbbreviation(m, locale);
        if (!name.isEmpty())
            info.monthAbbreviations[size_t(m - 1)] = name;
    }
    if (const QString date = zv::dateSeparator(locale); !date.isEmpty())
        info.dateSeparator = date;
    if (const QString time = zv::timeSeparator(locale); !time.isEmpty())
        info.timeSeparator = time;
    return info;
}

namespace {

// Day, month abbreviation and two-digit year joined by the date separator; a space; hours, minutes
// and seconds joined by the time separator; then one more time separator for the milliseconds
// LogPrefix appends next. Day 5 prints as "05", and a four-digit year keeps its last two digits.
template <typename Out>
void appendDateToSeconds(Out &out, const TLogTime &t, const TLogLocaleInfo &locale) {
    appendNumber(out, t.day, 2);
    out += locale.dateSeparator;
    // The month is clamped to 1..12, so an out-of-range month still indexes the array.
    const QString &month = locale.monthAbbreviations[size_t(qBound(1, t.month, 12) - 1)];
    out += month;
    // An abbreviation that brings its own dot ("Dez." in German) is not followed by another.
    if (!month.endsWith(locale.dateSeparator))
        out += locale.dateSeparator;
    appendNumber(out, t.year % 100, 2);
    out += QLatin1Char(' ');
    appendNumber(out, t.hour, 2);
    out += locale.timeSeparator;
    appendNumber(out, t.minute, 2);
    out += locale.timeSeparator;
    appendNumber(out, t.second, 2);
    out += locale.timeSeparator;
}

// Option bits match the lo* values: 0x02 adds the process id, 0x04 the thread id, 0x08 the
// category label (with no space before it), 0x10 the kind letter and 0x20 the source name when
// non-empty. The date bit is not handled here. The tail always closes with "] ".
template <typename Out>
void appendPrefixTail(Out &out, quint32 options, const TLogPrefixTail &tail) {
    if (options & 0x02) {
        out += QLatin1StringView(" P");
        out += tail.processIdText;
    }
    if (options & 0x04) {
        out += QLatin1StringView(" T");
        out += tail.threadIdText;
    }
    if (options & 0x08)
        appendCategoryLabel(out, tail.category);
    if (options & 0x10) {
        out += QLatin1Char(' ');
        out += LogKindLetter(tail.kind);
    }
    if ((options & 0x20) && !tail.sourceName.isEmpty()) {
        out += QLatin1Char(' ');
        out += tail.sourceName;
    }
    out += QLatin1StringView("] ");
}

} // namespace

void LogAppendDateToSeconds(TLogText &out, const TLogTime &time, const TLogLocaleInfo &locale) {
    appendDateToSeconds(out, time, locale);
}

void LogAppendDateToSeconds(TLogLatin1Text &out, const TLogTime &time,
                            const TLogLocaleInfo &locale) {
    appendDateToSeconds(out, time, locale);
}

void LogAppendPrefixTail(TLogText &out, quint32 options, const TLogPrefixTail &tail) {
    appendPrefixTail(out, options, tail);
}

void LogAppendPrefixTail(TLogLatin1Text &out, quint32 options, const TLogPrefixTail &tail) {
    appendPrefixTail(out, options, tail);
}

// Options 0 give an empty string with no brackets, and the ids get at least three digits. Example:
// options 0x12, process id 42 and kind 1 give "[ P042 e] ".
QString LogPrefix(quint32 options, const TLogPrefixFields &fields, const TLogLocaleInfo &locale) {
    if (options == 0)
        return {};
    TLogText out;
    out += QLatin1Char('[');
    if (options & 0x01) {
        LogAppendDateToSeconds(out, fields.time, locale);
        LogAppendMilliseconds(out, fields.time.msec);
    }
    char pid[24];
    char tid[24];
    const TLogPrefixTail tail{QLatin1StringView(pid, LogDecimal(pid, fields.processId, 3)),
                              QLatin1StringView(tid, LogDecimal(tid, fields.threadId, 3)),
                              fields.category, fields.kind, fields.sourceName};
    LogAppendPrefixTail(out, options, tail);
    return out.toString();
}

QByteArray LogEscape(QStringView line) {
    QByteArray out;
    LogAppendEscaped(out, line);
    return out;
}

namespace {

// Copies the characters of src that are within 32..126 as bytes to dst, up to the first one
// outside; returns how many it copied. dst has room for n bytes.
qsizetype copyPrintableRun(char *dst, const char16_t *src, qsizetype n) {
    qsizetype i = 0;
#ifdef __SSE2__
    // Eight characters at a time: both bounds compared as signed 16-bit values (codes from
    // 0x8000 up are negative and fail the lower bound), then packed to bytes.
    const __m128i below = _mm_set1_epi16(32 - 1);
    const __m128i above = _mm_set1_epi16(126 + 1);
    // Stops at the first block of eight holding any unprintable unit, and the scalar loop then
    // finds its exact place. Packing with saturation is exact because every stored value is within
    // 32..126. storel writes only eight bytes, which fit since i + 8 <= n.
    for (; i + 8 <= n; i += 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        const __m128i printable =
            _mm_and_si128(_mm_cmpgt_epi16(chars, below), _mm_cmplt_epi16(chars, above));
        if (_mm_movemask_epi8(printable) != 0xFFFF)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + i), _mm_packus_epi16(chars, chars));
    }
#endif
    // Handles the tail and the block where the vector loop stopped.
    for (; i < n && src[i] >= 32 && src[i] <= 126; ++i)
        dst[i] = char(src[i]);
    return i;
}

} // namespace

// Printable ASCII 32..126 is copied, U+00A9 becomes C2 A9, and every other code becomes "[#"
// decimal "]", with a valid surrogate pair taken as one code point. So a tab gives "[#9]", "é"
// gives "[#233]", U+1F600 gives "[#128512]", and an unpaired surrogate shows its own unit value.
void LogAppendEscaped(QByteArray &out, QStringView line) {
    const qsizetype n = line.size();
    const char16_t *src = line.utf16();
    // Room for the whole line as it is, which is all it needs when nothing is escaped.
    const qsizetype start = out.size();
    out.resize(start + n);
    qsizetype i = copyPrintableRun(out.data() + start, src, n);
    if (i == n)
        return;
    // Cut back to the printable prefix before the first escape.
    out.resize(start + i);
    while (i < n) {
        const char16_t c = src[i++];
        if (c == 169) {
            out += "\xC2\xA9";
        } else {
            char32_t code = c;
            if (QChar::isHighSurrogate(c) && i < n && QChar::isLowSurrogate(src[i]))
                code = QChar::surrogateToUcs4(c, src[i++]);
            char buf[16];
            const auto res = std::to_chars(buf, buf + sizeof buf, quint32(code));
            out += "[#";
            out.append(buf, res.ptr - buf);
            out += ']';
        }
        // Each run after an escape gets room for all remaining input, then shrinks to what was
        // copied, so out never keeps stale bytes.
        const qsizetype old = out.size();
        out.resize(old + (n - i));
        const qsizetype copied = copyPrintableRun(out.data() + old, src + i, n - i);
        out.resize(old + copied);
        i += copied;
    }
}

namespace {

// The Latin-1 counterpart of copyPrintableRun; may also write bytes after the run (up to n).
qsizetype copyPrintableBytes(char *dst, const char *src, qsizetype n) {
    qsizetype i = 0;
#ifdef __SSE2__
    // countr_one of the mask counts the printable bytes at the start of the failing block, which
    // gives the run's end.
    if (n >= 16) {
        // Sixteen bytes at a time, the last sixteen overlapping the ones before. Compared as
        // signed: bytes from 0x80 up fail the lower bound.
        const __m128i below = _mm_set1_epi8(32 - 1);
        const __m128i above = _mm_set1_epi8(126 + 1);
        const auto block = [&](qsizetype at) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + at));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + at), bytes);
            return unsigned(_mm_movemask_epi8(
                _mm_and_si128(_mm_cmpgt_epi8(bytes, below), _mm_cmplt_epi8(bytes, above))));
        };
        for (; i + 16 <= n; i += 16)
            if (const unsigned printable = block(i); printable != 0xFFFF)
                return i + std::countr_one(printable);
        // n is a multiple of 16 and every byte was printable.
        if (i == n)
            return n;
        // The last block overlaps bytes already known to be printable, so its first unprintable
        // byte lies at or after the old i. Example: with n = 20, blocks start at 0 and then at 4.
        i = n - 16;
        const unsigned printable = block(i);
        return i + std::countr_one(printable);
    }
#endif
    // Inputs shorter than 16 bytes take only this loop.
    for (; i < n && src[i] >= 32 && src[i] <= 126; ++i)
        dst[i] = src[i];
    return i;
}

} // namespace

// Escapes like LogAppendEscaped, with each byte as its own code point, and returns the bytes
// written. out must hold the whole escaped result: each escape takes at most six bytes, and
// copyPrintableBytes may write as far as the remaining input length past the current end.
qsizetype LogEscapeInto(char *out, QLatin1StringView line) {
    const qsizetype n = line.size();
    const char *src = line.data();
    qsizetype i = copyPrintableBytes(out, src, n);
    char *dst = out + i;
    while (i < n) {
        const auto c = static_cast<unsigned char>(src[i++]);
        if (c == 169) {
            *dst++ = char(0xC2);
            *dst++ = char(0xA9);
        } else {
            *dst++ = '[';
            *dst++ = '#';
            // Only bytes 0..31 and 127..255 other than 169 reach here, and they have at most three
            // digits, so three bytes of room suffice; 0x7F gives "[#127]".
            dst = std::to_chars(dst, dst + 3, unsigned(c)).ptr;
            *dst++ = ']';
        }
        const qsizetype copied = copyPrintableBytes(dst, src + i, n - i);
        dst += copied;
        i += copied;
    }
    return dst - out;
}

// Leaves the escaped line in out. Returns true when every byte was printable, so out equals the
// line. Returns false when something was escaped, after a second pass from the start into room of
// LogEscapedBound(n).
bool LogEscapeInto(QByteArray &out, QLatin1StringView line) {
    const qsizetype n = line.size();
    out.resize(n);
    if (copyPrintableBytes(out.data(), line.data(), n) == n)
        return true;
    out.resize(LogEscapedBound(n));
    out.resize(LogEscapeInto(out.data(), line));
    return false;
}

// Latin-1 to UTF-8: bytes below 0x80 stay as they are and others take two bytes, so 0xE9 becomes
// C3 A9. Twice the input is reserved first, then out shrinks to the bytes written.
void LogAppendUtf8(QByteArray &out, QLatin1StringView line) {
    const qsizetype start = out.size();
    out.resize(start + 2 * line.size());
    char *dst = out.data() + start;
    for (const char byte : line) {
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x80) {
            *dst++ = char(c);
        } else {
            *dst++ = char(0xC0 | (c >> 6));
            *dst++ = char(0x80 | (c & 0x3F));
        }
    }
    out.resize(dst - out.constData());
}

// Breaks seconds since the epoch into local calendar fields with the reentrant localtime_r. tm
// counts years from 1900 and months from 0, hence the adjustments. msec is passed through as
// given.
TLogTime LogLocalTime(qint64 seconds, int msec) {
    const time_t secs = time_t(seconds);
    tm local{};
    ::localtime_r(&secs, &local);
    TLogTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    t.second = local.tm_sec;
    t.msec = msec;
    return t;
}

TLogTime LogLocalTimeNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Nanoseconds are truncated to whole milliseconds, 0..999.
    return LogLocalTime(now.tv_sec, int(now.tv_nsec / 1000000));
}

// Inserts count into the file name (after the last '/') before its first dot, or appends it when
// the name has no dot. "logs/app.log" with 2 gives "logs/app2.log", "a.tar.gz" with 3 gives
// "a3.tar.gz", and "log" gives "log3". Dots in directory names are not considered.
QString LogChangedPath(const QString &path, int count) {
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const QString number = QString::number(count);
    // NAME_MAX of the common Linux file systems, in bytes.
    constexpr qsizetype maxNameBytes = 255;
    // Name and number are measured in UTF-8 bytes; when they would exceed 255, the path comes back
    // unchanged.
    if (QStringView(path).mid(nameStart).toUtf8().size() + number.toUtf8().size() > maxNameBytes)
        return path;
    const qsizetype dot = path.indexOf(QLatin1Char('.'), nameStart);
    QString changed = path;
    if (dot < 0)
        changed.append(number);
    else
        changed.insert(dot, number);
    return changed;
}
