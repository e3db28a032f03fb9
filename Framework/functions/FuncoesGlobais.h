// The function library's process-wide globals and its start-up and shutdown.
#pragma once
#include "Framework/functions/TabelasSistema.h"
#include "Framework/functions/TipoBanco.h"
#include "platform/ui/Colors.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>

// The function library's process-wide state. The host program fills most of it after
// its login; every global is read and written directly, on the user-interface thread.

class TQORConnection;
class TTB;
class TIniFile;
class TFMsg;
class TImageList;
class TLayoutLookAndFeelList;

// The standard result of routines that report success and a message.
struct TRetornoPadrao
{
    bool Result = false;
    QString msg_retorno;
    qint32 cod_erro = 0;
    QString Result_string;
    double Result_double = 0;
    qint32 Result_integer = 0;
};

// --- visible to scripts ---
inline TColor clCorFundo = 15916757; // 0x00F2DED5: red 213, green 222, blue 242
inline TColor clCorHint = clInfoBk;
inline TColor clCorFonteHint = clInfoText;
inline TColor clCorDigitacao = clWindow;
inline bool MudaCor = false;
inline bool MudaCorState = false;
// Base address of the downloadable tools: setting ZEQ_XHTTP, else the default below.
QString XHttpPadrao();
inline QString xHttp = XHttpPadrao();
inline QString xVersaoQOR = QStringLiteral("5.4.5.M");
inline bool XIgnoraLogZEQ = false;
inline TIniFile* ZEQ = nullptr;
inline QString cTexto;
inline QString cValor1;
inline QString cPosicao1;
inline QString cPosicao2;
inline QString cPosicao3;
inline QString cPosicao4;
inline quint8 cTipoMoeda = 0; // 1 cruzeiro, 2 dollar, 3 real
inline TFMsg* fmmsg = nullptr;
inline QString XUsuario;
inline TTipoBanco XTipoBanco = tbInterbase;
inline qint32 XCodUsuario = 0;
inline bool xUsuarioAdministrador = false;
inline bool xPesquisaProdutoCodigoInterno = false;
inline qint16 Segment = 0;
inline bool GMT = false;
inline bool Suppress = false;

// --- used by other parts of the framework ---
inline TQORConnection* XConexao = nullptr;
inline TTB* XTBEmpresa = nullptr;
inline qint32 XCodEmpresaAtual = 0;
inline TArrayOfTabela XTabelasSistema;
inline bool XSessaoSemEmpresa = false;
inline bool XOcultaBotoesUsuario = false;
inline bool XTabelaVaziaDetalhe = false;
inline bool XSemUltimaVisao = false;
inline QString XNomeEstilo;
inline TColor XCorJanelaEstilo = 13619151; // 0xCFCFCF when the style gives none
inline TColor XCorFonteEstilo = 0;
inline TLayoutLookAndFeelList* XListaLookAndFeelLayout = nullptr;
inline QString XNomeSkin;
inline TImageList* XListaImagens = nullptr;
inline TImageList* XListaImagensMenu = nullptr;
inline qint32 XIndiceImagemPesquisa = 0;
inline qint32 XIndiceImagemTelaCheia = 0;
inline qint32 XIndiceImagemPainelFiltro = 0;
inline qint32 XIndiceImagemPainelAgrupar = 0;
inline qint32 XIndiceImagemRecursosUteis = 0;
inline qint32 XIndiceImagemSelecionarTodos = 0;
inline qint32 XIndiceImagemExportar = 0;
inline qint32 XIndiceImagemImprimir = 0;
inline qint32 XIndiceImagemDuplicar = 0;
inline std::unique_ptr<QStringList> XCamposNaoSincronizar; // upper-cased field names
inline QString XCacheMacAddress;

// --- constants visible to scripts ---
inline constexpr int nfOutro = 0, nfM18 = 1, nfP22 = 2, nfP22_A = 3, nfV31 = 4, nfV32 = 5, nfV33 = 6,
                     nfF01 = 7, nfP88 = 8, nfF02 = 9, nfM17 = 10, nfF02_A = 11, nfF01_A = 12,
                     nfNotaFiscal = 13, nfF01_D = 14, nfF30_A = 15, nfF30 = 16, nfE45 = 17, nfV29 = 18,
                     nfV19 = 19, nfE26_A = 20, nfF27 = 21, nfF36 = 22;
inline constexpr int mrNenhum = 0, mrProducao = 1, mrCompra = 2;
inline constexpr int tpMedio = 0, tpUltimoCusto = 1;
inline constexpr int tbManual = 0, tbDebitoAutomatico = 1;
inline constexpr int pdQuantidade = 0, pdPercentual = 1, pdValor = 2;
inline const QString CR = QStringLiteral("\r");
inline const QString LF = QStringLiteral("\n");
inline const QString FF = QStringLiteral("\f");
inline const QString ESC = QStringLiteral("\x1b");
inline const QString BS = QStringLiteral("\b");
inline const QString Space = QStringLiteral(" ");
inline constexpr bool Yes = true;
inline constexpr bool No = false;

// Start-up and end of the library, each run once (later calls do nothing). The host
// calls InicializaFuncoes after creating its application object and FinalizaFuncoes
// before destroying it (the wait window must go first).
void InicializaFuncoes();
void FinalizaFuncoes();

// Steps of start-up and end that later parts of the framework provide. Each is
// called when set.
struct TFuncoesHooks
{
    // Selects the visual style and skin by name (the user-interface routines).
    std::function<void(const QString& estilo)> AplicaSkin;
    // Releases the work objects the register synchronisation keeps between calls
    // (the database routines).
    std::function<void()> LiberaSincronizacao;
};
TFuncoesHooks& FuncoesHooks();
