// The rich-text field editor: what it opens, when it asks, what it writes back; the classic
// rich edit's editor and the plug-in window.
#include "Framework/controls/classic/TBRichEdit.h"
#include "Framework/controls/classic/TBGrid.h"
#include "Framework/controls/classic/TBNavigator.h"
#include "Framework/controls/word/UCadPlugin.h"
#include "Framework/controls/word/ZEQWord.h"
#include "Framework/controls/word/ZEQWordEditor.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/grid/GridDataModel.h"
#include "platform/ui/rtf/Rtf.h"
#include "tests/support/Telas.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Unrtf.h"

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QApplication>
#include <QFocusEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextBlock>
#include <QTextImageFormat>
#include <QUrl>
#include <QTextTable>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QByteArray Carta =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}}"
    "{\\colortbl ;\\red200\\green0\\blue0;\\red0\\green90\\blue160;}"
    "\\pard\\qc\\f0\\fs32\\b Proposta comercial\\b0\\par"
    "\\pard\\fs20 Prezado cliente, segue a proposta com {\\i pre\\'e7os} em {\\cf1 vermelho} e "
    "{\\cf2\\ul links} sublinhados; total em \\u8364? 1.250,00.\\par"
    "\\trowd\\cellx2500\\cellx5000\\cellx7500"
    "\\pard\\intbl\\b Item\\cell Qtd\\cell Valor\\b0\\cell\\row"
    "\\trowd\\cellx2500\\cellx5000\\cellx7500"
    "\\pard\\intbl Caf\\'e9\\cell 10\\cell 250,00\\cell\\row"
    "\\pard {\\f1 Assinatura}\\par}";

// A letter with a small PNG picture in it, made here.
QByteArray CartaComFoto()
{
    // The picture is 3 by 2 pixels while the RTF asks for a goal size of 450 by 300, so a test can
    // tell the picture's own size from the size it is shown at.
    QImage foto(3, 2, QImage::Format_RGB32);
    foto.fill(QColor(10, 120, 200));
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    foto.save(&b, "PNG");
    // RTF holds picture data as hex digits by default, hence toHex().
    return "{\\rtf1\\ansi Foto: {\\pict\\pngblip\\picwgoal450\\pichgoal300 " + png.toHex() + "} fim\\par}";
}

// The pictures the editor's document shows, each found among its resources.
int FotosVisiveis(const QTextDocument& d)
{
    int n = 0;
    // Walks each block's fragments, because a picture is a character format inside the text and
    // not a block of its own. A picture counts only if its name resolves to a non-null image, so a
    // format that survives without its data is not counted.
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (const QTextCharFormat f = it.fragment().charFormat(); f.isImageFormat() &&
                !d.resource(QTextDocument::ImageResource, QUrl(f.toImageFormat().name())).value<QImage>().isNull())
                ++n;
    return n;
}

// A two-record table, a data source and the field editor bound to DOC. A test sets word.Mostrar to
// a callback, which receives the editor window and plays the user, then calls Execute(). What
// matters afterwards is the return value, the bytes in DOC, the number of OnChange calls and the
// dialogs recorded.
struct ZEQWordTest : ::testing::Test
{
    // Declared before scoped, whose initializer uses it; members are built in this order and
    // destroyed in reverse. For the same reason the table and source come before word and outlive
    // it.
    std::shared_ptr<TRecordingDialogService> dialogs = std::make_shared<TRecordingDialogService>();
    TScopedDialogService scoped{dialogs};
    TMemTable t;
    TDataSource fonte;
    TZEQWord word;
    // Counts OnChange calls of DOC, so a test sees both whether the editor wrote to the field and
    // how many times.
    int mudancas = 0;

    void SetUp() override
    {
        t.FieldDefs().Add("ID", ftInteger);
        t.FieldDefs().Add("DOC", ftBlob);
        t.CreateDataSet();
        t.AppendRecord({Variant(1), Variant(Carta)});
        // The null document that CampoNuloAbreVazioEGravaOTextoNovo moves to.
        t.AppendRecord({Variant(2), Variant::Null()});
        t.First();
        fonte.SetDataSet(&t);
        // Hooked up after the records are appended, so loading the samples is not counted as a
        // change.
        t.FieldByName("DOC")->OnChange = [this](TField*) { ++mudancas; };
        word.SetDataSource(&fonte);
        // The blanks around the name are deliberate: the tests that keep this name work only if
        // they are ignored.
        word.SetDataField(QStringLiteral(" DOC "));
    }
    QByteArray Doc() const { return t.FieldByName("DOC")->AsBytes(); }
    // Types at the end of the text through real key events, not by changing the document. A
    // read-only edit therefore ignores it, which the browsing test relies on.
    static void Digita(TFMZEQWordEditor& e, const QString& texto)
    {
        e.RichEdit()->moveCursor(QTextCursor::End);
        QTest::keyClicks(e.RichEdit(), texto);
    }
};

} // namespace

TEST_F(ZEQWordTest, SemFonteOuCampoNadaAcontece)
{
    bool abriu = false;
    word.Mostrar = [&](TFMZEQWordEditor&) { abriu = true; };
    // Each missing piece is tried alone: first a blank field name with a good source, then the
    // name is restored and the source removed.
    word.SetDataField(QStringLiteral("  "));
    EXPECT_FALSE(word.Execute());
    word.SetDataField(QStringLiteral("DOC"));
    word.SetDataSource(nullptr);
    EXPECT_FALSE(word.Execute());
    // The editor must not even be handed to the callback, so the refusal comes before any window.
    EXPECT_FALSE(abriu);
}

TEST_F(ZEQWordTest, NavegandoAbreSomenteLeituraENadaGrava)
{
    // There is no Edit() before this, so the table is only browsing and the editor has to open
    // read-only.
    word.Mostrar = [&](TFMZEQWordEditor& e) {
        EXPECT_EQ(e.windowTitle(), QStringLiteral("Editor"));
        EXPECT_TRUE(e.RichEdit()->isReadOnly());
        EXPECT_TRUE(e.RichEdit()->toPlainText().startsWith(QStringLiteral("Proposta comercial\nPrezado cliente")));
        EXPECT_FALSE(e.findChild<QAction*>(QStringLiteral("acNegrito"))->isEnabled());
        Digita(e, QStringLiteral("nao entra"));
        // Leaves through the saving action, the harder case: even then Execute() returns false and
        // the field keeps its bytes.
        e.acSair()->trigger();
    };
    EXPECT_FALSE(word.Execute());
    EXPECT_EQ(Doc(), Carta);
    EXPECT_EQ(mudancas, 0);
}

TEST_F(ZEQWordTest, CancelarDepoisDeEditarPergunta)
{
    t.Edit();
    word.Mostrar = [&](TFMZEQWordEditor& e) {
        // exec() below blocks, so the steps are queued first and run once its event loop starts,
        // with the window on screen. With e as context the timer cannot fire after the editor is
        // gone.
        QTimer::singleShot(0, &e, [&] {
            Digita(e, QStringLiteral(" alterado"));
            // The answer has to be queued before the trigger, since the question is asked and
            // answered inside that call.
            dialogs->QueueAnswer(2); // "Não": stays open
            e.acCancelar()->trigger();
            EXPECT_TRUE(e.isVisible());
            const auto pedidos = dialogs->Messages();
            EXPECT_EQ(pedidos.size(), 1u);
            // A plain if instead of an ASSERT: an ASSERT would return from the lambda before the
            // Escape key below, and exec() would be left waiting.
            if (!pedidos.empty()) {
                EXPECT_EQ(pedidos[0].text, QStringLiteral("Sair sem salvar?"));
                EXPECT_EQ(pedidos[0].height, 396);
                EXPECT_EQ(pedidos[0].width, 860);
            }
            dialogs->QueueAnswer(1); // "Sim": closes without saving
            // Escape asks the same question as Cancel, which makes two messages by the end of the
            // test.
            QTest::keyClick(&e, Qt::Key_Escape);
        });
        e.exec();
        EXPECT_FALSE(e.isVisible());
        // Closing by way of Cancel leaves this flag false, so Execute() writes nothing although
        // the text was changed.
        EXPECT_FALSE(e.SalvarAoFechar());
    };
    EXPECT_FALSE(word.Execute());
    EXPECT_EQ(dialogs->Messages().size(), 2u);
    EXPECT_EQ(mudancas, 0);
}

TEST_F(ZEQWordTest, GravarESairSemMudancaNaoGrava)
{
    t.Edit();
    word.Mostrar = [&](TFMZEQWordEditor& e) {
        EXPECT_FALSE(e.RichEdit()->isReadOnly());
        // Shown first, so that being hidden after the trigger proves that the action closed the
        // window.
        e.show();
        e.acSair()->trigger();
        EXPECT_FALSE(e.isVisible());
        // The flag only records that the user left through the saving action. With the text
        // untouched Execute() still returns false and OnChange never fires.
        EXPECT_TRUE(e.SalvarAoFechar());
    };
    EXPECT_FALSE(word.Execute());
    EXPECT_TRUE(dialogs->Messages().empty());
    EXPECT_EQ(mudancas, 0);
    EXPECT_EQ(Doc(), Carta);
}

TEST_F(ZEQWordTest, EditadoEGravadoESalvoComoRtfValido)
{
    t.Edit();
    word.Mostrar = [&](TFMZEQWordEditor& e) {
        Digita(e, QStringLiteral(" Atenciosamente, Joao."));
        e.acSair()->trigger();
    };
    EXPECT_TRUE(word.Execute());
    // One save is one write to the field.
    EXPECT_EQ(mudancas, 1);
    const QByteArray rtf = Doc();
    // Stops here if the field does not hold RTF, as the text checks below would then only add
    // noise.
    ASSERT_TRUE(rtf.startsWith("{\\rtf1")) << rtf.toStdString();
    const QString texto = Unrtf(rtf);
    // The document is checked by its words and not against the bytes of Carta, because the writer
    // need not repeat the original markup. The last phrase proves that the typed text joined the
    // final paragraph.
    for (const char* trecho : {"Proposta comercial", "preços", "Café", "Assinatura Atenciosamente, Joao."})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(trecho))) << trecho << "\n" << texto.toStdString();
    EXPECT_TRUE(Unrtf(rtf, "--html").contains(QStringLiteral("&euro;")));
    t.Post();
    // Opened again, the document is the one saved.
    t.Edit();
    word.Mostrar = [&](TFMZEQWordEditor& e) {
        EXPECT_TRUE(e.RichEdit()->toPlainText().endsWith(QStringLiteral("Assinatura Atenciosamente, Joao.")));
        EXPECT_EQ(e.RichEdit()->document()->find(QStringLiteral("Proposta")).charFormat().fontWeight(), QFont::Bold);
    };
    // The second opening only looks at the document, so there is nothing to write and the result
    // is false.
    EXPECT_FALSE(word.Execute());
}

// A price list with one and a half lines and tab stops, a line typed under it in the editor
// and saved: the settings the editor shows and those it does not show are back when it is
// read again, and opening it announced no loss. A document with styles says it drops them.
TEST_F(ZEQWordTest, EspacamentoETabulacoesPassamPorUmaEdicao)
{
    // The first paragraph has proportional spacing (\sl360\slmult1) plus keep-with-next and a
    // border; the second has an exact height (\sl-280) and a right tab at 5040 with a dotted
    // leader.
    const QByteArray lista =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red192\\green0\\blue0;}"
        "\\pard\\keepn\\brdrb\\brdrs\\brdrw15\\brdrcf1\\sl360\\slmult1 Pre\\'e7os\\par"
        "\\pard\\tqr\\tldot\\tx5040\\sl-280\\slmult0 Caf\\'e9\\tab 12,50\\par}";
    t.Edit();
    t.FieldByName("DOC")->SetAsBytes(lista);
    word.Mostrar = [&](TFMZEQWordEditor& e) {
        QTextCursor c = e.RichEdit()->document()->find(QStringLiteral("12,50"));
        ASSERT_FALSE(c.isNull());
        // find() returns the match selected. Clearing the selection leaves the cursor after
        // "12,50", so Return starts a new paragraph instead of replacing the price.
        c.clearSelection();
        e.RichEdit()->setTextCursor(c);
        QTest::keyClick(e.RichEdit(), Qt::Key_Return);
        QTest::keyClicks(e.RichEdit(), QStringLiteral("Cha"));
        QTest::keyClick(e.RichEdit(), Qt::Key_Tab);
        QTest::keyClicks(e.RichEdit(), QStringLiteral("8,00"));
        e.acSair()->trigger();
    };
    ASSERT_TRUE(word.Execute());
    EXPECT_TRUE(dialogs->Events().empty()) << "nothing announced as lost";
    QTextDocument relido;
    EXPECT_TRUE(Rtf::Read(Doc(), relido).Dropped.isEmpty());
    // Title, the Café line and the typed line. Return copies the paragraph format, which is why
    // blocks 1 and 2 go through the same checks below.
    ASSERT_EQ(relido.blockCount(), 3);
    const QTextBlockFormat titulo = relido.findBlockByNumber(0).blockFormat();
    EXPECT_EQ(titulo.lineHeightType(), QTextBlockFormat::ProportionalHeight);
    // A single line is 240 in \sl units, so 360 / 240 = 1.5, held as 150 percent.
    EXPECT_EQ(titulo.lineHeight(), 150);
    // Paragraph words that the editor does not show travel as a list in this property. The border
    // colour is kept as the colour itself, here entry 1 = 192, 0, 0 = #c00000, and not as an index
    // into a colour table that a save may renumber.
    EXPECT_EQ(titulo.property(Rtf::ParagraphWords).toStringList(),
              (QStringList{"keepn", "brdrb", "brdrs", "brdrw15", "brdrcf#c00000"}));
    for (int b : {1, 2}) {
        const QTextBlock bloco = relido.findBlockByNumber(b);
        SCOPED_TRACE(bloco.text().toStdString());
        const QTextBlockFormat f = bloco.blockFormat();
        EXPECT_EQ(f.lineHeightType(), QTextBlockFormat::FixedHeight);
        // The document measures in pixels of 15 twips: 280 / 15 is about 18.67, so the value is
        // multiplied back and rounded before comparing. The tab works alike, 5040 / 15 = 336.
        EXPECT_EQ(qRound(f.lineHeight() * 15), 280);
        ASSERT_EQ(f.tabPositions().size(), 1);
        EXPECT_EQ(qRound(f.tabPositions().at(0).position * 15), 5040);
        EXPECT_EQ(f.tabPositions().at(0).type, QTextOption::RightTab);
        // The leader is stored with its tab's position, which ties it to the right tab stop.
        EXPECT_EQ(f.property(Rtf::ParagraphWords).toStringList(), QStringList{"tldot:5040"});
    }
    EXPECT_EQ(relido.findBlockByNumber(2).text(), QStringLiteral("Cha\t8,00"));
    t.Post();

    t.Edit();
    t.FieldByName("DOC")->SetAsBytes("{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s1\\b heading 1;}}\\pard\\s1\\b T\\'edtulo\\par}");
    word.Mostrar = [&](TFMZEQWordEditor&) {};
    // Forgets earlier events, so that the trace holds only what this opening announces.
    dialogs->Clear();
    // The callback neither edits nor accepts, and dropping the styles while reading does not count
    // as a change to save.
    EXPECT_FALSE(word.Execute());
    const std::vector<QString> avisos = dialogs->Trace();
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_TRUE(avisos[0].startsWith(QStringLiteral("SystemMessage ")) && avisos[0].contains(QStringLiteral(": estilos.")))
        << avisos[0].toStdString();
}

TEST_F(ZEQWordTest, CampoNuloAbreVazioEGravaOTextoNovo)
{
    t.Next();
    // Edit() comes after Next(), since it puts the current record in edit.
    t.Edit();
    word.Mostrar = [&](TFMZEQWordEditor& e) {
        EXPECT_TRUE(e.RichEdit()->document()->isEmpty());
        Digita(e, QStringLiteral("Texto novo"));
        e.acSair()->trigger();
    };
    EXPECT_TRUE(word.Execute());
    EXPECT_TRUE(Doc().startsWith("{\\rtf1"));
    EXPECT_TRUE(Unrtf(Doc()).contains(QStringLiteral("Texto novo")));
}

TEST_F(ZEQWordTest, JanelaDoEditor)
{
    t.Edit();
    word.Mostrar = [&](TFMZEQWordEditor& e) {
        QStringList abas;
        for (int i = 0; i < e.Ribbon()->count(); ++i)
            abas << e.Ribbon()->tabText(i);
        EXPECT_EQ(abas, (QStringList{"Principal", "Inserir", "Tabela", "Desenho da tabela", "Formatação"}));
        EXPECT_EQ(e.acSair()->text(), QStringLiteral("Gravar e Sair"));
        EXPECT_EQ(e.acCancelar()->text(), QStringLiteral("Cancelar"));
        // The ribbon acts on the text: a table goes in where the cursor is.
        e.RichEdit()->moveCursor(QTextCursor::End);
        e.findChild<QAction*>(QStringLiteral("acInserirTabela"))->trigger();
        QTextTable* tabela = e.RichEdit()->textCursor().currentTable();
        // Null when the cursor is outside a table, so this proves that the insert left the cursor
        // inside the new one. The ASSERT also guards the use of tabela below.
        ASSERT_NE(tabela, nullptr);
        e.findChild<QAction*>(QStringLiteral("acLinhaAbaixo"))->trigger();
        // Three rows after a single "row below" means the inserted table starts with two.
        EXPECT_EQ(tabela->rows(), 3);
        e.resize(1000, 560);
        e.show();
        // Delivers the pending layout and paint events before the picture is taken.
        QCoreApplication::sendPostedEvents();
        e.RichEdit()->moveCursor(QTextCursor::Start);
        // The letter is drawn in the edit under the ribbon's tabs.
        const QImage foto = testsupport::SalvaTela(e, QStringLiteral("zeq_word_editor"));
        // More than one colour in a region means that something is drawn over its background.
        EXPECT_GT(testsupport::CoresNaRegiao(foto, testsupport::RegiaoNaTela(foto, e, *e.RichEdit()->viewport())), 1);
        EXPECT_GT(testsupport::CoresNaRegiao(foto, testsupport::RegiaoNaTela(foto, e, *e.Ribbon()->tabBar()), 1), 1);
        // The ribbon's bottom may meet the top row of the edit, but may not reach a full pixel
        // further down.
        EXPECT_LT(testsupport::RegiaoNaTela(foto, e, *e.Ribbon()).bottom(), testsupport::RegiaoNaTela(foto, e, *e.RichEdit()).top() + 1);
        e.acSair()->trigger();
    };
    // The table put in from the ribbon is the only change made here, and it is enough for a save.
    EXPECT_TRUE(word.Execute());
    EXPECT_TRUE(Unrtf(Doc()).contains(QStringLiteral("Assinatura")));
}

TEST_F(ZEQWordTest, RichEditClassicoEditaNaJanelaEGravaRtf)
{
    TTBRichEdit r;
    r.SetDataSource(&fonte);
    r.SetDataField(QStringLiteral("DOC"));
    // Browsing: the window opens read-only and nothing changes.
    QTimer::singleShot(0, [] {
        auto* e = qobject_cast<TFMZEQWordEditor*>(QApplication::activeModalWidget());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->windowTitle(), QStringLiteral("Editor de Texto do Sistema"));
        EXPECT_TRUE(e->RichEdit()->isReadOnly());
        e->acSair()->trigger();
    });
    // Unlike TZEQWord, this Execute() returns true even when the text is unchanged, so the field's
    // bytes are checked instead.
    EXPECT_TRUE(r.Execute());
    EXPECT_EQ(Doc(), Carta);
    t.Edit();
    QTimer::singleShot(0, [] {
        auto* e = qobject_cast<TFMZEQWordEditor*>(QApplication::activeModalWidget());
        ASSERT_NE(e, nullptr);
        e->RichEdit()->moveCursor(QTextCursor::End);
        QTest::keyClicks(e->RichEdit(), " editada");
        e->acSair()->trigger();
    });
    EXPECT_TRUE(r.Execute());
    // Stands in for the user tabbing out of the control while the record is still in edit. The
    // field is checked only after this and Post().
    QFocusEvent sai(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&r, &sai);
    t.Post();
    EXPECT_TRUE(Doc().startsWith("{\\rtf1"));
    EXPECT_TRUE(Unrtf(Doc()).contains(QStringLiteral("Assinatura editada")));
}

TEST_F(ZEQWordTest, CadastroDePlugin)
{
    // Set inside the callback: without it, a callback that never ran would skip every check in it
    // and the test would still pass.
    bool mostrou = false;
    CadatraPlugin(&fonte, [&](TFMCadPlugin& f) {
        mostrou = true;
        EXPECT_EQ(f.windowTitle(), QStringLiteral("FmCadastroPlugin"));
        EXPECT_EQ(f.TBNavigator1()->DataSource(), &fonte);
        EXPECT_EQ(f.TBGrid1()->DataSource(), &fonte);
        // One column for each field of the table, ID and DOC.
        EXPECT_EQ(f.TBGrid1()->Model()->ColumnCount(), 2);
        EXPECT_EQ(f.BitBtn1()->text(), QStringLiteral("Fechar"));
        f.show();
        QCoreApplication::sendPostedEvents();
        // The grid shows the table's rows and the button its caption.
        const QImage foto = testsupport::SalvaTela(f, QStringLiteral("cad_plugin"));
        EXPECT_GT(testsupport::CoresNaRegiao(foto, testsupport::RegiaoNaTela(foto, f, *f.BitBtn1())), 1);
        EXPECT_GT(testsupport::CoresNaRegiao(foto, testsupport::RegiaoNaTela(foto, f, *f.TBGrid1())), 2);
        QTest::mouseClick(f.BitBtn1(), Qt::LeftButton);
        EXPECT_FALSE(f.isVisible());
    });
    EXPECT_TRUE(mostrou);
}

TEST_F(ZEQWordTest, FotoContinuaDepoisDeEditada)
{
    t.Edit();
    t.FieldByName("DOC")->SetAsBytes(CartaComFoto());
    word.Mostrar = [&](TFMZEQWordEditor& e) {
        // Checked before typing, so a picture lost on reading is told apart from one lost on
        // saving.
        EXPECT_EQ(FotosVisiveis(*e.RichEdit()->document()), 1);
        Digita(e, QStringLiteral(" e mais"));
        e.acSair()->trigger();
    };
    EXPECT_TRUE(word.Execute());
    // The source had no \picw or \pich: 3 and 2 come from the picture itself, while the goals 450
    // and 300 return unchanged.
    EXPECT_TRUE(Doc().contains("{\\pict\\pngblip\\picw3\\pich2\\picwgoal450\\pichgoal300")) << Doc().toStdString();
    EXPECT_TRUE(Unrtf(Doc()).contains(QStringLiteral("fim e mais")));
    EXPECT_TRUE(dialogs->Events().empty());

    // The classic rich edit hands its editor a copy of the document: the picture goes with it
    // and comes back.
    TTBRichEdit r;
    r.SetDataSource(&fonte);
    r.SetDataField(QStringLiteral("DOC"));
    QTimer::singleShot(0, [] {
        auto* e = qobject_cast<TFMZEQWordEditor*>(QApplication::activeModalWidget());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(FotosVisiveis(*e->RichEdit()->document()), 1);
        e->RichEdit()->moveCursor(QTextCursor::End);
        QTest::keyClicks(e->RichEdit(), "!");
        e->acSair()->trigger();
    });
    EXPECT_TRUE(r.Execute());
    // Looks at the control's own document before focus leaves it, so the picture must have come
    // back from the editor and not from the field.
    EXPECT_EQ(FotosVisiveis(*r.document()), 1);
    QFocusEvent sai(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&r, &sai);
    t.Post();
    EXPECT_TRUE(Doc().contains("{\\pict\\pngblip\\picw3\\pich2\\picwgoal450\\pichgoal300")) << Doc().toStdString();
    // Both edits in order: " e mais" from the first editor, then "!" from the second.
    EXPECT_TRUE(Unrtf(Doc()).contains(QStringLiteral("fim e mais!")));
}

TEST_F(ZEQWordTest, DesenhoQueNaoAbreEAvisadoAntesDoEditor)
{
    t.Edit();
    t.FieldByName("DOC")->SetAsBytes("{\\rtf1 texto {\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 1}}}} fim}");
    // Starts at a count the test would not reach, so a callback that never ran cannot pass for one
    // warning.
    size_t antes = 99;
    // Takes the count at the moment the editor is handed over, which shows that the warning came
    // before the window.
    word.Mostrar = [&](TFMZEQWordEditor&) { antes = dialogs->Events().size(); };
    EXPECT_FALSE(word.Execute());
    EXPECT_EQ(antes, 1u);
    // Still one event after closing, so the warning is not repeated.
    ASSERT_EQ(dialogs->Events().size(), 1u);
    EXPECT_EQ(dialogs->Events()[0].kind, TDialogEvent::SystemMessage);
    EXPECT_TRUE(dialogs->Events()[0].text.contains(QStringLiteral("desenhos"))) << dialogs->Events()[0].text.toStdString();
}

TEST_F(ZEQWordTest, EditorDoRichEditClassicoGuardaLinksTabelasEListas)
{
    // The classic edit's editor works on a copy of the document: links, widths, merged cells
    // and a list's first number go there and come back.
    t.Edit();
    // One sample for each thing that a copy could lose: a link, two merged cells of unequal width
    // (\clmgf with \clmrg) and a list that starts at 4.
    t.FieldByName("DOC")->SetAsBytes(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}"
        "\\pard Veja {\\field{\\*\\fldinst HYPERLINK \"https://exemplo.com/p\"}{\\fldrslt a proposta}} hoje\\par"
        "\\trowd\\clmgf\\cellx1500\\clmrg\\cellx4500\\pard\\intbl juntas\\cell\\cell\\row"
        "\\pard{\\pntext 4.\\tab}{\\*\\pn\\pnlvlbody\\pnstart4\\pndec{\\pntxta .}}\\fi-360\\li720 quatro\\par"
        "{\\pntext 5.\\tab}cinco\\par}");
    // Posted before the control is bound, so the control loads the document from a stored record.
    t.Post();
    TTBRichEdit r;
    r.SetDataSource(&fonte);
    r.SetDataField(QStringLiteral("DOC"));
    t.Edit();
    QTimer::singleShot(0, [] {
        auto* e = qobject_cast<TFMZEQWordEditor*>(QApplication::activeModalWidget());
        ASSERT_NE(e, nullptr);
        QTextCursor c = e->RichEdit()->document()->find(QStringLiteral("hoje"));
        ASSERT_FALSE(c.isNull());
        // The match stays selected here, so typing replaces "hoje" with "agora", right after the
        // link.
        e->RichEdit()->setTextCursor(c);
        QTest::keyClicks(e->RichEdit(), "agora");
        e->acSair()->trigger();
    });
    EXPECT_TRUE(r.Execute());
    QFocusEvent sai(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&r, &sai);
    t.Post();
    const QByteArray gravado = Doc();
    // The expected text is the writer's form, with braces around HYPERLINK that the input did not
    // have.
    EXPECT_TRUE(gravado.contains("{\\field{\\*\\fldinst{HYPERLINK \"https://exemplo.com/p\"}}")) << gravado.toStdString();
    EXPECT_TRUE(gravado.contains("\\clmgf\\cellx1500\\clmrg\\cellx4500")) << gravado.toStdString();
    // The second item is 5 because the list still starts at 4; a restarted list would give 2.
    EXPECT_TRUE(gravado.contains("{\\pntext\\f0 5.\\tab}")) << gravado.toStdString();
    const QString texto = Unrtf(gravado);
    for (const char* parte : {"\"https://exemplo.com/p\" agora", "juntas", "4.", "quatro", "5.", "cinco"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(parte))) << parte << '\n' << texto.toStdString();
    EXPECT_TRUE(dialogs->Events().empty());
}
