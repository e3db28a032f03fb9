// Start and end of the function library: the globals' start values, set once however often
// the start-up is called.
#include "Framework/functions/FuncoesGlobais.h"

#include "Framework/controls/skins/EstiloSkin.h"
#include "Framework/functions/FuncoesMensagens.h"

namespace {

// Sets the library's globals to their start values and releases them at the end, with two counters
// that let each body run on its first call alone. The counters do not go back down, so a start-up
// after the shutdown does nothing. Optional steps run through one shared hooks object, created
// when first asked for.
int g_inicializacoes = 0;
int g_finalizacoes = 0;

} // namespace

// Called while xHttp is being initialised, so a later change of the environment variable does not
// reach that global.
QString XHttpPadrao()
{
    const QString configured = qEnvironmentVariable("ZEQ_XHTTP");
    return configured.isEmpty() ? QStringLiteral("https://downloads.zeq.example/ferramentas/") : configured;
}

TFuncoesHooks& FuncoesHooks()
{
    // Built on first use, so it is ready even for calls made during static initialisation.
    // LiberaSincronizacao starts empty.
    static TFuncoesHooks hooks = [] {
        TFuncoesHooks h;
        h.AplicaSkin = [](const QString& estilo) { AplicaSkin(estilo); };
        return h;
    }();
    return hooks;
}

void InicializaFuncoes()
{
    if (g_inicializacoes++ > 0)
        return;
    XNomeSkin.clear();
    XListaImagens = nullptr;
    XListaImagensMenu = nullptr;
    XListaLookAndFeelLayout = nullptr;
    XIndiceImagemPesquisa = 0;
    XIndiceImagemTelaCheia = 0;
    XIndiceImagemPainelFiltro = 0;
    XIndiceImagemPainelAgrupar = 0;
    XIndiceImagemRecursosUteis = 0;
    XIndiceImagemSelecionarTodos = 0;
    XIndiceImagemExportar = 0;
    XIndiceImagemImprimir = 0;
    XIndiceImagemDuplicar = 0;
    MudaCor = false;
    MudaCorState = false;
    XIgnoraLogZEQ = false;
    XSessaoSemEmpresa = false;
    XOcultaBotoesUsuario = false;
    XTabelaVaziaDetalhe = false;
    XSemUltimaVisao = false;
    xUsuarioAdministrador = false;
    xPesquisaProdutoCodigoInterno = false;
    GMT = false;
    Suppress = false;
    // Comes after the resets, so that nothing the hook stores in those globals is cleared again.
    if (FuncoesHooks().AplicaSkin)
        FuncoesHooks().AplicaSkin(QStringLiteral("ZEQ"));
    // A list filled before start-up is kept.
    if (!XCamposNaoSincronizar)
        XCamposNaoSincronizar = std::make_unique<QStringList>();
}

void FinalizaFuncoes()
{
    if (g_finalizacoes++ > 0)
        return;
    // The wait window goes whether or not a script still holds it in fmmsg.
    FechaMensagem();
    // Drops the pointer without deleting what it pointed to.
    fmmsg = nullptr;
    XCamposNaoSincronizar.reset();
    if (FuncoesHooks().LiberaSincronizacao)
        FuncoesHooks().LiberaSincronizacao();
    // Goes through pointers so that the globals themselves are cleared, not copies.
    for (QString* t : {&xHttp, &xVersaoQOR, &cTexto, &cValor1, &cPosicao1, &cPosicao2, &cPosicao3, &cPosicao4,
                       &XUsuario, &XNomeEstilo, &XNomeSkin, &XCacheMacAddress})
        t->clear();
    XTabelasSistema.clear();
}
