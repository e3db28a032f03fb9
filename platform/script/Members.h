#pragma once
// An object's member by name, found as a script's own member syntax finds it: hosts that
// take names as text (the reflection routines) reach what scripts reach, and no more.
#include "platform/script/Value.h"

#include <QObject>
#include <QString>
#include <span>

namespace zeq::script {

class TScriptEngine;

bool HasScriptMember(TScriptEngine& engine, const TScriptValue& object, const QString& name);
// A constant every script of the engine knows by that name (fsBold); null when none.
const TScriptValue* FindScriptConstant(TScriptEngine& engine, const QString& name);
// The class name scripts know the object by: the declared class's, else the C++ class's
// without its namespaces.
QString ScriptClassName(TScriptEngine& engine, QObject* object);
// Declared by the script libraries (not only one of Qt's own properties or invokables).
bool HasDeclaredScriptMember(TScriptEngine& engine, const TScriptValue& object, const QString& name);
TScriptValue ReadScriptMember(TScriptEngine& engine, const TScriptValue& object, const QString& name);
void WriteScriptMember(TScriptEngine& engine, const TScriptValue& object, const QString& name, const TScriptValue& value);
TScriptValue CallScriptMember(TScriptEngine& engine, const TScriptValue& object, const QString& name,
                              std::span<TScriptValue> args);

} // namespace zeq::script
