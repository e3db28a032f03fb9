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
        // The comparison is strict: a limit of exactly 50 passes, and 50.01 is marked. Icon and
        // hint must both agree with it.
        const bool acima = i.data(grValueRole).toDouble() > 50;
        EXPECT_EQ(!i.data(Qt::DecorationRole).value<QIcon>().isNull(), acima) << linha;
        EXPECT_EQ(View()->CellHint(i).contains(QString::fromUtf8("Limite acima")), acima) << linha;
        (acima ? marcadas : limpas)++;
    }
    // The loop would also pass if every row fell on one side, so both kinds must occur.
    EXPECT_GT(marcadas, 0);
    EXPECT_GT(limpas, 0);
    // The icon is drawn in the failing cells (the critical sign's red), never in the others.
    const QImage foto = Grava(QStringLiteral("grade-validacao"));
    auto vermelhos = [&](const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom() && y < foto.height(); ++y)
            for (int x = r.left(); x <= r.right() && x < foto.width(); ++x) {
                const QColor c = foto.pixelColor(x, y);
                // Asking for low green and blue as well leaves out the white background, which has
                // red 255 too; dark text fails on red.
                n += c.red() > 150 && c.green() < 100 && c.blue() < 100;
            }
        return n;
    };
    QTreeView* arvore = View()->TreeView();
    for (int linha = 0; linha < 10; ++linha) {
        const QModelIndex i = Celula(linha, "LIMITE");
        // A row reaching below the viewport is not wholly in the picture, and the rows after it
        // lie lower still, so the check ends there.
        if (arvore->visualRect(i).bottom() > arvore->viewport()->height())
            break;
        if (i.data(grValueRole).toDouble() > 50)
            EXPECT_GT(vermelhos(NaFoto(foto, i)), 0) << linha;
        else
            EXPECT_EQ(vermelhos(NaFoto(foto, i)), 0) << linha;
    }
}

} // namespace
