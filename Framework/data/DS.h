// TDS: the framework's data source, which never starts editing by itself.
#pragma once
#include "platform/dataset/DataSource.h"

// The framework's data source: controls bound to it do not put the dataset into edit
// state by themselves.
class TDS : public TDataSource
{
public:
    explicit TDS(TComponent* Owner = nullptr) : TDataSource(Owner) { SetAutoEdit(false); }
};
