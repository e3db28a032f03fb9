// The framework grid's "RTF" column on the fixture database: the cell shows the document's
// text, and its button opens the document in the word-processor window, which saves RTF.
#include "tests/Framework/controls/grid/QORcxGridFixture.h"
#include "Framework/controls/word/ZEQWordEditor.h"
#include "tests/support/Unrtf.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

using namespace frameworkgridtest;

namespace {

TEST_F(GradeFirebird, AnRtfColumnShowsItsTextAndItsButtonEditsTheDocument)
{
    TGradeTeste& g = Grade({"CODIGO", "OBS"});
    const TSTabela* clientes = tb.TabelaDicionario();
    ASSERT_TRUE(clientes);
    TSatrib* obs = nullptr;
    // The table handed out by tb is const but lies inside XTabelasSistema, so the distance from
    // the array's start gives the index of its writable entry: the third table gives 2.
    for (TSatrib& a : XTabelasSistema[static_cast<size_t>(clientes - XTabelasSistema.data())].Campos)
        if (a.Campo == "OBS")
            obs = &a;
    ASSERT_TRUE(obs);
    // The dictionary is global, so the whole entry is copied and written back at the end.
    const TSatrib antes = *obs;
    obs->TipoControle = "RTF";
    // The columns take their kind from the dictionary, so it is read again after the change.
    g.CarregarPropriedadeCases(View(), false);
    ASSERT_EQ(Coluna("OBS")->Kind(), gkButton);
    EXPECT_TRUE(Coluna("OBS")->Properties().RichText);

    tb.Locate("CODIGO", Variant(101));
    tb.Edit();
    tb.FieldByName("OBS")->SetAsString("{\\rtf1\\ansi {\\b Cliente} antigo\\par}");
    tb.Post();
    EXPECT_EQ(Celula(tb.ActiveRow(), "OBS").data().toString(), U("Cliente antigo"));

    QString aberto;
    // Stands in for the user: it notes the text, types at the end and leaves through acSair, all
    // while the cell's button is being handled.
    g.MostraEditorRTF = [&](TFMZEQWordEditor& e) {
        aberto = e.RichEdit()->toPlainText();
        e.RichEdit()->moveCursor(QTextCursor::End);
        QTest::keyClicks(e.RichEdit(), " e novo");
        e.acSair()->trigger();
    };
    auto* editor = qobject_cast<QLineEdit*>(Edita(Celula(tb.ActiveRow(), "OBS")));
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isReadOnly());
    // The editor is read-only, so Alt+Down is used to press its button.
    Tecla(editor, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(aberto, U("Cliente antigo"));
    const QByteArray rtf = tb.FieldByName("OBS")->AsBytes();
    EXPECT_TRUE(rtf.startsWith("{\\rtf1")) << rtf.toStdString();
    EXPECT_TRUE(Unrtf(rtf).contains(U("Cliente antigo e novo")));
    // The bold of the first word must survive the round trip through the editor.
    EXPECT_TRUE(Unrtf(rtf, "--html").contains(U("<b>Cliente</b>")));
    tb.Cancel();
    *obs = antes;
}

} // namespace
