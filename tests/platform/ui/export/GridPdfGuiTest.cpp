// PDF export and the page painting it shares with printing, read back with poppler's tools.
#include "tests/platform/ui/export/ExportFixture.h"

#include "platform/rtl/Exception.h"
#include "platform/ui/export/GridPageRenderer.h"

#include <QImage>
#include <QPainter>

using namespace exporttest;

namespace {

struct Pdf : ::testing::Test
{
    QTemporaryDir dir;
    void SetUp() override
    {
        if (!HaveProgram(QStringLiteral("/usr/bin/pdftotext")) || !HaveProgram(QStringLiteral("/usr/bin/pdfinfo")))
            GTEST_SKIP() << "poppler-utils is not installed";
    }
    QString Text(const QString& path, int page = 0)
    {
        QStringList args{QStringLiteral("/usr/bin/pdftotext")};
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
    // A snapshot of n plain rows, "Linha 1" to "Linha n".
    static TGridSnapshot Long(int n)
    {
        TGridSnapshot s = FixtureSnapshot();
        s.SetSource([n](const TSnapshotVisitor& visit) {
            TSnapshotRow r;
            r.Cells.resize(4);
            for (int i = 1; i <= n; ++i) {
                r.Cells[0].Text = QStringLiteral("Linha %1").arg(i);
                if (!visit(r))
                    return;
            }
        });
        return s;
    }
};

TEST_F(Pdf, TheGridAsShownWithTitlesAndCaptions)
{
    const QString path = dir.filePath(QStringLiteral("grade.pdf"));
    WriteGridPdf(FixtureSnapshot(), path);
    EXPECT_TRUE(ReadFile(path).startsWith("%PDF-"));
    EXPECT_EQ(Info(path, "Title"), QStringLiteral("Clientes – Ação"));
    EXPECT_EQ(Info(path, "Pages"), QStringLiteral("1"));
    EXPECT_TRUE(QString::fromUtf8(RunTool({QStringLiteral("/usr/bin/pdfinfo"), QStringLiteral("-meta"), path}))
                    .contains(QStringLiteral("Equipe de Sistemas")));
    const QString text = Text(path);
    for (const char* expected : {"Relatório de Clientes", "Nome", "Observação", "Região: Sul (Quantidade=2)",
                                 "<b>O'Neil & Co</b>", "1.234,50", "15/03/2026", "linha 1", "linha 2", "=1+1", "Ação",
                                 "Item", "Parafuso"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // A look at the page (kept under the build folder).
    if (HaveProgram(QStringLiteral("/usr/bin/pdftoppm")))
        RunTool({QStringLiteral("/usr/bin/pdftoppm"), QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
             QStringLiteral("-singlefile"), path, QStringLiteral(ZEQ_BINARY_DIR "/export-pdf-page")});
}

TEST_F(Pdf, CaptionsRepeatOnEveryPageAndTheTitleOnlyOnTheFirst)
{
    const QString path = dir.filePath(QStringLiteral("longa.pdf"));
    WriteGridPdf(Long(300), path);
    const int pages = Info(path, "Pages").toInt();
    ASSERT_GT(pages, 2);
    for (int p = 1; p <= pages; ++p) {
        SCOPED_TRACE(p);
        const QString text = Text(path, p);
        EXPECT_TRUE(text.contains(QStringLiteral("Observação")));
        EXPECT_EQ(text.contains(QStringLiteral("Relatório de Clientes")), p == 1);
    }
    EXPECT_TRUE(Text(path, pages).contains(QStringLiteral("Linha 300")));
    const QString all = Text(path);
    for (int i : {1, 150, 299})
        EXPECT_TRUE(all.contains(QStringLiteral("Linha %1\n").arg(i))) << i;
}

TEST_F(Pdf, AFailedWriteKeepsTheOldFile)
{
    const QString path = dir.filePath(QStringLiteral("x.pdf"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("antigo");
    }
    TGridSnapshot s = FixtureSnapshot();
    s.SetSource([](const TSnapshotVisitor&) { throw Exception(QStringLiteral("falha na leitura")); });
    EXPECT_THROW(WriteGridPdf(s, path), Exception);
    EXPECT_EQ(ReadFile(path), QByteArray("antigo"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("x.pdf")});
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
    const Case cases[] = {{3, 100, false}, {200, 100, true}, {200, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.pagesAllowed << " pages");
        TGridSnapshot s = FixtureSnapshot();
        int walked = 0;
        s.SetSource([&](const TSnapshotVisitor& visit) {
            TSnapshotRow r;
            r.Cells.resize(4);
            for (int i = 0; i < c.rows; ++i) {
                ++walked;
                if (!visit(r))
                    return;
            }
        });
        int asked = 0;
        QPainter p(&image);
        const int pages = TGridPageRenderer(s).Render(p, QRectF(0, 0, 600, 400), [&] {
            image.fill(Qt::white);
            return ++asked < c.pagesAllowed;
        });
        p.end();
        EXPECT_EQ(pages > 1, c.morePages);
        EXPECT_LE(pages, c.pagesAllowed);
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
    r.Cells[3].Text = QString(QStringLiteral("x\n")).repeated(200);
    s.SetSource([&](const TSnapshotVisitor& visit) { visit(r); visit(r); });
    int asked = 0;
    QPainter p(&image);
    const int pages = TGridPageRenderer(s).Render(p, QRectF(0, 0, 600, 200), [&] { return ++asked < 10; });
    p.end();
    EXPECT_EQ(pages, 2);
}

} // namespace
