// The grid's set-up gives the columns with a validation-drawing handler their error icons.
#include "tests/Framework/controls/grid/QORcxGridFixture.h"

#include <QIcon>

using namespace frameworkgridtest;

namespace {

using GradeValidacao = GradeFirebird;

TEST_F(GradeValidacao, ColumnsWithAValidationHandlerShowTheIconInFailingCells)
{
    Grade({"CODIGO", "NOME", "LIMITE"}, false, ValidaLimite);
    EXPECT_TRUE(Coluna("LIMITE")->ShowErrorIcon());
    EXPECT_FALSE(Coluna("NOME")->ShowErrorIcon()) << "no handler, no icons";
    int marcadas = 0, limpas = 0;
    for (int linha = 0; linha < 10; ++linha) {
        const QModelIndex i = Celula(linha, "LIMITE");
        const bool acima = i.data(grValueRole).toDouble() > 50;
        EXPECT_EQ(!i.data(Qt::DecorationRole).value<QIcon>().isNull(), acima) << linha;
        EXPECT_EQ(View()->CellHint(i).contains(QString::fromUtf8("Limite acima")), acima) << linha;
        (acima ? marcadas : limpas)++;
    }
    EXPECT_GT(marcadas, 0);
    EXPECT_GT(limpas, 0);
    Grava(QStringLiteral("grade-validacao"));
}

} // namespace
