// The framework query: delete auditing, ExecuteDirect, reopening; and the data source.
#include "Framework/data/DS.h"
#include "Framework/data/QORConnection.h"
#include "Framework/data/ZEQQuery.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "tests/Framework/data/DataTestSupport.h"
#include "tests/Framework/fixtures/FixtureLoader.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace testsupport;
using Kind = TRecordingConnection::TCallKind;

namespace {

// Runs queries against a recording driver and compares the statements it received, in order, with
// those expected. Setting or executing a command that mentions a delete on TSOL_MAX_OS first
// writes a row to TLOG_SISTEMA, and a failure of that write stops the command. The last query test
// uses a real SQLite fixture instead, to follow a query through closing, reopening and destroying
// its connection. The fixture's user name is global and is cleared after the test.
const QString InsertLog = "INSERT INTO TLOG_SISTEMA (DATA, DESCRICAO) VALUES (:pData, :pDescricao)";

// A query on a connection over the recording driver.
class ZEQQueryGravada : public ::testing::Test
{
protected:
    void SetUp() override
    {
        XUsuario = "ana";
        con_.SetDriverName("FB");
        fab_.Engine = TSqlEngine::Firebird;
        // The factory goes in before Open because Rec() dereferences the connection the factory
        // last made.
        con_.SetFabricaConexao(fab_.Fabrica());
        con_.SetProp_CarregarTabelasSistema(false);
        con_.Open();
        q_.SetName("QMaxOS");
        q_.SetConnection(&con_);
    }
    void TearDown() override { XUsuario.clear(); }
    TRecordingConnection& Rec() { return *fab_.Ultima; }
    // The descriptions logged, in order.
    QStringList Logs()
    {
        QStringList l;
        // Parameter 1 is pDescricao. Section 2 onwards drops the first two parts split by " - ",
        // so "a - b - Query x" yields "Query x", and later separators in the text are kept.
        for (const auto& c : Rec().Calls())
            if (c.Kind == Kind::Execute && c.Sql == InsertLog)
                l << c.Params.at(1).Value.AsString().section(" - ", 2);
        return l;
    }

    // Members are destroyed in reverse order, so the query goes before its connection and the
    // connection before the factory.
    TFabricaGravadora fab_;
    TQORConnection con_;
    TZEQQuery q_;
};

TEST_F(ZEQQueryGravada, ADeleteOnTheMaximumTableIsLoggedWhenSetAndAtEveryRun)
{
    const QString del = "delete from TSOL_MAX_OS where COD_EMPRESA = :COD and CODIGO = :CODIGO";
    q_.SetCommandText(del);
    EXPECT_EQ(q_.CommandText(), del);
    EXPECT_EQ(q_.SQL(), del);
    EXPECT_EQ(Logs(), QStringList({"Query SetCommandText : " + del}));

    q_.ParamByName("COD").SetAsInteger(1);
    q_.ParamByName("CODIGO").SetAsString("7");
    q_.ExecSQL();
    q_.ExecSQL();
    const QString antes = "Query (QMaxOS) BeforeExec : " + del + " / Parametros:  COD = 1 CODIGO = 7";
    EXPECT_EQ(Logs(), QStringList({"Query SetCommandText : " + del, antes, antes}));
    // Each log row comes before the statement it describes.
    const QStringList s = Rec().Statements();
    // One log row comes from setting the text, then a log and delete pair from each of the two
    // ExecSQL calls.
    EXPECT_EQ(s, QStringList({InsertLog, InsertLog, del, InsertLog, del}));
}

TEST_F(ZEQQueryGravada, AMereMentionCountsTooAndOtherStatementsAreNotLogged)
{
    // DELETED is only a column name, yet it contains "delete" beside the table name, and that is
    // enough to be logged. The lower-case command further down shows that case does not matter.
    q_.SetCommandText("select DELETED from TSOL_MAX_OS");
    q_.SetCommandText("select * from TCLIENTE");
    q_.ExecSQL();
    EXPECT_EQ(Logs(), QStringList({"Query SetCommandText : select DELETED from TSOL_MAX_OS"}));
    q_.SetCommandText("delete from tsol_max_os");
    EXPECT_EQ(Logs().size(), 2);
}

TEST_F(ZEQQueryGravada, AFailingLogWriteStopsTheStatement)
{
    q_.SetCommandText("select 1 from rdb$database");
    Rec().ClearCalls();
    Rec().AnswerWhen("TLOG_SISTEMA", TRecordingConnection::TAnswer::Fail(ESqlError("Table unknown TLOG_SISTEMA")));
    EXPECT_THROW(q_.SetCommandText("delete from TSOL_MAX_OS"), ESqlError);
    // The log is written before the new text is stored, so after the exception the query still
    // holds its previous command.
    EXPECT_EQ(q_.CommandText(), "select 1 from rdb$database");
    // The log must work again for a moment, or the delete could not be set and ExecSQL would have
    // nothing to audit.
    Rec().AnswerWhen("TLOG_SISTEMA", TRecordingConnection::TAnswer::Affected(1));
    q_.SetCommandText("delete from TSOL_MAX_OS");
    Rec().AnswerWhen("TLOG_SISTEMA", TRecordingConnection::TAnswer::Fail(ESqlError("Table unknown TLOG_SISTEMA")));
    Rec().ClearCalls();
    EXPECT_THROW(q_.ExecSQL(), ESqlError);
    // The failed insert is itself recorded, so a list holding it alone proves that the delete was
    // not sent.
    EXPECT_EQ(Rec().Statements(), QStringList({InsertLog}));
}

TEST_F(ZEQQueryGravada, TheUsersBeforeExecuteRunsBeforeTheAudit)
{
    QStringList ordem;
    q_.BeforeExecute = [&](TSQLQuery*) { ordem << QString::number(Rec().Statements().size()); };
    q_.SetCommandText("delete from TSOL_MAX_OS");
    q_.ExecSQL();
    EXPECT_EQ(ordem, QStringList({"1"})); // only the set-time log row existed then
}

TEST_F(ZEQQueryGravada, ExecuteDirectRunsAGivenQueryInItsOwnTransaction)
{
    q_.SetCommandText("update TCLIENTE set NOME = :N");
    q_.ParamByName("N").SetAsString("X");
    // Drops the calls made while opening, so that index 0 below is the start of the transaction.
    Rec().ClearCalls();
    EXPECT_TRUE(con_.ExecuteDirect(q_));
    const auto& c = Rec().Calls();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].Kind, Kind::StartTransaction);
    EXPECT_EQ(c[1].Sql, "update TCLIENTE set NOME = :N");
    EXPECT_EQ(c[1].Params.at(0).Value.AsString(), "X");
    EXPECT_EQ(c[2].Kind, Kind::Commit);
}

TEST(ZEQQuery, TabelasIsACopy)
{
    TZEQQuery q;
    QStringList outra{"TCLIENTE", "TPEDIDO"};
    q.SetTabelas(outra);
    outra << "TITEM";
    outra[0] = "X";
    EXPECT_EQ(q.Tabelas(), QStringList({"TCLIENTE", "TPEDIDO"}));
}

TEST(ZEQQuery, OpensRowsAndSurvivesReconnectingAndTheConnectionGoingAway)
{
    SqliteFixture banco;
    ASSERT_TRUE(banco.IsValid()) << banco.Error().toStdString();
    TFabricaFixa fab{banco.Settings()};
    auto con = std::make_unique<TQORConnection>();
    con->SetFabricaConexao(fab.Fabrica());
    con->SetProp_CarregarTabelasSistema(false);
    con->Open();
    TZEQQuery q;
    q.SetConnection(con.get());
    q.SetCommandText("select CODIGO, NOME from TCIDADE where UF = :uf order by CODIGO");
    q.ParamByName("uf").SetAsString("SP");
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName("NOME")->AsString(), U("SÃO PAULO"));
    q.Close();

    con->Close();
    // A closed connection gives ESqlError. After reopening, the same text and the uf value set
    // earlier still serve, so two rows come back.
    EXPECT_THROW(q.Open(), ESqlError);
    con->Open();
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);
    q.Close();

    // Destroying the connection clears the query's pointer to it, so the next Open fails with
    // EDatabaseError instead of reaching a freed object.
    con.reset();
    EXPECT_EQ(q.Connection(), nullptr);
    EXPECT_THROW(q.Open(), EDatabaseError);
}

TEST(DS, ANewDataSourceDoesNotEditByItself)
{
    TDS ds;
    EXPECT_FALSE(ds.AutoEdit());
}

} // namespace
