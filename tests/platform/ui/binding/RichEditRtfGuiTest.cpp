// The rich edit on RTF fields: a stored document not changed goes back byte for byte, an
// edited one is written as RTF another reader understands.
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/binding/DBText.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/Unrtf.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTest>
#include <QTextCursor>
#include <gtest/gtest.h>

namespace {

// What another program stored: a picture our reader cannot show (a PNG cut short) and so
// keeps as it came.
const QByteArray Guardado =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl ;\\red255\\green0\\blue0;}"
    "\\pard\\f0\\fs20 Cora\\'e7\\'e3o {\\b forte} \\cf1 vermelho\\cf0 "
    "{\\pict\\pngblip\\picw10\\pich10 89504e470d0a1a0a}\\par\r\n}";

struct RichEditRtf : ::testing::Test
{
    TMemTable t;
    TDataSource ds;
    std::shared_ptr<TRecordingDialogService> dialogs = std::make_shared<TRecordingDialogService>();
    TScopedDialogService scoped{dialogs};

    void SetUp() override
    {
        t.FieldDefs().Add("DOC", ftBlob);
        t.FieldDefs().Add("OBS", ftMemo);
        ds.SetDataSet(&t);
        t.CreateDataSet();
        t.AppendRecord({Variant(Guardado), Variant("texto simples <b>não é html</b>")});
        t.First();
    }
    static void Leave(QWidget* w)
    {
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
    EXPECT_EQ(r.Text(), QStringLiteral("Coração forte vermelho\uFFFC"));
    // A change taken back leaves the document as it was read: the stored bytes, picture
    // included, are what goes back.
    r.moveCursor(QTextCursor::End);
    QTest::keyClicks(&r, "x");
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
    EXPECT_TRUE(gravado.contains("{\\pict\\pngblip\\picw10\\pich10 89504e470d0a1a0a}")) << gravado.toStdString();
    const QString texto = Unrtf(gravado);
    EXPECT_TRUE(texto.contains(QStringLiteral("Coração forte vermelho"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral(" mais"))) << texto.toStdString();
    EXPECT_TRUE(Unrtf(gravado, "--html").contains(QStringLiteral("<b>forte</b>")));
    // Read again, the formats are there.
    r.Reload();
    EXPECT_EQ(r.Text(), QStringLiteral("Coração forte vermelho\uFFFC mais"));
    QTextCursor c = r.document()->find(QStringLiteral("forte"));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs->Events().empty(); }));
    ASSERT_EQ(dialogs->Events().size(), 1u);
    EXPECT_EQ(dialogs->Events()[0].kind, TDialogEvent::SystemMessage);
    EXPECT_TRUE(dialogs->Events()[0].text.contains(QStringLiteral("objetos"))) << dialogs->Events()[0].text.toStdString();
    // The same document read again is not told about again; one with nothing lost says nothing.
    r.Reload();
    r.SetDataField("DOC");
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs->Events().size(), 1u);
}
