// The rich edit on RTF fields: a stored document not changed goes back byte for byte, an
// edited one is written as RTF another reader understands.
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/binding/DBText.h"
#include "platform/ui/binding/RichTextLoss.h"
#include "platform/ui/rtf/Rtf.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Unrtf.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <gtest/gtest.h>

namespace {

// What another program stored: a picture our reader cannot show (a PNG cut short) and so
// keeps as it came.
const QByteArray Guardado =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl ;\\red255\\green0\\blue0;}"
    "\\pard\\f0\\fs20 Cora\\'e7\\'e3o {\\b forte} \\cf1 vermelho\\cf0 "
    "{\\pict\\pngblip\\picw10\\pich10 89504e470d0a1a0a}\\par\r\n}";

// Binds a rich edit to a one-record table in memory and follows a document from the field to the
// editor and back. Keys typed into the widget change the document, leaving it hands the text to
// the field, and Post stores the record; the tests then read the field's bytes with another
// reader, or with ours into a fresh document. Dialogs are recorded instead of shown, so a test can
// count the warnings about content that would be lost.
struct RichEditRtf : ::testing::Test
{
    TMemTable t;
    TDataSource ds;
    std::shared_ptr<TRecordingDialogService> dialogs = std::make_shared<TRecordingDialogService>();
    // Members are built in the order they are declared, so dialogs has to stand above this one,
    // which takes it; on the way out this one goes first.
    TScopedDialogService scoped{dialogs};

    void SetUp() override
    {
        t.FieldDefs().Add("DOC", ftBlob);
        t.FieldDefs().Add("OBS", ftMemo);
        // The field definitions must be in place before CreateDataSet makes the table from them,
        // and the record's values follow their order: DOC, then OBS.
        ds.SetDataSet(&t);
        t.CreateDataSet();
        t.AppendRecord({Variant(Guardado), Variant("texto simples <b>não é html</b>")});
        t.First();
    }
    static void Leave(QWidget* w)
    {
        // The event is sent straight to the widget, so no window needs the real focus. sendEvent
        // returns only after the widget has handled it, which lets Post follow at once; the event
        // can live on the stack because sendEvent does not take it over.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(w, &out);
    }
};

} // namespace

TEST_F(RichEditRtf, DocumentoNaoAlteradoVoltaIgual)
{
    TDBRichEdit r;
    r.SetDataSource(&ds);
    r.SetDataField("DOC");
    // The object replacement character U+FFFC holds the picture's place in the text. The closing
    // \par adds no empty line after it.
    EXPECT_EQ(r.Text(), QStringLiteral("Coração forte vermelho\uFFFC"));
    // A change taken back leaves the document as it was read: the stored bytes, picture
    // included, are what goes back.
    r.moveCursor(QTextCursor::End);
    QTest::keyClicks(&r, "x");
    // Shows that the key really reached the document; otherwise the equal bytes at the end would
    // prove only that nothing had been typed.
    ASSERT_TRUE(r.document()->isModified());
    r.undo();
    ASSERT_FALSE(r.document()->isModified());
    Leave(&r);
    t.Post();
    EXPECT_EQ(t.FieldByName("DOC")->AsBytes(), Guardado);
}

TEST_F(RichEditRtf, DocumentoEditadoGravaRtfValido)
{
    TDBRichEdit r;
    r.SetDataSource(&ds);
    r.SetDataField("DOC");
    r.moveCursor(QTextCursor::End);
    QTest::keyClicks(&r, " mais");
    Leave(&r);
    t.Post();
    const QByteArray gravado = t.FieldByName("DOC")->AsBytes();
    EXPECT_TRUE(gravado.startsWith("{\\rtf1")) << gravado.toStdString();
    EXPECT_FALSE(gravado.contains("<html")) << gravado.toStdString();
    // The picture group must come back exactly as it was stored: there is no image to encode anew,
    // only the kept source.
    EXPECT_TRUE(gravado.contains("{\\pict\\pngblip\\picw10\\pich10 89504e470d0a1a0a}")) << gravado.toStdString();
    const QString texto = Unrtf(gravado);
    // The text before the picture and the text after it are looked for apart, since the picture
    // stands between them and its form in the other reader's output is not what is tested.
    EXPECT_TRUE(texto.contains(QStringLiteral("Coração forte vermelho"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral(" mais"))) << texto.toStdString();
    EXPECT_TRUE(Unrtf(gravado, "--html").contains(QStringLiteral("<b>forte</b>")));
    // Read again, the formats are there.
    r.Reload();
    EXPECT_EQ(r.Text(), QStringLiteral("Coração forte vermelho\uFFFC mais"));
    QTextCursor c = r.document()->find(QStringLiteral("forte"));
    // find leaves its cursor at the end of the match, and charFormat gives the format of the
    // character before the cursor, here the last letter of "forte".
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
}

TEST_F(RichEditRtf, TextoQueNaoERtfAbreComoTexto)
{
    TDBRichEdit r;
    r.SetDataSource(&ds);
    r.SetDataField("OBS");
    EXPECT_EQ(r.Text(), QStringLiteral("texto simples <b>não é html</b>"));
    r.moveCursor(QTextCursor::End);
    QTest::keyClicks(&r, "!");
    Leave(&r);
    t.Post();
    // The field held plain text and holds RTF once edited. The tags must still be read as typed
    // characters: taken for HTML on the way in, they would have become bold text and gone from
    // this output.
    EXPECT_TRUE(Unrtf(t.FieldByName("OBS")->AsBytes()).contains(QStringLiteral("texto simples <b>não é html</b>!")));
}

TEST_F(RichEditRtf, DocumentoComObjetoQueSePerdeAvisaUmaVez)
{
    t.Edit();
    t.FieldByName("OBS")->SetAsBytes("{\\rtf1 planilha: {\\object\\objemb{\\*\\objdata 0102}} fim}");
    t.Post();
    TDBRichEdit r;
    r.SetDataSource(&ds);
    r.SetDataField("OBS");
    EXPECT_EQ(r.Text(), QStringLiteral("planilha:  fim"));
    // The warning need not be there when SetDataField returns, so the event loop runs until it
    // comes or the wait times out. Reading Events()[0] before that could go past the end of an
    // empty list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs->Events().empty(); }));
    ASSERT_EQ(dialogs->Events().size(), 1u);
    EXPECT_EQ(dialogs->Events()[0].kind, TDialogEvent::SystemMessage);
    EXPECT_TRUE(dialogs->Events()[0].text.contains(QStringLiteral("objetos"))) << dialogs->Events()[0].text.toStdString();
    // The same document read again is not told about again; one with nothing lost says nothing.
    r.Reload();
    r.SetDataField("DOC");
    // Gives a second warning the chance to arrive; without it the count could be right only
    // because a message was still waiting in the queue.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs->Events().size(), 1u);
}

TEST_F(RichEditRtf, LinksTabelasEListasVoltamDepoisDeUmaPalavraEditada)
{
    // Nothing here is lost, so nothing is told; an edit keeps it all.
    const QByteArray doc =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset2 Symbol;}}\r\n"
        "\\pard Ver {\\field{\\*\\fldinst HYPERLINK \"https://exemplo.com/a\"}{\\fldrslt site}} hoje\\par\r\n"
        "\\trowd\\clmgf\\cellx1500\\clmrg\\cellx3000\\pard\\intbl juntas\\cell\\cell\\row\r\n"
        "\\pard{\\pntext 7.\\tab}{\\*\\pn\\pnlvlbody\\pnstart7\\pndec{\\pntxta .}}\\fi-360\\li720 sete\\par\r\n"
        "{\\pntext 8.\\tab}oito\\par}";
    t.Edit();
    t.FieldByName("OBS")->SetAsBytes(doc);
    t.Post();
    TDBRichEdit r;
    r.SetDataSource(&ds);
    r.SetDataField("OBS");
    QTextCursor c = r.document()->find(QStringLiteral("hoje"));
    ASSERT_FALSE(c.isNull());
    // The cursor from find has the whole word selected, so the first key typed replaces "hoje"
    // instead of being added after it.
    r.setTextCursor(c);
    QTest::keyClicks(&r, "agora");
    Leave(&r);
    t.Post();
    // A late warning would be delivered here, before the list is expected to be empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs->Events().empty());
    const QByteArray gravado = t.FieldByName("OBS")->AsBytes();
    QTextDocument relido;
    // Reading into a new document tests the stored bytes alone, with nothing carried over from the
    // editor. Dropped lists what the reader could not keep, so it must be empty for our own
    // output.
    EXPECT_TRUE(Rtf::Read(gravado, relido).Dropped.isEmpty());
    EXPECT_EQ(relido.toPlainText(), QStringLiteral("Ver site agora\njuntas\nsete\noito"));
    EXPECT_EQ(relido.find(QStringLiteral("site")).charFormat().anchorHref(), QStringLiteral("https://exemplo.com/a"));
    const QTextCursor celula = relido.find(QStringLiteral("juntas"));
    ASSERT_NE(celula.currentTable(), nullptr);
    // The row defines two cells, the first opening a merge (\clmgf) and the second joining it
    // (\clmrg), so they have to come back as one cell two columns wide.
    EXPECT_EQ(celula.currentTable()->cellAt(0, 0).columnSpan(), 2);
    const QTextBlock oito = relido.find(QStringLiteral("oito")).block();
    ASSERT_NE(oito.textList(), nullptr);
    // itemNumber counts from zero, so the number shown is the list's start plus the index: 7 + 1 =
    // 8. A list that lost its start would fail here even with both items in place.
    EXPECT_EQ(oito.textList()->format().intProperty(Rtf::ListStart) + oito.textList()->itemNumber(oito), 8);
}

TEST_F(RichEditRtf, OQueNaoSeGuardaENomeadoAntesDeGravar)
{
    t.Edit();
    t.FieldByName("OBS")->SetAsBytes("{\\rtf1{\\header\\pard Empresa\\par}P\\'e1gina {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}"
                                     " {\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}"
                                     "{\\super\\chftn}{\\footnote\\pard nota}\\par}");
    t.Post();
    TDBRichEdit r;
    r.SetDataSource(&ds);
    r.SetDataField("OBS");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs->Events().empty(); }));
    ASSERT_EQ(dialogs->Events().size(), 1u);
    // One message covers all the losses, in an order of its own: the header comes first in the
    // document, but the fields are named first.
    EXPECT_EQ(dialogs->Events()[0].text,
              QStringLiteral("Este documento tem conteúdo que este editor não mostra: campos, cabeçalhos ou rodapés e "
                             "notas de rodapé. Se ele for alterado e gravado, isso será perdido."));
}

TEST(RichTextLoss, CadaTipoPerdidoENomeadoUmaVez)
{
    // The names do not follow the order of Dropped: "shp" before "object" still gives objects
    // first. Names are joined by commas with "e" before the last, and a kind with no name of its
    // own falls back to a general phrase.
    const struct
    {
        QStringList Dropped;
        const char* Named;
    } casos[] = {
        {{"object"}, "objetos"},
        {{"shp", "object"}, "objetos e desenhos"},
        {{"bookmark", "annotation", "index"}, "comentários, indicadores e entradas de índice"},
        {{"algo novo"}, "partes que não sabe ler"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(RichTextLossMessage(c.Dropped),
                  QStringLiteral("Este documento tem conteúdo que este editor não mostra: %1. "
                                 "Se ele for alterado e gravado, isso será perdido.")
                      .arg(QString::fromUtf8(c.Named)));
}
