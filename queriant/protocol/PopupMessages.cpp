// SPDX-License-Identifier: MIT
#include "PopupMessages.h"

#include "Log.h"
#include "SecureWipe.h"

#include <algorithm>
#include <charconv>

namespace popup {

namespace {

const QString NoQueue = QStringLiteral("NOQUEUE");

// Every parse error goes through here as EPopupProtocolError. Because the function is
// [[noreturn]], callers such as formTypeOf can end without a return.
[[noreturn]] void fail(const QString &message) {
    throw EPopupProtocolError(message);
}

// Empty text does not count as digits, and signs or spaces are refused, unlike in toNumber.
bool isDigits(const QByteArray &text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal number, optionally signed, as the server writes them.
bool toNumber(const QString &text, int &value) {
    bool ok = false;
    // Surrounding spaces are trimmed, and value is stored only on success, so a failed parse
    // leaves it unchanged. For example, " -7 " gives -7, while "7x" fails.
    const int parsed = text.trimmed().toInt(&ok, 10);
    if (ok)
        value = parsed;
    return ok;
}

// For example, numberOr("12", 0) gives 12 and numberOr("", -1) gives -1.
int numberOr(const QString &text, int fallback) {
    int value = fallback;
    return toNumber(text, value) ? value : fallback;
}

// A missing trailing field reads as empty text instead of failing.
QString field(const QStringList &fields, int index) {
    return index < fields.size() ? fields[index] : QString();
}

bool isStatusOk(const QString &status) {
    return status.compare(QLatin1String("dbok"), Qt::CaseInsensitive) == 0;
}

// Digits with an optional "-" and fraction, no superfluous leading zero and at most 32
// characters: such text reads as the same number in every locale that writes ASCII digits and a
// plain "-", whatever its decimal point, and cannot overflow.
bool isPlainDecimal(const QString &text, bool &negative) {
    // "0.5", "-12.25" and "40" pass; "007", "1.", ".5", "+1", "1e3" and any text over 32
    // characters fail.
    const qsizetype n = text.size();
    if (n == 0 || n > 32)
        return false;
    const auto digit = [&](qsizetype k) { return k < n && text[k] >= u'0' && text[k] <= u'9'; };
    negative = text[0] == u'-';
    qsizetype k = negative ? 1 : 0;
    const qsizetype first = k;
    while (digit(k))
        ++k;
    // A lone "-" fails because no digit follows it (k == first), while "-0.5" passes.
    if (k == first || (text[first] == u'0' && k - first > 1))
        return false;
    if (k == n)
        return true;
    if (text[k] != u'.' || !digit(k + 1))
        return false;
    for (++k; digit(k);)
        ++k;
    return k == n;
}

// The locale's own parser asks the system locale for every symbol on each call, which made it
// the largest cost of a descriptor; plain decimals are read directly where that gives the same
// value (both round correctly).
bool readPlainBound(const QString &text, const QLocale &locale, double &value) {
    bool negative = false;
    // The direct path is taken only where it reads the text as the locale would. A locale that
    // rejects trailing zeroes after the dot could refuse "1.50", and a locale with other digits or
    // another minus sign reads the text differently, so these fall through to the locale's parser.
    if (!isPlainDecimal(text, negative) ||
        (locale.numberOptions() & QLocale::RejectTrailingZeroesAfterDot) ||
        locale.zeroDigit() != QLatin1String("0") ||
        (negative && locale.negativeSign() != QLatin1String("-")))
        return false;
    // isPlainDecimal has limited the text to at most 32 ASCII characters, so the narrowing copy
    // fits the buffer and loses nothing.
    char ascii[32];
    const qsizetype n = text.size();
    for (qsizetype k = 0; k < n; ++k)
        ascii[k] = static_cast<char>(text[k].unicode());
    // from_chars reads with '.' as the decimal point whatever the locale, and the whole text must
    // be consumed.
    const auto result = std::from_chars(ascii, ascii + n, value);
    return result.ec == std::errc() && result.ptr == ascii + n;
}

// Bounds are sent with "." as decimal point; they are read with the user's separator.
double toBound(const QString &text, const QLocale &locale) {
    double plain = 0;
    if (readPlainBound(text, locale, plain))
        return plain;
    // For example, "2.5" becomes "2,5" for a locale whose decimal point is a comma.
    QString localised = text;
    localised.replace(QLatin1Char('.'), locale.decimalPoint());
    QLocale strict = locale;
    // Group separators are refused, so in a locale that uses a dot as decimal point and commas for
    // grouping, "1,000" fails instead of reading as 1000.
    strict.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = strict.toDouble(localised, &ok);
    if (!ok)
        fail(QStringLiteral("'%1' is not a valid floating point value").arg(localised));
    return value;
}

QString formTypeOf(const QString &keyword) {
    static const char *const table[][2] = {
        {"string", "stringform"},
        {"integer", "integerform"},
        {"float", "floatform"},
        {"money", "moneyform"},
        {"phonenumber", "phonenumberform"},
        {"list", "listform"},
        {"sqllist", "sqllistform"},
        {"costcenter", "costcenterform"},
        {"balloon", "balloonform"},
        {"guestaccounts", "guestcardform"},
    };
    // The keyword match ignores case, so "Integer" gives "integerform" and "GuestAccounts" gives
    // "guestcardform"; an unknown keyword fails.
    const QString lower = keyword.toLower();
    for (const auto &row : table) {
        if (lower == QLatin1String(row[0]))
            return QString::fromLatin1(row[1]);
    }
    fail(QStringLiteral("unknown Datatype: ") + keyword + QStringLiteral(" in Question response"));
}

} // namespace

QByteArray HeaderPrefix(int version) {
    // For example, version 1 gives "ZVPOPUP1" followed by Separator.
    return QByteArrayLiteral("ZVPOPUP") + QByteArray::number(version) + Separator;
}

QString RequestText(const QString &verb, const QStringList &fields) {
    // Every field, the last one included, is followed by Separator. Verb V with fields a and b
    // gives V S a S b S, where S is Separator; an empty list gives the verb and one separator.
    QString text = verb + QChar(Separator);
    for (const QString &f : fields)
        text += f + QChar(Separator);
    return text;
}

namespace {

QByteArray makePacket(const QByteArray &prefix, const QString &request, TCtrChain *chain) {
    // The body may carry answers (VERIFYLASTANSWERS): its plain copy is wiped below.
    QByteArray body = request.toUtf8();
    // With a chain the body is padded, and each pad byte holds the pad count, which splitResponse
    // reads back from the last byte.
    const int pad = chain ? TCtrChain::PadCount(static_cast<std::size_t>(body.size())) : 0;
    // The header is the prefix, six length digits and one separator; only what follows the header
    // is encrypted.
    const qsizetype headerSize = prefix.size() + 7;
    // The length field counts the whole message, header and padding included. For example, a
    // 9-byte prefix, a 20-byte body and a pad of 12 give 16 + 20 + 12 = 48, written as "000048".
    const qsizetype length = headerSize + body.size() + pad;
    // The size is checked before the message is built. The body may hold answers, so it is wiped
    // before failing.
    if (length > MaxMessageSize) {
        zv::SecureWipe(body);
        fail(QStringLiteral("Request too large for a popup message: %1 bytes").arg(length));
    }
    QByteArray message;
    message.reserve(length);
    message += prefix;
    message += QByteArray::number(length).rightJustified(6, '0');
    message += Separator;
    message += body;
    zv::SecureWipe(body);
    if (chain) {
        message.append(pad, static_cast<char>(pad));
        auto *start = reinterpret_cast<std::uint8_t *>(message.data()) + headerSize;
        // The chain value is reset before each message, so every message is encrypted from a zero
        // chain value, whatever the chain object did before.
        chain->ChainValue = {};
        chain->Encrypt(start, start, static_cast<std::size_t>(length - headerSize));
    }
    return message;
}

TResponse splitResponse(QByteArray response, TCtrChain *chain) {
    const qsizetype received = response.size();
    // A response shorter than a header plus one byte carries no body, so it fails before any
    // decryption.
    if (received < HeaderSize + 1)
        fail(QStringLiteral("Received Header is incomplete"));
    qsizetype used = received;
    if (chain) {
        auto *body = reinterpret_cast<std::uint8_t *>(response.data()) + HeaderSize;
        const qsizetype bodySize = received - HeaderSize;
        chain->ChainValue = {};
        chain->Decrypt(body, body, static_cast<std::size_t>(bodySize));
        const int pad = static_cast<std::uint8_t>(response.back());
        // The last decrypted byte gives the pad count. A value outside 1..16, or larger than the
        // body, fails. used then leaves the padding out of the field split.
        if (pad < 1 || pad > 16 || pad > bodySize)
            fail(QStringLiteral("Malformed padding in response"));
        used = received - pad;
    }

    TResponse result;
    // fromRawData shares response's bytes without copying them; response lives until the function
    // returns, so this view stays valid.
    const QByteArray data = QByteArray::fromRawData(response.constData(), used);
    result.Fields.reserve(data.count(Separator) + 1);
    qsizetype start = 0;
    // Fields are split at Separator. An empty field between two separators is kept, but a
    // separator at the very end adds no empty field.
    while (start < data.size()) {
        qsizetype end = data.indexOf(Separator, start);
        if (end < 0)
            end = data.size();
        result.Fields.append(QString::fromUtf8(data.constData() + start, end - start));
        start = end + 1;
    }
    if (result.Fields.size() < 3)
        fail(QStringLiteral("Missing parameters in header"));
    const QString &identifier = result.Fields[0];
    if (!identifier.startsWith(QLatin1String("ZVPOPUP")))
        fail(QStringLiteral("False Identifier in header"));
    // The version is read from up to four characters after "ZVPOPUP".
    if (!toNumber(identifier.mid(7, 4), result.ServerVersion))
        fail(QStringLiteral("Incorrect Version format"));
    int declared = 0;
    if (!toNumber(result.Fields[1], declared))
        fail(QStringLiteral("Incorrect Size format"));
    // declared is compared with received, the full size including padding, not with used.
    if (declared != received)
        fail(QStringLiteral("Size mismatch between given size and actual size of data"));
    return result;
}

} // namespace

bool CheckHeader(const QByteArray &header, int &responseSize) {
    // A different identifier is not an error here and gives false. Only when the identifier
    // matches do malformed size digits throw.
    if (header.left(7).toUpper() != "ZVPOPUP")
        return false;
    const QByteArray digits = header.mid(12, 6);
    if (digits.size() != 6 || !isDigits(digits))
        fail(QStringLiteral("Malformed Size field in Popup Message Header"));
    // For example, "000048" gives 48.
    responseSize = digits.toInt();
    return true;
}

QByteArray MakePacket(const QByteArray &prefix, const QString &request,
                      const TCtrChain::SessionKey *key) {
    // With a key, a new chain is built for this one packet; without one, the body goes out plain
    // and unpadded.
    if (!key)
        return makePacket(prefix, request, nullptr);
    TCtrChain chain(*key);
    return makePacket(prefix, request, &chain);
}

QByteArray MakePacket(const QByteArray &prefix, const QString &request, TCtrChain &chain) {
    return makePacket(prefix, request, &chain);
}

TResponse SplitResponse(QByteArray response, const TCtrChain::SessionKey *key) {
    if (!key)
        return splitResponse(std::move(response), nullptr);
    TCtrChain chain(*key);
    return splitResponse(std::move(response), &chain);
}

TResponse SplitResponse(QByteArray response, TCtrChain &chain) {
    return splitResponse(std::move(response), &chain);
}

void CheckLimit(qsizetype count, qsizetype limit, const QString &what, const QString &unit) {
    // A count equal to the limit is accepted. A larger count is logged as an error before the
    // exception is thrown.
    if (count <= limit)
        return;
    const QString message =
        QStringLiteral("%1 from the popup server has more than %2 %3; the client stops reading it")
            .arg(what)
            .arg(limit)
            .arg(unit);
    LogError("%s", message);
    fail(message);
}

QStringList SplitLines(const QString &text) {
    // For example, "a\r\nb\nc" gives a, b and c, and "a\n\nb" gives a, an empty line and b. "\r\n"
    // counts as one break and "\n\r" as two. A trailing break adds no empty line, and empty text
    // gives an empty list.
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype k = 0; k < n; ++k) {
        const QChar c = text[k];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, k - start));
        if (c == QLatin1Char('\r') && k + 1 < n && text[k + 1] == QLatin1Char('\n'))
            ++k;
        start = k + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

bool ContainsArabicText(const QString &text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        // Code points in the Unicode Arabic, Arabic Supplement and Arabic presentation-form ranges
        // count as Arabic text.
        const char16_t u = c.unicode();
        return (u >= 0x0600 && u <= 0x06FF) || (u >= 0x0750 && u <= 0x077F) ||
               (u >= 0xFB50 && u <= 0xFC3F) || (u >= 0xFE70 && u <= 0xFEFC);
    });
}

bool CodesetShowsArabic(const QByteArray &codeset) {
    // Case, '-' and '_' are ignored, so "utf-8", "Windows_1256" and "ISO-8859-6" all match.
    QByteArray name = codeset.toUpper();
    name.replace('-', QByteArray()).replace('_', QByteArray());
    return name == "UTF8" || name == "ISO88596" || name == "CP1256" || name == "WINDOWS1256" ||
           name == "ASMO708";
}

QString ResolveDefaultAnswer(const QString &defaultAnswer, const QString &signUpUserName,
                             const QString &processUserName) {
    // Only the keyword "staticusername", in any case, is replaced; any other default passes
    // through unchanged.
    if (defaultAnswer.compare(QLatin1String("staticusername"), Qt::CaseInsensitive) != 0)
        return defaultAnswer;
    if (!signUpUserName.isEmpty())
        return signUpUserName;
    // Without a sign-up user, the process user name is used, cut to its first 128 characters.
    return processUserName.left(128);
}

void ParseInitNewJob(const QStringList &fields, TJobSettings &job) {
    const int count = static_cast<int>(fields.size());
    // Fields from index 3 on are optional and read only when present, so a short response keeps
    // the job's earlier values. Field 5 is not read.
    if (count > 3) {
        // NOQUEUE fails instead of being read as a number; any other non-number gives transaction
        // number -1.
        if (fields[3] == NoQueue)
            fail(QStringLiteral("Print Queue not found"));
        job.TransactionNumber = numberOr(fields[3], -1);
    }
    if (count > 4)
        job.AllowLastAnswers = fields[4] == QLatin1String("1");
    if (count > 6)
        job.DmsDllConfig = fields[6];
    LogInfo("done first 6 params. Param.count=%D", count);
    int flags = 0;
    // A numeric flag word overrides field 4. For example, 5 sets AllowLastAnswers and
    // AcceptDmsValue and clears the other five flags.
    if (count > 7 && toNumber(fields[7], flags)) {
        job.AllowLastAnswers = flags & 1;
        job.AutoAdvance = flags & 2;
        job.AcceptDmsValue = flags & 4;
        job.HideShortcuts = flags & 8;
        job.SkipHistory = flags & 16;
        job.CostCenterMandatory = flags & 32;
        job.ShowAllCostcenters = flags & 64;
        LogInfo("PopupProtocol Flags=%D", flags);
    }
    // Whatever fields 4 and 7 said, AllowLastAnswers ends as true.
    if (!job.AllowLastAnswers) {
        job.AllowLastAnswers = true;
        LogInfo("PopupProtocol to force AllowLastAnswers to be true as now required.");
    }
    if (count < 9) {
        LogInfo("PopupProtocol expected question group name not passed from server, please "
                "check popup server version.");
    } else {
        job.QuestionGroupName = fields[8];
        LogInfo("PopupProtocol Question Group Name=[%s]", job.QuestionGroupName);
    }
}

bool ParseDescriptor(const QStringList &fields, const TDescriptorContext &context,
                     TQuestionDescriptor &question) {
    // A three-field response holds only the header and means there is no further descriptor;
    // question is left unchanged.
    if (fields.size() == 3)
        return false;
    if (fields.size() != 15)
        fail(QStringLiteral("Mal formed response for GETNEXTDESCRIPTOR"));
    // question is reset so that no value of an earlier question stays in a field this one does not
    // set.
    question = TQuestionDescriptor();
    question.Name = fields[3];
    question.Prompt = fields[4];
    question.Description = fields[5];
    // This is checked before any other field, so an Arabic question on a display that cannot show
    // it fails with EArabicLanguageException rather than with a protocol error.
    if ((ContainsArabicText(question.Prompt) || ContainsArabicText(question.Description)) &&
        !context.ArabicDisplayable)
        throw EArabicLanguageException(QStringLiteral("Unable to display Arabic language"));
    question.FormType = formTypeOf(fields[6]);
    question.MaxLength = numberOr(fields[7], 0);
    // Field 8 is the maximum and field 9 the minimum. A malformed bound fails the whole
    // descriptor.
    question.ValidateMax = toBound(fields[8], context.Locale);
    question.ValidateMin = toBound(fields[9], context.Locale);
    question.Mandatory = fields[10] == QLatin1String("1");
    question.DefaultAnswer =
        ResolveDefaultAnswer(fields[11], context.SignUpUserName, context.ProcessUserName);
    if (question.FormType == QLatin1String("listform") ||
        question.FormType == QLatin1String("guestcardform")) {
        // The choices come one per line. A list with choices that is not mandatory gets the
        // context's NoneValue as its first choice.
        question.Choices = SplitLines(fields[12]);
        if (!question.Choices.isEmpty() && !question.Mandatory)
            question.Choices.prepend(context.NoneValue);
    } else if (question.FormType == QLatin1String("sqllistform")) {
        // For an SQL list, field 12 holds the lines and field 11 the statement. The statement is
        // moved out of DefaultAnswer, so DefaultAnswer ends empty.
        question.SqlLines = SplitLines(fields[12]);
        question.SqlStatement = question.DefaultAnswer;
        question.DefaultAnswer.clear();
    }
    question.Options = numberOr(fields[13], 0);
    // Bits 32 and 64 form a two-bit field with the values 0, 32, 64 and 96, and 64 alone is
    // refused. For example, Options 37 = 32 + 4 + 1 gives SaveLastAnswer 32 and sets Secure and
    // AutoSelectSingle.
    question.SaveLastAnswer = question.Options & 96;
    if (question.SaveLastAnswer == 64)
        fail(QStringLiteral("Invalid SaveLastAnswer flag:64 Question:") + question.Name);
    question.Secure = question.Options & 1;
    question.SkipIfEmpty = question.Options & 2;
    question.AutoSelectSingle = question.Options & 4;
    question.ConfirmAnswer = question.Options & 256;
    question.Category = fields[14];
    return true;
}

int ParseSqlList(const QStringList &fields) {
    // The status is checked before the field count, so a server failure reports its status text
    // even when the count differs.
    const QString status = field(fields, 3);
    if (!isStatusOk(status))
        fail(QStringLiteral("Failed to execute SQL on server: ") + status);
    if (fields.size() != 6)
        fail(QStringLiteral("Mal formed response for GETSQLLIST"));
    int transaction = 0;
    if (!toNumber(fields[5], transaction))
        fail(QStringLiteral("Invalid SQL Transaction number received"));
    return transaction;
}

bool ParseSqlData(const QStringList &fields, QStringList &rows) {
    if (fields.size() != 4)
        fail(QStringLiteral("Mal formed response for GETSQLDATA"));
    // An empty field 3 ends the data and gives false. Otherwise the rows are appended to those of
    // earlier calls.
    if (fields[3].isEmpty())
        return false;
    rows += SplitLines(fields[3]);
    return true;
}

bool ParseVerifyLastAnswers(const QStringList &fields) {
    if (fields.size() != 4)
        fail(QStringLiteral("Mal formed response for VERIFYLASTANSWERS"));
    // Only "valid", in any case, counts as valid.
    return fields[3].compare(QLatin1String("valid"), Qt::CaseInsensitive) == 0;
}

void ParseListRecentUserCodes(const QStringList &fields, QStringList &codes,
                              QStringList &descriptions) {
    if (fields.size() < 5)
        fail(QStringLiteral("Mal formed response for LISTRECENTUSERCODES"));
    if (!isStatusOk(fields[3]))
        fail(QStringLiteral("Request LISTRECENTUSERCODES failed"));
    codes = SplitLines(fields[4]);
    // descriptions is replaced only when field 5 exists; otherwise the caller's list stays as it
    // was.
    if (fields.size() > 5)
        descriptions = SplitLines(fields[5]);
}

void ParseFindUserCodes(const QStringList &fields, QStringList &codes, QStringList &descriptions) {
    if (fields.size() < 4)
        fail(QStringLiteral("Mal formed response for FINDUSERCODES"));
    if (!isStatusOk(fields[3]))
        fail(QStringLiteral("Request FINDUSERCODES failed"));
    // With exactly four fields, codes becomes empty and descriptions stays as it was.
    codes = SplitLines(field(fields, 4));
    if (fields.size() > 4)
        descriptions = SplitLines(field(fields, 5));
}

void ParseListLastAnswers(const QStringList &fields, TLastAnswerHistory &result) {
    LogInfo("ParseListLastAnswers Count: %D", fields.size());
    if (fields.size() != 7)
        fail(QStringLiteral("Mal formed response for LISTLASTANSWERS"));
    if (!isStatusOk(fields[3]))
        fail(QStringLiteral("Request LISTLASTANSWERS failed: ") + fields[3]);
    if (!toNumber(fields[4], result.CountCombinations))
        fail(QStringLiteral("Invalid CountCombinations format"));
    if (!toNumber(fields[5], result.CountCategories))
        fail(QStringLiteral("Invalid CountCategories format"));
    const QStringList lines = SplitLines(fields[6]);
    LogInfo("BC_ListLastAnswers ListLastAnswers: %S", fields[6]);
    // History is emptied first, so a call with zero or negative categories leaves it empty.
    result.History.clear();
    if (result.CountCategories <= 0)
        return;
    const qsizetype group = 2 * static_cast<qsizetype>(result.CountCategories);
    // Lines come in groups of 2 * CountCategories, each pair of lines being one entry of an item,
    // and an incomplete group at the end is dropped. For example, 2 categories and 9 lines give
    // two items and leave the last line unused. CountCombinations is not checked against the
    // number of items.
    for (qsizetype first = 0; lines.size() - first >= group; first += group) {
        THistoryItem item;
        for (qsizetype k = 0; k < result.CountCategories; ++k)
            item.append({lines[first + 2 * k], lines[first + 2 * k + 1]});
        result.History.append(item);
    }
}

void ParsePublicKey(const QStringList &fields, QString &modulus, QString &exponent) {
    if (fields.size() < 5)
        fail(QStringLiteral("Malformed response for GETPUBLICKEY"));
    // Fields 3 and 4 are taken as they are, and any further fields are ignored.
    modulus = fields[3];
    exponent = fields[4];
}

void ParseSetSessionKey(const QStringList &fields) {
    // Only the field count is checked; the content of the response is not read.
    if (fields.size() < 3)
        fail(QStringLiteral("Malformed response for SETSESSIONKEY"));
}

} // namespace popup
