// TRegistro: per-user values kept like registry values, in the user's configuration folder.
#pragma once
#include "platform/rtl/Component.h"

#include <QString>

// A value in the user's own settings, addressed like a registry value: key ChavePrimaria,
// section (sub-key) Sessao, name Chave. The settings live in the user's configuration
// folder ($XDG_CONFIG_HOME, else ~/.config) in "zeq/registro.ini", one ini section per
// key and sub-key ("Software\ZEQ\QOR\Relatorios").
class TRegistro : public TComponent
{
public:
    using TComponent::TComponent;

    const QString& ChavePrimaria() const { return chavePrimaria_; }
    void SetChavePrimaria(const QString& v) { chavePrimaria_ = v; }
    const QString& Sessao() const { return sessao_; }
    void SetSessao(const QString& v) { sessao_ = v; }
    const QString& Chave() const { return chave_; }
    void SetChave(const QString& v) { chave_ = v; }
    const QString& Valor() const { return valor_; }
    void SetValor(const QString& v) { valor_ = v; }
    // Stored only: reading and writing always use the user's own settings.
    bool InformacaoGlobal() const { return informacaoGlobal_; }
    void SetInformacaoGlobal(bool v) { informacaoGlobal_ = v; }

    // Writes Valor under ChavePrimaria / Sessao / Chave.
    void Write();
    void Gravar() { Write(); }
    void Grava(const QString& ZchavePrimaria, const QString& Zchave, const QString& Zsessao, const QString& Zvalor);
    // The value under ChavePrimaria / Sessao / Chave; empty when absent.
    QString Ler() const;
    QString Ler(const QString& ZchavePrimaria, const QString& Zchave, const QString& Zsessao);

    // The settings file.
    static QString ArquivoConfiguracao();

private:
    QString Secao() const;

    QString chavePrimaria_;
    QString sessao_;
    QString chave_;
    QString valor_;
    bool informacaoGlobal_ = false;
};
