#pragma once
// What Classes and DB hold beyond components, string lists, datasets and fields: TObject
// and TList; a dataset's fields and a query's parameters, parameters, data sources.
#include "platform/script/Engine.h"

namespace zeq::scripting {

// Classes: TObject (before every class declared below it) and TList.
void DefineObjectClasses(zeq::script::TScriptEngine& engine);
// DB, after TDataSet and TField: TFields, TSQLQuery, TParams, TParam, TDataSource, and the
// field kinds, states and types.
void DefineDataObjects(zeq::script::TScriptEngine& engine, zeq::script::TClassDesc& globals);

} // namespace zeq::scripting
