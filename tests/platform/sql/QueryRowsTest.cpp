// Rows handed over one at a time: the columns first, each row as read, the answer the
// same as the collected one.
#include "platform/sql/QtSqlConnection.h"

#include <gtest/gtest.h>

namespace {

// Keeps what it is handed, checking the columns come before any row.
struct TRecordingSink : TSqlRowSink
{
    std::vector<TSqlColumn> Cols;
    std::vector<std::vector<Variant>> Rows;
    int ColumnsCalls = 0;
    bool RowBeforeColumns = false;
    // Runs before the row is stored, so a callback that throws leaves that row out of Rows.
    std::function<void(int)> OnRow; // the row number about to be kept

    void Columns(const std::vector<TSqlColumn>& columns) override
    {
        ++ColumnsCalls;
        Cols = columns;
    }
    void Row(const std::vector<Variant>& values) override
    {
        // Latches: once a row has come too early, a later Columns call doesn't clear it.
        RowBeforeColumns = RowBeforeColumns || ColumnsCalls == 0;
        if (OnRow)
            OnRow(static_cast<int>(Rows.size()));
        Rows.push_back(values);
    }
};

class QueryRows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TSqlConnectionSettings s;
        s.Engine = TSqlEngine::Sqlite;
        // An in-memory SQLite database lives only as long as its connection, so each test starts
        // with a fresh T.
        s.Database = QStringLiteral(":memory:");
        db.SetSettings(s);
        db.Open();
        db.Execute(QStringLiteral("create table T (ID integer not null primary key, S varchar(20), F double precision)"));
        // Row 2 has a Null S, and F runs 0.5, 1.0, 1.5, so the comparisons cover a missing text
        // and fractions.
        for (int i = 1; i <= 3; ++i)
            db.Execute(QStringLiteral("insert into T values (:ID, :S, :F)"),
                       {{QStringLiteral("ID"), Variant(i), ftInteger},
                        {QStringLiteral("S"), i == 2 ? Variant::Null() : Variant(QStringLiteral("s%1").arg(i)), ftString},
                        {QStringLiteral("F"), Variant(i * 0.5), ftFloat}});
    }

    TQtSqlConnection db{TSqlConnectionSettings{}};
};

TEST_F(QueryRows, SameAnswerAsQueryForDeclaredAndExpressionColumns)
{
    // Declared columns stream; an expression column is typed by its values first.
    for (const char* sql : {"select ID, S, F from T order by ID", "select ID, S || 'x' as E, count(*) over () as N from T order by ID"}) {
        SCOPED_TRACE(sql);
        // The collected answer is the yardstick for the streamed one. In the second statement E is
        // null for row 2, since null || 'x' is null, and N is 3 on every row.
        const TSqlResult all = db.Query(QString::fromLatin1(sql));
        TRecordingSink sink;
        db.QueryRows(QString::fromLatin1(sql), {}, sink);
        EXPECT_EQ(sink.ColumnsCalls, 1);
        EXPECT_FALSE(sink.RowBeforeColumns);
        // Has to be an ASSERT: the loop indexes both lists by the same c.
        ASSERT_EQ(sink.Cols.size(), all.Columns.size());
        for (size_t c = 0; c < all.Columns.size(); ++c) {
            EXPECT_EQ(sink.Cols[c].Name, all.Columns[c].Name);
            EXPECT_EQ(sink.Cols[c].DataType, all.Columns[c].DataType);
        }
        EXPECT_EQ(sink.Rows, all.Rows);
        ASSERT_EQ(sink.Rows.size(), 3u);
    }
}

TEST_F(QueryRows, ARaisingReceiverStopsTheReadAndTheConnectionGoesOn)
{
    TRecordingSink sink;
    // Row 0 is kept. The call for row 1 throws before it is stored, which leaves exactly one row
    // in the sink.
    sink.OnRow = [](int n) {
        if (n == 1)
            throw Exception(QStringLiteral("full"));
    };
    EXPECT_THROW(db.QueryRows(QStringLiteral("select ID from T order by ID"), {}, sink), Exception);
    EXPECT_EQ(sink.Rows.size(), 1u);
    // The interrupted read must not leave the connection unusable: the next query still counts all
    // three rows.
    EXPECT_EQ(db.Query(QStringLiteral("select count(*) from T")).Rows.at(0).at(0).AsInteger(), 3);
}

TEST_F(QueryRows, AStatementWithoutColumnsGivesNoRows)
{
    TRecordingSink sink;
    db.QueryRows(QStringLiteral("update T set F = 0 where ID = 1"), {}, sink);
    EXPECT_TRUE(sink.Cols.empty());
    EXPECT_TRUE(sink.Rows.empty());
}

// A cursor partly read when its connection's transaction ends keeps every row; one whose
// connection closes says so on its next read instead of looking read out.
TEST_F(QueryRows, ACursorOutlivesTheTransactionButNotTheConnection)
{
    // Together with the three rows from SetUp this makes 30, enough to leave a cursor partly read.
    for (int i = 4; i <= 30; ++i)
        db.Execute(QStringLiteral("insert into T (ID) values (%1)").arg(i));
    enum TEnd { Commit, Rollback, Close };
    for (const TEnd end : {Commit, Rollback, Close}) {
        SCOPED_TRACE(int(end));
        // Closing drops the in-memory database along with its table, so a round that follows a
        // Close has to rebuild T with the same 30 IDs.
        if (!db.Connected()) {
            db.Open();
            db.Execute(QStringLiteral("create table T (ID integer not null primary key)"));
            for (int i = 1; i <= 30; ++i)
                db.Execute(QStringLiteral("insert into T (ID) values (%1)").arg(i));
        }
        db.StartTransaction();
        std::unique_ptr<TSqlCursor> cursor = db.OpenCursor(QStringLiteral("select ID from T order by ID"), {});
        TRecordingSink sink;
        // Stops at 10 of 30 rows, so the transaction ends with 20 still unread.
        ASSERT_EQ(cursor->Fetch(10, sink), 10);
        // Gives the transaction a write while the cursor is open. ID keeps its value, so the rows
        // expected below are the same after a commit or a rollback.
        db.Execute(QStringLiteral("update T set ID = ID where ID = 1"));
        if (end == Commit) {
            db.Commit();
        } else if (end == Rollback) {
            db.Rollback();
        } else {
            db.Close();
            // A caller looping until AtEnd therefore goes on to Fetch and gets the error, instead
            // of taking the first 10 rows for the full answer.
            EXPECT_FALSE(cursor->AtEnd());
            EXPECT_THROW(cursor->Fetch(10, sink), ESqlError);
            continue;
        }
        // Asking for 100 returns just the 20 that are left. The sink still holds the first 10,
        // which gives 30 in all, the last with ID 30.
        EXPECT_EQ(cursor->Fetch(100, sink), 20);
        EXPECT_TRUE(cursor->AtEnd());
        ASSERT_EQ(sink.Rows.size(), 30u);
        EXPECT_EQ(sink.Rows.back().at(0).AsInteger(), 30);
    }
}

} // namespace
