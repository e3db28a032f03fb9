// The query dataset: parameters by name, execution, write-through, cached updates, master links.
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Query.h"

#include "tests/platform/dataset/FakeConnection.h"
#include "tests/platform/dataset/Printers.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

// Names are returned in order of first appearance and in the spelling met first: :X, :x and :Y
// give X and Y.
TEST(SqlParamNames, SkipsQuotesCommentsAndCasts)
{
    struct Row
    {
        const char* sql;
        QStringList names;
    };
    // A colon inside quotes or a comment starts no parameter, and a doubled quote does not end its
    // literal. The second colon of a cast, := and a colon before a space give no name either,
    // while digits, underscores and accented letters belong to one.
    const Row rows[] = {
        {"select * from T where A = :A and B = :b", {"A", "b"}},
        {"where A = :X or B = :x or C = :Y", {"X", "Y"}}, // repeated names appear once
        {"where S = ':NOT' and \":NOR\" = 1 and T = :REAL", {"REAL"}},
        {"where S = 'it''s :NOT' and X = :YES", {"YES"}},
        {"-- :NOT\nselect :P1 /* :NOT */ from T", {"P1"}},
        {"select a::text, :=x, :COD_EMPRESA from T", {"COD_EMPRESA"}},
        {"select : from T", {}},
        {"values (:DATA_2)", {"DATA_2"}},
        {"where X = :ação", {"ação"}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(SqlParamNames(r.sql), r.names) << r.sql;
}

namespace {

// The fake connection answers whatever SQL it gets with the same two rows, so these tests check
// what is sent and how the answer is presented, not any filtering.
struct Queries : ::testing::Test
{
    TFakeConnection conn;
    TSQLQuery q;
    void SetUp() override
    {
        conn.OnQuery = [](const QString&, const TSqlParams&) {
            // The final true marks ID as required, and 30 is the size of NOME; both must show up
            // on the fields after Open.
            return MakeResult({{"ID", ftInteger, 0, 0, 0, true}, {"NOME", ftString, 30}},
                              {{Variant(1), Variant("a")}, {Variant(2), Variant("b")}});
        };
        q.SetConnection(&conn);
    }
};

} // namespace

TEST_F(Queries, OpenBindsParametersByName)
{
    q.SetSQL("select * from T where ID > :MIN and NOME <> :NOME");
    // Setting the text already creates the parameters, so they can be filled before the query is
    // opened.
    ASSERT_EQ(q.ParamCount(), 2);
    // The lookup ignores case: min finds the parameter written :MIN.
    q.ParamByName("min").SetAsInteger(0);
    q.ParamByName("NOME").SetAsString("x");
    EXPECT_THROW(q.ParamByName("NADA"), EDatabaseError);
    int before = 0;
    q.BeforeExecute = [&](TSQLQuery*) { ++before; };
    q.Open();
    EXPECT_EQ(before, 1);
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_TRUE(q.FieldByName("ID")->Required());
    EXPECT_EQ(q.FieldByName("NOME")->Size(), 30);
    ASSERT_EQ(conn.Log.size(), 1u);
    // The text goes out with its named markers in place; the values travel beside it and are never
    // written into the SQL.
    EXPECT_EQ(conn.Log[0].Sql, "select * from T where ID > :MIN and NOME <> :NOME");
    EXPECT_EQ(conn.Log[0].Param("MIN"), Variant(0));
    // The type was set by SetAsInteger, before the server had any say in it.
    EXPECT_EQ(conn.Log[0].Params[0].DataType, ftInteger);
    EXPECT_EQ(conn.Log[0].Param("NOME"), Variant("x"));

    // New text: the query closes; parameters that stay keep their values.
    q.SetSQL("select * from T where NOME <> :NOME and X = :X");
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(q.ParamByName("NOME").AsString(), "x");
    EXPECT_TRUE(q.ParamByName("X").IsNull());
}

TEST_F(Queries, ExecSqlAndMissingSetup)
{
    conn.OnExecute = [](const QString&, const TSqlParams&) { return 3; };
    q.SetSQL("delete from T where ID > :ID");
    q.ParamByName("ID").SetAsInteger(1);
    q.ExecSQL();
    EXPECT_EQ(q.RowsAffected(), 3);
    // A lone execute: ExecSQL starts and commits no transaction of its own, unlike the posts
    // tested further down.
    EXPECT_EQ(conn.Kinds(), "execute");

    // Two incomplete set-ups must fail at Open: a text without a connection, then a connection
    // without a text.
    TSQLQuery none;
    none.SetSQL("select 1");
    EXPECT_THROW(none.Open(), EDatabaseError);
    TSQLQuery empty;
    empty.SetConnection(&conn);
    EXPECT_THROW(empty.Open(), EDatabaseError);
}

TEST_F(Queries, DuplicateColumnNamesGetASuffix)
{
    conn.OnQuery = [](const QString&, const TSqlParams&) {
        return MakeResult({{"ID", ftInteger}, {"ID", ftInteger}, {"", ftString}}, {{Variant(1), Variant(2), Variant("x")}});
    };
    q.SetSQL("select a.ID, b.ID, 'x' from A a, B b");
    q.Open();
    // The first ID keeps its name, so the second is reached as ID_1; the column that came without
    // a name is called COLUMN.
    EXPECT_EQ(q.FieldByName("ID_1")->AsInteger(), 2);
    EXPECT_EQ(q.FieldByName("COLUMN")->AsString(), "x");
}

TEST_F(Queries, WithoutCachedUpdatesEachPostIsWritten)
{
    // The key the connection reports for the table; the statements below find their row by it,
    // through OLD_ID.
    conn.Key = {"ID"};
    q.SetSQL("select * from T");
    q.SetUpdateMode(upWhereKeyOnly);
    q.Open();
    // Drops the select made by Open, so the log holds the writes alone.
    conn.Log.clear();
    q.Edit();
    q.FieldByName("NOME")->SetAsString("A");
    q.Post();
    q.AppendRecord({Variant(3), Variant("c")});
    q.First();
    q.Delete();
    // Three posts, three transactions: without cached updates a change is committed before the
    // next one starts.
    EXPECT_EQ(conn.Kinds(), "start execute commit start execute commit start execute commit");
    const auto ex = conn.Executes();
    // Only the changed field is set. The row is found by the key value it had before the edit.
    EXPECT_EQ(ex[0].Sql, "UPDATE T SET NOME = :NOME WHERE ID = :OLD_ID");
    EXPECT_EQ(ex[1].Sql, "INSERT INTO T (ID, NOME) VALUES (:ID, :NOME)");
    EXPECT_EQ(ex[2].Sql, "DELETE FROM T WHERE ID = :OLD_ID");
    EXPECT_EQ(q.ChangeCount(), 0);

    // A refusal keeps the record in edit state with what was typed.
    conn.OnExecute = [](const QString&, const TSqlParams&) -> int {
        throw ESqlError("violation of PRIMARY or UNIQUE KEY constraint", TSqlErrorKind::KeyViolation);
    };
    // The delete removed record 1, so the edit falls on record 2, whose name is still b.
    q.Edit();
    q.FieldByName("NOME")->SetAsString("dup");
    try {
        q.Post();
        FAIL();
    } catch (const EReconcileError& e) {
        EXPECT_EQ(e.Kind(), TSqlErrorKind::KeyViolation);
    }
    EXPECT_EQ(q.State(), dsEdit);
    EXPECT_EQ(q.FieldByName("NOME")->AsString(), "dup");
    q.Cancel();
    EXPECT_EQ(q.FieldByName("NOME")->AsString(), "b");
}

TEST_F(Queries, CachedUpdatesWaitForApply)
{
    conn.Key = {"ID"};
    q.SetSQL("select * from TLOG where 1 = 0");
    q.SetCachedUpdates(true);
    // Takes precedence over the table in the select: the insert below goes to TLOG_ZEQ, not TLOG.
    q.SetUpdateTableName("TLOG_ZEQ");
    q.SetUpdateMode(upWhereKeyOnly);
    q.Open();
    conn.Log.clear();
    q.AppendRecord({Variant(10), Variant("log")});
    EXPECT_TRUE(conn.Log.empty());
    EXPECT_EQ(q.ChangeCount(), 1);
    // Caching can't be switched off while a change is pending; the changes have to be applied or
    // cancelled first.
    EXPECT_THROW(q.SetCachedUpdates(false), EDatabaseError);
    EXPECT_EQ(q.ApplyUpdates(-1), 0);
    ASSERT_EQ(conn.Executes().size(), 1u);
    EXPECT_EQ(conn.Executes()[0].Sql, "INSERT INTO TLOG_ZEQ (ID, NOME) VALUES (:ID, :NOME)");
    EXPECT_EQ(q.ChangeCount(), 0);
}

namespace {

// A master of customers and a detail query of their orders by COD_CLI.
struct MasterDetail : ::testing::Test
{
    TFakeConnection conn;
    TMemTable master;
    TDataSource ms;
    TSQLQuery detail;
    int opens = 0;
    void SetUp() override
    {
        master.FieldDefs().Add("COD_CLI", ftInteger);
        master.FieldDefs().Add("NOME", ftString, 20);
        master.CreateDataSet();
        master.AppendRecord({Variant(1), Variant("a")});
        master.AppendRecord({Variant(2), Variant("b")});
        // Repeats key 2 under another name, so a test can move the master without changing the
        // value the detail depends on.
        master.AppendRecord({Variant(2), Variant("b again")});
        master.First();
        ms.SetDataSet(&master);
        // The number of detail rows equals the customer's key, so the record count tells which key
        // was asked for: key 2 gives orders 20 and 21, and a null key gives none. Each call adds
        // to opens.
        conn.OnQuery = [this](const QString&, const TSqlParams& p) {
            ++opens;
            const Variant cli = p.front().Value;
            std::vector<std::vector<Variant>> rows;
            if (!cli.IsNullOrEmpty())
                for (int i = 0; i < cli.AsInteger(); ++i)
                    rows.push_back({Variant(cli.AsInteger() * 10 + i), cli});
            return MakeResult({{"PEDIDO", ftInteger}, {"COD_CLI", ftInteger}}, rows);
        };
        detail.SetConnection(&conn);
        detail.SetSQL("select * from PEDIDOS where COD_CLI = :COD_CLI");
        // Linked before Open, so the first query already takes COD_CLI from the master's current
        // record.
        detail.SetDataSource(&ms);
        detail.Open();
    }
};

} // namespace

TEST_F(MasterDetail, ParametersFollowTheMasterRecord)
{
    EXPECT_EQ(detail.RecordCount(), 1);
    EXPECT_EQ(conn.Log.back().Param("COD_CLI"), Variant(1));
    // The parameter was never typed by the test; it takes the type of the master's field along
    // with its value.
    EXPECT_EQ(conn.Log.back().Params.front().DataType, ftInteger);
    master.Next();
    EXPECT_EQ(detail.RecordCount(), 2);
    EXPECT_EQ(opens, 2);
    master.Next(); // same key: no need to ask again
    EXPECT_EQ(opens, 2);
    master.Edit(); // editing the master does not reopen either
    master.FieldByName("NOME")->SetAsString("x");
    master.Post();
    EXPECT_EQ(opens, 2);
    master.Append(); // a new master record has no key yet: no details
    EXPECT_EQ(detail.RecordCount(), 0);
    // The query is asked with a null key, and the answer to it is empty.
    EXPECT_TRUE(conn.Log.back().Param("COD_CLI").IsNull());
    // Cancelling returns to the record with key 2, and its two orders must come back.
    master.Cancel();
    EXPECT_EQ(detail.RecordCount(), 2);
}

TEST_F(MasterDetail, BoundParametersAndClosedQueries)
{
    detail.ParamByName("COD_CLI").SetAsInteger(3); // set by the program: the master leaves it
    detail.Close();
    detail.Open();
    EXPECT_EQ(detail.RecordCount(), 3);
    // The master moves to key 2, which would give two rows; three remain because the bound value 3
    // wins over the link.
    master.Next();
    EXPECT_EQ(detail.RecordCount(), 3);

    // Gives the parameter back to the master, which may fill it again from here on.
    detail.ParamByName("COD_CLI").SetBound(false);
    detail.Close();
    const int before = opens;
    master.Last();
    EXPECT_FALSE(detail.Active()); // a closed detail stays closed
    EXPECT_EQ(opens, before);
    detail.SetDataSource(nullptr);
    EXPECT_EQ(detail.DataSource(), nullptr);
    // A data source that points at the detail itself would make it its own master, and that is
    // refused.
    TDataSource self;
    self.SetDataSet(&detail);
    EXPECT_THROW(detail.SetDataSource(&self), EDatabaseError);
}
