// SPDX-License-Identifier: MIT
#include "ChoiceListModel.h"

#include "ZvError.h"

#include <QStringDecoder>

#include <algorithm>
#include <limits>

namespace {

// Values made of ASCII alone, the common case, are widened without the decoder.
bool isAscii(const QByteArray &value) {
    // The OR of all bytes has its high bit set exactly when some byte is 0x80 or above.
    unsigned char any = 0;
    for (const char c : value)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// Turns each byte into one UTF-16 unit, which is right only for ASCII; returns the position after
// the last unit written.
QChar *widen(QChar *out, const QByteArray &value) {
    for (const char c : value)
        *out++ = QChar(char16_t(static_cast<unsigned char>(c)));
    return out;
}

// The separator in UTF-8: the same bytes as its ASCII text.
const QByteArray SeparatorBytes = QStringView(ChoiceSeparator).toUtf8();

} // namespace

// The total byte count must fit in quint32 because TChoiceText stores value ends as quint32, and
// its UTF-16 length never exceeds the byte count.
void TChoiceValues::Assign(const QByteArrayList &utf8Values) {
    qsizetype bytes = 0;
    for (const QByteArray &value : utf8Values)
        bytes += value.size();
    if (bytes > qsizetype(std::numeric_limits<quint32>::max()))
        throw zv::ZvError(QStringLiteral("The list of choices is too long"));
    m_utf8 = utf8Values;
    // Both caches are dropped so that the separator count and the search text are rebuilt for the
    // new values.
    m_separators = -1;
    m_text.reset();
}

QString TChoiceValues::At(int i) const {
    if (i < 0 || i >= Count())
        return {};
    return QString::fromUtf8(m_utf8[i]);
}

// With characters = 1024 at most 4096 bytes are decoded, however long the value.
QString TChoiceValues::Beginning(int i, qsizetype characters) const {
    if (i < 0 || i >= Count())
        return {};
    // No character takes more than four bytes: a broken sequence at the cut lies beyond the
    // characters kept.
    return QString::fromUtf8(m_utf8[i].left(characters * 4)).left(characters);
}

bool TChoiceValues::IsSeparator(int i) const {
    return i >= 0 && i < Count() && m_utf8[i] == SeparatorBytes;
}

int TChoiceValues::SeparatorCount() const {
    // -1 marks the count as not yet taken; it is counted once and kept until the next Assign.
    if (m_separators < 0)
        m_separators = int(std::count(m_utf8.begin(), m_utf8.end(), SeparatorBytes));
    return m_separators;
}

const TChoiceText &TChoiceValues::Text() const {
    // Built on the first search and kept until Assign resets it.
    if (!m_text)
        m_text = std::make_unique<TChoiceText>(m_utf8);
    return *m_text;
}

TChoiceText::TChoiceText(const QByteArrayList &utf8Values) {
    qsizetype bytes = 0;
    for (const QByteArray &value : utf8Values)
        bytes += value.size();
    // A UTF-8 text never has fewer bytes than UTF-16 units; each value is decoded straight
    // into the buffer, on its own (a broken sequence does not reach into the next value).
    QString text(bytes, Qt::Uninitialized);
    // Stateless: no partial sequence carries over from one value to the next.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    m_ends.reserve(size_t(utf8Values.size()));
    m_firstKeys.reserve(size_t(utf8Values.size()));
    QChar *const begin = text.data();
    QChar *out = begin;
    for (const QByteArray &value : utf8Values) {
        QChar *const start = out;
        out = isAscii(value) ? widen(out, value) : decoder.appendToBuffer(out, value);
        // Ends are cumulative: values "ab", "", "c" give ends 2, 2, 3.
        m_ends.push_back(quint32(out - begin));
        m_firstKeys.push_back(KeyOf(QStringView(start, out)));
    }
    // Trims the unused tail and squeeze releases it, so the buffer holds only the decoded text.
    text.resize(out - begin);
    text.squeeze();
    m_text = std::move(text);
}

char16_t TChoiceText::KeyOf(QStringView text) {
    // 0 means the first character gives no key, so the quick test is skipped for that value.
    if (text.isEmpty() || text.front().isSurrogate())
        return 0;
    const char16_t c = text.front().unicode();
    if (c < 0x80) // ASCII folds to its lower case
        return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
    return QChar::toCaseFolded(c);
}

QStringView TChoiceText::At(int i) const {
    if (i < 0 || i >= Count())
        return {};
    // With ends 2, 2, 3, value 2 begins at 2 and has length 1.
    const quint32 begin = i == 0 ? 0 : m_ends[size_t(i) - 1];
    return QStringView(m_text).mid(begin, m_ends[size_t(i)] - begin);
}

int LocateChoice(const TChoiceValues &values, QStringView text, int from) {
    if (text.isEmpty() || values.Count() == 0)
        return -1;
    const TChoiceText &all = values.Text();
    const int n = all.Count();
    const char16_t key = TChoiceText::KeyOf(text);
    for (int i = std::max(from, 0); i < n; ++i) {
        const char16_t first = all.FirstKey(i);
        // A value is skipped only when both keys are known and differ; a 0 on either side falls
        // through to the full comparison.
        if (key && first && first != key)
            continue;
        if (all.At(i).startsWith(text, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

TChoiceListModel::TChoiceListModel(QObject *parent) : QAbstractListModel(parent) {}

void TChoiceListModel::SetChoices(const QByteArrayList &values, bool optional) {
    beginResetModel();
    m_values.Assign(values);
    m_optional = optional;
    m_lastText.clear();
    m_lastRow = -1;
    endResetModel();
}

// A value that begins with the longer text also begins with the shorter one, so the first
// match of the longer text is not before the first match of the shorter.
int TChoiceListModel::Locate(QStringView text) const {
    if (text.isEmpty())
        return -1;
    int from = 0;
    // Worked example: "ap" was found at row 5, so "app" is searched from row 5; if "ap" found
    // nothing, "app" cannot match either and returns -1 without searching.
    const bool continues = !m_lastText.isEmpty() && text.size() >= m_lastText.size() &&
                           text.startsWith(m_lastText, Qt::CaseInsensitive);
    if (continues && m_lastRow < 0)
        return -1;
    if (continues)
        from = m_lastRow;
    const int row = LocateChoice(m_values, text, from);
    // The text and its result are kept even when the search started from row 0, as the base for
    // the next keystroke.
    m_lastText = text.toString();
    m_lastRow = row;
    return row;
}

QString TChoiceListModel::Value(int row) const {
    return m_values.At(row);
}

bool TChoiceListModel::IsSeparator(int row) const {
    return m_values.IsSeparator(row);
}

bool TChoiceListModel::IsNoAnswerRow(int row) const {
    // Row 0 is the no-answer row only for an optional question with at least one value.
    return m_optional && row == 0 && m_values.Count() > 0;
}

bool TChoiceListModel::IsRealChoice(int row) const {
    return row >= 0 && row < m_values.Count() && !IsSeparator(row) && !IsNoAnswerRow(row);
}

int TChoiceListModel::RealChoiceCount() const {
    // The no-answer row is subtracted only when it is not also a separator, which SeparatorCount
    // has already taken off.
    const bool noAnswerRow = IsNoAnswerRow(0) && !IsSeparator(0);
    return m_values.Count() - m_values.SeparatorCount() - (noAnswerRow ? 1 : 0);
}

int TChoiceListModel::FirstRealChoice() const {
    for (int row = 0; row < m_values.Count(); ++row) {
        if (IsRealChoice(row))
            return row;
    }
    return -1;
}

int TChoiceListModel::rowCount(const QModelIndex &parent) const {
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : m_values.Count();
}

QVariant TChoiceListModel::data(const QModelIndex &index, int role) const {
    // Invalid indexes, or ones with a parent, yield an empty QVariant for every role.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return Value(index.row());
    case SeparatorRole:
        return IsSeparator(index.row());
    case NoAnswerRole:
        return IsNoAnswerRow(index.row());
    default:
        return {};
    }
}

Qt::ItemFlags TChoiceListModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid row, separators and the no-answer row included, is enabled and selectable.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
