// Layout of a block: a header with a kind byte and an offset per slot, then each value
// at its offset in as many bytes as it needs: a 4-byte Integer, 8-byte numbers and
// dates, nothing for Null and Booleans, short texts and bytes after a length byte
// (Latin-1 when every character fits, UTF-16 otherwise, so a text comes back exactly as
// it went in), and a pointer to a shared buffer for long ones.
#include "platform/dataset/PackedRecord.h"

#include "platform/dataset/Restore.h"

#include <QString>
#include <QStringView>
#include <QVarLengthArray>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Packs a record's values into one reference-counted block and reads or compares them in place.
// Build picks a TSlot for each value, works out the offsets in a sizing pass, then allocates once
// and writes the values at those offsets. TView does the raw reading for At, the typed getters,
// Compare and Release, so the writing and reading sides must agree on each kind's size and
// padding. After Build only the use count in the first four bytes changes: copies share the block,
// and the last Release frees it together with the long strings it owns.
enum class TSlot : unsigned char {
    Empty, Null, False, True, Integer, Int64, Double, DateTime,
    Latin1, Utf16, Bytes, SharedText, SharedBytes
};

// Longer texts and byte strings stay in their own shared buffer: no copy on each post.
constexpr qsizetype kInlineLimit = 255;

// Header: use count (4 bytes), slot count (2), offset width (1), then a kind byte per
// slot, then per slot where its value starts (2 bytes each, 4 when the block is large).
constexpr size_t kCountAt = 4;
constexpr size_t kWidthAt = 6;
// With 3 slots and two-byte offsets the kinds take 7 to 9, the offsets 10 to 15, and the first
// value starts at 16.
constexpr size_t kKindsAt = 7;

// Tests UTF-16 units, so half of a surrogate pair fails as well. An empty text passes and becomes
// a Latin1 slot of length 0.
bool FitsLatin1(const QString& s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 256; });
}

bool IsText(TSlot k)
{
    return k == TSlot::Latin1 || k == TSlot::Utf16 || k == TSlot::SharedText;
}

bool IsWhole(TSlot k)
{
    return k == TSlot::Integer || k == TSlot::Int64;
}

// DateTime belongs here because it is stored as a plain double, which lets Number read all four
// kinds.
bool IsNumber(TSlot k)
{
    return IsWhole(k) || k == TSlot::Double || k == TSlot::DateTime;
}

// Uses less-than alone, so far-apart 64-bit values cannot overflow as they would in a subtraction.
// Two doubles of which neither is less, a NaN included, give 0.
template <class T>
int Order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Read access to one block.
struct TView
{
    // Borrowed: the view holds no use count, so a TPackedRecord must keep the block alive while
    // the view, or a string view taken from it, is in use.
    const unsigned char* b;

    int Count() const
    {
        quint16 n;
        std::memcpy(&n, b + kCountAt, sizeof n);
        return n;
    }
    // No range check here or in the readers below; the slot must lie in 0 to Count() - 1.
    TSlot Kind(int slot) const { return static_cast<TSlot>(b[kKindsAt + static_cast<size_t>(slot)]); }
    // Looks up the slot's entry in the offset table behind the kind bytes and follows it from the
    // start of the block. Slot 1 of 3 with two-byte offsets has its entry at 7 + 3 + 2 = 12.
    // Entries and values can fall on odd addresses, so they are read with memcpy.
    const unsigned char* Value(int slot) const
    {
        const size_t width = b[kWidthAt];
        const unsigned char* at = b + kKindsAt + static_cast<size_t>(Count()) + width * static_cast<size_t>(slot);
        if (width == 2) {
            quint16 off;
            std::memcpy(&off, at, sizeof off);
            return b + off;
        }
        quint32 off;
        std::memcpy(&off, at, sizeof off);
        return b + off;
    }
    // T must have the very size the slot's kind is stored in, or the read runs into the next
    // value.
    template <class T>
    T Get(int slot) const
    {
        T v;
        std::memcpy(&v, Value(slot), sizeof v);
        return v;
    }
    const QString* Shared(int slot) const { return Get<const QString*>(slot); }
    const QByteArray* SharedBytes(int slot) const { return Get<const QByteArray*>(slot); }
    // An Integer slot owns only 4 bytes, so it is read as such and then widened with its sign.
    qint64 Whole(int slot) const { return Kind(slot) == TSlot::Integer ? Get<qint32>(slot) : Get<qint64>(slot); }
    // Needs a slot that passes IsNumber. A whole number beyond 2^53 can be rounded here, so
    // Compare settles two whole values before it comes to this.
    double Number(int slot) const
    {
        return IsWhole(Kind(slot)) ? static_cast<double>(Whole(slot)) : Get<double>(slot);
    }
    // An inline text or byte string: its length byte, then (UTF-16 on an even address) the units.
    qsizetype Length(int slot) const { return *Value(slot); }
    const unsigned char* Units(int slot) const
    {
        const unsigned char* p = Value(slot) + 1;
        // Evenness is judged by the offset in the block, the same rule SizeAt and both writers
        // follow. A length byte at 16 leaves 17, which is odd, so the units start at 18; a length
        // byte at 17 puts them at 18 with no padding.
        if (Kind(slot) == TSlot::Utf16 && (static_cast<size_t>(p - b) & 1))
            ++p;
        return p;
    }
    // Calls f with a QStringView or a QLatin1String of a text slot.
    template <class F>
    int WithText(int slot, F&& f) const
    {
        // The views spare a QString for inline texts. The default branch takes the slot for a
        // SharedText pointer, so callers check IsText first.
        switch (Kind(slot)) {
        case TSlot::Latin1:
            return f(QLatin1String(reinterpret_cast<const char*>(Units(slot)), Length(slot)));
        case TSlot::Utf16:
            return f(QStringView(reinterpret_cast<const char16_t*>(Units(slot)), Length(slot)));
        default:
            return f(QStringView(*Shared(slot)));
        }
    }
};

// How a value is stored and how many bytes it takes at `at` (UTF-16 padding included).
TSlot KindFor(const Variant& v, const QString& text, qsizetype bytes)
{
    switch (v.Kind()) {
    case VariantKind::Empty: return TSlot::Empty;
    case VariantKind::Null: return TSlot::Null;
    case VariantKind::Boolean: return v.AsBoolean() ? TSlot::True : TSlot::False;
    case VariantKind::Integer: return TSlot::Integer;
    case VariantKind::Int64: return TSlot::Int64;
    case VariantKind::Double: return TSlot::Double;
    case VariantKind::DateTime: return TSlot::DateTime;
    case VariantKind::String:
        // The limit counts UTF-16 units, the number the length byte has to hold: 255 units stay
        // inline, 256 go to a shared buffer whatever the characters are.
        return text.size() > kInlineLimit ? TSlot::SharedText : (FitsLatin1(text) ? TSlot::Latin1 : TSlot::Utf16);
    case VariantKind::Bytes: return bytes > kInlineLimit ? TSlot::SharedBytes : TSlot::Bytes;
    }
    return TSlot::Null;
}

// `at` is the offset the value would start at; it matters to Utf16 alone, whose padding depends on
// it.
size_t SizeAt(TSlot kind, size_t at, qsizetype length)
{
    switch (kind) {
    case TSlot::Integer: return 4;
    case TSlot::Int64:
    case TSlot::Double:
    case TSlot::DateTime:
    case TSlot::SharedText:
    case TSlot::SharedBytes: return 8;
    case TSlot::Latin1:
    case TSlot::Bytes: return 1 + static_cast<size_t>(length);
    // Three characters take 1 + 1 + 6 = 8 bytes at offset 16, but 1 + 0 + 6 = 7 at offset 17.
    case TSlot::Utf16: return 1 + ((at + 1) & 1) + 2 * static_cast<size_t>(length);
    // Empty, Null, False and True are told by the kind byte alone.
    default: return 0;
    }
}

// Copies slot i of `from` to `at` in the block `b` being built.
void CopySlot(const TView& from, int i, unsigned char* at, const unsigned char* b)
{
    // The room at `at` must have been reserved through SizeAt with the same kind and length. The
    // kind byte is left to the caller.
    switch (from.Kind(i)) {
    case TSlot::Integer: std::memcpy(at, from.Value(i), 4); break;
    case TSlot::Int64:
    case TSlot::Double:
    case TSlot::DateTime: std::memcpy(at, from.Value(i), 8); break;
    case TSlot::SharedText: {
        // Each block needs a QString object of its own, because Release deletes it. The characters
        // are still shared, through Qt's implicit sharing.
        const QString* copy = new QString(*from.Shared(i));
        std::memcpy(at, &copy, sizeof copy);
        break;
    }
    case TSlot::SharedBytes: {
        const QByteArray* copy = new QByteArray(*from.SharedBytes(i));
        std::memcpy(at, &copy, sizeof copy);
        break;
    }
    case TSlot::Latin1:
    case TSlot::Bytes: std::memcpy(at, from.Value(i), 1 + static_cast<size_t>(from.Length(i))); break;
    case TSlot::Utf16: {
        *at++ = static_cast<unsigned char>(from.Length(i));
        // The padding is worked out anew: the value may start on an even offset in one block and
        // an odd one in the other, so Utf16 cannot be copied as a single run like Latin1.
        if (static_cast<size_t>(at - b) & 1)
            ++at;
        std::memcpy(at, from.Units(i), 2 * static_cast<size_t>(from.Length(i)));
        break;
    }
    default:
        break;
    }
}

} // namespace

TPackedRecord::TPackedRecord(const TRecord& values, int width)
{
    Build(values, width, nullptr, nullptr);
}

TPackedRecord::TPackedRecord(const TPackedRecord& base, const TRecord& values, const std::vector<unsigned char>& changed)
{
    // The new record is as wide as `values`; slots of a longer base beyond that are dropped.
    Build(values, static_cast<int>(values.size()), &base, &changed);
}

// Slots come from `values`, or, where `changed` says so, unchanged from `base`: copied
// as they are stored, without a round trip through a Variant.
void TPackedRecord::Build(const TRecord& values, int width, const TPackedRecord* base,
                          const std::vector<unsigned char>* changed)
{
    // The slot count is stored in two bytes, hence the upper bound. A negative width gives a
    // record of zero slots.
    const int n = std::clamp(width, 0, 0xFFFF);
    const int given = std::min(n, static_cast<int>(values.size()));
    const TView old{base ? base->block_ : nullptr};
    const int oldCount = base && base->block_ ? old.Count() : 0;
    // A slot past the end of the base is taken from `values` even when it is not marked as
    // changed. Without a base oldCount is 0, so this is false for every slot.
    const auto fromBase = [&](int i) {
        return i < oldCount && (!changed || i >= static_cast<int>(changed->size()) || !(*changed)[static_cast<size_t>(i)]);
    };
    // Rows are packed on every post: no heap work here for the usual widths.
    QVarLengthArray<QString, 32> texts(given);
    QVarLengthArray<QByteArray, 32> bytes(given);
    // Slots from given up to n keep this Null and take no value bytes.
    QVarLengthArray<TSlot, 64> kinds(n, TSlot::Null);
    for (int i = 0; i < given; ++i) {
        if (fromBase(i)) {
            // The entry in `values` is not looked at for a slot kept from the base.
            kinds[i] = old.Kind(i);
            continue;
        }
        const Variant& v = values[static_cast<size_t>(i)];
        if (v.Kind() == VariantKind::String)
            texts[i] = v.AsString();
        else if (v.Kind() == VariantKind::Bytes)
            bytes[i] = v.AsBytes();
        kinds[i] = KindFor(v, texts[i], bytes[i].size());
    }
    const auto length = [&](int i) -> qsizetype {
        if (i >= given)
            return 0;
        if (fromBase(i)) {
            const TSlot k = kinds[i];
            return k == TSlot::Latin1 || k == TSlot::Utf16 || k == TSlot::Bytes ? old.Length(i) : 0;
        }
        // At most one of the two is filled for a slot, so the larger size is the length; for
        // numbers both are 0.
        return std::max(texts[i].size(), bytes[i].size());
    };
    // Where each value goes, with two-byte offsets unless the block outgrows them.
    QVarLengthArray<quint32, 64> offsets(n);
    size_t offsetWidth = 2;
    size_t size = 0;
    // Runs at most twice. The wider table moves every value and can change the Utf16 padding, so
    // the second pass lays out everything again: for 100 slots the values start at 307 with
    // two-byte offsets and at 507 with four-byte ones.
    for (;;) {
        size = kKindsAt + static_cast<size_t>(n) * (1 + offsetWidth);
        for (int i = 0; i < n; ++i) {
            // Fits in 32 bits: at most 65535 slots of at most 512 bytes each, plus the header.
            offsets[i] = static_cast<quint32>(size);
            size += SizeAt(kinds[i], size, length(i));
        }
        if (offsetWidth == 4 || size <= 0xFFFF)
            break;
        offsetWidth = 4;
    }
    // Release gives this back with std::free, so it must come from malloc. Even zero slots take
    // the 7 header bytes, which keeps an empty record distinct from no record.
    auto* b = static_cast<unsigned char*>(std::malloc(size));
    if (!b)
        throw std::bad_alloc();
    const quint32 refs = 1;
    const quint16 count = static_cast<quint16>(n);
    std::memcpy(b, &refs, sizeof refs);
    std::memcpy(b + kCountAt, &count, sizeof count);
    b[kWidthAt] = static_cast<unsigned char>(offsetWidth);
    // Until a shared value is in place its slot reads as Null, so a failure frees only what exists.
    std::memset(b + kKindsAt, static_cast<int>(TSlot::Null), static_cast<size_t>(n));
    unsigned char* offs = b + kKindsAt + static_cast<size_t>(n);
    for (int i = 0; i < n; ++i) {
        if (offsetWidth == 2) {
            const quint16 o = static_cast<quint16>(offsets[i]);
            std::memcpy(offs + 2 * static_cast<size_t>(i), &o, sizeof o);
        } else {
            std::memcpy(offs + 4 * static_cast<size_t>(i), &offsets[i], sizeof(quint32));
        }
    }
    // Set before the guard, since Release works through block_. The destructor does not run for a
    // constructor that throws, so the guard is what frees a half-built block.
    block_ = b;
    TRestore failed([this] { Release(); });
    for (int i = 0; i < given; ++i) {
        const Variant& v = values[static_cast<size_t>(i)];
        const TSlot kind = kinds[i];
        unsigned char* at = b + offsets[i];
        // Writes as many bytes as the argument's type has, so the casts below must yield the sizes
        // SizeAt counted.
        const auto put = [&](const auto& value) { std::memcpy(at, &value, sizeof value); };
        if (fromBase(i)) {
            CopySlot(old, i, at, b);
            b[kKindsAt + static_cast<size_t>(i)] = static_cast<unsigned char>(kind);
            continue;
        }
        switch (kind) {
        case TSlot::Integer: put(static_cast<qint32>(v.AsInteger())); break;
        case TSlot::Int64: put(v.AsInt64()); break;
        case TSlot::Double: put(v.AsDouble()); break;
        case TSlot::DateTime: put(double(v.AsDateTime())); break;
        // The block owns this object from the moment the kind byte is set below.
        case TSlot::SharedText: put(new QString(texts[i])); break;
        case TSlot::SharedBytes: put(new QByteArray(bytes[i])); break;
        case TSlot::Latin1: {
            const QString& t = texts[i];
            *at++ = static_cast<unsigned char>(t.size());
            // KindFor let only units below 256 through to Latin1, so the narrowing loses nothing.
            for (qsizetype c = 0; c < t.size(); ++c)
                at[c] = static_cast<unsigned char>(t[c].unicode());
            break;
        }
        case TSlot::Utf16: {
            const QString& t = texts[i];
            *at++ = static_cast<unsigned char>(t.size());
            // The same padding rule as in SizeAt and TView::Units; change one and all must follow.
            if (static_cast<size_t>(at - b) & 1)
                ++at;
            std::memcpy(at, t.utf16(), 2 * static_cast<size_t>(t.size()));
            break;
        }
        case TSlot::Bytes: {
            const QByteArray& x = bytes[i];
            *at++ = static_cast<unsigned char>(x.size());
            if (!x.isEmpty())
                std::memcpy(at, x.constData(), static_cast<size_t>(x.size()));
            break;
        }
        default:
            break;
        }
        // Written after the value, so Release never takes an unfilled slot for a pointer.
        b[kKindsAt + static_cast<size_t>(i)] = static_cast<unsigned char>(kind);
    }
    // Everything is in place, so the guard's Release is called off.
    failed.Keep();
}

// Shares the block and raises its count; with no block there is nothing to count.
TPackedRecord::TPackedRecord(const TPackedRecord& other) noexcept : block_(other.block_)
{
    if (block_) {
        quint32 refs;
        std::memcpy(&refs, block_, sizeof refs);
        ++refs;
        std::memcpy(block_, &refs, sizeof refs);
    }
}

// The temporary takes the new block first and, after the swap, lets go of the old one when it is
// destroyed.
TPackedRecord& TPackedRecord::operator=(const TPackedRecord& other) noexcept
{
    if (this != &other) {
        TPackedRecord copy(other);
        std::swap(block_, copy.block_);
    }
    return *this;
}

// The guard against self-assignment matters: Release would otherwise drop the very block about to
// be taken over.
TPackedRecord& TPackedRecord::operator=(TPackedRecord&& other) noexcept
{
    if (this != &other) {
        Release();
        block_ = other.block_;
        other.block_ = nullptr;
    }
    return *this;
}

// Gives up this object's share of the block. block_ is cleared at once, so calling it again does
// nothing.
void TPackedRecord::Release() noexcept
{
    if (!block_)
        return;
    unsigned char* b = block_;
    block_ = nullptr;
    quint32 refs;
    std::memcpy(&refs, b, sizeof refs);
    // Other owners remain, so only the lowered count is written back.
    if (--refs > 0) {
        std::memcpy(b, &refs, sizeof refs);
        return;
    }
    // The owned strings go before the block, because their pointers and kinds are stored inside
    // it.
    const TView v{b};
    for (int i = 0; i < v.Count(); ++i) {
        if (v.Kind(i) == TSlot::SharedText)
            delete v.Shared(i);
        else if (v.Kind(i) == TSlot::SharedBytes)
            delete v.SharedBytes(i);
    }
    std::free(b);
}

int TPackedRecord::Count() const
{
    return block_ ? TView{block_}.Count() : 0;
}

// Rebuilds the Variant from the kind and the bytes. Inline texts and bytes are copied out, so the
// result does not depend on the block staying alive.
Variant TPackedRecord::At(int slot) const
{
    if (!block_ || slot < 0 || slot >= Count())
        return Variant::Null();
    const TView v{block_};
    switch (v.Kind(slot)) {
    // Empty and Null come back as different values, although IsNullOrEmptyAt and Compare treat
    // them alike.
    case TSlot::Empty: return Variant();
    case TSlot::Null: return Variant::Null();
    case TSlot::False: return Variant(false);
    case TSlot::True: return Variant(true);
    case TSlot::Integer: return Variant(static_cast<int>(v.Get<qint32>(slot)));
    case TSlot::Int64: return Variant(v.Whole(slot));
    case TSlot::Double: return Variant(v.Get<double>(slot));
    case TSlot::DateTime: return Variant::FromDateTime(v.Get<double>(slot));
    case TSlot::Latin1: return Variant(QString::fromLatin1(reinterpret_cast<const char*>(v.Units(slot)), v.Length(slot)));
    case TSlot::Utf16: return Variant(QString(reinterpret_cast<const QChar*>(v.Units(slot)), v.Length(slot)));
    case TSlot::Bytes: return Variant(QByteArray(reinterpret_cast<const char*>(v.Units(slot)), v.Length(slot)));
    case TSlot::SharedText: return Variant(*v.Shared(slot));
    case TSlot::SharedBytes: return Variant(*v.SharedBytes(slot));
    }
    return Variant::Null();
}

// On false `out` keeps what it held, here and in the three getters below.
bool TPackedRecord::WholeAt(int slot, qint64& out) const
{
    if (!block_ || slot < 0 || slot >= Count())
        return false;
    const TView v{block_};
    if (!IsWhole(v.Kind(slot)))
        return false;
    out = v.Whole(slot);
    return true;
}

// Matches the stored kind exactly: a whole number gives false here rather than being converted.
bool TPackedRecord::DoubleAt(int slot, double& out) const
{
    if (!block_ || slot < 0 || slot >= Count() || TView{block_}.Kind(slot) != TSlot::Double)
        return false;
    out = TView{block_}.Get<double>(slot);
    return true;
}

bool TPackedRecord::DateTimeAt(int slot, double& out) const
{
    if (!block_ || slot < 0 || slot >= Count() || TView{block_}.Kind(slot) != TSlot::DateTime)
        return false;
    out = TView{block_}.Get<double>(slot);
    return true;
}

bool TPackedRecord::TextAt(int slot, QString& out) const
{
    if (!block_ || slot < 0 || slot >= Count())
        return false;
    const TView v{block_};
    switch (v.Kind(slot)) {
    case TSlot::Latin1: out = QString::fromLatin1(reinterpret_cast<const char*>(v.Units(slot)), v.Length(slot)); return true;
    case TSlot::Utf16: out = QString(reinterpret_cast<const QChar*>(v.Units(slot)), v.Length(slot)); return true;
    case TSlot::SharedText: out = *v.Shared(slot); return true;
    default: return false;
    }
}

// No record and a slot out of range count as null. An empty text does not: it is a Latin1 slot of
// length 0.
bool TPackedRecord::IsNullOrEmptyAt(int slot) const
{
    if (!block_ || slot < 0 || slot >= Count())
        return true;
    const TSlot k = TView{block_}.Kind(slot);
    return k == TSlot::Empty || k == TSlot::Null;
}

TRecord TPackedRecord::Unpack(int width) const
{
    TRecord out;
    UnpackInto(out, width);
    return out;
}

void TPackedRecord::UnpackInto(TRecord& out, int width) const
{
    // With no record and a negative width n is 0, so `out` ends up empty.
    const int n = width < 0 ? Count() : width;
    out.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        out[static_cast<size_t>(i)] = At(i);
}

int TPackedRecord::Compare(int slot, const TPackedRecord& other, bool caseInsensitive) const
{
    // Null sorts before any value and equals another null. This test also covers missing blocks
    // and slots out of range, so the views below are used only on slots that exist.
    const bool an = IsNullOrEmptyAt(slot);
    const bool bn = other.IsNullOrEmptyAt(slot);
    if (an || bn)
        return an && bn ? 0 : (an ? -1 : 1);
    const TView a{block_};
    const TView b{other.block_};
    const TSlot ka = a.Kind(slot);
    const TSlot kb = b.Kind(slot);
    // Compared as 64-bit integers, so large neighbouring values are not rounded into equality.
    if (IsWhole(ka) && IsWhole(kb))
        return Order(a.Whole(slot), b.Whole(slot));
    // A mixed pair meets as doubles: Integer 2 against Double 2.5 gives -1.
    if (IsNumber(ka) && IsNumber(kb))
        return Order(a.Number(slot), b.Number(slot));
    if (IsText(ka) && IsText(kb)) {
        const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        // The nested calls give each side its own view type, so a Latin1 text can be compared with
        // a UTF-16 one without converting either to a QString.
        const int c = a.WithText(slot, [&](auto x) { return b.WithText(slot, [&](auto y) { return x.compare(y, cs); }); });
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // What is left, such as Booleans, byte strings and pairs of unlike kinds, goes through
    // Variants.
    return CompareValues(At(slot), other.At(slot), caseInsensitive);
}

int TPackedRecord::Compare(int slot, const Variant& other, bool caseInsensitive) const
{
    const bool an = IsNullOrEmptyAt(slot);
    const bool bn = other.IsNullOrEmpty();
    if (an || bn)
        return an && bn ? 0 : (an ? -1 : 1);
    const TView a{block_};
    const TSlot ka = a.Kind(slot);
    const VariantKind kb = other.Kind();
    // Only whole numbers and texts have a short way here; doubles and dates go to CompareValues at
    // the end.
    if (IsWhole(ka) && (kb == VariantKind::Integer || kb == VariantKind::Int64))
        return Order(a.Whole(slot), other.AsInt64());
    if (IsText(ka) && kb == VariantKind::String) {
        const QString s = other.AsString();
        const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        const int c = a.WithText(slot, [&](auto x) { return x.compare(QStringView(s), cs); });
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return CompareValues(At(slot), other, caseInsensitive);
}
