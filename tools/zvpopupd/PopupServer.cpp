// SPDX-License-Identifier: MIT
#include "PopupServer.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace {

// The header has 19 bytes: the seven-byte identifier, the version digits, a separator, a six-digit
// length, and a separator. readMessage and send expect the length at offset 12, which holds only
// when the version has four digits (7 + 4 + 1 = 12).
constexpr int HeaderLength = 19;
// Ends both header fields and every body field.
constexpr char Separator = '\x0c';
// The fixed mask every peer XORs into the session key (docs/protocol.md).
constexpr unsigned char KeyMask[16] = {0xA7, 0x1E, 0x5C, 0x93, 0x02, 0xF8, 0x6B, 0xD4,
                                       0x39, 0xC0, 0x85, 0x2E, 0x71, 0x4A, 0xE6, 0xBD};

// Sends until every byte has gone out and retries after EINTR. MSG_NOSIGNAL turns a closed peer
// into an error return instead of a SIGPIPE. Returns false on error or when send returns zero.
bool writeAll(int fd, const char *data, qsizetype size) {
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::send(fd, data + done, static_cast<size_t>(size - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// OpenSSL's AES-128-CBC, fetched once: looking the cipher up by name for every message would
// cost more than ciphering it.
const EVP_CIPHER *aes128Cbc() {
    // A static local is initialized once, even when several connection threads call this at the
    // same time; if the fetch fails, the built-in EVP_aes_128_cbc is used instead.
    static EVP_CIPHER *const fetched = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    return fetched ? fetched : EVP_aes_128_cbc();
}

// AES-128-CBC from a zero IV over whole blocks, in place, with a context keyed for the session.
bool aesCbc(EVP_CIPHER_CTX *ctx, char *data, qsizetype size) {
    // Padding is disabled on the contexts, so only a positive multiple of 16 bytes can be
    // processed completely.
    if (!ctx || size == 0 || size % 16 != 0)
        return false;
    const unsigned char iv[16] = {};
    auto *bytes = reinterpret_cast<unsigned char *>(data);
    int produced = 0;
    // An enc value of -1 and null cipher and key keep the direction and key chosen in
    // sessionCipher; only the IV is reset to zero, so each message starts a fresh CBC chain.
    // produced == size confirms that every byte came out.
    return EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv, -1) == 1 &&
           EVP_CipherUpdate(ctx, bytes, &produced, bytes, static_cast<int>(size)) == 1 &&
           produced == size;
}

// Returns a context, owned by the caller, that is keyed for one direction with padding disabled.
// On any failure it frees the partly built context and returns nullptr.
EVP_CIPHER_CTX *sessionCipher(const unsigned char key[16], bool encrypt) {
    const unsigned char iv[16] = {};
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (ctx && EVP_CipherInit_ex(ctx, aes128Cbc(), nullptr, key, iv, encrypt ? 1 : 0) == 1 &&
        EVP_CIPHER_CTX_set_padding(ctx, 0) == 1)
        return ctx;
    EVP_CIPHER_CTX_free(ctx);
    return nullptr;
}

// A field as UTF-8 followed by the separator; ASCII text, the usual case, is copied as it is.
void appendUtf8(QByteArray &out, const QString &field) {
    // UTF-16 units below 0x80 equal their UTF-8 bytes, so the fast path writes one byte per unit;
    // "ab" appends 'a', 'b' and 0x0C.
    const bool ascii =
        std::all_of(field.begin(), field.end(), [](QChar ch) { return ch.unicode() < 0x80; });
    if (ascii) {
        const qsizetype at = out.size();
        out.resize(at + field.size());
        char *to = out.data() + at;
        for (QChar ch : field)
            *to++ = static_cast<char>(ch.unicode());
    } else {
        out += field.toUtf8();
    }
    out += Separator;
}

// Builds the log text "VERB [p1|p2|...]". For VERIFYLASTANSWERS the eighth parameter (index 7) is
// replaced, so the answers never reach the log.
QString describe(const QString &verb, const QStringList &request) {
    QStringList shown = request;
    if (verb == QLatin1String("VERIFYLASTANSWERS") && shown.size() > 7)
        shown[7] = QStringLiteral("<answers not logged>");
    return verb + QStringLiteral(" [") + shown.join(QStringLiteral("|")) + QLatin1Char(']');
}

} // namespace

// Holds one connection's state and is used only by the thread serving that connection. It cannot
// be copied because it owns two cipher contexts that its destructor frees.
struct PopupServer::Connection {
    int fd = -1;
    int requests = 0;
    // Set only after the reply to SETSESSIONKEY has been sent, so that reply still goes out in
    // plaintext.
    bool encrypted = false;
    unsigned char aesKey[16] = {};
    // Keyed from aesKey when the session key arrives; each message resets only the IV.
    EVP_CIPHER_CTX *encrypt = nullptr;
    EVP_CIPHER_CTX *decrypt = nullptr;
    QString queue;
    // Position of the next question for GETNEXTDESCRIPTOR. INITNEWJOB resets it to 0, and
    // endlessAnswer also counts with it.
    int nextDescriptor = 0;
    // Result sets of GETSQLLIST: the rows, how far GETSQLDATA got, rows per chunk.
    struct SqlResult {
        QStringList rows;
        qsizetype next = 0;
        int chunkRows = 2;
    };
    // Keyed by the transaction number that GETSQLLIST returns as its last value.
    std::map<int, SqlResult> sqlResults;
    // Bytes received and not yet taken. The client never sends ahead, so one receive usually
    // brings a whole request, header and body.
    QByteArray inbox;
    // Offset of the first byte not yet taken; the bytes before it are discarded at the next
    // refill.
    qsizetype inboxAt = 0;

    Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    // Replaces any earlier contexts, so a repeated SETSESSIONKEY rekeys both directions.
    void keyCiphers() {
        EVP_CIPHER_CTX_free(encrypt);
        EVP_CIPHER_CTX_free(decrypt);
        encrypt = sessionCipher(aesKey, true);
        decrypt = sessionCipher(aesKey, false);
    }
    // Copies exactly count bytes into out, receiving more whenever the inbox holds too few. Before
    // each receive, taken bytes are dropped and room for at least 4096 more is added: needing 19
    // bytes with 5 held asks for 4096. Returns false when the peer closes or the receive fails;
    // bytes already received stay in the inbox.
    bool take(char *out, qsizetype count) {
        while (inbox.size() - inboxAt < count) {
            inbox.remove(0, inboxAt);
            inboxAt = 0;
            const qsizetype held = inbox.size();
            const qsizetype room = std::max<qsizetype>(count - held, 4096);
            inbox.resize(held + room);
            ssize_t n;
            do {
                n = ::recv(fd, inbox.data() + held, static_cast<size_t>(room), 0);
            } while (n < 0 && errno == EINTR);
            // Shrinks the buffer back to the bytes actually held, so a short or failed receive
            // leaves no unfilled tail.
            inbox.resize(held + std::max<ssize_t>(n, 0));
            if (n <= 0)
                return false;
        }
        std::memcpy(out, inbox.constData() + inboxAt, static_cast<size_t>(count));
        inboxAt += count;
        return true;
    }
    ~Connection() {
        EVP_CIPHER_CTX_free(encrypt);
        EVP_CIPHER_CTX_free(decrypt);
        // Wipes the session key when the connection ends.
        OPENSSL_cleanse(aesKey, sizeof aesKey);
    }
};

PopupServer::PopupServer(Scenario scenario, FaultPlan fault, std::FILE *log)
    : m_scenario(std::move(scenario)), m_fault(std::move(fault)), m_log(log) {}

// BN_free and EVP_PKEY_free accept null, so this also works when makeKey never ran or failed.
PopupServer::~PopupServer() {
    BN_free(m_n);
    BN_free(m_e);
    EVP_PKEY_free(m_key);
    if (m_listen >= 0)
        ::close(m_listen);
}

// The mutex keeps lines from different connection threads from interleaving, and the flush makes
// each line appear at once.
void PopupServer::logLine(const QString &line) {
    std::lock_guard<std::mutex> lock(m_logLock);
    std::fprintf(m_log, "zvpopupd: %s\n", line.toUtf8().constData());
    std::fflush(m_log);
}

// Reads the RSA key from a PEM file when a path is given, or otherwise generates one with the
// given size and public exponent. It then caches n and e in m_n and m_e for GETPUBLICKEY. Returns
// false with error set when there is no key or the key lacks a private exponent.
bool PopupServer::makeKey(int bits, unsigned exponent, const QString &pemPath, QString &error) {
    if (!pemPath.isEmpty()) {
        std::FILE *f = std::fopen(pemPath.toLocal8Bit().constData(), "r");
        if (!f) {
            error = QStringLiteral("cannot open key file %1").arg(pemPath);
            return false;
        }
        m_key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
        std::fclose(f);
    } else {
        EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
        BIGNUM *e = BN_new();
        BN_set_word(e, exponent);
        // If any step fails, m_key stays null and is reported below as no usable key.
        if (ctx && EVP_PKEY_keygen_init(ctx) == 1 &&
            EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, bits) == 1 &&
            EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx, e) == 1)
            EVP_PKEY_generate(ctx, &m_key);
        BN_free(e);
        EVP_PKEY_CTX_free(ctx);
    }
    // The private exponent is only checked for here: decryption goes through the key itself.
    BIGNUM *d = nullptr;
    // Fetching d confirms that the key is private; a PEM file holding only a public key fails
    // here.
    const bool usable = m_key && EVP_PKEY_get_bn_param(m_key, OSSL_PKEY_PARAM_RSA_N, &m_n) == 1 &&
                        EVP_PKEY_get_bn_param(m_key, OSSL_PKEY_PARAM_RSA_E, &m_e) == 1 &&
                        EVP_PKEY_get_bn_param(m_key, OSSL_PKEY_PARAM_RSA_D, &d) == 1;
    BN_clear_free(d);
    if (!usable)
        error = QStringLiteral("no usable RSA key");
    return usable;
}

int PopupServer::listenOnLoopback(int port, QString &error) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    // Lets a restarted server bind the same port while old connections are still in TIME_WAIT.
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 16) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    socklen_t length = sizeof address;
    getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}

// Serves each accepted connection on its own detached thread. The loop ends on any accept error
// other than EINTR or ECONNABORTED. The threads use this object, so the server must outlive them.
void PopupServer::run() {
    for (;;) {
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        std::thread([this, fd] { serve(fd); }).detach();
    }
}

// For each message: split the body, log it, answer it, and send the reply. The loop ends when a
// read fails or when send has closed the socket and set fd to -1.
void PopupServer::serve(int fd) {
    Connection c;
    c.fd = fd;
    logLine(QStringLiteral("connection opened"));
    QByteArray message;
    while (readMessage(c, message)) {
        ++c.requests;
        // Body fields: verb first, then the request's parameters; the last one ends in 0x0C.
        QList<QByteArray> parts = message.mid(HeaderLength).split(Separator);
        if (!parts.isEmpty() && parts.last().isEmpty())
            parts.removeLast();
        QStringList request;
        for (const QByteArray &p : parts)
            request << QString::fromUtf8(p);
        const QString verb = request.isEmpty() ? QString() : request.takeFirst();
        logLine(QStringLiteral("received ") + describe(verb, request));
        // The raw request bytes are wiped once they have been parsed.
        OPENSSL_cleanse(message.data(), static_cast<size_t>(message.size()));
        const QStringList values = answer(c, verb, request);
        send(c, verb, values);
        // The switch happens after the reply is sent, so the client receives the SETSESSIONKEY
        // reply in plaintext and encrypts from its next request on.
        if (verb == QLatin1String("SETSESSIONKEY")) {
            c.encrypted = true;
            c.keyCiphers();
        }
        // Only the CloseMidBody case in send closes the socket and sets fd to -1.
        if (c.fd < 0)
            break;
    }
    if (c.fd >= 0)
        ::close(c.fd);
    logLine(QStringLiteral("connection closed"));
}

// Reads one message: the header, a check of identifier and length, the body, and then, on an
// encrypted connection, decryption and removal of padding. Returning false ends the connection.
bool PopupServer::readMessage(Connection &c, QByteArray &message) {
    message = QByteArray(HeaderLength, '\0');
    if (!c.take(message.data(), HeaderLength))
        return false;
    if (!message.startsWith("ZVPOPUP")) {
        logLine(QStringLiteral("bad identifier, closing"));
        return false;
    }
    bool ok = false;
    // Six ASCII digits give the total length including the header: "000045" means 45 bytes, of
    // which 26 are body.
    const int length = message.mid(12, 6).toInt(&ok);
    if (!ok || length < HeaderLength || length > 999999) {
        logLine(QStringLiteral("bad length field, closing"));
        return false;
    }
    message.resize(length);
    if (!c.take(message.data() + HeaderLength, length - HeaderLength))
        return false;
    if (c.encrypted) {
        const bool decrypted =
            aesCbc(c.decrypt, message.data() + HeaderLength, message.size() - HeaderLength);
        // The last decrypted byte gives the pad count, from 1 to 16; a 32-byte body ending in 0x05
        // keeps 27 bytes.
        const int pad = decrypted ? static_cast<unsigned char>(message.back()) : 0;
        if (pad < 1 || pad > 16) {
            logLine(QStringLiteral("undecryptable body, closing"));
            return false;
        }
        message.chop(pad);
    }
    return true;
}

// Raw RSA (no padding) through OpenSSL's private-key operation, which uses the key's CRT
// factors: several times faster than c^d mod n with the whole private exponent.
bool PopupServer::acceptSessionKey(Connection &c, const QString &hex) {
    const QByteArray text = hex.toLatin1();
    BIGNUM *cipher = nullptr;
    // BN_hex2bn returns the number of hex digits it consumed, so any non-hex character makes the
    // counts differ and rejects the input.
    if (text.isEmpty() || BN_hex2bn(&cipher, text.constData()) != text.size()) {
        BN_free(cipher);
        return false;
    }
    // The modulus length in bytes, e.g. 256 for a 2048-bit key.
    const int size = BN_num_bytes(m_n);
    std::vector<unsigned char> in(static_cast<size_t>(size)), out(static_cast<size_t>(size));
    size_t produced = out.size();
    BN_CTX *bn = BN_CTX_new();
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, m_key, nullptr);
    // The exponentiation works on c mod n, as c^d mod n always did.
    bool ok = bn && ctx && BN_nnmod(cipher, cipher, m_n, bn) == 1 &&
              BN_bn2binpad(cipher, in.data(), size) == size && EVP_PKEY_decrypt_init(ctx) == 1 &&
              EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING) == 1 &&
              EVP_PKEY_decrypt(ctx, out.data(), &produced, in.data(), in.size()) == 1 &&
              produced == out.size() && size >= 17;
    // The client prefixes 0x01 to keys starting with 0x00 or 0x01: keep the low 16 bytes.
    for (int k = 0; ok && k < size - 17; ++k)
        ok = out[static_cast<size_t>(k)] == 0;
    if (ok) {
        // XORing with the mask undoes the mask the client applied and yields the session key.
        for (int k = 0; k < 16; ++k)
            c.aesKey[k] = out[static_cast<size_t>(size - 16 + k)] ^ KeyMask[k];
    }
    OPENSSL_cleanse(out.data(), out.size());
    EVP_PKEY_CTX_free(ctx);
    BN_CTX_free(bn);
    BN_free(cipher);
    return ok;
}

// A scenario override of a verb wins over every built-in answer; a verb matched nowhere gets the
// reply "unknown verb".
QStringList PopupServer::answer(Connection &c, const QString &verb, const QStringList &request) {
    QStringList fixed;
    if (m_scenario.override(verb, fixed))
        return fixed;
    if (verb == QLatin1String("GETPUBLICKEY")) {
        char *n = BN_bn2hex(m_n);
        char *e = BN_bn2hex(m_e);
        QStringList values{QString::fromLatin1(n), QString::fromLatin1(e)};
        OPENSSL_free(n);
        OPENSSL_free(e);
        // Strips leading zeros but keeps at least one digit: "00A1" becomes "A1", and "0" stays
        // "0".
        if (m_bareHex) {
            for (QString &value : values) {
                while (value.size() > 1 && value.startsWith(QLatin1Char('0')))
                    value.remove(0, 1);
            }
        }
        return values;
    }
    if (verb == QLatin1String("SETSESSIONKEY")) {
        if (!acceptSessionKey(c, request.value(0)))
            logLine(QStringLiteral("session key not understood"));
        // The reply is empty whether or not the key was accepted; a failure is only logged.
        return {};
    }
    if (verb == QLatin1String("INITNEWJOB")) {
        c.nextDescriptor = 0;
        return m_scenario.initNewJob(request, c.queue);
    }
    // This check comes before the GETNEXTDESCRIPTOR and GETSQLDATA branches, so an Endless fault
    // takes over those verbs.
    if (endless(verb))
        return endlessAnswer(c, verb);
    if (verb == QLatin1String("GETNEXTDESCRIPTOR"))
        return m_scenario.descriptor(c.queue, c.nextDescriptor++);
    if (verb == QLatin1String("GETSQLLIST")) {
        Connection::SqlResult result;
        QStringList values = m_scenario.sqlList(request, result.rows, result.chunkRows);
        // m_nextSqlTransaction counts across all connections; its number goes back to the client
        // as the last value.
        const int transaction = m_nextSqlTransaction++;
        c.sqlResults[transaction] = std::move(result);
        values << QString::number(transaction);
        return values;
    }
    if (verb == QLatin1String("GETSQLDATA")) {
        // Two rows per chunk unless the scenario says otherwise, so that the client has to ask
        // more than once.
        Connection::SqlResult &result = c.sqlResults[request.value(0).toInt()];
        // mid returns fewer rows near the end. With 5 rows and 2 per chunk, the replies carry rows
        // 0-1, then 2-3, then 4, and after that a single empty string.
        const QStringList chunk = result.rows.mid(result.next, result.chunkRows);
        result.next += chunk.size();
        return {chunk.isEmpty() ? QString() : chunk.join(QStringLiteral("\r\n")) + "\r\n"};
    }
    if (verb == QLatin1String("VERIFYLASTANSWERS"))
        return m_scenario.verifyLastAnswers(request);
    if (verb == QLatin1String("LISTRECENTUSERCODES"))
        return m_scenario.listRecentUserCodes(request);
    if (verb == QLatin1String("FINDUSERCODES"))
        return m_scenario.findUserCodes(request);
    if (verb == QLatin1String("LISTLASTANSWERS"))
        return m_scenario.listLastAnswers(request);
    return {QStringLiteral("unknown verb")};
}

// True only for an Endless fault on the two list verbs, and only for m_fault.verb when one is set.
bool PopupServer::endless(const QString &verb) const {
    return m_fault.kind == Fault::Endless &&
           (verb == QLatin1String("GETNEXTDESCRIPTOR") || verb == QLatin1String("GETSQLDATA")) &&
           (m_fault.verb.isEmpty() || m_fault.verb == verb);
}

// A list that never ends: the queue's first question again and again under new names, or
// rows without end.
QStringList PopupServer::endlessAnswer(Connection &c, const QString &verb) {
    const int n = c.nextDescriptor++;
    if (verb == QLatin1String("GETNEXTDESCRIPTOR")) {
        QStringList values = m_scenario.descriptor(c.queue, 0);
        // Appending the counter to the first value makes every repeat distinct: "Q" becomes "Q0",
        // then "Q1".
        if (!values.isEmpty())
            values[0] += QString::number(n);
        return values;
    }
    QStringList rows;
    // Each reply carries m_fault.argument rows, or at least one, named "Row n.k".
    for (int k = 0; k < std::max(1, m_fault.argument); ++k)
        rows << QStringLiteral("Row %1.%2").arg(n).arg(k);
    return {rows.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")};
}

// Header, body and padding in one buffer; the body is then ciphered in place.
QByteArray PopupServer::frame(Connection &c, const QString &verb, const QStringList &values,
                              bool lowerCaseId) {
    // Upper bound used for reserve: each UTF-16 unit is at most 3 UTF-8 bytes, each field adds a
    // separator, 8 bytes cover the version digits, and 16 cover padding.
    qsizetype longest = verb.size() + 1;
    for (const QString &v : values)
        longest += 3 * v.size() + 1;
    QByteArray message;
    message.reserve(HeaderLength + 8 + longest + 16);
    message += lowerCaseId ? "zvpopup" : "ZVPOPUP";
    message += QByteArray::number(m_scenario.version());
    message += Separator;
    const qsizetype lengthAt = message.size();
    // Placeholder, filled in once the body length is known after padding and encryption.
    message += "000000";
    message += Separator;
    const qsizetype bodyAt = message.size();
    appendUtf8(message, verb);
    for (const QString &v : values)
        appendUtf8(message, v);
    if (c.encrypted) {
        // Always adds 1 to 16 bytes, each holding the count: a 27-byte body gets 5 bytes of 5, and
        // a 32-byte body gets 16 bytes of 16.
        const int pad = 16 - static_cast<int>((message.size() - bodyAt) % 16);
        message.append(pad, static_cast<char>(pad));
        aesCbc(c.encrypt, message.data() + bodyAt, message.size() - bodyAt);
    }
    // The length counts the 19 header bytes plus the body, so a 26-byte body gives "000045".
    message.replace(
        lengthAt, 6,
        QByteArray::number(HeaderLength + message.size() - bodyAt).rightJustified(6, '0'));
    return message;
}

// Alters the reply once this connection has received at least m_fault.fromRequest requests, for
// the matching verb or, when m_fault.verb is empty, for any verb. Because serve counts the request
// before answering, fromRequest 1 already affects the first reply.
void PopupServer::send(Connection &c, const QString &verb, const QStringList &values) {
    const bool faulty = m_fault.kind != Fault::None && c.requests >= m_fault.fromRequest &&
                        (m_fault.verb.isEmpty() || m_fault.verb == verb);
    const Fault fault = faulty ? m_fault.kind : Fault::None;
    QByteArray message = frame(c, verb, values, fault == Fault::LowerCaseId);
    if (faulty)
        logLine(QStringLiteral("injecting fault into the answer to ") + verb);
    switch (fault) {
    // No reply is sent, and the connection stays open.
    case Fault::Silent:
        return;
    case Fault::HeaderBytes:
        // Sends only the first argument bytes and then stops, with the connection left open.
        writeAll(c.fd, message.constData(), std::min<qsizetype>(m_fault.argument, message.size()));
        return;
    case Fault::CloseMidBody:
        // Sends the header and half of the body, then closes; fd -1 tells serve to stop its loop.
        writeAll(c.fd, message.constData(), HeaderLength + (message.size() - HeaderLength) / 2);
        ::close(c.fd);
        c.fd = -1;
        return;
    case Fault::WrongLength:
        // Promise more bytes than follow and keep the connection open.
        message.replace(12, 6, QByteArray::number(message.size() + 10).rightJustified(6, '0'));
        break;
    case Fault::BadId:
        // Replaces the seven-byte identifier that readMessage checks.
        message.replace(0, 7, "ZVQUERY");
        break;
    case Fault::Garbage: {
        // Random bytes of the same size, with the first seven overwritten by "GARBAGE".
        message = QByteArray(message.size(), '\0');
        RAND_bytes(reinterpret_cast<unsigned char *>(message.data()),
                   static_cast<int>(message.size()));
        message.replace(0, 7, "GARBAGE");
        break;
    }
    case Fault::Drip:
        // Sends one byte at a time with a pause of argument milliseconds after each, and stops if
        // a write fails.
        for (char byte : message) {
            if (!writeAll(c.fd, &byte, 1))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(m_fault.argument));
        }
        return;
    case Fault::Late:
        // Waits argument milliseconds, then sends the full reply as normal.
        std::this_thread::sleep_for(std::chrono::milliseconds(m_fault.argument));
        break;
    default:
        break;
    }
    writeAll(c.fd, message.constData(), message.size());
}
