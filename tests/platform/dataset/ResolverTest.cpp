// The SQL resolver: statements built from changes, row checks, transactions and savepoints.
#include "platform/dataset/Resolver.h"

#include "tests/platform/dataset/FakeConnection.h"
#include "tests/platform/dataset/Printers.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Checks how changes become SQL text with ordered parameters, and how an apply wraps them in a
// transaction or savepoint. Building a statement runs no SQL; ApplyChanges sends it, checks the
// affected row count and either records a failure for its change or throws. A fake connection logs
// the calls and lets a test choose the row count or the exception, so the order of calls can be
// compared as one string. Changes hold pointers to the old and new records, which must outlive the
// apply.
const std::vector<TResolveColumn> kColumns = {
    {"ID", ftInteger, pfInUpdate | pfInWhere | pfInKey},
    {"NOME", ftString, kDefaultProviderFlags},
    {"OBS", ftMemo, kDefaultProviderFlags},
    {"VALOR", ftFloat, kDefaultProviderFlags},
};

// An empty oldValues or newValues stands for a side the change does not have: inserts have no old
// record, deletes no new one.
struct StatementCase
{
    const char* name;
    TUpdateKind kind;
    TUpdateMode mode;
    TRecord oldValues;
    TRecord newValues;
    const char* sql; // "" when no statement is expected
    // In the order of the text: SET values first, then the OLD_ values of the WHERE.
    std::vector<std::pair<QString, Variant>> params;
};

// GoogleTest finds this by argument lookup; without it a failing case would be printed as raw
// bytes.
void PrintTo(const StatementCase& c, std::ostream* os)
{
    *os << c.name;
}

// VALOR is null here so that a WHERE over all columns has to use IS NULL, which takes no
// parameter.
const TRecord kOld = {Variant(1), Variant("ana"), Variant("obs"), Variant::Null()};
const TRecord kNew = {Variant(1), Variant("bia"), Variant("obs2"), Variant(2.5)};

// From kOld to kNew everything but ID changes. With upWhereAll the WHERE compares ID, NOME and
// VALOR but not OBS, a memo; VALOR IS NULL binds nothing, so the update has five parameters: three
// to set and two to find the row. With upWhereChanged the key stays in the WHERE even though it
// did not change, joined by the old NOME. An update to null still binds a null, while an insert
// leaves null columns out of the statement.
const StatementCase kStatements[] = {
    {"UpdateKeyOnly", ukModify, upWhereKeyOnly, kOld, kNew,
     "UPDATE T SET NOME = :NOME, OBS = :OBS, VALOR = :VALOR WHERE ID = :OLD_ID",
     {{"NOME", Variant("bia")}, {"OBS", Variant("obs2")}, {"VALOR", Variant(2.5)}, {"OLD_ID", Variant(1)}}},
    {"UpdateWhereAllUsesOldValuesAndIsNull", ukModify, upWhereAll, kOld, kNew,
     "UPDATE T SET NOME = :NOME, OBS = :OBS, VALOR = :VALOR WHERE ID = :OLD_ID AND NOME = :OLD_NOME AND VALOR IS NULL",
     {{"NOME", Variant("bia")}, {"OBS", Variant("obs2")}, {"VALOR", Variant(2.5)}, {"OLD_ID", Variant(1)},
      {"OLD_NOME", Variant("ana")}}},
    {"UpdateWhereChangedOnlyTheChanged", ukModify, upWhereChanged, kOld,
     {Variant(1), Variant("bia"), Variant("obs"), Variant::Null()}, "UPDATE T SET NOME = :NOME WHERE ID = :OLD_ID AND NOME = :OLD_NOME",
     {{"NOME", Variant("bia")}, {"OLD_ID", Variant(1)}, {"OLD_NOME", Variant("ana")}}},
    {"UpdateOfTheKeyFindsTheOldKey", ukModify, upWhereKeyOnly, kOld,
     {Variant(2), Variant("ana"), Variant("obs"), Variant::Null()}, "UPDATE T SET ID = :ID WHERE ID = :OLD_ID",
     {{"ID", Variant(2)}, {"OLD_ID", Variant(1)}}},
    {"UpdateToNull", ukModify, upWhereKeyOnly, kOld, {Variant(1), Variant::Null(), Variant("obs"), Variant::Null()},
     "UPDATE T SET NOME = :NOME WHERE ID = :OLD_ID", {{"NOME", Variant::Null()}, {"OLD_ID", Variant(1)}}},
    {"UpdateChangingNothingWritesNothing", ukModify, upWhereAll, kOld, kOld, "", {}},
    {"DeleteKeyOnly", ukDelete, upWhereKeyOnly, kOld, {}, "DELETE FROM T WHERE ID = :OLD_ID", {{"OLD_ID", Variant(1)}}},
    {"DeleteWhereAll", ukDelete, upWhereAll, kOld, {}, "DELETE FROM T WHERE ID = :OLD_ID AND NOME = :OLD_NOME AND VALOR IS NULL",
     {{"OLD_ID", Variant(1)}, {"OLD_NOME", Variant("ana")}}},
    {"InsertLeavesNullsToTheDatabase", ukInsert, upWhereAll, {}, {Variant(5), Variant("eva"), Variant::Null(), Variant::Null()},
     "INSERT INTO T (ID, NOME) VALUES (:ID, :NOME)", {{"ID", Variant(5)}, {"NOME", Variant("eva")}}},
    {"InsertAllColumns", ukInsert, upWhereKeyOnly, {}, kNew, "INSERT INTO T (ID, NOME, OBS, VALOR) VALUES (:ID, :NOME, :OBS, :VALOR)",
     {{"ID", Variant(1)}, {"NOME", Variant("bia")}, {"OBS", Variant("obs2")}, {"VALOR", Variant(2.5)}}},
};

class Statements : public ::testing::TestWithParam<StatementCase>
{
};

TEST_P(Statements, TextAndParameters)
{
    const StatementCase& c = GetParam();
    TFakeConnection conn;
    TSqlResolver r(&conn, "T", c.mode);
    TResolveChange change{c.kind, c.oldValues.empty() ? nullptr : &c.oldValues, c.newValues.empty() ? nullptr : &c.newValues};
    const auto st = r.BuildStatement(kColumns, change);
    if (QString(c.sql).isEmpty()) {
        EXPECT_FALSE(st.has_value());
        return;
    }
    ASSERT_TRUE(st.has_value());
    EXPECT_EQ(st->Sql, c.sql);
    ASSERT_EQ(st->Params.size(), c.params.size());
    for (size_t i = 0; i < c.params.size(); ++i) {
        EXPECT_EQ(st->Params[i].Name, c.params[i].first);
        EXPECT_EQ(st->Params[i].Value, c.params[i].second) << c.params[i].first.toStdString();
    }
    EXPECT_TRUE(conn.Log.empty()); // building runs nothing
}

// Case names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Resolver, Statements, ::testing::ValuesIn(kStatements),
                         [](const ::testing::TestParamInfo<StatementCase>& i) { return std::string(i.param.name); });

} // namespace

TEST(Resolver, RefusesAnEmptyWhere)
{
    TFakeConnection conn;
    // A is neither compared nor a key, and B is a blob, which is not compared even with the
    // default flags. No mode has anything to put in the WHERE, and a statement without one would
    // hit the whole table.
    std::vector<TResolveColumn> noKey = {{"A", ftInteger, pfInUpdate}, {"B", ftBlob, kDefaultProviderFlags}};
    const TRecord old = {Variant(1), Variant(QByteArray("x"))};
    const TRecord next = {Variant(2), Variant(QByteArray("x"))};
    for (TUpdateMode mode : {upWhereAll, upWhereKeyOnly, upWhereChanged}) {
        TSqlResolver r(&conn, "T", mode);
        try {
            r.BuildStatement(noKey, {ukModify, &old, &next});
            FAIL() << mode;
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), "Unable to find record. No key specified.");
        }
        EXPECT_THROW(r.BuildStatement(noKey, {ukDelete, &old, nullptr}), EDatabaseError);
    }
    // And applying such a change reports it without sending anything.
    TSqlResolver r(&conn, "T", upWhereKeyOnly);
    // Inside an apply the same exception ends up in the change's Error. The transaction has
    // already started, and with no error limit it is committed empty.
    const auto res = r.ApplyChanges(noKey, {{ukDelete, &old, nullptr}}, -1);
    ASSERT_TRUE(res[0].Error.has_value());
    EXPECT_FALSE(res[0].Applied);
    EXPECT_EQ(conn.Kinds(), "start commit");
}

TEST(Resolver, KeyFromTheCatalogueWhenNoFieldIsMarked)
{
    TFakeConnection conn;
    // The catalogue spells the key in lower case and the columns are in upper case: matching
    // ignores case, and the SQL takes the column's spelling. NOME stays out of the WHERE.
    conn.Key = {"cod_empresa", "codigo"};
    std::vector<TResolveColumn> cols = {{"COD_EMPRESA", ftInteger}, {"CODIGO", ftInteger}, {"NOME", ftString}};
    const TRecord old = {Variant(1), Variant(15), Variant("a")};
    TSqlResolver r(&conn, "TCLI", upWhereKeyOnly);
    EXPECT_EQ(r.BuildStatement(cols, {ukDelete, &old, nullptr})->Sql,
              "DELETE FROM TCLI WHERE COD_EMPRESA = :OLD_COD_EMPRESA AND CODIGO = :OLD_CODIGO");
    EXPECT_EQ(r.BuildSelect(cols, old)->Sql,
              "SELECT COD_EMPRESA, CODIGO, NOME FROM TCLI WHERE COD_EMPRESA = :OLD_COD_EMPRESA AND CODIGO = :OLD_CODIGO");
}

TEST(Resolver, OddNamesAreQuotedAndParametersStayUnique)
{
    TFakeConnection conn;
    std::vector<TResolveColumn> cols = {{"ID", ftInteger, kDefaultProviderFlags | pfInKey},
                                        {"OLD_ID", ftInteger},
                                        {"DATA NASC", ftDate}};
    const TRecord old = {Variant(1), Variant(7), Variant::Null()};
    const TRecord next = {Variant(1), Variant(8), Variant::FromDateTime(EncodeDate(2000, 1, 2))};
    TSqlResolver r(&conn, "T", upWhereAll);
    const auto st = r.BuildStatement(cols, {ukModify, &old, &next});
    // Setting OLD_ID takes the parameter name :OLD_ID, so the old value of ID, which would have
    // the same name, becomes :OLD_ID_2. The old value of OLD_ID is :OLD_OLD_ID. A name with a
    // space cannot be a parameter and gets :P1. ID did not change, so it is not set.
    EXPECT_EQ(st->Sql, "UPDATE T SET OLD_ID = :OLD_ID, \"DATA NASC\" = :P1 WHERE ID = :OLD_ID_2 AND OLD_ID = :OLD_OLD_ID"
                       " AND \"DATA NASC\" IS NULL");
}

TEST(Resolver, OneRowCheck)
{
    struct Row
    {
        int affected;
        bool applied;
        const char* log;
    };
    // The error limit is -1 for all rows, so 0 is an ordinary failure and the commit still
    // happens, while 2 rolls back regardless of the limit.
    const Row rows[] = {
        {1, true, "start execute commit"},
        {-1, true, "start execute commit"}, // the driver cannot tell: taken as one
        {0, false, "start execute commit"},
        {2, false, "start execute rollback"}, // the WHERE matched more: the whole apply goes back
    };
    const TRecord old = {Variant(1), Variant("a"), Variant::Null(), Variant::Null()};
    for (const Row& row : rows) {
        TFakeConnection conn;
        conn.OnExecute = [&](const QString&, const TSqlParams&) { return row.affected; };
        TSqlResolver r(&conn, "T", upWhereKeyOnly);
        const auto res = r.ApplyChanges(kColumns, {{ukDelete, &old, nullptr}}, -1);
        EXPECT_EQ(res[0].Applied, row.applied) << row.affected;
        EXPECT_EQ(conn.Kinds(), row.log) << row.affected;
        if (row.affected == 0) {
            EXPECT_EQ(res[0].Error->Message, QString::fromUtf8("Registro não encontrado ou alterado por outro usuário"));
        }
    }
}

TEST(Resolver, TransactionOwnership)
{
    const TRecord a = {Variant(1), Variant("a"), Variant::Null(), Variant::Null()};
    const TRecord b = {Variant(2), Variant("b"), Variant::Null(), Variant::Null()};
    const std::vector<TResolveChange> changes = {{ukDelete, &a, nullptr}, {ukDelete, &b, nullptr}};
    // A key-only delete has OLD_ID as its sole parameter, so the last value is the row's ID and
    // the change for ID 2 fails.
    const auto failSecond = [](const QString&, const TSqlParams& p) {
        if (p.back().Value == Variant(2))
            throw ESqlError("violation of FOREIGN KEY", TSqlErrorKind::Other, "335544466", "23000");
        return 1;
    };
    {
        // Our own transaction: committed when within the error limit.
        TFakeConnection conn;
        conn.OnExecute = failSecond;
        TSqlResolver r(&conn, "T", upWhereKeyOnly);
        const auto res = r.ApplyChanges(kColumns, changes, -1);
        EXPECT_EQ(conn.Kinds(), "start execute execute commit");
        EXPECT_TRUE(res[0].Applied);
        ASSERT_TRUE(res[1].Error.has_value());
        EXPECT_EQ(res[1].Error->NativeCode, "335544466");
        EXPECT_EQ(res[1].Error->SqlState, "23000");
        EXPECT_EQ(res[1].Error->Context, "DELETE FROM T WHERE ID = :OLD_ID");
    }
    {
        // Over the limit: our own transaction is rolled back and nothing counts as applied.
        TFakeConnection conn;
        conn.OnExecute = failSecond;
        TSqlResolver r(&conn, "T", upWhereKeyOnly);
        // One error is more than the zero allowed, so the first delete, which had succeeded, is
        // reported as not applied.
        const auto res = r.ApplyChanges(kColumns, changes, 0);
        EXPECT_EQ(conn.Kinds(), "start execute execute rollback");
        EXPECT_FALSE(res[0].Applied);
    }
    {
        // The caller's transaction is neither committed nor rolled back here: the apply
        // runs inside a savepoint, released when it stands and rolled back to when it stops.
        struct Case
        {
            int maxErrors;
            const char* savepoints;
            bool firstApplied;
        };
        for (const Case& c : {Case{0, "SAVEPOINT ZEQ_APPLY_1|ROLLBACK TO SAVEPOINT ZEQ_APPLY_1", false},
                              Case{-1, "SAVEPOINT ZEQ_APPLY_1|RELEASE SAVEPOINT ZEQ_APPLY_1", true}}) {
            TFakeConnection conn;
            conn.OnExecute = failSecond;
            conn.StartTransaction();
            // Drops the caller's own start, leaving only what the apply does.
            conn.Log.clear();
            TSqlResolver r(&conn, "T", upWhereKeyOnly);
            const auto res = r.ApplyChanges(kColumns, changes, c.maxErrors);
            EXPECT_EQ(conn.Kinds(), "savepoint execute execute savepoint") << c.maxErrors;
            // Kinds shows setting, releasing and rolling back as the same word, so the text has to
            // tell them apart.
            QStringList savepoints;
            for (const auto& call : conn.Log)
                if (call.Kind == "savepoint")
                    savepoints << call.Sql;
            EXPECT_EQ(savepoints.join(u'|'), c.savepoints);
            EXPECT_TRUE(conn.InTransaction());
            EXPECT_EQ(res[0].Applied, c.firstApplied) << c.maxErrors;
            EXPECT_TRUE(res[1].Error.has_value());
        }
    }
    {
        // More than one row touched, inside the caller's transaction: undone to the savepoint.
        TFakeConnection conn;
        conn.OnExecute = [](const QString&, const TSqlParams& p) { return p.back().Value == Variant(2) ? 2 : 1; };
        conn.StartTransaction();
        conn.Log.clear();
        TSqlResolver r(&conn, "T", upWhereKeyOnly);
        const auto res = r.ApplyChanges(kColumns, changes, -1);
        EXPECT_EQ(conn.Kinds(), "savepoint execute execute savepoint");
        EXPECT_EQ(conn.Log.back().Sql, "ROLLBACK TO SAVEPOINT ZEQ_APPLY_1");
        EXPECT_FALSE(res[0].Applied);
        EXPECT_EQ(res[1].Error->Message, QString::fromUtf8("A alteração atingiria 2 registros em vez de um"));
        // each apply has a savepoint of its own name
        r.ApplyChanges(kColumns, {changes[0]}, -1);
        // The number goes up per apply on the same resolver, even after one that was rolled back.
        EXPECT_EQ(conn.Log.back().Sql, "RELEASE SAVEPOINT ZEQ_APPLY_2");
    }
    {
        // A lost connection inside the caller's transaction: back to the savepoint, raised.
        TFakeConnection conn;
        // The return type is spelled out because a body that only throws would deduce void, which
        // does not convert to the int expected here.
        conn.OnExecute = [](const QString&, const TSqlParams&) -> int {
            throw ESqlError("lost", TSqlErrorKind::ConnectionLost);
        };
        conn.StartTransaction();
        conn.Log.clear();
        TSqlResolver r(&conn, "T", upWhereKeyOnly);
        EXPECT_THROW(r.ApplyChanges(kColumns, changes, -1), ESqlError);
        // A single execute: the second change is never sent, and the error leaves ApplyChanges
        // instead of going into a result.
        EXPECT_EQ(conn.Kinds(), "savepoint execute savepoint");
        EXPECT_TRUE(conn.InTransaction());
    }
    {
        // A lost connection stops everything: rolled back and raised.
        TFakeConnection conn;
        conn.OnExecute = [](const QString&, const TSqlParams&) -> int {
            throw ESqlError("lost", TSqlErrorKind::ConnectionLost);
        };
        TSqlResolver r(&conn, "T", upWhereKeyOnly);
        EXPECT_THROW(r.ApplyChanges(kColumns, changes, -1), ESqlError);
        EXPECT_EQ(conn.Kinds(), "start execute rollback");
    }
    {
        // These faults concern the whole apply, so they are thrown even with no error limit.
        // Construction itself accepts both.
        TSqlResolver r(nullptr, "T");
        EXPECT_THROW(r.ApplyChanges(kColumns, changes, -1), EDatabaseError);
        TFakeConnection conn;
        TSqlResolver noTable(&conn, "");
        EXPECT_THROW(noTable.ApplyChanges(kColumns, changes, -1), EDatabaseError);
    }
}

// Only the outer FROM counts: the one in the parenthesised subquery, the one in the quoted text
// and the one after the dashes are passed over, and the line break ends that comment, leaving T1.
// The schema prefix is kept and the alias dropped. The UPDATE yields an empty name.
TEST(Resolver, TableNameFromSql)
{
    EXPECT_EQ(TableNameFromSql("select * from TCLI where x = 1"), "TCLI");
    EXPECT_EQ(TableNameFromSql("SELECT (select max(a) from B) as m, c FROM dbo.TCLI c"), "dbo.TCLI");
    EXPECT_EQ(TableNameFromSql("select 'from X' as t, a from -- from Y\n T1"), "T1");
    EXPECT_EQ(TableNameFromSql("update T set a = 1"), "");
}
