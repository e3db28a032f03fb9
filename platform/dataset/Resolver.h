// The resolver interface and the SQL resolver that writes a change log to a table.
#pragma once
#include "platform/dataset/DbTypes.h"
#include "platform/sql/SqlConnection.h"

#include <QString>
#include <optional>
#include <vector>

// A column of the rows being resolved: the data columns of the dataset, in order.
struct TResolveColumn
{
    QString Name;
    TFieldType DataType = ftUnknown;
    TProviderFlags Flags = kDefaultProviderFlags;
};

// One pending change: the values before (modify, delete) and after (modify, insert).
struct TResolveChange
{
    TUpdateKind Kind = ukModify;
    const TRecord* OldValues = nullptr;
    const TRecord* NewValues = nullptr;
};

struct TResolveError
{
    QString Message;
    TSqlErrorKind Kind = TSqlErrorKind::Other;
    QString NativeCode;
    QString SqlState;
    QString Context; // the statement that was refused
};

struct TResolveResult
{
    bool Applied = false;
    std::optional<TResolveError> Error;
};

// Writes a client dataset's changes somewhere.
class TUpdateResolver
{
public:
    virtual ~TUpdateResolver() = default;
    // Applies the changes in order, each in the same transaction. Stops once more than
    // maxErrors (-1: no limit) were refused; then nothing it began is kept, also inside a
    // caller's transaction, and no change counts as applied. Returns one result per change
    // (a change not tried is neither applied nor in error).
    // keyOnly identifies the records by their key alone (reconcile's merge).
    virtual std::vector<TResolveResult> ApplyChanges(const std::vector<TResolveColumn>& columns,
                                                     const std::vector<TResolveChange>& changes, int maxErrors,
                                                     bool keyOnly = false) = 0;
    enum class TFetch { Found, NotFound, Unknown };
    // The database's values of the record the old values identify (by its key); Unknown
    // when there is no key to find it by.
    virtual TFetch FetchCurrent(const std::vector<TResolveColumn>& columns, const TRecord& oldValues,
                                TRecord& current) = 0;
};

struct TSqlStatement
{
    QString Sql;
    TSqlParams Params;
};

// Resolves to a table through parameterised INSERT, UPDATE and DELETE statements:
//   INSERT the pfInUpdate columns holding a value;
//   UPDATE SET the pfInUpdate columns that changed;
//   WHERE (update and delete) by UpdateMode on the old values, "IS NULL" for a null one:
//     upWhereKeyOnly the pfInKey columns, upWhereAll the pfInWhere ones, upWhereChanged
//     the key and the changed pfInWhere ones. Without pfInKey columns the key comes from
//     the table's primary key. Blob and memo columns never go in the WHERE.
// A change whose WHERE would be empty is refused ("Unable to find record. No key
// specified."), and each statement must touch exactly one row; a driver that reports
// -1 (unknown) is taken at its word as one. The transaction is started only when none
// is open, and only such a transaction is committed or rolled back here; in a caller's
// transaction the apply runs inside a savepoint, rolled back to when the apply stops.
class TSqlResolver : public TUpdateResolver
{
public:
    TSqlResolver(TSqlConnection* connection = nullptr, QString tableName = {}, TUpdateMode mode = upWhereAll);

    TSqlConnection* Connection() const { return connection_; }
    void SetConnection(TSqlConnection* connection);
    const QString& TableName() const { return tableName_; }
    void SetTableName(const QString& name);
    TUpdateMode UpdateMode() const { return mode_; }
    void SetUpdateMode(TUpdateMode mode) { mode_ = mode; }

    // The statement for one change; nullopt when there is nothing to write (an update
    // that changes no column). EDatabaseError when the WHERE would be empty.
    std::optional<TSqlStatement> BuildStatement(const std::vector<TResolveColumn>& columns,
                                                const TResolveChange& change, bool keyOnly = false);
    // SELECT of the record by its key (nullopt without a key).
    std::optional<TSqlStatement> BuildSelect(const std::vector<TResolveColumn>& columns, const TRecord& oldValues);

    std::vector<TResolveResult> ApplyChanges(const std::vector<TResolveColumn>& columns,
                                             const std::vector<TResolveChange>& changes, int maxErrors,
                                             bool keyOnly = false) override;
    TFetch FetchCurrent(const std::vector<TResolveColumn>& columns, const TRecord& oldValues, TRecord& current) override;

private:
    struct TStatementCache;
    std::optional<TSqlStatement> Build(const std::vector<TResolveColumn>& columns, const TResolveChange& change,
                                       bool keyOnly, TStatementCache& cache);
    std::vector<bool> KeyColumns(const std::vector<TResolveColumn>& columns);
    void CheckReady() const;

    TSqlConnection* connection_;
    QString tableName_;
    TUpdateMode mode_;
    bool keyLooked_ = false;
    QStringList primaryKey_;
    quint64 savepoints_ = 0; // names each apply's savepoint
};

// The first table after FROM in a SELECT, "" when there is none.
QString TableNameFromSql(const QString& sql);
