// The framework connection on Firebird (embedded engine).
#include "Framework/data/QORConnection.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesIni.h"
#include "tests/Framework/data/DataTestSupport.h"
#include "tests/Framework/fixtures/FixtureLoader.h"
#include "tests/support/QtPrinters.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// The fixture in a Firebird database reached the way programs reach it: an alias of the
// alias file, the embedded engine (no host), the connection's own driver set-up.
class Firebird : public ::testing::Test
{
protected:
    // Order matters: the alias locations are set before the alias is added and selected, and Open
    // comes last because it connects through the selected alias. XTabelasSistema and XUsuario are
    // globals, so they are reset here and again in TearDown to keep one test's state out of the
    // next.
    void SetUp() override
    {
        ASSERT_TRUE(banco_.IsValid()) << banco_.Error().toStdString();
        XTabelasSistema.clear();
        XUsuario = "ana";
        GravaArquivo(dir_.path() + "/ZEQ.ini", "");
        con_.SetName("ConexaoFB");
        con_.SetLocalAlias({dir_.path(), dir_.path() + "/opt"});
        TAlias a;
        a.Alias = "TESTE";
        a.TipoBanco = tbInterbase;
        // Folder and file name go in separately and the connection joins them again: its Database
        // parameter must equal the fixture's full path.
        a.Path = QFileInfo(banco_.Database().Path()).absolutePath();
        a.DataBase = QFileInfo(banco_.Database().Path()).fileName();
        a.UserName = "SYSDBA";
        a.Password = "masterkey";
        con_.AdicionaAlias(a, false);
        con_.SetProp_Alias("TESTE");
        con_.Open();
        ASSERT_TRUE(con_.Connected());
        outra_ = banco_.Connect();
    }
    void TearDown() override
    {
        outra_.reset();
        con_.Close();
        XTabelasSistema.clear();
        XUsuario.clear();
    }
    // What another attachment sees (committed data only).
    QString NomeVisto(int codigo)
    {
        // The tests rely on each call seeing what was committed since the call before. A missing
        // row gives a marker, so it can't be mistaken for a customer with an empty name.
        const TSqlResult r = outra_->Query("select NOME from TCLIENTE where COD_EMPRESA = 1 and CODIGO = :c", {{"c", Variant(codigo), ftInteger}});
        return r.Rows.empty() ? QString("<nenhum>") : r.Rows[0][0].AsString();
    }

    // Declared first and so destroyed last, after both attachments to its database are gone.
    FirebirdFixture banco_;
    QTemporaryDir dir_;
    TQORConnection con_;
    std::unique_ptr<TQtSqlConnection> outra_;
};

TEST_F(Firebird, ConnectingThroughTheAliasLoadsTheDictionary)
{
    EXPECT_EQ(con_.DriverName(), "FB");
    EXPECT_EQ(con_.ParamValue("Database"), banco_.Database().Path());
    EXPECT_EQ(con_.TipoBanco(), tbInterbase);
    // SetUp leaves the loading of system tables switched on, so Open has filled this global; 8
    // depends on the fixture's contents.
    EXPECT_EQ(XTabelasSistema.size(), 8u);
    // Table and field lookups ignore case: the names are asked for in lower case here and listed
    // in upper case below.
    EXPECT_TRUE(con_.ExisteTabela("tcliente"));
    EXPECT_FALSE(con_.ExisteTabela("TNAO_HA"));
    EXPECT_TRUE(con_.ExisteCampo("TCLIENTE", "nome_cidade"));
    EXPECT_FALSE(con_.ExisteCampo("TCLIENTE", "NAO_HA"));
    QStringList tabelas;
    con_.GetTableNames(tabelas);
    EXPECT_TRUE(tabelas.contains("TINI"));
    // Firebird's own catalogue tables must stay out of the list.
    EXPECT_FALSE(tabelas.contains("RDB$RELATIONS"));
    QStringList campos;
    con_.GetFieldNames("", "", "TCIDADE", "", campos);
    EXPECT_EQ(campos, QStringList({"CODIGO", "NOME", "UF"}));
    // The last text is a LIKE pattern, and % also matches nothing, so NOME itself is found. The
    // list is replaced rather than extended, since campos still held TCIDADE's fields.
    con_.GetFieldNames("", "", "TCLIENTE", "NOME%", campos);
    EXPECT_EQ(campos, QStringList({"NOME", "NOME_CIDADE"}));
}

TEST_F(Firebird, ExecuteDirectOutsideATransactionCommitsItsOwn)
{
    EXPECT_TRUE(con_.ExecuteDirect("update TCLIENTE set NOME = 'FORA' where COD_EMPRESA = 1 and CODIGO = 1"));
    EXPECT_FALSE(con_.InTransaction());
    // Read through the second attachment because con_ would see its own change even before a
    // commit.
    EXPECT_EQ(NomeVisto(1), "FORA");
}

TEST_F(Firebird, ExecuteDirectInsideTheCallersTransactionLeavesItToTheCaller)
{
    con_.StartTransaction();
    // Earlier work of the caller on another row, there to show that the failing statement further
    // down does not undo it.
    con_.SqlConnection().Execute("update TCLIENTE set NOME = 'ANTES' where COD_EMPRESA = 1 and CODIGO = 2");
    EXPECT_TRUE(con_.ExecuteDirect("update TCLIENTE set NOME = 'DENTRO' where COD_EMPRESA = 1 and CODIGO = 1"));
    EXPECT_TRUE(con_.InTransaction());
    EXPECT_EQ(NomeVisto(1), U("JOÃO D'ÁVILA")); // not committed behind the caller's back

    // A failing statement neither commits nor rolls back the caller's work.
    EXPECT_FALSE(con_.ExecuteDirect("update TCLIENTE set NAO_HA = 1"));
    EXPECT_TRUE(con_.InTransaction());
    // One commit by the caller publishes both updates, the one made directly and the one made
    // through ExecuteDirect.
    con_.Commit();
    EXPECT_EQ(NomeVisto(1), "DENTRO");
    EXPECT_EQ(NomeVisto(2), "ANTES");

    // The caller's rollback takes the statement with it.
    con_.StartTransaction();
    con_.ExecuteDirect("update TCLIENTE set NOME = 'DESFEITO' where COD_EMPRESA = 1 and CODIGO = 1");
    con_.Rollback();
    EXPECT_EQ(NomeVisto(1), "DENTRO");
}

TEST_F(Firebird, AnAuditedDeleteIsLoggedEvenWhenItFails)
{
    // The column does not exist, so the delete fails, yet its log row must survive. The log is
    // therefore written outside the transaction that is rolled back.
    EXPECT_FALSE(con_.ExecuteDirect("DELETE FROM TSOL_MAX_OS WHERE NAO_HA = 1"));
    EXPECT_TRUE(con_.ExecuteDirect("DELETE FROM TSOL_MAX_OS WHERE COD_EMPRESA = 1"));
    const TSqlResult log = outra_->Query("select DESCRICAO from TLOG_SISTEMA order by DATA");
    ASSERT_EQ(log.Rows.size(), 2u);
    // No form is active in a test, hence the text saying that the screen could not be identified.
    // ConexaoFB is the name given in SetUp.
    EXPECT_EQ(log.Rows[0][0].AsString(), U("usuario : ana - Tela: Não foi possível identificar a tela - Conn (ConexaoFB)Execute "
                                           "Direct : DELETE FROM TSOL_MAX_OS WHERE NAO_HA = 1"));
    EXPECT_EQ(outra_->Query("select count(*) from TSOL_MAX_OS").Rows[0][0].AsInt64(), 0);
}

TEST_F(Firebird, TiniKeepsOneRowAndUnicodeValues)
{
    const QString valor = U("Configuração\r\ncom acentuação e 日本");
    GravaValorTINI("OPCAO_TCLIENTE_1_7", "RGOpcao", "1", &con_);
    // The same section and key a second time must update the row, not add another.
    GravaValorTINI("OPCAO_TCLIENTE_1_7", "RGOpcao", valor, &con_);
    EXPECT_EQ(outra_->Query("select count(*) from TINI where SESSAO = 'OPCAO_TCLIENTE_1_7'").Rows[0][0].AsInt64(), 1);
    EXPECT_EQ(LeValorTINI("OPCAO_TCLIENTE_1_7", "RGOpcao", "d", &con_), valor);
    // The default comes back just for a key that has no row.
    EXPECT_EQ(LeValorTINI("OPCAO_TCLIENTE_1_7", "NADA", "d", &con_), "d");
}

TEST(FirebirdFalha, TheConnectFailureNamesTheErrorButNeverThePassword)
{
    // No FirebirdFixture is used here, so the engine's environment has to be prepared by hand
    // before connecting.
    PrepareFirebirdEnvironment();
    QTemporaryDir dir;
    GravaArquivo(dir.path() + "/ZEQ.ini", "");
    TQORConnection con;
    con.SetLocalAlias({dir.path(), dir.path() + "/opt"});
    TAlias a;
    a.Alias = "RUIM";
    a.Path = dir.path();
    a.DataBase = "nao-existe.fdb";
    a.UserName = "SYSDBA";
    a.Password = "s3nh4-secreta";
    con.AdicionaAlias(a, false);
    con.SetProp_Alias("RUIM");
    // Must exist before Open, which reports the failure in a dialog instead of throwing.
    TDialogosGravados dialogos;
    con.Open();
    EXPECT_FALSE(con.Connected());
    ASSERT_EQ(dialogos->Messages().size(), 1u);
    const QString texto = dialogos->Messages()[0].text;
    EXPECT_TRUE(texto.contains("Erro: ")) << texto.toStdString();
    // The fixed wording up to and including "Erro: " has 195 characters, as ConnectionTest.cpp
    // spells it out. The limit is 206, so this passes when at least 12 characters of error text
    // follow.
    EXPECT_GT(texto.size(), QString("Erro: ").size() + 200);
    EXPECT_FALSE(texto.contains("s3nh4-secreta"));
}

} // namespace
