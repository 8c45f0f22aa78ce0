// SPDX-License-Identifier: MIT
#include "PopupProtocol.h"

#include "CryptRandom.h"
#include "Log.h"
#include "SecureWipe.h"
#include "SimpleTranslator.h"
#include "ZvWideWord.h"

#include <langinfo.h>
#include <pwd.h>
#include <unistd.h>

#include <utility>

namespace {

// A code without a description gets an empty one and extra descriptions are dropped; a server
// whose two lists differ in length (a description left out, a line break in a code) is named
// in the log, since the pairing it shows may then be off.
TCostCenterList pairUserCodes(const char *verb, const QStringList &codes,
                              const QStringList &descriptions) {
    // Only a non-empty description list of another length is logged. For example, 3 codes with 2
    // descriptions logs "answered 3 codes and 2 descriptions", while 3 codes with no descriptions
    // at all is paired silently.
    if (!descriptions.isEmpty() && descriptions.size() != codes.size())
        LogError("%s answered %D codes and %D descriptions", verb, codes.size(),
                 descriptions.size());
    return PairCostCenters(codes, descriptions);
}

// Takes the account name of the effective user from the password database. When getpwuid finds no
// entry, the USER environment variable is used instead.
QString processUserName() {
    if (const passwd *pw = getpwuid(geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::fromLocal8Bit(qgetenv("USER"));
}

} // namespace

// OnProcessHeader is what the base class's ReadHeader calls on each received header, so without
// this hook every exchange would fail there. The session key is random from construction, so
// NegotiateSessionKey always has a key of this instance to send.
TPopupProtocol::TPopupProtocol() {
    HeaderSize = popup::HeaderSize;
    OnProcessHeader = [this](TProtocolSocket &sender, const QByteArray &header, int &size,
                             bool &correct) { CheckHeader(sender, header, size, correct); };
    SetProtocolVersion(popup::ProtocolVersion);
    TCryptRandom random;
    random.Fill(SessionKey.size(), SessionKey.data());
}

// The session key bytes are overwritten before the object's memory is released.
TPopupProtocol::~TPopupProtocol() {
    zv::SecureWipe(SessionKey.data(), SessionKey.size());
    History.clear();
}

void TPopupProtocol::SetProtocolVersion(int version) {
    HeaderPrefix = popup::HeaderPrefix(version);
}

// The cached chain is reused only while its stored Key equals SessionKey XOR KeyMask byte for
// byte. With no chain yet, or a SessionKey changed since, a new chain is keyed. m_chain is mutable
// so that the const MakePacket can use this.
TCtrChain &TPopupProtocol::SessionChain() const {
    bool current = m_chain != nullptr;
    for (int k = 0; current && k < TCtrChain::KeySize; ++k)
        current = m_chain->Key[k] == (SessionKey[k] ^ TCtrChain::KeyMask[k]);
    if (!current)
        m_chain = std::make_unique<TCtrChain>(SessionKey);
    return *m_chain;
}

// RequestText puts the separator right after the verb, so only the verb is logged. The fields, the
// answers of VERIFYLASTANSWERS among them, stay out of the log.
QByteArray TPopupProtocol::MakePacket(const QString &request) const {
    LogInfo("Making %S Packet",
            QStringView(request).left(request.indexOf(QChar(popup::Separator))));
    // Without encryption the body goes out in the clear with no key; this is the state during
    // NegotiateSessionKey.
    if (!EncryptionOn)
        return popup::MakePacket(HeaderPrefix, request, nullptr);
    return popup::MakePacket(HeaderPrefix, request, SessionChain());
}

void TPopupProtocol::CheckHeader(TProtocolSocket &, const QByteArray &header, int &responseSize,
                                 bool &headerCorrect) {
    headerCorrect = popup::CheckHeader(header, responseSize);
}

// The encryption state at the time of the answer decides how it is split. ServerVersion is taken
// from every response, the last one winning.
popup::TResponse TPopupProtocol::Split(const QByteArray &response) {
    LogInfo("ProcessData length: %D", response.size());
    popup::TResponse split = EncryptionOn ? popup::SplitResponse(response, SessionChain())
                                          : popup::SplitResponse(response, nullptr);
    ServerVersion = split.ServerVersion;
    return split;
}

popup::TDescriptorContext TPopupProtocol::DescriptorContext() const {
    popup::TDescriptorContext context;
    context.ArabicDisplayable = popup::CodesetShowsArabic(QByteArray(nl_langinfo(CODESET)));
    context.Locale = QLocale::system();
    context.NoneValue = Translate(QStringLiteral("NONEVALUE"), QStringLiteral("<none>"));
    context.SignUpUserName = SignUpUserName;
    context.ProcessUserName = processUserName();
    return context;
}

// Split runs before any parser, so a bad header or body throws before any field is touched. Only
// the GetNextDescriptor and GetSqlData cases can return false.
bool TPopupProtocol::ProcessData(TPopupVerb kind, const QByteArray &response) {
    const popup::TResponse split = Split(response);
    const QStringList &fields = split.Fields;
    switch (kind) {
    case TPopupVerb::GetPublicKey: {
        QString modulus, exponent;
        popup::ParsePublicKey(fields, modulus, exponent);
        return true;
    }
    case TPopupVerb::SetSessionKey:
        popup::ParseSetSessionKey(fields);
        return true;
    case TPopupVerb::InitNewJob:
        // The job settings go straight into this object's TJobSettings base.
        popup::ParseInitNewJob(fields, *this);
        return true;
    case TPopupVerb::GetNextDescriptor: {
        TQuestionDescriptor question;
        // The context is built on the first descriptor and reused for the later ones until
        // LoadDescriptors resets it.
        if (!m_descriptorContext)
            m_descriptorContext = DescriptorContext();
        // The end marker appends nothing to Descriptors.
        if (!popup::ParseDescriptor(fields, *m_descriptorContext, question))
            return false;
        Descriptors.append(question);
        return true;
    }
    case TPopupVerb::GetSqlList:
        SqlTransactionNumber = popup::ParseSqlList(fields);
        return true;
    case TPopupVerb::GetSqlData:
        // Each chunk's rows are appended to m_sqlData, so the rows pile up across GETSQLDATA calls
        // until a list is restarted.
        return popup::ParseSqlData(fields, m_sqlData);
    case TPopupVerb::VerifyLastAnswers:
        LastAnswersValid = popup::ParseVerifyLastAnswers(fields);
        return true;
    case TPopupVerb::ListRecentUserCodes: {
        QStringList codes;
        QStringList descriptions;
        popup::ParseListRecentUserCodes(fields, codes, descriptions);
        m_userCodes = pairUserCodes("LISTRECENTUSERCODES", codes, descriptions);
        return true;
    }
    case TPopupVerb::FindUserCodes: {
        QStringList codes;
        QStringList descriptions;
        popup::ParseFindUserCodes(fields, codes, descriptions);
        m_userCodes = pairUserCodes("FINDUSERCODES", codes, descriptions);
        return true;
    }
    case TPopupVerb::ListLastAnswers: {
        // The parser starts from the current counts. If it throws, whatever counts it reached so
        // far are still stored, but History keeps its old content.
        popup::TLastAnswerHistory result;
        result.CountCombinations = CountCombinations;
        result.CountCategories = CountCategories;
        try {
            popup::ParseListLastAnswers(fields, result);
        } catch (...) {
            CountCombinations = result.CountCombinations;
            CountCategories = result.CountCategories;
            throw;
        }
        CountCombinations = result.CountCombinations;
        CountCategories = result.CountCategories;
        // History is replaced only when the whole answer parsed.
        History = result.History;
        return true;
    }
    }
    // Every enumerator returns inside the switch; only a value outside the enum reaches this line.
    return true;
}

// Builds, frames and sends one request and returns the raw answer, header included; parsing is
// left to the caller.
QByteArray TPopupProtocol::Exchange(const QString &verb, const QStringList &fields) {
    return SendReceive(MakePacket(popup::RequestText(verb, fields)));
}

void TPopupProtocol::NegotiateSessionKey() {
    // Clearing EncryptionOn first means a renegotiation also runs in the clear, with both requests
    // sent and both answers split unencrypted.
    EncryptionOn = false;
    // An answer that is not a popup message (another service on the port, an unrecognised
    // header) fails here with the framing's error: taken as no answer, it would surface only
    // at the next request, as an unavailable server.
    const popup::TResponse split = Split(Exchange(QStringLiteral("GETPUBLICKEY"), {}));
    QString modulusHex, exponentHex;
    popup::ParsePublicKey(split.Fields, modulusHex, exponentHex);
    // The session key bytes are read as one number and raised to the server's exponent modulo its
    // modulus. The result is sent as hex.
    TZvWideWord modulus, exponent, value;
    modulus.AssignHex(modulusHex);
    exponent.AssignHex(exponentHex);
    value.AssignBytes(SessionKey.data(), static_cast<int>(SessionKey.size()));
    value.ModPow(exponent, modulus);
    EncryptedSessionKey = value.ToHex();
    // value last held the result, and earlier the session key as a number; its digits are
    // overwritten.
    zv::SecureWipe(value.Digits.data(), value.Digits.size());
    // EncryptionOn is set only after the SETSESSIONKEY answer has been processed without throwing.
    // Any failure leaves the connection unencrypted.
    ProcessData(TPopupVerb::SetSessionKey,
                Exchange(QStringLiteral("SETSESSIONKEY"), {EncryptedSessionKey}));
    EncryptionOn = true;
}

void TPopupProtocol::BC_InitNewJob(const QString &workstation, const QString &printServer,
                                   const QString &spoolQueue, const QString &userName,
                                   const QString &document) {
    // Cleared before the request, so a failing INITNEWJOB leaves no questions from an earlier job.
    Descriptors.clear();
    ProcessData(TPopupVerb::InitNewJob,
                Exchange(QStringLiteral("INITNEWJOB"),
                         {workstation, printServer, spoolQueue, userName, document}));
}

// Limits are checked after each accepted question. With MaxDescriptors 1000, the 1001st question
// makes CheckLimit fail. The byte count covers every answer of this load, the end marker included.
void TPopupProtocol::LoadDescriptors() {
    m_descriptorContext.reset();
    m_receivedBytes = 0;
    const QString what = QStringLiteral("The list of questions");
    while (BC_GetNextDescriptor(TransactionNumber)) {
        popup::CheckLimit(Descriptors.size(), popup::MaxDescriptors, what,
                          QStringLiteral("questions"));
        popup::CheckLimit(m_receivedBytes, popup::MaxDescriptorBytes, what,
                          QStringLiteral("bytes"));
    }
    // Dropped so that the next load reads the user, locale and translation afresh.
    m_descriptorContext.reset();
}

bool TPopupProtocol::BC_GetNextDescriptor(int transactionNumber) {
    const QByteArray response =
        Exchange(QStringLiteral("GETNEXTDESCRIPTOR"), {QString::number(transactionNumber)});
    // The whole returned message counts toward the list's byte limit.
    m_receivedBytes += response.size();
    return ProcessData(TPopupVerb::GetNextDescriptor, response);
}

void TPopupProtocol::BC_GetSQLList(const QString &statementName, const QString &firstLine,
                                   const QString &secondLine, const QString &parameterValues) {
    // Reset before the request, so a failing GETSQLLIST leaves no old rows and a transaction
    // number of -1.
    m_sqlData.clear();
    SqlTransactionNumber = -1;
    ProcessData(TPopupVerb::GetSqlList,
                Exchange(QStringLiteral("GETSQLLIST"),
                         {statementName, firstLine, secondLine, parameterValues}));
    m_sqlData.clear();
    m_receivedBytes = 0;
    // With MaxSqlRows 100000, a list that reaches 100001 rows fails after the chunk that brought
    // it there.
    const QString what = QStringLiteral("The SQL list %1").arg(statementName);
    while (BC_GetSQLData(SqlTransactionNumber)) {
        popup::CheckLimit(m_sqlData.size(), popup::MaxSqlRows, what, QStringLiteral("rows"));
        popup::CheckLimit(m_receivedBytes, popup::MaxSqlBytes, what, QStringLiteral("bytes"));
    }
}

bool TPopupProtocol::BC_GetSQLData(int sqlTransactionNumber) {
    const QByteArray response =
        Exchange(QStringLiteral("GETSQLDATA"), {QString::number(sqlTransactionNumber)});
    m_receivedBytes += response.size();
    return ProcessData(TPopupVerb::GetSqlData, response);
}

void TPopupProtocol::BC_VerifyLastAnswers(const QString &workstation, const QString &printServer,
                                          const QString &spoolQueue, const QString &serverAndQueue,
                                          const QString &userName, const QString &document,
                                          const QString &questionNames, QString &answers) {
    LogInfo("BC_VerifyLastAnswers LastQuestions:%S", questionNames);
    QString request = popup::RequestText(QStringLiteral("VERIFYLASTANSWERS"),
                                         {workstation, printServer, spoolQueue, serverAndQueue,
                                          userName, document, questionNames, answers});
    // The clear request text and the caller's answers are wiped as soon as the packet exists. The
    // packet itself is wiped on both the success and the throwing path.
    QByteArray message = MakePacket(request);
    zv::SecureWipe(request);
    zv::SecureWipe(answers);
    QByteArray response;
    try {
        response = SendReceive(message);
    } catch (...) {
        zv::SecureWipe(message);
        throw;
    }
    zv::SecureWipe(message);
    // The answer is parsed only after the packet is wiped.
    ProcessData(TPopupVerb::VerifyLastAnswers, response);
}

TCostCenterList TPopupProtocol::BC_ListRecentUserCodes(const QString &userName,
                                                       const QString &category,
                                                       const QString &parentCode, int maximum) {
    m_userCodes.clear();
    ProcessData(TPopupVerb::ListRecentUserCodes,
                Exchange(QStringLiteral("LISTRECENTUSERCODES"),
                         {userName, category, parentCode, QString::number(maximum)}));
    // std::exchange hands the codes to the caller and leaves m_userCodes empty between calls.
    return std::exchange(m_userCodes, {});
}

TCostCenterList TPopupProtocol::BC_FindUserCodes(const QString &userName, const QString &category,
                                                 const QString &pattern, const QString &parentCode,
                                                 int maximum) {
    m_userCodes.clear();
    ProcessData(TPopupVerb::FindUserCodes,
                Exchange(QStringLiteral("FINDUSERCODES"),
                         {userName, category, pattern, parentCode, QString::number(maximum)}));
    return std::exchange(m_userCodes, {});
}

TCostCenterHistory TPopupProtocol::BC_ListLastAnswers(const QString &userName,
                                                      const QString &category, int maximum) {
    // An answer with an empty history leaves History empty, so the next call asks the server
    // again.
    if (History.isEmpty())
        ProcessData(TPopupVerb::ListLastAnswers,
                    Exchange(QStringLiteral("LISTLASTANSWERS"),
                             {userName, category, QString::number(maximum)}));
    // The counts come from the members, so a cached History is returned with the counts of the
    // answer that filled it.
    return {CountCombinations, CountCategories, History};
}

// Forces the next BC_ListLastAnswers to ask the server.
void TPopupProtocol::ClearHistory() {
    History.clear();
}
