// Dataset transport text: table document -> zlib -> Base64 in a JSON envelope -> MIME Base64.
#include "messaging/UProtMsg.h"
#include "platform/dataset/DataSet.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTime>
#include <zlib.h>

namespace {

// ConvertToString writes this tag into the dataset item and ParseTransport compares it exactly, so
// after a change every text carrying the old tag is refused.
const QString kFormat = QStringLiteral("ZEQDS/1");
constexpr qsizetype kMaxInflated = qsizetype(1) << 30; // a transport never carries a gigabyte

// Every complaint about unreadable input goes through here and gets the same prefix. Because it is
// marked noreturn, callers need no return statement or fallback value after it.
[[noreturn]] void Fail(const QString& why)
{
    throw Exception(QStringLiteral("Invalid dataset transport text: %1").arg(why));
}

QByteArray Deflate(const QByteArray& in)
{
    // compressBound gives the worst-case compressed size, so one compress2 call is enough. outLen
    // goes in as the buffer's capacity and comes back as the length really written, which the
    // resize below relies on.
    uLongf outLen = compressBound(static_cast<uLong>(in.size()));
    QByteArray out(static_cast<qsizetype>(outLen), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &outLen, reinterpret_cast<const Bytef*>(in.constData()),
                  static_cast<uLong>(in.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw Exception(QStringLiteral("Could not compress the dataset"));
    out.resize(static_cast<qsizetype>(outLen));
    return out;
}

QByteArray Inflate(const QByteArray& in)
{
    // The zeroed structure leaves the allocator pointers null, which makes zlib use its own
    // default allocator.
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        Fail(QStringLiteral("zlib unavailable"));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    zs.avail_in = static_cast<uInt>(in.size());
    QByteArray out;
    char chunk[65536];
    int rc = Z_OK;
    // The unpacked size is not stored anywhere, so output is collected in 64 KiB pieces until zlib
    // itself reports the end of the stream.
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            // Fail throws, so each failing branch has to release the zlib state first.
            inflateEnd(&zs);
            Fail(QStringLiteral("damaged compressed data"));
        }
        const qsizetype produced = static_cast<qsizetype>(sizeof chunk - zs.avail_out);
        // inflate can use up the last input bytes, produce nothing and still return Z_OK, which
        // means the stream stopped early. A stream cut after it has produced output instead makes
        // the next call return an error, and the check above reports that as damaged data.
        if (produced == 0 && rc != Z_STREAM_END && zs.avail_in == 0) {
            inflateEnd(&zs);
            Fail(QStringLiteral("truncated compressed data"));
        }
        // Tested before the append, so the buffer never grows beyond the limit however strongly a
        // small input expands. Exactly kMaxInflated bytes still pass.
        if (out.size() + produced > kMaxInflated) {
            inflateEnd(&zs);
            Fail(QStringLiteral("dataset too large"));
        }
        out.append(chunk, produced);
    }
    inflateEnd(&zs);
    return out;
}

QByteArray MimeBase64(const QByteArray& data)
{
    const QByteArray b64 = data.toBase64();
    QByteArray r;
    // Room for a CRLF per full line, plus one spare. 200 Base64 characters become lines of 76, 76
    // and 48 with two breaks: 204 characters, with 206 reserved.
    r.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76) {
        // The break goes before each line except the first, so the text does not end in a CRLF.
        if (i > 0)
            r += "\r\n";
        r += b64.mid(i, 76);
    }
    return r;
}

// Line breaks, spaces and tabs are removed first, because the strict decoding below aborts on any
// character outside the Base64 alphabet. The what argument only names the failing layer in the
// message.
QByteArray DecodeBase64(QByteArrayView text, const QString& what)
{
    QByteArray clean;
    clean.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t')
            clean += c;
    // Text whose closing '=' padding was left off is refused here. Empty text passes and decodes
    // to no bytes, so the caller has to reject it.
    if (clean.size() % 4 != 0)
        Fail(QStringLiteral("bad Base64 length in %1").arg(what));
    auto res = QByteArray::fromBase64Encoding(clean, QByteArray::AbortOnBase64DecodingErrors);
    if (!res)
        Fail(QStringLiteral("bad Base64 in %1").arg(what));
    return *res;
}

// Builds fixed-width, zero-padded text that ParseDateText can read back, such as
// 2024-03-05T07:08:09.010. With only one part requested, the 'T' is left out too.
QString DateText(TDateTime v, bool date, bool time)
{
    int y, m, d, h, n, s, ms;
    DecodeDate(v, y, m, d);
    DecodeTime(v, h, n, s, ms);
    QString r;
    if (date)
        r = QStringLiteral("%1-%2-%3").arg(y, 4, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')).arg(d, 2, 10, QLatin1Char('0'));
    if (date && time)
        r += u'T';
    if (time)
        r += QStringLiteral("%1:%2:%3.%4").arg(h, 2, 10, QLatin1Char('0')).arg(n, 2, 10, QLatin1Char('0'))
                 .arg(s, 2, 10, QLatin1Char('0')).arg(ms, 3, 10, QLatin1Char('0'));
    return r;
}

// Reads what DateText writes; the type decides which parts must be present. out is assigned only
// on success.
bool ParseDateText(const QString& text, TFieldType type, TDateTime& out)
{
    QString datePart, timePart;
    if (type == ftDate) {
        datePart = text;
    } else if (type == ftTime) {
        timePart = text;
    } else {
        const qsizetype t = text.indexOf(u'T');
        if (t < 0)
            return false;
        datePart = text.left(t);
        timePart = text.mid(t + 1);
    }
    // A part the type does not have keeps its null string, skips its block below and counts as 0.
    TDateTime d = 0, tm = 0;
    if (!datePart.isNull()) {
        const QDate qd = QDate::fromString(datePart, QStringLiteral("yyyy-MM-dd"));
        if (!qd.isValid() || !TryEncodeDate(qd.year(), qd.month(), qd.day(), d))
            return false;
    }
    if (!timePart.isNull()) {
        const QTime qt = QTime::fromString(timePart, QStringLiteral("HH:mm:ss.zzz"));
        if (!qt.isValid() || !TryEncodeTime(qt.hour(), qt.minute(), qt.second(), qt.msec(), tm))
            return false;
    }
    // In a TDateTime the fraction is the time of day even when the day number is negative, so it
    // has to move away from zero. Day -2 at 06:00 is -2.25; plain addition would give -1.75, which
    // is day -1 at 18:00.
    out = d < 0 ? d - tm : d + tm;
    return true;
}

// FromJson has to accept the same JSON kind for each type, so change the two together. Single
// types such as ftLargeint, ftDate and ftTime are tested before the group predicates, so they get
// their own form whatever the group covers.
QJsonValue ToJson(const Variant& v, TFieldType type)
{
    if (v.IsNullOrEmpty())
        return QJsonValue(QJsonValue::Null);
    if (IsTextFieldType(type))
        return v.AsString();
    // Sent as a string because many JSON readers hold numbers as doubles, which are exact only up
    // to 2^53: 9007199254740993 would come back as 9007199254740992.
    if (type == ftLargeint)
        return QString::number(v.AsInt64());
    if (IsIntegerFieldType(type))
        return static_cast<qint64>(v.AsInt64());
    if (IsFloatFieldType(type))
        return v.AsDouble();
    if (type == ftBoolean)
        return v.AsBoolean();
    if (type == ftDate)
        return DateText(v.AsDateTime(), true, false);
    if (type == ftTime)
        return DateText(v.AsDateTime(), false, true);
    if (IsDateTimeFieldType(type))
        return DateText(v.AsDateTime(), true, true);
    if (IsBinaryFieldType(type))
        return QString::fromLatin1(v.AsBytes().toBase64());
    return v.AsString();
}

Variant FromJson(const QJsonValue& j, TFieldType type, int row, const QString& field)
{
    // Declared to return a Variant only so that it fits into the conditional expressions below; it
    // always throws. The row index counts from 0 and is reported from 1.
    auto bad = [&]() -> Variant {
        Fail(QStringLiteral("row %1, field '%2': value of the wrong kind").arg(row + 1).arg(field));
    };
    // Null is accepted for every type, ahead of the kind checks; whether the field is required is
    // not looked at here.
    if (j.isNull())
        return Variant::Null();
    if (IsTextFieldType(type))
        return j.isString() ? Variant(j.toString()) : bad();
    if (type == ftLargeint) {
        bool ok = false;
        // ok stays false when the value is not a string, and toLongLong clears it for malformed or
        // overflowing digits, so one test covers all these cases.
        const qint64 n = j.isString() ? j.toString().toLongLong(&ok, 10) : 0;
        return ok ? Variant(n) : bad();
    }
    if (IsIntegerFieldType(type)) {
        if (!j.isDouble())
            return bad();
        const double d = j.toDouble();
        // Only whole numbers that fit a signed or an unsigned 32-bit integer pass: 2.5 and
        // 4294967296 are refused.
        if (d != std::floor(d) || d < -2147483648.0 || d > 4294967295.0)
            return bad();
        // Values above the int range are kept as 64-bit, since casting them to int would overflow:
        // 3000000000 becomes a qint64, 2147483647 stays an int.
        return (d > 2147483647.0) ? Variant(static_cast<qint64>(d)) : Variant(static_cast<int>(d));
    }
    if (IsFloatFieldType(type))
        return j.isDouble() ? Variant(j.toDouble()) : bad();
    if (type == ftBoolean)
        return j.isBool() ? Variant(j.toBool()) : bad();
    if (IsDateTimeFieldType(type)) {
        TDateTime d = 0;
        if (!j.isString() || !ParseDateText(j.toString(), type, d))
            return bad();
        return Variant::FromDateTime(d);
    }
    if (IsBinaryFieldType(type)) {
        if (!j.isString())
            return bad();
        auto res = QByteArray::fromBase64Encoding(j.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return res ? Variant(*res) : bad();
    }
    return bad();
}

// The fully checked content of a transport text. Each row holds exactly defs.Count() values, in
// the order of defs.
struct Table
{
    TFieldDefs defs;
    std::vector<std::vector<Variant>> rows;
};

// Unwraps the layers one by one and throws at the first that does not fit, so a returned Table is
// complete. Only the first entry of the datasets list is read.
Table ParseTransport(const QString& text)
{
    const QByteArray envelopeText = DecodeBase64(text.toLatin1(), QStringLiteral("the transport text"));
    QJsonParseError err{};
    const QJsonDocument env = QJsonDocument::fromJson(envelopeText, &err);
    if (err.error != QJsonParseError::NoError || !env.isObject())
        Fail(QStringLiteral("the envelope is not a JSON object"));
    const QJsonValue list = env.object().value(QStringLiteral("datasets"));
    if (!list.isArray() || list.toArray().isEmpty() || !list.toArray().at(0).isObject())
        Fail(QStringLiteral("the envelope holds no dataset"));
    const QJsonObject item = list.toArray().at(0).toObject();
    if (item.value(QStringLiteral("format")).toString() != kFormat)
        Fail(QStringLiteral("unknown format '%1'").arg(item.value(QStringLiteral("format")).toString()));
    if (!item.value(QStringLiteral("data")).isString())
        Fail(QStringLiteral("the dataset has no data"));
    const QByteArray zipped = DecodeBase64(item.value(QStringLiteral("data")).toString().toLatin1(), QStringLiteral("the dataset data"));
    const QJsonDocument doc = QJsonDocument::fromJson(Inflate(zipped), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        Fail(QStringLiteral("the table is not a JSON object"));
    const QJsonObject tableObj = doc.object();
    const QJsonValue fields = tableObj.value(QStringLiteral("fields"));
    const QJsonValue rows = tableObj.value(QStringLiteral("rows"));
    if (!fields.isArray() || !rows.isArray())
        Fail(QStringLiteral("the table lacks fields or rows"));

    Table t;
    for (const QJsonValue& f : fields.toArray()) {
        // An entry that is not an object turns into an empty one here, and the name check below
        // then refuses it.
        const QJsonObject fo = f.toObject();
        TFieldType type = ftUnknown;
        const QString name = fo.value(QStringLiteral("name")).toString();
        if (name.isEmpty())
            Fail(QStringLiteral("a field has no name"));
        if (!FieldTypeFromName(fo.value(QStringLiteral("type")).toString(), type))
            Fail(QStringLiteral("field '%1' has an unknown type").arg(name));
        // A missing size counts as 0. The upper bound keeps the later cast to int in range.
        const double size = fo.value(QStringLiteral("size")).toDouble(0);
        if (size < 0 || size > 1e9)
            Fail(QStringLiteral("field '%1' has a bad size").arg(name));
        try {
            t.defs.Add(name, type, static_cast<int>(size), fo.value(QStringLiteral("required")).toBool(false));
        } catch (const Exception& e) {
            // Rethrown through Fail so that a definition refused by Add is reported as bad
            // transport text.
            Fail(e.Message());
        }
    }
    const QJsonArray rowArray = rows.toArray();
    t.rows.reserve(static_cast<size_t>(rowArray.size()));
    const int fieldCount = t.defs.Count();
    for (int r = 0; r < rowArray.size(); ++r) {
        const QJsonValue rv = rowArray.at(r);
        // The exact count lets the loop below index the row and the definitions with the same c.
        if (!rv.isArray() || rv.toArray().size() != fieldCount)
            Fail(QStringLiteral("row %1 does not have %2 values").arg(r + 1).arg(fieldCount));
        const QJsonArray ra = rv.toArray();
        std::vector<Variant> values;
        values.reserve(static_cast<size_t>(fieldCount));
        for (int c = 0; c < fieldCount; ++c)
            values.push_back(FromJson(ra.at(c), t.defs[c].DataType, r, t.defs[c].Name));
        t.rows.push_back(std::move(values));
    }
    return t;
}

} // namespace

// A dataset that is not active still gives a valid text: its field definitions with an empty row
// list.
QString TZEQFDTransport::ConvertToString(TDataSet* ADataSet)
{
    if (!ADataSet)
        throw Exception(QStringLiteral("No dataset to convert"));
    QJsonArray fields;
    const TFieldDefs& defs = ADataSet->FieldDefs();
    for (int i = 0; i < defs.Count(); ++i) {
        QJsonObject f;
        f.insert(QStringLiteral("name"), defs[i].Name);
        f.insert(QStringLiteral("type"), FieldTypeName(defs[i].DataType));
        f.insert(QStringLiteral("size"), defs[i].Size);
        // Written only when true; the reader takes a missing entry as false.
        if (defs[i].Required)
            f.insert(QStringLiteral("required"), true);
        fields.append(f);
    }
    QJsonArray rows;
    if (ADataSet->Active()) {
        // The walk moves the dataset's own cursor, so the position is remembered and restored
        // afterwards by stepping from the first record. With keep at 3 that takes two Next calls;
        // with 0 or 1 the cursor stays on the first.
        const int keep = ADataSet->RecNo();
        ADataSet->First();
        while (!ADataSet->Eof()) {
            QJsonArray row;
            for (int c = 0; c < ADataSet->FieldCount(); ++c)
                row.append(ToJson(ADataSet->Fields(c)->Value(), ADataSet->Fields(c)->DataType()));
            rows.append(row);
            ADataSet->Next();
        }
        ADataSet->First();
        for (int i = 1; i < keep; ++i)
            ADataSet->Next();
    }
    QJsonObject table;
    table.insert(QStringLiteral("fields"), fields);
    table.insert(QStringLiteral("rows"), rows);
    const QByteArray zipped = Deflate(QJsonDocument(table).toJson(QJsonDocument::Compact));

    QJsonObject item;
    item.insert(QStringLiteral("name"), QString());
    item.insert(QStringLiteral("format"), kFormat);
    // The inner Base64 stays unbroken; only the finished envelope is split into lines.
    item.insert(QStringLiteral("data"), QString::fromLatin1(zipped.toBase64()));
    QJsonObject envelope;
    envelope.insert(QStringLiteral("datasets"), QJsonArray{item});
    return QString::fromLatin1(MimeBase64(QJsonDocument(envelope).toJson(QJsonDocument::Compact)));
}

void TZEQFDTransport::ConvertFromString(TMemTable* ADataSet, const QString& AString)
{
    if (!ADataSet)
        throw Exception(QStringLiteral("No dataset to load into"));
    // Parsed completely before the target is touched, so a damaged text throws and leaves its rows
    // and structure as they were.
    Table t = ParseTransport(AString);

    // An inactive target takes its structure from the text. An active one keeps its own columns
    // and loses only its rows.
    if (!ADataSet->Active()) {
        ADataSet->FieldDefs() = t.defs;
        ADataSet->CreateDataSet();
    } else {
        ADataSet->EmptyDataSet();
    }
    // Columns are matched by name; a column the target lacks is left out.
    std::vector<int> map(static_cast<size_t>(t.defs.Count()), -1);
    // Gives each column of the text its index in the target, or leaves -1. Text columns A, B, C
    // loaded into a target with C, A give 1, -1, 0.
    for (int c = 0; c < t.defs.Count(); ++c)
        if (TField* f = ADataSet->FindField(t.defs[c].Name))
            map[static_cast<size_t>(c)] = f->Index();
    for (const auto& row : t.rows) {
        ADataSet->Append();
        for (size_t c = 0; c < row.size(); ++c)
            if (map[c] >= 0)
                ADataSet->Fields(map[c])->SetValue(row[c]);
        ADataSet->Post();
    }
    // Appending leaves the cursor at the last row added, so it is moved back to the start for the
    // caller.
    ADataSet->First();
}
