// The RTF reader and writer: documents as the family's programs store them, read, written
// and read again, and our output read back by unrtf, a reader that is not ours.
#include "platform/ui/rtf/Rtf.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Unrtf.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <gtest/gtest.h>

namespace {

// What a WordPad-like program stores: two fonts, two colours, accents as \'hh, the euro as
// \u with its fallback, an optional destination, escaped braces, a centred paragraph.
const QByteArray Carta =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}"
    "{\\f1\\fmodern\\fprq1\\fcharset0 Courier New;}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
    "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
    "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang22 Ol\\'e1, cora\\'e7\\'e3o! {\\b negrito} {\\i it\\'e1lico} "
    "\\ul sublinhado\\ulnone\\par\r\n"
    "\\pard\\qc\\cf1\\f1\\fs28 vermelho\\cf0  \\cf2 azul\\cf0\\f0\\fs22  custa \\u8364? 5 \\{x\\} \\\\ fim\\par\r\n"
    "}\r\n";

// Two rows of three cells between two ordinary paragraphs. The closing \pard without \intbl is
// what ends the table, so Depois has to fall outside it.
const QByteArray Tabela =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\r\n"
    "\\pard Antes\\par\r\n"
    "\\trowd\\trgaph108\\cellx1500\\cellx3000\\cellx4500\r\n"
    "\\pard\\intbl C\\'f3digo\\cell Nome\\cell Pre\\'e7o\\cell\\row\r\n"
    "\\trowd\\trgaph108\\cellx1500\\cellx3000\\cellx4500\r\n"
    "\\pard\\intbl 1\\cell Caf\\'e9\\cell 2,50\\cell\\row\r\n"
    "\\pard Depois\\par}";

// One input and the plain text expected from it; Name only tells which case failed.
struct TCase
{
    const char* Name;
    QByteArray Rtf;
    QString Text;
};

// Reads into a new document each time, so no case sees what another left, and ignores the report
// because only the text is compared.
QString Plain(const QByteArray& rtf)
{
    QTextDocument d;
    Rtf::Read(rtf, d);
    return d.toPlainText();
}

// The runs of a document with what the reader and writer keep of their formats.
QStringList Runs(const QTextDocument& d)
{
    // Builds one line per paragraph with its horizontal alignment and one per fragment with its
    // text and formats, so two documents can be compared as string lists and a difference shows up
    // readable.
    QStringList out;
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next()) {
        // The mask drops the vertical flags, so only the horizontal alignment is compared.
        out << QStringLiteral("¶%1").arg(int(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask));
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            out << QStringLiteral("%1|b%2i%3u%4|%5|%6|%7")
                       .arg(it.fragment().text())
                       .arg(f.fontWeight() >= QFont::Bold)
                       .arg(f.fontItalic())
                       .arg(f.fontUnderline())
                       .arg(f.fontPointSize())
                       .arg(f.fontFamilies().toStringList().value(0))
                       .arg(f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color().name() : QString());
        }
    }
    return out;
}

QTextCharFormat FormatAt(const QTextDocument& d, const QString& word)
{
    // find returns the word selected, with the cursor at its end, so charFormat gives the format
    // of the word's last character. A missing word is reported and the default format is returned;
    // the test goes on.
    QTextCursor c = d.find(word);
    EXPECT_FALSE(c.isNull()) << word.toStdString();
    return c.charFormat();
}

} // namespace

TEST(RtfLeitura, TextoDeCadaCaso)
{
    const TCase casos[] = {
        {"carta", Carta, QStringLiteral("Olá, coração! negrito itálico sublinhado\nvermelho azul custa € 5 {x} \\ fim")},
        {"tabela", Tabela, QStringLiteral("Antes\nCódigo\nNome\nPreço\n1\nCafé\n2,50\nDepois")},
        {"fallback de dois bytes", "{\\rtf1\\uc2 a\\u8364\\'80\\'80b\\uc1\\u20320 xc}", QStringLiteral("a€b你c")},
        {"\\u negativo", "{\\rtf1 \\u-3999?}", QString(QChar(char16_t(65536 - 3999)))},
        {"destino opcional saltado, imagem no seu lugar",
         "{\\rtf1{\\*\\qualquer {aninhado} lixo}antes{\\pict\\pngblip 89504e470d0a}depois}",
         QStringLiteral("antes\uFFFCdepois")},
        {"dados binários saltados", "{\\rtf1 a{\\*\\blob\\bin4 }{}}}b}", QStringLiteral("ab")},
        {"tabela de fontes sem subgrupos", "{\\rtf1{\\fonttbl\\f0\\fswiss Arial;\\f1 Courier;}texto}", QStringLiteral("texto")},
        {"campo: só o resultado", "{\\rtf1{\\field{\\*\\fldinst{HYPERLINK \"http://x\"}}{\\fldrslt{site}}}}",
         QStringLiteral("site")},
        {"quebra, tabulação e espaço duro", "{\\rtf1 a\\line b\\tab c\\~d}", QStringLiteral("a\nb\tc d")},
        {"último \\par não abre parágrafo", "{\\rtf1 um\\par dois\\par}", QStringLiteral("um\ndois")},
        {"parágrafo vazio no fim mantido", "{\\rtf1 um\\par\\par}", QStringLiteral("um\n")},
    };
    for (const TCase& c : casos)
        EXPECT_EQ(Plain(c.Rtf), c.Text) << c.Name;
}

TEST(RtfLeitura, FormatosDosTrechos)
{
    QTextDocument d;
    const Rtf::ReadReport r = Rtf::Read(Carta, d);
    EXPECT_TRUE(r.Ok);
    EXPECT_TRUE(r.Dropped.isEmpty());
    EXPECT_EQ(FormatAt(d, "negrito").fontWeight(), QFont::Bold);
    EXPECT_FALSE(FormatAt(d, "negrito").fontItalic());
    EXPECT_TRUE(FormatAt(d, "itálico").fontItalic());
    EXPECT_TRUE(FormatAt(d, "sublinhado").fontUnderline());
    EXPECT_EQ(FormatAt(d, "vermelho").foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(FormatAt(d, "azul").foreground().color(), QColor(0, 0, 255));
    EXPECT_FALSE(FormatAt(d, "custa").hasProperty(QTextFormat::ForegroundBrush)); // \cf0: automatic
    // \fs counts half points: 28 gives 14 and, further down, 22 gives 11.
    EXPECT_EQ(FormatAt(d, "vermelho").fontPointSize(), 14.0);
    EXPECT_EQ(FormatAt(d, "vermelho").fontFamilies().toStringList(), QStringList{"Courier New"});
    EXPECT_EQ(FormatAt(d, "custa").fontFamilies().toStringList(), QStringList{"Arial"});
    EXPECT_EQ(FormatAt(d, "Olá").fontPointSize(), 11.0);
    // The first paragraph names no alignment and stays left; the second is centred by \qc.
    EXPECT_EQ(d.begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(d.begin().next().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

TEST(RtfLeitura, TabelaViraTabelaDoDocumento)
{
    QTextDocument d;
    Rtf::Read(Tabela, d);
    QTextCursor c = d.find(QStringLiteral("Café"));
    ASSERT_FALSE(c.isNull());
    QTextTable* t = c.currentTable();
    ASSERT_NE(t, nullptr);
    // Two \row ends give two rows, and the three \cellx of each give the columns.
    EXPECT_EQ(t->rows(), 2);
    EXPECT_EQ(t->columns(), 3);
    EXPECT_EQ(t->cellAt(1, 1).firstCursorPosition().block().text(), QStringLiteral("Café"));
    EXPECT_EQ(t->cellAt(0, 2).firstCursorPosition().block().text(), QStringLiteral("Preço"));
    EXPECT_EQ(d.find(QStringLiteral("Depois")).currentTable(), nullptr);
}

TEST(RtfLeitura, EntradaEstranhaNaoDerruba)
{
    // The same document is used for all the reads below, which also shows that each read replaces
    // what the one before left.
    QTextDocument d;
    // Groups left open: the text read so far is kept and the report says so.
    Rtf::ReadReport r = Rtf::Read("{\\rtf1 {\\b meio", d);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(d.toPlainText(), QStringLiteral("meio"));
    // Past the document's own group nothing is read.
    r = Rtf::Read("{\\rtf1 dentro}}fora{", d);
    EXPECT_EQ(d.toPlainText(), QStringLiteral("dentro"));
    // Very deep nesting, huge numbers, a cut escape.
    QByteArray fundo = "{\\rtf1 ";
    // 100,000 nested groups would exhaust the stack of a reader that recursed once per group. The
    // font size does not fit an int, and the final escape lacks its two digits; x and y must still
    // be read.
    fundo += QByteArray(100000, '{') + "x" + QByteArray(100000, '}') + "\\fs99999999999999 y\\'";
    r = Rtf::Read(fundo, d);
    EXPECT_EQ(d.toPlainText(), QStringLiteral("xy"));
    // An object with no picture of it is reported as dropped.
    r = Rtf::Read("{\\rtf1 a{\\object{\\*\\objdata 00}}b}", d);
    EXPECT_EQ(r.Dropped, QStringList{"object"});
    // Text that is not RTF comes in as plain text: UTF-8 or, when not valid, the code page.
    r = Rtf::Read("texto <b>simples</b>", d);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(d.toPlainText(), QStringLiteral("texto <b>simples</b>"));
    // The byte e7 would open a three-byte UTF-8 sequence, but e3 cannot continue one. The text is
    // therefore not valid UTF-8 and is read in the code page, where the two bytes are ç and ã.
    Rtf::Read("cora\xe7\xe3o", d);
    EXPECT_EQ(d.toPlainText(), QStringLiteral("coração"));
}

TEST(RtfEscrita, IdaEVoltaGuardaTextoEFormatos)
{
    // Both samples are used, so fonts, colours and alignment as well as tables make the round
    // trip.
    for (const QByteArray& original : {Carta, Tabela}) {
        QTextDocument lido;
        Rtf::Read(original, lido);
        const QByteArray escrito = Rtf::Write(lido);
        EXPECT_TRUE(escrito.startsWith("{\\rtf1\\ansi\\ansicpg1252"));
        // The cast matters where char is signed: a byte such as e7 would be negative there and
        // pass as less than 0x80.
        for (char c : escrito)
            ASSERT_LT(static_cast<uchar>(c), 0x80) << "RTF is 7-bit text";
        QTextDocument relido;
        EXPECT_TRUE(Rtf::Read(escrito, relido).Ok);
        EXPECT_EQ(relido.toPlainText(), lido.toPlainText());
        // Equal plain text would not show a lost font, colour or alignment, so the runs are
        // compared too.
        EXPECT_EQ(Runs(relido), Runs(lido));
        // Written again, the same bytes: a save of an unchanged document changes nothing more.
        EXPECT_EQ(Rtf::Write(relido), escrito);
    }
}

TEST(RtfEscrita, DocumentoDoEditorEscapaCadaCaractere)
{
    QTextDocument d;
    QTextCursor c(&d);
    QTextCharFormat negrito;
    negrito.setFontWeight(QFont::Bold);
    negrito.setForeground(QColor(0, 128, 0));
    c.insertText(QStringLiteral("Ação "));
    c.insertText(QStringLiteral("{chave} \\ €"), negrito);
    // Inserted without a format, so it continues the bold green of the text before it.
    c.insertText(QStringLiteral(" 你\ttab"));
    c.insertBlock();
    c.insertTable(1, 2);
    // insertTable leaves the cursor in the first cell, so this text goes inside the table.
    c.insertText(QStringLiteral("célula"));
    const QByteArray rtf = Rtf::Write(d);
    EXPECT_TRUE(rtf.contains("A\\'e7\\'e3o"));
    EXPECT_TRUE(rtf.contains("\\{chave\\} \\\\ \\'80"));
    EXPECT_TRUE(rtf.contains("\\u20320?\\tab tab"));
    EXPECT_TRUE(rtf.contains("\\red0\\green128\\blue0;"));
    QTextDocument relido;
    Rtf::Read(rtf, relido);
    EXPECT_EQ(relido.toPlainText(), d.toPlainText());
    // Reading the output back shows that the bold and the green stayed on the escaped text, not
    // just that its characters survived.
    EXPECT_EQ(FormatAt(relido, "chave").fontWeight(), QFont::Bold);
    EXPECT_EQ(FormatAt(relido, "chave").foreground().color(), QColor(0, 128, 0));
    EXPECT_NE(relido.find(QStringLiteral("célula")).currentTable(), nullptr);
}

TEST(RtfEscrita, UnrtfLeNossaSaida)
{
    QTextDocument d;
    Rtf::Read(Carta, d);
    // The input is written out by our writer first, so unrtf is given its output and not the
    // sample itself.
    const QByteArray rtf = Rtf::Write(d);
    const QString texto = Unrtf(rtf, "--text");
    EXPECT_TRUE(texto.contains(QStringLiteral("Olá, coração! negrito itálico sublinhado"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("{x} \\ fim"))) << texto.toStdString();
    // The text output cannot show formats, so the HTML is used to check bold, the euro and the red
    // from the colour table.
    const QString html = Unrtf(rtf, "--html");
    EXPECT_TRUE(html.contains(QStringLiteral("<b>negrito</b>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("&euro;"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("#ff0000"))) << html.toStdString();

    QTextDocument t;
    Rtf::Read(Tabela, t);
    const QString tabela = Unrtf(Rtf::Write(t), "--text");
    // For the table only the text is looked for: a heading with an accent, a cell of the second
    // row and the paragraph after it.
    EXPECT_TRUE(tabela.contains(QStringLiteral("Código"))) << tabela.toStdString();
    EXPECT_TRUE(tabela.contains(QStringLiteral("Café"))) << tabela.toStdString();
    EXPECT_TRUE(tabela.contains(QStringLiteral("Depois"))) << tabela.toStdString();
}
