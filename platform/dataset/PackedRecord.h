#pragma once
// One record's values in a single immutable block, shared by the row, its original
// values and the undo stack: copies cost a count, never the values.
#include "platform/dataset/DbTypes.h"

#include <cstddef>

class TPackedRecord
{
public:
    TPackedRecord() = default; // no record
    // The first `width` values, Null past the end of `values`.
    TPackedRecord(const TRecord& values, int width);
    explicit TPackedRecord(const TRecord& values) : TPackedRecord(values, static_cast<int>(values.size())) {}
    // `values` where `changed` is set, `base`'s slots elsewhere (and past `changed`'s end).
    TPackedRecord(const TPackedRecord& base, const TRecord& values, const std::vector<unsigned char>& changed);
    TPackedRecord(const TPackedRecord& other) noexcept;
    TPackedRecord(TPackedRecord&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    TPackedRecord& operator=(const TPackedRecord& other) noexcept;
    TPackedRecord& operator=(TPackedRecord&& other) noexcept;
    ~TPackedRecord() { Release(); }

    explicit operator bool() const { return block_ != nullptr; }
    void Reset() { Release(); }
    int Count() const;
    Variant At(int slot) const; // Null past the end
    bool IsNullOrEmptyAt(int slot) const;
    // The first `width` values (all when negative), Null past the end.
    TRecord Unpack(int width = -1) const;
    void UnpackInto(TRecord& out, int width = -1) const; // reusing out's storage
    // Orders one value of each the way CompareValues does, reading texts in place.
    int Compare(int slot, const TPackedRecord& other, bool caseInsensitive) const;
    int Compare(int slot, const Variant& other, bool caseInsensitive) const;
    // Reads in place without a Variant; false when the slot holds another kind of value.
    bool WholeAt(int slot, qint64& out) const;    // Integer and Int64 values
    bool DoubleAt(int slot, double& out) const;   // Double values
    bool DateTimeAt(int slot, double& out) const; // DateTime values
    bool TextAt(int slot, QString& out) const;    // texts
    bool SameAt(int slot, const TPackedRecord& other) const { return At(slot) == other.At(slot); }

private:
    void Build(const TRecord& values, int width, const TPackedRecord* base, const std::vector<unsigned char>* changed);
    void Release() noexcept;
    unsigned char* block_ = nullptr;
};
