// The same text in cells of different widths and alignments: each cell cut or whole by its own width.
#include "tests/platform/ui/export/ExportFixture.h"

#include "platform/ui/export/GridPageRenderer.h"

using namespace exporttest;

namespace {

// Writes one text into two wide and two narrow columns, exports the grid and reads the page back
// as text. A cut worked out for one width and used again for another would change the counts on a
// line.
TEST(GridPdfCells, ARepeatedTextIsCutOnlyWhereItsCellIsTooNarrow)
{
    if (!HaveProgram(QStringLiteral("/usr/bin/pdftotext")))
        GTEST_SKIP() << "poppler-utils is not installed";
    const QString text = QStringLiteral("Observação longa do cliente");
    TGridSnapshot s;
    auto col = [](const char* caption, int width, TAlignment a) {
        TSnapshotColumn c;
        c.Caption = QString::fromUtf8(caption);
        c.Width = width;
        c.Alignment = a;
        return c;
    };
    s.Columns = {col("Larga", 400, taLeftJustify), col("Estreita", 60, taLeftJustify),
                 col("Direita", 60, taRightJustify), col("Centro", 400, taCenter)};
    TSnapshotRow r;
    r.Cells = {{text, text}, {text, text}, {text, text}, {text, text}};
    for (int i = 0; i < 3; ++i)
        s.AddRow(r);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.pdf"));
    WriteGridPdf(s, path);
    // With -layout the cells of one row come out on one line, which is what lets them be counted
    // row by row.
    const QString out = QString::fromUtf8(RunTool({QStringLiteral("/usr/bin/pdftotext"), QStringLiteral("-layout"), path,
                                                   QStringLiteral("-")}));
    // No caption contains this word, so the lines kept are the three records.
    const QStringList lines = out.split(u'\n').filter(QStringLiteral("Observação"));
    ASSERT_EQ(lines.size(), 3) << out.toStdString();
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        // Of the four cells, the two 400 wide hold the text whole and the two 60 wide end in an
        // ellipsis, whatever their alignment.
        EXPECT_EQ(line.count(text), 2) << "the wide columns show the whole text";
        EXPECT_EQ(line.count(u'…'), 2) << "the narrow ones cut it";
    }
}

} // namespace
