// The provider between a client dataset and the source dataset it is filled from.
#pragma once
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Resolver.h"
#include "platform/rtl/Component.h"

#include <memory>

enum TProviderOption : unsigned { poAllowCommandText = 1 };
using TProviderOptions = unsigned;

// What a provider needs of a source dataset that runs SQL (a query): where its changes
// go and the statement it opens with.
class TProviderSource
{
public:
    virtual TSqlConnection* SourceConnection() const = 0;
    // The table the changes go to; blank: the source names none of its own.
    virtual QString SourceUpdateTable() const = 0;
    virtual QString SourceCommandText() const = 0;
    // Closes the source first when the text differs.
    virtual void SetSourceCommandText(const QString& text) = 0;
    // Opens holding only the first count rows, the statement left open for the rest;
    // false when the source cannot (it stays as it was).
    virtual bool SourceOpenPartly(int count) { (void)count; return false; }
    // Whether the statement of a partly open source has more rows.
    virtual bool SourceMoreRows() const { return false; }
    // Up to count more rows of it, data-column values, the store left alone; the
    // statement ends once they are read out.
    virtual std::vector<TRecord> SourceFetch(int count) { (void)count; return {}; }

protected:
    ~TProviderSource() = default;
};

// Hands a client dataset the records of a source dataset and resolves the client's changes
// through TSqlResolver to the table of a source that is a TProviderSource (a query).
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
    // The table changes go to; blank: the source's update table, else the first table of
    // its SQL.
    const QString& TableName() const { return tableName_; }
    void SetTableName(const QString& name) { tableName_ = name; }
    // The connection changes go through; null: the source's.
    TSqlConnection* Connection() const;
    void SetConnection(TSqlConnection* connection) { connection_ = connection; }

    // The source's column definitions (with its fields' provider flags) and records.
    // The source is opened for it (with commandText as its SQL when the options allow)
    // and closed again if it was closed. count 0 gives only the structure; above 0, a
    // closed source that runs SQL hands that many rows and keeps its statement open for
    // GetNextRecords until the answer is read out or EndRecords.
    TDataPacket GetRecords(int count = -1, const QString& commandText = {});
    bool MoreRecords() const;
    std::vector<TRecord> GetNextRecords(int count);
    // Closes the statement of a partly read answer (and the source opened for it).
    void EndRecords();
    // The resolver, set up for the current source, table and update mode.
    TUpdateResolver* Resolver();
    QString ResolvedTableName() const;

private:
    TProviderSource* Source() const;

    TDataSet* dataSet_ = nullptr;
    std::weak_ptr<void> dataSetAlive_;
    TUpdateMode updateMode_ = upWhereAll;
    TProviderOptions options_ = 0;
    QString tableName_;
    TSqlConnection* connection_ = nullptr;
    std::unique_ptr<TSqlResolver> resolver_;
    bool partial_ = false; // the source is open for a partly read answer
};
