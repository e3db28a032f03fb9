#pragma once
// The data grid's columns as scripts hold them (the grid's events hand them over).
#include "platform/script/Engine.h"

namespace zeq::scripting {

// Declares TGridColumn: Name, Caption, FieldName, DataBinding, Field, Index, Visible, Width
// and ReadOnly. A column the grid has dropped is "o objeto já foi liberado".
void DefineGridColumnClass(zeq::script::TScriptEngine& engine);

} // namespace zeq::scripting
