// The program's own skin, "FoggyZEQ", and its registration with the skin registry.
#pragma once
#include "platform/ui/Skins.h"

// The program's own skin, "FoggyZEQ": soft grey-blue surfaces with a dark slate accent.
TSkin FoggyZEQSkin();

// Registers every skin of this unit with the skin registry; quietly registers nothing when
// the process has no GUI style machinery (no QApplication). Returns whether it registered.
bool RegisterFoggyZEQ();
// Withdraws them again.
void UnregisterFoggyZEQ();
