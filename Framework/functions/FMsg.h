// The wait window's handle (TFMsg).
#pragma once
#include "platform/rtl/Component.h"

#include <QString>

// The wait window: a message and a progress gauge shown without a modal loop while a
// long operation runs. It lives on screen through the dialog service; this object is
// its handle, and deleting it closes the window.
class TFMsg : public TComponent
{
public:
    explicit TFMsg(TComponent* owner = nullptr);
    ~TFMsg() override;

    // Sets the message label and the gauge (shown only when maximo is not 0), puts the
    // window on top and shows it at once.
    void Mostra(const QString& texto, int posicao, int maximo);
    void Esconde();
    // Shows the hidden window again and lets pending events run.
    void Reexibe();

    const QString& Texto() const { return texto_; }
    int Posicao() const { return posicao_; }
    int Maximo() const { return maximo_; }
    bool GaugeVisivel() const { return maximo_ != 0; }
    bool Visivel() const { return visivel_; }

private:
    QString texto_;
    int posicao_ = 0;
    int maximo_ = 0;
    bool visivel_ = false;
};

// The library's one wait window, created by Mensagem and freed by FechaMensagem.
inline TFMsg* FMsg = nullptr;
