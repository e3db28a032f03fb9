// The model's group tree and the order of values, shared by the model's files.
#pragma once
#include "platform/ui/grid/GridDataModel.h"

// A group row, or the root: its records are order_[first, first + count). Or the parent
// of a record's detail row.
struct TGridDataModel::Group
{
    Group* parent = nullptr;
    int row = 0; // among the parent's groups
    int level = -1;
    Variant value;
    int first = 0;
    int count = 0;
    std::vector<std::unique_ptr<Group>> children;
    bool detail = false; // a record's detail row: first is the record's dataset row
};

namespace gridmodel {

// Empty values first, then the values' own order (text order when they do not compare).
int CompareNullsFirst(const Variant& a, const Variant& b);

} // namespace gridmodel
