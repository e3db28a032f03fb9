// Access levels, decimal-place masks and the settings registry.
#include "Framework/data/Adm.h"
#include "Framework/data/PrecisaoDecimal.h"
#include "Framework/data/QORConnection.h"
#include "Framework/data/Registro.h"
#include "platform/rtl/IniFiles.h"
#include "tests/Framework/data/DataTestSupport.h"
#include "tests/Framework/fixtures/FixtureLoader.h"
#include "tests/support/QtPrinters.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Checks how an access level is read from a component name, how a company's decimal places turn
// into display masks, and where settings are stored. The precision results land in static members
// of TPrecisaoDecimal, so each AjustaCasasDecimais call overwrites what the one before left. The
// settings test points the configuration folder at a temporary directory, and must do so before it
// first touches TRegistro.
TEST(Adm, AccessDigitsAtTheThirdAndFourthCharacters)
{
    const struct
    {
        int nivel;
        const char* nome;
        TDataSetState estado;
        bool acesso;
    } casos[] = {
        {5, "bt31Gravar", dsEdit, true},   {5, "bt31Gravar", dsBrowse, false}, {5, "bt30Ver", dsBrowse, true},
        {5, "bt30Ver", dsInsert, false},   {2, "bt31Gravar", dsEdit, false},   {3, "bt31Gravar", dsInsert, true},
        {9, "btXYGravar", dsEdit, false},  {9, "bt", dsEdit, false},           {9, "bt-1", dsEdit, false},
    };
    // In bt31Gravar the 3 is the lowest level let in: 2 is refused, 3 passes. The final 1 admits
    // edit and insert but not browse, while the 0 of bt30Ver admits browse and refuses insert. A
    // name without both digits is refused even at level 9.
    for (const auto& c : casos)
        EXPECT_EQ(TAdm::Nivel_Acesso(c.nivel, c.nome, c.estado), c.acesso) << c.nome << " " << c.nivel << " " << c.estado;
    // Passing Verificar does not grant access: bt-1 passes here, yet the table above refuses it at
    // level 9.
    EXPECT_TRUE(TAdm::Verificar("bt31"));
    EXPECT_TRUE(TAdm::Verificar("bt-1")); // compares as text, not as a digit
    EXPECT_FALSE(TAdm::Verificar("btA1"));
    EXPECT_FALSE(TAdm::Verificar("bt3"));
    TAdm adm;
    adm.SetNivel(5);
    EXPECT_TRUE(adm.Nivel_Acesso("bt31Gravar", dsEdit));
}

TEST(PrecisaoDecimal, MasksHoldTwoToFifteenPlaces)
{
    // Counts out of range are clamped, not rejected: 0 and -3 give two places, 20 gives fifteen.
    EXPECT_EQ(TPrecisaoDecimal::RetornaMascaraCasasDecimais(0), "#,##0.00");
    EXPECT_EQ(TPrecisaoDecimal::RetornaMascaraCasasDecimais(-3), "#,##0.00");
    EXPECT_EQ(TPrecisaoDecimal::RetornaMascaraCasasDecimais(4), "#,##0.0000");
    EXPECT_EQ(TPrecisaoDecimal::RetornaMascaraCasasDecimais(20), "#,##0." + QString(15, u'0'));
}

TEST(PrecisaoDecimal, ACompanysPlacesWithUnitValuesAtLeastFour)
{
    SqliteFixture banco;
    ASSERT_TRUE(banco.IsValid()) << banco.Error().toStdString();
    // Declared before con because the factory lambda holds fab's address, so fab must be destroyed
    // after con.
    TFabricaFixa fab{banco.Settings()};
    TQORConnection con;
    con.SetFabricaConexao(fab.Fabrica());
    con.SetProp_CarregarTabelasSistema(false);
    con.Open();

    TPrecisaoDecimal::AjustaCasasDecimais(&con, 1); // stored: 2, 2, 3, 6
    // The stored 2 is raised to the floor of 4; the percentage below keeps its 2.
    EXPECT_EQ(TPrecisaoDecimal::CasasValor, 4);
    EXPECT_EQ(TPrecisaoDecimal::MascaraValor, "#,##0.0000");
    EXPECT_EQ(TPrecisaoDecimal::CasasPercentual, 2);
    EXPECT_EQ(TPrecisaoDecimal::CasasQuantidade, 3);
    EXPECT_EQ(TPrecisaoDecimal::MascaraQuantidade, "#,##0.000");
    EXPECT_EQ(TPrecisaoDecimal::CasasFatorConversao, 6);
    EXPECT_EQ(TPrecisaoDecimal::MascaraFatorConversao, "#,##0.000000");
    EXPECT_EQ(TPrecisaoDecimal::CasasDecimal4, 4);
    EXPECT_EQ(TPrecisaoDecimal::MascaraDecimal4, "#,##0.0000");

    // A stored 6 is above the floor and is kept, which also shows that the row is read again on
    // each call.
    con.SqlConnection().Execute("update TCFG_SER set PRECISAO_DECI_VALO = 6 where COD_EMPRESA = 1");
    TPrecisaoDecimal::AjustaCasasDecimais(&con, 1);
    EXPECT_EQ(TPrecisaoDecimal::CasasValor, 6);

    TPrecisaoDecimal::AjustaCasasDecimais(&con, 2); // no row
    // Without a row the 6 from company 1 does not linger: values fall back to 4. The other counts
    // become 0, while their masks still show two places through the clamp.
    EXPECT_EQ(TPrecisaoDecimal::CasasValor, 4);
    EXPECT_EQ(TPrecisaoDecimal::CasasQuantidade, 0);
    EXPECT_EQ(TPrecisaoDecimal::MascaraQuantidade, "#,##0.00");
    EXPECT_EQ(TPrecisaoDecimal::MascaraPercentual, "#,##0.00");
}

TEST(Registro, ValuesLiveInTheUsersSettingsFile)
{
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    TRegistro reg;
    reg.Grava("Software\\ZEQ\\QOR\\", "CaminhoRelatorios", "Relatorios", "/srv/relatorios");
    EXPECT_EQ(TRegistro::ArquivoConfiguracao(), dir.path() + "/zeq/registro.ini");
    // The trailing backslash of the key is not doubled when the session name is joined to it.
    EXPECT_EQ(TIniFile(TRegistro::ArquivoConfiguracao()).ReadString("Software\\ZEQ\\QOR\\Relatorios", "CaminhoRelatorios", "x"),
              "/srv/relatorios");
    TRegistro outro;
    // Forward slashes reach the section that was written with backslashes.
    EXPECT_EQ(outro.Ler("Software/ZEQ/QOR", "CaminhoRelatorios", "Relatorios"), "/srv/relatorios");
    EXPECT_EQ(outro.Ler("Software\\ZEQ\\QOR", "Nada", "Relatorios"), "");
    EXPECT_EQ(outro.ChavePrimaria(), "Software\\ZEQ\\QOR");
    EXPECT_EQ(outro.Sessao(), "Relatorios");
    // Masking with the group and other read bits must leave nothing, so just the owner can read
    // the settings.
    EXPECT_EQ(QFileInfo(TRegistro::ArquivoConfiguracao()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
              QFile::Permissions());
    qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
