// The function library's globals and start-up.
#include "Framework/functions/FMsg.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesMensagens.h"
#include "platform/ui/DialogService.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// These are process-wide variables, so the checks hold only while no earlier test in the same
// process has changed them. cTipoMoeda is one example: the Converte tests set it to 2 and 3, so
// this test has to come before them when they share a program.
TEST(Globais, StartValues)
{
    EXPECT_EQ(ColorToQColor(clCorFundo), QColor(213, 222, 242));
    EXPECT_EQ(clCorHint, clInfoBk);
    EXPECT_EQ(clCorFonteHint, clInfoText);
    EXPECT_EQ(clCorDigitacao, clWindow);
    EXPECT_EQ(xVersaoQOR, QStringLiteral("5.4.5.M"));
    EXPECT_EQ(XTipoBanco, tbInterbase);
    EXPECT_EQ(XCorJanelaEstilo, 0xCFCFCF);
    EXPECT_EQ(cTipoMoeda, 0);
    // Joining the constants checks six of them at once, in this order. In the literal, the
    // backslash of \b ends the \x1b escape; a hex digit there would be read as part of the number.
    EXPECT_EQ(CR + LF + FF + ESC + BS + Space, QStringLiteral("\r\n\f\x1b\b "));
    EXPECT_EQ(nfF36, 22);
    EXPECT_EQ(pdValor, 2);
    const TRetornoPadrao r;
    EXPECT_FALSE(r.Result);
    EXPECT_EQ(r.cod_erro, 0);
}

TEST(Globais, XHttpIsASetting)
{
    qputenv("ZEQ_XHTTP", "http://ferramentas.local/zeq/");
    EXPECT_EQ(XHttpPadrao(), QStringLiteral("http://ferramentas.local/zeq/"));
    // Removing the variable makes the next call fall back to the built-in value, and also keeps
    // the test address from reaching later tests.
    qunsetenv("ZEQ_XHTTP");
    EXPECT_FALSE(XHttpPadrao().isEmpty());
}

// Start-up and end run once per process: one test covers both.
TEST(Globais, StartUpAndEndRunOnce)
{
    auto rec = std::make_shared<TRecordingDialogService>();
    TScopedDialogService scope(rec);
    QStringList estilos;
    int liberacoes = 0;
    FuncoesHooks().AplicaSkin = [&](const QString& e) { estilos << e; };
    FuncoesHooks().LiberaSincronizacao = [&] { ++liberacoes; };
    // The three globals get values unlike their start values, so a start-up that left them alone
    // would fail the checks below.
    XNomeSkin = QStringLiteral("antes");
    MudaCor = true;
    XIndiceImagemExportar = 7;

    InicializaFuncoes();
    InicializaFuncoes();
    // A single entry after two calls shows that the second start-up did not apply the skin again.
    EXPECT_EQ(estilos, QStringList{QStringLiteral("ZEQ")});
    EXPECT_TRUE(XNomeSkin.isEmpty());
    EXPECT_FALSE(MudaCor);
    EXPECT_EQ(XIndiceImagemExportar, 0);
    ASSERT_TRUE(XCamposNaoSincronizar);
    EXPECT_TRUE(XCamposNaoSincronizar->isEmpty());

    Mensagem(QStringLiteral("trabalhando"), 1, 2);
    // fmmsg is made a second pointer to the same wait window, so the end has to clear both;
    // otherwise one would be left pointing at a destroyed window.
    fmmsg = FMsg;
    XUsuario = QStringLiteral("ana");
    XTabelasSistema.push_back(TSTabela{});
    XTabelasSistema.back().NomeTabela = QStringLiteral("TCLIENTE");

    FinalizaFuncoes();
    FinalizaFuncoes();
    EXPECT_EQ(FMsg, nullptr);
    EXPECT_EQ(fmmsg, nullptr);
    EXPECT_FALSE(XCamposNaoSincronizar);
    EXPECT_TRUE(XUsuario.isEmpty());
    EXPECT_TRUE(XTabelasSistema.empty());
    EXPECT_EQ(liberacoes, 1);
    // There is one WaitClosed although the end ran twice: the second run finds no window to close.
    const std::vector<QString> esperado{QStringLiteral("WaitShown trabalhando 1/2"), QStringLiteral("WaitClosed")};
    EXPECT_EQ(rec->Trace(), esperado);
    // The hooks hold references to estilos and liberacoes, so they must be dropped before these
    // locals go out of scope.
    FuncoesHooks() = TFuncoesHooks{};
}

} // namespace
