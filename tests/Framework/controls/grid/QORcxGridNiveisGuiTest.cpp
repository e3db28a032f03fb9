// The framework grid's detail levels on screen, on Firebird embedded: orders with their
// items (a nested table) drawn under the expanded order, set up like any table view,
// edited there and applied through the order; export and printing ask about the details
// and leave the record on screen collapsed.
#include "tests/support/Telas.h"
#include "Framework/controls/grid/QORcxGrid.h"
#include "Framework/data/DS.h"
#include "Framework/data/TB.h"
#include "platform/ui/export/GridSnapshot.h"
#include "tests/Framework/controls/grid/QORcxGridFixture.h"

#include <QTemporaryDir>

using namespace frameworkgridtest;

namespace {

// Printing and opening files recorded instead of shown.
class TGradeNiveis : public TQORcxGrid
{
public:
    using TQORcxGrid::TQORcxGrid;
    // Product of each detail row handed to the printing, in the order of the walk.
    QStringList Impresso;
    // Starts at -2 because -1 already means "no order expanded": a -2 left after the test tells
    // that the printing step was never reached.
    int ExpandidoAoImprimir = -2;

protected:
    void ExecutaVisualizacaoImpressao(const TGridSnapshot& s) override
    {
        // Read before the walk, to record the state in which the grid hands over its snapshot.
        ExpandidoAoImprimir = Views(0)->ExpandedMasterRow();
        s.ForEachRow([&](const TSnapshotRow& r) {
            // Cell 1 is PRODUTO because Abre() creates the item columns in the order ITEM,
            // PRODUTO, QTDE, VALOR. Changing that order changes what is recorded here.
            if (r.Kind == srDetail)
                Impresso << r.Cells.at(1).Text;
            return true;
        });
    }
    void AbreArquivoExportado(const QString&) override {}
};

// Fixture of a two-level grid: view 0 shows the orders and view 1 the items nested in them. Abre()
// must run before the helpers, which use the grid and the tables it creates.
class GradeNiveis : public TSuiteFirebird<GradeNiveis>
{
protected:
    static void SetUpTestSuite()
    {
        // The three orders cover three sizes of level: the tests expect two items in order 1,
        // while order 2 gets one here (5 x 2, its total of 10) and order 3 gets none.
        PreparaBanco({"INSERT INTO TPEDIDO (COD_EMPRESA, CODIGO, COD_CLIENTE, TOTAL) VALUES (1, 2, 1, 10)",
                      "INSERT INTO TPEDIDO (COD_EMPRESA, CODIGO, COD_CLIENTE, TOTAL) VALUES (1, 3, 1, 0)",
                      "INSERT INTO TPEDIDO_ITEM (COD_EMPRESA, COD_PEDIDO, ITEM, PRODUTO, QTDE, VALOR) "
                      "VALUES (1, 2, 1, 'ARRUELA', 5, 2)"});
    }
    void SetUp() override
    {
        TSuiteFirebird::SetUp();
        // A fatal failure in the base's SetUp() only returns from that function, so it has to be
        // asked for before going on without a working connection.
        if (HasFatalFailure())
            return;
        // The framework reads these globals, so they are set before any table or grid exists.
        // Company 1 is the COD_EMPRESA of the rows inserted above.
        XConexao = &con;
        XCodEmpresaAtual = 1;
        XCodUsuario = 7;
        janela.resize(900, 520);
        // A layout built with the window as parent becomes the window's layout and belongs to it;
        // Abre() adds the grid there.
        new QVBoxLayout(&janela);
    }
    void TearDown() override
    {
        // Users go before what they use: the grid shows both tables, and the items hold a plain
        // pointer to the orders.
        grade.reset();
        item.reset();
        pedido.reset();
        // Objects given to deleteLater() are destroyed now, while the base has not yet torn down
        // its part.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        XCodUsuario = 0;
        XCodEmpresaAtual = 0;
        TSuiteFirebird::TearDown();
    }

    // Orders in view 0, their items in a level under it.
    TGradeNiveis& Abre()
    {
        pedido = NovaTabela("TBPedido", "TPEDIDO");
        pedido->prop_CarregarTabelasFilhos = true;
        pedido->SetIndexFieldNames("COD_EMPRESA;CODIGO");
        pedido->SetProp_AplicaUpdates(false);
        item = std::make_unique<TTB>();
        item->SetName("TBItem");
        item->SetTableName("TPEDIDO_ITEM");
        // The items are not a table read on its own: they take their rows from the TPEDIDO_ITEM
        // dataset field of the current order, and so follow it.
        item->DataSetFieldZEQ = pedido.get();
        item->SetDataSetFieldZEQCampoDataSet("TPEDIDO_ITEM");
        item->SetIndexFieldNames("ITEM");
        item->SetProp_AplicaUpdates(false);
        fontePedido.SetDataSet(pedido.get());
        fonteItem.SetDataSet(item.get());

        grade = std::make_unique<TGradeNiveis>(nullptr, &janela);
        grade->SetName("GradePedidos");
        janela.layout()->addWidget(grade.get());
        grade->CriaVisao();
        grade->Views(0)->SetDataSource(&fontePedido);
        // The new view hangs under view 0, and its returned index is used for the source and the
        // columns. Itens() counts on that index being 1.
        const int itens = grade->CriaVisao(tvgTabela, 0);
        grade->Views(itens)->SetDataSource(&fonteItem);
        for (const char* c : {"CODIGO", "COD_CLIENTE", "TOTAL"})
            grade->CriaCampo(QString::fromLatin1(c), false, 0, false);
        for (const char* c : {"ITEM", "PRODUTO", "QTDE", "VALOR"})
            grade->CriaCampo(QString::fromLatin1(c), false, itens, false);
        // The orders open first because the items are nested in them. Loaded() comes last, when
        // the views have their sources, columns and data to set up.
        pedido->Open();
        item->Open();
        grade->Loaded();
        Mensagens();
        janela.show();
        ProcessEventsUntil([&] { return grade->isVisible(); }, 5000);
        return *grade;
    }
    TGridView* Pedidos() const { return grade->Views(0); }
    TGridView* Itens() const { return grade->Views(1); }
    // The order's row in view 0.
    int Linha(int codigo)
    {
        // Walks the shown positions but returns the data row, which is what ExpandMasterRow() is
        // given; the two can differ when the view is sorted or filtered. An order that is not
        // shown gives -1.
        TGridDataModel* m = Pedidos()->Model();
        for (int p = 0; p < m->ShownRecordCount(); ++p)
            if (pedido->RowValue(m->ShownDataRow(p), pedido->FieldByName("CODIGO")).AsInteger() == codigo)
                return m->ShownDataRow(p);
        return -1;
    }
    QStringList Produtos()
    {
        // The texts come out in the order shown, as the cells display them, and an order without
        // items gives an empty list.
        QStringList l;
        TGridDataModel* m = Itens()->Model();
        const int coluna = Itens()->ColumnByFieldName("PRODUTO")->Index();
        for (int p = 0; p < m->ShownRecordCount(); ++p)
            l << m->IndexOfDataRow(m->ShownDataRow(p), coluna).data().toString();
        return l;
    }
    QStringList Perguntas()
    {
        // Holds every message recorded so far, notices included, and nothing here clears them. A
        // test therefore compares from a size taken earlier or looks at the last one.
        QStringList t;
        for (const TMessageRequest& r : dialogos->Messages())
            t << r.text;
        return t;
    }
    Variant Escalar(const QString& sql)
    {
        // Asks the database over a connection of its own instead of the datasets, so an edit still
        // held in memory is not mistaken for a stored one. A query without rows gives Null.
        auto c = banco->Connect();
        const TSqlResult r = c->Query(sql);
        c->Close();
        return r.Rows.empty() ? Variant::Null() : r.Rows.front().front();
    }

    TDialogosGravados dialogos;
    std::unique_ptr<TTB> pedido, item;
    TDS fontePedido, fonteItem;
    QWidget janela;
    // Also a child of janela, so it must be destroyed first, or the window would delete it as
    // well; being declared after the window ensures that order.
    std::unique_ptr<TGradeNiveis> grade;
};

TEST_F(GradeNiveis, TheItemsLevelIsDrawnUnderTheExpandedOrderAndFollowsIt)
{
    TGradeNiveis& g = Abre();
    EXPECT_TRUE(g.PossuiNiveis());
    ASSERT_EQ(Pedidos()->DetailViewCount(), 1);
    EXPECT_EQ(Pedidos()->DetailView(0), Itens());
    EXPECT_FALSE(Itens()->isVisible()); // collapsed: nothing under the orders
    // The level is set up like any table view of the grid.
    EXPECT_TRUE(Itens()->Model()->NewItemRowVisible());
    EXPECT_TRUE(Itens()->IndicatorVisible());

    // Each expansion moves the level from the order before to the new one and makes that order
    // current. Order 3 shows that a level without items is still visible.
    const std::pair<int, QStringList> casos[] = {{1, {"PARAFUSO", "PORCA"}}, {2, {"ARRUELA"}}, {3, {}}};
    for (const auto& [codigo, produtos] : casos) {
        SCOPED_TRACE(codigo);
        ASSERT_TRUE(Pedidos()->ExpandMasterRow(Linha(codigo)));
        EXPECT_EQ(pedido->FieldByName("CODIGO")->AsInteger(), codigo);
        EXPECT_TRUE(Itens()->isVisible());
        EXPECT_EQ(Produtos(), produtos);
    }
    // Back to order 1, since order 3 has no items to look for in the picture.
    ASSERT_TRUE(Pedidos()->ExpandMasterRow(Linha(1)));
    // Keys and commands in the level on screen go to its own view, not to the orders'.
    janela.activateWindow();
    // Qt gives keyboard focus only inside the active window, so the wait for hasFocus() below
    // depends on this.
    QApplication::setActiveWindow(&janela);
    Itens()->TreeView()->setFocus();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Itens()->TreeView()->hasFocus(); }, 5000));
    EXPECT_EQ(g.VisaoAtiva(), Itens());
    QCoreApplication::sendPostedEvents();
    // On screen the items stand under their order, each product drawn.
    const QImage foto = testsupport::SalvaTela(janela, QStringLiteral("grade-niveis"));
    QTreeView* itens = Itens()->TreeView();
    QTreeView* pedidos = Pedidos()->TreeView();
    const QRect ondeItens = testsupport::RegiaoNaTela(foto, janela, *itens);
    const QModelIndex ordem = Pedidos()->Model()->IndexOfDataRow(Linha(1), 0);
    const QRect ondeOrdem = testsupport::RegiaoNaTela(foto, janela, *pedidos->viewport(), pedidos->visualRect(ordem));
    EXPECT_GE(ondeItens.top(), ondeOrdem.bottom());
    TGridDataModel* m = Itens()->Model();
    const int coluna = Itens()->ColumnByFieldName("PRODUTO")->Index();
    for (int p = 0; p < m->ShownRecordCount(); ++p) {
        const QModelIndex i = m->IndexOfDataRow(m->ShownDataRow(p), coluna);
        // A cell left blank would have just its background colour; a second colour shows that
        // something was drawn.
        EXPECT_GT(testsupport::CoresNaRegiao(foto, testsupport::RegiaoNaTela(foto, janela, *itens->viewport(), itens->visualRect(i)), 1), 1)
            << p;
    }
}

TEST_F(GradeNiveis, AnItemEditedOnScreenIsAppliedThroughItsOrder)
{
    Abre();
    ASSERT_TRUE(Pedidos()->ExpandMasterRow(Linha(2)));
    TGridDataModel* m = Itens()->Model();
    // Order 2 has a single item, so data row 0 is ARRUELA, with quantity 5 before the edit.
    const QModelIndex qtde = m->IndexOfDataRow(0, Itens()->ColumnByFieldName("QTDE")->Index());
    ASSERT_TRUE(m->flags(qtde) & Qt::ItemIsEditable);
    ASSERT_TRUE(m->BeginEdit(qtde));
    ASSERT_TRUE(m->setData(qtde, 7.0));
    m->Post();
    EXPECT_EQ(qtde.data().toString(), QStringLiteral("7"));
    // Only the order's dataset is applied; the item's new quantity must reach the database through
    // it.
    pedido->ApplyUpdates(0);
    EXPECT_EQ(Escalar("select QTDE from TPEDIDO_ITEM where COD_PEDIDO = 2 and ITEM = 1").AsInteger(), 7);
}

TEST_F(GradeNiveis, PrintingAndExportAskAboutTheDetailsAndLeaveTheRecordCollapsed)
{
    TGradeNiveis& g = Abre();
    const qsizetype antes = Perguntas().size(); // binding the nested table has its own notice
    ASSERT_TRUE(Pedidos()->ExpandMasterRow(Linha(2)));
    // The question is asked inside ImprimirGrid(), so its answer has to be waiting beforehand.
    // Here 1 accepts the details; the 2 queued for the export declines them.
    dialogos->QueueAnswer(1);
    g.ImprimirGrid();
    EXPECT_EQ(Perguntas().mid(antes), QStringList{QStringLiteral("Deseja imprimir detalhamento?")});
    EXPECT_EQ(g.ExpandidoAoImprimir, -1); // collapsed before the records are walked
    // The details of all the orders are printed, not just those of order 2, which was the expanded
    // one.
    EXPECT_EQ(g.Impresso, (QStringList{"PARAFUSO", "PORCA", "ARRUELA"}));
    EXPECT_EQ(Pedidos()->ExpandedMasterRow(), -1);
    EXPECT_EQ(pedido->FieldByName("CODIGO")->AsInteger(), 2); // the walk puts the order back

    QTemporaryDir dir;
    // The export starts from an expanded order, and it is the one holding PARAFUSO, so the file
    // check would notice its items being written.
    ASSERT_TRUE(Pedidos()->ExpandMasterRow(Linha(1)));
    g.SetProp_NaoAbreSaveDialog(true);
    g.prop_NomeArquivoExportacao = dir.filePath("pedidos.txt");
    dialogos->QueueAnswer(2);
    g.ExportGridData();
    EXPECT_EQ(Perguntas().back(), QStringLiteral("Deseja exportar detalhamento?"));
    EXPECT_FALSE(g.ExpandirNiveisAoExportar());
    EXPECT_EQ(Pedidos()->ExpandedMasterRow(), -1);
    EXPECT_FALSE(Itens()->isVisible());
    QFile f(dir.filePath("pedidos.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("PARAFUSO"));
}

} // namespace
