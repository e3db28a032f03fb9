// Writes that stay prepared between runs: every run binds its own parameters by name, in
// whatever order and letter case they come.
#include "platform/sql/QtSqlConnection.h"

#include <gtest/gtest.h>

namespace {

// Alternates two insert statements over one in-memory SQLite connection, so that a text executed
// before comes back with other parameters. WriteRun holds the parameters of a run and the row it
// must leave. After the loop the table is read back by ID and compared with the runs by position,
// so the runs must stay in ascending ID order.
TSqlConnectionSettings Memory()
{
    TSqlConnectionSettings s;
    s.Engine = TSqlEngine::Sqlite;
    s.Database = QStringLiteral(":memory:");
    return s;
}

TSqlParam P(const char* name, int value)
{
    return {QString::fromLatin1(name), Variant(value), ftInteger};
}

struct WriteRun
{
    const char* sql;
    TSqlParams params;
    int id, a, b; // the row it writes
};

TEST(SqlitePrepared, EachRunBindsItsParametersByName)
{
    const char* insert = "insert into T (ID, A, B) values (:ID, :A, :B)";
    // :A stands in two places, and one parameter must fill both: A=1 and B=2 store 3 in column B.
    const char* twice = "insert into T (ID, A, B) values (:ID, :A, :A + :B)";
    const WriteRun runs[] = {
        {insert, {P("ID", 1), P("A", 10), P("B", 20)}, 1, 10, 20},
        {insert, {P("B", 21), P("A", 11), P("ID", 2)}, 2, 11, 21},
        {insert, {P("id", 3), P("a", 12), P("b", 22)}, 3, 12, 22},
        {insert, {P("ID", 4), P("A", 13), P("B", 23), P("EXTRA", 99)}, 4, 13, 23},
        {twice, {P("ID", 5), P("A", 1), P("B", 2)}, 5, 1, 3},
        {insert, {P("ID", 6), P("B", 24), P("A", 14)}, 6, 14, 24}, // kept, no longer the latest
        {twice, {P("ID", 7), P("A", 2), P("A", 50), P("B", 3)}, 7, 2, 5}, // the first of a name counts
        {insert, {P("ID", 8), P("A", 15), P("B", 25)}, 8, 15, 25},
    };
    TQtSqlConnection db(Memory());
    db.Open();
    db.Execute("create table T (ID integer primary key, A integer, B integer)");
    for (const WriteRun& r : runs)
        EXPECT_EQ(db.Execute(QString::fromLatin1(r.sql), r.params), 1) << r.id;
    // B is not given, so the call must throw instead of reusing the 25 bound by the last insert.
    // The row count below also shows that nothing was written.
    EXPECT_THROW(db.Execute(QString::fromLatin1(insert), {P("ID", 9), P("A", 16)}), ESqlError);

    const TSqlResult rows = db.Query("select ID, A, B from T order by ID");
    ASSERT_EQ(rows.Rows.size(), std::size(runs));
    for (size_t i = 0; i < std::size(runs); ++i) {
        SCOPED_TRACE(runs[i].id);
        EXPECT_EQ(rows.Rows[i][0], Variant(runs[i].id));
        EXPECT_EQ(rows.Rows[i][1], Variant(runs[i].a));
        EXPECT_EQ(rows.Rows[i][2], Variant(runs[i].b));
    }
}

} // namespace
