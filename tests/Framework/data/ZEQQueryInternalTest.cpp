// A table's row query: CommandText as set, the SQL in the database kind's form.
#include "Framework/data/ZEQQueryInternal.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(ZEQQueryInternal, CommandTextReadsBackAsSetWhileTheSqlIsRewritten)
{
    TZEQQueryInternal q;
    q.SetXTpBanco(tbSQLServer);
    const QString texto = QStringLiteral("select first 1 nome || sobrenome from tcliente");
    q.SetCommandText(texto);
    EXPECT_EQ(q.CommandText(), texto);
    EXPECT_EQ(q.SQL(), QStringLiteral("select  TOP 1 nome + sobrenome from tcliente"));

    q.SetXTpBanco(tbInterbase);
    q.SetCommandText(texto);
    EXPECT_EQ(q.SQL(), texto);
}

} // namespace
