// SPDX-License-Identifier: MIT
// The number of pages of a spooled document. No filter has run while a job is held, so the
// count comes from the document itself: a PDF's page tree, a PostScript file's DSC comments.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

enum class TDocumentFormat { Pdf, PostScript, Other };

struct TPageCount {
    TDocumentFormat Format = TDocumentFormat::Other;
    // 0 when the document does not say.
    int Pages = 0;
    // Why the count is 0 where the format has pages (for the log); empty otherwise.
    QString Problem;
};

// By content: "%PDF-" within the first kilobyte (a PDF may carry junk before it), or "%!"
// at the start after an optional PJL or Ctrl-D prefix.
TDocumentFormat SniffDocumentFormat(QByteArrayView document);

// DSC: the last positive "%%Pages: n" outside embedded documents (so a "(atend)" header is
// settled by the trailer); without one, the "%%Page:" comments outside embedded documents;
// 0 when neither is there.
int CountPostScriptPages(QByteArrayView document);

// The page tree's count through poppler; nullopt when poppler cannot open the document
// (damaged, or encrypted with a password the agent does not have).
std::optional<int> CountPdfPages(QByteArrayView document);

TPageCount CountPages(QByteArrayView document);
