// User messages and confirmations.
#pragma once
#include <QString>

// Messages to the user and the wait window. Every box goes through the dialog service;
// while a modal box is up the wait window is hidden, and shown again afterwards.

inline constexpr int MsgAlturaPadrao = 396;
inline constexpr int MsgLarguraPadrao = 860;

// "Informação", one button "OK". Returns an empty text.
QString MsgInfo(const QString& Texto, int Altura = MsgAlturaPadrao, int Largura = MsgLarguraPadrao,
                bool TextoEmHTMLPuro = false);
// Titled box with one button "OK".
void MsgInfo2(const QString& Texto, const QString& Titulo, int Altura = MsgAlturaPadrao,
              int Largura = MsgLarguraPadrao, bool TextoEmHTMLPuro = false);
void MsgErro(const QString& Texto, const QString& Titulo, int Altura = MsgAlturaPadrao,
             int Largura = MsgLarguraPadrao);
// "Confirmação" with "Sim" and "Não": True only for "Sim" (Escape and the close box give False).
bool MsgConfirmacao(const QString& Texto, int Altura = MsgAlturaPadrao, int Largura = MsgLarguraPadrao,
                    bool TextoEmHTMLPuro = false);
// As MsgConfirmacao, with "Não" the answer Enter gives: for a question whose "Sim" drops work.
bool MsgConfirmacaoPadraoNao(const QString& Texto, int Altura = MsgAlturaPadrao, int Largura = MsgLarguraPadrao,
                             bool TextoEmHTMLPuro = false);
// "Confirmação" with "OK" and "Cancelar"; "OK" is enabled once the agreement box is ticked.
bool MsgConfirmacao2(const QString& Texto, int Altura = MsgAlturaPadrao, int Largura = MsgLarguraPadrao,
                     bool TextoEmHTMLPuro = false);

// Shows or updates the wait window (created on first use); the gauge shows when Maximo is not 0.
void Mensagem(const QString& Texto, int Posicao, int Maximo);
// Closes the wait window; harmless when there is none.
void FechaMensagem();
