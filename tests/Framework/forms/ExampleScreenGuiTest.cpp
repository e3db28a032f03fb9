// The example screen end to end on Firebird embedded: its stored script handles the
// button, the change of the city code, a double click on the grid and the table's
// BeforePost, looks the city up through the connection and shows a message.
#include "examples/screen/TelaExemplo.h"

#include "Framework/controls/grid/QORcxGrid.h"
#include "Framework/data/TB.h"
#include "platform/ui/DialogService.h"
#include "tests/Framework/forms/ExampleScreenFixture.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace testsupport;
using zeq::example::TTelaExemplo;

namespace {

class TelaExemploFirebird : public TTelaExemploSuite<TelaExemploFirebird>
{
};

TEST_F(TelaExemploFirebird, TheScriptRunsOnOpen)
{
    EXPECT_TRUE(Avisos().empty()) << Texto(Avisos().front()).toStdString();
    EXPECT_EQ(Situacao(), QStringLiteral("Clientes: %1").arg(tela->TBClientes->RecordCount()));
    EXPECT_GT(tela->TBClientes->RecordCount(), 0);
}

TEST_F(TelaExemploFirebird, AChangedCityCodeIsLookedUpThroughTheConnection)
{
    TTB& t = *tela->TBClientes;
    ASSERT_TRUE(t.Locate(QStringLiteral("CODIGO"), Variant(1)));
    t.Edit();
    struct Caso
    {
        int codigo;
        const char* cidade;
    };
    const Caso casos[] = {{2, "CAMPINAS"}, {1, "SÃO PAULO"}, {99, ""}};
    for (const Caso& caso : casos) {
        t.FieldByName(QStringLiteral("COD_CIDADE"))->SetAsInteger(caso.codigo);
        EXPECT_EQ(t.FieldByName(QStringLiteral("NOME_CIDADE"))->AsString(), QString::fromUtf8(caso.cidade)) << caso.codigo;
    }
    t.Cancel();
    EXPECT_TRUE(Avisos().empty()) << Texto(Avisos().front()).toStdString();
}

TEST_F(TelaExemploFirebird, TheButtonSavesThroughBeforePostAndShowsAMessage)
{
    TTB& t = *tela->TBClientes;
    ASSERT_TRUE(t.Locate(QStringLiteral("CODIGO"), Variant(2)));
    t.Edit();
    t.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("maria silva"));
    t.FieldByName(QStringLiteral("COD_CIDADE"))->SetAsInteger(1);
    QTest::mouseClick(tela->BtnGravar, Qt::LeftButton);

    const auto avisos = Avisos();
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(Texto(avisos[0]), "Cliente MARIA SILVA gravado"); // upper-cased before the post
    EXPECT_EQ(t.State(), dsBrowse);
    EXPECT_EQ(Situacao(), QString::fromUtf8("Gravações: 1"));
    EXPECT_EQ(Escalar(QStringLiteral("select NOME || '/' || NOME_CIDADE from TCLIENTE where COD_EMPRESA = 1 and CODIGO = 2"))
                  .AsString(),
              QString::fromUtf8("MARIA SILVA/SÃO PAULO"));
    con.SqlConnection().Execute(QStringLiteral(
        "update TCLIENTE set NOME = 'MARIA SILVA', COD_CIDADE = 2, NOME_CIDADE = 'CAMPINAS' where COD_EMPRESA = 1 and CODIGO = 2"));
}

TEST_F(TelaExemploFirebird, BeforePostRefusesAnEmptyNameAndTheScreenStaysUsable)
{
    TTB& t = *tela->TBClientes;
    t.First();
    t.Edit();
    t.FieldByName(QStringLiteral("NOME"))->SetAsString(QStringLiteral("  "));
    QTest::mouseClick(tela->BtnGravar, Qt::LeftButton);

    const auto avisos = Avisos();
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_TRUE(Texto(avisos[0]).contains(QStringLiteral("Informe o nome do cliente"))) << Texto(avisos[0]).toStdString();
    EXPECT_EQ(t.State(), dsEdit);
    EXPECT_NE(Situacao(), QString::fromUtf8("Gravações: 1")); // the routine stopped at the refused post
    t.Cancel();
    EXPECT_TRUE(tela->isVisible());
}

TEST_F(TelaExemploFirebird, ADoubleClickOnTheGridNamesTheCurrentCustomer)
{
    TTB& t = *tela->TBClientes;
    ASSERT_TRUE(t.Locate(QStringLiteral("CODIGO"), Variant(2)));
    auto* linhas = qobject_cast<QAbstractScrollArea*>(tela->GradeClientesLinhas);
    ASSERT_NE(linhas, nullptr);
    QTest::mouseDClick(linhas->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(Situacao(), QStringLiteral("Cliente escolhido: ") + Nome());
}

TEST_F(TelaExemploFirebird, TheDemonstrationRunsThroughAndTheScreenIsGrabbed)
{
    ASSERT_TRUE(tela->ExecutaRotina(QStringLiteral("Demonstra")));
    const auto avisos = Avisos();
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_EQ(Texto(avisos[0]), QString::fromUtf8("Cliente JOÃO D'ÁVILA SOUZA gravado"));
    EXPECT_EQ(tela->TBClientes->FieldByName(QStringLiteral("NOME_CIDADE"))->AsString(), "CAMPINAS");
    const QString pasta = QStringLiteral(ZEQ_BINARY_DIR "/screenshots");
    QDir().mkpath(pasta);
    EXPECT_TRUE(tela->grab().save(pasta + QStringLiteral("/tela-exemplo.png")));
    con.SqlConnection().Execute(QStringLiteral(
        "update TCLIENTE set NOME = 'JOÃO D''ÁVILA', COD_CIDADE = 1, NOME_CIDADE = 'SÃO PAULO' where COD_EMPRESA = 1 and CODIGO = 1"));
}

} // namespace
