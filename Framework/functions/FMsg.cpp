// The wait window's handle: every call goes to the dialog service, which owns the window.
#include "Framework/functions/FMsg.h"

#include "platform/ui/DialogService.h"

TFMsg::TFMsg(TComponent* owner) : TComponent(owner)
{
    SetName(QStringLiteral("FMsg"));
}

TFMsg::~TFMsg()
{
    try {
        DialogService().CloseWait();
    } catch (...) {
        // closing a window must not fail the caller
    }
}

void TFMsg::Mostra(const QString& texto, int posicao, int maximo)
{
    texto_ = texto;
    posicao_ = posicao;
    maximo_ = maximo;
    visivel_ = true;
    DialogService().ShowWait(texto, posicao, maximo);
}

void TFMsg::Esconde()
{
    visivel_ = false;
    DialogService().HideWait();
}

void TFMsg::Reexibe()
{
    visivel_ = true;
    DialogService().RestoreWait();
}
