// Splitting SQL scripts into statements: terminators outside quotes and comments.
#include "tests/support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

// Runs one script through SplitSqlScript and compares the full list of statements, so order,
// trimming and dropped pieces are all checked at once.
TEST(SqlScript, SplitsOnTerminatorsOutsideQuotesAndComments)
{
    const QString script = QStringLiteral(
        "-- heading comment\n"
        "create table A (X varchar(5) default ';');\n"
        "/* block; with ; */ insert into A values ('a;''b');\n"
        "insert into A values (\"q;\")  ;  \n"
        "SET TERM ^ ;\n"
        "create trigger T for A before insert as begin new.X = 'z'; end^\n"
        "set term ;^\n"
        "commit;\n"
        "-- only a comment;\n"
        ";;\n"
        "select 1 from rdb$database");
    // The first "SET TERM" makes ^ the terminator, which keeps the semicolon in the trigger body
    // from splitting it; the second restores it. Neither is returned, nor are leading comments and
    // empty statements. The last statement counts although nothing terminates it.
    EXPECT_EQ(testsupport::SplitSqlScript(script),
              (QStringList{"create table A (X varchar(5) default ';')", "insert into A values ('a;''b')", "insert into A values (\"q;\")",
                           "create trigger T for A before insert as begin new.X = 'z'; end", "commit",
                           "select 1 from rdb$database"}));
}

} // namespace
