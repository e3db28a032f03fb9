// Table schema maintenance on Firebird embedded, with the guards that keep columns and rows.
#include "Framework/data/TB.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "tests/Framework/data/DataTestSupport.h"
#include "tests/Framework/fixtures/FixtureLoader.h"

#include <functional>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Dictionary rows of the tables these tests create, added to the fixture's dictionary.
const char* const DicionarioEsquema[] = {
    "insert into SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO, DESCRICAO_TABELA) values ('TESQUEMA', 'TESQUEMA', 1, 'Esquema')",
    "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL) "
    "values ('TESQUEMA', 1, 'CODIGO', 'Código', 'ftInteger', 0, 1, 1)",
    "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL) "
    "values ('TESQUEMA', 2, 'NOME', 'Nome', 'ftString', 10, 0, 1)",
    "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL, VALOR_PADRAO) "
    "values ('TESQUEMA', 3, 'AUTO', 'Autorização', 'ftInteger', 0, 0, 1, '5')",
    "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL) "
    "values ('TESQUEMA', 4, 'TOTAL', 'Total', 'ftAggregate', 0, 0, 1)",
    "insert into SINDSEC (ARQUIVO, NOME, TIPO) values ('TESQUEMA', 'IX_TESQUEMA_NOME', 1)",
    "insert into SINDSECA (ARQUIVO, NOME, CAMPO, SEQUENCIA) values ('TESQUEMA', 'IX_TESQUEMA_NOME', 'NOME', 1)",
    "insert into SINDSEC (ARQUIVO, NOME, TIPO) values ('TESQUEMA', 'IX_TESQUEMA_AUTO', 0)",
    "insert into SINDSECA (ARQUIVO, NOME, CAMPO, SEQUENCIA) values ('TESQUEMA', 'IX_TESQUEMA_AUTO', 'AUTO', 1)",
    // A table whose own number column is AUT_ and that has no field "auto".
    "insert into SARQUIVO (NOME_ARQUIVO, ARQUIVO, VERSAO, DESCRICAO_TABELA) values ('TNUMAUT', 'TNUMAUT', 1, 'Aut')",
    "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL) "
    "values ('TNUMAUT', 1, 'CODIGO', 'Código', 'ftInteger', 0, 1, 1)",
    "insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, DISCRIMINACAO, TIPO, TAMANHO, CHAVE_DE_PESQUISA, VISIVEL) "
    "values ('TNUMAUT', 2, 'AUT_', 'Número', 'ftInteger', 0, 0, 1)",
};

// Gives each test its own Firebird database, temporary folder and connection, with tb as the
// object whose schema methods are called. Members are destroyed in reverse order, so tb and con go
// before the factory, the folder and the database they use.
class TBEstruturaFirebird : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fb.IsValid()) << fb.Error().toStdString();
        // This list is global and outlives the fixture, so it is cleared here and again in
        // TearDown to keep one test's tables from reaching the next.
        XTabelasSistema.clear();
        // The folder for erroCria.sql is static state of TTB. TearDown resets it, because the
        // temporary folder disappears with the fixture.
        TTB::SetPastaErroCria(pasta.path());
        fab.Settings = fb.Settings();
        con.SetDriverName("FB");
        con.Params() = QStringList{"Database=" + fab.Settings.Database};
        con.SetFabricaConexao(fab.Fabrica());
        con.SetPastaCacheDicionario(pasta.path());
        con.Open();
        ASSERT_TRUE(con.Connected());
        // These rows go in after the connection is open, so a dictionary it has already loaded
        // lacks them. Tests that open such a table as a dataset reload the dictionary first.
        for (const char* sql : DicionarioEsquema)
            Executa(sql);
        tb.SetName("TBEsquema");
        tb.SetConnection(&con);
    }
    void TearDown() override
    {
        TTB::SetPastaErroCria(QString());
        XTabelasSistema.clear();
    }
    void Executa(const QString& sql) { con.SqlConnection().Execute(sql); }
    // Returns the columns in the order the database reports them; the tests compare that order
    // too.
    QStringList Colunas(const QString& tabela)
    {
        QStringList l;
        con.GetFieldNames({}, {}, tabela, {}, l);
        return l;
    }
    // Reads the first cell of the first row, so the query must return at least one row. It serves
    // for counts and for reading a single number column.
    qint64 Conta(const QString& sql) { return con.SqlConnection().Query(sql).Rows.at(0).at(0).AsInt64(); }

    FirebirdFixture fb;
    QTemporaryDir pasta;
    TFabricaFixa fab;
    TQORConnection con;
    TTB tb;
};

// Runs without a database, since the column text depends only on the arguments. Spaces count: the
// texts are compared exactly, including leading, doubled and trailing blanks.
TEST(TBCampoDefinicao, ColumnTextsByKind)
{
    struct Caso
    {
        TTipoBanco banco;
        const char* tipo;
        int obrigatorio;
        const char* tamanho;
        const char* padrao;
        const char* calculo;
        const char* esperado;
    };
    // Sizes "0" and " " both fall back to 150. A default is quoted with inner quotes doubled, so
    // D'X becomes 'D''X', and it is dropped when the column has a calculation ("5" with "X+1"
    // gives plain int) or, as here, for an Interbase date. Type names match in any case. A type or
    // database with no mapping gives an empty text, not an error.
    const Caso casos[] = {
        {tbSQLServer, "ftString", 0, "0", "", "", " varchar (150)"},
        {tbSQLServer, "ftString", 0, " ", "", "", " varchar (150)"},
        {tbInterbase, "ftString", 1, "20", "", "", " varchar (20) character set WIN1252 not null  collate PXW_INTL850"},
        {tbInterbase, "FTSTRING", 0, "20", "A", "", " varchar (20) character set WIN1252 default 'A' collate PXW_INTL850"},
        {tbSQLServer, "ftInteger", 0, "", "5", "", " int default '5'"},
        {tbSQLServer, "ftInteger", 0, "", "5", "X+1", " int "},
        {tbInterbase, "ftInteger", 1, "", "", "", " integer  not null "},
        {tbOracle, "ftAutoInc", 0, "", "", "", " number (9) "},
        {tbMySQL, "ftFloat", 0, "", "", "", " double "},
        {tbSQLServer, "ftSistemaFloatQuantidade", 0, "", "", "", " float  "},
        {tbInterbase, "ftDate", 0, "", "01/01/2020", "", " Date "},
        {tbOracle, "ftTime", 0, "", "", "", " TIMESTAMP  "},
        {tbSQLServer, "ftDateTime", 0, "", "", "", " datetime  "},
        {tbInterbase, "ftMemo", 0, "", "", "", " BLOB SUB_TYPE 0 SEGMENT SIZE 80 "},
        {tbSQLServer, "ftBlob", 0, "", "", "", " varbinary(max) "},
        {tbOracle, "ftString", 0, "3", "", "", " Nvarchar2 (3)"},
        {tbSQLServer, "ftString", 0, "3", "D'X", "", " varchar (3) default 'D''X'"},
        {tbSQLServer, "ftBCD", 0, "", "", "", ""},
        {tbODBC, "ftInteger", 0, "", "", "", ""},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(TTB::Campo(c.banco, c.tipo, c.obrigatorio, c.tamanho, c.padrao, c.calculo), QString(c.esperado))
            << c.tipo << " " << c.banco;
}

// Follows one table through its whole life, each stage building on the one before: create, refuse
// duplicate keys, index, align with a changed dictionary, remove the indexes, and copy the
// structure.
TEST_F(TBEstruturaFirebird, CreateAlignKeysAndIndexes)
{
    // The lower-case name still creates TESQUEMA.
    ASSERT_TRUE(tb.CriaTabela(&con, "tesquema", false));
    EXPECT_TRUE(tb.ExisteTabela(&con, "TESQUEMA"));
    // TOTAL is in the dictionary as ftAggregate, a value worked out over rows, so it gets no
    // column.
    EXPECT_EQ(Colunas("TESQUEMA"), QStringList({"CODIGO", "NOME", "AUTO"}));
    // The create statement is written to this file even though it succeeded, so the exact SQL can
    // be checked.
    QFile erro(pasta.filePath("erroCria.sql"));
    ASSERT_TRUE(erro.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(erro.readAll()),
              "Create Table TESQUEMA (\r\nCODIGO integer  not null ,\r\nNOME varchar (10) character set WIN1252 collate "
              "PXW_INTL850,\r\nAUTO integer default '5'\r\n )\r\n");
    // The dictionary row for CODIGO sets no required flag; being a search key is what makes the
    // column not null, as a primary key needs.
    EXPECT_EQ(Conta("select count(*) from rdb$relation_fields where rdb$relation_name = 'TESQUEMA' and "
                    "rdb$field_name = 'CODIGO' and rdb$null_flag = 1"),
              1);
    EXPECT_FALSE(tb.CriaTabela(&con, "TESQUEMA", false)); // exists: nothing done

    // Two equal keys block the primary key, with the values listed.
    Executa("insert into TESQUEMA (CODIGO, NOME) values (1, 'A')");
    // The insert is accepted because CriaTabela makes the columns only; the primary key is a
    // separate call.
    Executa("insert into TESQUEMA (CODIGO, NOME) values (1, 'A')");
    QString msg;
    EXPECT_FALSE(tb.CriaIndicePrimario(&con, "TESQUEMA", msg));
    EXPECT_EQ(msg, U("Registros encontrados abaixo estão duplicados, impossibilitando a criação da chave primária: CODIGO:1"));
    // The two rows share NOME 'A', so the unique index (TIPO 1) fails and is named in the result.
    // Both also got the default 5 in AUTO, which the non-unique index (TIPO 0) accepts: one
    // failure does not stop the other index from being made.
    EXPECT_EQ(tb.CriaIndiceSecundarios(&con, "TESQUEMA"), "Erro criando indice secundario UNIQUE IX_TESQUEMA_NOME do arquivo:TESQUEMA");
    EXPECT_FALSE(tb.verificaIndice("TESQUEMA", "IX_TESQUEMA_NOME"));
    EXPECT_TRUE(tb.verificaIndice("TESQUEMA", "IX_TESQUEMA_AUTO"));
    Executa("delete from TESQUEMA");
    Executa("insert into TESQUEMA (CODIGO, NOME) values (1, 'A')");
    EXPECT_TRUE(tb.CriaIndicePrimario(&con, "TESQUEMA", msg)) << msg.toStdString();
    EXPECT_TRUE(tb.ExisteIndicePrimario(&con, "TESQUEMA"));
    // Asking again when the key exists is a success, not an error.
    EXPECT_TRUE(tb.CriaIndicePrimario(&con, "TESQUEMA", msg));
    // An empty text means no failure. IX_TESQUEMA_AUTO is left from the first attempt and is not
    // reported.
    EXPECT_EQ(tb.CriaIndiceSecundarios(&con, "TESQUEMA"), "");
    EXPECT_TRUE(tb.verificaIndice("TESQUEMA", "IX_TESQUEMA_NOME"));

    // The dictionary gains a column, loses one; a user column stays.
    Executa("alter table TESQUEMA add U_MINHA integer");
    Executa("alter table TESQUEMA add VELHA integer");
    Executa("insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, TIPO, TAMANHO, CHAVE_DE_PESQUISA) values "
            "('TESQUEMA', 5, 'NOVA', 'ftString', 30, 0)");
    EXPECT_TRUE(tb.AtualizaTabela(&con, "TESQUEMA"));
    // VELHA is gone because the dictionary does not list it. U_MINHA is not listed either but
    // stays, and NOVA is added at the end.
    EXPECT_EQ(Colunas("TESQUEMA"), QStringList({"CODIGO", "NOME", "AUTO", "U_MINHA", "NOVA"}));

    // With true the primary key is removed along with the secondary indexes.
    tb.ApagaInidices(&con, "TESQUEMA", true);
    EXPECT_FALSE(tb.ExisteIndicePrimario(&con, "TESQUEMA"));
    EXPECT_FALSE(tb.verificaIndice("TESQUEMA", "IX_TESQUEMA_NOME"));
    EXPECT_FALSE(tb.verificaIndice("TESQUEMA", "IX_TESQUEMA_AUTO"));

    // The backup copy is a new table "B" + name with the dictionary's columns.
    EXPECT_TRUE(tb.CriaTabela(&con, "TESQUEMA", true));
    // U_MINHA is missing from the copy: the columns are taken from the dictionary, not from the
    // existing table. The call succeeds although TESQUEMA exists, because the name it creates is a
    // different one.
    EXPECT_EQ(Colunas("BTESQUEMA"), QStringList({"CODIGO", "NOME", "AUTO", "NOVA"}));
}

TEST_F(TBEstruturaFirebird, GuardsKeepDataWhenTheDictionaryFails)
{
    // No dictionary rows for the table: every column and row stays.
    Executa("create table TSOLTA (CODIGO integer, NOME varchar(10))");
    Executa("insert into TSOLTA values (1, 'A')");
    // Without this guard an empty dictionary would mean that no column belongs to the table, and
    // aligning would drop them all. The call returns false and changes nothing.
    EXPECT_FALSE(tb.AtualizaTabela(&con, "TSOLTA"));
    EXPECT_EQ(Colunas("TSOLTA"), QStringList({"CODIGO", "NOME"}));
    EXPECT_EQ(Conta("select count(*) from TSOLTA"), 1);

    // With no dictionary rows there is nothing to create from, and here the failure is an
    // exception, unlike the false returned for a table that already exists.
    try {
        tb.CriaTabela(&con, "TSOLTA2", false);
        FAIL() << "created";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), U("SAtrib da tabela TSOLTA2 não existe!"));
    }
    // Any framework exception will do here; what matters is the row count checked afterwards.
    try {
        tb.ReCriaTabela(&con, "TSOLTA");
        FAIL() << "recreated";
    } catch (const Exception&) {
    }
    EXPECT_EQ(Conta("select count(*) from TSOLTA"), 1);

    // A definition the database refuses: the old table stays with its rows.
    Executa("insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, TIPO, TAMANHO, CHAVE_DE_PESQUISA) values "
            "('TSOLTA', 1, 'CODIGO', 'ftInteger', 0, 1)");
    // CODIGO is now listed twice, and the database refuses a table with two columns of one name.
    Executa("insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, TIPO, TAMANHO, CHAVE_DE_PESQUISA) values "
            "('TSOLTA', 2, 'CODIGO', 'ftInteger', 0, 0)");
    EXPECT_THROW(tb.ReCriaTabela(&con, "TSOLTA"), Exception);
    // The row can only survive if the new definition is tried before the old table is dropped.
    EXPECT_EQ(Conta("select count(*) from TSOLTA"), 1);
    EXPECT_EQ(Colunas("TSOLTA"), QStringList({"CODIGO", "NOME"}));
}

// A dictionary row whose name is no identifier would change the statement: each stops
// with the row named and the table as it was.
TEST_F(TBEstruturaFirebird, NamesOfDictionaryRowsGoInOnlyAsIdentifiers)
{
    // Accepts only EArgumentException, with linha in its message. Another kind of exception
    // escapes and fails the test, so an error raised by the database itself does not pass for a
    // refusal of the name.
    const auto recusa = [](const std::function<void()>& operacao, const char* linha) {
        try {
            operacao();
            ADD_FAILURE() << "accepted: " << linha;
        } catch (const EArgumentException& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(linha))) << e.Message().toStdString();
        }
    };
    // Followed by its type, this name would read as two columns: "CODIGO integer, INJETADO
    // integer".
    Executa("insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, TIPO, TAMANHO, CHAVE_DE_PESQUISA) values "
            "('TRUIM', 1, 'CODIGO integer, INJETADO', 'ftInteger', 0, 0)");
    recusa([&] { tb.CriaTabela(&con, "TRUIM", false); }, "SATRIB TRUIM, sequência 1");
    EXPECT_FALSE(tb.ExisteTabela(&con, "TRUIM"));

    // Created while its dictionary rows are still good, so that the later steps have a real table
    // to leave unchanged.
    ASSERT_TRUE(tb.CriaTabela(&con, "TESQUEMA", false));
    Executa("insert into SATRIB (ARQUIVO, SEQUENCIA, NOME, TIPO, TAMANHO, CHAVE_DE_PESQUISA) values "
            "('TESQUEMA', 6, 'EXTRA integer, INJETADO', 'ftInteger', 0, 0)");
    recusa([&] { tb.AtualizaTabela(&con, "TESQUEMA"); }, "SATRIB TESQUEMA, sequência 6");
    EXPECT_EQ(Colunas("TESQUEMA"), QStringList({"CODIGO", "NOME", "AUTO"}));
    // Removed so that the next refusals come from the row each step spoils.
    Executa("delete from SATRIB where ARQUIVO = 'TESQUEMA' and SEQUENCIA = 6");

    // The closing parenthesis would end the index's column list early, and the dashes would turn
    // the rest of the statement into a comment.
    Executa("update SINDSECA set CAMPO = 'NOME) ; --' where NOME = 'IX_TESQUEMA_NOME'");
    recusa([&] { tb.CriaIndiceSecundarios(&con, "TESQUEMA"); }, "SINDSECA TESQUEMA.IX_TESQUEMA_NOME");
    Executa("update SINDSEC set NOME = 'IX_X ON TESQUEMA(AUTO) --' where NOME = 'IX_TESQUEMA_AUTO'");
    // Dropping is checked as well as creating, since the index name goes into that statement too.
    recusa([&] { tb.ApagaInidices(&con, "TESQUEMA", false); }, "SINDSEC TESQUEMA");
    EXPECT_FALSE(tb.verificaIndice("TESQUEMA", "IX_X"));

    Executa("update SATRIB set NOME = 'CODIGO) --' where ARQUIVO = 'TESQUEMA' and SEQUENCIA = 1");
    QString msg;
    // This method reports through its result and msg instead of throwing, so it does not go
    // through recusa.
    EXPECT_FALSE(tb.CriaIndicePrimario(&con, "TESQUEMA", msg));
    EXPECT_TRUE(msg.contains(U("SATRIB TESQUEMA, sequência 1"))) << msg.toStdString();
    EXPECT_FALSE(tb.ExisteIndicePrimario(&con, "TESQUEMA"));
}

// The dictionary's field AUTO is reached as aut_ in the open table, while the database column
// keeps the name AUTO. The test checks the mapping in both directions: 7 is read through the
// field, and 8 is written back.
TEST_F(TBEstruturaFirebird, AutoFieldBindsTheAutoColumn)
{
    ASSERT_TRUE(tb.CriaTabela(&con, "TESQUEMA", false));
    Executa("insert into TESQUEMA (CODIGO, NOME, AUTO) values (1, 'A', 7)");
    con.SetPastaCacheDicionario(pasta.filePath("novo")); // the cached dictionary predates TESQUEMA
    // Reloads after the cache folder has changed: the new folder holds no older copy, so the rows
    // added in SetUp are read from the database.
    con.AtualizaSAtrib();
    TTB t;
    t.SetName("TBAuto");
    t.SetConnection(&con);
    t.SetTableName("TESQUEMA");
    t.prop_TabelaVaziaPrimeiraExecucao = false;
    t.Open();
    ASSERT_NE(t.FindField("aut_"), nullptr);
    // The inner dataset must know the renamed field too, not just the table around it.
    ASSERT_NE(t.DataSet()->FindField("aut_"), nullptr);
    EXPECT_EQ(t.FieldByName("aut_")->AsInteger(), 7);
    t.Edit();
    t.FieldByName("aut_")->SetAsInteger(8);
    t.Post();
    EXPECT_EQ(t.ApplyUpdates(0), 0);
    // Read by SQL under the column's real name, which shows that the update was sent to AUTO and
    // not to a column called aut_.
    EXPECT_EQ(Conta("select AUTO from TESQUEMA where CODIGO = 1"), 8);
}

// Only the dictionary's field "auto" is renamed: a column really named AUT_ is saved as itself.
TEST_F(TBEstruturaFirebird, AColumnNamedAutUnderscoreIsWrittenToItself)
{
    // TNUMAUT has AUT_ as a dictionary field of its own and no AUTO, so a rename undone by name
    // alone would write to a column that does not exist.
    ASSERT_TRUE(tb.CriaTabela(&con, "TNUMAUT", false));
    Executa("insert into TNUMAUT (CODIGO, AUT_) values (1, 3)");
    con.SetPastaCacheDicionario(pasta.filePath("novo"));
    con.AtualizaSAtrib();
    TTB t;
    t.SetName("TBNumAut");
    t.SetConnection(&con);
    t.SetTableName("TNUMAUT");
    t.prop_TabelaVaziaPrimeiraExecucao = false;
    t.Open();
    ASSERT_NE(t.FindField("AUT_"), nullptr);
    EXPECT_EQ(t.FieldByName("AUT_")->AsInteger(), 3);
    t.Edit();
    t.FieldByName("AUT_")->SetAsInteger(4);
    t.Post();
    EXPECT_EQ(t.ApplyUpdates(0), 0);
    // The value goes from 3 to 4 in AUT_ itself.
    EXPECT_EQ(Conta("select AUT_ from TNUMAUT where CODIGO = 1"), 4);
}

// Another database created from this one's dictionary: the dictionary is read where the
// table lives, the statements run on the target, whatever an earlier run left there.
TEST_F(TBEstruturaFirebird, CreatesOnTheTargetFromItsOwnDictionary)
{
    // Declared before the connection that uses it, so it is destroyed after it.
    FirebirdTestDatabase vazio; // no dictionary tables at all
    ASSERT_TRUE(vazio.IsValid()) << vazio.Error().toStdString();
    TFabricaFixa fabAlvo;
    fabAlvo.Settings = vazio.Settings();
    TQORConnection alvo;
    alvo.SetDriverName("FB");
    alvo.Params() = QStringList{"Database=" + fabAlvo.Settings.Database};
    alvo.SetFabricaConexao(fabAlvo.Fabrica());
    // Set before opening, because this database has no system tables to load.
    alvo.SetProp_CarregarTabelasSistema(false);
    alvo.Open();
    ASSERT_TRUE(alvo.Connected());
    // The fixture's Colunas and Conta ask con; these two ask the target instead.
    auto colunas = [&](const QString& tabela) {
        QStringList l;
        alvo.GetFieldNames({}, {}, tabela, {}, l);
        return l;
    };
    auto conta = [&](const QString& sql) { return alvo.SqlConnection().Query(sql).Rows.at(0).at(0).AsInt64(); };

    // tb stays connected to con, where the dictionary is; the target is only passed as an
    // argument.
    ASSERT_TRUE(tb.CriaTabela(&alvo, "TESQUEMA", false));
    EXPECT_EQ(colunas("TESQUEMA"), QStringList({"CODIGO", "NOME", "AUTO"}));
    // The create must leave nothing behind on the dictionary's side.
    EXPECT_FALSE(tb.ExisteTabela(&con, "TESQUEMA"));

    // A scratch table left over: dropped, then the table is made anew from the dictionary.
    alvo.SqlConnection().Execute("create table ZRC_TESQUEMA (X integer)");
    // An extra column makes the result visible: if the table were left as it was, VELHA would
    // still be listed.
    alvo.SqlConnection().Execute("alter table TESQUEMA add VELHA integer");
    tb.ReCriaTabela(&alvo, "TESQUEMA");
    EXPECT_EQ(colunas("TESQUEMA"), QStringList({"CODIGO", "NOME", "AUTO"}));
    // ZRC_ plus the table name is the scratch table; it must be gone after a successful run as
    // well.
    EXPECT_FALSE(tb.ExisteTabela(&alvo, "ZRC_TESQUEMA"));

    // A table the database will not drop (a view stands on it) stays, and the caller hears it.
    alvo.SqlConnection().Execute("insert into TESQUEMA (CODIGO, NOME) values (1, 'A')");
    // Firebird refuses to drop a table that a view depends on, which makes the drop step fail on
    // purpose.
    alvo.SqlConnection().Execute("create view V_TESQUEMA as select CODIGO from TESQUEMA");
    try {
        tb.ReCriaTabela(&alvo, "TESQUEMA");
        FAIL() << "recreated";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith("Erro ao apagar tabela TESQUEMA")) << e.Message().toStdString();
    }
    // The row inserted just before is still there, so the failed drop cost no data.
    EXPECT_EQ(conta("select count(*) from TESQUEMA"), 1);
    alvo.Close();
}

} // namespace
