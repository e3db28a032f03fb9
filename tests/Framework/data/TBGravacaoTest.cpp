// Numbering and history statements on SQL Server, through the recording driver, to the letter.
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "tests/Framework/data/TBSqlServerSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace testsupport;
using Kind = TRecordingConnection::TCallKind;

namespace {

// A dictionary table keyed by company and code.
TSTabela TabelaComEmpresa(const QString& nome)
{
    TSTabela t;
    t.NomeTabela = nome;
    // Both columns are flagged as key and appear in the same order in IndicePrimario below, so the
    // flags and the index text must change together.
    for (const char* n : {"COD_EMPRESA", "CODIGO"}) {
        TSatrib a;
        a.Campo = n;
        a.Tipo = "ftInteger";
        a.Chave = true;
        t.Campos.push_back(a);
    }
    t.IndicePrimario = "COD_EMPRESA;CODIGO";
    return t;
}

// Runs a TTB over a recording connection, so the tests compare the SQL sent instead of data kept.
// Numbering opens a further connection through fab, while history statements go through principal.
class TBGravacaoSqlServer : public TSuiteSqlServerGravada
{
protected:
    void SetUp() override
    {
        Conecta(TabelaComEmpresa("TPEDIDO"));
        // A fatal assertion inside Conecta only leaves Conecta, so this check stops the setup
        // before it uses a connection that failed.
        if (HasFatalFailure())
            return;
        // Taken before any numbering runs, so it keeps pointing at the main connection after fab
        // makes another for the counter.
        principal = fab.Ultima;
        tb.SetName("TBPed");
        tb.SetConnection(&con);
        tb.SetTableName("TPEDIDO");
        tb.SetAutoIncremento("CODIGO");
    }
    // These are globals that outlive the fixture; left filled, the next test would start with this
    // one's dictionary and user.
    void TearDown() override
    {
        XTabelasSistema.clear();
        XUsuario.clear();
        XCodUsuario = 0;
    }

    // Reduces the recorded calls to their kinds, in call order, so that starts and commits can be
    // counted without looking at SQL text.
    static std::vector<Kind> Tipos(const TRecordingConnection& c)
    {
        std::vector<Kind> r;
        for (const auto& k : c.Calls())
            r.push_back(k.Kind);
        return r;
    }

    TRecordingConnection* principal = nullptr;
    TTB tb;
};

TEST_F(TBGravacaoSqlServer, CounterAdvancedThenReadOnItsOwnAttachment)
{
    // Set after SetUp, so it scripts the counter's connection and not the main one. The 8 returned
    // by Incremento is this canned VALOR, which shows that the number comes from the SELECT and is
    // not worked out by the client.
    fab.Prepara = [](TRecordingConnection& c) {
        TSqlResult linha;
        linha.Columns = {{"COD_EMPRESA", ftInteger}, {"TABELA", ftString}, {"VALOR", ftInteger}};
        linha.Rows = {{Variant(1), Variant("TPEDIDO"), Variant(8)}};
        c.AnswerWhen("SELECT * FROM TGENERAT", TRecordingConnection::TAnswer::Rows(linha));
    };
    con.StartTransaction(); // the caller's: numbering must leave it alone
    // Drops the StartTransaction just recorded; otherwise the empty check after Incremento could
    // not show that numbering sent nothing here.
    principal->ClearCalls();
    EXPECT_EQ(tb.Incremento(), 8);
    EXPECT_TRUE(principal->Calls().empty());
    EXPECT_TRUE(con.InTransaction());
    // One connection from SetUp plus one for the counter. It is fatal because the next line takes
    // the last entry as the counter's.
    ASSERT_EQ(fab.Todas.size(), 2u);
    const TRecordingConnection& contador = *fab.Todas.back();
    // The order matters: the UPDATE locks the counter row until the commit, so the SELECT reads
    // this caller's own number and two callers cannot draw the same one.
    EXPECT_EQ(contador.Statements(),
              (QStringList{"UPDATE TGENERAT SET VALOR = COALESCE(VALOR, 0) + 1 WHERE COD_EMPRESA = :COD_EMPRESA AND "
                           "TABELA = :TABELA",
                           "SELECT * FROM TGENERAT WHERE COD_EMPRESA = :COD_EMPRESA AND TABELA = :TABELA"}));
    const auto k = Tipos(contador);
    EXPECT_EQ(std::count(k.begin(), k.end(), Kind::StartTransaction), 1);
    EXPECT_EQ(std::count(k.begin(), k.end(), Kind::Commit), 1);
    const auto atualiza = std::find_if(contador.Calls().begin(), contador.Calls().end(),
                                       [](const auto& c) { return c.Kind == Kind::Execute; });
    ASSERT_NE(atualiza, contador.Calls().end());
    const TSqlParams& p = atualiza->Params;
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].Value.AsInteger(), 1);
    EXPECT_EQ(p[1].Value.AsString(), "TPEDIDO");
    con.Rollback();
}

TEST_F(TBGravacaoSqlServer, MissingCounterRowIsCreatedExceptForOtherCompaniesOfTPRO_PRO)
{
    // Zero rows affected is how a missing counter row shows. Incremento then inserts the row with
    // VALOR 1 and returns 1.
    fab.Prepara = [](TRecordingConnection& c) { c.AnswerWhen("UPDATE TGENERAT", TRecordingConnection::TAnswer::Affected(0)); };
    EXPECT_EQ(tb.Incremento(), 1);
    EXPECT_EQ(fab.Todas.back()->Statements().last(),
              "INSERT INTO TGENERAT (COD_EMPRESA,TABELA,VALOR) VALUES (:COD_EMPRESA, :TABELA, 1)");

    XTabelasSistema.push_back(TabelaComEmpresa("TPRO_PRO"));
    TSqlResult linha;
    linha.Columns = {{"COD_EMPRESA", ftInteger}, {"CODIGO", ftInteger}};
    // The open record belongs to company 2, which is what makes the first Incremento below return
    // 0.
    linha.Rows = {{Variant(2), Variant(5)}};
    principal->AnswerWhen("Select * from TPRO_PRO", TRecordingConnection::TAnswer::Rows(linha));
    TTB produto;
    produto.SetName("TBPro");
    produto.SetConnection(&con);
    produto.SetTableName("TPRO_PRO");
    produto.Open();
    ASSERT_EQ(produto.RecordCount(), 1);
    produto.SetAutoIncremento("CODIGO");
    int avisos = 0;
    // Counts notifications: still 0 after the refused number, then 1 once a number is really
    // given.
    produto.DepoisIncremento = [&](TTB*, int) { ++avisos; };
    EXPECT_EQ(produto.Incremento(), 0); // company 2: no row made
    EXPECT_FALSE(fab.Todas.back()->Statements().join(u'\n').contains("INSERT"));
    EXPECT_EQ(avisos, 0);
    // The record still says company 2; only this flag changes, and the same call now creates the
    // row and returns 1.
    produto.prop_IgnoraEmpresaIncremento = true; // company 1: created
    EXPECT_EQ(produto.Incremento(), 1);
    EXPECT_EQ(fab.Todas.back()->Statements().last(),
              "INSERT INTO TGENERAT (COD_EMPRESA,TABELA,VALOR) VALUES (:COD_EMPRESA, :TABELA, 1)");
    EXPECT_EQ(avisos, 1);
}

TEST_F(TBGravacaoSqlServer, HistoryRowInTheServersOwnForm)
{
    // Must be set before the call, since the history row takes its user name and code from these
    // globals, checked below as parameters 4 and 3.
    XUsuario = "ANA";
    XCodUsuario = 7;
    tb.RegistraHistoricoAlteracao(U("Alteração"), "TOTAL", "30", "45", U("ç"));
    // A count of one also shows that neither the setup nor the history call sent any other
    // statement on this connection.
    ASSERT_EQ(principal->Statements().size(), 1u);
    EXPECT_EQ(principal->Statements()[0],
              "INSERT INTO THISTORICO_ALTERACOES  ( ID,    TABELA_LINK,    TABELA_INDICE_PRIMARIO,     COD_USUARIO,     "
              "NOME_USUARIO,     DATA_ALTERACAO,     ALTERACAO,    CAMPO_ALTERADO,     INFO_ANTERIOR,     INFO_NOVA,    "
              "OBS) VALUES    (:ID,    :TABELA_LINK,    :TABELA_INDICE_PRIMARIO,    :COD_USUARIO,    :NOME_USUARIO,    "
              ":DATA_ALTERACAO,    :ALTERACAO,    :CAMPO_ALTERADO,    cast(:INFO_ANTERIOR as varbinary(max)),    "
              "cast(:INFO_NOVA as varbinary(max)),    cast(:OBS as varbinary(max)))");
    const auto& chamadas = principal->Calls();
    const auto it = std::find_if(chamadas.begin(), chamadas.end(), [](const auto& c) { return c.Kind == Kind::Execute; });
    ASSERT_NE(it, chamadas.end());
    const TSqlParams& p = it->Params;
    // One parameter for each column of the INSERT, in the same order, so index 3 is COD_USUARIO
    // and index 10 is OBS.
    ASSERT_EQ(p.size(), 11u);
    EXPECT_EQ(p[0].Value.AsString().size(), 15);
    EXPECT_EQ(p[1].Value.AsString(), "TPEDIDO");
    EXPECT_EQ(p[3].Value.AsInteger(), 7);
    EXPECT_EQ(p[3].DataType, ftInteger);
    EXPECT_EQ(p[4].Value.AsString(), "ANA");
    EXPECT_EQ(p[5].DataType, ftDateTime);
    EXPECT_EQ(p[10].Value.AsString(), U("ç")); // bound as text; the server casts it
    EXPECT_EQ(p[10].DataType, ftString);
    const auto k = Tipos(*principal);
    EXPECT_EQ(std::count(k.begin(), k.end(), Kind::Commit), 1); // its own transaction, committed

    // Without this the INSERT above would still be in the list, and the comparison with a single
    // delete would fail.
    principal->ClearCalls();
    tb.ApagaHistoricoAlteracao();
    EXPECT_EQ(principal->Statements(),
              QStringList{"delete from thistorico_alteracoes where tabela_link = :tabela_link and "
                          "tabela_indice_primario =:tabela_indice_primario"});
}

} // namespace
