// The classic check box.
#include "Framework/controls/classic/TBCheckBox.h"

#include "Framework/functions/FuncoesGlobais.h"
#include "platform/dataset/Field.h"

#include <QSignalBlocker>

// Shows and stores a field as a check box along two paths. Loading treats a Boolean field that
// holds a value directly, and storing does so for a box that is plainly checked or unchecked;
// everything else goes to the base class, which works with the two values set here.
TTBCheckBox::TTBCheckBox(QWidget* parent) : TDBCheckBox(parent), TTBClassico(this, this)
{
    SetValueChecked(QStringLiteral("1"));
    SetValueUnchecked(QStringLiteral("0"));
}

void TTBCheckBox::Loaded()
{
    SetParentFont(true);
    SetFontColor(XCorFonteEstilo);
    if (Color() == clBlack)
        SetColor(233 | (233 << 8) | (233 << 16));
}

void TTBCheckBox::LoadFromField(TField* field, bool focused)
{
    if (!field || field->DataType() != ftBoolean || field->IsNull()) {
        TDBCheckBox::LoadFromField(field, focused);
        return;
    }
    // Signals stay blocked while the field's value is shown, so code connected to the box does not
    // take it for a click.
    const QSignalBlocker bloqueio(this);
    setCheckState(field->AsBoolean() ? Qt::Checked : Qt::Unchecked);
}

void TTBCheckBox::StoreToField(TField* field)
{
    if (field && field->DataType() == ftBoolean && checkState() != Qt::PartiallyChecked)
        field->SetAsBoolean(checkState() == Qt::Checked);
    else
        TDBCheckBox::StoreToField(field);
}
