// Key filter, colour and brush codes, image fit names and RTF to plain text.
#include "Framework/controls/skins/FuncoesInterface.h"

#include <QVariant>
#include <gtest/gtest.h>

namespace {

// The filter works in place: a kept key leaves the QChar as it was, a discarded one turns it into
// 0. Besides the digits, codes 3, 8, 13, 22, 24 and 127 must survive, while 1, 27 and the signs,
// separators and letters listed must not.
TEST(VerificaTeclaNumerica, KeepsEditingKeysAndDigitsDiscardsTheRest)
{
    struct Caso { char16_t tecla; bool mantida; };
    const Caso casos[] = {{0, false}, {1, false}, {3, true}, {8, true}, {13, true}, {22, true}, {24, true},
                          {u'0', true}, {u'5', true}, {u'9', true}, {127, true}, {u'a', false}, {u'Z', false},
                          {u',', false}, {u'.', false}, {u'-', false}, {u' ', false}, {u'é', false}, {27, false}};
    for (const Caso& c : casos) {
        QChar t(c.tecla);
        VerificaTeclaNumerica(t);
        // For key 0 both branches expect 0, so that row only shows that a null key stays null.
        EXPECT_EQ(t.unicode(), c.mantida ? c.tecla : 0) << "key " << int(c.tecla);
    }
}

TEST(CodigosDeCor, NamesColoursAndBrushesByIndex)
{
    struct Caso { int indice; const char* nome; TColor cor; Qt::BrushStyle pincel; };
    // Neither fallback occurs among the named rows, so getting one back proves the index matched
    // nothing. Colours hold red in the low byte: 255 is red and 16711680 (0xFF0000) is blue.
    const TColor padrao = 0x123456;
    const Qt::BrushStyle pincelPadrao = Qt::Dense4Pattern;
    // The three functions cover different ranges: -2 has a name and a colour but keeps the
    // fallback brush, as do 7 and 8, while -3, -1 and 9 fall back everywhere.
    const Caso casos[] = {
        {-3, "", padrao, pincelPadrao},
        {-2, "Branco", 16777215, pincelPadrao},
        {-1, "", padrao, pincelPadrao},
        {0, "Branco", 16777215, Qt::SolidPattern},
        {1, "Azul", 16711680, Qt::BDiagPattern},
        {2, "Vermelho", 255, Qt::FDiagPattern},
        {3, "Rosa", 8388736, Qt::CrossPattern},
        {4, "Verde", 32768, Qt::DiagCrossPattern},
        {5, "Ciano", 16776960, Qt::HorPattern},
        {6, "Amarelo", 65535, Qt::VerPattern},
        {7, "Preto", 0, pincelPadrao},
        {8, "Cinza escuro", 12632256, pincelPadrao},
        {9, "", padrao, pincelPadrao},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(CorPreactor(c.indice), QString::fromUtf8(c.nome)) << c.indice;
        EXPECT_EQ(CorPreactorColor(c.indice, padrao), c.cor) << c.indice;
        EXPECT_EQ(RetornaEstiloBrush(c.indice, pincelPadrao), c.pincel) << c.indice;
    }
}

TEST(StrToImageFitMode, ExactNamesOnly)
{
    struct Caso { const char* nome; int modo; };
    const Caso casos[] = {{"ifmNormal", 0}, {"ifmStretch", 1}, {"ifmProportionalStretch", 2}, {"ifmFit", 3},
                          {"ifmFill", 4}, {"IFMFIT", -7}, {"", -7}, {"ifmFit ", -7}};
    for (const Caso& c : casos) {
        // Preset to a value no mode uses, because an unknown name must leave the variable
        // untouched; case and a trailing space both count as unknown.
        QVariant modo = -7;
        StrToImageFitMode(QString::fromLatin1(c.nome), modo);
        EXPECT_EQ(modo.toInt(), c.modo) << c.nome;
    }
}

TEST(RTFParaTexto, PlainTextOfTheDocument)
{
    struct Caso { const char* rtf; const char* texto; };
    const Caso casos[] = {
        {"texto simples {sem} \\par rtf", "texto simples {sem} \\par rtf"},
        {"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}\\f0 Ol\\'e1 mundo\\par}",
         "Olá mundo"},
        {"{\\rtf1{\\*\\generator Gerador 1.0;}Um\\par Dois\\par}", "Um\r\nDois"},
        {"{\\rtf1 A\\tab B\\line C}", "A\tB\r\nC"},
        {"{\\rtf1 chaves \\{ e \\} e \\\\ barra}", "chaves { e } e \\ barra"},
        {"{\\rtf1 pre\\u231?o \\u8364? euro}", "preço € euro"},
        {"{\\rtf1\\uc2 x\\u8364\\'80\\'80y}", "x€y"},
        {"{\\rtf1{\\info{\\title T}{\\author A}}corpo}", "corpo"},
        {"{\\rtf1 a\\par\\par}", "a\r\n"},
        {"{\\rtf1 sem fim", "sem fim"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(RTFParaTexto(QString::fromUtf8(c.rtf)), QString::fromUtf8(c.texto)) << c.rtf;
}

} // namespace
