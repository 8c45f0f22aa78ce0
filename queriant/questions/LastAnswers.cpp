// SPDX-License-Identifier: MIT
#include "LastAnswers.h"

#include "SecureWipe.h"

#include <algorithm>
#include <cmath>

namespace {

// Builds the text by appending each question's entry and a CR, then wipes the temporary entry so
// secret answers are not left behind in it; an empty list gives an empty result.
template <typename Text> QByteArray joinWithCR(const TQuestionList &questions, Text text) {
    QByteArray out;
    for (const auto &question : questions) {
        QByteArray entry = text(*question);
        out += entry;
        out += '\r';
        zv::SecureWipe(entry);
    }
    return out;
}

// Takes the text by value so that this local copy can be wiped once it has been converted to
// UTF-8.
QByteArray wipedUtf8(QString text) {
    QByteArray bytes = text.toUtf8();
    zv::SecureWipe(text);
    return bytes;
}

} // namespace

// A question that is not secure is always remembered; a secure one is remembered only when its
// save mode is nonzero.
bool IsAnswerRemembered(const TQuestion &question) {
    return !question.Secure() || question.SaveLastAnswerMode != 0;
}

bool AllAnswersRemembered(const TQuestionList &questions) {
    return std::all_of(questions.begin(), questions.end(),
                       [](const auto &q) { return IsAnswerRemembered(*q); });
}

QByteArray GetQuestionNames(const TQuestionList &questions) {
    return joinWithCR(questions, [](const TQuestion &q) { return q.Name.toUtf8(); });
}

QByteArray GetAnswers(const TQuestionList &questions) {
    return joinWithCR(questions, [](const TQuestion &q) {
        return IsAnswerRemembered(q) ? wipedUtf8(q.GetAnswer()) : QByteArray();
    });
}

QByteArray GetLastAnswersForVerify(const TQuestionList &questions) {
    return joinWithCR(questions, [](const TQuestion &q) {
        if (q.Name.trimmed().compare(QLatin1String("password"), Qt::CaseInsensitive) == 0 ||
            !IsAnswerRemembered(q))
            return QByteArray("Removed");
        return wipedUtf8(q.GetLastAnswer());
    });
}

// Only CR and LF split, so "x\ry\r" gives "x" and "y", and "a\r\nb\r\n" gives "a", "", "b", "".
QByteArrayList SplitAnswerLines(const QByteArray &text) {
    QByteArrayList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        lines.append(text.mid(start, i - start));
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

// The difference in days becomes seconds and the fraction is truncated: half a day gives 43200.
qint64 WholeSecondsBetween(double from, double to) {
    return qint64(std::fabs(to - from) * 86400.0);
}
