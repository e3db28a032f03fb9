// The link between one field of a dataset and the control that edits it.
#pragma once
#include "platform/dataset/DataSource.h"

#include <QString>
#include <functional>

// Follows one field by name (case-insensitive) through a data source: tells the control
// when the field's value, the dataset's editing state or the link's activity change, and
// asks it for its pending value when the dataset writes the record.
class TFieldDataLink : public TDataLink
{
public:
    TFieldDataLink() = default;

    const QString& FieldName() const { return fieldName_; }
    void SetFieldName(const QString& name);
    // The bound field, or null while inactive or when the dataset has no such field.
    TField* Field() const { return field_; }

    // The control holds a value not yet written to the field.
    bool Modified() const { return modified_; }
    void Modified(bool value) { modified_ = value; }
    // Drops the pending value: the control shows the field again.
    void Reset();
    // The field can take a value: bound, data field, dataset modifiable, link not read-only.
    bool CanModify() const;
    // The first change of a value: puts the dataset into edit state (AutoEdit). False
    // when it cannot edit; the control then refuses the change.
    bool Edit();
    // Writes the pending value (when there is one) through OnUpdateData.
    void UpdateRecord();

    std::function<void()> OnDataChange;    // the field's value or the record changed
    std::function<void()> OnEditingChange; // Editing() changed
    std::function<void()> OnActiveChange;  // Active() or Field() changed
    std::function<void()> OnUpdateData;    // write the control's value into Field()

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    void UpdateField();

    QString fieldName_;
    TField* field_ = nullptr;
    bool modified_ = false;
};
