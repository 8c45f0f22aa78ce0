// SPDX-License-Identifier: MIT
#include "AgentSettings.h"

#include "ZvRegistry.h"

namespace {

// An absent value leaves target as it is, which is how a later hive overrides only what it sets.
void readString(const zv::ZvRegKey &key, const QString &name, QString &target) {
    if (const std::optional<QString> value = key.readString(name))
        target = *value;
}

// A queue subkey that cannot be opened is skipped; entries are keyed by the lower-cased name, so
// "Office" in one hive and "office" in the other merge into one entry.
void readQueueNames(const zv::ZvRegKey &key, TAgentSettings &settings) {
    const std::optional<zv::ZvRegKey> queues = key.openSubKey(QStringLiteral("Queues"));
    if (!queues)
        return;
    for (const QString &queue : queues->subKeyNames()) {
        const std::optional<zv::ZvRegKey> sub = queues->openSubKey(queue);
        if (!sub)
            continue;
        // operator[] creates the entry, so a subkey with neither value still yields an entry whose
        // two names are empty.
        TPopupQueueNames &names = settings.QueueNames[queue.toLower()];
        readString(*sub, QStringLiteral("PrintServer"), names.PrintServer);
        readString(*sub, QStringLiteral("PopupQueue"), names.PopupQueue);
    }
}

// A hive without the key changes nothing; a ZvError becomes a warning, and values this hive set
// before the error stay in settings.
void readHive(zv::RegRoot root, TAgentSettings &settings, QStringList &warnings) {
    try {
        const std::optional<zv::ZvRegKey> key =
            zv::ZvRegKey::open(root, QString::fromLatin1(CupsAgentKeyName));
        if (!key)
            return;
        // The list is replaced, not merged: a user's "Queues" replaces the machine's list
        // entirely.
        if (const std::optional<QString> queues = key->readString(QStringLiteral("Queues")))
            settings.Queues = ParseQueueList(*queues);
        readString(*key, QStringLiteral("BillingSeparator"), settings.BillingSeparator);
        readString(*key, QStringLiteral("AccountIdAnswer"), settings.AccountIdAnswer);
        if (const std::optional<QString> action = key->readString(QStringLiteral("OnNoAnswer"))) {
            // Compared without case; an unknown value keeps the action already in place (the
            // machine hive's or the default Cancel), and the warning names it.
            if (action->compare(QLatin1String("cancel"), Qt::CaseInsensitive) == 0)
                settings.OnNoAnswer = TNoAnswerAction::Cancel;
            else if (action->compare(QLatin1String("hold"), Qt::CaseInsensitive) == 0)
                settings.OnNoAnswer = TNoAnswerAction::Hold;
            else
                warnings << QStringLiteral("OnNoAnswer \"%1\" is neither \"cancel\" nor \"hold\"; "
                                           "kept \"%2\"")
                                .arg(*action, settings.OnNoAnswer == TNoAnswerAction::Hold
                                                  ? QStringLiteral("hold")
                                                  : QStringLiteral("cancel"));
        }
        readQueueNames(*key, settings);
    } catch (const zv::ZvError &e) {
        warnings << e.message();
    }
}

} // namespace

// Splits on commas, trims each part and drops empty ones; an empty or all-comma text gives an
// empty list.
QStringList ParseQueueList(const QString &text) {
    QStringList queues;
    for (const QString &part : text.split(QLatin1Char(',')))
        if (const QString name = part.trimmed(); !name.isEmpty())
            queues << name;
    return queues;
}

TAgentSettings TAgentSettings::Read(QStringList *warnings) {
    TAgentSettings settings;
    QStringList problems;
    // Order matters: the user hive is read second, so its values overwrite the machine's.
    readHive(zv::RegRoot::LocalMachine, settings, problems);
    readHive(zv::RegRoot::CurrentUser, settings, problems);
    if (warnings)
        *warnings << problems;
    return settings;
}

bool TAgentSettings::IsAsked(const QString &queue) const {
    return Queues.contains(queue, Qt::CaseInsensitive);
}

TPopupQueueNames TAgentSettings::NamesFor(const QString &queue, const QString &serverHost) const {
    // A queue without an entry gets empty names and both fallbacks apply, e.g. queue "Lab" on host
    // "ws1" gives PrintServer "ws1" and PopupQueue "Lab"; the fallback keeps the queue's own case.
    TPopupQueueNames names = QueueNames.value(queue.toLower());
    if (names.PrintServer.isEmpty())
        names.PrintServer = serverHost;
    if (names.PopupQueue.isEmpty())
        names.PopupQueue = queue;
    return names;
}
