#pragma once
// The platform's control units as script libraries (Forms, Controls, StdCtrls, ...), the
// Windows constants, and the units of packs that do not exist here.
#include "platform/script/Binding.h"

namespace zeq::scripting {

// Registers them with the engine's process-wide list (explicit load).
void RegisterWidgetLibraries();

} // namespace zeq::scripting
