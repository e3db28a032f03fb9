// The modal message box: plain text is escaped before it is shown as rich text.
#include "Framework/functions/MsgConfirmacao2.h"

#include "Framework/functions/FuncoesTexto.h"

namespace {

// Builds the document for a message box, shows the box and keeps the answer, all inside the
// constructor. PreparaTexto escapes plain text and encloses it in HTML tags; the constructor then
// sends both the original text and that document to the dialog service and stores the button and
// the typed text for the getters. EscapePlain replaces each character in a single pass, so the
// ampersands it writes are not escaped again.
QString EscapePlain(const QString& text)
{
    QString r;
    r.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case u'&': r += QStringLiteral("&amp;"); break;
        case u'<': r += QStringLiteral("&lt;"); break;
        case u'>': r += QStringLiteral("&gt;"); break;
        case u'\r':
            // A CR LF pair is one line break, so its LF is skipped; a lone CR or LF also gives
            // one.
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            r += QStringLiteral("<br />");
            break;
        case u'\n': r += QStringLiteral("<br />"); break;
        default: r += c;
        }
    }
    return r;
}

} // namespace

QString TFMsgConfirmacao2::PreparaTexto(const QString& pTexto, bool pTextoEmHTMLPuro)
{
    QString texto = pTexto;
    // The tag is looked for anywhere and in any case. A text that has it is neither escaped nor
    // enclosed, even when it was not marked as pure HTML.
    if (!pTexto.toUpper().contains(QLatin1String("<HTML>"))) {
        if (!pTextoEmHTMLPuro)
            texto = EscapePlain(texto);
        texto = QStringLiteral("<HTML>") + texto + QStringLiteral("</HTML>");
    }
    // Must come after the escaping, which would otherwise turn the ampersand of each new entity
    // into "&amp;".
    if (!pTextoEmHTMLPuro)
        texto = ConverteAcentosParaHTML(texto);
    return texto;
}

TFMsgConfirmacao2::TFMsgConfirmacao2(TComponent* Sender, const QString& pTexto, int pHeight, int pWidth,
                                     const QString& pTituloJanela, const QString& pCaptionConfirmacao,
                                     bool pMostraCheckBoxConfirmacao, bool pMostraBtn1, const QString& PCaptionBtn1,
                                     bool pMostrarBtn2, const QString& pCaptionBtn2, bool pMostrarBtn3,
                                     const QString& pCaptionBtn3, bool pTextoEmHTMLPuro,
                                     bool pMostrarTextoConfirmacao, const QString& pTextoConfirmacao,
                                     TMessageKind pTipo, bool pTrazerParaFrente, int pBotaoPadrao)
    : TComponent(Sender)
{
    TextoMensagem = PreparaTexto(pTexto, pTextoEmHTMLPuro);

    TMessageRequest r;
    r.kind = pTipo;
    r.text = pTexto;
    r.document = TextoMensagem;
    r.documentIsHtml = true;
    r.title = pTituloJanela;
    r.height = pHeight;
    r.width = pWidth;
    r.showCheckBox = pMostraCheckBoxConfirmacao;
    r.checkBoxCaption = pCaptionConfirmacao.isEmpty() ? CaptionConcordarPadrao : pCaptionConfirmacao;
    // Slots 0 to 2 hold the buttons that the answer numbers 1 to 3.
    r.buttons[0] = TMessageButton{pMostraBtn1, PCaptionBtn1};
    r.buttons[1] = TMessageButton{pMostrarBtn2, pCaptionBtn2};
    r.buttons[2] = TMessageButton{pMostrarBtn3, pCaptionBtn3};
    r.showTextField = pMostrarTextoConfirmacao;
    r.textFieldText = pTextoConfirmacao;
    r.bringToFront = pTrazerParaFrente;
    r.defaultButton = pBotaoPadrao;

    const TMessageResult answer = DialogService().ShowMessage(r);
    // Any answer outside 1 to 3 is stored as -1, so callers have a single value for closed without
    // a button.
    XBotaoClicado = answer.button >= 1 && answer.button <= 3 ? answer.button : -1;
    textoConfirmacao_ = answer.textField;
}
