// Field type names and the type families the drivers and datasets ask about.
#include "platform/sql/FieldTypes.h"

namespace {
// Maps field types to names and back through one table and sorts types into text, integer, float,
// date and binary families. Both name lookups scan the same table from the start, so a type added
// there works in both directions. The family tests are separate lists that do not overlap, and a
// new type must be added to one of them by hand.
struct TypeName { TFieldType type; const char* name; };
const TypeName kNames[] = {
    {ftUnknown, "Unknown"}, {ftString, "String"}, {ftSmallint, "Smallint"}, {ftInteger, "Integer"},
    {ftWord, "Word"}, {ftBoolean, "Boolean"}, {ftFloat, "Float"}, {ftCurrency, "Currency"},
    {ftBCD, "BCD"}, {ftDate, "Date"}, {ftTime, "Time"}, {ftDateTime, "DateTime"},
    {ftBytes, "Bytes"}, {ftVarBytes, "VarBytes"}, {ftAutoInc, "AutoInc"}, {ftBlob, "Blob"},
    {ftMemo, "Memo"}, {ftGraphic, "Graphic"}, {ftFixedChar, "FixedChar"},
    {ftWideString, "WideString"}, {ftLargeint, "LargeInt"}, {ftTimeStamp, "TimeStamp"},
    {ftFMTBcd, "FMTBcd"}, {ftWideMemo, "WideMemo"}, {ftLongWord, "LongWord"},
    {ftShortint, "Shortint"}, {ftByte, "Byte"}, {ftExtended, "Extended"}, {ftSingle, "Single"},
    {ftDataSet, "DataSet"}, {ftTypedBinary, "TypedBinary"}, {ftADT, "ADT"}, {ftReference, "Reference"},
};
} // namespace

QString FieldTypeName(TFieldType type)
{
    for (const auto& n : kNames)
        if (n.type == type)
            return QString::fromLatin1(n.name);
    return QStringLiteral("Unknown");
}

// Ignores case. On failure type is left untouched, and "Unknown" itself counts as a failure.
bool FieldTypeFromName(const QString& name, TFieldType& type)
{
    for (const auto& n : kNames) {
        if (name.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0 && n.type != ftUnknown) {
            type = n.type;
            return true;
        }
    }
    return false;
}

// Memo types belong here, not with the binary blobs.
bool IsTextFieldType(TFieldType t)
{
    return t == ftString || t == ftFixedChar || t == ftWideString || t == ftMemo || t == ftWideMemo;
}

bool IsIntegerFieldType(TFieldType t)
{
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint
        || t == ftLongWord || t == ftShortint || t == ftByte;
}

// Decimal types such as ftBCD and ftCurrency count as float here.
bool IsFloatFieldType(TFieldType t)
{
    return t == ftFloat || t == ftCurrency || t == ftBCD || t == ftFMTBcd || t == ftExtended || t == ftSingle;
}

bool IsDateTimeFieldType(TFieldType t)
{
    return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp;
}

bool IsBinaryFieldType(TFieldType t)
{
    return t == ftBytes || t == ftVarBytes || t == ftBlob || t == ftGraphic || t == ftTypedBinary;
}
