// The framework's modal message box with up to three buttons (TFMsgConfirmacao2).
#pragma once
#include "platform/rtl/Component.h"
#include "platform/ui/DialogService.h"

#include <QString>

// The framework's modal message box: a formatted text with up to three buttons, an
// optional agreement check box and an optional text field. The constructor shows it
// and returns once it is closed; the caller then reads the result. pBotaoPadrao (1..3) is
// the button Enter presses; 0, the first shown.
class TFMsgConfirmacao2 : public TComponent
{
public:
    TFMsgConfirmacao2(TComponent* Sender, const QString& pTexto, int pHeight, int pWidth,
                      const QString& pTituloJanela, const QString& pCaptionConfirmacao,
                      bool pMostraCheckBoxConfirmacao, bool pMostraBtn1, const QString& PCaptionBtn1,
                      bool pMostrarBtn2, const QString& pCaptionBtn2, bool pMostrarBtn3,
                      const QString& pCaptionBtn3, bool pTextoEmHTMLPuro, bool pMostrarTextoConfirmacao,
                      const QString& pTextoConfirmacao, TMessageKind pTipo = TMessageKind::Form,
                      bool pTrazerParaFrente = false, int pBotaoPadrao = 0);

    // 1, 2 or 3 for the button pressed; -1 when closed by Escape or the close box.
    int GetBotaoClicado() const { return XBotaoClicado; }
    // The text field's content when the box closed.
    const QString& TextoConfirmacao() const { return textoConfirmacao_; }

    // The document the box shows for pTexto. A text without "<html>" is enclosed in
    // "<HTML>" … "</HTML>"; unless it is marked as pure HTML it is shown as plain text:
    // "&", "<" and ">" are escaped, every line break becomes "<br />" and special
    // characters become HTML entities.
    static QString PreparaTexto(const QString& pTexto, bool pTextoEmHTMLPuro);

    static inline const QString CaptionConcordarPadrao = QStringLiteral("Deseja realmente executar esta função.");

    int XBotaoClicado = -1;
    QString TextoMensagem;
    bool xok = false;

private:
    QString textoConfirmacao_;
};
