// The change log: per record the original values and an update status, and a stack of
// changes for UndoLastChange.
#include "platform/dataset/DataSet.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>

// Hands out a blank row: a freed one if there is any, otherwise the next unused slot of the newest
// chunk. Growing chunks_ moves the owning pointers but not the arrays, so a TRow pointer stays
// good until Clear.
TDataSet::TRow* TDataSet::TRowPool::New()
{
    constexpr size_t kChunk = 1024;
    if (!free_.empty()) {
        TRow* row = free_.back();
        free_.pop_back();
        return row;
    }
    // used_ counts slots in the last chunk alone. When it reaches 1024 a chunk is added and its
    // slot 0 returned, which leaves used_ at 1.
    if (chunks_.empty() || used_ == kChunk) {
        chunks_.push_back(std::make_unique<TRow[]>(kChunk));
        used_ = 0;
    }
    return &chunks_.back()[used_++];
}

// The row is reset here and not in New, so its values are released at once. The memory stays in
// its chunk for reuse.
void TDataSet::TRowPool::Free(TRow* row)
{
    *row = TRow();
    free_.push_back(row);
}

void TDataSet::TRowPool::Clear()
{
    chunks_.clear();
    free_.clear();
    used_ = 0;
}

// Keeps pendingCount_ equal to the number of rows that are not usUnmodified; going from usModified
// to usDeleted nets zero. RebuildView skips its tests per row when the count is zero, so code that
// writes Status directly has to correct the count itself.
void TDataSet::SetRowStatus(TRow* row, TUpdateStatus status)
{
    if (row->Status != usUnmodified)
        --pendingCount_;
    row->Status = status;
    if (status != usUnmodified)
        ++pendingCount_;
}

// Undo entries refer to rows by id. Once a record is merged, reverted or replaced, its entries
// would bring back values that no longer fit its base.
void TDataSet::ForgetUndo(quint64 rowId)
{
    undo_.erase(std::remove_if(undo_.begin(), undo_.end(), [rowId](const TUndoEntry& e) { return e.RowId == rowId; }),
                undo_.end());
}

// Takes the row out of view_ and rows_ and returns it to the pool, so the pointer is dead
// afterwards. Undo entries are left to the caller.
void TDataSet::EraseRow(TRow* row)
{
    const int v = ViewIndexOf(row);
    if (v >= 0) {
        // With the cursor on 3, erasing index 1 moves it to 2, which is the same record. Erasing
        // the cursor's own row leaves the index on the record that followed, or clamps it to the
        // new last one.
        view_.erase(view_.begin() + v);
        if (v < cursor_)
            --cursor_;
        const int size = static_cast<int>(view_.size());
        cursor_ = size == 0 ? -1 : std::clamp(cursor_, 0, size - 1);
    }
    if (reconcileRow_ == row)
        reconcileRow_ = nullptr;
    // Has to precede Free, which blanks the status that pendingCount_ is counted down by.
    SetRowStatus(row, usUnmodified);
    const int n = NaturalIndexOf(row);
    if (n < static_cast<int>(rows_.size()))
        rows_.erase(rows_.begin() + n);
    pool_.Free(row);
    ++dataVersion_;
}

TUpdateStatus TDataSet::UpdateStatusImpl() const
{
    if (state_ == dsInsert)
        return usInserted;
    const TRow* r = CurrentRow();
    return r ? r->Status : usUnmodified;
}

// Rolls back the whole log: inserted rows go, rows with an Original get it back, and the remaining
// statuses return to usUnmodified.
void TDataSet::CancelUpdatesImpl()
{
    if (state_ != dsBrowse && Active())
        Cancel();
    const TRow* keep = CurrentRow();
    // An id is kept, not the pointer, because DropRowsIf may free the current row. FindRow then
    // gives null and the view falls back to the old cursor position.
    const quint64 keepId = keep ? keep->Id : 0;
    const int keepPos = cursor_;
    DropRowsIf([](const TRow* r) { return r->Status == usInserted; });
    for (TRow* r : rows_) {
        if (r->Original) {
            r->Values = std::move(r->Original);
            r->Original.Reset();
            ++r->Version;
            RecalcRow(r);
        }
        r->Status = usUnmodified;
    }
    // The loop wrote Status directly and DropRowsIf does not count down, so the counter is set
    // outright.
    pendingCount_ = 0;
    undo_.clear();
    if (Active()) {
        RebuildView(FindRow(keepId), keepPos);
        DataEvent(deDataSetChange);
    }
}

// The counterpart of cancelling: current values become the base. Rows marked deleted go for good
// and the others lose their Original, which leaves nothing to undo.
void TDataSet::MergeChangeLogImpl()
{
    if (Active())
        CheckBrowseMode();
    const TRow* keep = CurrentRow();
    const quint64 keepId = keep ? keep->Id : 0;
    const int keepPos = cursor_;
    DropRowsIf([](const TRow* r) { return r->Status == usDeleted; });
    for (TRow* r : rows_) {
        r->Original.Reset();
        r->Status = usUnmodified;
    }
    pendingCount_ = 0;
    undo_.clear();
    if (Active()) {
        RebuildView(FindRow(keepId), keepPos);
        DataEvent(deDataSetChange);
    }
}

// Does not rebuild the view; RevertRecordImpl does that afterwards. For usInserted the row is
// freed, so the caller must not touch the pointer again. A changed row without an Original keeps
// its values and just loses its status.
void TDataSet::RevertRow(TRow* row)
{
    ForgetUndo(row->Id);
    switch (row->Status) {
    case usUnmodified:
        return;
    case usInserted:
        EraseRow(row);
        return;
    case usModified:
    case usDeleted:
        if (row->Original) {
            row->Values = std::move(row->Original);
            row->Original.Reset();
            RecalcRow(row);
        }
        SetRowStatus(row, usUnmodified);
        ++row->Version;
        ++dataVersion_;
        return;
    }
}

void TDataSet::RevertRecordImpl()
{
    CheckActive();
    if (state_ != dsBrowse)
        Cancel();
    TRow* row = CurrentRow();
    if (!row || row->Status == usUnmodified)
        return;
    const int pos = cursor_;
    // Read before RevertRow, which may free the row; RebuildView must then get null instead of the
    // pointer.
    const bool erased = row->Status == usInserted;
    RevertRow(row);
    RebuildView(erased ? nullptr : row, pos);
    DataEvent(deDataSetChange);
}

// Pops the newest entry and restores what it recorded. Returns false when the stack is empty or
// the record is gone, and in the second case the entry is used up. With followChange the cursor
// goes to the restored record, otherwise it stays with the record it was on.
bool TDataSet::UndoLastChangeImpl(bool followChange)
{
    CheckActive();
    if (state_ != dsBrowse)
        Cancel();
    if (undo_.empty())
        return false;
    TUndoEntry entry = std::move(undo_.back());
    undo_.pop_back();
    TRow* row = FindRow(entry.RowId);
    if (!row)
        return false;
    const TRow* current = CurrentRow();
    const quint64 currentId = current ? current->Id : 0;
    const int pos = cursor_;
    bool alive = true;
    switch (entry.Kind) {
    case ukInsert:
        EraseRow(row);
        alive = false;
        break;
    case ukModify:
        row->Values = std::move(entry.Previous);
        // If the row was already modified before this change, Original stays, since a later revert
        // still needs it.
        if (entry.PreviousStatus == usUnmodified)
            row->Original.Reset();
        SetRowStatus(row, entry.PreviousStatus);
        RecalcRow(row);
        break;
    case ukDelete:
        SetRowStatus(row, entry.PreviousStatus);
        break;
    }
    if (alive)
        ++row->Version;
    RebuildView(followChange && alive ? row : FindRow(currentId), pos);
    DataEvent(deDataSetChange);
    return true;
}

void TDataSet::SetStatusFilterImpl(TUpdateStatusSet statuses)
{
    if (statuses == statusFilter_)
        return;
    if (!Active()) {
        statusFilter_ = statuses;
        return;
    }
    CheckBrowseMode();
    statusFilter_ = statuses;
    FetchUpTo(-1);
    // With no row to keep, the cursor lands on the first row, hence bof_ below; eof_ is set just
    // for an empty view.
    RebuildView(nullptr, 0);
    bof_ = true;
    eof_ = view_.empty();
    DataEvent(deDataSetChange);
}

// Walks rows_, not view_, so deleted and filtered rows are included. The result is in LogSeq
// order, with ties in natural order.
std::vector<TDataSet::TRow*> TDataSet::PendingRows() const
{
    std::vector<TRow*> out;
    for (TRow* r : rows_)
        if (r->Status != usUnmodified)
            out.push_back(r);
    std::stable_sort(out.begin(), out.end(), [](const TRow* a, const TRow* b) { return a->LogSeq < b->LogSeq; });
    return out;
}

// Id 0 stands for no record, so callers can pass on the id of a missing current row. The search is
// linear.
TDataSet::TRow* TDataSet::FindRow(quint64 id) const
{
    if (id == 0)
        return nullptr;
    for (TRow* r : rows_)
        if (r->Id == id)
            return r;
    return nullptr;
}

// Makes the present state of one row the new base. A row marked deleted is freed, so its pointer
// must not be used after the call.
void TDataSet::MergeRow(TRow* row)
{
    ForgetUndo(row->Id);
    if (row->Status == usDeleted) {
        EraseRow(row);
        return;
    }
    row->Original.Reset();
    SetRowStatus(row, usUnmodified);
    ++row->Version;
    ++dataVersion_;
}

// Does the work of MergeRow for a batch, with one pass over undo_, view_ and rows_ instead of one
// per record.
void TDataSet::MergeRows(const std::vector<TRow*>& rows)
{
    std::unordered_set<quint64> ids;
    std::unordered_set<const TRow*> gone;
    for (TRow* r : rows) {
        ids.insert(r->Id);
        // Deleted rows are noted before their status is reset below, as nothing would tell them
        // apart afterwards.
        if (r->Status == usDeleted) {
            gone.insert(r);
        } else {
            r->Original.Reset();
            ++r->Version;
        }
        SetRowStatus(r, usUnmodified);
    }
    undo_.erase(std::remove_if(undo_.begin(), undo_.end(), [&](const TUndoEntry& e) { return ids.count(e.RowId) > 0; }),
                undo_.end());
    if (!gone.empty()) {
        const TRow* current = CurrentRow();
        if (gone.count(current))
            current = nullptr;
        if (gone.count(reconcileRow_))
            reconcileRow_ = nullptr;
        // The view drops its pointers before DropRowsIf frees the rows behind them.
        view_.erase(std::remove_if(view_.begin(), view_.end(), [&](const TRow* r) { return gone.count(r) > 0; }), view_.end());
        DropRowsIf([&](const TRow* r) { return gone.count(r) > 0; });
        const int size = static_cast<int>(view_.size());
        const int at = ViewIndexOf(current);
        cursor_ = at >= 0 ? at : (size == 0 ? -1 : std::clamp(cursor_, 0, size - 1));
        if (size == 0)
            bof_ = eof_ = true;
    }
    ++dataVersion_;
}

// Copies the rows' states so that RestoreMerged can rebuild the log later. The index in rows_ is
// looked up for deleted rows; the others get 0.
std::vector<TMergedRow> TDataSet::MergedStates(const std::vector<TRow*>& rows) const
{
    std::unordered_map<const TRow*, int> natural;
    for (const TRow* r : rows)
        if (r->Status == usDeleted)
            natural.emplace(r, 0);
    if (!natural.empty())
        for (size_t i = 0; i < rows_.size(); ++i)
            if (auto it = natural.find(rows_[i]); it != natural.end())
                it->second = static_cast<int>(i);
    std::vector<TMergedRow> out;
    out.reserve(rows.size());
    for (const TRow* r : rows) {
        const auto it = natural.find(r);
        out.push_back({r->Id, r->Status, r->Values, r->Original, r->LogSeq, it == natural.end() ? 0 : it->second,
                       storeEpoch_});
    }
    return out;
}

// Puts merged changes back into the log. A record may occur several times, oldest state first: the
// oldest tells what the base was, the newest whether the record ended up deleted.
void TDataSet::RestoreMerged(const std::vector<TMergedRow>& merged)
{
    if (merged.empty())
        return;
    const TRow* keep = CurrentRow();
    const quint64 keepId = keep ? keep->Id : 0;
    const int keepPos = cursor_;
    std::vector<quint64> order;
    std::unordered_map<quint64, std::pair<const TMergedRow*, const TMergedRow*>> states; // oldest, newest
    for (const TMergedRow& m : merged) {
        auto [it, isNew] = states.try_emplace(m.Id, &m, &m);
        if (isNew)
            order.push_back(m.Id);
        else
            it->second.second = &m;
    }
    for (const quint64 id : order) {
        const TMergedRow& oldest = *states[id].first;
        const TMergedRow& newest = *states[id].second;
        if (oldest.Epoch != storeEpoch_)
            continue; // read again since: the records are others now
        TRow* row = FindRow(id);
        ForgetUndo(id);
        if (oldest.Status == usInserted) {
            // The database holds nothing of it again.
            if (!row)
                continue;
            if (row->Status == usDeleted) {
                EraseRow(row);
                continue;
            }
            row->Original.Reset();
            SetRowStatus(row, usInserted);
        } else {
            // A state without an Original had not been edited, so its own values are the base.
            TPackedRecord original = oldest.Original ? oldest.Original : oldest.Values;
            if (!row) {
                if (newest.Status != usDeleted)
                    continue;
                row = pool_.New();
                row->Id = id;
                row->Values = newest.Values;
                rows_.insert(rows_.begin() + std::clamp(oldest.Natural, 0, static_cast<int>(rows_.size())), row);
                SetRowStatus(row, usDeleted);
            } else if (row->Status != usDeleted) {
                SetRowStatus(row, usModified);
            }
            row->Original = std::move(original);
        }
        row->LogSeq = oldest.LogSeq;
        ++row->Version;
    }
    ++dataVersion_;
    if (Active()) {
        RebuildView(FindRow(keepId), keepPos);
        DataEvent(deDataSetChange);
    }
}

// Takes the given values as the new unmodified base. The record is resized to fields plus
// calculated slots before CalcRecord fills it.
void TDataSet::ReplaceRow(TRow* row, TRecord values)
{
    ForgetUndo(row->Id);
    values.resize(static_cast<size_t>(fieldDefs_.Count() + calcSlots_), Variant::Null());
    CalcRecord(values);
    row->Values = Pack(values);
    row->Original.Reset();
    SetRowStatus(row, usUnmodified);
    ++row->Version;
    ++dataVersion_;
}

// Frees matching rows but leaves view_, cursor_, pendingCount_ and undo_ to the caller.
void TDataSet::DropRowsIf(const std::function<bool(const TRow*)>& gone)
{
    // A partition keeps the rejected pointers intact behind end, where they can still be freed;
    // remove_if would leave unspecified values there.
    const auto end = std::stable_partition(rows_.begin(), rows_.end(), [&](const TRow* r) { return !gone(r); });
    for (auto it = end; it != rows_.end(); ++it)
        pool_.Free(*it);
    rows_.erase(end, rows_.end());
}

void TDataSet::DropRow(TRow* row)
{
    ForgetUndo(row->Id);
    EraseRow(row);
}

// Stores both pointers without copying, so the record must outlive its use here. EraseRow and
// MergeRows clear the row pointer when that row goes.
void TDataSet::SetReconcileRow(TRow* row, const TRecord* current)
{
    reconcileRow_ = row;
    reconcileCurrent_ = current;
}

bool TDataSet::PositionOn(const TRow* row)
{
    const int i = ViewIndexOf(row);
    if (i < 0)
        return false;
    MoveCursorTo(i);
    return true;
}
