// The field types shared by the SQL layer and the datasets, with their names and families.
#pragma once
#include <QString>

enum TFieldType : int {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD,
    ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic,
    ftFixedChar, ftWideString, ftLargeint, ftTimeStamp, ftFMTBcd, ftWideMemo, ftLongWord,
    ftShortint, ftByte, ftExtended, ftSingle,
    ftDataSet, // a nested dataset: a field of its own, no column
    ftTypedBinary, // bytes whose meaning the application knows
    ftADT, ftReference // a structured value, a reference: kept as the column gives them
};

// Type name without the "ft" prefix ("Integer", "String", ...); "Unknown" for ftUnknown.
QString FieldTypeName(TFieldType type);
// Reverse of FieldTypeName, case-insensitive; false when the name is unknown.
bool FieldTypeFromName(const QString& name, TFieldType& type);

bool IsTextFieldType(TFieldType type);
bool IsIntegerFieldType(TFieldType type);
bool IsFloatFieldType(TFieldType type);
bool IsDateTimeFieldType(TFieldType type);
bool IsBinaryFieldType(TFieldType type);

