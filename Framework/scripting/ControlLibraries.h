#pragma once
// The framework's data controls, record view and import and export components as script
// libraries ("QORcxGrid", "TBCustom", "TBGrid", "TBEdit", ... one per class).
#include "platform/script/Binding.h"

namespace zeq::scripting {

// Registers them with the engine's process-wide list (explicit load).
void RegisterControlLibraries();

} // namespace zeq::scripting
