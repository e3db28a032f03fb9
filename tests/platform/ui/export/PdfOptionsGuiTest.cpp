// The PDF options: their stored text, their dialog, and the pages they give.
#include "tests/platform/ui/export/ExportFixture.h"

#include "platform/ui/export/GridPageRenderer.h"
#include "tests/support/Telas.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>

using namespace exporttest;

namespace {

TEST(PdfOptions, TheStoredTextReadsBackAndAnythingElseGivesTheDefaults)
{
    TPdfOptions o;
    o.PageSize = QPageSize::A3;
    o.Orientation = QPageLayout::Landscape;
    o.Margins = QMarginsF(5, 12.5, 0, 30);
    o.FitToWidth = false;
    o.Title = QStringLiteral("não guardado");
    // The fields run size, orientation (1 for landscape), then the margins in the order left, top,
    // right, bottom, and last the fit flag as 0 or 1. A whole margin is written without decimals
    // and 12.5 with a point.
    EXPECT_EQ(o.ToText(), QStringLiteral("A3;1;5;12.5;0;30;0"));
    TPdfOptions back = TPdfOptions::FromText(o.ToText());
    // The title is not part of the stored text, so it comes back empty and is copied over by hand
    // before the whole structures can compare equal.
    EXPECT_TRUE(back.Title.isEmpty());
    back.Title = o.Title;
    EXPECT_EQ(back, o);
    // One fault per text: nothing at all, too few fields, a size that is not taken, orientation 2,
    // a negative margin, a margin of 999, a fit flag that is no number, and an eighth field. One
    // bad field discards the whole text, so the good fields beside it are not kept.
    for (const char* bad : {"", "A4", "B7;0;10;10;10;10;1", "A4;2;10;10;10;10;1", "A4;0;-1;10;10;10;1",
                            "A4;0;10;10;10;999;1", "A4;0;10;10;10;10;x", "A4;0;10;10;10;10;1;extra"})
        EXPECT_EQ(TPdfOptions::FromText(QString::fromLatin1(bad)), TPdfOptions()) << bad;
}

TEST(PdfOptions, TheDialogShowsAndGivesTheOptions)
{
    TPdfOptions o;
    o.Title = QStringLiteral("Clientes");
    o.Orientation = QPageLayout::Landscape;
    TPdfOptionsDialog d(o);
    EXPECT_EQ(d.Options(), o);
    EXPECT_EQ(d.findChild<QComboBox*>("orientacao")->currentText(), QStringLiteral("Paisagem"));
    auto* size = d.findChild<QComboBox*>("tamanho");
    size->setCurrentIndex(size->findText(QStringLiteral("A5"), Qt::MatchStartsWith));
    d.findChild<QComboBox*>("orientacao")->setCurrentIndex(0);
    d.findChild<QDoubleSpinBox*>("margemEsquerda")->setValue(25);
    d.findChild<QDoubleSpinBox*>("margemInferior")->setValue(500); // beyond the range
    d.findChild<QLineEdit*>("titulo")->setText(QStringLiteral("Outro"));
    d.findChild<QCheckBox*>("ajustarLargura")->setChecked(false);
    const TPdfOptions r = d.Options();
    EXPECT_EQ(r.PageSize, QPageSize::A5);
    EXPECT_EQ(r.Orientation, QPageLayout::Portrait);
    // The left margin was set to 25, and the spin box cut the bottom one from 500 to its maximum
    // of 100. Top and right were not touched and still hold the default 10.
    EXPECT_EQ(r.Margins, QMarginsF(25, 10, 10, 100));
    EXPECT_EQ(r.Title, QStringLiteral("Outro"));
    EXPECT_FALSE(r.FitToWidth);
    d.show();
    // Drawn as set: title, size, orientation and margin in their boxes; the fit box unticked
    // (its picture changes when ticked).
    QCoreApplication::sendPostedEvents();
    const QImage foto = testsupport::SalvaTela(d, QStringLiteral("pdf-options-dialog"));
    for (const char* nome : {"titulo", "tamanho", "orientacao", "margemEsquerda"}) {
        QWidget* w = d.findChild<QWidget*>(QString::fromLatin1(nome));
        // The assertion stops the test before a missing widget is dereferenced below.
        ASSERT_NE(w, nullptr) << nome;
        EXPECT_GT(testsupport::CoresNaRegiao(foto, testsupport::RegiaoNaTela(foto, d, *w)), 2) << nome;
    }
    auto* ajustar = d.findChild<QCheckBox*>("ajustarLargura");
    // Both cuts use the rectangle worked out from the first picture, so the two images have the
    // same size and differ just in what is drawn there.
    const QImage vazia = foto.copy(testsupport::RegiaoNaTela(foto, d, *ajustar));
    ajustar->setChecked(true);
    const QImage marcada = testsupport::SalvaTela(d, QStringLiteral("pdf-options-dialog-ajustar")).copy(testsupport::RegiaoNaTela(foto, d, *ajustar));
    EXPECT_NE(vazia, marcada);
}

// The rightmost painted column of a page.
int RightmostInk(const QImage& image)
{
    // Scans from the right edge inwards and stops at the first column with a pixel darker than
    // lightness 200 of 255, so paler shades do not count as ink. A blank page gives -1.
    for (int x = image.width() - 1; x >= 0; --x)
        for (int y = 0; y < image.height(); ++y)
            if (QColor(image.pixel(x, y)).lightness() < 200)
                return x;
    return -1;
}

TEST(PdfOptions, WithoutFitToWidthColumnsKeepTheirScreenWidths)
{
    const TGridSnapshot s = FixtureSnapshot();
    int screen = 0;
    for (const TSnapshotColumn& c : s.Columns)
        screen += c.Width;
    auto paint = [&](bool fit) {
        QImage image(1600, 600, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        TGridPageRenderer(s, fit).Render(p, QRectF(0, 0, image.width(), image.height()), [] { return false; });
        // Painting is finished before the image is handed back, so no painter is still active on
        // it.
        p.end();
        return image;
    };
    const int fitted = RightmostInk(paint(true));
    const int kept = RightmostInk(paint(false));
    // The image is 1600 pixels wide, so fitted columns must reach its last few pixels.
    EXPECT_GT(fitted, 1590);
    // 96 pixels per inch on screen and on this image: the columns as wide as on screen.
    EXPECT_NEAR(kept, screen, 3);
}

TEST(PdfOptions, PagesTakeTheSizeOrientationAndTitle)
{
    if (!HaveProgram(QStringLiteral("/usr/bin/pdfinfo")))
        GTEST_SKIP() << "poppler-utils is not installed";
    QTemporaryDir dir;
    struct Case { QPageSize::PageSizeId size; QPageLayout::Orientation o; const char* pages; };
    // pdfinfo gives points of 1/72 inch, width first. A4 is 210 x 297 mm, which is 595 x 842, and
    // landscape swaps the sides, so Letter's 612 x 792 reads 792 x 612.
    const Case cases[] = {{QPageSize::A4, QPageLayout::Portrait, "595 x 842 pts (A4)"},
                          {QPageSize::A3, QPageLayout::Landscape, "1191 x 842 pts (A3)"},
                          {QPageSize::Letter, QPageLayout::Landscape, "792 x 612 pts (letter)"}};
    for (const Case& c : cases) {
        TPdfOptions o;
        o.PageSize = c.size;
        o.Orientation = c.o;
        o.Title = QStringLiteral("Título escolhido");
        // The same path serves all the cases, so a later PDF has to replace the earlier one.
        const QString path = dir.filePath(QStringLiteral("p.pdf"));
        WriteGridPdf(FixtureSnapshot(), path, o);
        const QString info = QString::fromUtf8(RunTool({QStringLiteral("/usr/bin/pdfinfo"), path}));
        EXPECT_TRUE(info.contains(QString::fromLatin1(c.pages))) << info.toStdString();
        EXPECT_TRUE(info.contains(QStringLiteral("Título escolhido"))) << info.toStdString();
    }
}

} // namespace
