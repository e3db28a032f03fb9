// The classic grid on a table of the fixture database: its looks, hint and cell focus, read-only
// columns, the hint window, loading with row selection and the footer colour.
#include "tests/Framework/controls/classic/TBControlesFixture.h"
#include "Framework/controls/classic/TBGrid.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/grid/GridColumn.h"
#include "tests/support/Telas.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

using namespace classictest;

namespace {

// The city's name is both a lookup and read-only in the dictionary: as loaded, the name
// stays a lookup only and the city code becomes read-only, so each cause shows alone.
void SeparaCausasDeSomenteLeitura()
{
    for (TSTabela& t : XTabelasSistema)
        if (t.NomeTabela.compare(QLatin1String("TCLIENTE"), Qt::CaseInsensitive) == 0)
            for (TSatrib& a : t.Campos) {
                if (a.Campo == QLatin1String("NOME_CIDADE"))
                    a.SomenteLeitura = false;
                if (a.Campo == QLatin1String("COD_CIDADE"))
                    a.SomenteLeitura = true;
            }
}

TEST_F(ControlesClassicos, GridLooksHintCellFocusAndReadOnlyColumns)
{
    SeparaCausasDeSomenteLeitura();
    auto t = Tabela(QStringLiteral("TCLIENTE"), QStringLiteral("CODIGO > 0"));
    TDataSource fonte;
    fonte.SetDataSet(t.get());
    TTBGrid g;
    g.SetDataSource(&fonte);
    for (const char* c : {"CODIGO", "NOME", "COD_CIDADE", "NOME_CIDADE"})
        g.CreateColumn(QString::fromLatin1(c));
    EXPECT_EQ(g.TitleColor(), 219 | (219 << 8) | (219 << 16));
    EXPECT_EQ(g.FooterColor(), 0 | (128 << 8) | (192 << 16));
    g.SetProp_Aparencia(TAClassico);
    EXPECT_EQ(g.TitleColor(), clBtnFace);
    EXPECT_EQ(g.AlternatingRowColor(), XCorJanelaEstilo);
    EXPECT_TRUE(g.prop_Exporta_HTM_XLS());

    // A hint saved after an earlier load keeps one copy of the help line.
    for (const char* desenhado : {"clientes\r\nativos  ", ""}) {
        g.SetHint(QString::fromLatin1(desenhado));
        g.Loaded();
        g.Loaded();
        const QString esperado = *desenhado ? QStringLiteral("CLIENTES ATIVOS\r") + TTBGrid::TextoAjuda() : TTBGrid::TextoAjuda();
        EXPECT_EQ(g.Hint(), esperado);
    }

    // The read-only columns follow the columns made; nobody calls SetReadOnly.
    EXPECT_FALSE(g.ColumnByFieldName(QStringLiteral("NOME"))->ReadOnly());
    EXPECT_TRUE(g.ColumnByFieldName(QStringLiteral("NOME_CIDADE"))->ReadOnly()); // a lookup
    EXPECT_TRUE(g.ColumnByFieldName(QStringLiteral("COD_CIDADE"))->ReadOnly());  // read-only entry

    const int linhas = g.TotalLinhas();
    ASSERT_GE(linhas, 2);
    g.FocoCelula(QStringLiteral("NOME"), 2);
    EXPECT_EQ(t->RecNo(), 2);
    EXPECT_EQ(g.FocusedColumn(), g.ColumnByFieldName(QStringLiteral("NOME")));
    g.FocoCelula(QStringLiteral("CODIGO"), 0); // line 0: only the column
    EXPECT_EQ(t->RecNo(), 2);
    EXPECT_EQ(g.FocusedColumn(), g.ColumnByFieldName(QStringLiteral("CODIGO")));
    dialogos->Clear();
    g.FocoCelula(QStringLiteral("XYZ"), linhas + 1);
    ASSERT_EQ(dialogos->Messages().size(), 2u);
    EXPECT_EQ(dialogos->Messages()[0].text, QStringLiteral("Linha \"%1\" não encontrada.").arg(linhas + 1));
    EXPECT_EQ(dialogos->Messages()[1].text, QStringLiteral("Coluna \"XYZ\" não encontrada."));

    dialogos->Clear();
    t->Edit();
    QTest::keyClick(static_cast<QWidget*>(g.TreeView()), Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(dialogos->Messages().size(), 1u);
    EXPECT_EQ(dialogos->Messages()[0].text, QStringLiteral("Não é possivel pesquisar em inserção/edição"));
    t->Cancel();

    int duplos = 0;
    g.OnDblClick = [&](TTBGrid*) { ++duplos; };
    g.DoubleClick();
    EXPECT_EQ(duplos, 1);
    fonte.SetAutoEdit(false);
    g.SetProp_AutoEdit(true);
    EXPECT_TRUE(fonte.AutoEdit());
    g.resize(600, 240);
    g.show();
    SalvaTela(g, QStringLiteral("grade-classica"));
}

// A classic grid sets its column attributes when its table opens and when a column is made:
// the dictionary's lookup and read-only columns are read-only then, on every grid.
TEST_F(ControlesClassicos, GridReadOnlyColumnsFollowTheTableOpeningAndNewColumns)
{
    SeparaCausasDeSomenteLeitura();
    TTB t;
    t.SetConnection(&con);
    t.SetTableName(QStringLiteral("TCLIENTE"));
    TDataSource fonte;
    fonte.SetDataSet(&t);
    TTBGrid g;
    g.SetDataSource(&fonte);
    g.CreateColumn(QStringLiteral("NOME"));
    g.CreateColumn(QStringLiteral("COD_CIDADE"));
    t.Open();
    EXPECT_FALSE(g.ColumnByFieldName(QStringLiteral("NOME"))->ReadOnly());
    EXPECT_TRUE(g.ColumnByFieldName(QStringLiteral("COD_CIDADE"))->ReadOnly());
    g.CreateColumn(QStringLiteral("NOME_CIDADE"));
    EXPECT_TRUE(g.ColumnByFieldName(QStringLiteral("NOME_CIDADE"))->ReadOnly());
}

// The hint window shows a cell's whole text (a memo's, or a text cut by the column) or the
// grid's hint, word wrapped; over blob fields it is at most 300 wide, and never taller than
// the monitor.
TEST_F(ControlesClassicos, GridHintWindowWrapsAndKeepsToItsLimits)
{
    auto t = Tabela(QStringLiteral("TCLIENTE"), QStringLiteral("CODIGO = 50"));
    TDataSource fonte;
    fonte.SetDataSet(t.get());
    TTBGrid g;
    g.SetDataSource(&fonte);
    for (const char* c : {"CODIGO", "NOME", "OBS"})
        g.CreateColumn(QString::fromLatin1(c));
    g.ColumnByFieldName(QStringLiteral("NOME"))->SetWidth(40);
    g.ColumnByFieldName(QStringLiteral("OBS"))->SetWidth(40);
    g.ColumnByFieldName(QStringLiteral("CODIGO"))->SetWidth(120);
    g.SetHint(QStringLiteral("clientes"));
    g.Loaded();
    g.resize(500, 200);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    const QString longo = QStringLiteral("um texto longo ").repeated(40).trimmed();
    t->Edit();
    t->FieldByName("NOME")->SetAsString(longo.left(60));
    t->FieldByName("OBS")->SetAsString(longo);
    const QRect tela = g.screen()->geometry();
    QTreeView* arvore = g.TreeView();
    struct Caso
    {
        const char* coluna;
        QString texto;
        int larguraMaxima;
    };
    const Caso casos[] = {
        {"OBS", longo, 300},
        {"NOME", t->FieldByName("NOME")->AsString(), tela.width()}, // as stored: upper case
        {"CODIGO", QStringLiteral("CLIENTES\r") + TTBGrid::TextoAjuda(), tela.width()},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.coluna);
        int col = 0;
        while (col < g.ColumnCount() && g.Columns(col)->FieldName() != QLatin1String(c.coluna))
            ++col;
        const QModelIndex celula = arvore->model()->index(0, col);
        const QPoint ponto = arvore->visualRect(celula).center();
        QHelpEvent ajuda(QEvent::ToolTip, ponto, arvore->viewport()->mapToGlobal(ponto));
        QApplication::sendEvent(arvore->viewport(), &ajuda);
        QLabel* janela = g.HintWindow();
        ASSERT_NE(janela, nullptr);
        EXPECT_TRUE(janela->isVisible());
        EXPECT_EQ(janela->text(), c.texto);
        EXPECT_TRUE(janela->wordWrap());
        EXPECT_EQ(janela->maximumWidth(), c.larguraMaxima);
        EXPECT_EQ(janela->maximumHeight(), tela.height());
        EXPECT_LE(janela->width(), c.larguraMaxima);
        if (c.larguraMaxima == 300) {
            EXPECT_GT(janela->height(), 3 * janela->fontMetrics().height()); // wrapped onto lines
        }
        QTest::keyClick(arvore, Qt::Key_Shift);
        EXPECT_FALSE(janela->isVisible());
    }
    t->Cancel();
}

// Loading with row selection: whole rows, shown also without the focus, no editor opened by
// itself, nothing painted after the last column. Without row selection single cells are
// selected, and an editor shown always opens on each new current cell.
TEST_F(ControlesClassicos, GridLoadingWithRowSelection)
{
    auto t = Tabela(QStringLiteral("TCLIENTE"), QStringLiteral("CODIGO > 0"));
    TDataSource fonte;
    fonte.SetDataSet(t.get());
    QWidget tela;
    auto* v = new QVBoxLayout(&tela);
    auto* g = new TTBGrid(&tela);
    auto* outro = new QLineEdit(&tela);
    v->addWidget(g);
    v->addWidget(outro);
    g->SetDataSource(&fonte);
    for (const char* c : {"CODIGO", "NOME"}) {
        g->CreateColumn(QString::fromLatin1(c))->SetWidth(90);
    }
    EXPECT_EQ(g->TreeView()->selectionBehavior(), QAbstractItemView::SelectItems);
    tela.resize(500, 220);
    tela.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tela));

    g->SetAlwaysShowEditor(true);
    g->TreeView()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return g->TreeView()->hasFocus(); }));
    g->SetFocusedColumn(g->ColumnByFieldName(QStringLiteral("NOME")));
    t->First();
    t->Next();
    EXPECT_TRUE(QTest::qWaitFor([&] { return g->ActiveEditor() != nullptr; }));
    g->PostEditingData();
    outro->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return outro->hasFocus(); }));
    t->First();
    // A point of the current row clear of text: the left of the right-aligned code.
    auto pontoLivre = [&] {
        const QModelIndex atual = g->TreeView()->currentIndex();
        const QRect codigo = g->TreeView()->visualRect(atual.siblingAtColumn(0));
        return QPoint(codigo.left() + 4, codigo.center().y());
    };
    auto cor = [&](const QPoint& ponto) { return QColor(g->TreeView()->viewport()->grab().toImage().pixel(ponto)); };
    g->TreeView()->selectionModel()->select(g->TreeView()->currentIndex(), QItemSelectionModel::ClearAndSelect);
    const QColor semFoco = cor(pontoLivre());
    EXPECT_EQ(semFoco, g->TreeView()->palette().color(QPalette::Base)); // unfocused: the row's own colour

    g->SetRowSelect(true);
    g->Loaded();
    EXPECT_TRUE(g->RowSelect());
    EXPECT_TRUE(g->AlwaysShowSelection());
    EXPECT_FALSE(g->AlwaysShowEditor());
    EXPECT_EQ(g->TreeView()->selectionBehavior(), QAbstractItemView::SelectRows);
    const QPalette p = g->TreeView()->palette();
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Highlight), p.color(QPalette::Active, QPalette::Highlight));
    // The grid is not focused: the selected row still shows, the filler stays plain.
    g->TreeView()->selectionModel()->select(g->TreeView()->currentIndex(),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QImage imagem = g->TreeView()->viewport()->grab().toImage();
    const QPoint livre = pontoLivre();
    const QColor base = p.color(QPalette::Base);
    EXPECT_NE(QColor(imagem.pixel(livre)), base);
    EXPECT_EQ(QColor(imagem.pixel(imagem.width() - 5, livre.y())), base);
    SalvaTela(tela, QStringLiteral("grade-classica-linha"));
}

// The grid layer's footer row is painted in the look's footer colour.
TEST_F(ControlesClassicos, GridFooterTakesTheFooterColourOfTheLook)
{
    auto t = Tabela(QStringLiteral("TCLIENTE"), QStringLiteral("CODIGO > 0"));
    TDataSource fonte;
    fonte.SetDataSet(t.get());
    TTBGrid g;
    g.SetDataSource(&fonte);
    g.CreateColumn(QStringLiteral("CODIGO"))->SetWidth(80);
    g.SetFooterVisible(true);
    g.resize(400, 200);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    for (int aparencia : {int(TAAzul), int(TAClassico)}) {
        SCOPED_TRACE(aparencia);
        g.SetProp_Aparencia(aparencia);
        const QImage imagem = g.grab().toImage();
        const QRect registros = g.TreeView()->geometry();
        // Right of the column's summary and below the footer's top line.
        const QPoint ponto(registros.right() - 6, registros.bottom() + 5);
        EXPECT_EQ(QColor(imagem.pixel(ponto)), ColorToQColor(g.FooterColor()));
    }
    EXPECT_EQ(g.FooterColor(), clBtnFace);
    SalvaTela(g, QStringLiteral("grade-classica-rodape"));
}

} // namespace
