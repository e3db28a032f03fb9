// Running a query's statement, binding its parameters, following its master, writing through.
#include "platform/dataset/Query.h"
#include "platform/dataset/Restore.h"
#include "platform/sql/SqlParams.h"

// ---- Parameters ----

void TParam::SetValue(const Variant& value)
{
    // Empty is stored as Null, so a parameter that was set reads as a database null.
    value_ = value.IsEmpty() ? Variant::Null() : value;
    // A bound parameter is the caller's: ApplyMasterParams and MasterChanged both pass over it.
    bound_ = true;
}

void TParam::Typed(TFieldType type, const Variant& v)
{
    // A type already known wins; the one given here only fills in for ftUnknown.
    if (dataType_ == ftUnknown)
        dataType_ = type;
    SetValue(v);
}

void TParam::AssignField(const TField* field)
{
    if (!field)
        return;
    dataType_ = field->DataType();
    if (IsTextFieldType(dataType_))
        size_ = field->Size();
    // Sets the value without bound_, so the parameter keeps following the master and is filled
    // again at the next opening.
    value_ = field->Value();
    if (value_.IsEmpty())
        value_ = Variant::Null();
}

TParam* TParams::FindParam(const QString& name)
{
    for (auto& p : params_)
        if (p.Name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

const TParam* TParams::FindParam(const QString& name) const
{
    return const_cast<TParams*>(this)->FindParam(name);
}

TParam& TParams::ParamByName(const QString& name)
{
    TParam* p = FindParam(name);
    if (!p)
        throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
    return *p;
}

TParam& TParams::Add(const QString& name)
{
    // FindParam ignores case, so names that differ only in case count as duplicates.
    if (FindParam(name))
        throw EDatabaseError(QStringLiteral("Duplicate parameter name '%1'").arg(name));
    params_.emplace_back(name);
    return params_.back();
}

TSqlParams TParams::ToSqlParams() const
{
    TSqlParams out;
    out.reserve(params_.size());
    for (const auto& p : params_)
        out.push_back(TSqlParam{p.Name(), p.Value().IsEmpty() ? Variant::Null() : p.Value(), p.DataType()});
    return out;
}

QStringList SqlParamNames(const QString& sql)
{
    // The same reading the connection binds by.
    return ParseSqlParams(sql).DistinctNames();
}

// ---- Master link ----

class TSQLQuery::MasterLink : public TDataLink
{
public:
    explicit MasterLink(TSQLQuery* query) : query_(query) {}

protected:
    void ActiveChanged() override { query_->MasterChanged(); }
    void RecordChanged(TField* field) override
    {
        // A named field means an edit inside the current master record; the detail follows only
        // when the record as a whole changes.
        if (!field)
            query_->MasterChanged();
    }
    void CheckBrowseMode() override
    {
        // Lets an open detail settle its own edit when the link is asked for browse mode.
        if (query_->Active())
            query_->CheckBrowseMode();
    }

private:
    TSQLQuery* query_;
};

// ---- Query ----

TSQLQuery::TSQLQuery(TComponent* owner)
    : TCustomClientDataSet(owner), masterLink_(std::make_unique<MasterLink>(this)),
      resolver_(std::make_unique<TSqlResolver>())
{
}

TSQLQuery::~TSQLQuery()
{
    // Unhooks the link while the query is still whole, since its callbacks reach back into it.
    masterLink_->SetDataSource(nullptr);
}

void TSQLQuery::SetConnection(TSqlConnection* connection)
{
    if (connection == connection_)
        return;
    // Closed while the old connection is still set, because an open cursor_ was made by it.
    Close();
    connection_ = connection;
}

void TSQLQuery::SetSourceCommandText(const QString& text)
{
    if (text == sql_)
        return;
    Close();
    SetSQL(text);
}

void TSQLQuery::SetSQL(const QString& sql)
{
    if (sql == sql_)
        return;
    Close();
    sql_ = sql;
    // Parameters that survive the new text keep their value, type and bound state. Going from a
    // statement with :id to one with :id and :name keeps what was set for id and starts name
    // afresh.
    TParams next;
    for (const QString& name : SqlParamNames(sql)) {
        TParam& p = next.Add(name);
        if (const TParam* old = params_.FindParam(name)) {
            p = *old;
        }
    }
    params_ = next;
    prepared_ = false;
}

TDataSource* TSQLQuery::DataSource() const
{
    return masterLink_->DataSource();
}

void TSQLQuery::SetDataSource(TDataSource* source)
{
    if (source && source->DataSet() == this)
        throw EDatabaseError(QStringLiteral("A query cannot be its own master"));
    masterLink_->SetDataSource(source);
}

void TSQLQuery::SetCachedUpdates(bool value)
{
    if (value == cachedUpdates_)
        return;
    if (!value && Active()) {
        CheckBrowseMode();
        // Without cached updates each post writes straight to the database, so changes still
        // waiting in the cache must be settled first.
        if (ChangeCount() > 0)
            throw EDatabaseError(QStringLiteral("Grave ou cancele as alterações pendentes antes"));
    }
    cachedUpdates_ = value;
}

void TSQLQuery::CheckConnection() const
{
    if (!connection_)
        throw EDatabaseError(QStringLiteral("Connection not assigned for '%1'").arg(Name()));
    if (sql_.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("No SQL statement for '%1'").arg(Name()));
}

void TSQLQuery::DoBeforeExecute()
{
    if (BeforeExecute)
        BeforeExecute(this);
}

void TSQLQuery::ApplyMasterParams()
{
    TDataSet* master = masterLink_->DataSet();
    if (!master || !master->Active())
        return;
    for (int i = 0; i < params_.Count(); ++i) {
        TParam& p = params_[i];
        // Values set by the caller win over a master field of the same name.
        if (p.Bound())
            continue;
        if (const TField* f = master->FindField(p.Name()))
            p.AssignField(f);
    }
}

void TSQLQuery::MasterChanged()
{
    // reopening_ stops the Close and Open below from starting this again. A closed detail is not
    // opened by its master.
    if (reopening_ || !Active())
        return;
    TDataSet* master = masterLink_->DataSet();
    if (!master || !master->Active() || master->State() == dsSetKey)
        return;
    // Opening again only for other values keeps a detail's pending changes while the
    // master merely edits or posts.
    bool differs = false;
    for (int i = 0; i < params_.Count() && !differs; ++i) {
        const TParam& p = params_[i];
        if (p.Bound())
            continue;
        if (const TField* f = master->FindField(p.Name())) {
            const Variant v = f->Value();
            // Null and Empty count as equal here. If the detail was opened with 7 and the master
            // moves to a record with 8, it reopens; another master record that also holds 7 leaves
            // it alone.
            differs = !(v.IsNullOrEmpty() ? p.Value().IsNullOrEmpty() : v == p.Value());
        }
    }
    if (!differs)
        return;
    reopening_ = true;
    DisableControls();
    // Runs even when Open throws, so the controls do not stay disabled nor the query deaf to its
    // master.
    TRestore done([this] {
        EnableControls();
        reopening_ = false;
    });
    Close();
    Open();
}

void TSQLQuery::InternalOpen()
{
    // A packet already handed in supplies the records, so neither the connection nor the statement
    // is needed.
    if (HasPendingPacket()) {
        TCustomClientDataSet::InternalOpen();
        return;
    }
    // Master values go in before the event, so a BeforeExecute handler sees them and can still
    // change parameters; they are collected for the connection only afterwards.
    CheckConnection();
    ApplyMasterParams();
    DoBeforeExecute();
    // Each row goes into the store as the connection reads it: no second copy of the
    // answer while it opens.
    struct TLoader : TSqlRowSink
    {
        explicit TLoader(TSQLQuery& query) : Query(query) {}
        TSQLQuery& Query;
        void Columns(const std::vector<TSqlColumn>& columns) override
        {
            TFieldDefs& defs = Query.FieldDefs();
            defs.Clear();
            for (const TSqlColumn& c : columns) {
                QString name = c.Name.isEmpty() ? QStringLiteral("COLUMN") : c.Name;
                // Field names must be unique. Two columns called ID become ID and ID_1, a third
                // ID_2; unnamed ones become COLUMN, COLUMN_1 and so on. The suffix is always added
                // to the original name, not to the previous try.
                for (int n = 1; defs.IndexOf(name) >= 0; ++n)
                    name = (c.Name.isEmpty() ? QStringLiteral("COLUMN") : c.Name) + u'_' + QString::number(n);
                TFieldDef& def = defs.Add(name, c.DataType, c.Size, c.Required);
                def.Precision = c.Precision;
                def.Scale = c.Scale;
            }
            // Loading begins only once the definitions are complete, before the first Row arrives.
            if (!columns.empty())
                Query.BeginLoad();
        }
        void Row(const std::vector<Variant>& values) override { Query.LoadRecord(values); }
    } loader(*this);
    // openCount_ is above 0 only while SourceOpenPartly is running; an ordinary Open reads the
    // whole answer.
    if (openCount_ <= 0) {
        connection_->QueryRows(sql_, params_.ToSqlParams(), loader);
        return;
    }
    cursor_ = connection_->OpenCursor(sql_, params_.ToSqlParams());
    // A cursor's columns are passed on by hand, so that the store is ready before Fetch delivers
    // rows.
    loader.Columns(cursor_->Columns());
    cursor_->Fetch(openCount_, loader);
    // Already read out: without a cursor SourceFetch returns no rows.
    if (cursor_->AtEnd())
        cursor_.reset();
}

void TSQLQuery::InternalClose()
{
    cursor_.reset();
    TCustomClientDataSet::InternalClose();
}

bool TSQLQuery::SourceOpenPartly(int count)
{
    if (Active() || count <= 0)
        return false;
    // openCount_ carries the count through Open to InternalOpen and returns to 0 either way, so a
    // later Open is a full one. The cursor is dropped only on failure.
    openCount_ = count;
    TRestore done([this] { openCount_ = 0; });
    TRestore failed([this] { cursor_.reset(); });
    Open();
    failed.Keep();
    return true;
}

std::vector<TRecord> TSQLQuery::SourceFetch(int count)
{
    std::vector<TRecord> out;
    if (!cursor_)
        return out;
    // Gathers rows in a list of their own, so the records already loaded are not touched.
    struct TCollect : TSqlRowSink
    {
        std::vector<TRecord>& Out;
        explicit TCollect(std::vector<TRecord>& out) : Out(out) {}
        void Columns(const std::vector<TSqlColumn>&) override {}
        void Row(const std::vector<Variant>& values) override { Out.push_back(values); }
    } collect(out);
    // Room is reserved only for counts below a million; for larger ones the list grows as rows
    // arrive.
    if (count < 1000000)
        out.reserve(static_cast<size_t>(count));
    // A failed fetch ends the statement, so a later call returns nothing instead of reading on.
    TRestore failed([this] { cursor_.reset(); });
    cursor_->Fetch(count, collect);
    failed.Keep();
    if (cursor_->AtEnd())
        cursor_.reset();
    return out;
}

void TSQLQuery::InternalRefresh()
{
    // Replacing the records would lose changes not yet applied.
    if (ChangeCount() > 0)
        throw EDatabaseError(QStringLiteral("Grave ou cancele as alterações pendentes antes de atualizar os dados"));
    CheckConnection();
    ApplyMasterParams();
    DoBeforeExecute();
    // The answer is read in full before anything is replaced, so a failing statement leaves the
    // present records as they were.
    TSqlResult r = connection_->Query(sql_, params_.ToSqlParams());
    // Only the number of columns is compared; the existing field definitions stay in use for the
    // new rows.
    if (static_cast<int>(r.Columns.size()) != FieldDefs().Count())
        throw EDatabaseError(QStringLiteral("The columns changed; close and open the query instead"));
    ReplaceRecords(std::move(r.Rows));
}

void TSQLQuery::ExecSQL()
{
    CheckConnection();
    ApplyMasterParams();
    DoBeforeExecute();
    rowsAffected_ = connection_->Execute(sql_, params_.ToSqlParams());
}

TUpdateResolver* TSQLQuery::Resolver()
{
    resolver_->SetConnection(connection_);
    // Without an update table set by hand, the name is taken from the SQL text.
    resolver_->SetTableName(updateTableName_.trimmed().isEmpty() ? TableNameFromSql(sql_) : updateTableName_.trimmed());
    resolver_->SetUpdateMode(updateMode_);
    return resolver_.get();
}

void TSQLQuery::WriteThrough(TUpdateKind kind)
{
    const TRow* row = CurrentRow();
    TResolveChange c;
    c.Kind = kind;
    TRecord oldValues;
    // A change or deletion needs the original values to find the row; an insert has none.
    // oldValues is declared outside because the change only points to it.
    if (kind != ukInsert && row) {
        oldValues = OriginalValues(row);
        c.OldValues = &oldValues;
    }
    if (kind != ukDelete)
        c.NewValues = &EditBuffer();
    const std::vector<TResolveResult> r = Resolver()->ApplyChanges(ResolveColumns(), {c}, 0);
    // One change goes in, so the first result is the answer for it. The resolver's own error is
    // passed on when there is one.
    if (!r.front().Applied) {
        if (r.front().Error)
            throw EReconcileError(*r.front().Error);
        throw EDatabaseError(QStringLiteral("A alteração não foi gravada"));
    }
}

void TSQLQuery::InternalPost()
{
    // The database comes first: if the write throws, the inherited post is not reached and the
    // local store does not take over the change.
    if (!cachedUpdates_)
        WriteThrough(State() == dsInsert ? ukInsert : ukModify);
    TCustomClientDataSet::InternalPost();
}

void TSQLQuery::InternalDelete()
{
    // As with a post, the row leaves the local store only after the database has accepted the
    // deletion.
    if (!cachedUpdates_)
        WriteThrough(ukDelete);
    TCustomClientDataSet::InternalDelete();
}
