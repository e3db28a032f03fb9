// Lookup fields, stored lookup copies and the referencing-record check on Firebird embedded.
#include "tests/Framework/data/TBSuiteFirebird.h"
#include "platform/dataset/Restore.h"

#include <algorithm>

using namespace testsupport;

namespace {

// Stores (TLOJA) whose state name and region come from TUF through one link and whose
// city name comes from TCIDADE; the state name is a copy kept up to date.
class TBLookupFirebird : public TSuiteFirebird<TBLookupFirebird>
{
protected:
    // Statements run in order: tables, dictionary entries, links, then data. NOME_UF and REGIAO_UF
    // share the link UF to SIGLA, and only NOME_UF has ATUALIZA_LOOKUP 1. The stores are saved
    // with 'antigo' as state name, a value TUF never holds, so a stored copy can be told from a
    // looked-up one. The doubled apostrophe puts a quote into one state's name.
    static void SetUpTestSuite()
    {
        PreparaBanco({
            "create table TUF (SIGLA varchar(2) not null, NOME varchar(60), REGIAO varchar(30), constraint PK_TUF primary key (SIGLA))",
            "create table TLOJA (COD_EMPRESA integer not null, CODIGO integer not null, UF varchar(2), NOME_UF varchar(60), "
            "REGIAO_UF varchar(30), COD_CIDADE integer, NOME_CID varchar(60), constraint PK_TLOJA primary key (COD_EMPRESA, CODIGO))",
            "insert into SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO, COD_MODULO) values ('TUF', 'TUF', 1, 1)",
            "insert into SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO, COD_MODULO) values ('TLOJA', 'TLOJA', 1, 1)",
            "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL) values ('TUF', 1, 'SIGLA', 'Sigla', 'ftString', 2, 1, 1)",
            "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL) values ('TUF', 2, 'NOME', 'Nome', 'ftString', 60, 0, 1)",
            "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL) values ('TUF', 3, 'REGIAO', 'Região', 'ftString', 30, 0, 1)",
            "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL) values ('TLOJA', 1, 'COD_EMPRESA', 'Empresa', 'ftInteger', 0, 1, 1)",
            "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL) values ('TLOJA', 2, 'CODIGO', 'Código', 'ftInteger', 0, 1, 1)",
            "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL) values ('TLOJA', 3, 'UF', 'UF', 'ftString', 2, 0, 1)",
            "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL, LOOKUP_ARQUIVO, LOOKUP_CP_RETORNO, ATUALIZA_LOOKUP) values ('TLOJA', 4, 'NOME_UF', 'Estado', 'ftString', 60, 0, 1, 'TUF', 'NOME', 1)",
            "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL, LOOKUP_ARQUIVO, LOOKUP_CP_RETORNO, ATUALIZA_LOOKUP) values ('TLOJA', 5, 'REGIAO_UF', 'Região', 'ftString', 30, 0, 1, 'TUF', 'REGIAO', 0)",
            "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL) values ('TLOJA', 6, 'COD_CIDADE', 'Cidade', 'ftInteger', 0, 0, 1)",
            "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL, LOOKUP_ARQUIVO, LOOKUP_CP_RETORNO, ATUALIZA_LOOKUP) values ('TLOJA', 7, 'NOME_CID', 'Nome da cidade', 'ftString', 60, 0, 1, 'TCIDADE', 'NOME', 0)",
            "insert into SLOOKUP (ARQUIVO, CAMPO, CAMPOPAI, CAMPOFILHO) values ('TLOJA', 'NOME_UF', 'UF', 'SIGLA')",
            "insert into SLOOKUP (ARQUIVO, CAMPO, CAMPOPAI, CAMPOFILHO) values ('TLOJA', 'REGIAO_UF', 'UF', 'SIGLA')",
            "insert into SLOOKUP (ARQUIVO, CAMPO, CAMPOPAI, CAMPOFILHO) values ('TLOJA', 'NOME_CID', 'COD_CIDADE', 'CODIGO')",
            "insert into TUF values ('SP', 'SÃO PAULO', 'Sudeste')",
            "insert into TUF values ('RS', 'RIO GRANDE D''OESTE', 'Sul')",
            "insert into TUF values ('MG', 'MINAS', 'Sudeste')",
            "insert into TLOJA (COD_EMPRESA, CODIGO, UF, NOME_UF, COD_CIDADE) values (1, 1, 'SP', 'antigo', 2)",
            "insert into TLOJA (COD_EMPRESA, CODIGO, UF, NOME_UF, COD_CIDADE) values (2, 5, 'SP', 'antigo', 1)",
        });
    }
    void SetUp() override
    {
        TSuiteFirebird::SetUp();
        // The lookup groups are made from the dictionary, so the tests mean nothing if TLOJA was
        // not loaded with it.
        ASSERT_GE(con.PosTabela("TLOJA"), 0);
    }

    // The first-open rule is not switched on here, so Open brings the rows. The order makes store
    // 1 of company 1 the first record; tests on TUF replace it, since that table has neither
    // column.
    std::unique_ptr<TTB> Tabela(const QString& nome, const QString& tabela)
    {
        auto t = NovaTabela(nome, tabela);
        t->SetIndexFieldNames("COD_EMPRESA;CODIGO");
        return t;
    }
    // Counts the logged statements that begin with the given text. Tests clear the log right
    // before the step they measure, or earlier statements would be counted too.
    int Contados(const QString& inicio) const
    {
        int n = 0;
        for (const QString& s : *fab.Log)
            n += s.startsWith(inicio) ? 1 : 0;
        return n;
    }
};

// Two columns in one select: fields that share a link are fetched together. The double blank after
// "from" is part of the text that is compared.
const QString SqlUF = QStringLiteral("select TUF.NOME,TUF.REGIAO from  TUF where TUF.SIGLA = :UF");
const QString SqlCidade = QStringLiteral("select TCIDADE.NOME from  TCIDADE where TCIDADE.CODIGO = :COD_CIDADE");

TEST_F(TBLookupFirebird, GroupsFillTheirFieldsWithOneStatementEach)
{
    auto t = Tabela("TBLoja", "TLOJA");
    fab.Log->clear();
    t->Open();
    ASSERT_EQ(t->RecordCount(), 2);
    // Three lookup fields make two groups, because the state's name and region go through the same
    // link and the city has its own.
    EXPECT_EQ(t->LookupDefinicoes()->RecordCount(), 2);
    // The linking field carries the number of its group in Tag, counted from 1; that is how a
    // change of the field leads to the group to refill.
    EXPECT_EQ(t->FieldByName("UF")->Tag(), 1);
    EXPECT_EQ(t->FieldByName("COD_CIDADE")->Tag(), 2);
    // The looked-up name hides the stored 'antigo' while the table is open.
    EXPECT_EQ(t->FieldByName("NOME_UF")->AsString(), U("SÃO PAULO"));
    EXPECT_EQ(t->FieldByName("REGIAO_UF")->AsString(), "Sudeste");
    EXPECT_EQ(t->FieldByName("NOME_CID")->AsString(), "CAMPINAS");
    EXPECT_EQ(Contados(SqlUF), 2); // one per record for both fields
    EXPECT_EQ(Contados(SqlCidade), 2);
    // Filling lookups on open must not mark records as changed, or merely reading the table would
    // leave updates to send.
    EXPECT_EQ(t->ChangeCount(), 0);
    EXPECT_FALSE(t->IsPreenchendoLookup());

    // A changed linking field refills only its own groups, at once.
    t->First();
    t->Edit();
    // Cleared after Edit, so the counts below belong to the change of UF alone: one statement for
    // the state's group and none for the city's.
    fab.Log->clear();
    t->FieldByName("UF")->SetAsString("RS");
    EXPECT_EQ(t->FieldByName("NOME_UF")->AsString(), "RIO GRANDE D'OESTE");
    EXPECT_EQ(t->FieldByName("REGIAO_UF")->AsString(), "Sul");
    EXPECT_EQ(Contados(SqlUF), 1);
    EXPECT_EQ(Contados(SqlCidade), 0);

    // Empty: a null parameter and empty values.
    t->FieldByName("UF")->SetAsString("");
    EXPECT_EQ(t->FieldByName("NOME_UF")->AsString(), "");
    EXPECT_EQ(t->FieldByName("REGIAO_UF")->AsString(), "");
    t->Cancel();

    // No fill while it is switched off.
    t->SetProp_IgnoraCalcFields(true);
    fab.Log->clear();
    t->Close();
    t->Open();
    // Both ways to a fill are tried with the switch on, the reopen and a change of UF. MG exists
    // in TUF, so a fill would have sent a statement.
    t->Edit();
    t->FieldByName("UF")->SetAsString("MG");
    t->Cancel();
    EXPECT_EQ(Contados(SqlUF), 0);
    EXPECT_EQ(t->FieldByName("NOME_UF")->AsString(), "antigo"); // the stored copy
}

TEST_F(TBLookupFirebird, GroupRowsKeepTheirLastColumnAndGoWithTheirFields)
{
    auto t = Tabela("TBLoja", "TLOJA");
    t->Open();
    TMemTable* grupos = t->LookupDefinicoes();
    ASSERT_EQ(grupos->RecordCount(), 2);
    // The first group is the state's.
    grupos->SetRecNo(1);
    // XCamposRetorno gathers the columns to fetch and XCamposPreencher the fields to fill, matched
    // by position: TUF.NOME goes to NOME_UF, TUF.REGIAO to REGIAO_UF. XRetorno holds just the
    // column added last.
    EXPECT_EQ(grupos->FieldByName("XCamposRetorno")->AsString(), "TUF.NOME;TUF.REGIAO");
    EXPECT_EQ(grupos->FieldByName("XRetorno")->AsString(), "TUF.REGIAO");
    EXPECT_EQ(grupos->FieldByName("XCamposPreencher")->AsString(), "NOME_UF;REGIAO_UF");

    // Made again without the lookup fields: nothing of the old groups is filled.
    t->SetProp_CamposSlq("COD_EMPRESA,CODIGO,UF");
    ASSERT_EQ(t->FindField("NOME_UF"), nullptr);
    // The pointer taken earlier is still used: the group table is emptied, not replaced.
    EXPECT_EQ(grupos->RecordCount(), 0);
    t->Edit();
    fab.Log->clear();
    // Asks for the fill directly. The prefixes below are shorter than SqlUF and SqlCidade, so a
    // statement with other columns would be noticed as well.
    t->DoOnCalcFields_validate(0);
    t->Cancel();
    EXPECT_EQ(Contados("select TUF."), 0);
    EXPECT_EQ(Contados("select TCIDADE."), 0);
}

TEST_F(TBLookupFirebird, StoredCopiesFollowTheLookedUpRecord)
{
    auto uf = Tabela("TBUf", "TUF");
    uf->SetIndexFieldNames("SIGLA");
    uf->Open();
    ASSERT_TRUE(uf->Locate("SIGLA", Variant("SP")));
    uf->Edit();
    // The apostrophe in the new name has to get through the update of the copies as data, not end
    // the literal early.
    uf->FieldByName("NOME")->SetAsString(U("SÃO PAULO D'OESTE"));
    uf->Post();
    uf->ApplyUpdates(0);
    // Works from the record the table stands on, which is why the state is located first. It must
    // also end its own transaction.
    uf->AtualizaLookupFisicoRegistroPosicionado();
    EXPECT_FALSE(con.InTransaction());
    // Both stores in SP are expected, one of company 1 and one of company 2: the copies are found
    // by the link, not by company.
    EXPECT_EQ(Escalar("select count(*) from TLOJA where UF = 'SP' and NOME_UF = 'SÃO PAULO D''OESTE'").AsInteger(), 2);

    // One record of the referencing table, from its key.
    con.SqlConnection().Execute(QString::fromUtf8("update TUF set NOME = 'SÃO PAULO', REGIAO = 'Sudeste ''SE''' where SIGLA = 'SP'"));
    // Key columns and values pair up by position, so "1;1" is company 1, store 1.
    uf->AtualizaLookupFisico("TLOJA", "COD_EMPRESA;CODIGO", "1;1");
    EXPECT_EQ(Escalar("select NOME_UF from TLOJA where CODIGO = 1").AsString(), U("SÃO PAULO"));
    // For a single record REGIAO_UF is written too, although its ATUALIZA_LOOKUP is 0.
    EXPECT_EQ(Escalar("select REGIAO_UF from TLOJA where CODIGO = 1").AsString(), "Sudeste 'SE'");
    // The store not named in the key keeps the name from the first half of the test.
    EXPECT_EQ(Escalar("select NOME_UF from TLOJA where CODIGO = 5").AsString(), U("SÃO PAULO D'OESTE"));
    // Other tests expect the region as SetUpTestSuite stored it.
    con.SqlConnection().Execute("update TUF set REGIAO = 'Sudeste' where SIGLA = 'SP'");
}

TEST_F(TBLookupFirebird, ReferencingRecordsAreFoundBeforeADelete)
{
    auto uf = Tabela("TBUf", "TUF");
    uf->SetIndexFieldNames("SIGLA");
    uf->Open();
    // Starts with a text so that the calls are seen to replace it: first by the name of the
    // referencing table, then by nothing when no record refers to the state.
    QString msg = "antes";
    ASSERT_TRUE(uf->Locate("SIGLA", Variant("SP")));
    EXPECT_TRUE(uf->TemRestricaoIntegridade(msg));
    EXPECT_EQ(msg, "TLOJA"); // once, though two of its fields refer to the state
    ASSERT_TRUE(uf->Locate("SIGLA", Variant("MG")));
    // No store is in MG, so the state is free and the earlier "TLOJA" must be cleared from the
    // message.
    EXPECT_FALSE(uf->TemRestricaoIntegridade(msg));
    EXPECT_EQ(msg, "");

    // A count that fails is shown and the call fails.
    con.SqlConnection().Execute("insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, LOOKUP_ARQUIVO) values ('TFANTASMA', 1, 'UF', 'TUF')");
    con.SqlConnection().Execute("insert into SLOOKUP (ARQUIVO, CAMPO, CAMPOPAI, CAMPOFILHO) values ('TFANTASMA', 'UF', 'UF', 'SIGLA')");
    // Records the dialogs so that the test can read their texts.
    TDialogosGravados dialogos;
    EXPECT_THROW(uf->TemRestricaoIntegridade(msg), Exception);
    ASSERT_EQ(dialogos->Messages().size(), 1u);
    // Only the start is compared, because the database's own error text follows the last \r. In
    // the join CAMPOFILHO belongs to the looked-up table T0 and CAMPOPAI to the referencing table
    // T1.
    EXPECT_TRUE(dialogos->Messages()[0].text.startsWith(
        "Erro na função Tb.TemRestricaoIntegridade \rSelect count(*) as total from TUF T0,TFANTASMA T1 where "
        "T0.SIGLA = T1.UF and T0.SIGLA='MG'\r"))
        << dialogos->Messages()[0].text.toStdString();
    // Left in place, these rows would make the check fail for each later test that asks about TUF.
    con.SqlConnection().Execute("delete from SATRIB where ARQUIVO = 'TFANTASMA'");
    con.SqlConnection().Execute("delete from SLOOKUP where ARQUIVO = 'TFANTASMA'");
}

// A referencing field with no linking pairs would count every row of its table; one whose
// pair is no identifier would change the statement. Both stop the check, naming the row.
TEST_F(TBLookupFirebird, ReferencesWithoutUsableLinksStopTheCheck)
{
    auto uf = Tabela("TBUf", "TUF");
    uf->SetIndexFieldNames("SIGLA");
    uf->Open();
    ASSERT_TRUE(uf->Locate("SIGLA", Variant("MG")));
    QString msg;
    // Runs when the test is left, also through a failed ASSERT. It is set up before the first
    // insert, and deleting a row that was never added does no harm.
    TRestore limpa([&] {
        con.SqlConnection().Execute("delete from SATRIB where ARQUIVO = 'TLOJA' and NOME = 'UF_SOLTA'");
        con.SqlConnection().Execute("delete from SLOOKUP where ARQUIVO = 'TLOJA' and CAMPO = 'UF_SOLTA'");
    });
    con.SqlConnection().Execute(
        "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, LOOKUP_ARQUIVO) values ('TLOJA', 99, 'UF_SOLTA', 'TUF')");
    {
        // The inner block ends this recording before the second case starts.
        TDialogosGravados dialogos;
        EXPECT_THROW(uf->TemRestricaoIntegridade(msg), Exception);
        ASSERT_EQ(dialogos->Messages().size(), 1u);
        // The statement shown has no condition between T0 and T1, only the state's key, and the
        // last line names the table and field whose links are absent.
        EXPECT_EQ(dialogos->Messages()[0].text,
                  U("Erro na função Tb.TemRestricaoIntegridade \rSelect count(*) as total from TUF T0,TLOJA T1 where "
                    "T0.SIGLA='MG'\rSem campos de ligação em SLOOKUP para TLOJA.UF_SOLTA"));
    }

    // Now the field has a pair, but its CAMPOPAI is an expression. Put into the statement as it
    // stands, "or 1=1" would make the condition true for every row.
    con.SqlConnection().Execute(
        "insert into SLOOKUP (ARQUIVO, CAMPO, CAMPOPAI, CAMPOFILHO) values ('TLOJA', 'UF_SOLTA', 'UF or 1=1', 'SIGLA')");
    try {
        uf->TemRestricaoIntegridade(msg);
        // Reached only if the call returns; the message then shows which tables were counted. An
        // exception of a type not derived from EArgumentException is not caught here and fails the
        // test too.
        ADD_FAILURE() << "counted: " << msg.toStdString();
    } catch (const EArgumentException& e) {
        EXPECT_TRUE(e.Message().contains("SLOOKUP SATRIB TLOJA.UF_SOLTA")) << e.Message().toStdString();
    }
}

// A posted change of a copied value reaches the stored copies with the post itself.
TEST_F(TBLookupFirebird, APostedChangeUpdatesTheStoredCopies)
{
    // The only store in MG, with a company number of its own, so it can be removed without
    // touching the rows other tests share.
    con.SqlConnection().Execute("insert into TLOJA (COD_EMPRESA, CODIGO, UF, NOME_UF) values (3, 9, 'MG', 'velho')");
    TRestore limpa([&] {
        con.SqlConnection().Execute("delete from TLOJA where COD_EMPRESA = 3");
        con.SqlConnection().Execute("update TUF set NOME = 'MINAS' where SIGLA = 'MG'");
    });
    // Read now instead of written as a constant, because another test may already have refreshed
    // this store's copy.
    const QString outroEstado = Escalar("select NOME_UF from TLOJA where COD_EMPRESA = 1").AsString();
    auto uf = Tabela("TBUf", "TUF");
    uf->SetIndexFieldNames("SIGLA");
    uf->Open();
    ASSERT_TRUE(uf->Locate("SIGLA", Variant("MG")));
    TDialogosGravados dialogos;
    uf->Edit();
    uf->FieldByName("NOME")->SetAsString("MINAS GERAIS");
    // There is no ApplyUpdates after it: the checks below expect the new name in TUF and in the
    // store's copy from Post alone.
    uf->Post();
    const std::vector<QString> trilha = dialogos->Trace();
    // The trace may hold other entries, so the wait message is searched for and not expected at a
    // fixed place.
    EXPECT_TRUE(std::any_of(trilha.begin(), trilha.end(), [](const QString& l) {
        return l.startsWith("WaitShown Atualizando campos relacionados (lookup). Aguarde");
    }));
    EXPECT_FALSE(con.InTransaction());
    EXPECT_EQ(Escalar("select NOME from TUF where SIGLA = 'MG'").AsString(), "MINAS GERAIS");
    EXPECT_EQ(Escalar("select NOME_UF from TLOJA where COD_EMPRESA = 3").AsString(), "MINAS GERAIS");
    EXPECT_EQ(Escalar("select NOME_UF from TLOJA where COD_EMPRESA = 1").AsString(), outroEstado) << "another state's store";
}

// A copy that cannot be written does not stop the post nor the other copies; a
// development machine shows why.
TEST_F(TBLookupFirebird, ACopyThatCannotBeWrittenIsShownOnADevelopmentMachine)
{
    con.SqlConnection().Execute("insert into TLOJA (COD_EMPRESA, CODIGO, UF, NOME_UF) values (3, 9, 'MG', 'velho')");
    // The dictionary names a copy, NOME_SUMIDO, for which TLOJA has no column, so its update fails
    // while the one for NOME_UF can succeed.
    con.SqlConnection().Execute("insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, TIPO, LOOKUP_ARQUIVO, LOOKUP_CP_RETORNO, "
                                "ATUALIZA_LOOKUP) values ('TLOJA', 98, 'NOME_SUMIDO', 'ftString', 'TUF', 'NOME', 1)");
    con.SqlConnection().Execute("insert into SLOOKUP (ARQUIVO, CAMPO, CAMPOPAI, CAMPOFILHO) values ('TLOJA', 'NOME_SUMIDO', 'UF', 'SIGLA')");
    // The variable belongs to the whole process, so its value is kept and put back by the clean-up
    // below; other tests would otherwise run as on a development machine.
    const QByteArray antes = qgetenv("ZEQ_DESENVOLVIMENTO");
    qputenv("ZEQ_DESENVOLVIMENTO", "1");
    TRestore limpa([&] {
        qputenv("ZEQ_DESENVOLVIMENTO", antes);
        con.SqlConnection().Execute("delete from SATRIB where ARQUIVO = 'TLOJA' and NOME = 'NOME_SUMIDO'");
        con.SqlConnection().Execute("delete from SLOOKUP where ARQUIVO = 'TLOJA' and CAMPO = 'NOME_SUMIDO'");
        con.SqlConnection().Execute("delete from TLOJA where COD_EMPRESA = 3");
        con.SqlConnection().Execute("update TUF set NOME = 'MINAS' where SIGLA = 'MG'");
    });
    auto uf = Tabela("TBUf", "TUF");
    uf->SetIndexFieldNames("SIGLA");
    uf->Open();
    ASSERT_TRUE(uf->Locate("SIGLA", Variant("MG")));
    TDialogosGravados dialogos;
    uf->Edit();
    uf->FieldByName("NOME")->SetAsString("GERAIS");
    uf->Post();
    EXPECT_EQ(Escalar("select NOME from TUF where SIGLA = 'MG'").AsString(), "GERAIS");
    // The good copy is written although the other one fails in the same post.
    EXPECT_EQ(Escalar("select NOME_UF from TLOJA where COD_EMPRESA = 3").AsString(), "GERAIS");
    // One dialog for the one failing copy; NOME_UF must not raise any.
    ASSERT_EQ(dialogos->Messages().size(), 1u);
    EXPECT_TRUE(dialogos->Messages()[0].text.startsWith("Erro ao atualizar o lookup \"NOME_SUMIDO\" da tabela \"TLOJA\"\n\n"))
        << dialogos->Messages()[0].text.toStdString();
    // The name is searched without regard to case, so the test does not depend on how the database
    // writes it.
    EXPECT_TRUE(dialogos->Messages()[0].text.contains("NOME_SUMIDO", Qt::CaseInsensitive));
}

} // namespace
