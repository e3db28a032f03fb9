// Child tables read as nested datasets (orders, their items and the items' taxes) on
// Firebird embedded: the child queries, walking the three levels, the client-side filter
// and changes applied through the master.
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "platform/dataset/DataSetField.h"
#include "platform/ui/DialogService.h"
#include "tests/Framework/data/TBSuiteFirebird.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Builds orders, items, taxes and tax notes in Firebird and reads them as datasets nested in one
// another. Preparing the master creates a query, named cst_ plus the table, for each of these
// child levels and links it to the parent's query; a child TTB is bound to the matching nested
// field and follows the parent's current record. Edits stay in memory until ApplyUpdates, and the
// database is checked through a separate connection. Tests that apply changes restore the rows by
// hand, since the tables are made once for the suite.
const char* const kSatrib =
    "INSERT INTO SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, INCREMENTO, "
    "SOMENTE_LEITURA, PREENCHIMENTO_OBRIGATORIO, VISIVEL) VALUES ";

class TBAninhadoFirebird : public TSuiteFirebird<TBAninhadoFirebird>
{
protected:
    static void SetUpTestSuite()
    {
        const QString s = QString::fromLatin1(kSatrib);
        // A new child table needs four things: the table, a SARQUIVO row naming its parent in
        // ARQUIVO_PAI, a SATRIB row per field, which completes the kSatrib prefix, and
        // SARQ_RELACIONA_PAI rows pairing parent and child fields. The data at the end gives order
        // 2 one item and order 3 none, which the walking test relies on.
        PreparaBanco(Instrucoes(std::vector<QString>{
            "CREATE TABLE TPEDIDO_ITEM_IMPOSTO (COD_EMPRESA INTEGER NOT NULL, COD_PEDIDO INTEGER NOT NULL, "
            "ITEM INTEGER NOT NULL, IMPOSTO VARCHAR(10) NOT NULL, VALOR DOUBLE PRECISION, "
            "CONSTRAINT PK_TPEDIDO_ITEM_IMPOSTO PRIMARY KEY (COD_EMPRESA, COD_PEDIDO, ITEM, IMPOSTO))",
            "INSERT INTO SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO, PESQUISA_AVANCADA, ARQUIVO_PAI, SINCRONIZAR, "
            "PERMITE_AGENDAMENTO, COD_MODULO, DESCRICAO_TABELA) VALUES ('TPEDIDO_ITEM_IMPOSTO', "
            "'TPEDIDO_ITEM_IMPOSTO', 1, 0, 'TPEDIDO_ITEM', 0, 0, 2, 'Impostos do item')",
            s + "('TPEDIDO_ITEM_IMPOSTO', 1, 'COD_EMPRESA', 'Empresa', 'ftInteger', 0, 1, 0, 0, 1, 0)",
            s + "('TPEDIDO_ITEM_IMPOSTO', 2, 'COD_PEDIDO', 'Pedido', 'ftInteger', 0, 1, 0, 0, 1, 1)",
            s + "('TPEDIDO_ITEM_IMPOSTO', 3, 'ITEM', 'Item', 'ftInteger', 0, 1, 0, 0, 1, 1)",
            s + "('TPEDIDO_ITEM_IMPOSTO', 4, 'IMPOSTO', 'Imposto', 'ftString', 10, 1, 0, 0, 1, 1)",
            s + "('TPEDIDO_ITEM_IMPOSTO', 5, 'VALOR', 'Valor', 'ftFloat', 0, 0, 0, 0, 0, 1)",
            "INSERT INTO SARQ_RELACIONA_PAI (ARQUIVO_PAI, ARQUIVO_FILHO, CAMPO_PAI, CAMPO_FILHO) VALUES "
            "('TPEDIDO_ITEM', 'TPEDIDO_ITEM_IMPOSTO', 'COD_EMPRESA', 'COD_EMPRESA')",
            "INSERT INTO SARQ_RELACIONA_PAI (ARQUIVO_PAI, ARQUIVO_FILHO, CAMPO_PAI, CAMPO_FILHO) VALUES "
            "('TPEDIDO_ITEM', 'TPEDIDO_ITEM_IMPOSTO', 'COD_PEDIDO', 'COD_PEDIDO')",
            "INSERT INTO SARQ_RELACIONA_PAI (ARQUIVO_PAI, ARQUIVO_FILHO, CAMPO_PAI, CAMPO_FILHO) VALUES "
            "('TPEDIDO_ITEM', 'TPEDIDO_ITEM_IMPOSTO', 'ITEM', 'ITEM')",
            // a fourth level: notes on a tax
            "CREATE TABLE TIMPOSTO_NOTA (COD_EMPRESA INTEGER NOT NULL, COD_PEDIDO INTEGER NOT NULL, "
            "ITEM INTEGER NOT NULL, IMPOSTO VARCHAR(10) NOT NULL, NOTA VARCHAR(20) NOT NULL, "
            "CONSTRAINT PK_TIMPOSTO_NOTA PRIMARY KEY (COD_EMPRESA, COD_PEDIDO, ITEM, IMPOSTO, NOTA))",
            "INSERT INTO SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO, PESQUISA_AVANCADA, ARQUIVO_PAI, SINCRONIZAR, "
            "PERMITE_AGENDAMENTO, COD_MODULO, DESCRICAO_TABELA) VALUES ('TIMPOSTO_NOTA', 'TIMPOSTO_NOTA', 1, 0, "
            "'TPEDIDO_ITEM_IMPOSTO', 0, 0, 2, 'Notas do imposto')",
            s + "('TIMPOSTO_NOTA', 1, 'COD_EMPRESA', 'Empresa', 'ftInteger', 0, 1, 0, 0, 1, 0)",
            s + "('TIMPOSTO_NOTA', 2, 'COD_PEDIDO', 'Pedido', 'ftInteger', 0, 1, 0, 0, 1, 1)",
            s + "('TIMPOSTO_NOTA', 3, 'ITEM', 'Item', 'ftInteger', 0, 1, 0, 0, 1, 1)",
            s + "('TIMPOSTO_NOTA', 4, 'IMPOSTO', 'Imposto', 'ftString', 10, 1, 0, 0, 1, 1)",
            s + "('TIMPOSTO_NOTA', 5, 'NOTA', 'Nota', 'ftString', 20, 1, 0, 0, 1, 1)",
            "INSERT INTO SARQ_RELACIONA_PAI VALUES ('TPEDIDO_ITEM_IMPOSTO', 'TIMPOSTO_NOTA', 'COD_EMPRESA', 'COD_EMPRESA')",
            "INSERT INTO SARQ_RELACIONA_PAI VALUES ('TPEDIDO_ITEM_IMPOSTO', 'TIMPOSTO_NOTA', 'COD_PEDIDO', 'COD_PEDIDO')",
            "INSERT INTO SARQ_RELACIONA_PAI VALUES ('TPEDIDO_ITEM_IMPOSTO', 'TIMPOSTO_NOTA', 'ITEM', 'ITEM')",
            "INSERT INTO SARQ_RELACIONA_PAI VALUES ('TPEDIDO_ITEM_IMPOSTO', 'TIMPOSTO_NOTA', 'IMPOSTO', 'IMPOSTO')",
            "INSERT INTO TIMPOSTO_NOTA VALUES (1, 1, 1, 'ICMS', 'N1')",
            "INSERT INTO TIMPOSTO_NOTA VALUES (1, 2, 1, 'ICMS', 'N2')",
            "INSERT INTO TPEDIDO (COD_EMPRESA, CODIGO, COD_CLIENTE, TOTAL) VALUES (1, 2, 1, 10)",
            "INSERT INTO TPEDIDO (COD_EMPRESA, CODIGO, COD_CLIENTE, TOTAL) VALUES (1, 3, 1, 0)",
            "INSERT INTO TPEDIDO_ITEM (COD_EMPRESA, COD_PEDIDO, ITEM, PRODUTO, QTDE, VALOR) "
            "VALUES (1, 2, 1, 'ARRUELA', 5, 2)",
            "INSERT INTO TPEDIDO_ITEM_IMPOSTO VALUES (1, 1, 1, 'ICMS', 1.8)",
            "INSERT INTO TPEDIDO_ITEM_IMPOSTO VALUES (1, 1, 1, 'IPI', 0.5)",
            "INSERT INTO TPEDIDO_ITEM_IMPOSTO VALUES (1, 1, 2, 'ICMS', 3.6)",
            "INSERT INTO TPEDIDO_ITEM_IMPOSTO VALUES (1, 2, 1, 'ICMS', 0.9)",
            "INSERT INTO TPEDIDO_ITEM_IMPOSTO VALUES (1, 2, 1, 'ISS', 0.1)",
        }));
    }

    void SetUp() override
    {
        TSuiteFirebird::SetUp();
        // A fatal failure inside the base SetUp returns from that function alone, so it must be
        // looked for here before going on.
        if (HasFatalFailure())
            return;
        ASSERT_GE(con.PosTabela("TPEDIDO_ITEM_IMPOSTO"), 0);
    }

    // Orders with their items nested, and tables bound to the items and to their taxes.
    struct TTres
    {
        // Members are destroyed in reverse order, so by default the taxes go before the items and
        // the items before the order they are bound to.
        std::unique_ptr<TTB> Pedido, Item, Imposto;
    };
    TTres Abre()
    {
        TTres t;
        t.Pedido = NovaTabela("TBPedido", "TPEDIDO");
        // Set before Open, because it is what makes the order bring its children's queries along.
        t.Pedido->prop_CarregarTabelasFilhos = true;
        t.Pedido->SetIndexFieldNames("COD_EMPRESA;CODIGO");
        t.Item = std::make_unique<TTB>();
        t.Item->SetName("TBItem");
        t.Item->SetTableName("TPEDIDO_ITEM");
        t.Item->DataSetFieldZEQ = t.Pedido.get();
        // The field may be named by its table, as here, or with the cst_ prefix, as for the taxes
        // below.
        t.Item->SetDataSetFieldZEQCampoDataSet("TPEDIDO_ITEM");
        t.Item->SetIndexFieldNames("ITEM");
        t.Imposto = std::make_unique<TTB>();
        // No table name is set for the taxes; a bound table takes it from its nested field.
        t.Imposto->SetName("TBImposto");
        t.Imposto->DataSetFieldZEQ = t.Item.get();
        t.Imposto->SetDataSetFieldZEQCampoDataSet("cst_TPEDIDO_ITEM_IMPOSTO");
        t.Imposto->SetIndexFieldNames("IMPOSTO");
        // Changes wait for an explicit apply instead of going out at each post.
        for (TTB* tb : {t.Pedido.get(), t.Item.get(), t.Imposto.get()})
            tb->SetProp_AplicaUpdates(false);
        // Masters open first, because a bound table raises an exception when its master is closed.
        t.Pedido->Open();
        t.Item->Open();
        t.Imposto->Open();
        return t;
    }

    static QStringList Valores(TDataSet* d, const char* campo)
    {
        QStringList l;
        for (d->First(); !d->Eof(); d->Next())
            l << d->FieldByName(campo)->AsString();
        // Goes back to the first record, not to where the cursor was; tables nested under d follow
        // it there, and callers count on that.
        d->First();
        return l;
    }

    Variant Valor(const QString& sql)
    {
        // A connection of its own reads what has been committed, not what the client datasets
        // still hold in memory.
        auto c = banco->Connect();
        const TSqlResult r = c->Query(sql);
        c->Close();
        return r.Rows.empty() || r.Rows.front().empty() ? Variant::Null() : r.Rows.front().front();
    }
    void Executa(const QString& sql)
    {
        auto c = banco->Connect();
        c->Execute(sql);
        c->Close();
    }
};

TEST_F(TBAninhadoFirebird, ChildQueriesAreBuiltForEveryLevelOnTheParentsQuery)
{
    auto pedido = NovaTabela("TBPedido", "TPEDIDO");
    pedido->prop_CarregarTabelasFilhos = true;
    pedido->Prepare();

    auto* item = dynamic_cast<TZEQQuery*>(pedido->FindComponent("cst_TPEDIDO_ITEM"));
    ASSERT_NE(item, nullptr);
    // The child's field is on the left and the parent's name is the parameter: the order's CODIGO
    // feeds COD_PEDIDO. Naming parameters after parent fields is what lets the data source fill
    // them from the parent's current record.
    EXPECT_EQ(item->CommandText(), " select * from TPEDIDO_ITEM where  COD_EMPRESA =:COD_EMPRESA and  COD_PEDIDO =:CODIGO");
    ASSERT_NE(item->DataSource(), nullptr);
    EXPECT_EQ(item->DataSource()->DataSet(), pedido->DataSet());
    EXPECT_EQ(item->ParamByName("COD_EMPRESA").DataType(), ftInteger);
    EXPECT_EQ(item->ParamByName("CODIGO").DataType(), ftInteger);

    auto* imposto = dynamic_cast<TZEQQuery*>(pedido->FindComponent("cst_TPEDIDO_ITEM_IMPOSTO"));
    ASSERT_NE(imposto, nullptr);
    EXPECT_EQ(imposto->CommandText(), " select * from TPEDIDO_ITEM_IMPOSTO where  COD_EMPRESA =:COD_EMPRESA and "
                                      " COD_PEDIDO =:COD_PEDIDO and  ITEM =:ITEM");
    ASSERT_NE(imposto->DataSource(), nullptr);
    // Taxes hang on the item query, not on the order, which is what makes the third level follow
    // the second.
    EXPECT_EQ(imposto->DataSource()->DataSet(), item);
    auto* nota = dynamic_cast<TZEQQuery*>(pedido->FindComponent("cst_TIMPOSTO_NOTA"));
    ASSERT_NE(nota, nullptr);
    ASSERT_NE(nota->DataSource(), nullptr);
    EXPECT_EQ(nota->DataSource()->DataSet(), imposto);
    EXPECT_EQ(nota->ParamByName("IMPOSTO").DataType(), ftString);

    // Built again, not added to, at the next build.
    pedido->Prepare();
    int consultas = 0;
    for (int i = 0; i < pedido->ComponentCount(); ++i)
        consultas += pedido->Components(i)->Name().startsWith("cst_") ? 1 : 0;
    // Items, taxes and notes make 3; a second Prepare that added instead of replacing would give
    // 6.
    EXPECT_EQ(consultas, 3);
}

TEST_F(TBAninhadoFirebird, ParameterTypesFollowTheChildsDictionaryTypes)
{
    // A child known only to the dictionary: the queries are built, never run.
    TSTabela nota;
    nota.NomeTabela = "TPEDIDO_NOTA";
    nota.TabelaPai = "TPEDIDO";
    // Type names are compared with their case: "ftString" gives ftString but "ftstring" falls to
    // ftInteger, as do ftBoolean, ftTime and ftSistemaOutro. Both ftSistemaFloat names count as
    // ftFloat, and ftDate becomes ftDateTime.
    const struct
    {
        const char* Tipo;
        TFieldType Esperado;
    } casos[] = {{"ftDate", ftDateTime},       {"ftDateTime", ftDateTime},
                 {"ftFloat", ftFloat},         {"ftCurrency", ftFloat},
                 {"ftSistemaFloatQuantidade", ftFloat}, {"ftSistemaFloatDecimal4", ftFloat},
                 {"ftSistemaOutro", ftInteger},
                 {"ftString", ftString},       {"ftBoolean", ftInteger},
                 {"ftTime", ftInteger},        {"ftstring", ftInteger}};
    int n = 0;
    for (const auto& c : casos) {
        // Child fields F1 to F11 are paired with parent fields P1 to P11. The parameter carries
        // the P name, while its type comes from the F field.
        const QString campo = QStringLiteral("F%1").arg(++n);
        TSatrib a;
        a.Campo = campo;
        a.Tipo = c.Tipo;
        nota.Campos.push_back(a);
        nota.RelacionamentoTabelaPai.push_back({QStringLiteral("P%1").arg(n), campo});
    }
    // Must be in the dictionary before Prepare, which finds the child there through its TabelaPai.
    XTabelasSistema.push_back(nota);

    auto pedido = NovaTabela("TBPedido", "TPEDIDO");
    pedido->prop_CarregarTabelasFilhos = true;
    pedido->Prepare();
    auto* q = dynamic_cast<TZEQQuery*>(pedido->FindComponent("cst_TPEDIDO_NOTA"));
    ASSERT_NE(q, nullptr);
    n = 0;
    for (const auto& c : casos)
        EXPECT_EQ(q->ParamByName(QStringLiteral("P%1").arg(++n)).DataType(), c.Esperado) << c.Tipo;
}

TEST_F(TBAninhadoFirebird, AChildWhoseParametersCannotBeTypedIsReportedAndTheRestBuilt)
{
    auto dialogos = std::make_shared<TRecordingDialogService>();
    TScopedDialogService usa(dialogos);
    TSTabela ruim;
    ruim.NomeTabela = "TPEDIDO_RUIM";
    ruim.TabelaPai = "TPEDIDO";
    // "COD-X" reads as the parameter COD, so COD-X is not found.
    ruim.RelacionamentoTabelaPai = {{"COD-X", "COD_EMPRESA"}, {"CODIGO", "COD_PEDIDO"}};
    XTabelasSistema.push_back(ruim);

    auto pedido = NovaTabela("TBPedido", "TPEDIDO");
    pedido->prop_CarregarTabelasFilhos = true;
    pedido->Prepare();

    bool mostrada = false;
    for (const TDialogEvent& e : dialogos->Events())
        mostrada = mostrada || (e.kind == TDialogEvent::SystemMessage &&
                                e.text == "Erro criando tabela relacionada TPEDIDO_RUIM em TBPedido");
    EXPECT_TRUE(mostrada);
    auto* q = dynamic_cast<TZEQQuery*>(pedido->FindComponent("cst_TPEDIDO_RUIM"));
    // The query exists although typing its parameters failed; CODIGO, a valid name in the second
    // pair, stays ftUnknown because the first pair raised the error.
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->ParamByName("CODIGO").DataType(), ftUnknown); // typing stopped at the first pair
    // One bad child must not stop the order's other children from being built.
    EXPECT_NE(pedido->FindComponent("cst_TPEDIDO_ITEM"), nullptr);
}

TEST_F(TBAninhadoFirebird, ThreeLevelsFollowTheirMastersRecords)
{
    auto dialogos = std::make_shared<TRecordingDialogService>();
    TScopedDialogService usa(dialogos);
    TTres t = Abre();

    // Field and bound table must point at each other: NestedDataSet leads down to the items,
    // CampoAninhado leads back up.
    auto* campo = dynamic_cast<TDataSetField*>(t.Pedido->FindField("cst_TPEDIDO_ITEM"));
    ASSERT_NE(campo, nullptr);
    EXPECT_EQ(campo->Tag(), -1);
    EXPECT_EQ(campo->NestedDataSet(), t.Item.get());
    EXPECT_EQ(t.Item->CampoAninhado(), campo);
    EXPECT_NE(dynamic_cast<TDataSetField*>(t.Item->FindField("cst_TPEDIDO_ITEM_IMPOSTO")), nullptr);
    EXPECT_EQ(t.Item->Connection(), &con);
    EXPECT_EQ(t.Item->PacketRecords(), 1);
    int avisos = 0;
    for (const TDialogEvent& e : dialogos->Events())
        avisos += e.request.text == "A propriedade filter foi reescrita e não funciona. ver como fazer" ? 1 : 0;
    EXPECT_EQ(avisos, 2); // one per bound table

    ASSERT_TRUE(t.Pedido->Locate("CODIGO", Variant(1)));
    EXPECT_EQ(Valores(t.Item.get(), "PRODUTO"), QStringList({"PARAFUSO", "PORCA"}));
    // Valores left the items on item 1, so these are its two taxes; moving to item 2 leaves a
    // single tax of 3.6.
    EXPECT_EQ(Valores(t.Imposto.get(), "IMPOSTO"), QStringList({"ICMS", "IPI"}));
    t.Item->Next();
    ASSERT_EQ(t.Imposto->RecordCount(), 1);
    EXPECT_DOUBLE_EQ(t.Imposto->FieldByName("VALOR")->AsFloat(), 3.6);

    // The index on COD_EMPRESA;CODIGO makes order 2 the next one. Nothing reopens the items or the
    // taxes, yet both show the new order's rows.
    t.Pedido->Next();
    EXPECT_EQ(t.Pedido->FieldByName("CODIGO")->AsInteger(), 2);
    EXPECT_EQ(Valores(t.Item.get(), "PRODUTO"), QStringList({"ARRUELA"}));
    EXPECT_EQ(Valores(t.Imposto.get(), "IMPOSTO"), QStringList({"ICMS", "ISS"}));

    t.Pedido->Next(); // an order without items
    EXPECT_TRUE(t.Item->IsEmpty());
    // An empty second level empties the third as well; taxes of the previous order must not
    // linger.
    EXPECT_TRUE(t.Imposto->IsEmpty());

    // Fields dropped and made again bring their nested field back once.
    t.Pedido->ResetTabela();
    int aninhados = 0;
    for (int i = 0; i < t.Pedido->FieldCount(); ++i)
        aninhados += dynamic_cast<TDataSetField*>(t.Pedido->Fields(i)) ? 1 : 0;
    EXPECT_EQ(aninhados, 1);
    EXPECT_FALSE(t.Item->Active()); // closed with its master, bound again at its next open
    // The reset closed the items, so the tables are opened again from the upper level down.
    t.Item->Open();
    t.Imposto->Open();
    ASSERT_TRUE(t.Pedido->Locate("CODIGO", Variant(1)));
    EXPECT_EQ(Valores(t.Item.get(), "PRODUTO"), QStringList({"PARAFUSO", "PORCA"}));
    EXPECT_EQ(Valores(t.Imposto.get(), "IMPOSTO"), QStringList({"ICMS", "IPI"}));

    // A master freed first leaves its nested tables closed and unbound.
    t.Pedido.reset();
    // The usual order of destruction is turned round here: the nested tables outlive the order and
    // must not keep a pointer to its field.
    EXPECT_FALSE(t.Item->Active());
    EXPECT_FALSE(t.Imposto->Active());
    EXPECT_EQ(t.Item->CampoAninhado(), nullptr);
}

TEST_F(TBAninhadoFirebird, AFourthLevelHoldsTheRecordsOfEveryOrder)
{
    TTres t = Abre();
    // Declared after t, so it is destroyed before the tables it is bound to.
    TTB nota;
    nota.SetName("TBNota");
    nota.DataSetFieldZEQ = t.Imposto.get();
    nota.SetDataSetFieldZEQCampoDataSet("TIMPOSTO_NOTA");
    nota.Open();
    for (int pedido : {1, 2}) {
        // The notes of both orders share item 1 and ICMS and differ by COD_PEDIDO. Order 1 must
        // show N1 and order 2 N2, so a mix-up between orders would be seen.
        ASSERT_TRUE(t.Pedido->Locate("CODIGO", Variant(pedido)));
        ASSERT_TRUE(t.Imposto->Locate("IMPOSTO", Variant("ICMS")));
        EXPECT_EQ(Valores(&nota, "NOTA"), QStringList({QStringLiteral("N%1").arg(pedido)}));
    }
}

TEST_F(TBAninhadoFirebird, ANestedTablesFilterWorksOnItsRecordsWithoutReopening)
{
    TTres t = Abre();
    ASSERT_TRUE(t.Pedido->Locate("CODIGO", Variant(1)));
    t.Item->Last();
    t.Item->Edit();
    t.Item->FieldByName("QTDE")->SetAsFloat(99);
    t.Item->Post();

    t.Item->SetFilter("PRODUTO = 'PORCA'");
    t.Item->SetFiltered(true);
    ASSERT_EQ(t.Item->RecordCount(), 1);
    // A refetch would bring back the stored 20; the filter has to work on the records in memory.
    EXPECT_DOUBLE_EQ(t.Item->FieldByName("QTDE")->AsFloat(), 99); // the pending change is still there
    t.Item->SetFilter("PRODUTO <> 'PORCA'");
    EXPECT_EQ(Valores(t.Item.get(), "PRODUTO"), QStringList({"PARAFUSO"}));
    t.Item->SetFiltered(false);
    EXPECT_EQ(t.Item->RecordCount(), 2);
    // The second filter hid the edited row for a while, but it still counts as one pending change.
    EXPECT_EQ(t.Item->ChangeCount(), 1);
}

TEST_F(TBAninhadoFirebird, ChangesOnEveryLevelAreAppliedThroughTheMaster)
{
    TTres t = Abre();
    ASSERT_TRUE(t.Pedido->Locate("CODIGO", Variant(1)));
    // an item's quantity
    ASSERT_TRUE(t.Item->Locate("ITEM", Variant(2)));
    t.Item->Edit();
    t.Item->FieldByName("QTDE")->SetAsFloat(25);
    t.Item->Post();
    // a new tax on that item takes its link values from it
    t.Imposto->Append();
    t.Imposto->FieldByName("IMPOSTO")->SetAsString("IPI");
    t.Imposto->FieldByName("VALOR")->SetAsFloat(0.7);
    t.Imposto->Post();
    // Append filled these from the item under the cursor: order 1, item 2. The test itself set
    // just IMPOSTO and VALOR.
    EXPECT_EQ(t.Imposto->FieldByName("COD_PEDIDO")->AsInteger(), 1);
    EXPECT_EQ(t.Imposto->FieldByName("ITEM")->AsInteger(), 2);
    // a tax of the other item changed, one of the second order deleted
    t.Item->First();
    ASSERT_TRUE(t.Imposto->Locate("IMPOSTO", Variant("IPI")));
    t.Imposto->Edit();
    t.Imposto->FieldByName("VALOR")->SetAsFloat(0.6);
    t.Imposto->Post();
    t.Pedido->Next();
    ASSERT_TRUE(t.Imposto->Locate("IMPOSTO", Variant("ISS")));
    t.Imposto->Delete();

    // Nothing reached the database before the master's apply, and the apply leaves the
    // nested tables where they stood.
    t.Pedido->Prior();
    ASSERT_TRUE(t.Item->Locate("ITEM", Variant(2)));
    // The master is changed last, with the items standing on item 2, so that posting and applying
    // can be seen to keep that position.
    t.Pedido->Edit();
    t.Pedido->FieldByName("TOTAL")->SetAsFloat(31);
    t.Pedido->Post();
    EXPECT_EQ(t.Item->FieldByName("ITEM")->AsInteger(), 2);
    // Read through the other connection: the database still has 20 while the dataset holds 25.
    EXPECT_EQ(Valor("select QTDE from TPEDIDO_ITEM where COD_PEDIDO = 1 and ITEM = 2").AsDouble(), 20);
    // The -1 sets no limit on errors, and the result is the number of errors met. This one call on
    // the order sends the changes of the three levels and clears the nested change counts.
    EXPECT_EQ(t.Pedido->ApplyUpdates(-1), 0);
    EXPECT_EQ(t.Item->ChangeCount(), 0);
    EXPECT_EQ(t.Imposto->ChangeCount(), 0);
    EXPECT_EQ(t.Item->FieldByName("ITEM")->AsInteger(), 2);
    EXPECT_EQ(Valor("select QTDE from TPEDIDO_ITEM where COD_PEDIDO = 1 and ITEM = 2").AsDouble(), 25);
    EXPECT_EQ(Valor("select VALOR from TPEDIDO_ITEM_IMPOSTO where COD_PEDIDO = 1 and ITEM = 2 and IMPOSTO = 'IPI'")
                  .AsDouble(),
              0.7);
    EXPECT_EQ(Valor("select VALOR from TPEDIDO_ITEM_IMPOSTO where COD_PEDIDO = 1 and ITEM = 1 and IMPOSTO = 'IPI'")
                  .AsDouble(),
              0.6);
    EXPECT_EQ(Valor("select count(*) from TPEDIDO_ITEM_IMPOSTO where COD_PEDIDO = 2 and IMPOSTO = 'ISS'").AsInteger(), 0);

    EXPECT_EQ(Valor("select TOTAL from TPEDIDO where CODIGO = 1").AsDouble(), 31);

    // Puts back the rows other tests read: total 30, quantity 20 and tax 0.5, with the added IPI
    // removed and the deleted ISS inserted again.
    Executa("UPDATE TPEDIDO SET TOTAL = 30 WHERE CODIGO = 1");
    Executa("UPDATE TPEDIDO_ITEM SET QTDE = 20 WHERE COD_PEDIDO = 1 AND ITEM = 2");
    Executa("DELETE FROM TPEDIDO_ITEM_IMPOSTO WHERE COD_PEDIDO = 1 AND ITEM = 2 AND IMPOSTO = 'IPI'");
    Executa("UPDATE TPEDIDO_ITEM_IMPOSTO SET VALOR = 0.5 WHERE COD_PEDIDO = 1 AND ITEM = 1 AND IMPOSTO = 'IPI'");
    Executa("INSERT INTO TPEDIDO_ITEM_IMPOSTO VALUES (1, 2, 1, 'ISS', 0.1)");
}

TEST_F(TBAninhadoFirebird, ApplyingANestedTableAppliesItsMastersChangesToo)
{
    TTres t = Abre();
    ASSERT_TRUE(t.Pedido->Locate("CODIGO", Variant(2)));
    t.Item->Edit();
    t.Item->FieldByName("PRODUTO")->SetAsString("ARRUELA LISA");
    t.Item->Post();
    ASSERT_TRUE(t.Imposto->Locate("IMPOSTO", Variant("ICMS")));
    t.Imposto->Edit();
    t.Imposto->FieldByName("VALOR")->SetAsFloat(1.1);
    t.Imposto->Post();

    // Called on the deepest table, the apply climbs to its masters: the item's change is saved too
    // and its count drops to 0.
    EXPECT_EQ(t.Imposto->ApplyUpdates(-1), 0);
    EXPECT_EQ(t.Item->ChangeCount(), 0);
    EXPECT_EQ(Valor("select PRODUTO from TPEDIDO_ITEM where COD_PEDIDO = 2 and ITEM = 1").AsString(), "ARRUELA LISA");
    EXPECT_EQ(Valor("select VALOR from TPEDIDO_ITEM_IMPOSTO where COD_PEDIDO = 2 and IMPOSTO = 'ICMS'").AsDouble(), 1.1);

    // Closed and opened again, a nested table finds its records where it left them.
    t.Imposto->Edit();
    t.Imposto->FieldByName("VALOR")->SetAsFloat(1.2);
    t.Imposto->Post();
    t.Imposto->Close();
    t.Imposto->Open();
    // The records are kept by the master, so closing the nested table loses neither the edit nor
    // its pending state.
    EXPECT_EQ(t.Imposto->ChangeCount(), 1);
    t.Imposto->CancelUpdates();

    Executa("UPDATE TPEDIDO_ITEM SET PRODUTO = 'ARRUELA' WHERE COD_PEDIDO = 2 AND ITEM = 1");
    Executa("UPDATE TPEDIDO_ITEM_IMPOSTO SET VALOR = 0.9 WHERE COD_PEDIDO = 2 AND IMPOSTO = 'ICMS'");
}

TEST_F(TBAninhadoFirebird, ABoundTableNeedsANestedFieldAndAnOpenMaster)
{
    auto pedido = NovaTabela("TBPedido", "TPEDIDO");
    pedido->prop_CarregarTabelasFilhos = true;
    auto item = std::make_unique<TTB>();
    item->SetName("TBItem");
    item->DataSetFieldZEQ = pedido.get();
    item->SetDataSetFieldZEQCampoDataSet("TPEDIDO_ITEM");
    // Opened and closed again, so the order has been loaded once and the failure below comes from
    // its being closed now.
    pedido->Open();
    pedido->Close();
    EXPECT_THROW(item->Open(), Exception); // the master is closed
    // No SetTableName was called: the name comes from the bound field, even though the open
    // failed.
    EXPECT_EQ(item->TableName(), "TPEDIDO_ITEM"); // named after its field

    auto outro = std::make_unique<TTB>();
    outro->SetName("TBOutro");
    outro->DataSetFieldZEQ = pedido.get();
    outro->SetDataSetFieldZEQCampoDataSet("CODIGO");
    // The order is open this time, so the exception comes from CODIGO being an ordinary field with
    // no dataset inside.
    pedido->Open();
    EXPECT_THROW(outro->Open(), Exception);
    EXPECT_EQ(outro->CampoAninhado(), nullptr);
}

} // namespace
