// SPDX-License-Identifier: MIT
// zvjob: plays the component that holds a print job. It creates the job-details section,
// writes the job into it, starts the client with the section's name, waits for it, and reports
// the client's exit code and the decrypted answer record.
#include "JobSection.h"

#include "ZvProcessInfo.h"
#include "ZvSharedSection.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Kept apart from the client's own exit codes 0 and 1, so a caller can tell a command-line error
// from a client result.
constexpr int exitUsage = 2;
// Returned when the section already exists, when the client did not run to its end, or when runJob
// throws a std::exception.
constexpr int exitFailure = 3;

void printErr(const QString &text) {
    std::fprintf(stderr, "zvjob: %s\n", qPrintable(text));
}

QJsonValue recordToJson(const std::optional<zvjob::AnswerRecord> &record) {
    if (!record)
        return QJsonValue::Null;
    QJsonArray lines;
    for (const QByteArray &line : record->lines)
        lines.append(QString::fromUtf8(line));
    // The client writes four header lines, then one name/answer pair per question.
    QJsonArray header;
    // A record with fewer than four lines gives a short header and no answers.
    for (qsizetype k = 0; k < 4 && k < record->lines.size(); ++k)
        header.append(lines[k]);
    QJsonArray answers;
    // The k + 1 bound keeps a pair from reading past the last line.
    for (qsizetype k = 4; k + 1 < record->lines.size(); k += 2)
        answers.append(QJsonObject{{QStringLiteral("name"), lines[k]},
                                   {QStringLiteral("value"), lines[k + 1]}});
    return QJsonObject{{QStringLiteral("lines"), lines},
                       {QStringLiteral("header"), header},
                       {QStringLiteral("answers"), answers},
                       {QStringLiteral("trailer"), QString::fromUtf8(record->trailer)}};
}

// Writes the plain-text report to stdout: the exit code, each record line indented by two spaces,
// and then the trailer.
void printText(int exitCode, const std::optional<zvjob::AnswerRecord> &record) {
    std::printf("exit code: %d\n", exitCode);
    if (!record) {
        std::printf("answer record: none\n");
        return;
    }
    std::printf("answer record:\n");
    for (const QByteArray &line : record->lines) {
        // A cost-center answer carries its category before a CR; show it visibly.
        QByteArray shown = line;
        // A raw carriage return would move the terminal cursor back and overwrite the start of the
        // printed line.
        shown.replace('\r', "\\r");
        std::printf("  %s\n", shown.constData());
    }
    std::printf("trailer: %s\n", record->trailer.constData());
}

// Holds everything parseOptions fills in. timeoutSeconds of 0 means runClient waits without limit.
struct Options {
    zvjob::JobFields job;
    QString section;
    QString client;
    int timeoutSeconds = 0;
    bool json = false;
    bool keep = false;
};

// Fills options from the command line; returns false (after printing why) on a usage error.
bool parseOptions(const QCoreApplication &app, Options &options) {
    // As QCommandLineParser does, process() handles --help, --version and unknown options itself
    // and ends the program there.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Creates a job-details section, starts the popup client for it and reports the "
        "client's exit code and the decrypted answer record.\n"
        "Exit status: the client's exit code (1 answered, 0 not), 2 for a usage error, 3 when "
        "the job could not be run."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption workStation(QStringLiteral("workstation"),
                                         QStringLiteral("Workstation the job came from."),
                                         QStringLiteral("name"), QStringLiteral("WS1"));
    const QCommandLineOption server(QStringLiteral("print-server"),
                                    QStringLiteral("Print server holding the job."),
                                    QStringLiteral("name"), QStringLiteral("localhost"));
    const QCommandLineOption queue(QStringLiteral("queue"),
                                   QStringLiteral("Queue the job was printed to."),
                                   QStringLiteral("name"), QStringLiteral("Queue1"));
    // The default is the USER environment variable, or an empty string when it is unset.
    const QCommandLineOption user(QStringLiteral("user"),
                                  QStringLiteral("User the job is charged to."),
                                  QStringLiteral("name"), qEnvironmentVariable("USER"));
    const QCommandLineOption document(QStringLiteral("document"), QStringLiteral("Document name."),
                                      QStringLiteral("name"), QStringLiteral("Document.pdf"));
    const QCommandLineOption printer(QStringLiteral("printer"), QStringLiteral("Printer name."),
                                     QStringLiteral("name"), QStringLiteral("Printer1"));
    const QCommandLineOption pages(QStringLiteral("pages"), QStringLiteral("Number of pages."),
                                   QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption section(QStringLiteral("section"),
                                     QStringLiteral("Section name (default Local\\zvjob.<pid>)."),
                                     QStringLiteral("name"));
    const QCommandLineOption client(
        QStringLiteral("queriant"),
        QStringLiteral("Client program (default: queriant next to zvjob)."),
        QStringLiteral("path"));
    const QCommandLineOption timeout(
        QStringLiteral("timeout"),
        QStringLiteral("Seconds to wait for the client; 0 waits for ever."), QStringLiteral("s"),
        QStringLiteral("0"));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Report as one JSON object."));
    const QCommandLineOption keep(QStringLiteral("keep"),
                                  QStringLiteral("Leave the section in place afterwards."));
    parser.addOptions({workStation, server, queue, user, document, printer, pages, section, client,
                       timeout, json, keep});
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        printErr(QStringLiteral("unexpected argument: ") + parser.positionalArguments().first());
        return false;
    }
    bool pagesOk = false;
    bool timeoutOk = false;
    // pages is converted here, and pagesOk records whether it was a whole number; it is checked
    // below together with the timeout.
    options.job = {parser.value(workStation),
                   parser.value(server),
                   parser.value(queue),
                   parser.value(user),
                   parser.value(document),
                   parser.value(printer),
                   parser.value(pages).toInt(&pagesOk)};
    options.timeoutSeconds = parser.value(timeout).toInt(&timeoutOk);
    // 86400 * 7 is 604800 seconds. Capping at this value also keeps timeoutSeconds * 1000 in
    // runClient at 604800000 or below, which fits in an int.
    if (!pagesOk || !timeoutOk || options.timeoutSeconds < 0 ||
        options.timeoutSeconds > 86400 * 7) {
        printErr(
            QStringLiteral("--pages and --timeout take whole numbers (--timeout at most a week)"));
        return false;
    }
    // The default name carries this process's id, e.g. Local\zvjob.4321, so two zvjob runs at the
    // same time pick different sections.
    options.section = parser.isSet(section) ? parser.value(section)
                                            : QStringLiteral("Local\\zvjob.%1").arg(::getpid());
    // Without --queriant, the client is the program named "queriant" in the directory that
    // zv::moduleDir() returns.
    options.client =
        parser.isSet(client) ? parser.value(client) : zv::moduleDir() + QStringLiteral("/queriant");
    options.json = parser.isSet(json);
    options.keep = parser.isSet(keep);
    return true;
}

// Runs the client on the section; its exit code, or nullopt when it could not run to its end.
std::optional<int> runClient(const Options &options) {
    // The client shares this terminal: its stdout and stderr pass straight through, and it reads
    // zvjob's stdin, so nothing is buffered here.
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    // The section name is the client's only argument.
    process.start(options.client, {options.section});
    if (!process.waitForStarted(-1)) {
        printErr(QStringLiteral("cannot start %1: %2").arg(options.client, process.errorString()));
        return std::nullopt;
    }
    // 0 becomes -1, which QProcess treats as no time limit; 30 seconds becomes 30000 ms.
    const int waitMs = options.timeoutSeconds > 0 ? options.timeoutSeconds * 1000 : -1;
    if (!process.waitForFinished(waitMs)) {
        printErr(QStringLiteral("the client did not end within %1 s; killed")
                     .arg(options.timeoutSeconds));
        process.kill();
        // Waiting after kill lets the process end before the QProcess object is destroyed.
        process.waitForFinished(-1);
        return std::nullopt;
    }
    // A normal exit passes on whatever code the client returned; a crash gives nullopt, like the
    // other failures.
    if (process.exitStatus() != QProcess::NormalExit) {
        printErr(QStringLiteral("the client crashed"));
        return std::nullopt;
    }
    return process.exitCode();
}

// The steps run in order: create the section exclusively, write the job, run the client, read the
// section back, drop the mapping, unlink it unless --keep is set, and only then decode and report.
// The result is the client's exit code, or exitFailure.
int runJob(const Options &options) {
    bool created = false;
    // Mode 0600 gives access to the owner only. created stays false when a section with this name
    // already existed.
    auto section = zv::ZvSharedSection::create(options.section, 0600, &created);
    if (!created) {
        printErr(QStringLiteral("section %1 already exists").arg(options.section));
        return exitFailure;
    }
    std::optional<int> exitCode;
    QByteArray image;
    try {
        const QByteArray fields = zvjob::encodeJobFields(options.job, section->size());
        // memcpy copies fields.size() bytes, so the encoded job must not be longer than the
        // mapping.
        std::memcpy(section->data(), fields.constData(), size_t(fields.size()));
        exitCode = runClient(options);
        // Read, not copied from the mapping: a section shortened meanwhile is an error here,
        // where the mapping would fault.
        image = section->readAll();
    } catch (...) {
        // On any exception the section is removed whether or not --keep was given, and the
        // exception continues on to main.
        zv::ZvSharedSection::unlink(options.section);
        throw;
    }
    // This process's mapping is dropped before the name is unlinked.
    section.reset();
    if (!options.keep)
        zv::ZvSharedSection::unlink(options.section);
    // When the client failed, the section has already been cleaned up and the image is never
    // decoded.
    if (!exitCode)
        return exitFailure;

    std::optional<zvjob::AnswerRecord> record = zvjob::decodeAnswerRecord(image);
    // The raw copy is wiped as soon as it has been decoded; OPENSSL_cleanse is used because a
    // plain overwrite of a buffer that is never read again could be optimized away.
    OPENSSL_cleanse(image.data(), size_t(image.size()));
    if (options.json) {
        // Prints one compact JSON line; answerRecord is null when decoding gave no record.
        const QJsonObject report{{QStringLiteral("exitCode"), *exitCode},
                                 {QStringLiteral("section"), options.section},
                                 {QStringLiteral("answerRecord"), recordToJson(record)}};
        std::printf("%s\n", QJsonDocument(report).toJson(QJsonDocument::Compact).constData());
    } else {
        printText(*exitCode, record);
    }
    // zvjob's own exit status is the client's exit code, as the help text states.
    return *exitCode;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zvjob"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZV_VERSION));
    Options options;
    // parseOptions has already printed the reason.
    if (!parseOptions(app, options))
        return exitUsage;
    try {
        return runJob(options);
    } catch (const std::exception &e) {
        printErr(QString::fromUtf8(e.what()));
        return exitFailure;
    }
}
