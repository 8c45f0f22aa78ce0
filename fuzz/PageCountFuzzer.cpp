// SPDX-License-Identifier: MIT
// The page count of a spooled PostScript document, read from its DSC comments, and the
// format sniffing before it: any bytes give a count of zero or more without reading past
// the input, and the count does not change when the same lines end in CR LF instead of LF.
//
// Input: the document.
#include "FuzzSupport.h"

#include "PageCount.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray document = fuzz::Bytes(data, size);
    const TDocumentFormat format = SniffDocumentFormat(document);
    fuzz::Check(format == TDocumentFormat::Pdf || format == TDocumentFormat::PostScript ||
                    format == TDocumentFormat::Other,
                "unknown format");
    const int pages = CountPostScriptPages(document);
    fuzz::Check(pages >= 0, "negative page count");
    if (!document.contains('\r')) {
        QByteArray crlf = document;
        crlf.replace('\n', "\r\n");
        fuzz::Check(CountPostScriptPages(crlf) == pages, "CR LF line ends change the count");
    }
    return 0;
}
