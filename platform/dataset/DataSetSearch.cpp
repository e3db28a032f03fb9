// The view (filter, status filter and client index), search and bookmarks.
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Expressions.h"
#include "platform/dataset/Restore.h"

#include <algorithm>
#include <cstring>

namespace {

// Blank parts are dropped after trimming as well, so "A; ;B" gives A and B.
QStringList SplitNames(const QString& names)
{
    QStringList out;
    for (const QString& part : names.split(u';', Qt::SkipEmptyParts)) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

bool ContainsName(const QStringList& list, const QString& name)
{
    for (const QString& n : list)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Accepts just a value of exactly eight bytes; otherwise id is left as it was. The copy avoids
// reading the bytes through a pointer that may be misaligned.
bool BookmarkId(const TBookmark& bookmark, quint64& id)
{
    if (bookmark.size() != static_cast<qsizetype>(sizeof(quint64)))
        return false;
    std::memcpy(&id, bookmark.constData(), sizeof id);
    return true;
}

// A bookmark is the raw bytes of the row id, not a position, so it still finds its record after a
// sort or a filter change.
TBookmark MakeBookmark(quint64 id)
{
    return TBookmark(reinterpret_cast<const char*>(&id), sizeof id);
}

} // namespace

// ---- View ----

bool TDataSet::StatusVisible(const TRow* row) const
{
    // An empty filter shows whatever is not deleted. Once a filter is set, a deleted row appears
    // if its bit is included, and unmodified rows vanish unless theirs is.
    return statusFilter_ == 0 ? row->Status != usDeleted : (statusFilter_ & UpdateStatusBit(row->Status)) != 0;
}

// Tests from cheap to costly: range, parsed expression, then the event. The range applies even
// while filtered_ is off.
bool TDataSet::PassesFilter(TRow* row)
{
    if (ranged_ && !InRange(row->Values))
        return false;
    if (!filtered_)
        return true;
    if (filterExpr_ && !filterExpr_->Matches(row->Values))
        return false;
    if (OnFilterRecord) {
        const TDataSetState saveState = state_;
        TRecord* saveTemp = tempRecord_;
        // The handler gets an unpacked copy through tempRecord_, so the stored row is not what it
        // works on. State and record are put back on leaving, also when the handler throws, and
        // saving the old values lets such calls nest.
        TRecord values = row->Values.Unpack();
        state_ = dsFilter;
        tempRecord_ = &values;
        TRestore back([&] {
            state_ = saveState;
            tempRecord_ = saveTemp;
        });
        bool accept = true;
        OnFilterRecord(this, accept);
        return accept;
    }
    return true;
}

// Compares by the first keyCount index keys and returns at the first difference. A descending key
// flips the sign for itself alone. With a count of zero, or no keys, any two records are equal.
int TDataSet::CompareIndexed(const TPackedRecord& a, const TPackedRecord& b, int keyCount) const
{
    for (int k = 0; k < keyCount && k < static_cast<int>(indexKeys_.size()); ++k) {
        const TIndexKey& key = indexKeys_[static_cast<size_t>(k)];
        int c = a.Compare(key.Slot, b, key.CaseInsensitive);
        if (key.Descending)
            c = -c;
        if (c != 0)
            return c;
    }
    return 0;
}

// The key record is addressed by slot, not by key position, so it must be long enough for the
// slots of the compared keys. SearchKey sizes it that way.
int TDataSet::CompareIndexed(const TPackedRecord& a, const TRecord& keyRecord, int keyCount) const
{
    for (int k = 0; k < keyCount && k < static_cast<int>(indexKeys_.size()); ++k) {
        const TIndexKey& key = indexKeys_[static_cast<size_t>(k)];
        int c = a.Compare(key.Slot, keyRecord[static_cast<size_t>(key.Slot)], key.CaseInsensitive);
        if (key.Descending)
            c = -c;
        if (c != 0)
            return c;
    }
    return 0;
}

// Builds view_ anew from rows_ and places the cursor on keep, or near fallbackPos if keep is null
// or not visible. keep must not point to a freed row that the pool has handed out again. For a
// view with rows, bof_ and eof_ are left to the caller.
void TDataSet::RebuildView(const TRow* keep, int fallbackPos)
{
    view_.clear();
    view_.reserve(rows_.size());
    // Deleted rows count as pending, so with a zero count and no filter or range there is nothing
    // to hide and the rows are copied as they stand.
    if (!filtered_ && !ranged_ && statusFilter_ == 0 && pendingCount_ == 0) {
        view_.assign(rows_.begin(), rows_.end());
    } else {
        for (TRow* r : rows_)
            if (StatusVisible(r) && PassesFilter(r))
                view_.push_back(r);
    }
    if (!indexKeys_.empty()) {
        const int n = static_cast<int>(indexKeys_.size());
        const auto less = [this, n](const TRow* a, const TRow* b) { return CompareIndexed(a->Values, b->Values, n) < 0; };
        // Rows read in the statement's own order are mostly in the index's order already.
        if (!std::is_sorted(view_.begin(), view_.end(), less))
            std::stable_sort(view_.begin(), view_.end(), less);
    }
    const int size = static_cast<int>(view_.size());
    int pos = keep ? ViewIndexOf(keep) : -1;
    // A fallback of 9 in a view of five rows gives 4. An empty view gives -1.
    if (pos < 0)
        pos = size == 0 ? -1 : std::clamp(fallbackPos, 0, size - 1);
    cursor_ = pos;
    if (size == 0)
        bof_ = eof_ = true;
    ++dataVersion_;
}

// A posted row keeps its place unless the index puts it elsewhere: a binary search
// among the rows on the side it moves to, never a rebuild.
void TDataSet::PlaceInView(TRow* row, int hint, bool isNew)
{
    // A posted row may be missing from the view because the filter hid it before; it is then
    // inserted like a new one.
    const int current = isNew ? -1 : ViewIndexOf(row);
    // The new values no longer belong in the view. The row leaves it but stays in rows_, and the
    // cursor goes to the hint, clamped to what is left.
    if (!StatusVisible(row) || !PassesFilter(row)) {
        if (current >= 0)
            view_.erase(view_.begin() + current);
        const int size = static_cast<int>(view_.size());
        cursor_ = size == 0 ? -1 : std::clamp(hint, 0, size - 1);
        return;
    }
    const int n = static_cast<int>(indexKeys_.size());
    const auto less = [this, n](const TRow* a, const TRow* b) { return CompareIndexed(a->Values, b->Values, n) < 0; };
    const auto first = view_.begin();
    if (current < 0) {
        const int size = static_cast<int>(view_.size());
        // upper_bound puts the row behind those with equal keys. Without an index the hint
        // decides, and a hint equal to the size appends.
        const int pos = n > 0 ? static_cast<int>(std::upper_bound(first, view_.end(), row, less) - first)
                              : std::clamp(hint, 0, size);
        view_.insert(first + pos, row);
        cursor_ = pos;
        return;
    }
    int pos = current;
    if (n > 0) {
        const auto at = first + current;
        // The row must be compared with its neighbours first: it is itself out of order, so the
        // search may cover just the rows on one side of it.
        if (current > 0 && less(row, *(at - 1))) {
            const auto to = std::upper_bound(first, at, row, less);
            // With keys 10, 20, 30 and the last row changed from 40 to 15, the search finds index
            // 1. The rotation shifts 20 and 30 up by one and puts 15 there.
            std::rotate(to, at, at + 1);
            pos = static_cast<int>(to - first);
        } else if (at + 1 != view_.end() && less(*(at + 1), row)) {
            const auto to = std::upper_bound(at + 1, view_.end(), row, less);
            std::rotate(at, at + 1, to);
            // The row itself leaves a gap, hence the minus one. If the first of 10, 20, 30, 40
            // becomes 35, the search stops at index 3 and the row ends at 2, giving 20, 30, 35,
            // 40.
            pos = static_cast<int>(to - first) - 1;
        }
    }
    cursor_ = pos;
}

// Tries the cursor's row first, as that is the usual question, then searches in line. The bounds
// and pointer tests make an outdated cursor_ harmless here: it merely misses.
int TDataSet::ViewIndexOf(const TRow* row) const
{
    if (!row)
        return -1;
    if (cursor_ >= 0 && cursor_ < static_cast<int>(view_.size()) && view_[static_cast<size_t>(cursor_)] == row)
        return cursor_;
    auto it = std::find(view_.begin(), view_.end(), row);
    return it == view_.end() ? -1 : static_cast<int>(it - view_.begin());
}

// Returns the size of rows_ when the row is absent, not -1; EraseRow tests for that.
int TDataSet::NaturalIndexOf(const TRow* row) const
{
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i] == row)
            return static_cast<int>(i);
    return static_cast<int>(rows_.size());
}

// A negative slot means the field has no place in the stored record, so one such name rejects the
// whole list.
std::vector<int> TDataSet::ResolveFieldSlots(const QString& names) const
{
    std::vector<int> out;
    for (const QString& n : SplitNames(names)) {
        const TField* f = FieldByName(n);
        if (f->slot_ < 0)
            throw EDatabaseError(QStringLiteral("Field '%1' cannot be used here").arg(n));
        out.push_back(f->slot_);
    }
    return out;
}

// ---- Client index ----

void TDataSet::ActivateIndex()
{
    // The keys are gone from here on, so a bad name below leaves no index at all. ChangeIndex
    // counts on that and activates the old one again.
    indexKeys_.clear();
    QStringList names;
    QStringList desc;
    QStringList caseIns;
    bool allDesc = false;
    bool allCaseIns = false;
    // Field names win over an index name. In this form the direction is part of each item, as in
    // "Name DESC;Id", which sorts Name downwards and Id upwards.
    if (!indexFieldNames_.trimmed().isEmpty()) {
        for (QString item : SplitNames(indexFieldNames_)) {
            if (item.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive)) {
                // Five characters, because the suffix includes its leading space: "Name DESC"
                // keeps its first four.
                item = item.left(item.size() - 5).trimmed();
                desc << item;
            } else if (item.endsWith(QLatin1String(" ASC"), Qt::CaseInsensitive)) {
                item = item.left(item.size() - 4).trimmed();
            }
            names << item;
        }
    } else if (!indexName_.isEmpty()) {
        const TIndexDef* def = indexDefs_.Find(indexName_);
        if (!def)
            throw EDatabaseError(QStringLiteral("Index '%1' not found").arg(indexName_));
        names = SplitNames(def->Fields);
        desc = SplitNames(def->DescFields);
        caseIns = SplitNames(def->CaseInsFields);
        allDesc = (def->Options & ixDescending) != 0;
        allCaseIns = (def->Options & ixCaseInsensitive) != 0;
    }
    std::vector<TIndexKey> keys;
    for (const QString& n : names) {
        const TField* f = FieldByName(n);
        if (f->slot_ < 0)
            throw EDatabaseError(QStringLiteral("Field '%1' cannot be used in an index").arg(n));
        // An option of the index definition covers the whole index; the name lists switch single
        // fields.
        keys.push_back({f->slot_, allDesc || ContainsName(desc, n), allCaseIns || ContainsName(caseIns, n)});
    }
    indexKeys_ = std::move(keys);
}

void TDataSet::SetIndexFieldNames(const QString& names)
{
    // The text alone is not enough to compare: with an index name in force, even unchanged names
    // have to replace it.
    if (names == indexFieldNames_ && indexName_.isEmpty())
        return;
    ChangeIndex(names, QString());
}

void TDataSet::SetIndexName(const QString& name)
{
    if (name == indexName_ && indexFieldNames_.isEmpty())
        return;
    ChangeIndex(QString(), name);
}

// One of the two is empty: an index is chosen by its fields or by its name, never both.
void TDataSet::ChangeIndex(const QString& names, const QString& name)
{
    // While closed the choice is just stored, without checking that the fields exist.
    if (!Active()) {
        indexFieldNames_ = names;
        indexName_ = name;
        return;
    }
    CheckBrowseMode();
    const QString oldNames = indexFieldNames_;
    const QString oldName = indexName_;
    indexFieldNames_ = names;
    indexName_ = name;
    FetchUpTo(-1);
    // If ActivateIndex throws, both names go back and the former keys are built again, so the
    // names and indexKeys_ agree. After Keep, a failure in Resync no longer rolls the index back.
    TRestore failed([&] {
        indexFieldNames_ = oldNames;
        indexName_ = oldName;
        ActivateIndex();
    });
    ActivateIndex();
    failed.Keep();
    Resync();
}

// Finds the field by slot, not by name. An index position out of range throws from at(), and null
// means that no field object has the slot.
TField* TDataSet::IndexFields(int i) const
{
    const int slot = indexKeys_.at(static_cast<size_t>(i)).Slot;
    for (const auto& f : fields_)
        if (f->slot_ == slot)
            return f.get();
    return nullptr;
}

// ---- Filter ----

void TDataSet::ActivateFilter()
{
    // Empty text leaves no expression, and PassesFilter then goes straight on to OnFilterRecord.
    filterExpr_.reset();
    if (filter_.trimmed().isEmpty())
        return;
    TExprOptions options;
    options.CaseInsensitive = (filterOptions_ & foCaseInsensitive) != 0;
    // The option is phrased as a negative, so partial comparison is on unless its flag is set.
    options.PartialCompare = (filterOptions_ & foNoPartialCompare) == 0;
    // Names resolve to slots once, while parsing: first among the field objects, then among the
    // field definitions.
    filterExpr_ = TExpression::Parse(filter_, [this](const QString& n) {
        if (const TField* f = FindField(n))
            return f->slot_;
        return fieldDefs_.IndexOf(n);
    }, options);
}

void TDataSet::SetFilter(const QString& text)
{
    if (text == filter_)
        return;
    // The text is not parsed while the filter is off. A mistake in it therefore shows up when
    // SetFiltered turns the filter on, not here.
    if (!Active() || !filtered_) {
        filter_ = text;
        filterExpr_.reset();
        return;
    }
    CheckBrowseMode();
    const QString old = filter_;
    filter_ = text;
    // Text that cannot be parsed throws, and the guard brings back the old text with its
    // expression. The view has not been touched by then.
    TRestore failed([&] {
        filter_ = old;
        ActivateFilter();
    });
    ActivateFilter();
    failed.Keep();
    FetchUpTo(-1);
    RebuildView(nullptr, 0);
    First();
}

void TDataSet::SetFiltered(bool value)
{
    if (value == filtered_)
        return;
    if (!Active()) {
        filtered_ = value;
        return;
    }
    CheckBrowseMode();
    filtered_ = value;
    // Parsing can fail just when turning on, and the value was false before, so going back to
    // false is the right restoration.
    TRestore failed([this] { filtered_ = false; });
    if (value)
        ActivateFilter();
    else
        filterExpr_.reset();
    failed.Keep();
    FetchUpTo(-1);
    RebuildView(nullptr, 0);
    First();
}

void TDataSet::SetFilterOptions(TFilterOptions options)
{
    if (options == filterOptions_)
        return;
    filterOptions_ = options;
    // The options are handed over at parse time, so an active expression has to be parsed again.
    // Otherwise the next ActivateFilter picks them up.
    if (Active() && filtered_) {
        CheckBrowseMode();
        ActivateFilter();
        FetchUpTo(-1);
    RebuildView(nullptr, 0);
        First();
    }
}

// ---- Locate and lookup ----

int TDataSet::FindMatch(const QString& keyFields, const std::vector<Variant>& keyValues, TLocateOptions options)
{
    FetchUpTo(-1);
    std::vector<const TField*> fields;
    for (const QString& n : SplitNames(keyFields)) {
        const TField* f = FieldByName(n);
        if (f->slot_ < 0)
            throw EDatabaseError(QStringLiteral("Field '%1' cannot be searched").arg(n));
        fields.push_back(f);
    }
    // An empty field list is refused too; with no conditions the first row would match.
    if (fields.empty() || fields.size() != keyValues.size())
        throw EDatabaseError(QStringLiteral("%1 values given for %2 key fields").arg(keyValues.size()).arg(fields.size()));
    const bool ci = (options & loCaseInsensitive) != 0;
    const bool partial = (options & loPartialKey) != 0;
    std::vector<Variant> keys;
    std::vector<bool> text;
    for (size_t i = 0; i < fields.size(); ++i) {
        const bool isText = IsTextFieldType(fields[i]->DataType());
        text.push_back(isText);
        const Variant& k = keyValues[i];
        // Keys are converted once, before the scan: to text for text fields, to the field's own
        // type otherwise. Empty keys become null.
        keys.push_back(k.IsNullOrEmpty() ? Variant::Null() : (isText ? Variant(k.AsString()) : fields[i]->Coerce(k)));
    }
    for (size_t r = 0; r < view_.size(); ++r) {
        const TPackedRecord& rec = view_[r]->Values;
        bool match = true;
        for (size_t i = 0; i < fields.size() && match; ++i) {
            const Variant v = rec.At(fields[i]->slot_);
            const Variant& k = keys[i];
            // An empty key finds empty values, even in a partial search, where a plain prefix test
            // would accept any text.
            if (k.IsNull()) {
                match = v.IsNullOrEmpty();
            } else if (v.IsNullOrEmpty()) {
                match = false;
            } else if (text[i]) {
                const Qt::CaseSensitivity cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
                const QString s = v.AsString();
                // A partial key is a prefix: "Jo" finds "John" but not "Major". Keys on fields of
                // other types ignore the option and compare for equality.
                match = partial ? s.startsWith(k.AsString(), cs) : s.compare(k.AsString(), cs) == 0;
            } else {
                match = CompareValues(v, k) == 0;
            }
        }
        if (match)
            return static_cast<int>(r);
    }
    return -1;
}

bool TDataSet::Locate(const QString& keyFields, const Variant& keyValue, TLocateOptions options)
{
    return Locate(keyFields, std::vector<Variant>{keyValue}, options);
}

// DoBeforeScroll runs before the search and therefore also when nothing is found. DoAfterScroll
// follows just after a move; on a miss the cursor stays put.
bool TDataSet::Locate(const QString& keyFields, const std::vector<Variant>& keyValues, TLocateOptions options)
{
    CheckBrowseMode();
    DoBeforeScroll();
    const int i = FindMatch(keyFields, keyValues, options);
    if (i < 0)
        return false;
    MoveCursorTo(i);
    DataEvent(deDataSetChange);
    DoAfterScroll();
    return true;
}

Variant TDataSet::Lookup(const QString& keyFields, const Variant& keyValue, const QString& resultField)
{
    return Lookup(keyFields, std::vector<Variant>{keyValue}, resultField);
}

// Gives null both for a miss and for a match whose value is null, so the two cannot be told apart.
// If several result fields are named, the first one counts.
Variant TDataSet::Lookup(const QString& keyFields, const std::vector<Variant>& keyValues, const QString& resultField)
{
    const std::vector<Variant> v = LookupValues(keyFields, keyValues, resultField);
    return v.empty() ? Variant::Null() : v.front();
}

// Reads from the matching row without moving the cursor. The result has one entry per named field
// even on a miss: "Name;City" then gives two nulls.
std::vector<Variant> TDataSet::LookupValues(const QString& keyFields, const std::vector<Variant>& keyValues,
                                            const QString& resultFields)
{
    CheckBrowseMode();
    const QStringList names = SplitNames(resultFields);
    std::vector<const TField*> results;
    for (const QString& n : names)
        results.push_back(FieldByName(n));
    const int i = FindMatch(keyFields, keyValues, 0);
    std::vector<Variant> out;
    for (const TField* f : results)
        out.push_back(i < 0 ? Variant::Null() : RowValue(i, f));
    return out;
}

// ---- Set-key search ----

void TDataSet::SetKey()
{
    CheckBrowseMode();
    // The old buffer is set aside before it is overwritten, here and in EditKey.
    savedKeyBuffer_ = keyBuffer_;
    // Slots start as an empty Variant, which SearchKey takes as not filled in.
    keyBuffer_.assign(static_cast<size_t>(fieldDefs_.Count() + calcSlots_), Variant());
    SetState(dsSetKey);
    DataEvent(deDataSetChange);
}

// Differs from SetKey in that resize keeps the values already entered and adds empty slots just at
// the end.
void TDataSet::EditKey()
{
    CheckBrowseMode();
    savedKeyBuffer_ = keyBuffer_;
    keyBuffer_.resize(static_cast<size_t>(fieldDefs_.Count() + calcSlots_), Variant());
    SetState(dsSetKey);
    DataEvent(deDataSetChange);
}

// Binary search for keyBuffer_, so view_ must be in the order of indexKeys_. An exact search gives
// the first row with equal keys or -1; the other gives the first row not before the key, or the
// last row if the key lies beyond the end.
int TDataSet::SearchKey(bool exact)
{
    FetchUpTo(-1);
    if (indexKeys_.empty())
        throw EDatabaseError(QStringLiteral("No index currently active"));
    // keyBuffer_ may still be shorter than a record, so it is copied into one of full length that
    // can be read by slot.
    TRecord key(static_cast<size_t>(fieldDefs_.Count() + calcSlots_), Variant());
    for (size_t i = 0; i < key.size() && i < keyBuffer_.size(); ++i)
        key[i] = keyBuffer_[i];
    int n = keyFieldCount_;
    // Without a set count, the leading filled keys are used. For an index on A, B, C with A and B
    // filled, n is 2; a gap at A ends the count at once, and then the whole index is compared.
    if (n <= 0) {
        n = 0;
        while (n < static_cast<int>(indexKeys_.size()) && !key[static_cast<size_t>(indexKeys_[static_cast<size_t>(n)].Slot)].IsEmpty())
            ++n;
        if (n == 0)
            n = static_cast<int>(indexKeys_.size());
    }
    n = std::min(n, static_cast<int>(indexKeys_.size()));
    auto it = std::lower_bound(view_.begin(), view_.end(), key, [this, n](const TRow* row, const TRecord& k) {
        return CompareIndexed(row->Values, k, n) < 0;
    });
    const int pos = static_cast<int>(it - view_.begin());
    const int size = static_cast<int>(view_.size());
    if (exact)
        return pos < size && CompareIndexed(view_[static_cast<size_t>(pos)]->Values, key, n) == 0 ? pos : -1;
    return size == 0 ? -1 : std::min(pos, size - 1);
}

// On a miss it returns false without DoAfterScroll and leaves the cursor alone, whereas
// GotoNearest fires it in either case.
bool TDataSet::GotoKey()
{
    CheckBrowseMode();
    DoBeforeScroll();
    const int i = SearchKey(true);
    if (i < 0)
        return false;
    MoveCursorTo(i);
    DataEvent(deDataSetChange);
    DoAfterScroll();
    return true;
}

void TDataSet::GotoNearest()
{
    CheckBrowseMode();
    DoBeforeScroll();
    const int i = SearchKey(false);
    if (i >= 0) {
        MoveCursorTo(i);
        DataEvent(deDataSetChange);
    }
    DoAfterScroll();
}

// Enters set-key state holding these values for the leading index fields.
void TDataSet::SetKeyValues(const std::vector<Variant>& keyValues)
{
    SetKey();
    // If a value is refused, Cancel takes the dataset out of the set-key state again.
    TRestore failed([this] { Cancel(); });
    // Values go to the index fields in key order, and those beyond the last key are ignored.
    for (size_t i = 0; i < keyValues.size() && i < indexKeys_.size(); ++i)
        IndexFields(static_cast<int>(i))->SetValue(keyValues[i]);
    failed.Keep();
}

// The values pass through keyBuffer_, so they replace what an earlier SetKey had left there.
bool TDataSet::FindKey(const std::vector<Variant>& keyValues)
{
    SetKeyValues(keyValues);
    return GotoKey();
}

void TDataSet::FindNearest(const std::vector<Variant>& keyValues)
{
    SetKeyValues(keyValues);
    GotoNearest();
}

// ---- Bookmarks ----

TBookmark TDataSet::GetBookmark() const
{
    if (!Active() || state_ == dsInsert)
        return {};
    const TRow* r = CurrentRow();
    return r ? MakeBookmark(r->Id) : TBookmark();
}

// row is a position in the view, not in rows_; a position out of range gives an empty bookmark.
TBookmark TDataSet::RowBookmark(int row) const
{
    if (row < 0 || row >= static_cast<int>(view_.size()))
        return {};
    return MakeBookmark(view_[static_cast<size_t>(row)]->Id);
}

// True just while the record is visible: one hidden by a filter is not valid until it shows again.
bool TDataSet::BookmarkValid(const TBookmark& bookmark) const
{
    quint64 id = 0;
    if (!Active() || !BookmarkId(bookmark, id))
        return false;
    return std::any_of(view_.begin(), view_.end(), [id](const TRow* r) { return r->Id == id; });
}

// Unlike Locate it throws if the record is not in the view, and the cursor then stays where it
// was.
void TDataSet::GotoBookmark(const TBookmark& bookmark)
{
    CheckBrowseMode();
    quint64 id = 0;
    int pos = -1;
    if (BookmarkId(bookmark, id))
        for (size_t i = 0; i < view_.size() && pos < 0; ++i)
            if (view_[i]->Id == id)
                pos = static_cast<int>(i);
    DoBeforeScroll();
    if (pos < 0)
        throw EDatabaseError(QStringLiteral("Registro não encontrado"));
    MoveCursorTo(pos);
    DataEvent(deDataSetChange);
    DoAfterScroll();
}

// Orders by place in the view, not by id, so the answer changes with the index. A bookmark that is
// not found counts as -1: it comes before the found ones, and two such are equal.
int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const
{
    const auto position = [this](const TBookmark& bm) {
        quint64 id = 0;
        if (!BookmarkId(bm, id))
            return -1;
        for (size_t i = 0; i < view_.size(); ++i)
            if (view_[i]->Id == id)
                return static_cast<int>(i);
        return -1;
    };
    const int pa = position(a);
    const int pb = position(b);
    return pa < pb ? -1 : (pa > pb ? 1 : 0);
}
