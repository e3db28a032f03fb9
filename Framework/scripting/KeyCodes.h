#pragma once
// Key codes as scripts see them: the virtual-key numbers of the original platform, and
// the shift state as a set of its element ordinals.
#include "platform/script/Value.h"

#include <QString>
#include <Qt>
#include <span>

namespace zeq::scripting {

struct TKeyName
{
    const char* name;
    int code;
};

// VK_BACK, VK_RETURN, VK_F1, ... with their numbers.
std::span<const TKeyName> VirtualKeyNames();

// The virtual-key code of a Qt key (keypad keys as the keypad's own codes); 0 when it
// has none.
int VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);

// A key as Qt takes it.
struct TQtKey
{
    int key = 0;
    Qt::KeyboardModifiers modifiers; // the keypad's, for its keys
    QString text;                    // what typing it gives, empty for keys that type nothing
};

// The Qt key of a virtual-key code with the shift state's modifiers (a set of
// TShiftStateElement bits); false for a code that names no key.
bool QtKeyOf(int virtualKey, int shiftState, TQtKey& out);

// Ordinals of TShiftState's elements.
enum TShiftStateElement { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };

// The set [ssShift, ...] of the modifiers and mouse buttons held.
zeq::script::TScriptValue ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = {});

} // namespace zeq::scripting
