// The system log's screen name from the active form.
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesLog.h"
#include "platform/rtl/Component.h"
#include "tests/support/QtPrinters.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A form the way the framework makes them: a widget that is also a component.
class TFormTeste : public QWidget, public TComponent
{
public:
    TFormTeste() = default;
};

TEST(LogSistemaTela, TheActiveFormIsNamedByItsComponentNameNotItsCaption)
{
    XUsuario = "ana";
    EXPECT_EQ(NomeTelaAtiva(), QString::fromUtf8("Não foi possível identificar a tela"));

    TFormTeste form;
    form.SetName("FMCadastroClientes");
    form.setObjectName("outroNome");
    form.setWindowTitle("Cadastro de clientes");
    form.show();
    QApplication::setActiveWindow(&form);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), &form);
    EXPECT_EQ(DescricaoLogSistema("texto"), "usuario : ana - Tela: FMCadastroClientes - texto");

    // A plain widget has only its object name.
    QWidget simples;
    simples.setObjectName("JanelaSimples");
    simples.show();
    QApplication::setActiveWindow(&simples);
    QApplication::processEvents();
    EXPECT_EQ(NomeTelaAtiva(), "JanelaSimples");
    XUsuario.clear();
}

} // namespace
