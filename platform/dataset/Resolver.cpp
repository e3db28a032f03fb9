// Changes written as parameterised INSERT, UPDATE and DELETE statements, in one transaction.
#include "platform/dataset/Resolver.h"
#include "platform/dataset/Restore.h"

#include <QSet>

namespace {

// Decides both whether a column name goes unquoted into the SQL and whether it can serve as a
// parameter name. "ITEM_1" and "A$B" pass; an empty name, "2ND" and "UNIT PRICE" do not.
bool IsPlainName(const QString& name)
{
    if (name.isEmpty() || !(name[0].isLetter() || name[0] == u'_'))
        return false;
    for (const QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'$'))
            return false;
    return true;
}

// Names from the program or the dictionary go in as written; an odd one is quoted.
QString ColumnText(const QString& name)
{
    if (IsPlainName(name))
        return name;
    QString q = name;
    // A quote inside the name is doubled, so A"B becomes "A""B" and cannot end the quoted name
    // early.
    q.replace(u'"', QLatin1String("\"\""));
    return u'"' + q + u'"';
}

// Binary and memo columns are kept out of WHERE in every update mode, even when they are flagged
// for it or belong to the key. They can still be written by SET and INSERT.
bool NeverInWhere(TFieldType t)
{
    return IsBinaryFieldType(t) || t == ftMemo || t == ftWideMemo;
}

// Null and empty count as the same value, so going from one to the other is no change and produces
// no SET.
bool SameValue(const Variant& a, const Variant& b)
{
    if (a.IsNullOrEmpty() || b.IsNullOrEmpty())
        return a.IsNullOrEmpty() && b.IsNullOrEmpty();
    return a == b;
}

// Hands out parameter names that are unique within one statement, ignoring case. Use a fresh
// object for each statement.
class ParamNames
{
public:
    QString Take(const QString& wanted)
    {
        // A name unfit for a parameter becomes P1, P2 and so on. Taking "Id" and then "ID" gives
        // Id and ID_2, because the set holds upper-case names.
        QString base = IsPlainName(wanted) ? wanted : QStringLiteral("P%1").arg(++anonymous_);
        QString name = base;
        for (int n = 2; used_.contains(name.toUpper()); ++n)
            name = base + u'_' + QString::number(n);
        used_.insert(name.toUpper());
        return name;
    }

private:
    QSet<QString> used_;
    int anonymous_ = 0;
};

// A missing record or one shorter than the column list reads as Null, so callers need not check
// either. The static value gives the returned reference something that outlives the call.
const Variant& At(const TRecord* rec, size_t i)
{
    static const Variant kNull = Variant::Null();
    return rec && i < rec->size() ? (*rec)[i] : kNull;
}

} // namespace

TSqlResolver::TSqlResolver(TSqlConnection* connection, QString tableName, TUpdateMode mode)
    : connection_(connection), tableName_(std::move(tableName)), mode_(mode)
{
}

void TSqlResolver::SetConnection(TSqlConnection* connection)
{
    // The primary key read from the old connection no longer counts; KeyColumns asks again when it
    // next needs one.
    if (connection != connection_)
        keyLooked_ = false;
    connection_ = connection;
}

void TSqlResolver::SetTableName(const QString& name)
{
    // A name differing only in case keeps the key already looked up.
    if (name.compare(tableName_, Qt::CaseInsensitive) != 0)
        keyLooked_ = false;
    tableName_ = name;
}

// Called before ApplyChanges begins a transaction or savepoint, so a refusal here leaves nothing
// to undo.
void TSqlResolver::CheckReady() const
{
    if (!connection_)
        throw EDatabaseError(QStringLiteral("Unable to resolve the changes: no connection"));
    if (tableName_.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("Unable to resolve the changes: no table name"));
}

// Marks the key columns, one flag per column. A single pfInKey flag is enough for the flags to
// decide alone; only without any is the database's primary key used. The result may be all false,
// which Build turns into an error and BuildSelect into no statement.
std::vector<bool> TSqlResolver::KeyColumns(const std::vector<TResolveColumn>& columns)
{
    std::vector<bool> key(columns.size(), false);
    bool any = false;
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].Flags & pfInKey)
            key[i] = any = true;
    if (any)
        return key;
    if (!keyLooked_ && connection_ && !tableName_.isEmpty()) {
        // Set before the lookup, so a failed one counts as an empty key and is not repeated for
        // each change. A new connection or table name allows another try.
        keyLooked_ = true;
        try {
            primaryKey_ = connection_->PrimaryKey(tableName_);
        } catch (const Exception&) {
            primaryKey_.clear();
        }
    }
    for (size_t i = 0; i < columns.size(); ++i)
        key[i] = primaryKey_.contains(columns[i].Name, Qt::CaseInsensitive);
    return key;
}

namespace {

// What a change's statement is made of, column by column: changes of one shape share the
// statement's text and parameter names, only their values differ.
enum : quint8 { kWritten = 1, kWhereValue = 2, kWhereNull = 4 };

// Holds one byte of flags per column, in column order. A column can be both written and compared:
// kWritten with kWhereValue gives 3.
struct TStatementShape
{
    TUpdateKind Kind = ukModify;
    std::vector<quint8> Parts;
    bool operator==(const TStatementShape&) const = default;
};

// Refers to a column by index instead of holding a value, which lets one plan serve many changes.
struct TPlannedParam
{
    QString Name;
    size_t Column = 0;
    bool Old = false; // the value before the change (WHERE), else after (INSERT, SET)
};

struct TStatementPlan
{
    QString Sql;
    std::vector<TPlannedParam> Params;
};

} // namespace

// Plans are found by shape alone, and neither the table nor the column names are part of it. One
// cache must therefore serve a single table and column list; BuildStatement and ApplyChanges each
// make their own.
struct TSqlResolver::TStatementCache
{
    static constexpr size_t kMaxPlans = 32;
    std::optional<std::vector<bool>> Key;
    TStatementShape Shape; // the change being built
    std::vector<std::pair<TStatementShape, TStatementPlan>> Plans;
    size_t Last = 0;

    const TStatementPlan* Find()
    {
        // The plan used last is tried first, which spares the search when consecutive changes have
        // the same shape.
        if (Last < Plans.size() && Plans[Last].first == Shape)
            return &Plans[Last].second;
        for (size_t i = 0; i < Plans.size(); ++i)
            if (Plans[i].first == Shape) {
                Last = i;
                return &Plans[i].second;
            }
        return nullptr;
    }
    // Files the plan under Shape as it stands, so Shape must be complete by now. When full, the
    // plan added earliest is dropped. The reference holds only until the next Add, which may move
    // or erase the elements.
    const TStatementPlan& Add(TStatementPlan plan)
    {
        if (Plans.size() >= kMaxPlans)
            Plans.erase(Plans.begin());
        Plans.emplace_back(Shape, std::move(plan));
        Last = Plans.size() - 1;
        return Plans.back().second;
    }
};

namespace {

// Turns a shape into SQL text. With ID in the WHERE and NAME written, an update of T gives "UPDATE
// T SET NAME = :NAME WHERE ID = :OLD_ID", with the parameters listed in that order.
TStatementPlan MakePlan(const QString& table, const std::vector<TResolveColumn>& columns, const TStatementShape& shape)
{
    TStatementPlan plan;
    ParamNames names;
    const size_t n = columns.size();
    // Each call records the parameter as its placeholder is made, so the list follows the order of
    // the placeholders in the text.
    const auto param = [&](const QString& wanted, size_t column, bool old) {
        const QString name = names.Take(wanted);
        plan.Params.push_back(TPlannedParam{name, column, old});
        return u':' + name;
    };
    if (shape.Kind == ukInsert) {
        QStringList target;
        QStringList values;
        for (size_t i = 0; i < n; ++i)
            if (shape.Parts[i] & kWritten) {
                target << ColumnText(columns[i].Name);
                values << param(columns[i].Name, i, false);
            }
        plan.Sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, target.join(QLatin1String(", ")),
                                                                         values.join(QLatin1String(", ")));
        return plan;
    }
    QStringList sets;
    for (size_t i = 0; i < n; ++i)
        if (shape.Parts[i] & kWritten)
            sets << ColumnText(columns[i].Name) + QLatin1String(" = ") + param(columns[i].Name, i, false);
    QStringList where;
    for (size_t i = 0; i < n; ++i) {
        // In SQL a comparison with NULL by "=" is never true, so a null old value needs IS NULL
        // and takes no parameter.
        if (shape.Parts[i] & kWhereNull)
            where << ColumnText(columns[i].Name) + QLatin1String(" IS NULL");
        else if (shape.Parts[i] & kWhereValue)
            where << ColumnText(columns[i].Name) + QLatin1String(" = ") + param(QStringLiteral("OLD_") + columns[i].Name, i, true);
    }
    if (shape.Kind == ukModify)
        plan.Sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(table, sets.join(QLatin1String(", ")),
                                                                  where.join(QLatin1String(" AND ")));
    else
        plan.Sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, where.join(QLatin1String(" AND ")));
    return plan;
}

} // namespace

std::optional<TSqlStatement> TSqlResolver::BuildStatement(const std::vector<TResolveColumn>& columns,
                                                          const TResolveChange& change, bool keyOnly)
{
    TStatementCache cache;
    return Build(columns, change, keyOnly, cache);
}

// Works in three steps: fill the cache's shape from the change, find or make the plan for it, then
// pair the plan's parameters with this change's values. Returns nothing for a modification with
// nothing to write.
std::optional<TSqlStatement> TSqlResolver::Build(const std::vector<TResolveColumn>& columns, const TResolveChange& change,
                                                 bool keyOnly, TStatementCache& cache)
{
    if (tableName_.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("Unable to resolve the changes: no table name"));
    const size_t n = columns.size();
    TStatementShape& shape = cache.Shape;
    shape.Kind = change.Kind;
    // The shape is reused from change to change, so the flags of the previous one must be cleared
    // first.
    shape.Parts.assign(n, 0);

    if (change.Kind == ukInsert) {
        bool any = false;
        // Null columns are left out of the INSERT, which lets the database apply its own defaults
        // to them.
        for (size_t i = 0; i < n; ++i)
            if ((columns[i].Flags & pfInUpdate) && !At(change.NewValues, i).IsNullOrEmpty()) {
                shape.Parts[i] = kWritten;
                any = true;
            }
        // If every value is null, all updatable columns are named instead, since the statement
        // needs a column list.
        if (!any)
            for (size_t i = 0; i < n; ++i)
                if (columns[i].Flags & pfInUpdate) {
                    shape.Parts[i] = kWritten;
                    any = true;
                }
        if (!any)
            throw EDatabaseError(QStringLiteral("No columns to insert into %1").arg(tableName_));
    } else {
        std::vector<bool> changed(n, false);
        if (change.Kind == ukModify) {
            bool any = false;
            for (size_t i = 0; i < n; ++i) {
                // Recorded for columns outside pfInUpdate too, because upWhereChanged below looks
                // at it for the WHERE.
                changed[i] = !SameValue(At(change.OldValues, i), At(change.NewValues, i));
                if ((columns[i].Flags & pfInUpdate) && changed[i]) {
                    shape.Parts[i] = kWritten;
                    any = true;
                }
            }
            if (!any)
                return std::nullopt;
        }
        const TUpdateMode mode = keyOnly ? upWhereKeyOnly : mode_;
        // The key is determined once per cache and only for the modes that read it. The switch
        // below dereferences it in just those modes.
        if (mode != upWhereAll && !cache.Key)
            cache.Key = KeyColumns(columns);
        bool any = false;
        for (size_t i = 0; i < n; ++i) {
            if (NeverInWhere(columns[i].DataType))
                continue;
            bool use = false;
            switch (mode) {
            case upWhereKeyOnly: use = (*cache.Key)[i]; break;
            case upWhereAll: use = (columns[i].Flags & pfInWhere) != 0; break;
            case upWhereChanged: use = (*cache.Key)[i] || (changed[i] && (columns[i].Flags & pfInWhere)); break;
            }
            if (!use)
                continue;
            // The flag is added with |= so that a column already marked for SET keeps that mark.
            // The old value is the one tested, as the row in the table still holds it.
            shape.Parts[i] |= At(change.OldValues, i).IsNullOrEmpty() ? kWhereNull : kWhereValue;
            any = true;
        }
        // Without this an empty WHERE would reach MakePlan, and the statement would not be tied to
        // one record.
        if (!any)
            throw EDatabaseError(QStringLiteral("Unable to find record. No key specified."));
    }

    const TStatementPlan* plan = cache.Find();
    if (!plan)
        plan = &cache.Add(MakePlan(tableName_, columns, shape));
    TSqlStatement st;
    st.Sql = plan->Sql;
    st.Params.reserve(plan->Params.size());
    for (const TPlannedParam& p : plan->Params) {
        const Variant& value = At(p.Old ? change.OldValues : change.NewValues, p.Column);
        // An empty value is bound as Null, and the column's type goes along even when there is no
        // value to tell it.
        st.Params.push_back(TSqlParam{p.Name, value.IsEmpty() ? Variant::Null() : value, columns[p.Column].DataType});
    }
    return st;
}

// Reads the record again by its old key values alone, whatever the update mode. Gives nothing when
// no key column can be used, since the SELECT could not single out a record.
std::optional<TSqlStatement> TSqlResolver::BuildSelect(const std::vector<TResolveColumn>& columns, const TRecord& oldValues)
{
    if (tableName_.trimmed().isEmpty() || columns.empty())
        return std::nullopt;
    const std::vector<bool> key = KeyColumns(columns);
    TSqlStatement st;
    ParamNames names;
    QStringList list;
    QStringList where;
    for (size_t i = 0; i < columns.size(); ++i) {
        list << ColumnText(columns[i].Name);
        if (!key[i] || NeverInWhere(columns[i].DataType))
            continue;
        const Variant& old = At(&oldValues, i);
        if (old.IsNullOrEmpty()) {
            where << ColumnText(columns[i].Name) + QLatin1String(" IS NULL");
        } else {
            const QString name = names.Take(QStringLiteral("OLD_") + columns[i].Name);
            st.Params.push_back(TSqlParam{name, old, columns[i].DataType});
            where << ColumnText(columns[i].Name) + QLatin1String(" = :") + name;
        }
    }
    if (where.isEmpty())
        return std::nullopt;
    st.Sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(list.join(QLatin1String(", ")), tableName_,
                                                              where.join(QLatin1String(" AND ")));
    return st;
}

// Returns one result per change, at the same index. A negative maxErrors sets no limit; 0 stops at
// the first error, and 1 tolerates one and stops at the second. SQL errors and refused changes
// land in the results, while a lost connection is thrown.
std::vector<TResolveResult> TSqlResolver::ApplyChanges(const std::vector<TResolveColumn>& columns,
                                                       const std::vector<TResolveChange>& changes, int maxErrors,
                                                       bool keyOnly)
{
    CheckReady();
    std::vector<TResolveResult> results(changes.size());
    if (changes.empty())
        return results;
    // Inside a caller's transaction the apply is bounded by a savepoint: when it stops, what
    // it wrote goes again and every change stays pending, whatever the caller does next.
    const bool own = !connection_->InTransaction();
    // The counter gives each apply on this resolver another savepoint name: ZEQ_APPLY_1, then
    // ZEQ_APPLY_2.
    const QString savepoint = own ? QString() : QStringLiteral("ZEQ_APPLY_%1").arg(++savepoints_);
    if (own)
        connection_->StartTransaction();
    else
        connection_->Savepoint(savepoint);
    // On failure nothing begun here stays; the first error is the one to report.
    TRestore undo([&] {
        // The transaction is checked first because the failure may already have ended it, and a
        // second error from here would hide the first.
        if (own && connection_->InTransaction())
            connection_->Rollback();
        else if (!own && connection_->Connected() && connection_->InTransaction())
            connection_->RollbackToSavepoint(savepoint);
    });
    {
        TStatementCache cache;
        int errors = 0;
        bool fatal = false;
        for (size_t i = 0; i < changes.size(); ++i) {
            if (maxErrors >= 0 && errors > maxErrors)
                break;
            std::optional<TSqlStatement> st;
            try {
                // A change that cannot be built counts as an error without reaching the database,
                // and the next one is still tried.
                st = Build(columns, changes[i], keyOnly, cache);
            } catch (const EDatabaseError& e) {
                results[i].Error = TResolveError{e.Message(), TSqlErrorKind::Other, {}, {}, {}};
                ++errors;
                continue;
            }
            if (!st) {
                results[i].Applied = true;
                continue;
            }
            int affected = 0;
            try {
                affected = connection_->Execute(st->Sql, st->Params);
            } catch (const ESqlError& e) {
                // With the connection gone the remaining changes cannot succeed either, so the
                // error leaves the loop instead of being counted.
                if (e.Kind() == TSqlErrorKind::ConnectionLost)
                    throw;
                results[i].Error = TResolveError{e.Message(), e.Kind(), e.NativeCode(), e.SqlState(), st->Sql};
                ++errors;
                continue;
            }
            // A count of -1 is accepted like 1; only 0 and other counts are treated as failures.
            if (affected == 1 || affected == -1) {
                results[i].Applied = true;
            } else if (affected == 0) {
                // Reached when the row is gone or, if the WHERE compares more than the key, when
                // one of the compared values is different now.
                results[i].Error = TResolveError{QStringLiteral("Registro não encontrado ou alterado por outro usuário"),
                                                 TSqlErrorKind::Other, {}, {}, st->Sql};
                ++errors;
            } else {
                // The WHERE did not single the record out: nothing of this apply may stand.
                results[i].Error = TResolveError{QStringLiteral("A alteração atingiria %1 registros em vez de um").arg(affected),
                                                 TSqlErrorKind::Other, {}, {}, st->Sql};
                ++errors;
                // Stops the apply whatever maxErrors allows, even when it is negative.
                fatal = true;
                break;
            }
        }
        // The limit is tested again because the last change may have exceeded it after the test at
        // the top of the loop. Errors stay in the results while Applied is cleared; changes not
        // reached have neither.
        if (fatal || (maxErrors >= 0 && errors > maxErrors)) {
            if (own)
                connection_->Rollback();
            else
                connection_->RollbackToSavepoint(savepoint);
            for (auto& r : results)
                r.Applied = false;
        } else if (own) {
            // Errors within the limit do not prevent the commit: the changes that succeeded stay,
            // and the others carry their error.
            connection_->Commit();
        } else {
            connection_->ReleaseSavepoint(savepoint);
        }
    }
    // The transaction or savepoint has been settled by now, so the undo must not run on leaving.
    undo.Keep();
    return results;
}

// Unknown means the question could not be put, for want of a connection, table name or usable key;
// NotFound means it was put and no row came back. Only the first row is read, and errors from the
// query pass to the caller.
TUpdateResolver::TFetch TSqlResolver::FetchCurrent(const std::vector<TResolveColumn>& columns, const TRecord& oldValues,
                                                   TRecord& current)
{
    if (!connection_)
        return TFetch::Unknown;
    const std::optional<TSqlStatement> st = BuildSelect(columns, oldValues);
    if (!st)
        return TFetch::Unknown;
    const TSqlResult r = connection_->Query(st->Sql, st->Params);
    if (r.Rows.empty())
        return TFetch::NotFound;
    current.assign(columns.size(), Variant::Null());
    // Values are matched by column name, ignoring case, and not by position. A column the result
    // lacks stays Null.
    for (size_t c = 0; c < r.Columns.size(); ++c)
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].Name.compare(r.Columns[c].Name, Qt::CaseInsensitive) == 0 && c < r.Rows.front().size())
                current[i] = r.Rows.front()[c];
    return TFetch::Found;
}

// Returns the word after the first FROM outside parentheses, as written, with its quotes and any
// schema prefix. "SELECT (SELECT MAX(X) FROM A) FROM B" gives B, because the inner FROM is at
// depth 1.
QString TableNameFromSql(const QString& sql)
{
    const qsizetype n = sql.size();
    qsizetype i = 0;
    int depth = 0;
    bool afterFrom = false;
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'') {
            for (++i; i < n; ++i)
                if (sql[i] == u'\'') {
                    // A doubled quote is part of the text, so a FROM inside 'it''s from here' is
                    // not seen.
                    if (i + 1 < n && sql[i + 1] == u'\'')
                        ++i;
                    else
                        break;
                }
            ++i;
            continue;
        }
        if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed comment runs to the end of the statement, which ends the scan.
            i = end < 0 ? n : end + 2;
            continue;
        }
        if (c == u'(') {
            ++depth;
            ++i;
            continue;
        }
        if (c == u')') {
            --depth;
            ++i;
            continue;
        }
        if (c.isLetter() || c == u'_' || c == u'"' || c == u'[') {
            qsizetype j = i;
            while (j < n) {
                const QChar d = sql[j];
                // A quoted part is taken whole, spaces included, and dots join the parts:
                // dbo."Order Items" is one word.
                if (d == u'"' || d == u'[') {
                    const qsizetype end = sql.indexOf(d == u'"' ? u'"' : u']', j + 1);
                    j = end < 0 ? n : end + 1;
                } else if (d.isLetterOrNumber() || d == u'_' || d == u'$' || d == u'.') {
                    ++j;
                } else {
                    break;
                }
            }
            const QString word = sql.mid(i, j - i);
            if (depth == 0) {
                if (afterFrom)
                    return word;
                // Quotes belong to the word, so a column named "FROM" in quotes does not match the
                // keyword.
                afterFrom = word.compare(QLatin1String("FROM"), Qt::CaseInsensitive) == 0;
            }
            i = j;
            continue;
        }
        ++i;
    }
    return QString();
}
