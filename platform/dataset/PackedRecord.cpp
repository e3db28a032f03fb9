// Layout of a block: a use count, the slot count, one kind byte per slot, then eight
// bytes per slot (a number, or where a text lies in the tail, or a shared long value),
// then the short texts and bytes themselves: Latin-1 when every character fits, UTF-16
// otherwise, so a text comes back exactly as it went in.
#include "platform/dataset/PackedRecord.h"

#include "platform/dataset/Restore.h"

#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

enum class TSlot : unsigned char {
    Empty, Null, False, True, Integer, Int64, Double, DateTime,
    Latin1, Utf16, Bytes, SharedText, SharedBytes
};

// Longer texts and byte strings stay in their own shared buffer: no copy on each post.
constexpr qsizetype kInlineLimit = 255;

constexpr size_t kCountAt = 4;
constexpr size_t kKindsAt = 6;

size_t PayloadAt(int count)
{
    return (kKindsAt + static_cast<size_t>(count) + 7) & ~size_t(7);
}

struct TSpan
{
    quint32 Offset;
    quint32 Length;
};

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

bool IsNumber(TSlot k)
{
    return IsWhole(k) || k == TSlot::Double || k == TSlot::DateTime;
}

template <class T>
int Order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Read access to one block.
struct TView
{
    const unsigned char* b;

    int Count() const
    {
        quint16 n;
        std::memcpy(&n, b + kCountAt, sizeof n);
        return n;
    }
    TSlot Kind(int slot) const { return static_cast<TSlot>(b[kKindsAt + static_cast<size_t>(slot)]); }
    const unsigned char* Payload(int slot) const { return b + PayloadAt(Count()) + 8 * static_cast<size_t>(slot); }
    template <class T>
    T Get(int slot) const
    {
        T v;
        std::memcpy(&v, Payload(slot), sizeof v);
        return v;
    }
    TSpan Span(int slot) const { return Get<TSpan>(slot); }
    const QString* Shared(int slot) const { return Get<const QString*>(slot); }
    const QByteArray* SharedBytes(int slot) const { return Get<const QByteArray*>(slot); }
    qint64 Whole(int slot) const { return Get<qint64>(slot); }
    double Number(int slot) const
    {
        return IsWhole(Kind(slot)) ? static_cast<double>(Get<qint64>(slot)) : Get<double>(slot);
    }
    // Calls f with a QStringView or a QLatin1StringView of a text slot.
    template <class F>
    int WithText(int slot, F&& f) const
    {
        switch (Kind(slot)) {
        case TSlot::Latin1: {
            const TSpan s = Span(slot);
            return f(QLatin1String(reinterpret_cast<const char*>(b + s.Offset), static_cast<qsizetype>(s.Length)));
        }
        case TSlot::Utf16: {
            const TSpan s = Span(slot);
            return f(QStringView(reinterpret_cast<const char16_t*>(b + s.Offset), static_cast<qsizetype>(s.Length)));
        }
        default:
            return f(QStringView(*Shared(slot)));
        }
    }
};

} // namespace

TPackedRecord::TPackedRecord(const TRecord& values, int width)
{
    const int n = std::max(width, 0);
    // Sizes first: kinds, payload, and the tail of short texts and bytes.
    std::vector<QString> texts(static_cast<size_t>(n));
    size_t tail = 0;
    for (int i = 0; i < n && i < static_cast<int>(values.size()); ++i) {
        const Variant& v = values[static_cast<size_t>(i)];
        if (v.Kind() == VariantKind::String) {
            QString& s = texts[static_cast<size_t>(i)] = v.AsString();
            if (s.size() <= kInlineLimit)
                tail = FitsLatin1(s) ? tail + static_cast<size_t>(s.size())
                                     : ((tail + 1) & ~size_t(1)) + 2 * static_cast<size_t>(s.size());
        } else if (v.Kind() == VariantKind::Bytes) {
            const qsizetype len = v.AsBytes().size();
            if (len <= kInlineLimit)
                tail += static_cast<size_t>(len);
        }
    }
    const size_t payload = PayloadAt(n);
    const size_t size = payload + 8 * static_cast<size_t>(n) + tail;
    auto* b = static_cast<unsigned char*>(std::malloc(size));
    if (!b)
        throw std::bad_alloc();
    const quint32 refs = 1;
    const quint16 count = static_cast<quint16>(n);
    std::memcpy(b, &refs, sizeof refs);
    std::memcpy(b + kCountAt, &count, sizeof count);
    std::memset(b + payload, 0, 8 * static_cast<size_t>(n));
    size_t at = payload + 8 * static_cast<size_t>(n);
    const auto put = [&](int i, TSlot kind, const auto& value) {
        b[kKindsAt + static_cast<size_t>(i)] = static_cast<unsigned char>(kind);
        std::memcpy(b + payload + 8 * static_cast<size_t>(i), &value, sizeof value);
    };
    // Until every slot holds a kind, a failure must not see shared pointers to free.
    for (int i = 0; i < n; ++i)
        b[kKindsAt + static_cast<size_t>(i)] = static_cast<unsigned char>(TSlot::Null);
    block_ = b;
    TRestore failed([this] { Release(); });
    for (int i = 0; i < n && i < static_cast<int>(values.size()); ++i) {
        const Variant& v = values[static_cast<size_t>(i)];
        switch (v.Kind()) {
        case VariantKind::Empty: put(i, TSlot::Empty, qint64(0)); break;
        case VariantKind::Null: break;
        case VariantKind::Boolean: put(i, v.AsBoolean() ? TSlot::True : TSlot::False, qint64(0)); break;
        case VariantKind::Integer: put(i, TSlot::Integer, v.AsInt64()); break;
        case VariantKind::Int64: put(i, TSlot::Int64, v.AsInt64()); break;
        case VariantKind::Double: put(i, TSlot::Double, v.AsDouble()); break;
        case VariantKind::DateTime: put(i, TSlot::DateTime, double(v.AsDateTime())); break;
        case VariantKind::String: {
            const QString& s = texts[static_cast<size_t>(i)];
            if (s.size() > kInlineLimit) {
                put(i, TSlot::SharedText, new QString(s));
            } else if (FitsLatin1(s)) {
                char* out = reinterpret_cast<char*>(b + at);
                for (qsizetype c = 0; c < s.size(); ++c)
                    out[c] = static_cast<char>(s[c].unicode());
                put(i, TSlot::Latin1, TSpan{static_cast<quint32>(at), static_cast<quint32>(s.size())});
                at += static_cast<size_t>(s.size());
            } else {
                at = (at + 1) & ~size_t(1);
                std::memcpy(b + at, s.utf16(), 2 * static_cast<size_t>(s.size()));
                put(i, TSlot::Utf16, TSpan{static_cast<quint32>(at), static_cast<quint32>(s.size())});
                at += 2 * static_cast<size_t>(s.size());
            }
            break;
        }
        case VariantKind::Bytes: {
            const QByteArray bytes = v.AsBytes();
            if (bytes.size() > kInlineLimit) {
                put(i, TSlot::SharedBytes, new QByteArray(bytes));
            } else {
                if (!bytes.isEmpty())
                    std::memcpy(b + at, bytes.constData(), static_cast<size_t>(bytes.size()));
                put(i, TSlot::Bytes, TSpan{static_cast<quint32>(at), static_cast<quint32>(bytes.size())});
                at += static_cast<size_t>(bytes.size());
            }
            break;
        }
        }
    }
    failed.Keep();
}

TPackedRecord::TPackedRecord(const TPackedRecord& other) noexcept : block_(other.block_)
{
    if (block_) {
        quint32 refs;
        std::memcpy(&refs, block_, sizeof refs);
        ++refs;
        std::memcpy(block_, &refs, sizeof refs);
    }
}

TPackedRecord& TPackedRecord::operator=(const TPackedRecord& other) noexcept
{
    if (this != &other) {
        TPackedRecord copy(other);
        std::swap(block_, copy.block_);
    }
    return *this;
}

TPackedRecord& TPackedRecord::operator=(TPackedRecord&& other) noexcept
{
    if (this != &other) {
        Release();
        block_ = other.block_;
        other.block_ = nullptr;
    }
    return *this;
}

void TPackedRecord::Release() noexcept
{
    if (!block_)
        return;
    unsigned char* b = block_;
    block_ = nullptr;
    quint32 refs;
    std::memcpy(&refs, b, sizeof refs);
    if (--refs > 0) {
        std::memcpy(b, &refs, sizeof refs);
        return;
    }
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

Variant TPackedRecord::At(int slot) const
{
    if (!block_ || slot < 0 || slot >= Count())
        return Variant::Null();
    const TView v{block_};
    switch (v.Kind(slot)) {
    case TSlot::Empty: return Variant();
    case TSlot::Null: return Variant::Null();
    case TSlot::False: return Variant(false);
    case TSlot::True: return Variant(true);
    case TSlot::Integer: return Variant(static_cast<int>(v.Whole(slot)));
    case TSlot::Int64: return Variant(v.Whole(slot));
    case TSlot::Double: return Variant(v.Get<double>(slot));
    case TSlot::DateTime: return Variant::FromDateTime(v.Get<double>(slot));
    case TSlot::Latin1: {
        const TSpan s = v.Span(slot);
        return Variant(QString::fromLatin1(reinterpret_cast<const char*>(block_ + s.Offset), static_cast<qsizetype>(s.Length)));
    }
    case TSlot::Utf16: {
        const TSpan s = v.Span(slot);
        return Variant(QString(reinterpret_cast<const QChar*>(block_ + s.Offset), static_cast<qsizetype>(s.Length)));
    }
    case TSlot::Bytes: {
        const TSpan s = v.Span(slot);
        return Variant(QByteArray(reinterpret_cast<const char*>(block_ + s.Offset), static_cast<qsizetype>(s.Length)));
    }
    case TSlot::SharedText: return Variant(*v.Shared(slot));
    case TSlot::SharedBytes: return Variant(*v.SharedBytes(slot));
    }
    return Variant::Null();
}

bool TPackedRecord::IsNullOrEmptyAt(int slot) const
{
    if (!block_ || slot < 0 || slot >= Count())
        return true;
    const TSlot k = TView{block_}.Kind(slot);
    return k == TSlot::Empty || k == TSlot::Null;
}

TRecord TPackedRecord::Unpack(int width) const
{
    const int n = width < 0 ? Count() : width;
    TRecord out;
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        out.push_back(At(i));
    return out;
}

int TPackedRecord::Compare(int slot, const TPackedRecord& other, bool caseInsensitive) const
{
    const bool an = IsNullOrEmptyAt(slot);
    const bool bn = other.IsNullOrEmptyAt(slot);
    if (an || bn)
        return an && bn ? 0 : (an ? -1 : 1);
    const TView a{block_};
    const TView b{other.block_};
    const TSlot ka = a.Kind(slot);
    const TSlot kb = b.Kind(slot);
    if (IsWhole(ka) && IsWhole(kb))
        return Order(a.Whole(slot), b.Whole(slot));
    if (IsNumber(ka) && IsNumber(kb))
        return Order(a.Number(slot), b.Number(slot));
    if (IsText(ka) && IsText(kb)) {
        const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        const int c = a.WithText(slot, [&](auto x) { return b.WithText(slot, [&](auto y) { return x.compare(y, cs); }); });
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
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
