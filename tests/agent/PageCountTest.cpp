// SPDX-License-Identifier: MIT
#include "PageCount.h"

#include "TestDocuments.h"
#include "TestSupport.h"

// The format comes from the opening bytes: PDF after junk, or PostScript after a PJL header or a
// Ctrl-D; text that does not start as PostScript is Other even when it contains "%%Pages:".
TEST(PageCount, DocumentsCountByTheirFormat) {
    // A header that defers the count to the trailer. The trailer's 7 wins over two page comments,
    // but where the trailer also says (atend), the count falls back to the one outer %%Page
    // comment, and the embedded document's comments are skipped.
    const QByteArray ps = "%!PS-Adobe-3.0\n%%Pages: (atend)\n%%EndComments\n";
    // Pages 0 always comes with a problem here. A declared zero or an overflowing count is ignored
    // in favour of counting %%Page lines, which are found whether lines end in CR, LF or CRLF.
    const struct {
        const char *name;
        QByteArray document;
        TDocumentFormat format;
        int pages;
        bool problem;
    } cases[] = {
        {"PDF of one page", zvtest::PdfWithPages(1), TDocumentFormat::Pdf, 1, false},
        {"PDF of three pages", zvtest::PdfWithPages(3), TDocumentFormat::Pdf, 3, false},
        {"PDF after junk", "junk\r\n" + zvtest::PdfWithPages(2), TDocumentFormat::Pdf, 2, false},
        {"damaged PDF", "%PDF-1.4\n1 0 obj\n<<", TDocumentFormat::Pdf, 0, true},
        {"PostScript header count", "%!PS-Adobe-3.0\n%%Pages: 4\n%%Page: 1 1\n",
         TDocumentFormat::PostScript, 4, false},
        {"count at the end settles (atend)",
         ps + "%%Page: 1 1\n%%Page: 2 2\n%%Trailer\n%%Pages: 7\n%%EOF\n",
         TDocumentFormat::PostScript, 7, false},
        {"page comments when nothing is declared",
         "%!PS\r\n%%Page: 1 1\r\nshowpage\r%%Page: 2 2\rshowpage\n%%Page: 3 3\n",
         TDocumentFormat::PostScript, 3, false},
        {"an embedded document's comments do not count",
         ps + "%%Page: 1 1\n%%BeginDocument: logo.eps\n%%Pages: 9\n%%Page: 1 1\n"
              "%%EndDocument\n%%Trailer\n%%Pages: (atend)\n",
         TDocumentFormat::PostScript, 1, false},
        {"a count of zero is no count", "%!PS\n%%Pages: 0\n%%Page: a 1\n",
         TDocumentFormat::PostScript, 1, false},
        {"a count too large for a number", "%!PS\n%%Pages: 99999999999\n%%Page: 1 1\n",
         TDocumentFormat::PostScript, 1, false},
        {"PJL job header",
         "\x1b%-12345X@PJL JOB\r\n@PJL ENTER LANGUAGE=POSTSCRIPT\r\n%!PS\n"
         "%%Pages: 2\n",
         TDocumentFormat::PostScript, 2, false},
        {"Ctrl-D before the header", "\x04%!PS-Adobe-2.0\n%%Pages: 5\n",
         TDocumentFormat::PostScript, 5, false},
        {"PostScript without comments", "%!\n/Times findfont\nshowpage\n",
         TDocumentFormat::PostScript, 0, true},
        {"plain text", "Dear Sir,\n%%Pages: 3\n", TDocumentFormat::Other, 0, true},
        {"empty", "", TDocumentFormat::Other, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TPageCount count = CountPages(c.document);
        EXPECT_EQ(count.Format, c.format);
        EXPECT_EQ(count.Pages, c.pages);
        // Only the presence of a problem is compared; its text is printed when the check fails.
        EXPECT_EQ(!count.Problem.isEmpty(), c.problem) << count.Problem.toStdString();
    }
}
