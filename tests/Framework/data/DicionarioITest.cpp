// The data dictionary loaded from Firebird and SQLite, and from its cache, is the same.
#include "Framework/data/DicionarioCache.h"
#include "Framework/data/QORConnection.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "tests/Framework/data/DataTestSupport.h"
#include "tests/Framework/fixtures/FixtureLoader.h"
#include "tests/support/QtPrinters.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Loads the dictionary of a fixture database; the statements go to fab.Log.
TArrayOfTabela Carrega(TFabricaFixa& fab, const QString& pastaCache)
{
    XTabelasSistema.clear();
    TQORConnection con;
    con.SetDriverName(fab.Settings.Engine == TSqlEngine::Firebird ? "FB" : "SQLite");
    con.Params() = QStringList{"Database=" + fab.Settings.Database};
    con.SetFabricaConexao(fab.Fabrica());
    con.SetPastaCacheDicionario(pastaCache);
    con.Open();
    EXPECT_TRUE(con.Connected());
    TArrayOfTabela r = XTabelasSistema;
    XTabelasSistema.clear();
    return r;
}

TEST(DicionarioFirebird, LoadsLikeSQLiteAndReusesItsCache)
{
    FirebirdFixture fb;
    ASSERT_TRUE(fb.IsValid()) << fb.Error().toStdString();
    SqliteFixture lite;
    ASSERT_TRUE(lite.IsValid()) << lite.Error().toStdString();
    QTemporaryDir pastas;
    TFabricaFixa fabFb{fb.Settings()};
    TFabricaFixa fabLite{lite.Settings()};

    const TArrayOfTabela doFirebird = Carrega(fabFb, pastas.path() + "/fb");
    const TArrayOfTabela doSqlite = Carrega(fabLite, pastas.path() + "/lite");
    ASSERT_EQ(doFirebird.size(), 8u);
    EXPECT_EQ(SerializaDicionario("", "", doFirebird), SerializaDicionario("", "", doSqlite));
    EXPECT_TRUE(QFileInfo::exists(pastas.path() + "/fb/1.0.0.tsg"));

    fabFb.Log->clear();
    const TArrayOfTabela doCache = Carrega(fabFb, pastas.path() + "/fb");
    EXPECT_EQ(fabFb.Log->size(), 2);
    EXPECT_FALSE(fabFb.Log->contains("select * from sarquivo"));
    EXPECT_EQ(SerializaDicionario("", "", doCache), SerializaDicionario("", "", doFirebird));

    // The Firebird cache belongs to that database: the SQLite one does not take it.
    fabLite.Log->clear();
    Carrega(fabLite, pastas.path() + "/fb");
    EXPECT_TRUE(fabLite.Log->contains("select * from sarquivo"));
}

} // namespace
