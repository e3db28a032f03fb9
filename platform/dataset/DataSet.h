#pragma once
#include "platform/sql/FieldTypes.h"
#include "platform/rtl/Component.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Variant.h"

#include <QString>
#include <memory>
#include <vector>

ZEQ_DECLARE_EXCEPTION(EDatabaseError, Exception)

enum TDataSetState : int { dsInactive, dsBrowse, dsEdit, dsInsert };

class TDataSet;

// Definition of one column: what a dataset's fields are created from.
struct TFieldDef
{
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    bool Required = false;
};

class TFieldDefs
{
public:
    TFieldDef& Add(const QString& name, TFieldType type, int size = 0, bool required = false);
    int Count() const { return static_cast<int>(defs_.size()); }
    const TFieldDef& operator[](int i) const { return defs_.at(static_cast<size_t>(i)); }
    TFieldDef& operator[](int i) { return defs_.at(static_cast<size_t>(i)); }
    int IndexOf(const QString& name) const; // case-insensitive, -1 when absent
    void Clear() { defs_.clear(); }
    bool operator==(const TFieldDefs& other) const;

private:
    std::vector<TFieldDef> defs_;
};

// A column of an open dataset, reading and writing the current record.
class TField
{
public:
    TField(TDataSet* dataSet, const TFieldDef& def, int index);

    TDataSet* DataSet() const { return dataSet_; }
    const QString& FieldName() const { return def_.Name; }
    TFieldType DataType() const { return def_.DataType; }
    int Size() const { return def_.Size; }
    bool Required() const { return def_.Required; }
    int Index() const { return index_; }

    Variant Value() const;
    void SetValue(const Variant& value); // converts to the field's type; needs edit or insert state
    bool IsNull() const { return Value().IsNull(); }
    void Clear() { SetValue(Variant::Null()); }

    QString AsString() const;
    int AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;
    QByteArray AsBytes() const;
    void SetAsString(const QString& v) { SetValue(Variant(v)); }
    void SetAsInteger(int v) { SetValue(Variant(v)); }
    void SetAsLargeInt(qint64 v) { SetValue(Variant(v)); }
    void SetAsFloat(double v) { SetValue(Variant(v)); }
    void SetAsBoolean(bool v) { SetValue(Variant(v)); }
    void SetAsDateTime(TDateTime v) { SetValue(Variant::FromDateTime(v)); }
    void SetAsBytes(const QByteArray& v) { SetValue(Variant(v)); }

    // The value as this field stores it: text for text types, numbers for numbers, ...
    Variant Coerce(const Variant& value) const;

private:
    TDataSet* dataSet_;
    TFieldDef def_;
    int index_;
};

using TRecord = std::vector<Variant>;

// An in-memory row store with a cursor: the base of memory tables, client datasets and
// queries. Subclasses decide where the rows come from when the dataset opens.
class TDataSet : public TComponent
{
public:
    explicit TDataSet(TComponent* owner = nullptr);
    ~TDataSet() override;

    TFieldDefs& FieldDefs() { return fieldDefs_; }
    const TFieldDefs& FieldDefs() const { return fieldDefs_; }

    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField* Fields(int i) const { return fields_.at(static_cast<size_t>(i)).get(); }
    TField* FindField(const QString& name) const;
    TField* FieldByName(const QString& name) const; // EDatabaseError when absent

    bool Active() const { return state_ != dsInactive; }
    void SetActive(bool value);
    void Open();
    void Close();
    TDataSetState State() const { return state_; }

    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    bool IsEmpty() const { return rows_.empty(); }
    int RecordCount() const { return static_cast<int>(rows_.size()); }
    int RecNo() const; // 1-based, 0 when empty

    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void AppendRecord(const std::vector<Variant>& values);

    // Value of a field in the current record (the edit buffer while editing).
    const Variant& CurrentValue(int fieldIndex) const;
    void SetCurrentValue(int fieldIndex, const Variant& value);

protected:
    // Called by Open with the field defs in place; fills rows_ (default: keeps them empty).
    virtual void InternalOpen() {}
    virtual void InternalClose() {}
    void CheckActive() const;
    void CheckBrowseMode();
    void CreateFields();

    std::vector<TRecord> rows_;

private:
    void SetCursor(int index);

    TFieldDefs fieldDefs_;
    std::vector<std::unique_ptr<TField>> fields_;
    TDataSetState state_ = dsInactive;
    int cursor_ = -1;     // index into rows_, -1 when empty
    int insertAt_ = -1;   // where an inserted record goes on Post
    TRecord buffer_;      // the edit or insert buffer
    bool eof_ = true;
    bool bof_ = true;
};

// A table held only in memory, created from its field defs.
class TMemTable : public TDataSet
{
public:
    using TDataSet::TDataSet;
    void CreateDataSet();  // opens with the current field defs and no rows
    void EmptyDataSet();   // removes every row, stays open
};
