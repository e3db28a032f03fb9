// Links, table widths and merged cells, and numbered paragraphs through an edit: read, one
// word changed, written, read again by our reader and by unrtf.
#include "platform/ui/rtf/Rtf.h"
#include "tests/platform/ui/rtf/RtfDroppedCases.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Unrtf.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <gtest/gtest.h>

namespace {

const QByteArray Links =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl ;\\red0\\green0\\blue255;}\r\n"
    "\\pard\\f0\\fs20 Veja {\\field{\\*\\fldinst{HYPERLINK \"https://exemplo.com.br/pre\\'e7os?a=1&b=2\"}}"
    "{\\fldrslt{\\ul\\cf1 nossa tabela}}} e o {\\field{\\*\\fldinst HYPERLINK \\\\l \"fim\"}{\\fldrslt resumo}}, "
    "{\\field{\\*\\fldinst {\\b HYPERLINK} \"file:///C:\\\\\\\\docs\\\\\\\\a b.txt\" \\\\o \"dica\"}{\\fldrslt arquivo}} hoje.\\par\r\n"
    "}";

// Widths 1440, 2880 and 1440 twips; "Mesclada" spans two columns, "A" two rows.
const QByteArray Table =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\r\n"
    "\\trowd\\trgaph108\\cellx1440\\cellx4320\\cellx5760\r\n"
    "\\pard\\intbl Item\\cell Descri\\'e7\\'e3o\\cell Valor\\cell\\row\r\n"
    "\\trowd\\trgaph108\\clvmgf\\cellx1440\\clmgf\\cellx4320\\clmrg\\cellx5760\r\n"
    "\\pard\\intbl A\\cell Mesclada\\cell\\cell\\row\r\n"
    "\\trowd\\trgaph108\\clvmrg\\cellx1440\\cellx4320\\cellx5760\r\n"
    "\\pard\\intbl\\cell dois\\cell 3\\cell\\row\r\n"
    "\\pard Fim\\par}";

// As an older word processor numbers paragraphs: each marker written out in \pntext for
// readers that only show it, and the numbering that makes it in {\*\pn}.
const QByteArray Lists =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\ftech\\fcharset2 Symbol;}}\r\n"
    "\\pard{\\pntext\\f1\\'b7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'b7}}\\fi-360\\li720 ma\\'e7\\'e3\\par\r\n"
    "{\\pntext\\f1\\'b7\\tab}p\\'eara\\par\r\n"
    "\\pard Entre\\par\r\n"
    "\\pard{\\pntext 3.\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart3\\pndec{\\pntxta .}}\\fi-360\\li720 tr\\'eas\\par\r\n"
    "{\\pntext 4.\\tab}quatro\\par\r\n"
    "\\pard{\\pntext a)\\tab}{\\*\\pn\\pnlvlbody\\pnstart1\\pnlcltr{\\pntxta )}}\\fi-360\\li1440 sub\\par\r\n"
    "\\pard{\\pntext 5.\\tab}{\\*\\pn\\pnlvlbody\\pnf0\\pnindent0\\pnstart3\\pndec{\\pntxta .}}\\fi-360\\li720 cinco\\par\r\n"
    "\\pard{\\pntext (ii)\\tab}{\\*\\pn\\pnlvlbody\\pnstart2\\pnucrm{\\pntxtb (}{\\pntxta )}}\\li200 romano\\par\r\n"
    "\\pard Fim\\par}";

// Replaces one word of the document, as a user would.
void Edit(QTextDocument& d, const QString& word, const QString& by)
{
    QTextCursor c = d.find(word);
    ASSERT_FALSE(c.isNull()) << word.toStdString();
    c.insertText(by);
}

// Read, one word changed, written: what a save after an edit stores.
QByteArray Edited(const QByteArray& rtf, const QString& word, const QString& by, QTextDocument& d)
{
    const Rtf::ReadReport r = Rtf::Read(rtf, d);
    EXPECT_TRUE(r.Ok);
    EXPECT_TRUE(r.Dropped.isEmpty()) << r.Dropped.join(',').toStdString();
    Edit(d, word, by);
    return Rtf::Write(d);
}

// Each run of linked text with its target.
QStringList LinksOf(const QTextDocument& d)
{
    QStringList out;
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isAnchor())
                out << it.fragment().text() + " -> " + f.anchorHref();
        }
    return out;
}

// The table's column widths and each cell that starts a merge or stands alone, with its span.
QStringList Shape(const QTextTable* t)
{
    QStringList out;
    for (const QTextLength& w : t->format().columnWidthConstraints())
        out << QStringLiteral("w%1:%2").arg(int(w.type())).arg(w.rawValue());
    for (int r = 0; r < t->rows(); ++r)
        for (int c = 0; c < t->columns(); ++c) {
            const QTextTableCell cell = t->cellAt(r, c);
            if (cell.row() != r || cell.column() != c)
                continue;
            QTextCursor text = cell.firstCursorPosition();
            text.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            out << QStringLiteral("%1,%2 %3x%4 %5").arg(r).arg(c).arg(cell.rowSpan()).arg(cell.columnSpan())
                       .arg(text.selectedText());
        }
    return out;
}

const QTextTable* FirstTable(const QTextDocument& d)
{
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next())
        if (const QTextTable* t = QTextCursor(b).currentTable())
            return t;
    return nullptr;
}

// Each paragraph with the marker its list gives it: style, level and number, or "-".
QStringList Markers(const QTextDocument& d)
{
    QStringList out;
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next()) {
        const QTextList* l = b.textList();
        if (!l) {
            out << b.text() + " -";
            continue;
        }
        const QTextListFormat f = l->format();
        const bool bullet = f.style() == QTextListFormat::ListDisc || f.style() == QTextListFormat::ListCircle ||
                            f.style() == QTextListFormat::ListSquare;
        const int start = f.hasProperty(Rtf::ListStart) ? f.intProperty(Rtf::ListStart) : 1;
        out << QStringLiteral("%1 s%2 n%3 %4%5 in%6 li%7")
                   .arg(b.text())
                   .arg(int(f.style()))
                   .arg(start + l->itemNumber(b))
                   .arg(bullet ? QString() : f.numberPrefix(),
                        bullet ? QString() : f.hasProperty(QTextFormat::ListNumberSuffix) ? f.numberSuffix() : ".")
                   .arg(f.indent())
                   .arg(b.blockFormat().leftMargin());
    }
    return out;
}

// What unrtf wrote as text, past its banner, with the spacing made single.
QString Words(const QString& unrtf)
{
    const qsizetype body = unrtf.indexOf(QLatin1String("-----------------\n"));
    return (body < 0 ? unrtf : unrtf.mid(body + 18)).simplified();
}

} // namespace

TEST(RtfEstrutura, LinksSobrevivemAUmaEdicao)
{
    QTextDocument d;
    const QByteArray escrito = Edited(Links, QStringLiteral("hoje"), QStringLiteral("amanhã"), d);
    const QStringList esperado = {
        QStringLiteral("nossa tabela -> https://exemplo.com.br/preços?a=1&b=2"),
        QStringLiteral("resumo -> #fim"),
        QStringLiteral("arquivo -> file:///C:\\docs\\a b.txt"),
    };
    EXPECT_EQ(LinksOf(d), esperado);
    QTextDocument relido;
    EXPECT_TRUE(Rtf::Read(escrito, relido).Dropped.isEmpty());
    EXPECT_EQ(LinksOf(relido), esperado) << escrito.toStdString();
    EXPECT_EQ(relido.toPlainText(), QStringLiteral("Veja nossa tabela e o resumo, arquivo amanhã."));
    // The link's own look is kept with it.
    const QTextCharFormat f = relido.find(QStringLiteral("tabela")).charFormat();
    EXPECT_TRUE(f.fontUnderline());
    EXPECT_EQ(f.foreground().color(), QColor(0, 0, 255));
    EXPECT_FALSE(relido.find(QStringLiteral("Veja")).charFormat().isAnchor());
    EXPECT_EQ(Rtf::Write(relido), escrito);

    // unrtf shows a link as its target (the text it stands on, it leaves out).
    const QString html = Unrtf(escrito, "--html");
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"\"https://exemplo.com.br/pre"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("file:///C:"))) << html.toStdString();
    const QString texto = Unrtf(escrito);
    EXPECT_TRUE(texto.contains(QStringLiteral("Veja \"https://exemplo.com.br/pre"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("amanhã."))) << texto.toStdString();
}

TEST(RtfEstrutura, LinkDoEditorViraCampo)
{
    // A link made in the editor, touching ordinary text on both sides and another link.
    QTextDocument d;
    QTextCursor c(&d);
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("mailto:ana@exemplo.com"));
    c.insertText(QStringLiteral("Fale com "));
    c.insertText(QStringLiteral("Ana"), link);
    link.setAnchorHref(QStringLiteral("https://exemplo.com/\"aspas\""));
    c.insertText(QStringLiteral("{site}"), link);
    c.insertText(QStringLiteral(" já."), QTextCharFormat());
    const QByteArray rtf = Rtf::Write(d);
    EXPECT_TRUE(rtf.contains("{\\field{\\*\\fldinst{HYPERLINK \"mailto:ana@exemplo.com\"}}")) << rtf.toStdString();
    QTextDocument relido;
    Rtf::Read(rtf, relido);
    EXPECT_EQ(LinksOf(relido), (QStringList{QStringLiteral("Ana -> mailto:ana@exemplo.com"),
                                            QStringLiteral("{site} -> https://exemplo.com/%22aspas%22")}));
    EXPECT_EQ(relido.toPlainText(), d.toPlainText());
}

TEST(RtfEstrutura, TabelaGuardaLargurasEMesclasDepoisDeEditada)
{
    QTextDocument d;
    const QByteArray escrito = Edited(Table, QStringLiteral("dois"), QStringLiteral("duas"), d);
    const QTextTable* t = FirstTable(d);
    ASSERT_NE(t, nullptr);
    const QString fixed = QString::number(int(QTextLength::FixedLength));
    const QStringList esperado = {
        "w" + fixed + ":96", "w" + fixed + ":192", "w" + fixed + ":96",
        QStringLiteral("0,0 1x1 Item"), QStringLiteral("0,1 1x1 Descrição"), QStringLiteral("0,2 1x1 Valor"),
        QStringLiteral("1,0 2x1 A"), QStringLiteral("1,1 1x2 Mesclada"),
        QStringLiteral("2,1 1x1 duas"), QStringLiteral("2,2 1x1 3"),
    };
    EXPECT_EQ(Shape(t), esperado);
    EXPECT_TRUE(escrito.contains("\\cellx1440\\cellx4320\\cellx5760")) << escrito.toStdString();
    QTextDocument relido;
    Rtf::Read(escrito, relido);
    ASSERT_NE(FirstTable(relido), nullptr);
    EXPECT_EQ(Shape(FirstTable(relido)), esperado) << escrito.toStdString();
    EXPECT_EQ(relido.toPlainText(), d.toPlainText());
    EXPECT_EQ(Rtf::Write(relido), escrito);

    const QString texto = Unrtf(escrito);
    for (const char* celula : {"Item", "Descrição", "Valor", "Mesclada", "duas", "Fim"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(celula))) << celula << '\n' << texto.toStdString();
}

TEST(RtfEstrutura, TabelaDoEditorSaiComSuasLargurasEMesclas)
{
    QTextDocument d;
    QTextCursor c(&d);
    QTextTableFormat tf;
    tf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 50), QTextLength(QTextLength::VariableLength, 0),
                                  QTextLength(QTextLength::PercentageLength, 20)});
    QTextTable* t = c.insertTable(3, 3, tf);
    t->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("bloco"));
    t->mergeCells(0, 0, 2, 2);
    t->cellAt(2, 2).firstCursorPosition().insertText(QStringLiteral("canto"));
    const QByteArray rtf = Rtf::Write(d);
    // Fixed widths as they are, a percentage of the text's width, the default for the rest.
    EXPECT_TRUE(rtf.contains("\\clvmgf\\clmgf\\cellx750\\clvmgf\\clmrg\\cellx2750\\cellx4550")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("\\clvmrg\\clmgf\\cellx750\\clvmrg\\clmrg\\cellx2750\\cellx4550")) << rtf.toStdString();
    QTextDocument relido;
    Rtf::Read(rtf, relido);
    const QTextTable* r = FirstTable(relido);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->cellAt(1, 1).row(), 0);
    EXPECT_EQ(r->cellAt(0, 0).rowSpan(), 2);
    EXPECT_EQ(r->cellAt(0, 0).columnSpan(), 2);
    EXPECT_EQ(r->cellAt(0, 0).firstCursorPosition().block().text(), QStringLiteral("bloco"));
    EXPECT_EQ(r->cellAt(2, 2).firstCursorPosition().block().text(), QStringLiteral("canto"));
}

TEST(RtfEstrutura, ListasNumeradasEComMarcadoresDepoisDeEditadas)
{
    QTextDocument d;
    const QByteArray escrito = Edited(Lists, QStringLiteral("quatro"), QStringLiteral("QUATRO"), d);
    const int disc = QTextListFormat::ListDisc, dec = QTextListFormat::ListDecimal,
              alpha = QTextListFormat::ListLowerAlpha, roman = QTextListFormat::ListUpperRoman;
    const QStringList esperado = {
        QStringLiteral("maçã s%1 n1  in1 li0").arg(disc),
        QStringLiteral("pêra s%1 n2  in1 li0").arg(disc),
        QStringLiteral("Entre -"),
        QStringLiteral("três s%1 n3 . in1 li0").arg(dec),
        QStringLiteral("QUATRO s%1 n4 . in1 li0").arg(dec),
        QStringLiteral("sub s%1 n1 ) in2 li0").arg(alpha),
        // Back at the first level, the list goes on counting.
        QStringLiteral("cinco s%1 n5 . in1 li0").arg(dec),
        // Margins of its own stay the paragraph's.
        QStringLiteral("romano s%1 n2 () in1 li%2").arg(roman).arg(200 / 15.0),
        QStringLiteral("Fim -"),
    };
    EXPECT_EQ(Markers(d), esperado);
    QTextDocument relido;
    Rtf::Read(escrito, relido);
    EXPECT_EQ(Markers(relido), esperado) << escrito.toStdString();
    EXPECT_EQ(relido.toPlainText(), d.toPlainText());
    EXPECT_EQ(Rtf::Write(relido), escrito);

    // A reader that only shows the markers shows the same ones: numbers in its text, the
    // bullets (outside its text's Latin-1) in its HTML.
    EXPECT_EQ(Words(Unrtf(escrito)),
              QStringLiteral("\" maçã \" pêra Entre 3. três 4. QUATRO a) sub 5. cinco (II) romano Fim"));
    const QString html = Unrtf(escrito, "--html");
    EXPECT_EQ(html.count(QStringLiteral("&bull;")), 2) << html.toStdString();
}

TEST(RtfEstrutura, MarcadorEmTextoSoQuandoOParagrafoNaoSeNumera)
{
    // A list-table list's marker comes as text; one that also numbers itself the old way
    // gets its marker once, from the numbering.
    QTextDocument d;
    Rtf::Read("{\\rtf1{\\listtext\\pard\\plain 1)\\tab}\\ls1 um\\par"
              "{\\listtext\\pard\\plain 2)\\tab}{\\*\\pn\\pnlvlbody\\pnstart2\\pndec{\\pntxta )}}\\ls1 dois\\par}",
              d);
    EXPECT_EQ(d.toPlainText(), QStringLiteral("1)\tum\ndois"));
    EXPECT_EQ(d.begin().textList(), nullptr);
    ASSERT_NE(d.lastBlock().textList(), nullptr);
    EXPECT_EQ(d.lastBlock().textList()->format().intProperty(Rtf::ListStart), 2);
}

TEST(RtfEstrutura, ListaDoEditorSaiNumerada)
{
    QTextDocument d;
    QTextCursor c(&d);
    c.insertText(QStringLiteral("um"));
    QTextListFormat numerada;
    numerada.setStyle(QTextListFormat::ListLowerRoman);
    c.createList(numerada);
    for (const char* item : {"dois", "três", "quatro"}) {
        c.insertBlock();
        c.insertText(QString::fromUtf8(item));
    }
    QTextListFormat sub;
    sub.setStyle(QTextListFormat::ListSquare);
    sub.setIndent(2);
    c.insertBlock();
    c.insertText(QStringLiteral("dentro"));
    c.createList(sub);
    const QByteArray rtf = Rtf::Write(d);
    QTextDocument relido;
    Rtf::Read(rtf, relido);
    EXPECT_EQ(Markers(relido), Markers(d)) << rtf.toStdString();
    EXPECT_EQ(Words(Unrtf(rtf)), QStringLiteral("i. um ii. dois iii. três iv. quatro § dentro"));
    EXPECT_EQ(Unrtf(rtf, "--html").count(QStringLiteral("&bull;")), 0);
}

TEST(RtfEstrutura, OQueAindaNaoSeGuardaEDito)
{
    const rtftest::TCasoDescartado casos[] = {
        {"campo que não é link: fica o resultado",
         "{\\rtf1 p\\'e1gina {\\field{\\*\\fldinst PAGE \\\\* MERGEFORMAT}{\\fldrslt 3}} de 9}", {"field"},
         QStringLiteral("página 3 de 9")},
        {"cabeçalho e rodapé", "{\\rtf1{\\header\\pard topo\\par}{\\footerf\\pard base\\par}corpo}", {"header"},
         QStringLiteral("corpo")},
        {"nota de rodapé e comentário",
         "{\\rtf1 a{\\super\\chftn}{\\footnote\\pard{\\super\\chftn} nota}b{\\*\\atnid x}{\\*\\annotation c}}",
         {"footnote", "annotation"}, QStringLiteral("ab")},
        {"indicador", "{\\rtf1{\\*\\bkmkstart fim}x{\\*\\bkmkend fim}}", {"bookmark"}, QStringLiteral("x")},
        {"indicador que o próprio editor põe não conta", "{\\rtf1{\\*\\bkmkstart _Retorno}x{\\*\\bkmkend _Retorno}}", {},
         QStringLiteral("x")},
        {"tabela dentro de tabela: as células dela ficam como texto",
         "{\\rtf1\\trowd\\cellx2000\\pard\\intbl\\itap2 a\\nestcell b\\nestcell{\\*\\nesttableprops\\trowd\\cellx900"
         "\\cellx1800\\nestrow}{\\nonesttables\\par}\\itap1 fora\\cell\\row\\pard fim\\par}",
         {"nestedtable"}, QStringLiteral("\na\tb\t\nfora\nfim")},
        {"link e objeto juntos: só o objeto", "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt y}}{\\object{\\*\\objdata 0}}}",
         {"object"}, QStringLiteral("y")},
    };
    rtftest::ConfereDescartes(casos);
}

TEST(RtfEstrutura, MarcacaoTortaNaoDerrubaNemPerdeTexto)
{
    const struct
    {
        const char* Name;
        QByteArray Rtf;
        QString Text;
    } casos[] = {
        {"continuação de mescla sem começo",
         "{\\rtf1\\trowd\\clmrg\\cellx100\\clvmrg\\cellx200\\pard\\intbl a\\cell b\\cell\\row}", QStringLiteral("\na\nb\n")},
        {"mescla vertical que cruza uma horizontal",
         "{\\rtf1\\trowd\\cellx100\\clvmgf\\cellx200\\pard\\intbl a\\cell b\\cell\\row"
         "\\trowd\\clmgf\\cellx100\\clmrg\\clvmrg\\cellx200\\pard\\intbl c\\cell d\\cell\\row}",
         QStringLiteral("\na\nb\nd\nc\n")},
        {"linhas com mais células que a primeira, larguras ao contrário",
         "{\\rtf1\\trowd\\cellx900\\cellx100\\pard\\intbl a\\cell b\\cell\\row"
         "\\trowd\\cellx100\\cellx200\\cellx300\\pard\\intbl c\\cell d\\cell e\\cell\\row}",
         QStringLiteral("\na\nb\n\nc\nd\ne\n")},
        {"\\row e \\fldrslt soltos, campo sem alvo",
         "{\\rtf1 a\\row{\\fldrslt b}{\\field{\\*\\fldinst HYPERLINK}{\\fldrslt c}}{\\field{\\*\\fldinst HYPERLINK \"}{\\fldrslt d}}}",
         QStringLiteral("abcd")},
        {"numeração que não fecha", "{\\rtf1\\pard{\\*\\pn\\pnlvlbody\\pnstart-5\\pndec{\\pntxta x", QString()},
        {"numeração com partes estranhas",
         "{\\rtf1\\pard{\\*\\pn\\pnlvl99\\pnucltr\\pnstart40000{\\pntxtb\\u9733?}{\\pntxta{\\b )}}}um\\par"
         "{\\*\\pn\\pnlvlcont}dois\\par}",
         QStringLiteral("um\ndois")},
    };
    // A table opens the document with an empty paragraph and closes it with another: the
    // document's own frame.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Name);
        QTextDocument d;
        Rtf::Read(c.Rtf, d);
        EXPECT_EQ(d.toPlainText(), c.Text);
        // What was read writes and reads back as the same text.
        QTextDocument relido;
        Rtf::Read(Rtf::Write(d), relido);
        EXPECT_EQ(relido.toPlainText(), d.toPlainText());
    }
}

namespace {

// A price list as a word processor writes it: one and a half lines, an exact 14-point line,
// tab stops (right with dots, centred, decimal, a bar), a bordered and shaded heading kept
// with the next paragraph, and a background colour.
const QByteArray Spaced =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}}"
    "{\\colortbl ;\\red192\\green0\\blue0;\\red230\\green230\\blue230;\\red255\\green255\\blue204;}\r\n"
    "\\pard\\keepn\\brdrb\\brdrs\\brdrw15\\brsp20\\brdrcf1\\shading2000\\cfpat1\\cbpat2\\sl360\\slmult1 Tabela de pre\\'e7os\\par\r\n"
    "\\pard\\tqr\\tldot\\tx5040\\tqc\\tx6480\\tqdec\\tx8000\\tb2000\\sl-280\\slmult0 Caf\\'e9\\tab 12,50\\tab un\\tab 1,5\\par\r\n"
    "\\pard\\cbpat3\\sl300\\slmult0 Fim\\par}";

// A paragraph's spacing, tabs, background and kept words, as one line to compare.
QString ParagraphLook(const QTextBlock& b)
{
    const QTextBlockFormat f = b.blockFormat();
    QStringList tabs;
    for (const QTextOption::Tab& t : f.tabPositions())
        tabs << QStringLiteral("%1/%2").arg(qRound(t.position * 15)).arg(int(t.type));
    const QString fundo = f.hasProperty(QTextFormat::BackgroundBrush) ? f.background().color().name() : QString("-");
    return QStringLiteral("%1 h%2:%3 tabs[%4] fundo %5 [%6]")
        .arg(b.text())
        .arg(int(f.lineHeightType()))
        .arg(f.lineHeight())
        .arg(tabs.join(' '), fundo, f.property(Rtf::ParagraphWords).toStringList().join(' '));
}

QStringList ParagraphLooks(const QTextDocument& d)
{
    QStringList out;
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next())
        out << ParagraphLook(b);
    return out;
}

} // namespace

// Line spacing and tab stops show; borders, shading patterns, tab leaders and pagination
// marks go back as they came; a new paragraph typed after one takes its settings, as a word
// processor's does; nothing is reported lost.
TEST(RtfEstrutura, EspacamentoTabulacoesBordasESombreamentoSobrevivemAUmaEdicao)
{
    QTextDocument d;
    const QByteArray escrito = Edited(Spaced, QStringLiteral("Fim"), QStringLiteral("Fim da lista"), d);
    const QStringList esperado = {
        QStringLiteral("Tabela de preços h1:150 tabs[] fundo #e6e6e6 [keepn brdrb brdrs brdrw15 brsp20 brdrcf#c00000 "
                       "shading2000 cfpat#c00000]"),
        QStringLiteral("Café\t12,50\tun\t1,5 h2:%1 tabs[5040/1 6480/2 8000/3] fundo - [tb2000 tldot:5040]").arg(280 / 15.0),
        QStringLiteral("Fim da lista h3:20 tabs[] fundo #ffffcc []"),
    };
    EXPECT_EQ(ParagraphLooks(d), esperado);
    QTextDocument relido;
    const Rtf::ReadReport r = Rtf::Read(escrito, relido);
    EXPECT_TRUE(r.Dropped.isEmpty()) << r.Dropped.join(',').toStdString();
    EXPECT_EQ(ParagraphLooks(relido), esperado) << escrito.toStdString();
    for (const char* palavra : {"\\keepn", "\\brdrb\\brdrs\\brdrw15\\brsp20\\brdrcf", "\\shading2000\\cfpat", "\\sl360\\slmult1",
                                "\\tqr\\tldot\\tx5040\\tqc\\tx6480\\tqdec\\tx8000", "\\tb2000", "\\sl-280\\slmult0", "\\sl300\\slmult0"})
        EXPECT_TRUE(escrito.contains(palavra)) << palavra << "\n" << escrito.toStdString();
    EXPECT_EQ(Words(Unrtf(escrito)), QStringLiteral("Tabela de preços Café 12,50 un 1,5 Fim da lista"));

    // Enter at the end of the price line starts a paragraph with the same tabs and spacing.
    QTextCursor c = relido.find(QStringLiteral("1,5"));
    ASSERT_FALSE(c.isNull());
    c.clearSelection();
    c.insertBlock();
    c.insertText(QStringLiteral("Ch\u00e1\t8,00\tun\t2"));
    QTextDocument novo;
    Rtf::Read(Rtf::Write(relido), novo);
    ASSERT_EQ(novo.blockCount(), 4);
    EXPECT_EQ(ParagraphLook(novo.findBlockByNumber(2)),
              QStringLiteral("Chá\t8,00\tun\t2 h2:%1 tabs[5040/1 6480/2 8000/3] fundo - [tb2000 tldot:5040]").arg(280 / 15.0));
}

// Styles are the one paragraph setting not carried: a document that uses one says so, and
// keeps the look it spells out; the plain style (0) alone is no loss.
TEST(RtfEstrutura, EstilosSaoNomeadosComoPerdidos)
{
    const rtftest::TCasoDescartado casos[] = {
        {"título com estilo",
         "{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s1\\b\\fs32 heading 1;}}\\pard\\plain\\s1\\b\\fs32 T\\'edtulo\\par"
         "\\pard\\plain\\s0 texto\\par}",
         {QStringLiteral("style")}, QStringLiteral("Título\ntexto")},
        {"estilo de caractere",
         "{\\rtf1{\\stylesheet{\\s0 Normal;}{\\*\\cs10 Default;}{\\*\\cs15\\i Enfase;}}\\pard um {\\cs15\\i dois}\\par}",
         {QStringLiteral("style")}, QStringLiteral("um dois")},
        {"só o estilo simples",
         "{\\rtf1{\\stylesheet{\\s0 Normal;}}\\pard\\plain\\s0 texto\\par}", {}, QStringLiteral("texto")},
    };
    rtftest::ConfereDescartes(casos);
    QTextDocument d;
    Rtf::Read(casos[0].Rtf, d);
    EXPECT_GE(d.find(QStringLiteral("Título")).charFormat().fontWeight(), QFont::Bold);
}
