// The framework connection over a recording driver: the statements of each database kind
// and whose transaction ExecuteDirect uses.
#include "Framework/data/DriverConexao.h"
#include "Framework/data/QORConnection.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesLog.h"
#include "tests/Framework/data/DataTestSupport.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace testsupport;
using Kind = TRecordingConnection::TCallKind;

namespace {

// Checks which driver TQORConnection picks, the exact SQL it sends and where its transactions
// begin and end. The ConexaoGravada fixture gives con_ a factory of recording connections; a test
// chooses engine and alias kind, acts through con_ and compares the recorded calls. Answers needed
// while Open runs go through fab_.Prepara, because the recorder does not exist until the factory
// is called. Answers for later steps are queued on Rec(). Spacing inside the statements counts, so
// a change to the SQL text has to be made here as well.
TSqlResult UmValor(const Variant& v)
{
    TSqlResult r;
    r.Columns.push_back({"valor", ftString, 0, 0, 0, false});
    // There is one row even when v is null, which is different from an empty TSqlResult with no
    // row at all.
    r.Rows.push_back({v});
    return r;
}

// One call as text, for order checks: "Start", "Commit", "Rollback", or the statement.
QStringList Traco(const TRecordingConnection& c)
{
    QStringList t;
    for (const auto& call : c.Calls()) {
        switch (call.Kind) {
        case Kind::StartTransaction: t << "Start"; break;
        case Kind::Commit: t << "Commit"; break;
        case Kind::Rollback: t << "Rollback"; break;
        case Kind::Query:
        case Kind::Execute: t << call.Sql; break;
        // Other recorded kinds leave no trace, so the lists hold just statements and transaction
        // limits.
        default: break;
        }
    }
    return t;
}

// A connection on the recording driver, its alias in a temp alias file.
class ConexaoGravada : public ::testing::Test
{
protected:
    // Prepares con_ but does not open it, because each test first chooses the kind and what the
    // recorder will answer.
    void SetUp() override
    {
        XTabelasSistema.clear();
        XUsuario = "ana";
        GravaArquivo(dir_.path() + "/ZEQ.ini", "");
        con_.SetName("Conexao1");
        con_.SetLocalAlias({dir_.path(), dir_.path() + "/opt"});
        con_.SetFabricaConexao(fab_.Fabrica());
        // Keeps the dictionary queries out of the recorded statements; a test that needs them
        // switches the loading on again.
        con_.SetProp_CarregarTabelasSistema(false);
    }
    void TearDown() override { XUsuario.clear(); }

    // Adds the alias and also selects it, so the last call decides what the next Open uses.
    void Alias(const QString& nome, TTipoBanco tipo)
    {
        TAlias a;
        a.Alias = nome;
        a.TipoBanco = tipo;
        a.HostName = "srv";
        a.DataBase = "ZEQ";
        a.UserName = "sa";
        a.Password = "s3nh4";
        con_.AdicionaAlias(a, false);
        con_.SetProp_Alias(nome);
    }
    // The engine is set first because the factory reads it when Open creates the recorder.
    // Clearing the calls afterwards drops the session set-up, so a test sees just the statements
    // it causes.
    void Conecta(TTipoBanco tipo, TSqlEngine engine = TSqlEngine::SqlServer)
    {
        fab_.Engine = engine;
        Alias("A", tipo);
        con_.Open();
        ASSERT_TRUE(con_.Connected());
        Rec().ClearCalls();
    }
    // Usable once a connection has been created, as Ultima is null until then. It follows the
    // newest recorder, so a helper that opens a temporary connection changes what this returns.
    TRecordingConnection& Rec() { return *fab_.Ultima; }

    QTemporaryDir dir_;
    // Declared before con_ so that it is destroyed after it: the factory lambda given to con_
    // points into this object.
    TFabricaGravadora fab_;
    TQORConnection con_;
};

// Compared character by character, double spaces and leading blank included.
const QString CriaLog = " CREATE TABLE  TLOG_SISTEMA (  DATA       DATETIME,  DESCRICAO  VARCHAR(1000))";
const QString ExisteLog = "select Name as Nome_tabela from sys.tables where (name = 'TLOG_SISTEMA') ";

TEST_F(ConexaoGravada, SqlServerConnectSetsTheDateFormatAndCreatesTheSystemLogWhenMissing)
{
    fab_.Engine = TSqlEngine::SqlServer;
    Alias("A", tbSQLServer);
    con_.Open();
    ASSERT_TRUE(con_.Connected());
    EXPECT_EQ(fab_.UltimoDriver, "MSSQL");
    // With no answer prepared the existence query finds nothing, so the CREATE follows. The date
    // format and the CREATE each get a transaction of their own, and the query between them runs
    // outside both.
    EXPECT_EQ(Traco(Rec()), QStringList({"Start", "set dateformat mdy", "Commit", ExisteLog, "Start", CriaLog, "Commit"}));
    con_.Close();

    // Takes effect on the next Open, which builds a new recorder. This time the log table is
    // reported as present, so no CREATE may follow.
    fab_.Prepara = [](TRecordingConnection& c) { c.AnswerWhen("sys.tables", TRecordingConnection::TAnswer::Rows(UmValor("TLOG_SISTEMA"))); };
    con_.Open();
    EXPECT_EQ(Rec().Statements(), QStringList({"set dateformat mdy", ExisteLog}));
}

TEST_F(ConexaoGravada, OdbcToSqlServerGetsTheSessionDateFormatButCreatesNothing)
{
    fab_.Engine = TSqlEngine::Odbc;
    Alias("A", tbODBC);
    con_.Open();
    ASSERT_TRUE(con_.Connected());
    EXPECT_EQ(fab_.UltimoDriver, "ODBC");
    EXPECT_EQ(Rec().Statements(), QStringList({"set dateformat mdy"}));
    // The alias said tbODBC, but after connecting the kind is SQL Server while the driver stays
    // ODBC. Even so, the check for the log table is left out.
    EXPECT_EQ(con_.TipoBanco(), tbSQLServer);
}

TEST_F(ConexaoGravada, FirebirdConnectRunsNoSqlServerStatements)
{
    // Engine is what the recorder claims to be, while the alias kind decides the driver name. They
    // are set separately, so a test has to keep them in step unless it wants them to differ.
    fab_.Engine = TSqlEngine::Firebird;
    Alias("A", tbInterbase);
    con_.Open();
    ASSERT_TRUE(con_.Connected());
    EXPECT_EQ(fab_.UltimoDriver, "FB");
    EXPECT_TRUE(Rec().Statements().isEmpty());
}

TEST_F(ConexaoGravada, ConnectingAgainRereadsTheKindAndTheTableNames)
{
    Conecta(tbSQLServer);
    const QString lista = "SELECT C.name as NomeTabela FROM sys.tables AS C WHERE (c.type_desc = 'USER_TABLE')order by c.name ";
    QStringList nomes;
    con_.GetTableNames(nomes);
    con_.GetTableNames(nomes);
    // Two calls, one statement: the second is answered from the list already read.
    EXPECT_EQ(Rec().Statements(), QStringList({lista}));
    // Passing true forces a new read, which brings the count to 2.
    con_.GetTableNames(nomes, true);
    EXPECT_EQ(Rec().Statements().count(lista), 2);

    con_.Close();
    // Changes the kind directly in the alias file, behind the open settings. The recorder still
    // claims to be SQL Server, so kind and engine differ on purpose from here on.
    con_.INIGravaString("A", "TipoBanco", "tbInterbase");
    fab_.Prepara = [](TRecordingConnection& c) {
        TSqlResult r;
        r.Columns.push_back({"NomeTabela", ftString, 0, 0, 0, false});
        r.Rows = {{Variant("TCLIENTE")}, {Variant("TINI")}};
        c.AnswerWhen("NomeTabela", TRecordingConnection::TAnswer::Rows(r));
    };
    con_.Open();
    // The kind comes from the file again: no system-log check this time (the driver's own
    // session set-up still runs).
    EXPECT_EQ(con_.TipoBanco(), tbInterbase);
    // The date format follows the engine, which is still SQL Server, and the log check follows the
    // kind, which is not.
    EXPECT_EQ(Rec().Statements(), QStringList({"set dateformat mdy"}));
    con_.GetTableNames(nomes);
    EXPECT_EQ(nomes, QStringList({"TCLIENTE", "TINI"}));
    // Reconnecting dropped the remembered names, so the list is queried again. Its text is still
    // SQL Server's, as it goes by the engine and not by the kind.
    EXPECT_EQ(Rec().Statements(), QStringList({"set dateformat mdy", lista}));
}

TEST_F(ConexaoGravada, AFailedConnectShowsTheDialogAndLeavesTheConnectionClosed)
{
    TDialogosGravados dialogos;
    // The error has to be planted through Prepara, since the recorder is created and opened within
    // the same Open call.
    fab_.Prepara = [](TRecordingConnection& c) { c.FailNextOpen(ESqlError("Login failed for user 'sa'")); };
    Alias("A", tbSQLServer);
    // Loading is switched on so that the empty XTabelasSistema below proves something, and so that
    // the second half has a dictionary query that can fail.
    con_.SetProp_CarregarTabelasSistema(true);
    EXPECT_NO_THROW(con_.Open());
    EXPECT_FALSE(con_.Connected());
    EXPECT_TRUE(XTabelasSistema.empty());
    const auto m = dialogos->Messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].title, U("Informação"));
    // The driver's message is appended unchanged after the fixed text. The lines are separated by
    // a bare carriage return.
    EXPECT_EQ(m[0].text, U("Não foi possível abrir o sistema pois ocorreu um problema com a conexão com banco de dados.\r\r"
                           "Possíveis falhas: \r - Servidor SQL não iniciado\r - Problema com a rede\r - Bloqueio de "
                           "Firewall\r\rErro: Login failed for user 'sa'"));
    // This is the password stored in the alias.
    EXPECT_FALSE(m[0].text.contains("s3nh4"));

    // A failure after the driver opened (here the dictionary) closes it too.
    fab_.Prepara = [](TRecordingConnection& c) {
        // Reports the log table as present, so Open goes on to the dictionary without creating
        // anything.
        c.AnswerWhen("sys.tables", TRecordingConnection::TAnswer::Rows(UmValor("TLOG_SISTEMA")));
        c.AnswerWhen("SISTEMA", TRecordingConnection::TAnswer::Fail(ESqlError("Invalid object name 'SISTEMA'")));
    };
    // Without this the first dialog would still be counted and the size below would be 2.
    dialogos->Clear();
    con_.Open();
    EXPECT_FALSE(con_.Connected());
    ASSERT_EQ(dialogos->Messages().size(), 1u);
    EXPECT_TRUE(dialogos->Messages()[0].text.endsWith("Erro: Invalid object name 'SISTEMA'"));
}

TEST_F(ConexaoGravada, ADriverlessKindCannotConnect)
{
    TDialogosGravados dialogos;
    Alias("A", tbSQLServer);
    Alias("M", tbMySQL);
    // Replaces the recording factory, which ignores the driver name and would accept this kind
    // too. Alias M was added last and is therefore the selected one.
    con_.SetFabricaConexao(CriaConexaoSql);
    con_.Open();
    EXPECT_FALSE(con_.Connected());
    ASSERT_EQ(dialogos->Messages().size(), 1u);
    EXPECT_TRUE(dialogos->Messages()[0].text.endsWith(U("Erro: Tipo de banco não suportado")));
}

// ExecuteDirect: its own transaction outside the caller's, never the caller's.
TEST_F(ConexaoGravada, ExecuteDirectCommitsOnlyTheTransactionItStarted)
{
    Conecta(tbSQLServer);
    EXPECT_TRUE(con_.ExecuteDirect("update T set A = 1"));
    EXPECT_EQ(Traco(Rec()), QStringList({"Start", "update T set A = 1", "Commit"}));
    EXPECT_FALSE(con_.InTransaction());

    Rec().ClearCalls();
    con_.StartTransaction();
    EXPECT_TRUE(con_.ExecuteDirect("update T set A = 2"));
    EXPECT_TRUE(con_.InTransaction());
    // The single Start is the caller's: ExecuteDirect added neither a Start nor a Commit around
    // its statement.
    EXPECT_EQ(Traco(Rec()), QStringList({"Start", "update T set A = 2"}));
}

TEST_F(ConexaoGravada, ExecuteDirectFailuresAreSilentUnlessAskedAndNeverEndTheCallersTransaction)
{
    Conecta(tbSQLServer);
    // The queued error hits the next statement and not the Start before it, as the recorded order
    // below shows.
    Rec().QueueError(ESqlError("boom"));
    EXPECT_FALSE(con_.ExecuteDirect("update T set A = 1"));
    EXPECT_EQ(Traco(Rec()), QStringList({"Start", "update T set A = 1", "Rollback"}));

    Rec().ClearCalls();
    con_.StartTransaction();
    Rec().QueueError(ESqlError("boom"));
    EXPECT_FALSE(con_.ExecuteDirect("update T set A = 2"));
    EXPECT_TRUE(con_.InTransaction());
    // No Rollback after the failed statement, because the transaction belongs to the caller.
    EXPECT_EQ(Traco(Rec()), QStringList({"Start", "update T set A = 2"}));
    // Ends the caller's transaction, so the next case again starts outside one.
    con_.Rollback();

    con_.SetProp_ExibeMsgErroExecuteDirect(true);
    Rec().QueueError(ESqlError("boom"));
    // With the option on the error reaches the caller, but the transaction that ExecuteDirect
    // started has already been closed by then.
    EXPECT_THROW(con_.ExecuteDirect("update T set A = 3"), ESqlError);
    EXPECT_FALSE(con_.InTransaction());
}

TEST_F(ConexaoGravada, DeletesOnTheMaximumTableAreLoggedFirstEvenWhenTheyFail)
{
    Conecta(tbSQLServer);
    const QString del = "DELETE FROM TSOL_MAX_OS WHERE COD_EMPRESA = 1";
    // Queued replies are used in the order of the statements: the first goes to the log INSERT,
    // the second makes the DELETE fail.
    Rec().QueueRowsAffected(1);
    Rec().QueueError(ESqlError("lock timeout"));
    EXPECT_FALSE(con_.ExecuteDirect(del));
    const auto& calls = Rec().Calls();
    ASSERT_GE(calls.size(), 2u);
    // No Start comes before the INSERT, so it lies outside the DELETE's transaction and the
    // Rollback cannot take it back.
    EXPECT_EQ(calls[0].Kind, Kind::Execute);
    EXPECT_EQ(calls[0].Sql, "INSERT INTO TLOG_SISTEMA (DATA, DESCRICAO) VALUES (:pData, :pDescricao)");
    ASSERT_EQ(calls[0].Params.size(), 2u);
    EXPECT_EQ(calls[0].Params[1].Value.AsString(),
              U("usuario : ana - Tela: Não foi possível identificar a tela - Conn (Conexao1)Execute Direct : ") + del);
    // mid(1) skips the log INSERT checked above.
    EXPECT_EQ(Traco(Rec()).mid(1), QStringList({"Start", del, "Rollback"}));

    // Creating a table or trigger that mentions both words is not an event.
    for (const QString& sql : {QString("CREATE TABLE TSOL_MAX_OS_DELETE (A INT)"),
                              QString("create trigger t on TSOL_MAX_OS after delete as begin return end")}) {
        Rec().ClearCalls();
        con_.ExecuteDirect(sql);
        EXPECT_EQ(Rec().Statements(), QStringList({sql}));
    }
}

TEST_F(ConexaoGravada, OnFirebirdOnlyABareCommitIsSkipped)
{
    Conecta(tbInterbase, TSqlEngine::Firebird);
    // Case, surrounding blanks, a semicolon and the word WORK make no difference. Each is reported
    // as done although nothing is sent, not even a Start.
    for (const char* sql : {"commit", " COMMIT WORK; ", "Commit;"}) {
        EXPECT_TRUE(con_.ExecuteDirect(sql));
        EXPECT_TRUE(Rec().Calls().empty()) << sql;
    }
    // Contains the letters of commit inside a value. It must still run, so the whole statement has
    // to be matched and not a part of it.
    const QString update = "update TCLIENTE set OBS = 'commited' where CODIGO = 1";
    EXPECT_TRUE(con_.ExecuteDirect(update));
    EXPECT_EQ(Rec().Statements(), QStringList({update}));
}

TEST_F(ConexaoGravada, SqlServerCatalogueTextsWithNamesQuoted)
{
    Conecta(tbSQLServer);
    // The catalogue answers in another case than the name asked for, and the table still counts as
    // found.
    Rec().QueueResult(UmValor("tini"));
    EXPECT_TRUE(con_.ExisteTabela("TINI"));
    // An empty result, with no rows, is what stands for a table that does not exist.
    Rec().QueueResult(TSqlResult{});
    EXPECT_FALSE(con_.ExisteTabela("O'X"));
    Rec().QueueResult(UmValor("VALOR"));
    EXPECT_TRUE(con_.ExisteCampo("TINI", "valor"));
    EXPECT_EQ(Rec().Statements(),
              QStringList({"select Name as Nome_tabela from sys.tables where (name = 'TINI') ",
                           "select Name as Nome_tabela from sys.tables where (name = 'O''X') ",
                           "select colunas.name from sys.columns colunas inner join sys.tables tabela on tabela.object_id = "
                           "colunas.object_id where (tabela.name = 'TINI') and (colunas.name = 'valor')"}));
}

TEST_F(ConexaoGravada, DatabaseSettingsAreReadOnATemporaryConnection)
{
    Conecta(tbSQLServer);
    // Each helper call below makes the factory build another recorder and moves Ultima, so the
    // main one is remembered for comparison.
    TRecordingConnection* principal = fab_.Ultima;
    struct C
    {
        const char* resposta;
        bool simples;
    };
    // Both SIMPLE and simples count as the simple model, and FULL does not.
    for (const C c : {C{"SIMPLE", true}, C{"FULL", false}, C{"simples", true}}) {
        fab_.Prepara = [&](TRecordingConnection& r) {
            TSqlResult res;
            res.Columns = {{"name", ftString, 0, 0, 0, false}, {"recovery_model_desc", ftString, 0, 0, 0, false}};
            res.Rows = {{Variant("ZEQ"), Variant(c.resposta)}};
            r.QueueResult(res);
        };
        EXPECT_EQ(TQORConnection::ModeloDeRecuperacaoSimples(con_, "ZEQ"), c.simples) << c.resposta;
        EXPECT_NE(fab_.Ultima, principal);
        // The temporary connection is opened with the same parameters as the main one.
        EXPECT_EQ(fab_.UltimosParams, con_.Params());
    }
    // 1, yes and VERDADEIRO mean on; sim followed by a blank does not. The field simples just
    // holds the expected result here.
    for (const C c : {C{"1", true}, C{"yes", true}, C{"VERDADEIRO", true}, C{"0", false}, C{"sim ", false}}) {
        fab_.Prepara = [&](TRecordingConnection& r) { r.QueueResult(UmValor(c.resposta)); };
        EXPECT_EQ(TQORConnection::is_read_committed_snapshot_on(con_, "O'B"), c.simples) << c.resposta;
    }
    fab_.Prepara = [&](TRecordingConnection& r) {
        r.QueueResult(UmValor("0"));
        r.AnswerWhen("", TRecordingConnection::TAnswer::Rows(UmValor("0")));
    };
    TQORConnection::is_read_committed_snapshot_on(con_, "O'B");
    // Ultima can still be read after the temporary connection is gone, as the factory keeps every
    // recorder in Todas. The one-entry list also shows that neither a date format nor a log check
    // was sent.
    EXPECT_EQ(fab_.Ultima->Statements(),
              QStringList({" SELECT is_read_committed_snapshot_on FROM sys.databases WHERE name= 'O''B'"}));
    TQORConnection::ModeloDeRecuperacaoSimples(con_, "ZEQ");
    EXPECT_EQ(fab_.Ultima->Statements(),
              QStringList({"SELECT name, recovery_model_desc FROM sys.databases  WHERE name= 'ZEQ'"}));
}

TEST_F(ConexaoGravada, ThePhoneticFunctionIsCreatedOnceAsOneNestedReplace)
{
    Conecta(tbSQLServer);
    // A null object_id means that the function does not exist yet, so it is created.
    Rec().QueueResult(UmValor(Variant::Null()));
    con_.CriaFuncaoBuscaFonetica();
    const QStringList s = Rec().Statements();
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s[0], "select object_id('funFonetica','FN' ) as existe");
    EXPECT_TRUE(s[1].startsWith("CREATE FUNCTION funFonetica (@texto VARCHAR(8000)) RETURNS VARCHAR(8000) AS BEGIN RETURN "
                                "REPLACE(REPLACE("));
    // The innermost REPLACE runs first, on trimmed lower-case text, and the order affects the
    // result. After these two steps kh has become ch; with k replaced first it would have turned
    // into ch and then x.
    EXPECT_TRUE(s[1].contains("REPLACE(LOWER(LTRIM(RTRIM(@texto))), 'ch', 'x'), 'k', 'c')"));
    EXPECT_TRUE(s[1].contains(U("'ç', 's'")));
    EXPECT_TRUE(s[1].endsWith("'n', 'm'), '-', '') END"));
    // One REPLACE for each substitution, so adding or removing one changes this number.
    EXPECT_EQ(s[1].count("REPLACE("), 35);

    Rec().ClearCalls();
    // Any id that is not null means the function exists, and then the lookup is the sole
    // statement.
    Rec().QueueResult(UmValor(1234));
    con_.CriaFuncaoBuscaFonetica();
    EXPECT_EQ(Rec().Statements().size(), 1);
}

TEST_F(ConexaoGravada, ExecuteIsNotForUse)
{
    TDialogosGravados dialogos;
    // Called on a connection that was not opened: the reply is a dialog, so the recorder above has
    // to be in place first.
    con_.Execute();
    ASSERT_EQ(dialogos->Messages().size(), 1u);
    EXPECT_EQ(dialogos->Messages()[0].text, "nao usar");
}

} // namespace
