// Client datasets: packets in and out, apply through a resolver, reconcile of refused changes.
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Provider.h"
#include "platform/dataset/Restore.h"

#include <algorithm>
#include <climits>

namespace {

// The handler may apply again from inside itself; past this depth something loops.
constexpr int kMaxApplyDepth = 8;
// How often a corrected change is applied again before it is left in the log.
constexpr int kMaxCorrectAttempts = 3;

} // namespace

TCustomClientDataSet::TCustomClientDataSet(TComponent* owner) : TDataSet(owner)
{
    // Runs before a derived constructor's body, so TMemTable can switch the log off again in its
    // own.
    logChanges_ = true;
}

TCustomClientDataSet::~TCustomClientDataSet() = default;

void TCustomClientDataSet::CreateDataSet()
{
    Close();
    packet_ = std::make_unique<TDataPacket>();
    // The packet serves one opening. It is dropped even when Open throws, because a packet left
    // behind would make a later TClientDataSet open load it instead of asking the provider.
    TRestore done([this] { packet_.reset(); });
    Open();
}

void TCustomClientDataSet::EmptyDataSet()
{
    CheckActive();
    CheckBrowseMode();
    ClearRecords();
}

void TCustomClientDataSet::InternalOpen()
{
    if (!packet_)
        return;
    // CreateDataSet hands over a packet without columns. The dataset's present definitions then
    // stand, and the empty row list opens it with no records.
    if (packet_->FieldDefs.Count() > 0)
        FieldDefs() = packet_->FieldDefs;
    LoadRecords(std::vector<TRecord>(packet_->Rows), packet_->Status, packet_->Originals);
}

// The data-column values of a row and its change-log state, at the end of a packet.
void TCustomClientDataSet::PackRow(TDataPacket& packet, const TRow* row) const
{
    const int width = DataSlotCount();
    packet.Rows.push_back(row->Values.Unpack(width));
    packet.Status.push_back(row->Status);
    // A row without an original still adds an empty record, so that index i means the same row in
    // Rows, Status and Originals.
    packet.Originals.push_back(row->Original ? row->Original.Unpack(width) : TRecord());
}

TDataPacket TCustomClientDataSet::Data() const
{
    // Packets not yet read are fetched first so that the copy is whole. Fetching changes the
    // store, hence the const_cast. In any other state, such as an edit in progress, the copy holds
    // the rows read so far.
    if (State() == dsBrowse)
        const_cast<TCustomClientDataSet*>(this)->FetchUpTo(-1);
    TDataPacket p;
    p.FieldDefs = FieldDefs();
    bool anyPending = false;
    for (const TRow* r : StoreRows()) {
        PackRow(p, r);
        anyPending = anyPending || r->Status != usUnmodified;
    }
    // Empty Status and Originals stand for a packet whose rows are all unmodified.
    if (!anyPending) {
        p.Status.clear();
        p.Originals.clear();
    }
    return p;
}

void TCustomClientDataSet::SetData(const TDataPacket& packet)
{
    // Checked before Close, so a refused packet leaves the open dataset and its change log as they
    // were.
    if (packet.FieldDefs.Count() == 0)
        throw EDatabaseError(QStringLiteral("The data packet has no columns"));
    Close();
    packet_ = std::make_unique<TDataPacket>(packet);
    TRestore done([this] { packet_.reset(); });
    Open();
}

TDataPacket TCustomClientDataSet::Delta() const
{
    TDataPacket p;
    p.FieldDefs = FieldDefs();
    for (const TRow* r : PendingRows())
        PackRow(p, r);
    return p;
}

std::vector<TResolveColumn> TCustomClientDataSet::ResolveColumns() const
{
    std::vector<TResolveColumn> columns;
    const TFieldDefs& defs = FieldDefs();
    for (int i = 0; i < defs.Count(); ++i) {
        TResolveColumn c;
        c.Name = defs[i].Name;
        c.DataType = defs[i].DataType;
        c.Flags = defs[i].ProviderFlags;
        // A data field's own provider flags win over those of the column definition. A field of
        // another kind that bears the column's name does not count.
        if (const TField* f = FindField(defs[i].Name); f && f->FieldKind() == fkData)
            c.Flags = f->ProviderFlags();
        columns.push_back(c);
    }
    return columns;
}

TUpdateKind TCustomClientDataSet::KindOf(const TRow* row)
{
    // An unmodified row would come out as ukModify, so callers pass rows that carry a pending
    // change.
    return row->Status == usInserted ? ukInsert : (row->Status == usDeleted ? ukDelete : ukModify);
}

// The change a row carries, pointing into the two records it fills.
TResolveChange TCustomClientDataSet::ChangeOf(const TRow* row, TRecord& oldValues, TRecord& newValues) const
{
    TResolveChange c;
    c.Kind = KindOf(row);
    const int width = DataSlotCount();
    if (c.Kind != ukInsert) {
        // A row with no saved original is described by its present values. The change points into
        // the caller's record, which must therefore outlive it and stay where it is in memory.
        oldValues = (row->Original ? row->Original : row->Values).Unpack(width);
        c.OldValues = &oldValues;
    }
    if (c.Kind != ukDelete) {
        newValues = row->Values.Unpack(width);
        c.NewValues = &newValues;
    }
    return c;
}

void TCustomClientDataSet::DoReconcileError(EReconcileError& error, TUpdateKind kind, TReconcileAction& action)
{
    if (OnReconcileError)
        OnReconcileError(this, error, kind, action);
}

int TCustomClientDataSet::ApplyUpdates(int maxErrors)
{
    return ApplyUpdatesOf(maxErrors, {ukModify, ukInsert, ukDelete});
}

// Sends the chosen changes to the resolver in one call, sorts the answers into applied, refused
// and rolled back, merges the applied rows and then reconciles the refused ones. Example with
// three changes, maxErrors 0 and one refusal: the other two come back with neither Applied nor
// Error, so left is 2; if the handler skips the refused one, left becomes 3 while the result is 1.
// The result still counts a refused change that the handler gets applied afterwards.
int TCustomClientDataSet::ApplyUpdatesOf(int maxErrors, std::initializer_list<TUpdateKind> kinds, int* unapplied)
{
    if (unapplied)
        *unapplied = 0;
    CheckActive();
    CheckBrowseMode();
    FetchUpTo(-1);
    if (ChangeCount() == 0)
        return 0;
    std::vector<TRow*> rows = PendingRows();
    std::erase_if(rows, [&](const TRow* r) { return std::find(kinds.begin(), kinds.end(), KindOf(r)) == kinds.end(); });
    if (rows.empty())
        return 0;
    // Asked for after the empty checks, so a dataset without a provider can still apply an empty
    // log and get 0.
    TUpdateResolver* resolver = Resolver();
    if (!resolver)
        throw EDatabaseError(QStringLiteral("Missing data provider"));
    // With a limit of 8, applies at depths 0 to 7 run and the ninth one inside the others raises.
    if (applyDepth_ >= kMaxApplyDepth)
        throw EDatabaseError(QStringLiteral("ApplyUpdates nested too deeply in its reconcile handler"));
    // The destructor counts back down on exceptions too. Otherwise failed applies would add up
    // until the depth check refused an apply that is not nested.
    struct Depth
    {
        int& d;
        explicit Depth(int& v) : d(v) { ++d; }
        ~Depth() { --d; }
    } depth(applyDepth_);

    const std::vector<TResolveColumn> columns = ResolveColumns();
    std::vector<TResolveChange> changes;
    struct Refused
    {
        // Id and version are kept instead of the row pointer: the handler for an earlier refusal
        // may apply again or edit, which can remove this row or give it another version.
        quint64 Id;
        quint32 Version;
        TResolveError Error;
    };
    std::vector<quint64> ids;
    std::vector<quint32> versions;
    // Sized once up front, because the changes hold pointers into these records and a growing
    // vector would move them.
    std::vector<TRecord> oldValues(rows.size());
    std::vector<TRecord> newValues(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        changes.push_back(ChangeOf(rows[i], oldValues[i], newValues[i]));
        ids.push_back(rows[i]->Id);
        versions.push_back(rows[i]->Version);
    }
    const std::vector<TResolveResult> results = resolver->ApplyChanges(columns, changes, maxErrors);

    int errors = 0;
    int left = 0;
    std::vector<Refused> refused;
    std::vector<TRow*> applied;
    for (size_t i = 0; i < results.size(); ++i) {
        if (results[i].Applied) {
            applied.push_back(rows[i]); // the resolver leaves the rows alone
        } else if (results[i].Error) {
            ++errors;
            refused.push_back({ids[i], versions[i], *results[i].Error});
        } else {
            ++left; // rolled back with the refused ones
        }
    }
    // The journal must take the row states before MergeRows clears their pending state, since Undo
    // makes the changes pending again from them.
    Journal(applied);
    MergeRows(applied);
    for (size_t k = 0; k < refused.size(); ++k) {
        const Refused& x = refused[k];
        TRow* row = FindRow(x.Id);
        if (!row || row->Status == usUnmodified)
            continue; // applied by a nested apply
        if (row->Version != x.Version) {
            ++left; // changed again by a nested apply, still pending
            continue;
        }
        const TReconciled r = Reconcile(row, x.Error, 0);
        if (r != TReconciled::Applied)
            ++left;
        if (r == TReconciled::Aborted) {
            // The aborted change was counted just above; this adds the ones behind it. With four
            // refusals and an abort at k = 1, that is 4 - 1 - 1 = 2 more.
            left += static_cast<int>(refused.size() - k - 1);
            break;
        }
    }
    if (unapplied)
        *unapplied = left;
    // A handler may have closed the dataset or left it in an edit, and then there is no browse
    // position to bring up to date.
    if (Active() && State() == dsBrowse)
        Resync();
    return errors;
}

// Reports one refused change and carries out the handler's action.
TCustomClientDataSet::TReconciled TCustomClientDataSet::Reconcile(TRow* row, const TResolveError& error, int attempt)
{
    TUpdateResolver* resolver = Resolver();
    const std::vector<TResolveColumn> columns = ResolveColumns();
    const TUpdateKind kind = KindOf(row);
    TRecord current;
    TUpdateResolver::TFetch fetched = TUpdateResolver::TFetch::Unknown;
    // An inserted record has no stored counterpart to read. For the other kinds a failed read is
    // not an error here: it counts as Unknown, the handler is still called, and raRefresh falls
    // back to the original values.
    if (kind != ukInsert && resolver) {
        try {
            fetched = resolver->FetchCurrent(columns, OriginalValues(row), current);
        } catch (const Exception&) {
            fetched = TUpdateResolver::TFetch::Unknown;
        }
    }
    // A handler applying again from inside reconciles in turn: restore the outer record.
    const TRow* outer = ReconcileRow();
    // Outer row and cursor are remembered by id, with 0 for none, because the handler can make
    // either row disappear.
    const quint64 outerId = outer ? outer->Id : 0;
    const TRecord* outerCurrent = ReconcileCurrent();
    SetReconcileRow(nullptr, nullptr);
    const TRow* before = CurrentRow();
    const quint64 keepId = before ? before->Id : 0;
    const quint64 id = row->Id;
    const quint32 version = row->Version;
    TReconcileAction action = raSkip;
    {
        // Back on the record the cursor was on, with the outer record (if any) restored.
        TRestore back([&] {
            SetReconcileRow(nullptr, nullptr);
            if (TRow* keep = FindRow(keepId))
                PositionOn(keep);
            TRow* outerRow = FindRow(outerId);
            SetReconcileRow(outerRow, outerRow ? outerCurrent : nullptr);
        });
        PositionOn(row);
        SetReconcileRow(row, fetched == TUpdateResolver::TFetch::Found ? &current : nullptr);
        EReconcileError e(error);
        DoReconcileError(e, kind, action);
    }

    // The handler may have merged or dropped the row, so the old pointer is not used again. The
    // version tells whether a row that is still pending was edited in the meantime.
    row = FindRow(id);
    const bool pending = row && row->Status != usUnmodified;
    const bool untouched = pending && row->Version == version;
    // A change the handler took away from the log itself (applied it again) reached the
    // database; one it left there, or that goes back to the old or the stored values, did not.
    const TReconciled handled = pending ? TReconciled::Left : TReconciled::Applied;
    switch (action) {
    case raAbort:
        return TReconciled::Aborted;
    case raSkip:
        return handled;
    case raCancel:
        // A row the handler edited or already applied keeps what the handler did; reverting it
        // would throw that work away.
        if (!untouched)
            return handled;
        RevertRow(row);
        return TReconciled::Left;
    case raRefresh:
        if (!untouched)
            return handled;
        // Found takes over the database's values, NotFound removes the record here too, and
        // Unknown goes back to the originals. In all three cases the local change is gone without
        // having reached the database, hence Left.
        if (fetched == TUpdateResolver::TFetch::Found)
            ReplaceRow(row, current);
        else if (fetched == TUpdateResolver::TFetch::NotFound)
            DropRow(row);
        else
            RevertRow(row);
        return TReconciled::Left;
    case raMerge:
    case raCorrect: {
        // Edits made by the handler do not matter here, since they are just what raCorrect is
        // meant to apply. A merge identifies an existing record by key, so it does not fit an
        // insert.
        if (!pending || !resolver || (action == raMerge && kind == ukInsert))
            return handled;
        TRecord oldValues;
        TRecord newValues;
        // ChangeOf is called afresh to pick up the handler's corrections. The last argument is
        // true for raMerge alone.
        const std::vector<TResolveResult> again =
            resolver->ApplyChanges(columns, {ChangeOf(row, oldValues, newValues)}, 0, action == raMerge);
        if (again.front().Applied) {
            Journal({row});
            MergeRow(row);
            return TReconciled::Applied;
        }
        // Each round asks the handler again with the new error. With a limit of 3, attempts 0, 1
        // and 2 apply the change again; after the third failure 2 + 1 is no longer below 3 and the
        // change stays in the log. A failed merge is not repeated.
        if (again.front().Error && action == raCorrect && attempt + 1 < kMaxCorrectAttempts)
            return Reconcile(row, *again.front().Error, attempt + 1);
        return TReconciled::Left;
    }
    }
    return handled;
}

void TCustomClientDataSet::Journal(const std::vector<TRow*>& rows)
{
    // Without an attached journal nothing is recorded, and the merge that follows cannot be taken
    // back through Undo.
    if (!journal_ || rows.empty())
        return;
    if (TApplyJournal::TPart* part = journal_->PartOf(this)) {
        std::vector<TMergedRow> states = MergedStates(rows);
        part->Rows.insert(part->Rows.end(), std::make_move_iterator(states.begin()), std::make_move_iterator(states.end()));
    }
}

// ---- TApplyJournal ----

TApplyJournal::~TApplyJournal()
{
    Detach();
}

TApplyJournal::TPart* TApplyJournal::PartOf(const TCustomClientDataSet* dataSet)
{
    // The token is checked along with the address, because a new dataset may be created where a
    // destroyed one was.
    for (TPart& p : parts_)
        if (p.DataSet == dataSet && !p.Alive.expired())
            return &p;
    return nullptr;
}

void TApplyJournal::Attach(TCustomClientDataSet* dataSet)
{
    // Attaching twice to the same journal must do nothing; otherwise the journal would be noted as
    // its own outer one.
    if (!dataSet || PartOf(dataSet))
        return;
    TPart p;
    p.DataSet = dataSet;
    p.Alive = dataSet->AliveToken();
    p.Outer = dataSet->journal_;
    // The outer journal may be destroyed before this one, so its life is watched as well and an
    // expired one is never handed back.
    p.OuterAlive = p.Outer ? std::weak_ptr<void>(p.Outer->alive_) : std::weak_ptr<void>();
    dataSet->journal_ = this;
    parts_.push_back(std::move(p));
}

void TApplyJournal::Detach()
{
    // Last attached first: a dataset attached twice over gets its outer journal back.
    for (auto it = parts_.rbegin(); it != parts_.rend(); ++it)
        if (!it->Alive.expired() && it->DataSet->journal_ == this)
            it->DataSet->journal_ = it->OuterAlive.expired() ? nullptr : it->Outer;
    parts_.clear();
}

void TApplyJournal::Undo()
{
    // The parts are moved out first, so a second Undo or the destructor finds nothing left. The
    // datasets are then given back their outer journals before any rows are restored. Datasets
    // destroyed meanwhile are passed over.
    std::vector<TPart> parts = std::move(parts_);
    parts_.clear();
    for (TPart& p : parts)
        if (!p.Alive.expired() && p.DataSet->journal_ == this)
            p.DataSet->journal_ = p.OuterAlive.expired() ? nullptr : p.Outer;
    for (TPart& p : parts)
        if (!p.Alive.expired())
            p.DataSet->RestoreMerged(p.Rows);
}

void TApplyJournal::Forget()
{
    for (TPart& p : parts_) {
        TApplyJournal* outer = p.OuterAlive.expired() ? nullptr : p.Outer;
        if (!outer || p.Alive.expired() || p.Rows.empty())
            continue;
        // The rows go behind those the outer journal already holds, which were recorded before
        // this journal was attached. If the outer journal no longer has a part for the dataset,
        // they are dropped.
        if (TPart* q = outer->PartOf(p.DataSet))
            q->Rows.insert(q->Rows.end(), std::make_move_iterator(p.Rows.begin()), std::make_move_iterator(p.Rows.end()));
    }
    Detach();
}

// ---- TClientDataSet ----

TClientDataSet::TClientDataSet(TComponent* owner) : TCustomClientDataSet(owner) {}

TClientDataSet::~TClientDataSet() = default;

TDataSetProvider* TClientDataSet::Provider() const
{
    // The stored pointer is handed out only while the provider's token lives, so destroying the
    // provider has the same effect as setting none.
    return providerAlive_.expired() ? nullptr : provider_;
}

void TClientDataSet::SetProvider(TDataSetProvider* provider)
{
    provider_ = provider;
    providerAlive_ = provider ? provider->AliveToken() : std::weak_ptr<void>();
}

TDataSetProvider* TClientDataSet::FindProvider() const
{
    // A provider set directly wins over the name. A component with that name but of another class
    // yields nullptr, as does a dataset without an owner.
    if (TDataSetProvider* p = Provider())
        return p;
    if (!providerName_.isEmpty() && Owner())
        return dynamic_cast<TDataSetProvider*>(Owner()->FindComponent(providerName_));
    return nullptr;
}

void TClientDataSet::InternalOpen()
{
    // Content given through SetData or CreateDataSet comes before the provider, which is not asked
    // at all then.
    if (HasPendingPacket()) {
        TCustomClientDataSet::InternalOpen();
        return;
    }
    TDataSetProvider* p = FindProvider();
    if (!p)
        throw EDatabaseError(QStringLiteral("Missing data provider or data packet"));
    TDataPacket packet = p->GetRecords(packetRecords_, commandText_);
    FieldDefs() = packet.FieldDefs;
    LoadRecords(std::move(packet.Rows));
    // Remembered only when a packet size is set and the answer has more rows; FetchPacket and
    // MoreRecords go on from here. With -1 or 0 nothing is left to fetch later.
    if (packetRecords_ > 0 && p->MoreRecords()) {
        packetsFrom_ = p;
        packetsAlive_ = p->AliveToken();
    }
}

void TClientDataSet::EndPackets()
{
    // The provider is told to end its answer only if it still exists. Clearing both members makes
    // a repeated call harmless.
    if (!packetsAlive_.expired())
        packetsFrom_->EndRecords();
    packetsFrom_ = nullptr;
    packetsAlive_.reset();
}

void TClientDataSet::InternalClose()
{
    EndPackets();
    TCustomClientDataSet::InternalClose();
}

bool TClientDataSet::MoreRecords() const
{
    return !packetsAlive_.expired() && packetsFrom_->MoreRecords();
}

std::vector<TRecord> TClientDataSet::FetchPacket(bool all)
{
    if (packetsAlive_.expired())
        return {};
    // If the read throws, this ends the answer, so that no later fetch resumes it halfway. Keep
    // calls that off once the rows have arrived.
    TRestore failed([this] { EndPackets(); });
    // With a packet size of 50, a normal call asks for 50 rows and a call with all set asks for
    // INT_MAX, which reads out the rest.
    std::vector<TRecord> rows = packetsFrom_->GetNextRecords(packetRecords_ > 0 && !all ? packetRecords_ : INT_MAX);
    failed.Keep();
    if (!packetsFrom_->MoreRecords())
        EndPackets();
    return rows;
}

void TClientDataSet::InternalRefresh()
{
    // ReplaceRecords puts new rows in place of the present ones, so changes still in the log would
    // have nothing to belong to.
    if (ChangeCount() > 0)
        throw EDatabaseError(QStringLiteral("Grave ou cancele as alterações pendentes antes de atualizar os dados"));
    TDataSetProvider* p = FindProvider();
    // Unlike opening, refreshing without a provider is not an error: the rows loaded from a packet
    // simply stay.
    if (!p)
        return;
    EndPackets();
    TDataPacket packet = p->GetRecords(packetRecords_, commandText_);
    if (!(packet.FieldDefs == FieldDefs())) {
        // The new answer is not yet noted in packetsFrom_, so EndPackets would not reach it; it is
        // ended on the provider directly before raising.
        p->EndRecords();
        throw EDatabaseError(QStringLiteral("The columns changed; close and open the dataset instead"));
    }
    ReplaceRecords(std::move(packet.Rows));
    if (packetRecords_ > 0 && p->MoreRecords()) {
        packetsFrom_ = p;
        packetsAlive_ = p->AliveToken();
    }
}

TUpdateResolver* TClientDataSet::Resolver()
{
    TDataSetProvider* p = FindProvider();
    // A nullptr makes ApplyUpdatesOf raise the missing provider error once there are changes to
    // send.
    return p ? p->Resolver() : nullptr;
}

TMemTable::TMemTable(TComponent* owner) : TCustomClientDataSet(owner)
{
    logChanges_ = false;
}
