// Nested dataset fields: a master's column that holds the records of a child table.
#pragma once
#include "platform/dataset/ClientDataSet.h"

#include <map>
#include <memory>

// The records under one nested field, for all of the master's records, and those of the
// child's own nested fields by field name.
struct TNestedData
{
    TDataPacket Packet;
    std::map<QString, std::shared_ptr<TNestedData>> Children;
};

// A field whose content is a dataset. It holds no value in the master's rows: the dataset
// bound to it keeps the records and shows those of the master's current record.
class TDataSetField : public TField
{
public:
    TDataSetField() : TField(ftDataSet) {}

    TDataSet* NestedDataSet() const { return nestedAlive_.expired() ? nullptr : nested_; }
    void SetNestedDataSet(TDataSet* dataSet)
    {
        nested_ = dataSet;
        nestedAlive_ = dataSet ? dataSet->AliveToken() : std::weak_ptr<void>();
    }
    const std::shared_ptr<TNestedData>& NestedData() const { return data_; }
    void SetNestedData(std::shared_ptr<TNestedData> data) { data_ = std::move(data); }

private:
    TDataSet* nested_ = nullptr;
    std::weak_ptr<void> nestedAlive_;
    std::shared_ptr<TNestedData> data_;
};
