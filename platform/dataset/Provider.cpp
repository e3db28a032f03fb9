// Records from the source, changes back through the resolver.
#include "platform/dataset/Provider.h"
#include "platform/dataset/Restore.h"

// Opens the source dataset to hand out its records as a packet, and prepares a resolver for the
// way back. GetRecords either takes the whole answer or leaves the source open on a partly read
// one, which partial_ records. GetNextRecords then reads on until the rows run out, and EndRecords
// closes the source. The dataset is not owned and may be destroyed first, so it is reached through
// DataSet(), which checks its alive token.
TDataSetProvider::TDataSetProvider(TComponent* owner) : TComponent(owner), resolver_(std::make_unique<TSqlResolver>()) {}

TDataSetProvider::~TDataSetProvider()
{
    EndRecords();
}

TDataSet* TDataSetProvider::DataSet() const
{
    return dataSetAlive_.expired() ? nullptr : dataSet_;
}

void TDataSetProvider::SetDataSet(TDataSet* dataSet)
{
    dataSet_ = dataSet;
    dataSetAlive_ = dataSet ? dataSet->AliveToken() : std::weak_ptr<void>();
}

TProviderSource* TDataSetProvider::Source() const
{
    // Null when there is no live dataset or when it is not a TProviderSource.
    return dynamic_cast<TProviderSource*>(DataSet());
}

TSqlConnection* TDataSetProvider::Connection() const
{
    if (connection_)
        return connection_;
    const TProviderSource* source = Source();
    return source ? source->SourceConnection() : nullptr;
}

QString TDataSetProvider::ResolvedTableName() const
{
    if (!tableName_.trimmed().isEmpty())
        return tableName_.trimmed();
    if (const TProviderSource* source = Source()) {
        const QString table = source->SourceUpdateTable().trimmed();
        return table.isEmpty() ? TableNameFromSql(source->SourceCommandText()) : table;
    }
    return QString();
}

TDataPacket TDataSetProvider::GetRecords(int count, const QString& commandText)
{
    TDataSet* source = DataSet();
    if (!source)
        throw EDatabaseError(QStringLiteral("The provider has no dataset"));
    // Must come before Active() is read: a source still open for an earlier partial answer is
    // closed here and so counts as closed.
    EndRecords();
    const bool wasActive = source->Active();
    if (!commandText.trimmed().isEmpty()) {
        if (!(options_ & poAllowCommandText))
            throw EDatabaseError(QStringLiteral("The provider does not allow command text"));
        TProviderSource* sql = Source();
        if (!sql)
            throw EDatabaseError(QStringLiteral("The provider's dataset takes no command text"));
        sql->SetSourceCommandText(commandText);
    }
    TProviderSource* sql = Source();
    // Only a closed source can be opened partly. One that was already open hands over its records
    // whatever positive count was asked for.
    const bool partly = count > 0 && !wasActive && sql && sql->SourceOpenPartly(count);
    if (!partly)
        source->Open();
    TDataPacket packet;
    packet.FieldDefs = source->FieldDefs();
    for (int i = 0; i < packet.FieldDefs.Count(); ++i) {
        TFieldDef& def = packet.FieldDefs[i];
        // The persistent flags live on the field objects, so data fields pass theirs on to the
        // packet's definitions; ReadOnly is only ever added, not cleared.
        if (const TField* f = source->FindField(def.Name); f && f->FieldKind() == fkData) {
            def.ProviderFlags = f->ProviderFlags();
            def.Hidden = (f->ProviderFlags() & pfHidden) != 0;
            def.ReadOnly = def.ReadOnly || f->ReadOnly();
        }
    }
    if (count != 0) {
        if (!wasActive) {
            // Opened for this alone: the rows move over instead of being copied.
            packet.Rows = source->TakeRecords();
        } else {
            packet.Rows = source->CopyRecords();
        }
    }
    // Rows remain, so the source stays open for GetNextRecords. Otherwise a source opened here is
    // closed again, also when the partial read already got everything.
    if (partly && sql->SourceMoreRows())
        partial_ = true;
    else if (!wasActive)
        source->Close();
    return packet;
}

bool TDataSetProvider::MoreRecords() const
{
    const TProviderSource* sql = Source();
    return partial_ && sql && DataSet()->Active() && sql->SourceMoreRows();
}

std::vector<TRecord> TDataSetProvider::GetNextRecords(int count)
{
    // Also clears a stale partial answer, for instance when the source was closed meanwhile.
    if (!MoreRecords()) {
        EndRecords();
        return {};
    }
    // A packet that fails ends the answer: what follows it cannot be read any more.
    TRestore failed([this] { EndRecords(); });
    std::vector<TRecord> rows = Source()->SourceFetch(count);
    failed.Keep();
    if (!Source()->SourceMoreRows())
        EndRecords();
    return rows;
}

void TDataSetProvider::EndRecords()
{
    if (!partial_)
        return;
    // Cleared before Close, so a failure or a nested call finds nothing left to end.
    partial_ = false;
    if (TDataSet* source = DataSet())
        source->Close();
}

TUpdateResolver* TDataSetProvider::Resolver()
{
    // Set on each call, because the source, table and mode may have changed since the last one.
    resolver_->SetConnection(Connection());
    resolver_->SetTableName(ResolvedTableName());
    resolver_->SetUpdateMode(updateMode_);
    return resolver_.get();
}
