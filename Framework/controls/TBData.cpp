// The classic date edit.
#include "Framework/controls/TBData.h"

TTBData::TTBData(QWidget* parent) : TDBDateEdit(TDateEditKind::Date, parent), TTBClassico(this, this)
{
    SetBorderSingle(true);
    Frame().NonFocusBorders = efAll;
    Frame().NonFocusStyle = efsEtched;
    Frame().Enabled = true;
    // Only leaving the edit changes its colours.
    Cores().PermiteEntrada = [] { return false; };
}

void TTBData::SetProp_DataEHora(bool v)
{
    // The kind is where the choice is kept: prop_DataEHora reads it back and DisplayFormat follows
    // it, so after true the format includes hh:mm.
    SetKind(v ? TDateEditKind::DateTime : TDateEditKind::Date);
}

QString TTBData::DisplayFormat() const
{
    return prop_DataEHora() ? QStringLiteral("dd/mm/yyyy hh:mm") : QStringLiteral("dd/mm/yyyy");
}
