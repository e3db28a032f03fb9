// Qt keys as the virtual-key codes scripts compare with VK_* constants.
#include "Framework/scripting/KeyCodes.h"

#include <gtest/gtest.h>

using namespace zeq::scripting;

namespace {

// Tables and small calls check how Qt keys, key names and modifier flags turn into the numbers and
// sets that scripts see. A KeyCase row holds a Qt key with its modifiers and the code expected for
// them; the first test feeds such rows to VirtualKeyOf. The other two read the name table and the
// shift set directly, and need no script engine.
struct KeyCase
{
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    int vk;
};

TEST(WidgetKeyCodes, QtKeysMapToVirtualKeys)
{
    // Modifiers matter because one Qt key can stand for several physical keys: the asterisk is
    // 0x6A from the keypad but '8' with Shift, and the minus is 0x6D or 0xBD. Keys without a code
    // give 0.
    const KeyCase cases[] = {
        {Qt::Key_A, Qt::NoModifier, 'A'},          {Qt::Key_Z, Qt::ShiftModifier, 'Z'},
        {Qt::Key_0, Qt::NoModifier, '0'},          {Qt::Key_Return, Qt::NoModifier, 0x0D},
        {Qt::Key_Enter, Qt::KeypadModifier, 0x0D}, {Qt::Key_Escape, Qt::NoModifier, 0x1B},
        {Qt::Key_Backtab, Qt::ShiftModifier, 0x09}, {Qt::Key_F1, Qt::NoModifier, 0x70},
        {Qt::Key_F12, Qt::NoModifier, 0x7B},       {Qt::Key_Delete, Qt::NoModifier, 0x2E},
        {Qt::Key_PageDown, Qt::NoModifier, 0x22},  {Qt::Key_Down, Qt::NoModifier, 0x28},
        {Qt::Key_7, Qt::KeypadModifier, 0x67},     {Qt::Key_Asterisk, Qt::KeypadModifier, 0x6A},
        {Qt::Key_Asterisk, Qt::ShiftModifier, '8'}, {Qt::Key_Minus, Qt::KeypadModifier, 0x6D},
        {Qt::Key_Minus, Qt::NoModifier, 0xBD},     {Qt::Key_Period, Qt::KeypadModifier, 0x6E},
        {Qt::Key_Exclam, Qt::ShiftModifier, '1'},  {Qt::Key_Control, Qt::ControlModifier, 0x11},
        {Qt::Key_unknown, Qt::NoModifier, 0},      {Qt::Key_VolumeUp, Qt::NoModifier, 0},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(VirtualKeyOf(c.qtKey, c.modifiers), c.vk) << std::hex << c.qtKey;
}

TEST(WidgetKeyCodes, NamesCarryTheirNumbers)
{
    // Counts the matches, since a name missing from the table would skip its check and pass
    // unnoticed.
    int found = 0;
    for (const TKeyName& k : VirtualKeyNames()) {
        const std::string name = k.name;
        if (name == "VK_RETURN" || name == "VK_F5" || name == "VK_NUMPAD9" || name == "VK_OEM_PERIOD") {
            ++found;
            EXPECT_EQ(k.code, name == "VK_RETURN" ? 13 : name == "VK_F5" ? 116 : name == "VK_NUMPAD9" ? 105 : 190);
        }
    }
    EXPECT_EQ(found, 4);
}

TEST(WidgetKeyCodes, ShiftStateIsASetOfOrdinals)
{
    // The vector comparison also fixes the order of the ordinals: the modifiers come first, then
    // the mouse button.
    const auto s = ShiftStateOf(Qt::ShiftModifier | Qt::ControlModifier, Qt::RightButton);
    ASSERT_TRUE(s.isArray());
    std::vector<qint64> items;
    for (const auto& v : s.arrayData().items)
        items.push_back(v.toInt());
    EXPECT_EQ(items, (std::vector<qint64>{ssShift, ssCtrl, ssRight}));
    EXPECT_TRUE(ShiftStateOf({}).arrayData().items.empty());
}

} // namespace
