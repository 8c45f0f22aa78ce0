// SPDX-License-Identifier: MIT
#include "CaptureLog.h"
#include "ResourceStrings.h"
#include "SimpleTranslator.h"
#include "TestSupport.h"

#include <QFile>

namespace {

// A language without a column in the file.
constexpr int LangJapanese = 17;

struct PathCase {
    const char *name;
    QString exe;
    QString lan;
};

// The cases require that only the final extension of the file name is swapped for ".lan", and that
// a dot inside a directory name is not an extension: "/opt/zv.d/queriant" gains ".lan" and does
// not become "/opt/zv.lan".
TEST(LanguageFilePath, ReplacesOrAppendsTheExtension) {
    // Each row gives a label for the failure message, the program path passed in, and the language
    // file path expected back.
    const PathCase cases[] = {
        {"no extension", "/opt/zorvant/bin/queriant", "/opt/zorvant/bin/queriant.lan"},
        {"extension replaced", "/opt/zv/queriant.exe", "/opt/zv/queriant.lan"},
        {"only the last extension", "/opt/zv/queriant.v2.bin", "/opt/zv/queriant.v2.lan"},
        {"dot in a folder name only", "/opt/zv.d/queriant", "/opt/zv.d/queriant.lan"},
    };
    for (const PathCase &c : cases)
        EXPECT_EQ(LanguageFilePath(c.exe), c.lan) << c.name;
}

struct SplitCase {
    const char *name;
    QString value;
    QStringList entries;
};

// The cases fix the splitting rules: unquoted blanks and tabs separate entries just as commas do,
// blanks around commas are skipped, a doubled quote inside quotes yields one quote, a quoted comma
// stays in its entry, a trailing comma adds an empty last entry, and an empty string gives no
// entries at all.
TEST(SplitCommaText, FollowsTheCommaTextRules) {
    const SplitCase cases[] = {
        {"empty", "", {}},
        {"two entries", "Required,Pflicht", {"Required", "Pflicht"}},
        {"unquoted blank separates", "Print job", {"Print", "job"}},
        {"quoted blank kept", "\"Print job\",\"Druckauftrag\"", {"Print job", "Druckauftrag"}},
        {"doubled quote", "\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
        {"quoted comma", "\"a,b\",c", {"a,b", "c"}},
        {"blanks around commas skipped", "  a ,  b", {"a", "b"}},
        {"empty between commas", "a,,c", {"a", "", "c"}},
        {"leading comma", ",x", {"", "x"}},
        {"trailing comma adds empty", "a,", {"a", ""}},
        {"only a comma", ",", {"", ""}},
        {"tab separates", "a\tb", {"a", "b"}},
        {"unterminated quote runs to end", "\"a b", {"a b"}},
    };
    for (const SplitCase &c : cases)
        EXPECT_EQ(SplitCommaText(c.value), c.entries) << c.name;
}

struct LookupCase {
    const char *name;
    QStringList lines;
    int language;
    QString key;
    QString expected;
};

// Each case builds a translator from in-memory lines, and the language picks one entry of the
// split value. With "Required,Pflicht", German gets the second entry, "Pflicht". French asks for a
// third entry, which does not exist, so it falls back to the default. An empty entry, a key
// followed by a blank, a line without "=", and a language with no column all give the default as
// well.
TEST(TSimpleTranslator, PicksTheUsersColumn) {
    // Six entries, one for each language checked below, in the order the columns are picked.
    const QStringList six = {"AppTitle=en,de,fr,it,es,ar"};
    // Every lookup passes this same default, so a fallback shows up as exactly this text.
    const QString def = "default";
    const LookupCase cases[] = {
        {"german second entry",
         {"SValidation_Mandatory=Required,Pflicht"},
         zv::LANG_GERMAN,
         "SValidation_Mandatory",
         "Pflicht"},
        {"french one entry short",
         {"SValidation_Mandatory=Required,Pflicht"},
         zv::LANG_FRENCH,
         "SValidation_Mandatory",
         def},
        {"english", six, zv::LANG_ENGLISH, "AppTitle", "en"},
        {"german", six, zv::LANG_GERMAN, "AppTitle", "de"},
        {"french", six, zv::LANG_FRENCH, "AppTitle", "fr"},
        {"italian", six, zv::LANG_ITALIAN, "AppTitle", "it"},
        {"spanish", six, zv::LANG_SPANISH, "AppTitle", "es"},
        {"arabic", six, zv::LANG_ARABIC, "AppTitle", "ar"},
        {"japanese gets defaults", six, LangJapanese, "AppTitle", def},
        {"unquoted blank english", {"AppTitle=Print job"}, zv::LANG_ENGLISH, "AppTitle", "Print"},
        {"unquoted blank german", {"AppTitle=Print job"}, zv::LANG_GERMAN, "AppTitle", "job"},
        {"quoted value whole",
         {"AppTitle=\"Print job\""},
         zv::LANG_ENGLISH,
         "AppTitle",
         "Print job"},
        {"empty english entry", {"AppTitle=,Titel"}, zv::LANG_ENGLISH, "AppTitle", def},
        {"key ignores case", {"apptitle=x"}, zv::LANG_ENGLISH, "AppTitle", "x"},
        {"first match wins",
         {"AppTitle=first", "APPTITLE=second"},
         zv::LANG_ENGLISH,
         "AppTitle",
         "first"},
        {"key blanks are significant", {"AppTitle =x"}, zv::LANG_ENGLISH, "AppTitle", def},
        {"value after first equals sign", {"K=a=b"}, zv::LANG_ENGLISH, "K", "a=b"},
        {"missing key", six, zv::LANG_ENGLISH, "Other", def},
        {"line without equals sign", {"AppTitle"}, zv::LANG_ENGLISH, "AppTitle", def},
    };
    // A new translator for each case keeps the cases independent of one another.
    for (const LookupCase &c : cases)
        EXPECT_EQ(TSimpleTranslator(c.lines, c.language).Translate(c.key, def), c.expected)
            << c.name;
}

TEST(TSimpleTranslator, ReadsTheFileWithAnyLineEnd) {
    zvtest::Sandbox sandbox;
    // The content mixes CRLF, LF and a lone CR as line ends, puts three bytes ahead of the first
    // key, and ends without a line end; every key must still be found.
    const QString path =
        sandbox.writeFile("queriant.lan", "\xEF\xBB\xBF"
                                          "A=a1,a2\r\nB=b1,\"b 2\"\nC=c1,Gr\xC3\xBC\xC3\x9F"
                                          "e\rD=d1,d2");
    const TSimpleTranslator german = TSimpleTranslator::FromFile(path, zv::LANG_GERMAN);
    // Looking up lowercase "a" shows two things: keys match regardless of case, and the bytes
    // before "A" were not kept as part of the key.
    EXPECT_EQ(german.Translate("a", "x"), "a2");
    EXPECT_EQ(german.Translate("B", "x"), "b 2");
    // The file's bytes must be decoded as UTF-8 for this comparison to hold.
    EXPECT_EQ(german.Translate("C", "x"), QString::fromUtf8("Grüße"));
    EXPECT_EQ(german.Translate("D", "x"), "d2");
}

// A missing file leaves the line list empty, makes each lookup return its own default, and logs
// exactly one warning that names the path and the system's error text.
TEST(TSimpleTranslator, MissingFileGivesDefaultsAndOneWarning) {
    zvtest::Sandbox sandbox;
    zvtest::CaptureLog log;
    const QString path = sandbox.path("none.lan");
    const TSimpleTranslator t = TSimpleTranslator::FromFile(path, zv::LANG_GERMAN);
    EXPECT_TRUE(t.Lines().isEmpty());
    EXPECT_EQ(t.Translate("AppTitle", "Print job question"), "Print job question");
    EXPECT_EQ(t.Translate("SBtn_Next", "&Next"), "&Next");
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("Cannot read the language file %1 (No such "
                                                    "file or directory): every text is shown "
                                                    "in English")
                                         .arg(path)});
}

// The test program has no language file beside it, so every process-wide lookup is its default.
TEST(ResourceStrings, FallBackToDefaultsWithoutALanguageFile) {
    // LanguageFilePath turns the test program's path under ZV_BIN_DIR into its language file path;
    // ASSERT stops the test right here, so the default checks below never run when a file is
    // present.
    ASSERT_FALSE(QFile::exists(
        LanguageFilePath(QString::fromUtf8(ZV_BIN_DIR) + QStringLiteral("/test_support"))));
    EXPECT_EQ(LoadResString(Res::SValidation_Mandatory), "You are required to provide an answer.");
    EXPECT_EQ(StandardButtonCaption(6), "&Yes");
    EXPECT_EQ(StandardButtonCaption(7), "&No");
    // Codes 0 and 8 give an empty string, not a caption.
    EXPECT_EQ(StandardButtonCaption(0), QString());
    EXPECT_EQ(StandardButtonCaption(8), QString());
}

} // namespace
