#pragma once
// The platform units DBCommon, Grids, DBClient, Provider and ShellAPI as scripts name them
// in `uses`.
#include "platform/script/Engine.h"

namespace zeq::scripting {

// Registers them with the engine's process-wide list (explicit load).
void RegisterPlatformUnits();

} // namespace zeq::scripting
