// The system log's rows and descriptions.
#include "Framework/data/QORConnection.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesLog.h"
#include "platform/rtl/DateTime.h"
#include "tests/Framework/data/DataTestSupport.h"
#include "tests/Framework/fixtures/FixtureLoader.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Checks the text and the row that the system log writes, using a SQLite table for the row. SetUp
// gives the description its user name; TearDown clears it and removes the fixed clock, because
// both are global.
class LogSistema : public ::testing::Test
{
protected:
    void SetUp() override { XUsuario = "ana"; }
    void TearDown() override
    {
        XUsuario.clear();
        SetClock(nullptr);
    }
};

TEST_F(LogSistema, WithoutAScreenTheFormIsNotIdentified)
{
    EXPECT_EQ(NomeTelaAtiva(), U("Não foi possível identificar a tela"));
    EXPECT_EQ(DescricaoLogSistema("Query SetCommandText : delete from TSOL_MAX_OS"),
              U("usuario : ana - Tela: Não foi possível identificar a tela - Query SetCommandText : delete from TSOL_MAX_OS"));
}

TEST_F(LogSistema, TheDescriptionIsCutToTheColumnSize)
{
    const QString cabeca = DescricaoLogSistema(QString());
    // Fills the text to exactly 1000 characters together with the prefix, the longest description
    // that passes uncut.
    const QString cabe = QString(1000 - cabeca.size(), u'a');
    EXPECT_EQ(DescricaoLogSistema(cabe), cabeca + cabe);
    const QString longo = DescricaoLogSistema(QString(5000, u'b'));
    // The three dots count within the limit: 997 characters of the description are kept and "..."
    // brings it to 1000.
    EXPECT_EQ(longo.size(), 1000);
    EXPECT_TRUE(longo.startsWith(cabeca + "bbb"));
    EXPECT_TRUE(longo.endsWith("b..."));
}

TEST_F(LogSistema, OneRowWithTheTimeOfWritingAndTheDescription)
{
    SqliteFixture banco;
    ASSERT_TRUE(banco.IsValid()) << banco.Error().toStdString();
    TFabricaFixa fab{banco.Settings()};
    TQORConnection con;
    con.SetFabricaConexao(fab.Fabrica());
    con.SetProp_CarregarTabelasSistema(false);
    con.Open();
    const TDateTime instante = EncodeDateTime(2024, 3, 5, 14, 30, 15, 250);
    SetClock([instante] { return instante; });
    GravaLogSistema(&con, "TB (TBMaxOS) : 1;7");
    EXPECT_EQ(fab.Log->last(), "INSERT INTO TLOG_SISTEMA (DATA, DESCRICAO) VALUES (:pData, :pDescricao)");
    const TSqlResult r = con.SqlConnection().Query("select DATA, DESCRICAO from TLOG_SISTEMA");
    ASSERT_EQ(r.Rows.size(), 1u);
    // A TDateTime counts days, so the tolerance of 1 / MSecsPerDay is one millisecond.
    EXPECT_NEAR(r.Rows[0][0].AsDateTime(), instante, 1.0 / MSecsPerDay);
    EXPECT_EQ(r.Rows[0][1].AsString(), U("usuario : ana - Tela: Não foi possível identificar a tela - TB (TBMaxOS) : 1;7"));

    // Without its table the insert fails and the error reaches the caller as ESqlError. A null
    // connection is reported with the same type.
    con.SqlConnection().Execute("DROP TABLE TLOG_SISTEMA");
    EXPECT_THROW(GravaLogSistema(&con, "x"), ESqlError);
    EXPECT_THROW(GravaLogSistema(nullptr, "x"), ESqlError);
}

} // namespace
