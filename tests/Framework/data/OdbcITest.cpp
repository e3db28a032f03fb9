// The framework connection through ODBC.
#include "Framework/data/QORConnection.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "tests/Framework/data/DataTestSupport.h"
#include "tests/Framework/fixtures/FixtureLoader.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// An ODBC alias naming a data source of a temp odbc.ini (the SQLite ODBC driver over a
// file holding the fixture), connected through the connection's own driver set-up.
TEST(Odbc, AnOdbcAliasConnectsThroughItsDataSource)
{
    // scripts/setup installs the driver: without it the set-up is broken, not the test moot
    OdbcTestDsn dsn;
    ASSERT_TRUE(dsn.IsValid()) << dsn.Error().toStdString();
    {
        TSqlConnectionSettings s;
        s.Engine = TSqlEngine::Sqlite;
        s.Database = dsn.DatabasePath();
        TQtSqlConnection lite(s);
        lite.Open();
        LoadFixture(lite);
    }
    XTabelasSistema.clear();
    QTemporaryDir dir;
    GravaArquivo(dir.path() + "/ZEQ.ini", "");
    TQORConnection con;
    con.SetLocalAlias({dir.path(), dir.path() + "/opt"});
    con.SetPastaCacheDicionario(dir.path());
    TAlias a;
    a.Alias = "VIA_ODBC";
    a.TipoBanco = tbODBC;
    a.HostName = dsn.Dsn();
    con.AdicionaAlias(a, false);
    con.SetProp_Alias("VIA_ODBC");
    EXPECT_EQ(con.DriverName(), "ODBC");
    EXPECT_EQ(con.ParamValue("DataSource"), "zeq_test");

    TDialogosGravados dialogos;
    con.Open();
    ASSERT_TRUE(con.Connected()) << (dialogos->Messages().empty() ? std::string() : dialogos->Messages()[0].text.toStdString());
    EXPECT_TRUE(dialogos->Messages().empty());
    EXPECT_EQ(con.TipoBanco(), tbSQLServer);
    EXPECT_EQ(XTabelasSistema.size(), 8u);
    EXPECT_EQ(con.ExecSQLScalar("select NOME from TCIDADE where CODIGO = :c", {{"c", Variant(2), ftInteger}}).AsString(), "CAMPINAS");
    EXPECT_TRUE(con.ExecuteDirect("update TCIDADE set UF = 'RJ' where CODIGO = 2"));
    EXPECT_EQ(con.ExecSQLScalar("select UF from TCIDADE where CODIGO = 2").AsString(), "RJ");
    con.Close();
    XTabelasSistema.clear();
}

} // namespace
