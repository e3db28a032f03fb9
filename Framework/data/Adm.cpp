// Access checks: the two digits after a control name's prefix against the user's level.
#include "Framework/data/Adm.h"

namespace {

bool NaoMaiorQueNove(const QString& nome, qsizetype i)
{
    return i < nome.size() && QString(nome.at(i)).compare(QLatin1String("9")) <= 0;
}

} // namespace

bool TAdm::Verificar(const QString& Nome)
{
    return NaoMaiorQueNove(Nome, 2) && NaoMaiorQueNove(Nome, 3);
}

bool TAdm::Nivel_Acesso(int Nivel, const QString& Nome, TDataSetState Estado)
{
    if (!Verificar(Nome) || !Nome.at(2).isDigit() || !Nome.at(3).isDigit())
        return false;
    const int a = Nome.at(2).digitValue();
    const int b = Nome.at(3).digitValue();
    return Nivel >= a && b == (Estado != dsBrowse ? 1 : 0);
}
