// PDF export and the page painting it shares with printing, read back with poppler's tools.
#include "tests/platform/ui/export/ExportFixture.h"

#include "platform/rtl/Exception.h"
#include "platform/ui/export/GridPageRenderer.h"
#include "tests/support/FullDisk.h"

#include <QDir>
#include <QImage>
#include <QPainter>

using namespace exporttest;
using namespace testsupport;

namespace {

// Exports grids to PDF and reads them back with poppler's programs: the text by page or by layout,
// the document's properties, and once the page as an image. The fixture supplies those readers and
// a grid of any length, whose source makes rows as the writer asks for them. Failed writes are
// judged by the old file and the folder. Two tests need no PDF: they drive the page renderer on an
// image and count the pages it asks for.
struct Pdf : ::testing::Test
{
    QTemporaryDir dir;
    void SetUp() override
    {
        // A skip in SetUp keeps the test's body from running, so the tests below can use both
        // programs without asking again.
        if (!HaveProgram(QStringLiteral("/usr/bin/pdftotext")) || !HaveProgram(QStringLiteral("/usr/bin/pdfinfo")))
            GTEST_SKIP() << "poppler-utils is not installed";
    }
    QString Text(const QString& path, int page = 0)
    {
        QStringList args{QStringLiteral("/usr/bin/pdftotext")};
        // Page 0 stands for the whole document; another number is given as both first and last
        // page.
        if (page > 0)
            args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
        args << path << QStringLiteral("-");
        return QString::fromUtf8(RunTool(args));
    }
    QString Info(const QString& path, const char* key)
    {
        for (const QString& line : QString::fromUtf8(RunTool({QStringLiteral("/usr/bin/pdfinfo"), path})).split(u'\n'))
            if (line.startsWith(QString::fromLatin1(key) + u':'))
                return line.mid(static_cast<qsizetype>(qstrlen(key)) + 1).trimmed();
        return QString();
    }
    // A snapshot of n plain rows, "Linha 1" to "Linha n"; with a footer, the fixture's after them.
    static TGridSnapshot Long(int n, bool footer = false)
    {
        TGridSnapshot s = FixtureSnapshot();
        // The new source replaces the fixture's rows but leaves its titles and columns. It runs
        // after this function has returned, so n and footer are captured by value.
        s.SetSource([n, footer](const TSnapshotVisitor& visit) {
            TSnapshotRow r;
            r.Cells.resize(4);
            for (int i = 1; i <= n; ++i) {
                r.Cells[0].Text = QStringLiteral("Linha %1").arg(i);
                // A false from the visitor ends the walk at once, and the footer is not offered
                // either.
                if (!visit(r))
                    return;
            }
            if (footer)
                FixtureWithFooter().ForEachRow([&](const TSnapshotRow& row) { return row.Kind != srFooter || visit(row); });
        });
        return s;
    }
    // The page's text in its layout: rows come top to bottom, cells of a row on one line.
    QString Layout(const QString& path, int page)
    {
        const QString n = QString::number(page);
        return QString::fromUtf8(RunTool({QStringLiteral("/usr/bin/pdftotext"), QStringLiteral("-layout"), QStringLiteral("-f"), n,
                                          QStringLiteral("-l"), n, path, QStringLiteral("-")}));
    }
};

TEST_F(Pdf, TheGridAsShownWithTitlesAndCaptions)
{
    const QString path = dir.filePath(QStringLiteral("grade.pdf"));
    WriteGridPdf(FixtureSnapshot(), path);
    EXPECT_TRUE(ReadFile(path).startsWith("%PDF-"));
    EXPECT_EQ(Info(path, "Title"), QStringLiteral("Clientes – Ação"));
    EXPECT_EQ(Info(path, "Pages"), QStringLiteral("1"));
    // The author is looked for in the metadata stream that -meta prints, not among the ordinary
    // properties.
    EXPECT_TRUE(QString::fromUtf8(RunTool({QStringLiteral("/usr/bin/pdfinfo"), QStringLiteral("-meta"), path}))
                    .contains(QStringLiteral("Equipe de Sistemas")));
    const QString text = Text(path);
    for (const char* expected : {"Relatório de Clientes", "Nome", "Observação", "Região: Sul (Quantidade=2)",
                                 "<b>O'Neil & Co</b>", "1.234,50", "15/03/2026", "linha 1", "linha 2", "=1+1", "Ação",
                                 "Item", "Parafuso"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // The page as printed (also written to ZEQ_SHOT_DIR when that names a folder): white
    // paper, the title's ink at the top, the rows' lines of ink under it.
    if (!HaveProgram(QStringLiteral("/usr/bin/pdftoppm")))
        return;
    // With -singlefile the picture is named pagina.png, with no page number added, so its name is
    // known beforehand.
    RunTool({QStringLiteral("/usr/bin/pdftoppm"), QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
             QStringLiteral("-singlefile"), path, dir.filePath(QStringLiteral("pagina"))});
    const QImage page(dir.filePath(QStringLiteral("pagina.png")));
    ASSERT_FALSE(page.isNull());
    if (const QString shots = qEnvironmentVariable("ZEQ_SHOT_DIR"); !shots.isEmpty()) {
        QDir().mkpath(shots);
        EXPECT_TRUE(page.save(shots + QStringLiteral("/export-pdf-page.png")));
    }
    EXPECT_EQ(QColor(page.pixel(0, 0)), QColor(Qt::white));
    // Reads the page from top to bottom as rows of pixels. A row has ink when one of its pixels is
    // darker than half lightness, and a line is counted only where ink follows a blank row, so
    // letters many pixels high still count once.
    int firstInk = -1;
    int inkLines = 0;
    bool inLine = false;
    for (int y = 0; y < page.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < page.width() && !ink; ++x)
            ink = QColor(page.pixel(x, y)).lightness() < 128;
        if (ink && firstInk < 0)
            firstInk = y;
        inkLines += ink && !inLine;
        inLine = ink;
    }
    EXPECT_GE(firstInk, 0);
    EXPECT_LT(firstInk, page.height() / 4);
    EXPECT_GE(inkLines, 6); // title, captions, a group and its records
}

TEST_F(Pdf, CaptionsRepeatOnEveryPageAndTheTitleOnlyOnTheFirst)
{
    const QString path = dir.filePath(QStringLiteral("longa.pdf"));
    WriteGridPdf(Long(300), path);
    const int pages = Info(path, "Pages").toInt();
    // If pdfinfo gave no page count, pages would be 0 and the loop below would check nothing; this
    // stops the test first.
    ASSERT_GT(pages, 2);
    for (int p = 1; p <= pages; ++p) {
        SCOPED_TRACE(p);
        const QString text = Text(path, p);
        EXPECT_TRUE(text.contains(QStringLiteral("Observação")));
        EXPECT_EQ(text.contains(QStringLiteral("Relatório de Clientes")), p == 1);
    }
    EXPECT_TRUE(Text(path, pages).contains(QStringLiteral("Linha 300")));
    // The line break in the pattern keeps "Linha 1" from being found inside "Linha 10" or "Linha
    // 150".
    const QString all = Text(path);
    for (int i : {1, 150, 299})
        EXPECT_TRUE(all.contains(QStringLiteral("Linha %1\n").arg(i))) << i;
}

// The footer once, under the last record on the last page; unlike the captions it does not
// repeat on every page.
TEST_F(Pdf, TheFooterFollowsTheLastRecordOnce)
{
    struct Case
    {
        const char* name;
        TGridSnapshot snapshot;
        const char* last; // the last record's text
        int minPages;
    };
    const Case cases[] = {
        {"one page", FixtureWithFooter(), "0,50", 1},
        {"many pages", Long(300, true), "Linha 300", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("rodape.pdf"));
        WriteGridPdf(c.snapshot, path);
        const int pages = Info(path, "Pages").toInt();
        ASSERT_GE(pages, c.minPages);
        // Only the pages before the last: the footer must not appear on any of them, while the
        // checks after the loop look for it on the last one.
        for (int p = 1; p < pages; ++p)
            EXPECT_FALSE(Text(path, p).contains(QStringLiteral("Quantidade=3"))) << "page " << p;
        // The layout is needed here because the checks compare positions: the footer below the
        // last record, and its cells side by side.
        const QString text = Layout(path, pages);
        const qsizetype at = text.indexOf(QStringLiteral("Quantidade=3"));
        ASSERT_GE(at, 0) << text.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("Quantidade=3")), 1);
        EXPECT_GT(at, text.indexOf(QString::fromUtf8(c.last))) << text.toStdString();
        // The rest of the footer on the same line, its second items on the next one.
        const QString line = text.mid(at).section(u'\n', 0, 0);
        EXPECT_TRUE(line.contains(QStringLiteral("Soma=1.228,00"))) << line.toStdString();
        EXPECT_TRUE(line.contains(QString::fromUtf8("Mínimo=31/12/2025"))) << line.toStdString();
        // The "Data" cell of the footer has two items separated by a line break, so the second is
        // expected on the line just after the one that holds the count.
        EXPECT_TRUE(text.mid(at).section(u'\n', 1, 1).contains(QString::fromUtf8("Máximo=15/03/2026")));
    }
}

TEST_F(Pdf, AFailedWriteKeepsTheOldFile)
{
    const QString path = dir.filePath(QStringLiteral("x.pdf"));
    {
        // The inner block closes the file, and so flushes "antigo" to disk, before the writer
        // starts on the same path.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("antigo");
    }
    TGridSnapshot s = FixtureSnapshot();
    // The source throws when its rows are asked for, so the failure comes from reading the data
    // and has to pass through the writer to the caller.
    s.SetSource([](const TSnapshotVisitor&) { throw Exception(QStringLiteral("falha na leitura")); });
    EXPECT_THROW(WriteGridPdf(s, path), Exception);
    EXPECT_EQ(ReadFile(path), QByteArray("antigo"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("x.pdf")});
}

// Onto a full disk: the file and the system's reason named, the old file kept.
TEST_F(Pdf, AFullDiskIsNamedWithItsReason)
{
    const QString path = dir.filePath(QStringLiteral("x.pdf"));
    // The file has to outgrow the 16 KiB limit, or the write would succeed and there would be no
    // error to look at.
    const TGridSnapshot s = Long(400);
    const TLimitedRun run = RunOnFullDisk(
        TFullDisk::FileSizeLimit, dir.path(), 16 * 1024,
        [&] {
            QFile old(path);
            if (old.open(QIODevice::WriteOnly))
                old.write("antigo");
        },
        [&]() -> QByteArray {
            QString erro = QStringLiteral("<sem erro>");
            try {
                WriteGridPdf(s, path);
            } catch (const Exception& e) {
                erro = e.Message();
            }
            // The error, the old file's content and the folder's names go back as three lines,
            // which the checks below take apart again.
            return (erro + u'\n' + QString::fromUtf8(ReadFile(path)) + u'\n' +
                    QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(u','))
                .toUtf8();
        });
    ASSERT_EQ(run.Outcome, TLimitedRun::Done) << run.Output.constData();
    const QStringList partes = QString::fromUtf8(run.Output).split(u'\n');
    ASSERT_EQ(partes.size(), 3) << run.Output.constData();
    EXPECT_TRUE(partes[0].contains(path) && partes[0].contains(FullDiskReason(TFullDisk::FileSizeLimit)))
        << partes[0].toStdString();
    EXPECT_EQ(partes[1], QStringLiteral("antigo"));
    EXPECT_EQ(partes[2], QStringLiteral("x.pdf"));
}

// The renderer on an image: the pages it asks for, and it stops when told to.
TEST(GridPageRenderer, AsksForPagesAsRowsOverflowAndStopsWhenRefused)
{
    QImage image(600, 400, QImage::Format_RGB32);
    struct Case
    {
        int rows, pagesAllowed;
        bool morePages; // more than one page painted
    };
    // Three rows fit on one page; 200 rows overflow with pages to spare; the same 200 with only 2
    // pages allowed make the renderer stop early.
    const Case cases[] = {{3, 100, false}, {200, 100, true}, {200, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.pagesAllowed << " pages");
        TGridSnapshot s = FixtureSnapshot();
        int walked = 0;
        s.SetSource([&](const TSnapshotVisitor& visit) {
            TSnapshotRow r;
            r.Cells.resize(4);
            for (int i = 0; i < c.rows; ++i) {
                // Counted before the row is offered, so the row on which the renderer gives up is
                // included.
                ++walked;
                if (!visit(r))
                    return;
            }
        });
        int asked = 0;
        QPainter p(&image);
        const int pages = TGridPageRenderer(s).Render(p, QRectF(0, 0, 600, 400), [&] {
            // All pages are painted on the same image, so it is wiped before the next one. The
            // first page is not asked for: with 2 allowed, the first request (1 < 2) is granted,
            // the second (2 < 2) is refused, and two pages have been painted.
            image.fill(Qt::white);
            return ++asked < c.pagesAllowed;
        });
        p.end();
        EXPECT_EQ(pages > 1, c.morePages);
        EXPECT_LE(pages, c.pagesAllowed);
        // If the limit was reached, the source must have been stopped before its last row.
        // Otherwise every request was granted, and the pages are the requests plus the first page.
        if (asked >= c.pagesAllowed)
            EXPECT_LT(walked, c.rows) << "kept walking after the pages ran out";
        else
            EXPECT_EQ(pages, asked + 1);
    }
}

TEST(GridPageRenderer, ARowTallerThanAPageIsCutNotLooped)
{
    QImage image(600, 200, QImage::Format_RGB32);
    TGridSnapshot s = FixtureSnapshot();
    TSnapshotRow r;
    r.Cells.resize(4);
    // 200 lines of text in one cell cannot fit in a page 200 units high, so moving the row to a
    // fresh page would never make room for it.
    r.Cells[3].Text = QString(QStringLiteral("x\n")).repeated(200);
    s.SetSource([&](const TSnapshotVisitor& visit) { visit(r); visit(r); });
    int asked = 0;
    QPainter p(&image);
    // The limit of 10 turns an endless search for a page that fits into a wrong count instead of a
    // test that hangs.
    const int pages = TGridPageRenderer(s).Render(p, QRectF(0, 0, 600, 200), [&] { return ++asked < 10; });
    p.end();
    // Two rows, two pages: each is cut at the foot of its page, and the first does not leave the
    // opening page empty to start on another.
    EXPECT_EQ(pages, 2);
}

} // namespace
