// SPDX-License-Identifier: MIT
#include "RegFile.h"
#include "TestSupport.h"

#include <functional>

using zv::RegHiveKey;
using zv::RegValue;

namespace {

// Root name handed to every parse call; the KeyOfOtherRoot case expects keys under any other root
// to be rejected, and trees built with this name are written with HKEY_LOCAL_MACHINE at the start
// of each header path.
const QString kHklm = QStringLiteral("HKEY_LOCAL_MACHINE");

QString hive(const char *body) {
    return QStringLiteral("Windows Registry Editor Version 5.00\n\n") + QString::fromUtf8(body);
}

// Every parse uses the same root and the file name "m.reg", which RegParseFails expects at the
// start of each error message.
RegHiveKey parse(const QString &text) {
    return zv::parseRegText(text, kHklm, QStringLiteral("m.reg"));
}

// One value to read back: name becomes the gtest case name, key is the path below the root split
// by splitRegPath, and an empty valueName stands for the default value written as @.
struct ValueCase {
    const char *name;
    QString text;
    const char *key;
    QString valueName;
    RegValue expected;
};

class RegParseValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(RegParseValue, ReadsTheValue) {
    const ValueCase &c = GetParam();
    const RegHiveKey root = parse(c.text);
    // The path has no HKEY_LOCAL_MACHINE prefix; find returns null when no key matches, which the
    // ASSERT turns into a stopped test instead of a null dereference.
    const RegHiveKey *key = root.find(zv::splitRegPath(QString::fromUtf8(c.key)));
    ASSERT_NE(key, nullptr);
    const RegValue *v = key->value(c.valueName);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*v, c.expected);
}

// Each int is narrowed to char, so 0xff keeps its byte value even where char is signed.
QByteArray bytes(std::initializer_list<int> list) {
    QByteArray b;
    for (int x : list)
        b.append(char(x));
    return b;
}

QString utf16LeWithBom(const QString &s) {
    // Builds the bytes regedit saves and decodes them the way the registry reads a file.
    QByteArray b("\xff\xfe");
    // Each UTF-16 code unit goes out low byte first, so 'A' (0x0041) becomes 41,00; characters
    // outside the BMP pass as their two surrogate units.
    for (QChar c : s) {
        b.append(char(c.unicode() & 0xff));
        b.append(char(c.unicode() >> 8));
    }
    return zv::decodeRegBytes(b);
}

// Cases as the tests expect them: dword:0000001e reads as 30; hex(4) bytes 01,02,00,80 are
// little-endian, giving 0x80000201; hex(1) and hex(2) hold UTF-16LE text where one trailing 00,00
// is dropped but an inner one is kept, and a missing terminator is accepted; a line ending in a
// backslash continues on the next; the last of two names differing only in case wins. The lambda
// turns each name into the test suffix, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegParseValue,
    ::testing::Values(
        ValueCase{"QuotedWithEscapes",
                  hive("[HKEY_LOCAL_MACHINE\\S]\n\"A\\\\\\\"B\"=\"C:\\\\dir \\\"x\\\"\"\n"), "S",
                  QStringLiteral("A\\\"B"), RegValue::string(QStringLiteral("C:\\dir \"x\""))},
        ValueCase{"DefaultValue", hive("[HKEY_LOCAL_MACHINE\\S]\n@=\"d\"\n"), "S", QString(),
                  RegValue::string(QStringLiteral("d"))},
        ValueCase{"DWord", hive("[HKEY_LOCAL_MACHINE\\S]\n\"T\"=dword:0000001e\n"), "S",
                  QStringLiteral("T"), RegValue::fromDWord(30)},
        ValueCase{"DWordUpperCase", hive("[HKEY_LOCAL_MACHINE\\S]\n\"T\"=DWORD:FFFFFFFF\n"), "S",
                  QStringLiteral("T"), RegValue::fromDWord(0xffffffffu)},
        ValueCase{"ExpandString",
                  hive("[HKEY_LOCAL_MACHINE\\S]\n\"E\"=hex(2):25,00,41,00,25,00,00,00\n"), "S",
                  QStringLiteral("E"), RegValue::expandString(QStringLiteral("%A%"))},
        ValueCase{"StringAsHex1",
                  hive("[HKEY_LOCAL_MACHINE\\S]\n\"N\"=hex(1):61,00,0a,00,62,00,00,00\n"), "S",
                  QStringLiteral("N"), RegValue::string(QStringLiteral("a\nb"))},
        ValueCase{"StringAsHex1PastANul",
                  hive("[HKEY_LOCAL_MACHINE\\S]\n\"N\"=hex(1):61,00,00,00,62,00,00,00\n"), "S",
                  QStringLiteral("N"), RegValue::string(QString::fromUtf16(u"a\0b", 3))},
        ValueCase{"StringAsHex1WithoutTerminator",
                  hive("[HKEY_LOCAL_MACHINE\\S]\n\"N\"=hex(1):61,00\n"), "S", QStringLiteral("N"),
                  RegValue::string(QStringLiteral("a"))},
        ValueCase{"DWordAsHex4", hive("[HKEY_LOCAL_MACHINE\\S]\n\"D\"=hex(4):01,02,00,80\n"), "S",
                  QStringLiteral("D"), RegValue::fromDWord(0x80000201u)},
        ValueCase{
            "BinaryContinued",
            hive("[HKEY_LOCAL_MACHINE\\S]\n\"B\"=hex:01,02,\\\n  03,\\\n  ff\n\"After\"=\"x\"\n"),
            "S", QStringLiteral("B"), RegValue::fromBinary(bytes({1, 2, 3, 0xff}))},
        ValueCase{"EmptyBinary", hive("[HKEY_LOCAL_MACHINE\\S]\n\"B\"=hex:\n"), "S",
                  QStringLiteral("B"), RegValue::fromBinary({})},
        ValueCase{"CrLfLinesAndComment",
                  hive("; exported\r\n[HKEY_LOCAL_MACHINE\\S\\T]\r\n\"V\"=\"w\"\r\n"), "S\\T",
                  QStringLiteral("V"), RegValue::string(QStringLiteral("w"))},
        ValueCase{"Utf8Text", hive("[HKEY_LOCAL_MACHINE\\S]\n\"Ort\"=\"Z\xc3\xbcrich\"\n"), "S",
                  QStringLiteral("Ort"), RegValue::string(QStringLiteral("Z\u00fcrich"))},
        ValueCase{"Utf16FileWithBom",
                  utf16LeWithBom(hive("[HKEY_LOCAL_MACHINE\\S]\r\n\"Ort\"=\"Z\xc3\xbcrich\"\r\n")),
                  "S", QStringLiteral("Ort"), RegValue::string(QStringLiteral("Z\u00fcrich"))},
        ValueCase{"LastDuplicateWins", hive("[HKEY_LOCAL_MACHINE\\S]\n\"V\"=\"1\"\n\"v\"=\"2\"\n"),
                  "S", QStringLiteral("V"), RegValue::string(QStringLiteral("2"))}),
    [](const auto &info) { return std::string(info.param.name); });

// line is the 1-based line the error must report and reasonPart a substring its reason must
// contain.
struct ErrorCase {
    const char *name;
    const char *text; // the whole file
    int line;
    const char *reasonPart;
};

class RegParseFails : public ::testing::TestWithParam<ErrorCase> {};

// Passes only when parse throws RegParseError carrying the right line, a reason containing the
// expected part, and a message that begins with the file name and line.
TEST_P(RegParseFails, NamesFileAndLine) {
    const ErrorCase &c = GetParam();
    try {
        parse(QString::fromUtf8(c.text));
        // Reached only when parse returns normally; an exception of another type leaves the test
        // as uncaught and fails it too.
        FAIL() << "parsed without error";
    } catch (const zv::RegParseError &e) {
        EXPECT_EQ(e.line(), c.line);
        EXPECT_TRUE(e.reason().contains(QString::fromUtf8(c.reasonPart))) << e.what();
        EXPECT_TRUE(
            e.message().startsWith(QStringLiteral("Registry file m.reg, line %1: ").arg(c.line)))
            << e.what();
    }
}

#define HDR "Windows Registry Editor Version 5.00\n\n"
INSTANTIATE_TEST_SUITE_P(
    Cases, RegParseFails,
    ::testing::Values(
        ErrorCase{"MissingHeader", "[HKEY_LOCAL_MACHINE\\S]\n", 1, "header"},
        ErrorCase{"OldHeader", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\S]\n", 1, "header"},
        ErrorCase{"ValueBeforeKey", HDR "\"A\"=\"b\"\n", 3, "before the first key"},
        ErrorCase{"KeyOfOtherRoot", HDR "[HKEY_LOCAL_MACHINE\\S]\n\n[HKEY_CURRENT_USER\\S]\n", 5,
                  "outside HKEY_LOCAL_MACHINE"},
        ErrorCase{"UnclosedKey", HDR "[HKEY_LOCAL_MACHINE\\S\n", 3, "]"},
        ErrorCase{"KeyDeletion", HDR "[-HKEY_LOCAL_MACHINE\\S]\n", 3, "deletion"},
        ErrorCase{"UnclosedQuote", HDR "[HKEY_LOCAL_MACHINE\\S]\n\"A\"=\"b\n", 4, "closing quote"},
        ErrorCase{"LoneBackslash", HDR "[HKEY_LOCAL_MACHINE\\S]\n\"A\"=\"C:\\dir\"\n", 4,
                  "backslash"},
        ErrorCase{"TextAfterQuote", HDR "[HKEY_LOCAL_MACHINE\\S]\n\"A\"=\"b\" c\n", 4,
                  "after the closing quote"},
        ErrorCase{"MissingEquals", HDR "[HKEY_LOCAL_MACHINE\\S]\n\"A\" \"b\"\n", 4, "\"=\""},
        ErrorCase{"BareWord", HDR "[HKEY_LOCAL_MACHINE\\S]\nA=\"b\"\n", 4, "expected"},
        ErrorCase{"DWordNotHex", HDR "[HKEY_LOCAL_MACHINE\\S]\n\"A\"=dword:0000001g\n", 4, "dword"},
        ErrorCase{"DWordTooLong", HDR "[HKEY_LOCAL_MACHINE\\S]\n\"A\"=dword:100000000\n", 4,
                  "dword"},
        ErrorCase{"BadHexByte", HDR "[HKEY_LOCAL_MACHINE\\S]\n\"A\"=hex:01,0g\n", 4, "0g"},
        ErrorCase{"HexByteTooLong", HDR "[HKEY_LOCAL_MACHINE\\S]\n\"A\"=hex:01,100\n", 4, "100"},
        ErrorCase{"OddExpandString", HDR "[HKEY_LOCAL_MACHINE\\S]\n\"A\"=hex(2):41,00,00\n", 4,
                  "odd"},
        ErrorCase{"UnsupportedType", HDR "[HKEY_LOCAL_MACHINE\\S]\n\"A\"=hex(7):41,00,00,00\n", 4,
                  "hex(7)"},
        ErrorCase{"ContinuationAtEnd", HDR "[HKEY_LOCAL_MACHINE\\S]\n\"A\"=hex:01,\\\n", 4,
                  "continued"},
        ErrorCase{"ErrorAfterContinuation",
                  HDR "[HKEY_LOCAL_MACHINE\\S]\n\"A\"=hex:01,\\\n  02\n\"B\"=bogus\n", 6, "bogus"},
        ErrorCase{"ValueDeletion", HDR "[HKEY_LOCAL_MACHINE\\S]\n\"A\"=-\n", 4, "deletion"}),
    [](const auto &info) { return std::string(info.param.name); });
#undef HDR

// Four headers name three subkeys of Soft, since names match without regard to case; the two Alpha
// sections merge, subkeys sort as Alpha, beta, gamma ignoring case, and a key keeps the spelling
// of its first header ("Alpha", not "ALPHA").
TEST(RegFile, KeysSortCaseInsensitivelyAndMergeValuesKeepFileOrder) {
    const RegHiveKey root =
        parse(hive("[HKEY_LOCAL_MACHINE\\Soft\\beta]\n"
                   "[hkey_local_machine\\SOFT\\Alpha]\n\"z\"=\"1\"\n\"a\"=\"2\"\n"
                   "[HKEY_LOCAL_MACHINE\\soft\\gamma]\n"
                   "[HKEY_LOCAL_MACHINE\\Soft\\ALPHA]\n\"M\"=\"3\"\n"));
    // find takes one path component per element and matches each ignoring case.
    const RegHiveKey *soft = root.find({QStringLiteral("sOfT")});
    ASSERT_NE(soft, nullptr);
    ASSERT_EQ(soft->subKeys.size(), 3u);
    EXPECT_EQ(soft->subKeys[0].name, QStringLiteral("Alpha"));
    EXPECT_EQ(soft->subKeys[1].name, QStringLiteral("beta"));
    EXPECT_EQ(soft->subKeys[2].name, QStringLiteral("gamma"));
    const RegHiveKey &alpha = soft->subKeys[0];
    // z and a come from the first Alpha section and M is appended from the second, so values keep
    // file order across sections.
    ASSERT_EQ(alpha.values().size(), 3);
    EXPECT_EQ(alpha.values()[0].name, QStringLiteral("z"));
    EXPECT_EQ(alpha.values()[1].name, QStringLiteral("a"));
    EXPECT_EQ(alpha.values()[2].name, QStringLiteral("M"));
    ASSERT_NE(alpha.value(QStringLiteral("m")), nullptr);
    EXPECT_EQ(alpha.value(QStringLiteral("m"))->text, QStringLiteral("3"));
}

// Setting "FIRST" replaces "First" in its slot with its old spelling, and removeValue reports true
// only while a value with that name, in any case, exists.
TEST(RegFile, ReplacingAValueKeepsItsPlaceAndSpelling) {
    RegHiveKey key(QStringLiteral("K"));
    key.setValue(QStringLiteral("First"), RegValue::fromDWord(1));
    key.setValue(QStringLiteral("Second"), RegValue::fromDWord(2));
    key.setValue(QStringLiteral("FIRST"), RegValue::string(QStringLiteral("x")));
    ASSERT_EQ(key.values().size(), 2);
    EXPECT_EQ(key.values()[0].name, QStringLiteral("First"));
    EXPECT_EQ(key.values()[0].value, RegValue::string(QStringLiteral("x")));
    EXPECT_TRUE(key.removeValue(QStringLiteral("second")));
    EXPECT_FALSE(key.removeValue(QStringLiteral("second")));
    EXPECT_EQ(key.values().size(), 1);
}

// Keys that only lead to their subkeys get no header of their own.
TEST(RegFile, WritesTheRegeditLayout) {
    // ensure creates every missing key along the path and returns the deepest, so SOFTWARE and
    // Zorvant exist here without values.
    RegHiveKey root(kHklm);
    RegHiveKey &client = root.ensure(
        {QStringLiteral("SOFTWARE"), QStringLiteral("Zorvant"), QStringLiteral("Popup Client")});
    client.setValue(QStringLiteral("Port"), RegValue::fromDWord(30));
    client.setValue(QString(), RegValue::string(QStringLiteral("a \"b\" C:\\x")));
    client.setValue(QStringLiteral("Home"), RegValue::expandString(QStringLiteral("%H%")));
    root.ensure({QStringLiteral("SOFTWARE"), QStringLiteral("Empty")});
    client.setValue(QStringLiteral("Blob"), RegValue::fromBinary(QByteArray(30, '\x5a')));
    // Subkeys are written sorted, so Empty comes before Zorvant; values keep insertion order, the
    // default value is written as @ with quotes and backslashes escaped, and %H% becomes UTF-16LE
    // plus a 00,00 terminator. The blob wraps after 22 bytes: 11 characters of "Blob"=hex: plus 22
    // × 3 gives 77, and the backslash makes 78; the other 8 bytes follow on a line indented by two
    // spaces.
    const QString expected = QStringLiteral(
        "Windows Registry Editor Version 5.00\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Empty]\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zorvant\\Popup Client]\n"
        "\"Port\"=dword:0000001e\n"
        "@=\"a \\\"b\\\" C:\\\\x\"\n"
        "\"Home\"=hex(2):25,00,48,00,25,00,00,00\n"
        "\"Blob\"=hex:5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,5a,\\\n"
        "  5a,5a,5a,5a,5a,5a,5a,5a\n"
        "\n");
    EXPECT_EQ(zv::writeRegText(root), expected);
}

// Covers every byte value, a 100-character expand string, CR LF and quotes inside text, escapes in
// a name, the largest dword, empty texts and NULs at start, inside and at the end, plus a value on
// the root key itself.
TEST(RegFile, EveryWrittenLineFitsEightyColumnsAndReadsBack) {
    RegHiveKey root(kHklm);
    RegHiveKey &k = root.ensure({QStringLiteral("S")});
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    k.setValue(QStringLiteral("AllBytes"), RegValue::fromBinary(all));
    k.setValue(QStringLiteral("LongExpand"),
               RegValue::expandString(QString(100, QLatin1Char('e'))));
    k.setValue(QStringLiteral("MultiLine"), RegValue::string(QStringLiteral("one\r\ntwo")));
    k.setValue(QStringLiteral("Quote\"d\\"),
               RegValue::string(QStringLiteral("\\\\server\\\"share\"")));
    k.setValue(QStringLiteral("Max"), RegValue::fromDWord(0xffffffffu));
    k.setValue(QStringLiteral("EmptyText"), RegValue::string(QString()));
    k.setValue(QStringLiteral("EmptyExpand"), RegValue::expandString(QString()));
    // These NUL cases must come back unchanged, although reading hex(1) data drops one trailing
    // 00,00 terminator.
    k.setValue(QStringLiteral("Nul"), RegValue::string(QString(1, QChar(0))));
    k.setValue(QStringLiteral("NulInside"), RegValue::string(QString::fromUtf16(u"a\0b", 3)));
    k.setValue(QStringLiteral("NulAtEnd"), RegValue::string(QString::fromUtf16(u"a\0", 2)));
    k.setValue(QStringLiteral("ExpandNul"),
               RegValue::expandString(QString::fromUtf16(u"%a%\0x", 5)));
    root.setValue(QStringLiteral("AtRoot"), RegValue::string(QStringLiteral("r")));
    const QString text = zv::writeRegText(root);
    // The writer ends lines with a bare line feed, so each piece is one written line; the empty
    // piece after the last one passes trivially.
    for (const QString &line : text.split(QLatin1Char('\n')))
        EXPECT_LE(line.size(), 80) << line.toStdString();

    const RegHiveKey back = parse(text);
    ASSERT_NE(back.value(QStringLiteral("AtRoot")), nullptr);
    const RegHiveKey *bk = back.find({QStringLiteral("S")});
    ASSERT_NE(bk, nullptr);
    // Equal sizes keep the loop below from indexing past the end of bk's values.
    ASSERT_EQ(bk->values().size(), k.values().size());
    for (qsizetype i = 0; i < k.values().size(); ++i) {
        EXPECT_EQ(bk->values()[i].name, k.values()[i].name);
        EXPECT_EQ(bk->values()[i].value, k.values()[i].value) << k.values()[i].name.toStdString();
    }
    // Writing the parsed copy must give the same text byte for byte, so writing and reading are
    // exact inverses for these values.
    EXPECT_EQ(zv::writeRegText(back), text);
}

TEST(RegFile, QuotedTextWithANulSurvivesWritingAndReading) {
    // A NUL inside a char literal would end the text at fromUtf8, so a '#' stands in the body and
    // is swapped for QChar(0) after the QString is built.
    QString text = hive("[HKEY_LOCAL_MACHINE\\S]\n\"Q\"=\"a#b\"\n");
    text.replace(QLatin1Char('#'), QChar(0));
    const RegHiveKey first = parse(text);
    // The key is assumed to exist here; only the value pointer is checked before use.
    const RegValue *v = first.find({QStringLiteral("S")})->value(QStringLiteral("Q"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*v, RegValue::string(QString::fromUtf16(u"a\0b", 3)));
    const RegHiveKey again = parse(zv::writeRegText(first));
    EXPECT_EQ(*again.find({QStringLiteral("S")})->value(QStringLiteral("Q")), *v);
}

// An administrator's hive changed by a program: every line the change does not reach stays
// as it was, comments, blank lines and spelling included.
struct UpdateCase {
    const char *name;
    QString before;
    // Gets a copy of the parsed root and edits it in place; the original document stays as parsed.
    std::function<void(RegHiveKey &)> change;
    QString after;
};

// gtest prints parameters in failure messages, and UpdateCase holds a std::function, so only its
// name is printed.
void PrintTo(const UpdateCase &c, std::ostream *os) {
    *os << c.name;
}

class RegUpdate : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(RegUpdate, KeepsWhatTheChangeDoesNotReach) {
    const UpdateCase &c = GetParam();
    // updateRegText receives both the document parsed from the original text and the edited copy
    // of its root.
    const zv::RegDocument doc = zv::parseRegDocument(c.before, kHklm, QStringLiteral("m.reg"));
    RegHiveKey changed = doc.root;
    c.change(changed);
    const QString text = zv::updateRegText(doc, changed);
    EXPECT_EQ(text.toStdString(), c.after.toStdString());
    // The text holds the changed hive and nothing else.
    EXPECT_EQ(zv::writeRegText(parse(text)), zv::writeRegText(changed));
}

// Because ensure adds missing keys, this helper both finds existing keys (ignoring case) and
// creates new ones inside the change lambdas.
RegHiveKey &at(RegHiveKey &root, const char *path) {
    return root.ensure(zv::splitRegPath(QString::fromUtf8(path)));
}

// A macro rather than a QString so it can also be glued to more literals; it holds comments, blank
// lines, spaces around "=", a lowercase "server" header and a commented-out header that updates
// must leave untouched.
#define SHIPPED                                                                                    \
    "Windows Registry Editor Version 5.00\n\n"                                                     \
    "; The machine hive.\n\n"                                                                      \
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Z\\Client]\n"                                                  \
    "; Seconds a dialog waits.\n"                                                                  \
    "\"Timeout\"=dword:00000000\n"                                                                 \
    "\"Port\"  =  \"28203\"\n"                                                                     \
    "\n"                                                                                           \
    "; The server.\n"                                                                              \
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Z\\Client\\server]\n"                                          \
    "\"Host\"=\"a\"\n"                                                                             \
    "\n"                                                                                           \
    ";   [HKEY_LOCAL_MACHINE\\SOFTWARE\\Z\\Client\\Log]\n"

INSTANTIATE_TEST_SUITE_P(
    Cases, RegUpdate,
    ::testing::Values(
        UpdateCase{"NothingChanged", QStringLiteral(SHIPPED), [](RegHiveKey &) {},
                   QStringLiteral(SHIPPED)},
        UpdateCase{
            "ChangedValueInItsPlace", QStringLiteral(SHIPPED),
            [](RegHiveKey &r) {
                // Name and path differ in case from the file, yet only the number on the existing
                // line changes, 30 being 0x1e, and "Timeout" keeps its spelling.
                at(r, "SOFTWARE\\Z\\CLIENT")
                    .setValue(QStringLiteral("timeout"), RegValue::fromDWord(30));
            },
            QString::fromUtf8(SHIPPED).replace(QStringLiteral("\"Timeout\"=dword:00000000"),
                                               QStringLiteral("\"Timeout\"=dword:0000001e"))},
        UpdateCase{"NewValueAfterTheLastOfItsKey", QStringLiteral(SHIPPED),
                   [](RegHiveKey &r) {
                       // The new line goes right after the key's last value line, before the blank
                       // line and the "; The server." comment.
                       at(r, "SOFTWARE\\Z\\Client")
                           .setValue(QStringLiteral("New"), RegValue::fromDWord(1));
                   },
                   QString::fromUtf8(SHIPPED).replace(
                       QStringLiteral("\"28203\"\n"),
                       QStringLiteral("\"28203\"\n\"New\"=dword:00000001\n"))},
        UpdateCase{"NewKeyAtTheEndWithoutParentHeaders", QStringLiteral(SHIPPED),
                   [](RegHiveKey &r) {
                       // The new keys come after a blank line at the end of the text, sorted Empty
                       // then Log, and SOFTWARE\Y and Core get no header because they hold no
                       // values.
                       at(r, "SOFTWARE\\Y\\Core\\Log")
                           .setValue(QStringLiteral("Level"), RegValue::fromDWord(2));
                       // ensure alone leaves an empty key with no subkeys, which still gets a
                       // header of its own.
                       at(r, "SOFTWARE\\Y\\Core\\Empty");
                   },
                   QStringLiteral(SHIPPED "\n"
                                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Y\\Core\\Empty]\n\n"
                                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Y\\Core\\Log]\n"
                                          "\"Level\"=dword:00000002\n\n")},
        UpdateCase{"RemovedValueAndKeyLoseTheirLinesOnly", QStringLiteral(SHIPPED),
                   [](RegHiveKey &r) {
                       // Removal ignores case; the Port line goes, but the comment above Timeout
                       // stays.
                       at(r, "SOFTWARE\\Z\\Client").removeValue(QStringLiteral("PORT"));
                       // The server header and its Host line go, while the "; The server." comment
                       // before it and the commented-out Log header stay.
                       at(r, "SOFTWARE\\Z\\Client").removeSubKey(QStringLiteral("Server"));
                   },
                   QString::fromUtf8(SHIPPED)
                       .remove(QStringLiteral("\"Port\"  =  \"28203\"\n"))
                       .remove(QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Z\\Client\\server]\n"
                                              "\"Host\"=\"a\"\n"))},
        UpdateCase{"ReorderedKeyIsWrittenAnewBelowItsHeader",
                   hive("[HKEY_LOCAL_MACHINE\\S]\n\"A\"=\"1\"\n; note\n\"B\"=\"2\"\n\n"
                        "[HKEY_LOCAL_MACHINE\\T]\n\"X\"=\"x\"\n"),
                   [](RegHiveKey &r) {
                       // S is emptied and refilled in reverse order; because the order no longer
                       // matches the file, its values are written anew under the old header and
                       // the "; note" line moves below them.
                       RegHiveKey &s = at(r, "S");
                       // Reusing s.name keeps the key's spelling, so the header line matches the
                       // original.
                       s = RegHiveKey(s.name);
                       s.setValue(QStringLiteral("B"), RegValue::string(QStringLiteral("2")));
                       s.setValue(QStringLiteral("A"), RegValue::string(QStringLiteral("1")));
                   },
                   hive("[HKEY_LOCAL_MACHINE\\S]\n\"B\"=\"2\"\n\"A\"=\"1\"\n; note\n\n"
                        "[HKEY_LOCAL_MACHINE\\T]\n\"X\"=\"x\"\n")},
        UpdateCase{"ValueOfAKeyInTwoSectionsGoesToTheLastOne",
                   hive("[HKEY_LOCAL_MACHINE\\S]\n\"A\"=\"1\"\n\n[HKEY_LOCAL_MACHINE\\T]\n\n"
                        "[HKEY_LOCAL_MACHINE\\s]\n\"B\"=\"2\"\n"),
                   [](RegHiveKey &r) {
                       // S appears as [S] and [s]; the new value C is added after the values of
                       // the last section.
                       at(r, "S").setValue(QStringLiteral("C"),
                                           RegValue::string(QStringLiteral("3")));
                   },
                   hive("[HKEY_LOCAL_MACHINE\\S]\n\"A\"=\"1\"\n\n[HKEY_LOCAL_MACHINE\\T]\n\n"
                        "[HKEY_LOCAL_MACHINE\\s]\n\"B\"=\"2\"\n\"C\"=\"3\"\n")},
        UpdateCase{"DuplicateLinesStayUntilTheValueChanges",
                   hive("[HKEY_LOCAL_MACHINE\\S]\n\"A\"=\"1\"\n\"a\"=\"2\"\n\"B\"=\"b\"\n"
                        "\"B\"=\"b\"\n"),
                   [](RegHiveKey &r) {
                       // "A" and "a" parse as one value, so changing it leaves one line; the two
                       // identical B lines stay because B did not change.
                       at(r, "S").setValue(QStringLiteral("A"),
                                           RegValue::string(QStringLiteral("3")));
                   },
                   hive("[HKEY_LOCAL_MACHINE\\S]\n\"A\"=\"3\"\n\"B\"=\"b\"\n\"B\"=\"b\"\n")},
        UpdateCase{"CarriageReturnsAndAMissingLastLineEnd",
                   hive("[HKEY_LOCAL_MACHINE\\S]\r\n\"A\"=hex:01,\\\r\n  02\r\n\"B\"=\"b\"")
                       .replace(QStringLiteral("5.00\n\n"), QStringLiteral("5.00\r\n\r\n")),
                   [](RegHiveKey &r) {
                       // 40 bytes replace the two old physical lines: "A"=hex: is 8 characters, 23
                       // bytes add 69 for 77, the backslash makes 78, and the last 17 bytes
                       // follow; the file's CR LF line ends are used.
                       at(r, "S").setValue(QStringLiteral("A"),
                                           RegValue::fromBinary(QByteArray(40, '\x01')));
                       // T is new, so its section is appended; the unterminated "B" line gets a CR
                       // LF first.
                       at(r, "T").setValue(QStringLiteral("C"),
                                           RegValue::string(QStringLiteral("c")));
                   },
                   QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                  "[HKEY_LOCAL_MACHINE\\S]\r\n"
                                  "\"A\"=hex:01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,"
                                  "01,01,01,01,01,01,\\\r\n"
                                  "  01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01,01\r\n"
                                  "\"B\"=\"b\"\r\n\r\n"
                                  "[HKEY_LOCAL_MACHINE\\T]\r\n\"C\"=\"c\"\r\n\r\n")},
        UpdateCase{"AnEmptyTextGetsItsHeader", QStringLiteral("\n\n"),
                   [](RegHiveKey &r) { r.setValue(QStringLiteral("R"), RegValue::fromDWord(1)); },
                   hive("[HKEY_LOCAL_MACHINE]\n\"R\"=dword:00000001\n\n")}),
    [](const auto &info) { return std::string(info.param.name); });
#undef SHIPPED

// Values are found by name through an index: a key with many values reads in linear time,
// and removing values keeps the index right.
TEST(RegFile, ManyValuesOfOneKeyKeepTheirOrderAndAreFoundByAnySpelling) {
    QString text = hive("[HKEY_LOCAL_MACHINE\\S]\n");
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("\"Value%1\"=dword:%2\n").arg(i).arg(i, 8, 16, QLatin1Char('0'));
    // Matches Value7 ignoring case: the value is replaced in its slot, so the count stays 20000.
    text += QStringLiteral("\"VALUE7\"=\"last wins\"\n");
    RegHiveKey root = parse(text);
    RegHiveKey &key = at(root, "S");
    ASSERT_EQ(key.values().size(), 20000);
    // The last slot still holds Value19999, so the duplicate was not appended.
    EXPECT_EQ(key.values()[19999].name, QStringLiteral("Value19999"));
    EXPECT_EQ(*key.value(QStringLiteral("value12345")), RegValue::fromDWord(12345));
    EXPECT_EQ(*key.value(QStringLiteral("value7")), RegValue::string(QStringLiteral("last wins")));
    // namedValue returns the stored entry, whose name keeps the first spelling.
    EXPECT_EQ(key.namedValue(QStringLiteral("VALUE7"))->name, QStringLiteral("Value7"));

    // Removing the first value moves every later one down a slot; the lookup below shows the index
    // follows.
    EXPECT_TRUE(key.removeValue(QStringLiteral("VALUE0")));
    EXPECT_EQ(key.values()[0].name, QStringLiteral("Value1"));
    EXPECT_EQ(*key.value(QStringLiteral("Value19999")), RegValue::fromDWord(19999));
    // Replaces Value1, now first, in its slot rather than adding a value.
    key.setValue(QStringLiteral("value1"), RegValue::fromDWord(0));
    EXPECT_EQ(key.values()[0].value, RegValue::fromDWord(0));
    EXPECT_EQ(key.values().size(), 19999);
}

// Empty and blank-only texts parse without error into an empty hive, though text with content but
// no header line fails.
TEST(RegFile, EmptyTextIsAnEmptyHive) {
    EXPECT_TRUE(parse(QString()).subKeys.empty());
    EXPECT_TRUE(parse(QStringLiteral("\n  \n")).values().isEmpty());
}

} // namespace
