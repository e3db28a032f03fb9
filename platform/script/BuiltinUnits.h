#pragma once
// The runtime library's routines, one table per unit they belong to, and the few pieces
// those units share.
#include "platform/script/Runtime.h"

#include <span>

namespace zeq::script::builtins {

using A = TBuiltinArgs;

[[noreturn]] inline void convertError(const QString& m) { throw EConvertError(m); }
inline QString str(A& a, int i) { return a.a[i].toString(); }
inline qint64 num(A& a, int i) { return a.a[i].toInt(); }
inline double real(A& a, int i) { return a.a[i].toDouble(); }

std::span<const TBuiltin> systemRoutines();
std::span<const TBuiltin> sysUtilsRoutines();
std::span<const TBuiltin> strUtilsRoutines();
std::span<const TBuiltin> dateUtilsRoutines();
std::span<const TBuiltin> mathRoutines();
std::span<const TBuiltin> variantsRoutines();

TScriptValue fCopy(A& a);
TScriptValue fHigh(A& a);
TScriptValue fLow(A& a);
QString replaceAll(QString s, const QString& from, const QString& to, Qt::CaseSensitivity cs);

} // namespace zeq::script::builtins
