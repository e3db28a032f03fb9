#pragma once
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Resolver.h"
#include "platform/rtl/Component.h"

#include <memory>

enum TProviderOption : unsigned { poAllowCommandText = 1 };
using TProviderOptions = unsigned;

// Hands a client dataset the records of a source dataset (a query) and resolves the
// client's changes to the source's table through TSqlResolver.
class TDataSetProvider : public TComponent
{
public:
    explicit TDataSetProvider(TComponent* owner = nullptr);
    ~TDataSetProvider() override;

    TDataSet* DataSet() const;
    void SetDataSet(TDataSet* dataSet);
    TUpdateMode UpdateMode() const { return updateMode_; }
    void SetUpdateMode(TUpdateMode mode) { updateMode_ = mode; }
    TProviderOptions Options() const { return options_; }
    void SetOptions(TProviderOptions options) { options_ = options; }
    // The table changes go to; blank: the source query's UpdateTableName, else the
    // first table of its SQL.
    const QString& TableName() const { return tableName_; }
    void SetTableName(const QString& name) { tableName_ = name; }
    // The connection changes go through; null: the source query's.
    TSqlConnection* Connection() const;
    void SetConnection(TSqlConnection* connection) { connection_ = connection; }

    // The source's column definitions (with its fields' provider flags) and records.
    // The source is opened for it (with commandText as its SQL when the options allow)
    // and closed again if it was closed. count 0 gives only the structure.
    TDataPacket GetRecords(int count = -1, const QString& commandText = {});
    // The resolver, set up for the current source, table and update mode.
    TUpdateResolver* Resolver();
    QString ResolvedTableName() const;

private:
    TDataSet* dataSet_ = nullptr;
    std::weak_ptr<void> dataSetAlive_;
    TUpdateMode updateMode_ = upWhereAll;
    TProviderOptions options_ = 0;
    QString tableName_;
    TSqlConnection* connection_ = nullptr;
    std::unique_ptr<TSqlResolver> resolver_;
};
