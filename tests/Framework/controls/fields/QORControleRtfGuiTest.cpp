// The field control's "RTF" kind on the fixture database: its button writes the pending text
// and opens the document in the word-processor window, which saves RTF.
#include "Framework/controls/fields/QORControle.h"
#include "Framework/controls/word/ZEQWordEditor.h"
#include "platform/ui/binding/DBText.h"
#include "tests/Framework/controls/fields/QORControleFixture.h"
#include "tests/support/Unrtf.h"

#include <QAction>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>

using namespace testsupport;

namespace {

class QORControleRtf : public CamposFirebird
{
protected:
    TComponent dono;
    QWidget tela;
};

} // namespace

TEST_F(QORControleRtf, BotaoAbreOEditorEGravaRtf)
{
    TSatrib& a = Entrada("OBS");
    const TSatrib antes = a;
    a.TipoControle = QStringLiteral("RTF");
    clientes.Open();
    auto* q = new TQORControle(&tela, &dono);
    q->SetDataSource(&fonte);
    q->SetDataField(QStringLiteral("OBS"));
    q->Loaded();
    auto* rico = qobject_cast<TDBRichEdit*>(q->prop_Controle());
    ASSERT_NE(rico, nullptr);
    QToolButton* botao = nullptr;
    for (QToolButton* b : q->findChildren<QToolButton*>())
        if (b->property("Tag").toInt() == 0)
            botao = b;
    ASSERT_NE(botao, nullptr);

    // Text typed in the field goes to the record before the window opens with it.
    clientes.Edit();
    rico->selectAll();
    QTest::keyClicks(rico, "primeira parte");
    QString aberto;
    q->MostraEditorRTF = [&](TFMZEQWordEditor& e) {
        aberto = e.RichEdit()->toPlainText();
        EXPECT_FALSE(e.RichEdit()->isReadOnly());
        e.RichEdit()->moveCursor(QTextCursor::End);
        QTest::keyClicks(e.RichEdit(), " e segunda");
        e.acSair()->trigger();
    };
    botao->click();
    EXPECT_EQ(aberto, QStringLiteral("primeira parte"));
    const QByteArray rtf = clientes.FieldByName("OBS")->AsBytes();
    EXPECT_TRUE(rtf.startsWith("{\\rtf1")) << rtf.toStdString();
    EXPECT_TRUE(Unrtf(rtf).contains(QStringLiteral("primeira parte e segunda")));
    EXPECT_EQ(rico->Text(), QStringLiteral("primeira parte e segunda"));
    clientes.Cancel();
    delete q;
    clientes.Close();
    a = antes;
}
