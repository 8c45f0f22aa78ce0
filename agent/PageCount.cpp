// SPDX-License-Identifier: MIT
#include "PageCount.h"

#include <poppler-document.h>
#include <poppler-global.h>

#include <limits>
#include <memory>

namespace {

constexpr QByteArrayView PdfMagic("%PDF-");
constexpr QByteArrayView UniversalExit("\x1b%-12345X");
// How far a PDF header may lie from the start, and a PJL job header may run before "%!".
constexpr qsizetype PdfHeaderWindow = 1024;
constexpr qsizetype PjlHeaderWindow = 4096;

// The decimal number at the start of text after blanks; nullopt when there is none or it
// does not fit an int.
std::optional<int> leadingNumber(QByteArrayView text) {
    // Leading blanks and tabs are skipped, so " 12" gives 12, while "(atend)" and "" give nullopt.
    // The check after each digit stops at INT_MAX, so the long long never overflows.
    qsizetype pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    const qsizetype start = pos;
    long long value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
        ++pos;
    }
    if (pos == start)
        return std::nullopt;
    return int(value);
}

bool isLineBreak(char c) {
    return c == '\n' || c == '\r';
}

// Poppler reports damaged input on standard error; the agent logs its own line instead.
void quietPoppler(const std::string &, void *) {}

} // namespace

TDocumentFormat SniffDocumentFormat(QByteArrayView document) {
    // This is tested first, so a PDF that follows a PJL or Ctrl-D prefix is still a PDF.
    if (document.first(std::min(document.size(), PdfHeaderWindow)).indexOf(PdfMagic) >= 0)
        return TDocumentFormat::Pdf;
    QByteArrayView rest = document;
    // One leading Ctrl-D is dropped before the PostScript tests.
    if (rest.startsWith('\x04'))
        rest = rest.sliced(1);
    if (rest.startsWith("%!"))
        return TDocumentFormat::PostScript;
    if (rest.startsWith(UniversalExit)) {
        const QByteArrayView header = rest.first(std::min(rest.size(), PjlHeaderWindow));
        // Inside the PJL header, "%!" counts only at a line start or right after the universal
        // exit's X; for example, "\x1b%-12345X%!PS" is PostScript.
        for (qsizetype at = header.indexOf("%!"); at > 0; at = header.indexOf("%!", at + 1))
            if (isLineBreak(header[at - 1]) || header[at - 1] == 'X')
                return TDocumentFormat::PostScript;
    }
    return TDocumentFormat::Other;
}

int CountPostScriptPages(QByteArrayView document) {
    int depth = 0;
    int pageComments = 0;
    std::optional<int> declared;
    qsizetype pos = 0;
    while (pos < document.size()) {
        qsizetype end = pos;
        while (end < document.size() && !isLineBreak(document[end]))
            ++end;
        const QByteArrayView line = document.sliced(pos, end - pos);
        // A CR LF pair gives an empty line in between, which the "%%" test skips.
        pos = end + 1;
        if (!line.startsWith("%%"))
            continue;
        if (line.startsWith("%%BeginDocument")) {
            ++depth;
        } else if (line.startsWith("%%EndDocument")) {
            // An unmatched EndDocument never takes depth below 0.
            depth = std::max(0, depth - 1);
        } else if (depth > 0) {
            continue;
        } else if (line.startsWith("%%Pages:")) {
            // The text after "%%Pages:" (8 characters) is parsed. A later positive value replaces
            // an earlier one, so "(atend)" followed by a trailer "%%Pages: 3" gives 3.
            const std::optional<int> n = leadingNumber(line.sliced(8));
            if (n && *n > 0)
                declared = n;
        } else if (line.startsWith("%%Page:")) {
            if (pageComments < std::numeric_limits<int>::max())
                ++pageComments;
        }
    }
    // Without a usable declaration, the counted "%%Page:" comments are the result.
    return declared.value_or(pageComments);
}

std::optional<int> CountPdfPages(QByteArrayView document) {
    // poppler takes the length as an int, so a larger document is not counted.
    if (document.size() > std::numeric_limits<int>::max())
        return std::nullopt;
    // This is installed before each load, so poppler's messages stay off standard error.
    poppler::set_debug_error_function(quietPoppler, nullptr);
    const std::unique_ptr<poppler::document> pdf(
        poppler::document::load_from_raw_data(document.data(), int(document.size())));
    if (!pdf || pdf->is_locked())
        return std::nullopt;
    // A negative count from poppler is reported as 0.
    return std::max(0, pdf->pages());
}

TPageCount CountPages(QByteArrayView document) {
    TPageCount count;
    count.Format = SniffDocumentFormat(document);
    switch (count.Format) {
    case TDocumentFormat::Pdf:
        if (const std::optional<int> pages = CountPdfPages(document))
            count.Pages = *pages;
        else
            count.Problem = QStringLiteral("the PDF cannot be opened (damaged or encrypted)");
        break;
    case TDocumentFormat::PostScript:
        count.Pages = CountPostScriptPages(document);
        // A PostScript file without page comments counts 0 pages and gets a reason for the log.
        if (count.Pages == 0)
            count.Problem = QStringLiteral("the PostScript file has no DSC page comments");
        break;
    case TDocumentFormat::Other:
        count.Problem = QStringLiteral("the document is neither PDF nor PostScript");
        break;
    }
    return count;
}
