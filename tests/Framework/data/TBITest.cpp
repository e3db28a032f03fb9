// Opening tables on Firebird embedded: first-open rule, filters, master/detail, dictionary fields.
#include "tests/Framework/data/TBSuiteFirebird.h"
#include "platform/rtl/Action.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// The fixture database on Firebird embedded, a connection with its dictionary loaded
// and a few rows in the business tables; tests that change rows put them back.
class TBFirebird : public TSuiteFirebird<TBFirebird>
{
protected:
    // These rows come on top of the ones the fixture already holds. Order 2 gets a single item,
    // 'C', while order 1 has two, so the detail's row count tells which order the master stands
    // on. The row in TSEM_CHAVE lets an open that brings data be told from one that comes up
    // empty.
    static void SetUpTestSuite()
    {
        PreparaBanco({"insert into TPEDIDO (COD_EMPRESA, CODIGO, COD_CLIENTE) values (1, 2, 2)",
                      "insert into TPEDIDO_ITEM (COD_EMPRESA, COD_PEDIDO, ITEM, PRODUTO, VALOR) values (1, 2, 1, 'C', 4)",
                      "insert into TSEM_CHAVE (DESCRICAO, VALOR) values ('X', 1)"});
    }

    // The check between the two steps is needed because a failed ASSERT inside the base SetUp only
    // returns from that function. Without it the last line would go on to use a connection that
    // was never made ready.
    void SetUp() override
    {
        TSuiteFirebird::SetUp();
        if (HasFatalFailure())
            return;
        // A position below zero means the dictionary does not hold the table; the tests read
        // TCLIENTE's columns, keys and labels from there.
        ASSERT_GE(con.PosTabela("TCLIENTE"), 0);
    }

    // A table with the first-open rule in force.
    std::unique_ptr<TTB> Tabela(const QString& nome, const QString& tabela)
    {
        // Tests that want all the rows at once switch the rule off again between this call and
        // Open.
        auto t = NovaTabela(nome, tabela);
        t->prop_TabelaVaziaPrimeiraExecucao = true;
        return t;
    }
};

TEST_F(TBFirebird, FirstOpenIsEmptyUnlessFilteredOrWithoutKeys)
{
    auto t = Tabela("TBCli", "TCLIENTE");
    t->Open();
    // The first open is made empty by asking for null in each key column, COD_EMPRESA and CODIGO,
    // which no stored row meets. The text is compared whole, so the doubled and trailing blanks
    // count.
    EXPECT_EQ(t->DataSet()->CommandText(), "Select * from TCLIENTE where COD_EMPRESA is null  and CODIGO is null ");
    EXPECT_EQ(t->RecordCount(), 0);
    EXPECT_TRUE(t->EmTabelaVazia());
    // The null-key condition is not left behind in FFiltro3, so the next open cannot pick it up
    // from there.
    EXPECT_TRUE(t->FFiltro3.isEmpty());
    t->Close();
    // The rule is spent after one open: the same object now sends the statement without a where
    // and gets the three customers.
    t->Open();
    EXPECT_EQ(t->DataSet()->CommandText(), "Select * from TCLIENTE");
    EXPECT_EQ(t->RecordCount(), 3);

    auto filtrada = Tabela("TBCliF", "TCLIENTE");
    // A filter that is set and switched on before the first open lifts the rule: the one customer
    // with CODIGO 2 comes back instead of none.
    filtrada->SetFilter("CODIGO = 2");
    filtrada->SetFiltered(true);
    filtrada->Open();
    EXPECT_EQ(filtrada->RecordCount(), 1);

    auto cheia = Tabela("TBCliC", "TCLIENTE");
    cheia->prop_TabelaVaziaPrimeiraExecucao = false;
    cheia->Open();
    EXPECT_EQ(cheia->RecordCount(), 3);

    // With no key column there is nothing to compare with null, so the rule cannot apply and the
    // single row is read.
    auto semChave = Tabela("TBSem", "TSEM_CHAVE");
    semChave->Open();
    EXPECT_EQ(semChave->RecordCount(), 1);

    // Emptying on request works long after the first open and uses the constant condition 1=2,
    // which needs no key columns.
    t->TabelaVazia();
    EXPECT_EQ(t->RecordCount(), 0);
    EXPECT_EQ(t->DataSet()->CommandText(), "Select * from TCLIENTE where 1=2");
}

TEST_F(TBFirebird, FilterAndOrderReopenTheTable)
{
    auto t = Tabela("TBCli", "TCLIENTE");
    t->prop_TabelaVaziaPrimeiraExecucao = false;
    // The name is given in lower case on purpose: both the order by clause and the index name must
    // be built from the upper-case form.
    t->SetIndexFieldNames("nome desc");
    t->Open();
    EXPECT_EQ(t->DataSet()->CommandText(), "Select * from TCLIENTE order by NOME DESC");
    EXPECT_EQ(t->IndexName(), NomeIndiceCliente("NOME DESC"));
    EXPECT_EQ(t->FieldByName("NOME")->AsString(), "MARIA SILVA");
    // Filtering is on before there is a filter text, so the next line alone has to reopen the
    // table. CODIGO = 1 finds two rows because customers are numbered per company.
    t->SetFiltered(true);
    t->SetFilter("CODIGO = 1");
    EXPECT_EQ(t->RecordCount(), 2);
    EXPECT_EQ(t->FieldByName("NOME")->AsString(), U("JOÃO D'ÁVILA"));
    t->prop_Filtro2 = "COD_EMPRESA = 2"; // only at the next open
    EXPECT_EQ(t->RecordCount(), 2);
    // This reopen brings in prop_Filtro2 as well. CODIGO < 3 alone would keep all three customers;
    // together with COD_EMPRESA = 2 just one is left.
    t->SetFilter("CODIGO < 3");
    EXPECT_EQ(t->RecordCount(), 1);
    // prop_Filtro2 still holds its text here, so switching filtering off must leave out both
    // conditions to get back to three rows.
    t->SetFiltered(false);
    EXPECT_EQ(t->RecordCount(), 3);
}

TEST_F(TBFirebird, ConnectionAndNameAtTheFirstOpen)
{
    // This part has to run before XConexao is assigned below, because a table without its own
    // connection falls back on that one.
    TTB semConexao;
    semConexao.SetName("TBX");
    semConexao.SetTableName("TCLIENTE");
    try {
        semConexao.Open();
        // FAIL leaves the test at once, so an open that wrongly succeeds does not go on to the
        // second part.
        FAIL() << "opened";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), U("Connection não definido para TBX"));
    }

    XConexao = &con;
    TTB t;
    // The suffix and the lower case are deliberate: TableName keeps ".DB" in upper case, while
    // TabelaSemDB gives the bare name used to find the table.
    t.SetTableName("tcliente.db");
    t.Open();
    EXPECT_EQ(t.Connection(), &con);
    EXPECT_EQ(t.TableName(), "TCLIENTE.DB");
    EXPECT_EQ(t.TabelaSemDB(), "TCLIENTE");
    // A table opened without a name gets one: TB, the table name without its suffix, nine digits
    // and then one to five more. The name is made once, so closing and opening again must not
    // change it.
    EXPECT_TRUE(QRegularExpression("^TBTCLIENTE\\d{9}\\d{1,5}$").match(t.Name()).hasMatch()) << t.Name().toStdString();
    const QString nome = t.Name();
    t.Close();
    t.Open();
    EXPECT_EQ(t.Name(), nome);

    TTB ausente; // not in the dictionary: opens with the database's columns
    ausente.SetName("TBAusente");
    ausente.SetTableName("TINI");
    ausente.Open();
    // -1 is the position of a table the dictionary does not know; the open still succeeds and
    // takes its fields from the result set.
    EXPECT_EQ(ausente.xPosTabela, -1);
    EXPECT_GT(ausente.FieldCount(), 0);
}

TEST_F(TBFirebird, DetailFollowsItsMaster)
{
    auto mestre = Tabela("TBPed", "TPEDIDO");
    mestre->prop_TabelaVaziaPrimeiraExecucao = false;
    mestre->SetIndexFieldNames("CODIGO");
    // The order of these locals matters when the test ends: they are destroyed in reverse, so the
    // detail goes first, then the source it points to, then the master.
    TDS fonte;
    fonte.SetDataSet(mestre.get());
    auto detalhe = Tabela("TBItem", "TPEDIDO_ITEM");
    // Master fields and the detail's index fields pair up by position: COD_EMPRESA with
    // COD_EMPRESA, and the master's CODIGO with the detail's COD_PEDIDO.
    detalhe->SetMasterFields("COD_EMPRESA;CODIGO");
    detalhe->SetIndexFieldNames("COD_EMPRESA;COD_PEDIDO");
    detalhe->SetMasterSource(&fonte);
    mestre->Open();
    detalhe->Open();
    // The link to the master and the first-open rule stand side by side in one where. The
    // parameters carry the detail's column names, so the master's CODIGO arrives as :COD_PEDIDO.
    EXPECT_EQ(detalhe->DataSet()->CommandText(),
              "Select * from TPEDIDO_ITEM where (COD_EMPRESA = :COD_EMPRESA) and COD_PEDIDO = :COD_PEDIDO and "
              "COD_EMPRESA is null  and COD_PEDIDO is null  and ITEM is null  order by COD_EMPRESA,COD_PEDIDO");
    EXPECT_EQ(detalhe->RecordCount(), 0);
    // By now the detail has entered itself in the master's list; registering the same table by
    // hand must find that entry and not add a second.
    ASSERT_EQ(mestre->XDataSetRelacionadas().size(), 1u);
    mestre->RegistraDataSet(detalhe.get());
    EXPECT_EQ(mestre->XDataSetRelacionadas().size(), 1u);

    // Moving the master to order 2 reads the detail again, this time without the null-key
    // condition, and brings the item inserted in SetUpTestSuite.
    mestre->Next();
    EXPECT_EQ(detalhe->RecordCount(), 1);
    EXPECT_EQ(detalhe->FieldByName("PRODUTO")->AsString(), "C");
    mestre->First();
    EXPECT_EQ(detalhe->RecordCount(), 2);
    // The condition is written with the master's current values as quoted literals under the
    // detail's column names, here for order 1.
    EXPECT_EQ(detalhe->CondicaoMestre(), "COD_EMPRESA = '1' and COD_PEDIDO = '1' ");

    // The aggregate of the dictionary totals the detail's rows.
    EXPECT_EQ(detalhe->FieldByName("TOTAL_ITENS")->Value().AsDouble(), 2.0);

    // With the link off the master goes on to order 2, which has one item, but the detail keeps
    // the two rows of order 1. The link is switched on again before the filter below so that the
    // detail follows once more.
    mestre->SetProp_DesabilitaRelacionamento(true);
    mestre->Next();
    EXPECT_EQ(detalhe->RecordCount(), 2); // not refreshed
    mestre->SetProp_DesabilitaRelacionamento(false);

    mestre->SetFilter("CODIGO = 99");
    mestre->SetFiltered(true);
    EXPECT_EQ(mestre->RecordCount(), 0);
    EXPECT_EQ(detalhe->RecordCount(), 0); // an empty master empties its detail
}

// A screen leaving a column out keeps the dictionary's totals.
TEST_F(TBFirebird, IgnoredColumnsKeepTheAggregates)
{
    auto item = Tabela("TBItem", "TPEDIDO_ITEM");
    item->prop_CamposSQLIgnorados = "PRODUTO";
    // The filter is on before the first open, so the rule does not blank the table, and it picks
    // the same two items of order 1 that the master/detail test totals.
    item->SetFilter("COD_EMPRESA = 1 and COD_PEDIDO = 1");
    item->SetFiltered(true);
    item->Open();
    EXPECT_EQ(item->FindField("PRODUTO"), nullptr);
    // The assertion stops the test before the next line uses a field that is not there.
    ASSERT_NE(item->FindField("TOTAL_ITENS"), nullptr);
    EXPECT_EQ(item->FieldByName("TOTAL_ITENS")->Value().AsDouble(), 2.0);
}

TEST_F(TBFirebird, FreedDetailsLeaveTheirEntryEmptyForTheNext)
{
    auto mestre = Tabela("TBPed", "TPEDIDO");
    mestre->prop_TabelaVaziaPrimeiraExecucao = false;
    auto primeiro = Tabela("TBItem1", "TPEDIDO_ITEM");
    mestre->RegistraDataSet(primeiro.get());
    // A table with neither name nor table name is not taken into the list, so the size stays at
    // one.
    TTB semNome;
    mestre->RegistraDataSet(&semNome);
    ASSERT_EQ(mestre->XDataSetRelacionadas().size(), 1u);
    // Freeing the detail does not shrink the master's list. The entry stays, and its Vivo, a weak
    // reference, expires; that is how the master can tell a dead detail without touching its
    // pointer.
    primeiro.reset();
    EXPECT_TRUE(mestre->XDataSetRelacionadas()[0].Vivo.expired());
    auto segundo = Tabela("TBItem2", "TPEDIDO_ITEM");
    // The next detail takes over the dead entry, so the list does not grow as details come and go.
    mestre->RegistraDataSet(segundo.get());
    ASSERT_EQ(mestre->XDataSetRelacionadas().size(), 1u);
    EXPECT_EQ(mestre->XDataSetRelacionadas()[0].Tabela, segundo.get());
    // Taking a table out by hand clears the pointer and keeps the entry, which is why index 0 can
    // still be read afterwards.
    mestre->deRegistraDataSet(segundo.get());
    EXPECT_EQ(mestre->XDataSetRelacionadas()[0].Tabela, nullptr);

    // A master freed before its detail: the detail lets go of it.
    auto detalhe = Tabela("TBItem3", "TPEDIDO_ITEM");
    {
        auto m2 = Tabela("TBPed2", "TPEDIDO");
        m2->RegistraDataSet(detalhe.get());
    }
    detalhe.reset(); // must not reach the freed master
}

TEST_F(TBFirebird, FieldsComeFromTheDictionary)
{
    auto t = Tabela("TBCli", "TCLIENTE");
    t->prop_TabelaVaziaPrimeiraExecucao = false;
    t->Open();
    struct Esperado
    {
        const char* campo;
        TFieldType tipo;
        const char* rotulo;
        bool chave;
    };
    for (const Esperado& e : std::vector<Esperado>{{"COD_EMPRESA", ftInteger, "Empresa", true},
                                                   {"CODIGO", ftInteger, "Código", true},
                                                   {"NOME", ftWideString, "Nome", false},
                                                   {"LIMITE", ftFloat, "Limite de crédito", false},
                                                   {"DATA_CADASTRO", ftDate, "Data de cadastro", false},
                                                   {"ATIVO", ftBoolean, "Ativo", false}}) {
        // Each column is checked twice, on the table and on its inner dataset, because both hold
        // field objects of their own and must agree on type, label and flags.
        for (TDataSet* alvo : {static_cast<TDataSet*>(t.get()), static_cast<TDataSet*>(t->DataSet())}) {
            TField* f = alvo->FindField(e.campo);
            ASSERT_NE(f, nullptr) << e.campo;
            EXPECT_EQ(f->DataType(), e.tipo) << e.campo;
            EXPECT_EQ(f->DisplayLabel(), QString::fromUtf8(e.rotulo)) << e.campo;
            // Only key columns may carry pfInWhere, so that an update finds its row by the key and
            // not by old values of other columns.
            EXPECT_EQ((f->ProviderFlags() & pfInWhere) != 0, e.chave) << e.campo;
        }
    }
    EXPECT_EQ(t->FieldByName("LIMITE")->DisplayFormat(), "#,##0.00");
    EXPECT_EQ(t->AutoIncremento(), "CODIGO");
    EXPECT_TRUE(t->Campos().contains("NOME_CIDADE"));
    EXPECT_FALSE(t->prop_CamposLog().contains("NOME_CIDADE")); // a lookup
    EXPECT_TRUE(t->prop_CamposLog().contains("COD_CIDADE"));
    EXPECT_TRUE(t->prop_CamposLog().contains("NOME"));
    EXPECT_FALSE(t->prop_CamposVisiveis().contains("COD_EMPRESA"));
    EXPECT_TRUE(t->prop_CamposVisiveis().contains("NOME"));
    // The dictionary's upper-case setting lives in this field class, so the cast must succeed
    // before Maiusculo can be read.
    auto* nome = dynamic_cast<TZEQWideStringField*>(t->FieldByName("NOME"));
    ASSERT_NE(nome, nullptr);
    EXPECT_TRUE(nome->Maiusculo);
    EXPECT_EQ(nome->PosCampo, 2);

    // Upper-casing raises the change event once; the update names only the key.
    int mudancas = 0;
    t->OnFieldChange = [&](TTB*, TField* f) {
        ++mudancas;
        EXPECT_EQ(f->FieldName(), "NOME");
    };
    // The values are given in the order of the field list: company 1, customer 2, which is MARIA
    // SILVA.
    ASSERT_TRUE(t->Locate("COD_EMPRESA;CODIGO", std::vector<Variant>{Variant(1), Variant(2)}));
    t->Edit();
    t->FieldByName("NOME")->SetAsString(U("joão"));
    EXPECT_EQ(t->FieldByName("NOME")->AsString(), U("JOÃO"));
    EXPECT_EQ(mudancas, 1);
    // The handler expects NOME as the changed field, so it has to go before LIMITE is set.
    t->OnFieldChange = nullptr;
    t->FieldByName("LIMITE")->SetAsFloat(99);
    t->Post();
    EXPECT_EQ(t->ApplyUpdates(0), 0);
    // The row is read through the connection itself, so this shows what was stored and not what
    // the table has in memory.
    const TSqlResult r = con.SqlConnection().Query("select NOME, LIMITE from TCLIENTE where COD_EMPRESA = 1 and CODIGO = 2");
    EXPECT_EQ(r.Rows.at(0).at(0).AsString(), U("JOÃO"));
    EXPECT_EQ(r.Rows.at(0).at(1).AsDouble(), 99.0);
    // Other tests expect MARIA SILVA here, so the row is put back straight in the database.
    con.SqlConnection().Execute("update TCLIENTE set NOME = 'MARIA SILVA', LIMITE = 0 where COD_EMPRESA = 1 and CODIGO = 2");
    // The table still stands on the located record, giving "1;2"; once closed there is no record
    // and the result is an empty string.
    EXPECT_EQ(t->RetornaValoresIndicePrimario("COD_EMPRESA;CODIGO"), "1;2");
    t->Close();
    EXPECT_EQ(t->RetornaValoresIndicePrimario("COD_EMPRESA;CODIGO"), "");

    // The column list is normalised on the way into the statement: "codigo,nome" becomes "CODIGO,
    // NOME". Table and inner dataset must both shrink to those two fields.
    t->SetProp_CamposSlq("codigo,nome");
    t->Open();
    EXPECT_EQ(t->FieldCount(), 2);
    EXPECT_EQ(t->DataSet()->FieldCount(), 2);
    EXPECT_EQ(t->DataSet()->CommandText(), "Select CODIGO, NOME from TCLIENTE");
}

TEST_F(TBFirebird, SmallOperations)
{
    auto t = Tabela("TBCli", "TCLIENTE");
    t->prop_TabelaVaziaPrimeiraExecucao = false;
    // This order puts company 1, customer 1 first, the record both descriptions below are built
    // from.
    t->SetIndexFieldNames("COD_EMPRESA;CODIGO");
    t->Open();
    EXPECT_EQ(t->NomeCampoCodEmpresa(), "COD_EMPRESA");
    // This table is never opened: the name of its company column, here with the U_ prefix, must be
    // known without data.
    auto u = Tabela("TBU", "U_OBSERVACAO");
    EXPECT_EQ(u->NomeCampoCodEmpresa(), "U_COD_EMPRESA");
    EXPECT_EQ(t->DescritivoResgistro(false, true, true), U("Clientes Cód. Empresa: 1 Nome: JOÃO D'ÁVILA"));
    EXPECT_EQ(t->DescritivoResgistro(true, false, false), U("Nome: JOÃO D'ÁVILA"));
    // SeparaIndices returns the number of parts and stores them from index 0, so "C" is at 2.
    EXPECT_EQ(t->SeparaIndices("A;B;C"), 3);
    EXPECT_EQ(t->Indices[2], "C");
    QStringList l;
    // Here the parts start at index 1, unlike Indices above: "X;Y" returns 2 and the first value
    // is l.at(1).
    EXPECT_EQ(t->SeparaValorString("X;Y", l), 2);
    EXPECT_EQ(l.at(1), "X");

    // Two calls to disable are undone by a single enable: it works as a switch, not as a counter,
    // and the dataset's own controls must come back with it.
    t->DisableControlsTB();
    t->DisableControlsTB();
    EXPECT_FALSE(t->IsEnabledControlsTB());
    t->EnableControlsTB();
    EXPECT_TRUE(t->IsEnabledControlsTB());
    EXPECT_FALSE(t->ControlsDisabled());

    int rolagens = 0;
    auto acao = std::make_unique<TBasicAction>();
    acao->OnExecute = [&](TBasicAction*) { ++rolagens; };
    t->SetProp_AfterScrollAction(acao.get());
    t->Next();
    EXPECT_EQ(rolagens, 1);
    acao.reset(); // a freed action is dropped, not called
    EXPECT_EQ(t->prop_AfterScrollAction(), nullptr);
    // The scroll does happen, but with the action gone the counter has to stay at 1.
    t->Prior();
    EXPECT_EQ(rolagens, 1);
}

} // namespace
