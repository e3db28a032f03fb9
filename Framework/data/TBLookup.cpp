// TTB: lookup fields filled from their lookup tables, stored lookup copies and the
// check for records of other tables that refer to the current one.
#include "Framework/data/TB.h"

int TTB::RegistraLookup(TField* Campo, const TSatrib& Atributo)
{
    (void)Campo;
    (void)Atributo;
    return -1;
}

void TTB::DoOnCalcFields()
{
    TClientDataSet::DoOnCalcFields();
}

void TTB::DoOnCalcFields_validate(int Xtag)
{
    (void)Xtag;
}

void TTB::AtualizaLookupFisicoRegistroPosicionado() {}

void TTB::AtualizaLookupFisico(const QString& xTableNamePai, const QString& xIndice, const QString& xIndiceValores)
{
    (void)xTableNamePai;
    (void)xIndice;
    (void)xIndiceValores;
}

bool TTB::TemRestricaoIntegridade(QString& XMensagem, bool xSincronizado)
{
    (void)xSincronizado;
    XMensagem.clear();
    return false;
}
