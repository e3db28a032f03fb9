// The query dataset: a statement's rows over a TSqlConnection, its parameters and master link.
#pragma once
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Provider.h"
#include "platform/dataset/Resolver.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// A ":name" parameter of a query. Values are bound, never written into the SQL text.
class TParam
{
public:
    explicit TParam(QString name = {}) : name_(std::move(name)) {}
    // A copy is another parameter: it shares no alive token.
    TParam(const TParam& o)
        : name_(o.name_), dataType_(o.dataType_), size_(o.size_), bound_(o.bound_), value_(o.value_) {}
    TParam& operator=(const TParam& o)
    {
        name_ = o.name_;
        dataType_ = o.dataType_;
        size_ = o.size_;
        bound_ = o.bound_;
        value_ = o.value_;
        alive_.reset(); // now another parameter: handles on the old one see it freed
        return *this;
    }
    // Expires when this parameter is freed or moved in its list (script handles hold it).
    std::weak_ptr<void> AliveToken() const
    {
        if (!alive_)
            alive_ = std::make_shared<int>(0);
        return alive_;
    }

    const QString& Name() const { return name_; }
    TFieldType DataType() const { return dataType_; }
    void SetDataType(TFieldType type) { dataType_ = type; }
    int Size() const { return size_; }
    void SetSize(int size) { size_ = size; }
    // Set by the program (not by a master record): master values leave it alone.
    bool Bound() const { return bound_; }
    void SetBound(bool value) { bound_ = value; }

    const Variant& Value() const { return value_; }
    void SetValue(const Variant& value);
    bool IsNull() const { return value_.IsNullOrEmpty(); }
    void Clear() { SetValue(Variant::Null()); }
    QString AsString() const { return value_.AsString(); }
    int AsInteger() const { return value_.IsNullOrEmpty() ? 0 : value_.AsInteger(); }
    qint64 AsLargeInt() const { return value_.IsNullOrEmpty() ? 0 : value_.AsInt64(); }
    double AsFloat() const { return value_.IsNullOrEmpty() ? 0.0 : value_.AsDouble(); }
    bool AsBoolean() const { return value_.IsNullOrEmpty() ? false : value_.AsBoolean(); }
    TDateTime AsDateTime() const { return value_.IsNullOrEmpty() ? 0.0 : value_.AsDateTime(); }
    void SetAsString(const QString& v) { Typed(ftString, Variant(v)); }
    void SetAsInteger(int v) { Typed(ftInteger, Variant(v)); }
    void SetAsLargeInt(qint64 v) { Typed(ftLargeint, Variant(v)); }
    void SetAsFloat(double v) { Typed(ftFloat, Variant(v)); }
    void SetAsBoolean(bool v) { Typed(ftBoolean, Variant(v)); }
    void SetAsDateTime(TDateTime v) { Typed(ftDateTime, Variant::FromDateTime(v)); }
    void SetAsBytes(const QByteArray& v) { Typed(ftBlob, Variant(v)); }
    // Value and type of a field (a master record's).
    void AssignField(const TField* field);

private:
    void Typed(TFieldType type, const Variant& v);

    QString name_;
    TFieldType dataType_ = ftUnknown;
    int size_ = 0;
    bool bound_ = false;
    Variant value_ = Variant::Null();
    mutable std::shared_ptr<int> alive_;
};

class TParams
{
public:
    int Count() const { return static_cast<int>(params_.size()); }
    TParam& operator[](int i) { return params_.at(static_cast<size_t>(i)); }
    const TParam& operator[](int i) const { return params_.at(static_cast<size_t>(i)); }
    TParam* FindParam(const QString& name); // case-insensitive
    const TParam* FindParam(const QString& name) const;
    TParam& ParamByName(const QString& name); // EDatabaseError "Parameter 'X' not found"
    TParam& Add(const QString& name);
    void Clear() { params_.clear(); }
    // As the SQL layer takes them.
    TSqlParams ToSqlParams() const;

private:
    std::vector<TParam> params_;
};

// The ":name" parameters of a statement in order of first appearance, each once, read
// as the connection binds them (quoted texts and names, comments, "::" and ":=" skipped).
QStringList SqlParamNames(const QString& sql);

class TSQLQuery;
using TQueryNotifyEvent = std::function<void(TSQLQuery* query)>;

// A dataset over an SQL statement on a TSqlConnection. Open runs it and holds every row;
// ExecSQL runs a statement returning none. With a DataSource (master) the parameters
// named like the master's fields take their values and the query opens again whenever
// the master moves to a record with other values.
//
// Without CachedUpdates each Post and Delete is written to UpdateTableName at once (the
// record stays in edit state when the database refuses); with it the changes wait in the
// change log for ApplyUpdates.
class TSQLQuery : public TCustomClientDataSet, public TProviderSource
{
public:
    explicit TSQLQuery(TComponent* owner = nullptr);
    ~TSQLQuery() override;

    TSqlConnection* Connection() const { return connection_; }
    void SetConnection(TSqlConnection* connection);
    const QString& SQL() const { return sql_; }
    // Closes the query and rebuilds the parameters, keeping the values of those that stay.
    void SetSQL(const QString& sql);

    TParams& Params() { return params_; }
    const TParams& Params() const { return params_; }
    int ParamCount() const { return params_.Count(); }
    TParam& ParamByName(const QString& name) { return params_.ParamByName(name); }
    TParam* FindParam(const QString& name) { return params_.FindParam(name); }

    void Prepare() { prepared_ = true; }
    void Unprepare() { prepared_ = false; }
    bool Prepared() const { return prepared_; }
    // Runs a statement that returns no rows.
    void ExecSQL();
    int RowsAffected() const { return rowsAffected_; }

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);

    bool CachedUpdates() const { return cachedUpdates_; }
    void SetCachedUpdates(bool value);
    // Where changes go; blank: the first table after FROM.
    const QString& UpdateTableName() const { return updateTableName_; }
    void SetUpdateTableName(const QString& name) { updateTableName_ = name; }
    TUpdateMode UpdateMode() const { return updateMode_; }
    void SetUpdateMode(TUpdateMode mode) { updateMode_ = mode; }
    // Kept for callers; every row is fetched anyway.
    bool UniDirectional() const { return uniDirectional_; }
    void SetUniDirectional(bool value) { uniDirectional_ = value; }

    // Runs before every execution (Open and ExecSQL).
    TQueryNotifyEvent BeforeExecute;

    // As a provider's source.
    TSqlConnection* SourceConnection() const override { return connection_; }
    QString SourceUpdateTable() const override { return updateTableName_; }
    QString SourceCommandText() const override { return sql_; }
    void SetSourceCommandText(const QString& text) override;
    bool SourceOpenPartly(int count) override;
    bool SourceMoreRows() const override { return cursor_ && !cursor_->AtEnd(); }
    std::vector<TRecord> SourceFetch(int count) override;

protected:
    virtual void DoBeforeExecute();
    void InternalOpen() override;
    void InternalRefresh() override;
    void InternalClose() override;
    void InternalPost() override;
    void InternalDelete() override;
    bool LogsChanges() const override { return cachedUpdates_ && logChanges_; }
    TUpdateResolver* Resolver() override;

private:
    class MasterLink;
    friend class MasterLink;
    void CheckConnection() const;
    void ApplyMasterParams();
    void MasterChanged();
    void WriteThrough(TUpdateKind kind);

    TSqlConnection* connection_ = nullptr;
    QString sql_;
    TParams params_;
    bool prepared_ = false;
    int rowsAffected_ = -1;
    bool cachedUpdates_ = false;
    QString updateTableName_;
    TUpdateMode updateMode_ = upWhereAll;
    bool uniDirectional_ = false;
    std::unique_ptr<MasterLink> masterLink_;
    std::unique_ptr<TSqlResolver> resolver_;
    bool reopening_ = false;
    int openCount_ = 0; // rows to read at open when opened partly
    std::unique_ptr<TSqlCursor> cursor_;
};
