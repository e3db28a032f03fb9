// The statements of the one-row step and of the lookup fill on SQL Server, through the
// recording driver.
#include "tests/Framework/data/TBSqlServerSupport.h"

using namespace testsupport;

namespace {

// Gives Linhas the field type of each column in the prepared answers. It has to agree with the
// types that SetUp writes in the dictionary entry.
TFieldType TipoDe(const QString& coluna)
{
    return coluna == "NOME" ? ftString : ftInteger;
}

class TBPesquisaSqlServer : public TSuiteSqlServerGravada
{
protected:
    void SetUp() override
    {
        TSTabela t;
        t.NomeTabela = "TLOJA";
        t.IndicePrimario = "COD_EMPRESA;CODIGO";
        for (const char* n : {"COD_EMPRESA", "CODIGO", "COD_CIDADE", "NOME"}) {
            TSatrib a;
            a.Campo = n;
            a.Tipo = QString(n) == "NOME" ? "ftString" : "ftInteger";
            // COD_E matches COD_EMPRESA but not COD_CIDADE, so the key fields are the two named in
            // IndicePrimario.
            a.Chave = QString(n).startsWith("COD_E") || QString(n) == "CODIGO";
            a.Tamanho = a.Tipo == "ftString" ? 60 : 0;
            // NOME is filled from TCIDADE.NOME, where TCIDADE.CODIGO equals the row's COD_CIDADE.
            if (a.Campo == "NOME") {
                a.TabelaLookup = "TCIDADE";
                a.RetornoCampoLookup = "NOME";
                a.CamposLookup = {TSLookupSAtrib{"COD_CIDADE", "CODIGO"}};
            }
            t.Campos.push_back(a);
        }
        Conecta(t);
        if (HasFatalFailure())
            return;
        // The row arrives with "velho" as its name, so reading CAMPINAS later proves that the
        // lookup replaced it.
        Rec().AnswerWhen("Select * from TLOJA", TRecordingConnection::TAnswer::Rows(Linhas(
                                                    {"COD_EMPRESA", "CODIGO", "COD_CIDADE", "NOME"}, {{1, 10, 2, "velho"}}, TipoDe)));
        // The two blanks after "from" are those of the generated statement, and the fragment must
        // match them.
        Rec().AnswerWhen("from  TCIDADE", TRecordingConnection::TAnswer::Rows(Linhas({"NOME"}, {{"CAMPINAS"}}, TipoDe)));
        // Drops what was recorded while connecting.
        Rec().ClearCalls();
    }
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
    EXPECT_TRUE(TextosConsultas().contains("select TCIDADE.NOME from  TCIDADE with (nolock) where TCIDADE.CODIGO = :COD_CIDADE"))
        << TextosConsultas().join("\n").toStdString();

    Rec().ClearCalls();
    // The step takes two statements: descending order with top 1 gives the nearest code below 10,
    // here 9, and then the table is read again on that code.
    Rec().AnswerWhen("select top 1", TRecordingConnection::TAnswer::Rows(Linhas({"CODIGO"}, {{9}}, TipoDe)));
    t.TB_Anterior(false, "CODIGO");
    const QStringList q = TextosConsultas();
    ASSERT_GE(q.size(), 2);
    EXPECT_EQ(q[0], "select top 1 CODIGO from TLOJA where CODIGO < '10' order by CODIGO desc");
    EXPECT_EQ(q[1], "Select * from TLOJA where CODIGO= '9'");
}

} // namespace
