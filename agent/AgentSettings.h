// SPDX-License-Identifier: MIT
// What the administrator (and, overriding him, the user) sets for the CUPS agent, read from
// the registry key "SOFTWARE\Zorvant\Popup Client\Cups" of the machine hive, then the user's.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

inline constexpr const char *CupsAgentKeyName = "SOFTWARE\\Zorvant\\Popup Client\\Cups";

// What becomes of a job its owner did not answer (cancelled, timed out, failed).
enum class TNoAnswerAction { Cancel, Hold };

// The names the popup server knows a CUPS queue by.
struct TPopupQueueNames {
    QString PrintServer;
    QString PopupQueue;

    bool operator==(const TPopupQueueNames &) const = default;
};

class TAgentSettings {
public:
    // The machine hive, then the user hive: a value present in the user's overrides the
    // machine's, a value missing or of another type leaves the earlier one. Problems (a hive
    // that does not parse, an unknown "OnNoAnswer") are added to warnings, for the log.
    static TAgentSettings Read(QStringList *warnings = nullptr);

    // Whether jobs on this CUPS queue are asked; CUPS compares queue names without case.
    bool IsAsked(const QString &queue) const;
    // The queue's own subkey names, defaulting to serverHost and the CUPS queue name.
    TPopupQueueNames NamesFor(const QString &queue, const QString &serverHost) const;

    QStringList Queues;
    QString BillingSeparator = QStringLiteral("/");
    // The question whose answer becomes job-account-id; empty for none.
    QString AccountIdAnswer;
    TNoAnswerAction OnNoAnswer = TNoAnswerAction::Cancel;

    // Per queue (lower-cased name): the values its subkey sets; empty when not set.
    QMap<QString, TPopupQueueNames> QueueNames;
};

// "A, B,,C " gives A, B and C.
QStringList ParseQueueList(const QString &text);
