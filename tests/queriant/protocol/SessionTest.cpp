// SPDX-License-Identifier: MIT
// The client's protocol against the real zvpopupd binary on the loopback interface.
#include "PopupProtocol.h"
#include "PopupServerProcess.h"
#include "TestSupport.h"

#include <QFile>
#include <QThread>

namespace {

// Line break placed between the parts of the expected error messages.
const QString CrLf = QStringLiteral("\r\n");

// The demo scenario that sits next to the binaries. The queues, transaction numbers and descriptor
// counts the tests expect come from it.
QString demoScenario() {
    return QStringLiteral(ZV_BIN_DIR "/zvpopupd-demo.json");
}

// Puts the scenario first, the log only when a path is given, and the test's extra options last.
QStringList serverArguments(const QStringList &extra, const QString &scenario,
                            const QString &logPath) {
    QStringList args{QStringLiteral("--scenario"), scenario};
    if (!logPath.isEmpty())
        args << QStringLiteral("--log") << logPath;
    return args + extra;
}

// One zvpopupd process for one test; stopped when the test ends.
class PopupServerProcess : public zvtest::PopupServerProcess {
public:
    // Starts zvpopupd with the given options. Each test asserts that port() is above 0 before
    // connecting.
    explicit PopupServerProcess(const QStringList &extra = {},
                                const QString &scenario = demoScenario(),
                                const QString &logPath = QString())
        : zvtest::PopupServerProcess(QStringLiteral(ZV_BIN_DIR "/zvpopupd"),
                                     serverArguments(extra, scenario, logPath)) {}
};

// Points a socket at the loopback address with one connect attempt, so a failed connect is not
// retried; timeOut defaults to 5.
void pointAt(TProtocolSocket &socket, int port, int timeOut = 5) {
    socket.Address = QStringLiteral("127.0.0.1");
    socket.Port = port;
    socket.TimeOut = timeOut;
    socket.ConnectRetries = 1;
}

// Exchanges the key and runs a job's first encrypted requests: they only succeed when both
// sides hold the same session key.
void expectKeyAgreed(TPopupProtocol &p, int port) {
    pointAt(p, port);
    p.Connect();
    p.NegotiateSessionKey();
    p.BC_InitNewJob(QStringLiteral("ws"), QStringLiteral("srv"), QStringLiteral("Plain"),
                    QStringLiteral("bob"), QStringLiteral("d"));
    // 12 and the single descriptor are what the demo's Plain queue announces. They arrive through
    // encrypted requests only when the key really agreed.
    EXPECT_EQ(p.TransactionNumber, 12);
    p.LoadDescriptors();
    EXPECT_EQ(p.Descriptors.size(), 1);
}

// Runs f and returns the message of the ZvError it throws, or "(no error)" when it returns
// normally; any other exception passes through.
template <typename F> QString errorOf(F f) {
    try {
        f();
    } catch (const zv::ZvError &e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// The same text the socket's ConnectionInfo gives for an address and a port. Several expected
// messages end with it.
QString connectionInfo(int port) {
    return QStringLiteral("Address: 127.0.0.1\r\nPort: %1").arg(port);
}

// Counts occurrences of needle anywhere in the file, not lines. An unreadable file gives -1, which
// fails any expected count.
int countLines(const QString &path, const QByteArray &needle) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return static_cast<int>(file.readAll().count(needle));
}

} // namespace

// Takes one connection through a whole job: key, job announcement, descriptors, SQL list,
// cost-center look-ups, last answers, and finally an error.
TEST(PopupSession, FullJobAgainstServer) {
    zvtest::Sandbox sandbox;
    const QString log = sandbox.path(QStringLiteral("server.log"));
    PopupServerProcess server({}, demoScenario(), log);
    ASSERT_GT(server.port(), 0);

    TPopupProtocol p;
    pointAt(p, server.port());
    p.Connect();
    // This is the client's own end of the loopback connection.
    EXPECT_EQ(p.LocalAddress(), QStringLiteral("127.0.0.1"));
    p.NegotiateSessionKey();
    EXPECT_TRUE(p.EncryptionOn);
    // Having an encrypted session key shows the exchange finished.
    EXPECT_FALSE(p.EncryptedSessionKey.isEmpty());

    p.BC_InitNewJob(QStringLiteral("ws1"), QStringLiteral("srv"), QStringLiteral("finance"),
                    QStringLiteral("alice"), QStringLiteral("report.pdf"));
    // These four values come from the finance queue of the demo scenario.
    EXPECT_EQ(p.TransactionNumber, 4711);
    EXPECT_TRUE(p.AllowLastAnswers);
    EXPECT_EQ(p.QuestionGroupName, QStringLiteral("Finance questions"));
    EXPECT_EQ(p.ServerVersion, 1005);

    p.LoadDescriptors();
    // Fatal, because the checks below index up to 11.
    ASSERT_EQ(p.Descriptors.size(), 12);
    EXPECT_EQ(p.Descriptors[0].FormType, QStringLiteral("costcenterform"));
    EXPECT_EQ(p.Descriptors[1].Category, QStringLiteral("Project"));
    EXPECT_DOUBLE_EQ(p.Descriptors[4].ValidateMax, 300.5);
    // The demo's amount takes cents ("12.50"), not whole numbers only.
    EXPECT_EQ(p.Descriptors[5].FormType, QStringLiteral("moneyform"));
    // For a money form MaxLength counts the digits after the point.
    EXPECT_EQ(p.Descriptors[5].MaxLength, 2);
    EXPECT_TRUE(p.Descriptors[7].Secure);
    EXPECT_TRUE(p.Descriptors[7].ConfirmAnswer);
    EXPECT_EQ(p.Descriptors[8].Choices, QStringList({"<none>", "Plain", "Recycled", "Glossy"}));
    EXPECT_EQ(p.Descriptors[9].SqlStatement, QStringLiteral("Printers"));
    EXPECT_EQ(p.Descriptors[11].FormType, QStringLiteral("guestcardform"));

    // Rows come two per chunk; five rows need three GETSQLDATA answers and the end marker.
    p.BC_GetSQLList(QStringLiteral("Printers"), QStringLiteral("Building A"), QString(),
                    QStringLiteral("alice\rx"));
    // The server returns the last parameter with the rows, split at its CR. The three printers
    // plus "alice" and "x" make the five rows.
    EXPECT_EQ(p.SqlData(), QStringList({"Printer 1", "Printer 2", "Printer 3", "alice", "x"}));
    // The SQL transaction number comes from the server and is kept apart from the job's
    // TransactionNumber.
    EXPECT_GE(p.SqlTransactionNumber, 500);

    // Pattern P2% under parent D200, with a limit of 100 codes.
    TCostCenterList codes = p.BC_FindUserCodes(QStringLiteral("alice"), QStringLiteral("Project"),
                                               QStringLiteral("P2%"), QStringLiteral("D200"), 100);
    EXPECT_EQ(CostCenterCodes(codes), QStringList({"P210", "P220"}));
    EXPECT_EQ(CostCenterDescriptions(codes), QStringList({"Compiler", "Test lab"}));
    codes = p.BC_FindUserCodes(QStringLiteral("alice"), QStringLiteral("Dept"), QStringLiteral("%"),
                               QString(), 1);
    // With a limit of 1 the department list shrinks to a single code.
    EXPECT_EQ(CostCenterCodes(codes), QStringList({"D100"}));
    codes =
        p.BC_ListRecentUserCodes(QStringLiteral("alice"), QStringLiteral("Dept"), QString(), 25);
    EXPECT_EQ(CostCenterCodes(codes), QStringList({"D200", "D100"}));
    // Descriptions come back paired with their codes, in the same order.
    EXPECT_EQ(CostCenterDescriptions(codes), QStringList({"Engineering", "Sales"}));

    // Fills History with one list per remembered combination; CountCategories is the number of
    // levels in each.
    p.BC_ListLastAnswers(QStringLiteral("alice"), QStringLiteral("Dept"), 25);
    ASSERT_EQ(p.History.size(), 2);
    EXPECT_EQ(p.CountCategories, 2);
    EXPECT_EQ(p.History[0][1].Code, QStringLiteral("P210"));
    EXPECT_EQ(p.History[1][0].Description, QStringLiteral("Sales"));
    // The history is kept until cleared: the second call sends nothing.
    p.BC_ListLastAnswers(QStringLiteral("alice"), QStringLiteral("Dept"), 25);
    p.ClearHistory();
    EXPECT_TRUE(p.History.isEmpty());

    // answers goes in and comes back out: an accepted set is emptied, as the next check shows.
    QString answers = QStringLiteral("D200,P210");
    p.BC_VerifyLastAnswers(QStringLiteral("ws1"), QStringLiteral("srv"), QStringLiteral("finance"),
                           QStringLiteral("srv,finance"), QStringLiteral("alice"),
                           QStringLiteral("report.pdf"), QStringLiteral("Department,Project"),
                           answers);
    EXPECT_TRUE(p.LastAnswersValid);
    EXPECT_TRUE(answers.isEmpty());
    answers = QStringLiteral("D100,P110");
    p.BC_VerifyLastAnswers(QStringLiteral("ws1"), QStringLiteral("srv"), QStringLiteral("finance"),
                           QStringLiteral("srv,finance"), QStringLiteral("alice"),
                           QStringLiteral("report.pdf"), QStringLiteral("Department,Project"),
                           answers);
    // The server does not accept this combination.
    EXPECT_FALSE(p.LastAnswersValid);

    // An unknown queue is the server's NOQUEUE.
    EXPECT_EQ(errorOf([&] {
                  p.BC_InitNewJob(QStringLiteral("ws1"), QStringLiteral("srv"),
                                  QStringLiteral("nowhere"), QStringLiteral("alice"),
                                  QStringLiteral("d"));
              }),
              QStringLiteral("Print Queue not found"));
    // The failed announcement also dropped the descriptors of the job before it.
    EXPECT_TRUE(p.Descriptors.isEmpty());
    // A single request in the server log proves that the second BC_ListLastAnswers was answered
    // from History.
    EXPECT_EQ(countLines(log, "received LISTLASTANSWERS"), 1);
}

// Keys whose first byte is 0x00 or 0x01 travel with an extra 0x01 byte on top; the server
// must still recover them, or the first encrypted exchange fails.
TEST(PopupSession, KeyExchangeForEveryLeadingByte) {
    PopupServerProcess server;
    ASSERT_GT(server.port(), 0);
    // Each value gets a fresh protocol with only the first key byte forced. 0x02 and 0xFF are the
    // cases that travel without the extra byte.
    for (int first : {0x00, 0x01, 0x02, 0xFF}) {
        SCOPED_TRACE(first);
        TPopupProtocol p;
        p.SessionKey[0] = static_cast<std::uint8_t>(first);
        expectKeyAgreed(p, server.port());
    }
}

// A server that writes its numbers without leading zero digits (65537 as 10001, 3 as 3).
TEST(PopupSession, KeyExchangeWithOddHexDigitCounts) {
    for (const char *exponent : {"65537", "3"}) {
        SCOPED_TRACE(exponent);
        PopupServerProcess server({QStringLiteral("--hex-digits"), QStringLiteral("bare"),
                                   QStringLiteral("--exponent"), QLatin1String(exponent)});
        ASSERT_GT(server.port(), 0);
        TPopupProtocol p;
        // The key exchange and the first encrypted requests must still succeed for each exponent.
        expectKeyAgreed(p, server.port());
    }
}

// With a 2048-bit server key the client's arithmetic overflows. The exchange stops with that error
// before any session key is sent.
TEST(PopupSession, OversizedServerKeyOverflows) {
    PopupServerProcess server({QStringLiteral("--key-bits"), QStringLiteral("2048")});
    ASSERT_GT(server.port(), 0);
    TPopupProtocol p;
    pointAt(p, server.port());
    p.Connect();
    EXPECT_EQ(errorOf([&] { p.NegotiateSessionKey(); }),
              QStringLiteral("TZvWideWord.Multiply: overflow"));
}

// Pairs each fault mode of the test server with the error text the client must give. timeOut is
// the client's limit for that case.
TEST(PopupSession, FaultsGiveTheirErrors) {
    const struct {
        const char *name;
        QStringList args;
        int timeOut;
        QString expected; // %1 = connection info
    } cases[] = {
        {"silent",
         {"--fault", "silent"},
         1,
         "Connection timed out. No response\r\nFailed to connect to the popup server: \r\n%1"},
        {"ten header bytes",
         {"--fault", "header:10"},
         1,
         "Connection timed out. Header Data is incomplete\r\n%1"},
        {"slow drip",
         {"--fault", "drip:1500"},
         1,
         "Connection timed out. Header Data is incomplete\r\n%1"},
        // Each byte comes well within the time limit, the message not: the limit holds for
        // the whole message.
        {"drip that never ends in time",
         {"--fault", "drip:200"},
         1,
         "Connection timed out. Header Data is incomplete\r\n%1"},
        {"drip into the body",
         {"--fault", "drip:60", "--fault-verb", "GETNEXTDESCRIPTOR"},
         2,
         "Connection timed out. Data is incomplete"},
        // Not a popup message in answer to the key exchange: refused there, not taken for no
        // answer and reported later as an unavailable server.
        {"foreign identifier in the key exchange",
         {"--fault", "bad-id", "--fault-verb", "GETPUBLICKEY"},
         2,
         "Received Header is incomplete"},
        {"garbage for the session key",
         {"--fault", "garbage", "--fault-verb", "SETSESSIONKEY"},
         2,
         "Received Header is incomplete"},
        {"close mid body",
         {"--fault", "close-mid-body"},
         2,
         "Connection timed out. Data is incomplete"},
        {"wrong length",
         {"--fault", "wrong-length"},
         1,
         "Connection timed out. Data is incomplete"},
        {"lower-case identifier", {"--fault", "lowercase-id"}, 2, "False Identifier in header"},
        {"foreign identifier",
         {"--fault", "bad-id", "--fault-verb", "INITNEWJOB"},
         2,
         "Received Header is incomplete"},
        {"garbage after key exchange",
         {"--fault", "garbage", "--fault-verb", "INITNEWJOB"},
         2,
         "Received Header is incomplete"},
        {"silent after key exchange",
         {"--fault", "silent", "--fault-verb", "INITNEWJOB"},
         1,
         "Connection timed out. No response\r\nFailed to connect to the popup server: \r\n%1"},
        {"close mid encrypted body",
         {"--fault", "close-mid-body", "--fault-verb", "GETNEXTDESCRIPTOR"},
         2,
         "Connection timed out. Data is incomplete"},
    };
    // Each case gets its own server process, so one fault cannot leave state behind for the next
    // case.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PopupServerProcess server(c.args);
        ASSERT_GT(server.port(), 0);
        TPopupProtocol p;
        pointAt(p, server.port(), c.timeOut);
        p.Connect();
        // The three steps run in one call, so the message comes from whichever step meets the
        // fault, and later steps do not run.
        const QString error = errorOf([&] {
            p.NegotiateSessionKey();
            p.BC_InitNewJob(QStringLiteral("ws"), QStringLiteral("srv"), QStringLiteral("Plain"),
                            QStringLiteral("bob"), QStringLiteral("d"));
            p.LoadDescriptors();
        });
        // Only messages with the placeholder get the connection info. QString::arg on a text
        // without a placeholder warns and leaves the text unchanged.
        EXPECT_EQ(error, c.expected.contains(QLatin1String("%1"))
                             ? c.expected.arg(connectionInfo(server.port()))
                             : c.expected);
    }
}

// A server whose lists never end: the client stops at its limits with a clear error instead of
// filling the memory.
TEST(PopupSession, EndlessListsStopAtTheirLimits) {
    // The server log shows how many requests the client sent before it stopped.
    zvtest::Sandbox sandbox;
    const QString log = sandbox.path(QStringLiteral("server.log"));
    PopupServerProcess server({QStringLiteral("--fault"), QStringLiteral("endless:500")},
                              demoScenario(), log);
    ASSERT_GT(server.port(), 0);
    TPopupProtocol p;
    pointAt(p, server.port());
    p.Connect();
    p.NegotiateSessionKey();
    p.BC_InitNewJob(QStringLiteral("ws"), QStringLiteral("srv"), QStringLiteral("Finance"),
                    QStringLiteral("bob"), QStringLiteral("d"));
    EXPECT_EQ(errorOf([&] { p.LoadDescriptors(); }),
              QStringLiteral("The list of questions from the popup server has more than 1000 "
                             "questions; the client stops reading it"));
    // 1001 requests are one more than the limit of 1000: the client stops on the answer that goes
    // past it.
    EXPECT_EQ(countLines(log, "received GETNEXTDESCRIPTOR"), 1001);
    EXPECT_EQ(errorOf([&] {
                  p.BC_GetSQLList(QStringLiteral("Printers"), QStringLiteral("A"), QString(),
                                  QString());
              }),
              QStringLiteral("The SQL list Printers from the popup server has more than 100000 "
                             "rows; the client stops reading it"));
    // The exact count shows that the client stops at the row limit and does not keep reading.
    EXPECT_EQ(countLines(log, "received GETSQLDATA"), 201);
}

// A drip well inside the time limit still assembles every message from one-byte reads.
TEST(PopupSession, SlowDripWithinTimeLimitSucceeds) {
    // Drips one byte at a time, but only on the descriptor answers.
    PopupServerProcess server({QStringLiteral("--fault"), QStringLiteral("drip:1"),
                               QStringLiteral("--fault-verb"),
                               QStringLiteral("GETNEXTDESCRIPTOR")});
    ASSERT_GT(server.port(), 0);
    TPopupProtocol p;
    pointAt(p, server.port());
    p.Connect();
    p.NegotiateSessionKey();
    p.BC_InitNewJob(QStringLiteral("ws"), QStringLiteral("srv"), QStringLiteral("Finance"),
                    QStringLiteral("bob"), QStringLiteral("d"));
    p.LoadDescriptors();
    // All twelve descriptors arrive whole.
    EXPECT_EQ(p.Descriptors.size(), 12);
}

// A look-up that timed out is answered while the user goes on; that answer must not be taken
// for the answer to the next request on the same connection.
TEST(PopupSession, AnswerAfterTheTimeLimitIsNotTakenForTheNext) {
    // The server answers FINDUSERCODES after 1400, later than the client's limit of 1 allows.
    PopupServerProcess server({QStringLiteral("--fault"), QStringLiteral("late:1400"),
                               QStringLiteral("--fault-verb"), QStringLiteral("FINDUSERCODES")});
    ASSERT_GT(server.port(), 0);
    TPopupProtocol p;
    pointAt(p, server.port(), 1);
    p.Connect();
    p.NegotiateSessionKey();
    EXPECT_EQ(errorOf([&] {
                  p.BC_FindUserCodes(QStringLiteral("alice"), QStringLiteral("Dept"),
                                     QStringLiteral("%"), QString(), 10);
              }),
              QStringLiteral("Connection timed out. No response\r\nFailed to connect to the popup "
                             "server: \r\n") +
                  connectionInfo(server.port()));
    QThread::msleep(1000); // the late answer arrives meanwhile
    const TCostCenterList codes =
        p.BC_ListRecentUserCodes(QStringLiteral("alice"), QStringLiteral("Dept"), QString(), 25);
    // These are the recent codes, so the late FINDUSERCODES answer still in the connection was not
    // taken for this answer.
    EXPECT_EQ(CostCenterCodes(codes), QStringList({"D200", "D100"}));
}

// Connect tries the host first and falls back to the address for the remaining attempt.
TEST(ProtocolSocket, ConnectFailuresAndAddressFallback) {
    PopupServerProcess server;
    ASSERT_GT(server.port(), 0);

    // The host (nothing listens on 127.0.0.2) fails; the remaining attempt uses the address.
    TPopupProtocol p;
    p.Host = QStringLiteral("127.0.0.2");
    p.Address = QStringLiteral("127.0.0.1");
    p.Port = server.port();
    p.TimeOut = 2;
    p.ConnectRetries = 2;
    p.Connect();
    // After connecting through the address, Connect leaves that address in Host.
    EXPECT_EQ(p.Host, QStringLiteral("127.0.0.1"));
    p.NegotiateSessionKey();

    // A server that stops when the lambda returns leaves behind a port with nothing listening on
    // it.
    const int closedPort = [] {
        PopupServerProcess gone;
        return gone.port();
    }();
    // Each message names only the endpoints that are set. With 0 retries the error reads the same
    // as after one failed attempt.
    const struct {
        const char *name;
        const char *host;
        const char *address;
        int retries;
        QString expected;
    } cases[] = {
        {"host and address", "127.0.0.2", "127.0.0.1", 2,
         QStringLiteral("Failed to connect to host 127.0.0.2 or address 127.0.0.1 on port %1")},
        {"host only", "127.0.0.1", "", 3,
         QStringLiteral("Failed to connect to host 127.0.0.1 on port %1")},
        {"address only", "", "127.0.0.1", 1,
         QStringLiteral("Failed to connect to address 127.0.0.1 on port %1")},
        {"no attempts", "", "127.0.0.1", 0,
         QStringLiteral("Failed to connect to address 127.0.0.1 on port %1")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TProtocolSocket s;
        s.Host = QString::fromLatin1(c.host);
        s.Address = QString::fromLatin1(c.address);
        s.Port = closedPort;
        s.TimeOut = 1;
        s.ConnectRetries = c.retries;
        EXPECT_EQ(errorOf([&] { s.Connect(); }), c.expected.arg(closedPort));
    }
}

// In these cases ConnectionInfo lists Host and Address when set, then Port, or Service in its
// place when the port is 0. All fields empty give an empty text.
TEST(ProtocolSocket, ConnectionInfoAndRawExchanges) {
    const struct {
        const char *host;
        const char *address;
        int port;
        const char *service;
        const char *info;
    } infos[] = {
        {"printhost", "", 28203, "", "Host: printhost\r\nPort: 28203"},
        {"", "10.1.2.3", 0, "popup", "Address: 10.1.2.3\r\nService: popup"},
        {"h", "10.1.2.3", 1, "", "Host: h\r\nAddress: 10.1.2.3\r\nPort: 1"},
        {"", "", 0, "", ""},
    };
    for (const auto &i : infos) {
        TProtocolSocket s;
        s.Host = QString::fromLatin1(i.host);
        s.Address = QString::fromLatin1(i.address);
        s.Port = i.port;
        s.Service = QString::fromLatin1(i.service);
        EXPECT_EQ(s.ConnectionInfo(), QString::fromLatin1(i.info));
    }

    PopupServerProcess server;
    ASSERT_GT(server.port(), 0);
    // A GETPUBLICKEY request built by hand and sent through the sockets below.
    const QByteArray request = popup::MakePacket(
        popup::HeaderPrefix(1005), popup::RequestText(QStringLiteral("GETPUBLICKEY"), {}), nullptr);

    // A plain socket has no handler to decode headers. With HeaderSize 19 it reads a header and
    // then stops with the error below.
    TProtocolSocket noDecoder;
    pointAt(noDecoder, server.port());
    noDecoder.HeaderSize = 19;
    noDecoder.Connect();
    EXPECT_EQ(errorOf([&] { noDecoder.SendReceive(request); }),
              QStringLiteral("Error. OnProcessHeader event must be handled"));

    // The server drops a connection that does not speak its protocol.
    TPopupProtocol p;
    // Bytes that are not a popup packet: the server drops the connection, and the client reports
    // the server unavailable and is no longer connected.
    pointAt(p, server.port());
    p.Connect();
    EXPECT_EQ(errorOf([&] { p.SendReceive(QByteArray("HELLO THERE, SERVER, ARE YOU OK?")); }),
              QStringLiteral("Connection failed, the Popup server is unavailable at this time.") +
                  CrLf + connectionInfo(server.port()));
    EXPECT_FALSE(p.Connected());
}
