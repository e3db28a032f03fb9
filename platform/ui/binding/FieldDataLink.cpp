#include "platform/ui/binding/FieldDataLink.h"

#include "platform/dataset/DataSet.h"

void TFieldDataLink::SetFieldName(const QString& name)
{
    if (name == fieldName_)
        return;
    fieldName_ = name;
    UpdateField();
}

void TFieldDataLink::Reset()
{
    modified_ = false;
    if (OnDataChange)
        OnDataChange();
}

bool TFieldDataLink::CanModify() const
{
    return !ReadOnly() && field_ && field_->CanModify();
}

bool TFieldDataLink::Edit()
{
    if (!CanModify())
        return false;
    return TDataLink::Edit();
}

void TFieldDataLink::UpdateRecord()
{
    TDataLink::UpdateRecord();
}

void TFieldDataLink::ActiveChanged()
{
    UpdateField();
}

void TFieldDataLink::EditingChanged()
{
    if (OnEditingChange)
        OnEditingChange();
}

void TFieldDataLink::LayoutChanged()
{
    UpdateField();
    TDataLink::LayoutChanged();
}

void TFieldDataLink::RecordChanged(TField* field)
{
    // A change of another field leaves this control alone.
    if (field && field != field_)
        return;
    modified_ = false;
    if (OnDataChange)
        OnDataChange();
}

void TFieldDataLink::UpdateData()
{
    if (!modified_)
        return;
    if (field_ && OnUpdateData)
        OnUpdateData();
    modified_ = false;
}

void TFieldDataLink::UpdateField()
{
    TDataSet* ds = DataSet();
    TField* f = Active() && ds && !fieldName_.isEmpty() ? ds->FindField(fieldName_) : nullptr;
    const bool changed = f != field_;
    field_ = f;
    modified_ = false;
    if (changed || !f) {
        if (OnActiveChange)
            OnActiveChange();
    }
    if (OnDataChange)
        OnDataChange();
}
