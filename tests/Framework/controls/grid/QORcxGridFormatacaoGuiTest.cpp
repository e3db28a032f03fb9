// "Formatação Condicional" on a view's menu: the rules manager, and the rules and the row
// height kept with the view's layouts.
#include "tests/Framework/controls/grid/QORcxGridVisoesFixture.h"
#include "tests/support/Telas.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTreeView>

using namespace visoestest;

namespace {

const QColor kFundo = TGridFormatRulesDialog::ColorOf(QStringLiteral("Vermelho claro"));

class Formatacao : public Visoes
{
protected:
    QAction* ItemFormatacao() const
    {
        for (QAction* a : Menu()->actions())
            if (a->objectName() == "FORMATACAO_CONDICIONAL")
                return a;
        return nullptr;
    }
    // VALOR above 15 (ID 11 on) gets a light red background.
    static void Regra(TGridFormatRulesDialog& d)
    {
        d.AddRule();
        auto* coluna = d.findChild<QComboBox*>("coluna");
        coluna->setCurrentIndex(coluna->findText("VALOR"));
        d.findChild<QComboBox*>("condicao")->setCurrentIndex(groGreater);
        d.findChild<QLineEdit*>("valor1")->setText("15");
        auto* fundo = d.findChild<QComboBox*>("fundo");
        fundo->setCurrentIndex(fundo->findText("Vermelho claro"));
    }
    QVariant Fundo(int linha)
    {
        return View()->Model()->IndexOfDataRow(linha, View()->ColumnByFieldName("VALOR")->Index()).data(Qt::BackgroundRole);
    }
    int Altura(int linha)
    {
        return View()->TreeView()->visualRect(View()->Model()->IndexOfDataRow(linha, 1)).height();
    }
    // The form drawn with row linha at the top (also written to ZEQ_SHOT_DIR when that names
    // a folder).
    QImage Grava(const QString& nome, int linha)
    {
        form.show();
        ProcessEventsUntil([&] { return form.isVisible(); }, 5000);
        View()->TreeView()->scrollTo(View()->Model()->IndexOfDataRow(linha, 0), QAbstractItemView::PositionAtTop);
        QCoreApplication::sendPostedEvents();
        return testsupport::SalvaTela(form, nome);
    }
    // How many pixels of a cell of VALOR are drawn in the rule's background.
    int PixelsDoFundo(const QImage& foto, int linha)
    {
        QTreeView* t = View()->TreeView();
        const QRect r = testsupport::RegiaoNaTela(
            foto, form, *t->viewport(),
            t->visualRect(View()->Model()->IndexOfDataRow(linha, View()->ColumnByFieldName("VALOR")->Index())));
        int n = 0;
        for (int y = r.top(); y <= r.bottom() && y < foto.height(); ++y)
            for (int x = r.left(); x <= r.right() && x < foto.width(); ++x)
                n += foto.pixel(x, y) == kFundo.rgb();
        return n;
    }
};

TEST_F(Formatacao, TheRulesManagerChangesTheViewOnlyWhenConfirmed)
{
    Abre();
    ASSERT_NE(ItemFormatacao(), nullptr);
    int aberturas = 0;
    grade->AoFormatar = [&](TGridFormatRulesDialog& d) {
        ++aberturas;
        Regra(d);
        return false; // cancelled
    };
    ItemFormatacao()->trigger();
    EXPECT_EQ(aberturas, 1);
    EXPECT_TRUE(View()->Model()->FormatRules().empty());
    EXPECT_TRUE(dialogos->Messages().empty()) << "no 'not available' box any more";

    grade->AoFormatar = [&](TGridFormatRulesDialog& d) {
        EXPECT_TRUE(d.Rules().empty()) << "the cancelled rule was never the view's";
        Regra(d);
        return true;
    };
    ItemFormatacao()->trigger();
    ASSERT_EQ(View()->Model()->FormatRules().size(), 1u);
    EXPECT_FALSE(Fundo(9).isValid());                          // 15,00
    EXPECT_EQ(Fundo(10).value<QBrush>().color(), kFundo);      // 16,50
}

TEST_F(Formatacao, RulesAndRowHeightAreRestoredInANewGrid)
{
    Abre();
    const int alturaDesenho = Altura(0);
    grade->AoFormatar = [](TGridFormatRulesDialog& d) {
        Regra(d);
        return true;
    };
    ItemFormatacao()->trigger();
    View()->SetDefaultRowHeight(36);
    dialogos->QueueAnswer(1, "Destaques");
    Item(SubmenuVisoes(), QString::fromUtf8("Salvar visão"))->trigger();
    Fecha();

    // The new grid takes the last layout, rules and row height with it.
    Abre();
    ASSERT_EQ(View()->Model()->FormatRules().size(), 1u);
    EXPECT_EQ(View()->Model()->FormatRules().front().Column, "VALOR");
    EXPECT_EQ(View()->DefaultRowHeight(), 36);
    EXPECT_EQ(Fundo(10).value<QBrush>().color(), kFundo);
    EXPECT_FALSE(Fundo(3).isValid());
    // On screen the rows over 15 are drawn in the rule's background, the others not.
    const QImage foto = Grava(QStringLiteral("grade-formatacao-restaurada"), 8);
    EXPECT_EQ(PixelsDoFundo(foto, 9), 0);  // 15,00
    EXPECT_GT(PixelsDoFundo(foto, 10), 20); // 16,50
    EXPECT_GT(PixelsDoFundo(foto, 12), 20);
    EXPECT_EQ(Altura(12), 36);

    // The design has neither; the saved layout brings both back.
    Item(SubmenuVisoes(), QString::fromUtf8("Padrão do Sistema"))->trigger();
    EXPECT_TRUE(View()->Model()->FormatRules().empty());
    EXPECT_EQ(View()->DefaultRowHeight(), 0);
    EXPECT_EQ(Altura(0), alturaDesenho);
    Item(SubmenuVisoes(), "Destaques")->trigger();
    EXPECT_EQ(View()->Model()->FormatRules().size(), 1u);
    EXPECT_EQ(View()->DefaultRowHeight(), 36);
}

} // namespace
