// Access levels read from control names: the component every screen carries.
#pragma once
#include "platform/dataset/DbTypes.h"
#include "platform/rtl/Component.h"

#include <QString>

// The access-level component every screen carries. Control names hold two access digits
// at their third and fourth characters ("bt31Gravar": level 3, edit-only 1).
class TAdm : public TComponent
{
public:
    using TComponent::TComponent;

    int Nivel() const { return nivel_; }
    void SetNivel(int v) { nivel_ = v; }
    const QString& Modulo() const { return modulo_; }
    void SetModulo(const QString& v) { modulo_ = v; }
    int Usuario() const { return usuario_; }
    void SetUsuario(int v) { usuario_ = v; }
    bool JustificaExclusao() const { return justificaExclusao_; }
    void SetJustificaExclusao(bool v) { justificaExclusao_ = v; }
    bool Log() const { return log_; }
    void SetLog(bool v) { log_ = v; }

    // True when the third and fourth characters each compare not greater than "9".
    static bool Verificar(const QString& Nome);
    // With a the third digit and b the fourth: Nivel >= a, and b is 1 while the dataset
    // edits (any state but browsing) and 0 while it browses. False when either is not a digit.
    static bool Nivel_Acesso(int Nivel, const QString& Nome, TDataSetState Estado);
    bool Nivel_Acesso(const QString& Nome, TDataSetState Estado) const { return Nivel_Acesso(nivel_, Nome, Estado); }

    void LogSistema(int, int, int, const QString&, int, const QString&) {}

private:
    int nivel_ = 0;
    QString modulo_;
    int usuario_ = 0;
    bool justificaExclusao_ = false;
    bool log_ = false;
};
