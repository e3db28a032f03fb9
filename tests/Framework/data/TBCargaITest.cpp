// Bulk work on a table: copying a dataset's rows in, and bulk mode holding the applies back.
#include "tests/Framework/data/TBSuiteFirebird.h"

#include "platform/dataset/ClientDataSet.h"

using namespace testsupport;

namespace {

// Exercises bulk writes on a real Firebird database and checks both sides: what the table still
// holds as pending changes and what a direct count finds in the database. The table and its
// dictionary rows are made once for the suite, and each test starts by emptying TCARGA. Carga
// hands out a closed table, which the test opens before copying rows in or switching bulk mode.
// The last test uses the order and item tables instead, to check how a master's post treats its
// detail.
class TBCargaFirebird : public TSuiteFirebird<TBCargaFirebird>
{
protected:
    static void SetUpTestSuite()
    {
        PreparaBanco({
            "create table TCARGA (CODIGO integer not null, NOME varchar(30), QTD integer, constraint PK_TCARGA primary key (CODIGO))",
            "insert into SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO, COD_MODULO) values ('TCARGA', 'TCARGA', 1, 1)",
            "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL) values ('TCARGA', 1, 'CODIGO', 'Código', 'ftInteger', 0, 1, 1)",
            "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL, PREENCHIMENTO_OBRIGATORIO) values ('TCARGA', 2, 'NOME', 'Nome', 'ftString', 30, 0, 1, 1)",
            "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL) values ('TCARGA', 3, 'QTD', 'Quantidade', 'ftInteger', 0, 0, 1)",
        });
    }
    void SetUp() override
    {
        TSuiteFirebird::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the delete would run on a connection that may not be open.
        if (HasFatalFailure())
            return;
        con.SqlConnection().Execute("delete from TCARGA");
    }
    std::unique_ptr<TTB> Carga()
    {
        auto t = NovaTabela("TBCarga", "TCARGA");
        t->SetIndexFieldNames("CODIGO");
        return t;
    }
    // Counts by SQL, so rows the table has posted but not yet applied do not show.
    int Linhas() { return Escalar("select count(*) from TCARGA").AsInteger(); }
};

TEST_F(TBCargaFirebird, AtualizaBancoCopiesEveryRowItCanByFieldName)
{
    TClientDataSet origem;
    // NOME comes before CODIGO here, the reverse of the table, so a copy by position would put
    // text into the number column.
    origem.FieldDefs().Add("NOME", ftString, 30);
    origem.FieldDefs().Add("CODIGO", ftInteger);
    origem.FieldDefs().Add("EXTRA", ftString, 10); // no such field in the table: left out
    origem.CreateDataSet();
    origem.AppendRecord({Variant("Um"), Variant(1), Variant("x")});
    origem.AppendRecord({Variant::Null(), Variant(2), Variant("y")}); // a required field empty: copied still
    origem.AppendRecord({Variant("Três"), Variant(3), Variant("z")});

    auto t = Carga();
    t->Open();
    t->AtualizaBanco(&origem);
    // The copy leaves the required-field check switched off on the table, which is how row 2 gets
    // in with its NOME empty.
    EXPECT_FALSE(t->prop_VerificaSeCamposObrigatorios);
    EXPECT_EQ(Linhas(), 3);
    EXPECT_EQ(Escalar("select NOME from TCARGA where CODIGO = 3").AsString(), QString::fromUtf8("Três"));
    EXPECT_TRUE(Escalar("select NOME from TCARGA where CODIGO = 2").IsNullOrEmpty());
    // Nothing is left pending: the copy applies its own changes.
    EXPECT_EQ(t->ChangeCount(), 0);
}

TEST_F(TBCargaFirebird, BulkModeHoldsThePostsUntilApplied)
{
    auto t = Carga();
    t->Open();
    t->Optimiza(true);
    EXPECT_TRUE(t->RetornarStatusOptimiza());
    for (int i = 1; i <= 3; ++i) {
        t->Append();
        t->FieldByName("CODIGO")->SetAsInteger(i);
        t->FieldByName("NOME")->SetAsString("lote");
        t->Post();
    }
    // Three posts made, none in the database, three pending. ApplyUpdates then returns 0, its
    // count of errors, and the three rows arrive.
    EXPECT_EQ(Linhas(), 0);
    EXPECT_EQ(t->ChangeCount(), 3);
    EXPECT_EQ(t->ApplyUpdates(0), 0);
    EXPECT_EQ(Linhas(), 3);

    // Out of bulk mode every post reaches the database at once again.
    t->Optimiza(false);
    EXPECT_FALSE(t->RetornarStatusOptimiza());
    t->Append();
    t->FieldByName("CODIGO")->SetAsInteger(4);
    t->FieldByName("NOME")->SetAsString("avulso");
    t->Post();
    EXPECT_EQ(Linhas(), 4);
    EXPECT_EQ(t->ChangeCount(), 0);
}

// A detail its own post leaves editing (here a designer's handler that edits again) stops
// the master's post with the detail named.
TEST_F(TBCargaFirebird, ADetailStillEditingAfterItsPostStopsTheMastersPost)
{
    TDialogosGravados dialogos;
    auto ped = NovaTabela("TBPed", "TPEDIDO");
    TDS fonte;
    fonte.SetDataSet(ped.get());
    auto item = NovaTabela("TBItem", "TPEDIDO_ITEM");
    // The two lists pair by position: COD_EMPRESA with COD_EMPRESA, and the order's CODIGO with
    // the item's COD_PEDIDO.
    item->SetMasterFields("COD_EMPRESA;CODIGO");
    item->SetIndexFieldNames("COD_EMPRESA;COD_PEDIDO");
    item->SetMasterSource(&fonte);
    ped->SetIndexFieldNames("COD_EMPRESA;CODIGO");
    ped->Open();
    item->Open();
    // Captured by reference, so the test can switch the handler off before it cleans up.
    bool reedita = true;
    item->AfterPost = [&reedita](TDataSet* d) {
        if (reedita)
            d->Edit();
    };
    ped->Novo();
    ped->FieldByName("COD_EMPRESA")->SetAsInteger(1);
    item->Novo();
    // The item is left in insert state on purpose: the master's post has to post it first, and the
    // handler then puts it back into edit.
    item->FieldByName("PRODUTO")->SetAsString("PINO");
    try {
        ped->Post();
        ADD_FAILURE() << "posted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Erro ao gravar tabela filho \rTabela: TPEDIDO_ITEM\rTB: TBItem");
    }
    // The refused post leaves the master in insert with its values, so the user could correct and
    // retry.
    EXPECT_EQ(ped->State(), dsInsert);
    reedita = false;
    // The detail is cancelled before its master, and then any change still pending is dropped.
    item->Cancel();
    ped->Cancel();
    ped->CancelUpdates();
}

} // namespace
