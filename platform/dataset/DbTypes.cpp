// Value ordering shared by indexes, key searches, locate and expressions.
#include "platform/dataset/DbTypes.h"
#include "platform/rtl/FormatSettings.h"

#include <cstring>

// Ranks two Variants of possibly different kinds as -1, 0 or 1. CompareValues tries its rules in a
// fixed order: nulls first, then numbers and dates, a text against a number, byte arrays, and
// plain text for whatever remains. The helpers before it sort the kinds and convert texts, and
// none of them keeps state. Abort stands apart from this and throws EAbort to abandon the
// operation under way.
void Abort()
{
    throw EAbort(QStringLiteral("Operation aborted"));
}

namespace {

bool IsOrdinal(const Variant& v)
{
    switch (v.Kind()) {
    case VariantKind::Boolean:
    case VariantKind::Integer:
    case VariantKind::Int64:
    case VariantKind::Double:
    case VariantKind::DateTime:
        return true;
    default:
        return false;
    }
}

// Booleans count as whole here, so TRUE against 1 is settled in qint64 and comes out equal.
bool IsWhole(const Variant& v)
{
    return v.Kind() == VariantKind::Integer || v.Kind() == VariantKind::Int64 || v.Kind() == VariantKind::Boolean;
}

double AsNumber(const Variant& v)
{
    if (v.Kind() == VariantKind::Boolean)
        return v.AsBoolean() ? 1.0 : 0.0;
    return v.AsDouble();
}

template <class T>
int Order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// A text against a number or a date: the text converted when it converts.
bool TextAsOrdinal(const Variant& text, const Variant& other, double& out)
{
    const QString s = text.AsString().trimmed();
    if (other.Kind() == VariantKind::DateTime) {
        TDateTime d = 0;
        if (TryStrToDateTime(s, d)) {
            out = d;
            return true;
        }
        return false;
    }
    // Just these two words convert; a text such as '1' against a Boolean is left to the text
    // comparison.
    if (other.Kind() == VariantKind::Boolean) {
        if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) { out = 1; return true; }
        if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) { out = 0; return true; }
        return false;
    }
    double d = 0;
    if (TryStrToFloat(s, d)) {
        out = d;
        return true;
    }
    bool ok = false;
    d = s.toDouble(&ok); // program text writes numbers with a point
    if (ok)
        out = d;
    return ok;
}

} // namespace

int CompareValues(const Variant& a, const Variant& b, bool caseInsensitive)
{
    const bool an = a.IsNullOrEmpty();
    const bool bn = b.IsNullOrEmpty();
    if (an || bn)
        return an && bn ? 0 : (an ? -1 : 1);
    if (IsOrdinal(a) && IsOrdinal(b)) {
        // Whole numbers stay in qint64 because a double blurs neighbours above 2^53:
        // 9007199254740993 and 9007199254740992 would tie.
        if (IsWhole(a) && IsWhole(b))
            return Order(a.Kind() == VariantKind::Boolean ? qint64(a.AsBoolean()) : a.AsInt64(),
                         b.Kind() == VariantKind::Boolean ? qint64(b.AsBoolean()) : b.AsInt64());
        return Order(AsNumber(a), AsNumber(b));
    }
    // A text that does not convert falls through to the text comparison at the end, so 'abc'
    // against 5 compares two texts.
    if (a.Kind() == VariantKind::String && IsOrdinal(b)) {
        double d = 0;
        if (TextAsOrdinal(a, b, d))
            return Order(d, AsNumber(b));
    } else if (b.Kind() == VariantKind::String && IsOrdinal(a)) {
        double d = 0;
        if (TextAsOrdinal(b, a, d))
            return Order(AsNumber(a), d);
    }
    if (a.Kind() == VariantKind::Bytes && b.Kind() == VariantKind::Bytes) {
        const QByteArray x = a.AsBytes();
        const QByteArray y = b.AsBytes();
        const int n = static_cast<int>(std::min(x.size(), y.size()));
        const int c = n ? std::memcmp(x.constData(), y.constData(), static_cast<size_t>(n)) : 0;
        // After an equal prefix the shorter array comes first: 01 02 sorts before 01 02 00.
        return c != 0 ? (c < 0 ? -1 : 1) : Order(x.size(), y.size());
    }
    const int c = a.AsString().compare(b.AsString(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
