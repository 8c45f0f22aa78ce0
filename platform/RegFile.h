// SPDX-License-Identifier: MIT
// The .reg export format ("Windows Registry Editor Version 5.00") as a tree of keys:
// parsing text into a hive and writing a hive back as text. No file access here.
#pragma once

#include "ZvRegistry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace zv {

struct RegNamedValue {
    QString name; // empty for the default value ("@")
    RegValue value;
};

// One key of a hive. Subkeys stay sorted case-insensitively; values keep their order.
// Names compare case-insensitively and keep the spelling they were created with. Values are
// indexed by name, so that reading a key with many values stays linear.
class RegHiveKey {
public:
    RegHiveKey() = default;
    explicit RegHiveKey(QString keyName) : name(std::move(keyName)) {}

    QString name;
    std::vector<RegHiveKey> subKeys;

    const QList<RegNamedValue> &values() const { return m_values; }

    const RegHiveKey *subKey(const QString &keyName) const;
    RegHiveKey *subKey(const QString &keyName);
    // The subkey, added when missing; *created tells whether it was.
    RegHiveKey &ensureSubKey(const QString &keyName, bool *created = nullptr);
    bool removeSubKey(const QString &keyName);

    // Descends through the path components; nullptr when one is missing.
    const RegHiveKey *find(const QStringList &path) const;
    RegHiveKey *find(const QStringList &path);
    RegHiveKey &ensure(const QStringList &path, bool *created = nullptr);

    const RegValue *value(const QString &valueName) const;
    // The value with the spelling of its name; nullptr when missing.
    const RegNamedValue *namedValue(const QString &valueName) const;
    // Replaces the value in place, or appends it.
    void setValue(const QString &valueName, const RegValue &v);
    bool removeValue(const QString &valueName);

private:
    struct Slot {
        size_t hash = 0;
        qsizetype index = -1; // in m_values; -1: free
    };

    qsizetype indexOf(const QString &valueName, size_t hash) const;
    void indexValue(qsizetype index, size_t hash);
    void rebuildIndex();

    QList<RegNamedValue> m_values;
    // Open addressing over the folded names' hashes, once a key holds more than a few values
    // (fewer are compared one by one); a power of two in size, at most half full.
    std::vector<Slot> m_slots;
};

// A hive text that does not parse. The message names the file and the line.
class RegParseError : public ZvRegistryError {
public:
    RegParseError(const QString &fileName, int line, const QString &reason);
    int line() const { return m_line; }
    const QString &reason() const { return m_reason; }

private:
    int m_line;
    QString m_reason;
};

// Splits "A\B\\C\" into its non-empty components.
QStringList splitRegPath(const QString &path);

// How a hive file's bytes hold its text.
enum class RegEncoding { Utf8, Utf8WithBom, Utf16LeWithBom };

// File bytes to text: UTF-16LE with a byte-order mark (as regedit saves), otherwise UTF-8.
QString decodeRegBytes(const QByteArray &bytes);
RegEncoding regEncodingOf(const QByteArray &bytes);
QByteArray encodeRegText(const QString &text, RegEncoding encoding);

// Parses a hive whose keys all lie below rootName (e.g. "HKEY_LOCAL_MACHINE"). The result
// is the root key, named rootName. fileName only appears in error messages.
RegHiveKey parseRegText(const QString &text, const QString &rootName, const QString &fileName);

// A parsed hive with the text it came from and where each key and value stood in it.
struct RegDocument {
    struct Entry {
        qsizetype first = 0; // lines of the key header or of the value, continuations included
        qsizetype last = 0;
        QString key; // the key's path below the root, folded for comparison
        bool isValue = false;
        QString valueName; // folded
    };

    RegHiveKey root;
    QStringList lines;          // the text split at line feeds; a carriage return stays on its line
    std::vector<Entry> entries; // in file order
    bool hasHeader = false;
};

RegDocument parseRegDocument(const QString &text, const QString &rootName, const QString &fileName);

// The hive as .reg text: header, then every key in enumeration order with its values. Hex
// data is wrapped with "\" continuations the way regedit does. A key that only leads to its
// subkeys gets no header line of its own: the subkeys' headers imply it.
QString writeRegText(const RegHiveKey &root);

// The changed hive as text that keeps previous wherever the change did not reach: comments,
// blank lines, the order of keys and values and the spelling of every untouched line stay as
// they were. A changed value is written in its old place, a new value after the last one of
// its key, a new key at the end; removed keys and values lose their lines. A key whose values
// were reordered (rewritten whole) is written anew below its first header.
QString updateRegText(const RegDocument &previous, const RegHiveKey &hive);

} // namespace zv
