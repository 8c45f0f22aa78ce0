// SPDX-License-Identifier: MIT
#include "PageCount.h"

#include "TestSupport.h"

namespace {

// A minimal PDF with the given number of empty A4 pages and a correct cross-reference table.
QByteArray pdfWithPages(int pages) {
    QList<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += QByteArray::number(3 + i) + " 0 R ";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    for (int i = 0; i < pages; ++i)
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>";
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype n = 0; n < objects.size(); ++n) {
        offsets << out.size();
        out += QByteArray::number(n + 1) + " 0 obj\n" + objects[n] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

} // namespace

TEST(PageCount, DocumentsCountByTheirFormat) {
    const QByteArray ps = "%!PS-Adobe-3.0\n%%Pages: (atend)\n%%EndComments\n";
    const struct {
        const char *name;
        QByteArray document;
        TDocumentFormat format;
        int pages;
        bool problem;
    } cases[] = {
        {"PDF of one page", pdfWithPages(1), TDocumentFormat::Pdf, 1, false},
        {"PDF of three pages", pdfWithPages(3), TDocumentFormat::Pdf, 3, false},
        {"PDF after junk", "junk\r\n" + pdfWithPages(2), TDocumentFormat::Pdf, 2, false},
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
        EXPECT_EQ(!count.Problem.isEmpty(), c.problem) << count.Problem.toStdString();
    }
}
