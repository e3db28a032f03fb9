// Column types and values between Qt Sql's drivers and the SQL layer: what each engine's
// column descriptions mean, how a driver value is read and how a parameter is bound.
#pragma once
#include "platform/sql/SqlConnection.h"

#include <QString>
#include <QVariant>

class QSqlField;

// How a column's driver values become Variants.
enum class TReadAs { Any, Text, FixedText, Memo, Integer, Int64, Float, Boolean, Date, Time, DateTime, Bytes };

TReadAs ReadAsFor(TFieldType type);
// The field type of a Qt value type; ftUnknown when it has none.
TFieldType TypeFromMeta(int metaType);

// A column as each driver describes it. Firebird text sizes are in characters of the
// connection's character set.
void MapFirebird(const QSqlField& field, const QString& charset, TSqlColumn& column);
void MapOdbc(const QSqlField& field, TSqlColumn& column);
// SQLite keeps the declared type as written: read the usual type names from it.
void MapSqliteDeclared(const QString& declaredType, TSqlColumn& column);

// A driver value as the column's kind of Variant (text of an 8-bit Firebird character set
// decoded as ANSI).
Variant ReadValue(const QVariant& value, TReadAs as, const QString& charset);
// A parameter as the typed driver value; its type hint decides the type of a Null and of
// a value given in another kind. ESqlError naming the parameter when it does not convert.
QVariant BindValue(const TSqlParam& param);
