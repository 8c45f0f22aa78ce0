// SPDX-License-Identifier: MIT
#include "SimpleTranslator.h"

#include "Log.h"

#include "ZvProcessInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

QString LanguageFilePath(const QString &executablePath) {
    const QFileInfo info(executablePath);
    const QString fileName = info.fileName();
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return executablePath + QStringLiteral(".lan");
    // fileName.size() - dot is the length of the extension with its dot; for app.exe that is 7 - 3
    // = 4, so the last four characters of the full path are cut.
    const qsizetype cut = executablePath.size() - (fileName.size() - dot);
    return executablePath.left(cut) + QStringLiteral(".lan");
}

namespace {

// Code points 1..32: the space and the control characters; NUL is left out because SplitCommaText
// has already cut the text at its first NUL.
bool isBlankOrControl(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= 32;
}

// Reads a quoted entry starting at the opening quote; a doubled quote stands for one quote.
// An entry without its closing quote runs to the end of the text.
QString readQuoted(const QString &text, qsizetype &pos) {
    QString entry;
    ++pos;
    while (pos < text.size()) {
        const QChar c = text.at(pos);
        if (c == u'"') {
            // A doubled quote inside the entry stands for one quote, so "a""b" gives a"b.
            if (pos + 1 < text.size() && text.at(pos + 1) == u'"') {
                entry += u'"';
                pos += 2;
                continue;
            }
            ++pos;
            return entry;
        }
        entry += c;
        ++pos;
    }
    return entry;
}

} // namespace

// Unquoted entries end at a blank or a comma, so a b,c gives three entries (a, b, c), while "a
// b",c gives two.
QStringList SplitCommaText(const QString &text) {
    // The text ends at its first NUL character.
    const QString value =
        text.left(text.indexOf(QChar(0)) < 0 ? text.size() : text.indexOf(QChar(0)));
    QStringList entries;
    qsizetype pos = 0;
    const qsizetype n = value.size();
    auto skipBlanks = [&] {
        while (pos < n && isBlankOrControl(value.at(pos)))
            ++pos;
    };
    skipBlanks();
    while (pos < n) {
        if (value.at(pos) == u'"') {
            entries.append(readQuoted(value, pos));
        } else {
            const qsizetype start = pos;
            while (pos < n && !isBlankOrControl(value.at(pos)) && value.at(pos) != u',')
                ++pos;
            entries.append(value.mid(start, pos - start));
        }
        skipBlanks();
        // Two commas in a row give an empty entry, because the unquoted branch stops at the second
        // comma at once: a,,b gives a, an empty entry, and b.
        if (pos < n && value.at(pos) == u',') {
            // Only a comma that is the very last character adds an empty entry; a comma followed
            // by blanks gives none, so "a, " yields just a.
            if (pos + 1 == n)
                entries.append(QString());
            ++pos;
            skipBlanks();
        }
    }
    return entries;
}

TSimpleTranslator::TSimpleTranslator(QStringList lines, int userLanguage)
    : m_lines(std::move(lines)), m_userLanguage(userLanguage) {}

TSimpleTranslator TSimpleTranslator::FromFile(const QString &path, int userLanguage) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Not an error for the job, but the administrator should learn why no text is
        // translated.
        LogEntry(lcGeneral, lkWarning, 0,
                 "Cannot read the language file %s (%s): every text is shown in English", path,
                 file.errorString());
        return TSimpleTranslator({}, userLanguage);
    }
    QByteArray bytes = file.readAll();
    // The UTF-8 byte order mark is removed before decoding so it does not become part of the first
    // key.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder decoder(QStringConverter::System);
    const QString text = decoder.decode(bytes);
    // Lines end with CR LF, LF or a lone CR.
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(u'\r', u'\n');
    QStringList lines = unified.split(u'\n');
    // split leaves an empty last element when the file ends with a line break; dropping it keeps
    // Lines() to the real lines.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return TSimpleTranslator(std::move(lines), userLanguage);
}

// The first line whose key matches wins; the value is everything after the first =, so it may
// contain more = signs. Returns a null string when no line matches.
QString TSimpleTranslator::valueOf(const QString &key) const {
    for (const QString &line : m_lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        // The key is compared without trimming, so a line "Key =x" has the key "Key " and does not
        // match Key.
        if (QStringView(line).left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

namespace {

// Column of each language in a value, counted from 0.
int columnOf(int language) {
    switch (language) {
    case zv::LANG_ENGLISH:
        return 0;
    case zv::LANG_GERMAN:
        return 1;
    case zv::LANG_FRENCH:
        return 2;
    case zv::LANG_ITALIAN:
        return 3;
    case zv::LANG_SPANISH:
        return 4;
    case zv::LANG_ARABIC:
        return 5;
    default:
        return -1;
    }
}

} // namespace

QString TSimpleTranslator::Translate(const QString &key, const QString &defaultText) const {
    if (m_lines.isEmpty())
        return defaultText;
    // A language with no column, such as zv::LANG_NEUTRAL, keeps the default text.
    const int column = columnOf(m_userLanguage);
    if (column < 0)
        return defaultText;
    const QStringList entries = SplitCommaText(valueOf(key));
    // With the value Hello,Hallo, German (column 1) gets Hallo, but French (column 2) finds only
    // two entries and gets the default; an empty entry also falls back.
    if (entries.size() <= column || entries.at(column).isEmpty())
        return defaultText;
    return entries.at(column);
}

int UserLanguage() {
    // Read once; later changes to the locale within the process are not seen.
    static const int language = zv::userLanguageId();
    return language;
}

QString Translate(const QString &key, const QString &defaultText) {
    // Built on the first call and never rebuilt, so edits to the language file only take effect
    // once the program restarts.
    static const TSimpleTranslator translator =
        TSimpleTranslator::FromFile(LanguageFilePath(zv::modulePath()), UserLanguage());
    return translator.Translate(key, defaultText);
}
