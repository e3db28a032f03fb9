// The statements of the one-row step and of the lookup fill on SQL Server, through the
// recording driver.
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "tests/Framework/data/DataTestSupport.h"

#include <gtest/gtest.h>

using namespace testsupport;
using Kind = TRecordingConnection::TCallKind;

namespace {

TSqlResult Linhas(const QStringList& colunas, const std::vector<std::vector<Variant>>& linhas)
{
    TSqlResult r;
    for (const QString& c : colunas)
        r.Columns.push_back({c, c == "NOME" ? ftString : ftInteger, 60, 0, 0, false});
    r.Rows = linhas;
    return r;
}

class TBPesquisaSqlServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        XTabelasSistema.clear();
        TSTabela t;
        t.NomeTabela = "TLOJA";
        t.IndicePrimario = "COD_EMPRESA;CODIGO";
        for (const char* n : {"COD_EMPRESA", "CODIGO", "COD_CIDADE", "NOME"}) {
            TSatrib a;
            a.Campo = n;
            a.Tipo = QString(n) == "NOME" ? "ftString" : "ftInteger";
            a.Chave = QString(n).startsWith("COD_E") || QString(n) == "CODIGO";
            a.Tamanho = a.Tipo == "ftString" ? 60 : 0;
            if (a.Campo == "NOME") {
                a.TabelaLookup = "TCIDADE";
                a.RetornoCampoLookup = "NOME";
                a.CamposLookup = {TSLookupSAtrib{"COD_CIDADE", "CODIGO"}};
            }
            t.Campos.push_back(a);
        }
        XTabelasSistema.push_back(t);
        fab.Engine = TSqlEngine::SqlServer;
        con.SetDriverName("MSSQL");
        con.SetFabricaConexao(fab.Fabrica());
        con.SetProp_CarregarTabelasSistema(false);
        con.Open();
        ASSERT_TRUE(con.Connected());
        Rec().AnswerWhen("Select * from TLOJA", TRecordingConnection::TAnswer::Rows(Linhas(
                                                    {"COD_EMPRESA", "CODIGO", "COD_CIDADE", "NOME"}, {{1, 10, 2, "velho"}})));
        Rec().AnswerWhen("from  TCIDADE", TRecordingConnection::TAnswer::Rows(Linhas({"NOME"}, {{"CAMPINAS"}})));
        Rec().ClearCalls();
    }
    void TearDown() override { XTabelasSistema.clear(); }
    TRecordingConnection& Rec() { return *fab.Ultima; }
    QStringList Consultas()
    {
        QStringList l;
        for (const auto& c : Rec().Calls())
            if (c.Kind == Kind::Query)
                l << c.Sql;
        return l;
    }

    TFabricaGravadora fab;
    TQORConnection con;
};

TEST_F(TBPesquisaSqlServer, LookupReadsWithoutLocksAndStepAsksForTheTopRow)
{
    TTB t;
    t.SetName("TBLoja");
    t.SetConnection(&con);
    t.SetTableName("TLOJA");
    t.prop_TabelaVaziaPrimeiraExecucao = false;
    t.Open();
    EXPECT_EQ(t.FieldByName("NOME")->AsString(), "CAMPINAS");
    EXPECT_TRUE(Consultas().contains("select TCIDADE.NOME from  TCIDADE with (nolock) where TCIDADE.CODIGO = :COD_CIDADE"))
        << Consultas().join("\n").toStdString();

    Rec().ClearCalls();
    Rec().AnswerWhen("select top 1", TRecordingConnection::TAnswer::Rows(Linhas({"CODIGO"}, {{9}})));
    t.TB_Anterior(false, "CODIGO");
    const QStringList q = Consultas();
    ASSERT_GE(q.size(), 2);
    EXPECT_EQ(q[0], "select top 1 CODIGO from TLOJA where CODIGO < '10' order by CODIGO desc");
    EXPECT_EQ(q[1], "Select * from TLOJA where CODIGO= '9'");
}

} // namespace
