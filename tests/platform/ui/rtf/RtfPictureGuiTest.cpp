// Pictures in RTF: PNG and JPEG come in as images of the document and go out as PNG; the
// kinds we cannot show come back byte for byte after an edit.
#include "platform/ui/rtf/Rtf.h"
#include "tests/platform/ui/rtf/RtfDroppedCases.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Unrtf.h"

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// A small picture whose pixels all differ, so a picture read back wrong shows.
QImage Sample()
{
    // The largest channel values are 200, 180 and 200 and blue never falls below 50, so the
    // arithmetic stays within 0 to 255. Alpha is 255 throughout, so a reader or writer that drops
    // the alpha channel loses nothing.
    QImage img(6, 4, QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgba(40 * x, 60 * y, 200 - 30 * x, 255));
    return img;
}

// Encodes in memory through a buffer that writes straight into the returned array. PNG is
// lossless, which is what lets the tests compare pixels exactly after a round trip.
QByteArray Png(const QImage& img)
{
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return png;
}

struct TImage
{
    QTextImageFormat Format;
    QImage Image;
};

// Collects the pictures in document order by walking the fragments of each block, since an image
// in a QTextDocument is a character whose format names a resource.
std::vector<TImage> Images(const QTextDocument& d)
{
    std::vector<TImage> out;
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                const QTextImageFormat f = it.fragment().charFormat().toImageFormat();
                // The format holds only a name; the pixels live in the document's resources. A
                // missing resource, or one that doesn't convert to QImage, gives a null image here
                // rather than a failure, so callers have to check for it.
                out.push_back({f, d.resource(QTextDocument::ImageResource, QUrl(f.name())).value<QImage>()});
            }
    return out;
}

// A new cursor starts at position 0, hence the move to the end before inserting. The insertion
// stands in for a user's edit between reading and writing.
void Append(QTextDocument& d, const QString& text)
{
    QTextCursor c(&d);
    c.movePosition(QTextCursor::End);
    c.insertText(text);
}

// QImage equality also compares the pixel format, and a decoded PNG need not come back in the
// format it was saved from. Converting both sides first leaves size and pixels to decide.
bool SamePixels(const QImage& a, const QImage& b)
{
    return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST(RtfImagem, PngLidoEditadoEscritoVoltaComTamanhoEPixels)
{
    const QByteArray png = Png(Sample());
    QByteArray hexLinhas;
    // Breaks the hex into lines of 64 digits, 32 bytes each, so the reader has to skip line ends
    // inside picture data.
    for (qsizetype i = 0; i < png.toHex().size(); i += 64)
        hexLinhas += png.toHex().mid(i, 64) + "\r\n";
    // The space after \pichgoal1200 ends the control word. Without it the first hex digits, 89,
    // would be read as part of the number, giving 120089.
    const QByteArray pictHex = "{\\pict\\pngblip\\picw6\\pich4\\picwgoal1800\\pichgoal1200 " + hexLinhas + "}";
    // Each case carries the same PNG at the same final size, so one set of expectations serves
    // them all. The scaled case reaches it as 900 x 200% = 1800 and 600 x 200% = 1200 twips. The
    // shape holds the picture twice, in its properties and in its result, yet must yield a single
    // image.
    const struct
    {
        const char* Name;
        QByteArray Rtf;
    } casos[] = {
        {"hex", "{\\rtf1\\ansi antes " + pictHex + " depois\\par}"},
        {"hex com propriedades e uid",
         "{\\rtf1 antes {\\pict{\\*\\picprop{\\sp{\\sn x}{\\sv 1}}}\\pngblip\\picw6\\pich4\\picwgoal1800\\pichgoal1200"
         "{\\*\\blipuid 0123456789abcdef0123456789abcdef}" + hexLinhas + "} depois\\par}"},
        {"binário", "{\\rtf1 antes {\\pict\\pngblip\\picwgoal1800\\pichgoal1200\\bin" + QByteArray::number(png.size()) +
                        " " + png + "} depois\\par}"},
        {"escala", "{\\rtf1 antes {\\pict\\pngblip\\picwgoal900\\pichgoal600\\picscalex200\\picscaley200 " + png.toHex() +
                       "} depois\\par}"},
        {"shppict lido, nonshppict saltado",
         "{\\rtf1 antes {\\*\\shppict" + pictHex + "}{\\nonshppict{\\pict\\wmetafile8 0100}} depois\\par}"},
        {"resultado de um objeto",
         "{\\rtf1 antes {\\object\\objemb{\\*\\objclass Paint}{\\*\\objdata 0102}{\\result " + pictHex + "}} depois\\par}"},
        {"resultado de uma forma",
         "{\\rtf1 antes {\\shp{\\*\\shpinst{\\sp{\\sn pib}{\\sv " + pictHex + "}}}{\\shprslt " + pictHex +
             "}} depois\\par}"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Name);
        QTextDocument lido;
        const Rtf::ReadReport r = Rtf::Read(c.Rtf, lido);
        EXPECT_TRUE(r.Ok);
        EXPECT_TRUE(r.Dropped.isEmpty()) << r.Dropped.join(',').toStdString();
        EXPECT_EQ(lido.toPlainText(), QStringLiteral("antes \uFFFC depois"));
        Append(lido, QStringLiteral(" e mais"));
        const QByteArray escrito = Rtf::Write(lido);
        QTextDocument relido;
        EXPECT_TRUE(Rtf::Read(escrito, relido).Ok);
        EXPECT_EQ(relido.toPlainText(), QStringLiteral("antes \uFFFC depois e mais"));
        const std::vector<TImage> imagens = Images(relido);
        // Guards the indexing below; on failure it leaves the whole test, so the remaining cases
        // don't run.
        ASSERT_EQ(imagens.size(), 1u);
        EXPECT_EQ(imagens[0].Format.width(), 120.0); // 1800 twips
        EXPECT_EQ(imagens[0].Format.height(), 80.0);
        EXPECT_TRUE(SamePixels(imagens[0].Image, Sample()));
        // A picture that could be decoded keeps no copy of its source group, so the writer has to
        // encode it again from the pixels.
        EXPECT_FALSE(imagens[0].Format.hasProperty(Rtf::OriginalPicture));
        // The header must be the same for all cases, including those whose input gave no \picw and
        // \pich or used scaling: pixel size comes from the image, and the goal size has the
        // scaling already applied.
        EXPECT_TRUE(escrito.contains("{\\pict\\pngblip\\picw6\\pich4\\picwgoal1800\\pichgoal1200\r\n"));
        // Written again, the same bytes.
        EXPECT_EQ(Rtf::Write(relido), escrito);
        EXPECT_TRUE(Unrtf(escrito, "--text").contains(QStringLiteral("depois e mais")));
    }
}

TEST(RtfImagem, ImagemInseridaNoEditorSaiComoPng)
{
    QTextDocument d;
    // The resource is registered under the same name the image format uses below; that name is the
    // only link between the two.
    d.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("colada")), Sample());
    QTextCursor c(&d);
    c.insertText(QStringLiteral("ver "));
    QTextImageFormat f;
    f.setName(QStringLiteral("colada")); // no size: the picture's own
    c.insertImage(f);
    QTextDocument relido;
    Rtf::Read(Rtf::Write(d), relido);
    const std::vector<TImage> imagens = Images(relido);
    ASSERT_EQ(imagens.size(), 1u);
    // At 15 twips a pixel, 6 x 4 pixels is 90 x 60 twips, which divides back without rounding.
    EXPECT_EQ(imagens[0].Format.width(), 6.0);
    EXPECT_EQ(imagens[0].Format.height(), 4.0);
    EXPECT_TRUE(SamePixels(imagens[0].Image, Sample()));
}

TEST(RtfImagem, QueNaoSabemosMostrarVoltaByteAByteDepoisDeEditada)
{
    QByteArray binario("\x01\x00{}\\\x7f\xff par", 12);
    // The explicit length is needed because the second byte is zero and would otherwise end the
    // string. The twelfth byte is the literal's own terminating zero, which makes the count agree
    // with \bin12 below. The braces, backslash and "par" inside would upset a reader that parsed
    // binary data as markup instead of skipping it by count.
    const QByteArray grupos[] = {
        "{\\pict\\wmetafile8\\picw2117\\pich1058\\picwgoal1200\\pichgoal600 \r\n"
        "010009000003c20000000000a800000000000400000003010800050000000b0200000000\r\n}",
        "{\\pict{\\*\\picprop}\\emfblip\\picwgoal300\\pichgoal300\\bin12 " + binario + "}",
        "{\\pict\\dibitmap0\\wbmbitspixel24 28000000}",
        "{\\pict\\pngblip 89504e470d0a}", // a PNG cut short
        "{\\pict 00ff}",                  // no kind at all
    };
    for (const QByteArray& grupo : grupos) {
        SCOPED_TRACE(grupo.left(30).toStdString());
        QTextDocument lido;
        const Rtf::ReadReport r = Rtf::Read("{\\rtf1 um " + grupo + " dois\\par}", lido);
        // Keeping the source bytes counts as no loss, even though the picture itself can't be
        // shown.
        EXPECT_TRUE(r.Dropped.isEmpty());
        const std::vector<TImage> imagens = Images(lido);
        ASSERT_EQ(imagens.size(), 1u);
        EXPECT_FALSE(imagens[0].Image.isNull()); // something to show in its place
        // The property holds the entire group, outer braces and line breaks included, so the
        // writer can put it back unchanged.
        EXPECT_EQ(imagens[0].Format.property(Rtf::OriginalPicture).toByteArray(), grupo);
        Append(lido, QStringLiteral(" tr\u00eas"));
        const QByteArray escrito = Rtf::Write(lido);
        EXPECT_TRUE(escrito.contains(grupo));
        QTextDocument relido;
        Rtf::Read(escrito, relido);
        EXPECT_EQ(relido.toPlainText(), QStringLiteral("um \uFFFC dois três"));
        EXPECT_EQ(Rtf::Write(relido), escrito);
        if (!grupo.contains("\\bin"))
            EXPECT_TRUE(Unrtf(escrito, "--text").contains(QStringLiteral("dois tr\u00eas")));
        else
            Unrtf(escrito, "--text"); // it reads on; the text after \bin it gets wrong
    }
    // The placeholder takes the picture's size.
    QTextDocument d;
    // The goal size decides: 1200 / 15 = 80 and 600 / 15 = 40 pixels. The \picw and \pich values
    // of this group play no part in the result.
    Rtf::Read("{\\rtf1 " + grupos[0] + "}", d);
    EXPECT_EQ(Images(d).at(0).Format.width(), 80.0);
    EXPECT_EQ(Images(d).at(0).Format.height(), 40.0);
}

TEST(RtfImagem, ObjetoSemImagemEDadoComoPerdido)
{
    // An object or shape is reported only when it has no result to show; a text result stays in
    // the document and nothing is listed. Two objects still give one "object" entry. In the last
    // case neither the loose text nor the \pict directly inside the object may reach the document,
    // so the text is just "ab".
    const rtftest::TCasoDescartado casos[] = {
        {"objeto sem resultado", "{\\rtf1 a{\\object\\objemb{\\*\\objclass Excel}{\\*\\objdata 0102}}b}", {"object"}, "ab"},
        {"forma sem resultado", "{\\rtf1 a{\\shp{\\*\\shpinst{\\sp{\\sn pib}{\\sv 1}}}}b}", {"shp"}, "ab"},
        {"os dois, cada um uma vez",
         "{\\rtf1 a{\\object{\\*\\objdata 01}}{\\shp{\\*\\shpinst}}{\\object{\\*\\objdata 02}}b}", {"object", "shp"}, "ab"},
        {"resultado em texto", "{\\rtf1 a{\\object{\\*\\objdata 01}{\\result{\\b texto}}}b}", {}, "atextob"},
        {"grupos dentro de um objeto não são texto", "{\\rtf1 a{\\object lixo{\\objclass x}{\\pict 00}}b}", {"object"}, "ab"},
    };
    rtftest::ConfereDescartes(casos);
    // The grid's text of a document leaves a picture's place out.
    EXPECT_EQ(Rtf::ToPlainText("{\\rtf1 a{\\pict\\wmetafile8 00}b}"), QStringLiteral("ab"));
}
