// Message boxes through the dialog service, with the wait window hidden while one is up.
#include "Framework/functions/FuncoesMensagens.h"

#include "Framework/functions/FMsg.h"
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/MsgConfirmacao2.h"

namespace {

// Hides the wait window around a modal box and shows it again afterwards.
class TEscondeEspera
{
public:
    // Holds no pointer of its own: both ends of its life read the global FMsg, so it must live
    // exactly as long as the box.
    TEscondeEspera()
    {
        if (FMsg)
            FMsg->Esconde();
    }
    ~TEscondeEspera()
    {
        // FMsg is read afresh here. If FechaMensagem ran while the box was up, it is null and
        // nothing is shown again.
        if (FMsg) {
            // An exception that left a destructor could end the program, so a failed redisplay is
            // dropped.
            try {
                FMsg->Reexibe();
            } catch (...) {
            }
        }
    }
};

// Returns the number of the clicked button; the confirmations compare it with 1, the first one. An
// empty botao2 gives a box with a single button.
int Caixa(TMessageKind tipo, bool frente, const QString& texto, const QString& titulo, int altura, int largura,
          bool html, const QString& botao1, const QString& botao2, bool checkBox, int padrao = 0)
{
    // Declared before the form, so it is destroyed after it: the wait window comes back only once
    // the box is gone.
    TEscondeEspera espera;
    TFMsgConfirmacao2 form(nullptr, texto, altura, largura, titulo,
                           checkBox ? QStringLiteral("Deseja realmente executar esta função?") : QString(),
                           checkBox, true, botao1, !botao2.isEmpty(), botao2, false, QString(), html, false,
                           QString(), tipo, frente, padrao);
    return form.GetBotaoClicado();
}

} // namespace

QString MsgInfo(const QString& Texto, int Altura, int Largura, bool TextoEmHTMLPuro)
{
    Caixa(TMessageKind::Info, true, Texto, QStringLiteral("Informação"), Altura, Largura, TextoEmHTMLPuro,
          QStringLiteral("OK"), QString(), false);
    return QString();
}

void MsgInfo2(const QString& Texto, const QString& Titulo, int Altura, int Largura, bool TextoEmHTMLPuro)
{
    Caixa(TMessageKind::Info, false, Texto, Titulo, Altura, Largura, TextoEmHTMLPuro, QStringLiteral("OK"),
          QString(), false);
}

void MsgErro(const QString& Texto, const QString& Titulo, int Altura, int Largura)
{
    Caixa(TMessageKind::Error, false, Texto, Titulo, Altura, Largura, false, QStringLiteral("OK"), QString(),
          false);
}

bool MsgConfirmacao(const QString& Texto, int Altura, int Largura, bool TextoEmHTMLPuro)
{
    return Caixa(TMessageKind::Confirmation, true, Texto, QStringLiteral("Confirmação"), Altura, Largura,
                 TextoEmHTMLPuro, QStringLiteral("Sim"), QStringLiteral("Não"), false)
           == 1;
}

bool MsgConfirmacaoPadraoNao(const QString& Texto, int Altura, int Largura, bool TextoEmHTMLPuro)
{
    // The final 2 is the default button, here "Não"; the result still counts only button 1 as
    // agreement.
    return Caixa(TMessageKind::Confirmation, true, Texto, QStringLiteral("Confirmação"), Altura, Largura,
                 TextoEmHTMLPuro, QStringLiteral("Sim"), QStringLiteral("Não"), false, 2)
           == 1;
}

bool MsgConfirmacao2(const QString& Texto, int Altura, int Largura, bool TextoEmHTMLPuro)
{
    return Caixa(TMessageKind::CheckedConfirmation, false, Texto, QStringLiteral("Confirmação"), Altura, Largura,
                 TextoEmHTMLPuro, QStringLiteral("OK"), QStringLiteral("Cancelar"), true)
           == 1;
}

void Mensagem(const QString& Texto, int Posicao, int Maximo)
{
    // The window is created once and then reused by later calls; FMsg owns it until FechaMensagem.
    if (!FMsg)
        FMsg = new TFMsg;
    FMsg->Mostra(Texto, Posicao, Maximo);
}

void FechaMensagem()
{
    TFMsg* janela = FMsg;
    if (!janela)
        return;
    // The global is cleared before the delete, so code that runs during the destruction finds no
    // half-destroyed window, and the next Mensagem creates a new one.
    FMsg = nullptr;
    // fmmsg is a second pointer that may refer to the same window. It is cleared only in that
    // case, so another window stays reachable.
    if (fmmsg == janela)
        fmmsg = nullptr;
    try {
        delete janela;
    } catch (...) {
    }
}
