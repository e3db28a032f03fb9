// A database error while rows are read, through the framework's reads on Firebird
// embedded: the connection's query, queries and tables opened whole or in packets,
// aggregates, a lookup and the dictionary each raise it; none ends the answer short.
#include "Framework/data/ZEQQuery.h"
#include "tests/Framework/data/TBSuiteFirebird.h"

#include <QDir>
#include <functional>

using namespace testsupport;

namespace {

const QString Prefixo = QStringLiteral("Erro ao ler o resultado da consulta: ");

// TFALHA: five rows whose third TXT is no number. TREF: a looked-up name that the
// database computes, failing for code 3. The dictionary's SATRIB gets a column that fails
// on its third row of a table once the session asks for it.
class FalhaLeitura : public TSuiteFirebird<FalhaLeitura>
{
protected:
    static void SetUpTestSuite()
    {
        PreparaBanco({
            "create table TFALHA (ID integer not null primary key, TXT varchar(10), COD_REF integer, NOME_REF varchar(20))",
            "create table TREF (CODIGO integer not null primary key, TXT varchar(10), "
            "NOME computed by (cast(cast(TXT as integer) as varchar(20))))",
            "alter table SATRIB add FALHA_LEITURA computed by (case when rdb$get_context('USER_SESSION', 'ZEQ_FALHA') = '1' "
            "and SEQUENCIA = 3 then 1/0 else 0 end)",
            "insert into SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO, COD_MODULO) values ('TFALHA', 'TFALHA', 1, 1)",
            "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL) values ('TFALHA', 1, 'ID', 'Id', 'ftInteger', 0, 1, 1)",
            "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL) values ('TFALHA', 2, 'TXT', 'Texto', 'ftString', 10, 0, 1)",
            "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL) values ('TFALHA', 3, 'COD_REF', 'Referência', 'ftInteger', 0, 0, 1)",
            "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL, LOOKUP_ARQUIVO, LOOKUP_CP_RETORNO, ATUALIZA_LOOKUP) values ('TFALHA', 4, 'NOME_REF', 'Nome', 'ftString', 20, 0, 1, 'TREF', 'NOME', 0)",
            "insert into SLOOKUP (ARQUIVO, CAMPO, CAMPOPAI, CAMPOFILHO) values ('TFALHA', 'NOME_REF', 'COD_REF', 'CODIGO')",
            "insert into TFALHA (ID, TXT, COD_REF) values (1, '1', 1)",
            "insert into TFALHA (ID, TXT, COD_REF) values (2, '2', 1)",
            "insert into TFALHA (ID, TXT, COD_REF) values (3, 'x', 1)",
            "insert into TFALHA (ID, TXT, COD_REF) values (4, '4', 1)",
            "insert into TFALHA (ID, TXT, COD_REF) values (5, '5', 1)",
            "insert into TREF (CODIGO, TXT) values (1, '1')",
            "insert into TREF (CODIGO, TXT) values (3, 'x')",
        });
    }

    // Raises the database's error with the prefix, whatever the road.
    void Falha(const std::function<void()>& leitura, const char* motivo)
    {
        try {
            leitura();
            ADD_FAILURE() << "the answer ended without an error";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().contains(Prefixo)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QLatin1String(motivo), Qt::CaseInsensitive)) << e.Message().toStdString();
        }
        EXPECT_FALSE(con.InTransaction());
    }
};

TEST_F(FalhaLeitura, EveryReadRoadRaisesTheDatabasesError)
{
    struct Condicao
    {
        const char* Where;
        const char* Motivo;
    };
    const Condicao condicoes[] = {
        {"1/0 = 1", "divide by zero"},
        {"cast(TXT as integer) > 0", "conversion error"}, // fails on the third row
    };
    struct Caminho
    {
        const char* Nome;
        std::function<void(const QString&)> Le;
    };
    const Caminho caminhos[] = {
        {"the connection's query",
         [&](const QString& w) { con.SqlConnection().Query(QStringLiteral("select ID from TFALHA where ") + w); }},
        {"the connection's scalar",
         [&](const QString& w) { con.ExecSQLScalar(QStringLiteral("select count(*) from TFALHA where ") + w); }},
        {"a query opened whole",
         [&](const QString& w) {
             TZEQQuery q;
             q.SetConnection(&con);
             q.SetCommandText(QStringLiteral("select ID, TXT from TFALHA where ") + w + QStringLiteral(" order by ID"));
             q.Open();
         }},
        {"a table opened whole",
         [&](const QString& w) {
             auto t = NovaTabela("TBFalha", "TFALHA");
             t->SetIndexFieldNames("ID");
             t->SetFilter(w);
             t->SetFiltered(true);
             t->Open();
         }},
        {"a table read in packets",
         [&](const QString& w) {
             auto t = NovaTabela("TBFalhaPacotes", "TFALHA");
             t->SetIndexFieldNames("ID");
             t->SetPacketRecords(2);
             t->SetFilter(w);
             t->SetFiltered(true);
             t->Open();
             while (!t->Eof())
                 t->Next();
         }},
        {"Contar", [&](const QString& w) { NovaTabela("TBContar", "TFALHA")->Contar(w, false, false); }},
        {"Maximo", [&](const QString& w) { NovaTabela("TBMaximo", "TFALHA")->Maximo("ID", w, false); }},
        // not the key itself: its index finds the smallest without reading the failing row
        {"Minimo", [&](const QString& w) { NovaTabela("TBMinimo", "TFALHA")->Minimo("ID + 0", w, false); }},
        {"Soma", [&](const QString& w) { NovaTabela("TBSoma", "TFALHA")->Soma("ID", w, false); }},
    };
    for (const Condicao& c : condicoes)
        for (const Caminho& caminho : caminhos) {
            SCOPED_TRACE(std::string(caminho.Nome) + ": " + c.Where);
            Falha([&] { caminho.Le(QString::fromUtf8(c.Where)); }, c.Motivo);
        }
    // The same reads without the failing rows answer in full.
    EXPECT_EQ(NovaTabela("TBContar", "TFALHA")->Contar("ID <> 3", false, false), 4);
    EXPECT_DOUBLE_EQ(NovaTabela("TBSoma", "TFALHA")->Soma("ID", "ID <> 3", false).AsDouble(), 12.0);
}

TEST_F(FalhaLeitura, ALookupThatCannotBeReadRaises)
{
    auto t = NovaTabela("TBFalhaLookup", "TFALHA");
    t->SetIndexFieldNames("ID");
    t->Open();
    ASSERT_EQ(t->RecordCount(), 5);
    t->First();
    t->Edit();
    t->FieldByName("COD_REF")->SetAsInteger(1);
    EXPECT_EQ(t->FieldByName("NOME_REF")->AsString(), "1");
    Falha([&] { t->FieldByName("COD_REF")->SetAsInteger(3); }, "conversion error");
    t->Cancel();
}

TEST_F(FalhaLeitura, ADictionaryThatCannotBeReadIsNotLoadedInPart)
{
    ASSERT_GE(con.PosTabela("TFALHA"), 0);
    con.SqlConnection().Query(QStringLiteral("select rdb$set_context('USER_SESSION', 'ZEQ_FALHA', '1') from rdb$database"));
    // read from the tables, not from the cache the connect wrote
    for (const QString& f : QDir(cache.path()).entryList({QStringLiteral("*.tsg")}, QDir::Files))
        ASSERT_TRUE(QFile::remove(QDir(cache.path()).filePath(f)));
    Falha([&] { con.AtualizaSAtrib(); }, "divide by zero");
    EXPECT_TRUE(XTabelasSistema.empty());

    con.SqlConnection().Query(QStringLiteral("select rdb$set_context('USER_SESSION', 'ZEQ_FALHA', null) from rdb$database"));
    con.AtualizaSAtrib();
    EXPECT_GE(con.PosCampo("TFALHA", "NOME_REF"), 0);
}

} // namespace
