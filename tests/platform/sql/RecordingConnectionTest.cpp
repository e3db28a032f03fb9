// The recording connection: calls in order, scripted answers, refusals like a server's.
#include "platform/sql/RecordingConnection.h"
#include "platform/sql/SqlDialect.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using Kind = TRecordingConnection::TCallKind;

// Builds a scripted answer of one row and one column. The column is declared ftString whatever the
// value holds.
TSqlResult OneValue(const char* column, Variant value)
{
    TSqlResult r;
    r.Columns.push_back({column, ftString, 0, 0, 0, false});
    r.Rows.push_back({std::move(value)});
    return r;
}

TEST(RecordingConnection, RecordsEveryCallInOrderWithParameters)
{
    TRecordingConnection c;
    EXPECT_EQ(c.Engine(), TSqlEngine::SqlServer);
    EXPECT_TRUE(c.Dialect().IsSqlServer());
    // Open leaves two records, the Open itself and the Setup statement sent with it, so the ten
    // calls here give eleven entries and the first query sits at index 4.
    c.Open();
    c.StartTransaction();
    c.Execute("set dateformat mdy");
    c.Query("select * from TINI where SESSAO = :S", {{"S", Variant("geral"), ftString}});
    c.Commit();
    // No transaction is open after the commit, yet this doesn't throw and is recorded like the
    // rest.
    c.Rollback();
    c.TableNames();
    c.TableColumns("TINI");
    c.PrimaryKey("TINI");
    c.Close();

    const auto& calls = c.Calls();
    const std::vector<Kind> kinds = {Kind::Open, Kind::Setup, Kind::StartTransaction, Kind::Execute, Kind::Query,
                                     Kind::Commit, Kind::Rollback, Kind::TableNames, Kind::TableColumns, Kind::PrimaryKey,
                                     Kind::Close};
    ASSERT_EQ(calls.size(), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(calls[i].Kind, kinds[i]) << i;
    EXPECT_EQ(calls[1].Sql, "SET LOCK_TIMEOUT 30000");
    EXPECT_EQ(calls[4].Sql, "select * from TINI where SESSAO = :S");
    ASSERT_EQ(calls[4].Params.size(), 1u);
    EXPECT_EQ(calls[4].Params[0].Name, "S");
    EXPECT_EQ(calls[4].Params[0].Value, Variant("geral"));
    // For schema lookups the Sql field carries the table name.
    EXPECT_EQ(calls[8].Sql, "TINI");
    // Only the texts given to Execute and Query appear here; the setup statement and the schema
    // lookups stay in Calls.
    EXPECT_EQ(c.Statements(), (QStringList{"set dateformat mdy", "select * from TINI where SESSAO = :S"}));
    c.ClearCalls();
    EXPECT_TRUE(c.Calls().empty());
}

TEST(RecordingConnection, AnswersFromTheQueueThenRulesThenDefaults)
{
    TRecordingConnection c;
    c.Open();
    // Queued answers go out first in, first out, whatever the statement says: the query gets the
    // table name, the update gets 0 and the insert gets the key violation. The rule and the
    // default come into play only once the queue is empty.
    c.QueueResult(OneValue("Nome_tabela", Variant("TLOG_SISTEMA")));
    c.QueueRowsAffected(0);
    c.QueueError(ESqlError("Violation of PRIMARY KEY constraint 'PK_T'.", TSqlErrorKind::KeyViolation, "2627", "23000"));
    c.AnswerWhen("sys.tables", TRecordingConnection::TAnswer::Rows(OneValue("Nome_tabela", Variant("X"))));
    c.SetDefaultRowsAffected(3);
    // Counts the queue alone; the rule and the default row count are not pending answers.
    EXPECT_EQ(c.PendingAnswers(), 3u);

    EXPECT_EQ(c.Query("anything").Rows.at(0).at(0), Variant("TLOG_SISTEMA"));
    EXPECT_EQ(c.Execute("update T set A = 1"), 0);
    try {
        c.Execute("insert into T values (1)");
        FAIL() << "no error";
    } catch (const ESqlError& e) {
        EXPECT_EQ(e.Kind(), TSqlErrorKind::KeyViolation);
        EXPECT_EQ(e.NativeCode(), "2627");
        EXPECT_EQ(e.SqlState(), "23000");
    }
    EXPECT_EQ(c.PendingAnswers(), 0u);
    // The queue is used up, so the text is matched against the rules. The dialect's existence
    // query contains sys.tables and gets the scripted X.
    EXPECT_EQ(c.Query(DialectFor(TSqlEngine::SqlServer).TableExistsQuery("X")).Rows.at(0).at(0), Variant("X"));
    EXPECT_EQ(c.Query("SELECT 1 FROM SYS.TABLES").Rows.size(), 1u); // rules ignore letter case
    EXPECT_TRUE(c.Query("select 1").Rows.empty());
    // With no queued answer and no matching rule, a query returns no rows and an Execute reports
    // the default of 3.
    EXPECT_EQ(c.Execute("delete from T"), 3);
    // Four queries and three executes. The insert that raised its scripted error counts too.
    EXPECT_EQ(c.Statements().size(), 7);
}

TEST(RecordingConnection, LaterRuleWinsAndErrorsCanBeStanding)
{
    TRecordingConnection c(TSqlEngine::Firebird);
    EXPECT_TRUE(c.Dialect().IsFirebird());
    c.Open();
    c.AnswerWhen("TGENERAT", TRecordingConnection::TAnswer::Affected(1));
    // An update of TGENERAT matches both rules and the later one decides. The insert matches just
    // the first and gets its 1.
    c.AnswerWhen("update TGENERAT", TRecordingConnection::TAnswer::Fail(ESqlError("lost", TSqlErrorKind::ConnectionLost)));
    EXPECT_EQ(c.Execute("insert into TGENERAT values (1)"), 1);
    EXPECT_THROW(c.Execute("update TGENERAT set VALOR = 2"), ESqlError);
    // A rule isn't used up by answering, so the second update fails as well, whereas a queued
    // error is spent after one statement.
    EXPECT_THROW(c.Execute("update TGENERAT set VALOR = 3"), ESqlError);
    EXPECT_EQ(c.Statements().size(), 3);
}

TEST(RecordingConnection, BehavesLikeAConnection)
{
    TRecordingConnection c;
    EXPECT_FALSE(c.Connected());
    EXPECT_THROW(c.Query("select 1"), ESqlError);
    // Good for one attempt: the next Open fails and leaves the connection closed, the one after
    // succeeds.
    c.FailNextOpen(ESqlError("refused", TSqlErrorKind::ConnectionLost));
    EXPECT_THROW(c.Open(), ESqlError);
    EXPECT_FALSE(c.Connected());
    c.Open();
    EXPECT_TRUE(c.Connected());
    c.StartTransaction();
    EXPECT_TRUE(c.InTransaction());
    EXPECT_THROW(c.StartTransaction(), ESqlError);
    c.Commit();
    EXPECT_FALSE(c.InTransaction());

    c.SetTableNames({"TINI", "TGENERAT"});
    // Stored as "tini" and asked for as "TINI" below: table names are matched without regard to
    // letter case.
    c.SetPrimaryKey("tini", {"SESSAO", "CHAVE"});
    c.SetTableColumns("TINI", {{"SESSAO", ftString, 50, 0, 0, true}});
    EXPECT_EQ(c.TableNames(), (QStringList{"TINI", "TGENERAT"}));
    EXPECT_EQ(c.PrimaryKey("TINI"), (QStringList{"SESSAO", "CHAVE"}));
    EXPECT_EQ(c.TableColumns("Tini").at(0).Size, 50);
    EXPECT_TRUE(c.PrimaryKey("OTHER").isEmpty());
    // :B has no value in the list, so the statement is refused the way a server would refuse it.
    EXPECT_THROW(c.Execute("update T set A = :A where B = :B", {{"A", Variant(1), ftInteger}}), ESqlError);
    EXPECT_EQ(c.Calls().back().Kind, Kind::Execute); // recorded all the same
    c.SetEngine(TSqlEngine::Odbc);
    EXPECT_EQ(c.Engine(), TSqlEngine::Odbc);
    // Changing the engine changes the dialect with it, and Odbc uses the SQL Server one.
    EXPECT_TRUE(c.Dialect().IsSqlServer());
}

TEST(RecordingConnection, SqlServerSessionsGetTheLockTimeoutOnOpen)
{
    struct Case
    {
        TSqlEngine engine;
        // Without a value SetLockTimeout isn't called, which leaves the connection's own default
        // in force.
        std::optional<int> seconds;
        const char* setup; // "" when the connection sends none
    };
    // Seconds go in and milliseconds come out: 5 becomes 5000, and the default shows as 30000. -1
    // is passed on unscaled. Firebird and Odbc sessions send no setup at all.
    for (const Case& c : {Case{TSqlEngine::SqlServer, std::nullopt, "SET LOCK_TIMEOUT 30000"},
                          Case{TSqlEngine::SqlServer, 5, "SET LOCK_TIMEOUT 5000"},
                          Case{TSqlEngine::SqlServer, -1, "SET LOCK_TIMEOUT -1"},
                          Case{TSqlEngine::Firebird, std::nullopt, ""}, Case{TSqlEngine::Odbc, std::nullopt, ""}}) {
        TRecordingConnection rec(c.engine);
        if (c.seconds)
            rec.SetLockTimeout(*c.seconds);
        // The timeout has to be set before this, because the setup statement is sent as part of
        // opening.
        rec.Open();
        QStringList setup;
        for (const auto& call : rec.Calls())
            if (call.Kind == Kind::Setup)
                setup << call.Sql;
        EXPECT_EQ(setup, std::string(c.setup).empty() ? QStringList() : QStringList{c.setup}) << c.setup;
        EXPECT_TRUE(rec.Statements().isEmpty()); // not among the statements
    }
}

TEST(RecordingConnection, SavepointsAreRecordedStatementsThatLeaveTheQueueAlone)
{
    TRecordingConnection c;
    c.Open();
    EXPECT_THROW(c.Savepoint("SP"), ESqlError); // no transaction
    c.StartTransaction();
    // Queued ahead of the savepoint calls on purpose. If one of them took an answer from the
    // queue, the update further down would no longer get its 7.
    c.QueueRowsAffected(7);
    c.Savepoint("SP");
    c.RollbackToSavepoint("SP");
    c.ReleaseSavepoint("SP"); // SQL Server releases nothing
    EXPECT_EQ(c.PendingAnswers(), 1u);
    EXPECT_EQ(c.Execute("update T set A = 1"), 7);
    EXPECT_EQ(c.Statements(), (QStringList{"SAVE TRANSACTION SP", "ROLLBACK TRANSACTION SP", "update T set A = 1"}));
    // Savepoints pass over the queue but not the rules, so a standing rule is the way to script a
    // refused savepoint.
    c.AnswerWhen("SAVE TRANSACTION", TRecordingConnection::TAnswer::Fail(ESqlError("refused")));
    EXPECT_THROW(c.Savepoint("SP2"), ESqlError);
    EXPECT_THROW(c.Savepoint("bad name"), ESqlError);
}

} // namespace
