// SPDX-License-Identifier: MIT
#include "AgentSettings.h"

#include "TestSupport.h"

namespace {

// Builds a .reg text that opens the client's Cups key under the given root, with body as its value
// lines; more subkeys can be appended after it.
QByteArray hive(const char *root, const QByteArray &body) {
    return QByteArray("Windows Registry Editor Version 5.00\n\n[") + root +
           "\\SOFTWARE\\Zorvant\\Popup Client\\Cups]\n" + body;
}

} // namespace

// No hive files are written, so every default shows, and a missing file is not a problem: no
// warnings.
TEST(AgentSettings, DefaultsWithoutTheKey) {
    zvtest::Sandbox sandbox;
    QStringList warnings;
    const TAgentSettings settings = TAgentSettings::Read(&warnings);
    EXPECT_TRUE(settings.Queues.isEmpty());
    EXPECT_FALSE(settings.IsAsked(QStringLiteral("Office")));
    EXPECT_EQ(settings.BillingSeparator, QStringLiteral("/"));
    EXPECT_TRUE(settings.AccountIdAnswer.isEmpty());
    EXPECT_EQ(settings.OnNoAnswer, TNoAnswerAction::Cancel);
    // NamesFor(queue, host) gives {print server, popup queue}; without a queue subkey these fall
    // back to the given host and the CUPS queue's own name.
    EXPECT_EQ(settings.NamesFor(QStringLiteral("Office"), QStringLiteral("host1")),
              (TPopupQueueNames{QStringLiteral("host1"), QStringLiteral("Office")}));
    EXPECT_TRUE(warnings.isEmpty());
}

// The user's hive overrides value by value; a value of another type leaves the earlier one.
TEST(AgentSettings, UserHiveOverridesTheMachineValueByValue) {
    zvtest::Sandbox sandbox;
    sandbox.writeFile("machine.reg",
                      hive("HKEY_LOCAL_MACHINE", "\"Queues\"=\" Office, Finance,,Lab \"\n"
                                                 "\"BillingSeparator\"=\"-\"\n"
                                                 "\"AccountIdAnswer\"=\"Project\"\n"
                                                 "\"OnNoAnswer\"=\"hold\"\n") +
                          "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zorvant\\Popup Client\\Cups\\Queues\\"
                          "Office]\n\"PrintServer\"=\"ps1.example\"\n\"PopupQueue\"=\"OFFICE-1\"\n"
                          "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zorvant\\Popup Client\\Cups\\Queues\\"
                          "Lab]\n\"PrintServer\"=\"ps2.example\"\n");
    // The user's BillingSeparator is a dword rather than a string, so the machine's "-" stands
    // without a warning; the user's "Cancel" overrides the machine's "hold", so both spellings
    // parse.
    sandbox.writeFile("user.reg",
                      hive("HKEY_CURRENT_USER", "\"BillingSeparator\"=dword:00000001\n"
                                                "\"OnNoAnswer\"=\"Cancel\"\n") +
                          "\n[HKEY_CURRENT_USER\\SOFTWARE\\Zorvant\\Popup Client\\Cups\\Queues\\"
                          "office]\n\"PopupQueue\"=\"MINE\"\n");
    QStringList warnings;
    const TAgentSettings settings = TAgentSettings::Read(&warnings);
    EXPECT_EQ(settings.Queues, QStringList({"Office", "Finance", "Lab"}));
    EXPECT_TRUE(settings.IsAsked(QStringLiteral("finance")));
    // IsAsked ignores case but needs the whole name, so "Fin" does not match "Finance".
    EXPECT_FALSE(settings.IsAsked(QStringLiteral("Fin")));
    EXPECT_EQ(settings.BillingSeparator, QStringLiteral("-"));
    EXPECT_EQ(settings.AccountIdAnswer, QStringLiteral("Project"));
    EXPECT_EQ(settings.OnNoAnswer, TNoAnswerAction::Cancel);
    const QString host = QStringLiteral("cups.local");
    EXPECT_EQ(settings.NamesFor(QStringLiteral("OFFICE"), host),
              (TPopupQueueNames{QStringLiteral("ps1.example"), QStringLiteral("MINE")}));
    // Lab's subkey sets only PrintServer, so its popup queue falls back to "Lab".
    EXPECT_EQ(settings.NamesFor(QStringLiteral("Lab"), host),
              (TPopupQueueNames{QStringLiteral("ps2.example"), QStringLiteral("Lab")}));
    // Finance is listed but has no subkey, so both names come from the defaults.
    EXPECT_EQ(settings.NamesFor(QStringLiteral("Finance"), host),
              (TPopupQueueNames{host, QStringLiteral("Finance")}));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST(AgentSettings, ProblemsAreReportedAndKeepTheEarlierValues) {
    zvtest::Sandbox sandbox;
    sandbox.writeFile("machine.reg", hive("HKEY_LOCAL_MACHINE", "\"Queues\"=\"Office\"\n"
                                                                "\"OnNoAnswer\"=\"hold\"\n"));
    sandbox.writeFile("user.reg", hive("HKEY_CURRENT_USER", "\"OnNoAnswer\"=\"later\"\n"));
    QStringList warnings;
    TAgentSettings settings = TAgentSettings::Read(&warnings);
    // The user's invalid "later" leaves the machine's Hold and gives exactly one warning, which
    // quotes the bad value.
    EXPECT_EQ(settings.OnNoAnswer, TNoAnswerAction::Hold);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().contains(QStringLiteral("\"later\"")))
        << warnings.first().toStdString();

    // A user file that is not a hive at all also gives one warning and keeps the machine's values.
    sandbox.writeFile("user.reg", "not a hive\n");
    warnings.clear();
    settings = TAgentSettings::Read(&warnings);
    EXPECT_EQ(settings.Queues, QStringList{QStringLiteral("Office")});
    EXPECT_EQ(warnings.size(), 1);
}
