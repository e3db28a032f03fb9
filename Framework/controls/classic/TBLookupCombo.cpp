// The classic lookup combo.
#include "Framework/controls/classic/TBLookupCombo.h"

#include "Framework/controls/skins/MostraErros.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

TTBLookupCombo::TTBLookupCombo(QWidget* parent) : TDBComboBox(parent), TTBClassico(this, this)
{
    VisualCombo();
    Cores().IgnoraErros = true;
}

void TTBLookupCombo::SetLookupTable(TDataSet* table)
{
    lookupTable_ = table;
    lookupAlive_ = table ? table->AliveToken() : std::weak_ptr<void>();
    RefreshList();
}

void TTBLookupCombo::SetLookupField(const QString& name)
{
    lookupField_ = name;
    RefreshList();
}

void TTBLookupCombo::SetLookupDisplay(const QString& name)
{
    lookupDisplay_ = name;
    RefreshList();
}

void TTBLookupCombo::RefreshList()
{
    std::vector<TComboItem> itens;
    TDataSet* t = lookupAlive_.expired() ? nullptr : lookupTable_;
    TField* chave = t && t->Active() ? t->FindField(lookupField_) : nullptr;
    if (chave) {
        TField* mostra = lookupDisplay_.isEmpty() ? chave : t->FindField(lookupDisplay_);
        if (!mostra)
            mostra = chave;
        for (int r = 0; r < t->RecordCount(); ++r)
            itens.push_back({t->RowValue(r, mostra).AsString(), t->RowValue(r, chave).AsString()});
    }
    SetItems(itens);
}

void TTBLookupCombo::showPopup()
{
    // A list read from a lookup table is read again (one that could not be read stays
    // closed); a list its owner filled is shown as it is.
    if (!lookupTable_ || MostraErros([&] { RefreshList(); }))
        TDBComboBox::showPopup();
}
