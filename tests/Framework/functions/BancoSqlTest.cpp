// The first-rows rewrite per database kind, as golden statements.
#include "Framework/functions/FuncoesBancoSql.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// The comparison is exact, spaces included. Taking the clause out leaves the blanks on both sides
// of it, which is why the expected texts have two in a row.
TEST(AjustaSelectFrist, RewritesTheFirstRowsClauseForEachKind)
{
    struct C
    {
        TTipoBanco tipo;
        const char* sql;
        const char* esperado;
    };
    // With a count of 10, SQL Server gets TOP 10 in place of the clause and Oracle a surrounding
    // select with ROWNUM <= 10, while a count of 1 gives = 1 and a trailing blank. MySQL gets one
    // limit at the very end, even when the clause stood in a union or a subquery. The other two
    // kinds keep the statement unchanged.
    const C casos[] = {
        {tbSQLServer, "select first 10 * from t", "select  TOP 10 * from t"},
        {tbSQLServer, "select First 3 a||b from t", "select  TOP 3 a+b from t"},
        {tbSQLServer, "select a || b from t", "select a + b from t"}, // no clause: only the concatenation
        {tbMySQL, "select first 5 * from t", "select  * from t limit 5"},
        {tbMySQL, "select first 2 a from t union select FIRST 2 b from u",
         "select  a from t union select  b from u limit 2"},
        {tbMySQL, "select a||b from t", "select a||b from t"},
        {tbOracle, "select first 1 codigo from t", "Select *  from ( select  codigo from t) where ROWNUM  = 1 "},
        {tbOracle, "select first 10 codigo from t", "Select *  from ( select  codigo from t) where ROWNUM  <= 10"},
        {tbOracle, "select codigo from t", "select codigo from t"},
        {tbInterbase, "select first 1 a||b from t", "select first 1 a||b from t"},
        {tbODBC, "select first 1 a||b from t", "select first 1 a||b from t"},
        // quoted text is data or a name, never part of the statement's form
        {tbSQLServer, "select first 1 a from t where b = 'x||y' or c = 'it''s||'",
         "select  TOP 1 a from t where b = 'x||y' or c = 'it''s||'"},
        {tbMySQL, "select a from t where b = ' first 3 '", "select a from t where b = ' first 3 '"},
        {tbSQLServer, "select \"a||b\" from t", "select \"a||b\" from t"},
        {tbMySQL, "select a from t where b = 'x' and c in (select first 4 d from u)",
         "select a from t where b = 'x' and c in (select  d from u) limit 4"},
        {tbMySQL, "select a from t where b = 'open", "select a from t where b = 'open"},
    };
    for (const C& c : casos)
        EXPECT_EQ(AjustaSelectFrist(c.tipo, QString::fromUtf8(c.sql)), QString::fromUtf8(c.esperado))
            << c.tipo << ": " << c.sql;
}

// FIRST is followed by no number here, so there is no count to move. The three kinds tried are the
// ones that rewrite the clause.
TEST(AjustaSelectFrist, AClauseWithoutACountIsLeftAlone)
{
    for (TTipoBanco t : {tbMySQL, tbOracle, tbSQLServer})
        EXPECT_EQ(AjustaSelectFrist(t, QStringLiteral("select * from t where x = 1 FIRST ")),
                  QStringLiteral("select * from t where x = 1 FIRST "));
}

} // namespace
