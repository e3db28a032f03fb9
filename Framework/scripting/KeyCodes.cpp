// Qt keys to virtual-key codes.
#include "Framework/scripting/KeyCodes.h"

#include <vector>

namespace zeq::scripting {

namespace {

// Translates keys between Qt's codes and virtual-key codes in both directions, and turns held
// modifiers and mouse buttons into a set of ordinals. VirtualKeyOf and QtKeyOf compute letters,
// digits, function keys and most keypad keys by arithmetic and leave the rest to keyMap, which
// both of them search from the top. A row's place therefore matters when several Qt keys share a
// code. The table of names takes no part in the translation; it is only handed out through
// VirtualKeyNames.
const TKeyName keyNames[] = {
    {"VK_LBUTTON", 0x01}, {"VK_RBUTTON", 0x02}, {"VK_CANCEL", 0x03}, {"VK_MBUTTON", 0x04},
    {"VK_BACK", 0x08}, {"VK_TAB", 0x09}, {"VK_CLEAR", 0x0C}, {"VK_RETURN", 0x0D},
    {"VK_SHIFT", 0x10}, {"VK_CONTROL", 0x11}, {"VK_MENU", 0x12}, {"VK_PAUSE", 0x13},
    {"VK_CAPITAL", 0x14}, {"VK_ESCAPE", 0x1B}, {"VK_SPACE", 0x20}, {"VK_PRIOR", 0x21},
    {"VK_NEXT", 0x22}, {"VK_END", 0x23}, {"VK_HOME", 0x24}, {"VK_LEFT", 0x25},
    {"VK_UP", 0x26}, {"VK_RIGHT", 0x27}, {"VK_DOWN", 0x28}, {"VK_SELECT", 0x29},
    {"VK_PRINT", 0x2A}, {"VK_EXECUTE", 0x2B}, {"VK_SNAPSHOT", 0x2C}, {"VK_INSERT", 0x2D},
    {"VK_DELETE", 0x2E}, {"VK_HELP", 0x2F}, {"VK_LWIN", 0x5B}, {"VK_RWIN", 0x5C},
    {"VK_APPS", 0x5D}, {"VK_NUMPAD0", 0x60}, {"VK_NUMPAD1", 0x61}, {"VK_NUMPAD2", 0x62},
    {"VK_NUMPAD3", 0x63}, {"VK_NUMPAD4", 0x64}, {"VK_NUMPAD5", 0x65}, {"VK_NUMPAD6", 0x66},
    {"VK_NUMPAD7", 0x67}, {"VK_NUMPAD8", 0x68}, {"VK_NUMPAD9", 0x69}, {"VK_MULTIPLY", 0x6A},
    {"VK_ADD", 0x6B}, {"VK_SEPARATOR", 0x6C}, {"VK_SUBTRACT", 0x6D}, {"VK_DECIMAL", 0x6E},
    {"VK_DIVIDE", 0x6F}, {"VK_F1", 0x70}, {"VK_F2", 0x71}, {"VK_F3", 0x72},
    {"VK_F4", 0x73}, {"VK_F5", 0x74}, {"VK_F6", 0x75}, {"VK_F7", 0x76},
    {"VK_F8", 0x77}, {"VK_F9", 0x78}, {"VK_F10", 0x79}, {"VK_F11", 0x7A},
    {"VK_F12", 0x7B}, {"VK_F13", 0x7C}, {"VK_F14", 0x7D}, {"VK_F15", 0x7E},
    {"VK_F16", 0x7F}, {"VK_F17", 0x80}, {"VK_F18", 0x81}, {"VK_F19", 0x82},
    {"VK_F20", 0x83}, {"VK_F21", 0x84}, {"VK_F22", 0x85}, {"VK_F23", 0x86},
    {"VK_F24", 0x87}, {"VK_NUMLOCK", 0x90}, {"VK_SCROLL", 0x91}, {"VK_LSHIFT", 0xA0},
    {"VK_RSHIFT", 0xA1}, {"VK_LCONTROL", 0xA2}, {"VK_RCONTROL", 0xA3}, {"VK_LMENU", 0xA4},
    {"VK_RMENU", 0xA5}, {"VK_OEM_1", 0xBA}, {"VK_OEM_PLUS", 0xBB}, {"VK_OEM_COMMA", 0xBC},
    {"VK_OEM_MINUS", 0xBD}, {"VK_OEM_PERIOD", 0xBE}, {"VK_OEM_2", 0xBF}, {"VK_OEM_3", 0xC0},
    {"VK_OEM_4", 0xDB}, {"VK_OEM_5", 0xDC}, {"VK_OEM_6", 0xDD}, {"VK_OEM_7", 0xDE},
};

// One pair, read both ways. Going from vk to qt the first row with the code wins, so the plain key
// has to stand before its variants: 0x0D gives Key_Return, not Key_Enter, and 0xBA gives
// Key_Semicolon, not Key_Colon.
struct TKeyMap
{
    int qt;
    int vk;
};

// Keys whose code is not their character's: the named keys, and the punctuation of the
// US layout by its key (shifted symbols give the key they are on).
const TKeyMap keyMap[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09}, {Qt::Key_Backtab, 0x09}, {Qt::Key_Clear, 0x0C},
    {Qt::Key_Return, 0x0D}, {Qt::Key_Enter, 0x0D}, {Qt::Key_Shift, 0x10}, {Qt::Key_Control, 0x11},
    {Qt::Key_Alt, 0x12}, {Qt::Key_AltGr, 0x12}, {Qt::Key_Pause, 0x13}, {Qt::Key_CapsLock, 0x14},
    {Qt::Key_Escape, 0x1B}, {Qt::Key_Space, 0x20}, {Qt::Key_PageUp, 0x21}, {Qt::Key_PageDown, 0x22},
    {Qt::Key_End, 0x23}, {Qt::Key_Home, 0x24}, {Qt::Key_Left, 0x25}, {Qt::Key_Up, 0x26},
    {Qt::Key_Right, 0x27}, {Qt::Key_Down, 0x28}, {Qt::Key_Select, 0x29}, {Qt::Key_Printer, 0x2A},
    {Qt::Key_Execute, 0x2B}, {Qt::Key_Print, 0x2C}, {Qt::Key_Insert, 0x2D}, {Qt::Key_Delete, 0x2E},
    {Qt::Key_Help, 0x2F}, {Qt::Key_Meta, 0x5B}, {Qt::Key_Super_L, 0x5B}, {Qt::Key_Super_R, 0x5C},
    {Qt::Key_Menu, 0x5D}, {Qt::Key_NumLock, 0x90}, {Qt::Key_ScrollLock, 0x91},
    {Qt::Key_Semicolon, 0xBA}, {Qt::Key_Colon, 0xBA}, {Qt::Key_Ccedilla, 0xBA}, {Qt::Key_Equal, 0xBB},
    {Qt::Key_Plus, 0xBB}, {Qt::Key_Comma, 0xBC}, {Qt::Key_Less, 0xBC}, {Qt::Key_Minus, 0xBD},
    {Qt::Key_Underscore, 0xBD}, {Qt::Key_Period, 0xBE}, {Qt::Key_Greater, 0xBE}, {Qt::Key_Slash, 0xBF},
    {Qt::Key_Question, 0xBF}, {Qt::Key_QuoteLeft, 0xC0}, {Qt::Key_AsciiTilde, 0xC0},
    {Qt::Key_BracketLeft, 0xDB}, {Qt::Key_BraceLeft, 0xDB}, {Qt::Key_Backslash, 0xDC}, {Qt::Key_Bar, 0xDC},
    {Qt::Key_BracketRight, 0xDD}, {Qt::Key_BraceRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},
    {Qt::Key_QuoteDbl, 0xDE}, {Qt::Key_Exclam, '1'}, {Qt::Key_At, '2'}, {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'}, {Qt::Key_Percent, '5'}, {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'},
    {Qt::Key_Asterisk, '8'}, {Qt::Key_ParenLeft, '9'}, {Qt::Key_ParenRight, '0'},
};

// Returns 0 for keys without a code of their own on the keypad, such as Enter or the arrows;
// VirtualKeyOf then looks them up like the main keyboard's keys.
int keypadKey(int qtKey)
{
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return 0x60 + (qtKey - Qt::Key_0);
    switch (qtKey) {
    case Qt::Key_Asterisk: return 0x6A;
    case Qt::Key_Plus: return 0x6B;
    case Qt::Key_Minus: return 0x6D;
    // Either decimal mark gives the same code, as the keypad's key yields a period or a comma
    // depending on the layout.
    case Qt::Key_Period:
    case Qt::Key_Comma: return 0x6E;
    case Qt::Key_Slash: return 0x6F;
    default: return 0;
    }
}

} // namespace

std::span<const TKeyName> VirtualKeyNames()
{
    return keyNames;
}

int VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // This has to come before the digit test: keypad 5 is 0x65, but would otherwise return as the
    // main row's 0x35.
    if (modifiers & Qt::KeypadModifier)
        if (const int k = keypadKey(qtKey))
            return k;
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey; // the same numbers as the letters' and digits' codes
    // Relies on both numberings being consecutive: F5 is 0x70 + 4 = 0x74.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 0x70 + (qtKey - Qt::Key_F1);
    for (const TKeyMap& m : keyMap)
        if (m.qt == qtKey)
            return m.vk;
    return 0;
}

// The out value is reset first and its modifiers are set before the key is looked up, so after a
// false return it can hold modifiers with key 0 and no text.
bool QtKeyOf(int virtualKey, int shiftState, TQtKey& out)
{
    out = TQtKey();
    const bool shift = shiftState & (1 << ssShift);
    // Ctrl or Alt makes the key a command, so no text is given; Shift alone still types. The bits
    // are 1 << ordinal: Shift 1, Alt 2, Ctrl 4.
    const bool typing = !(shiftState & ((1 << ssCtrl) | (1 << ssAlt)));
    if (shift)
        out.modifiers |= Qt::ShiftModifier;
    if (shiftState & (1 << ssCtrl))
        out.modifiers |= Qt::ControlModifier;
    if (shiftState & (1 << ssAlt))
        out.modifiers |= Qt::AltModifier;
    const int vk = virtualKey;
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
        out.key = vk; // Qt's letters and digits have the same numbers
        // Code 0x41 types "a", or "A" with Shift. A digit types itself, but with Shift its text
        // stays empty, since the symbol above it depends on the layout; the key is still set.
        if (typing && (vk >= 'A' || !shift))
            out.text = shift || vk < 'A' ? QString(QChar(vk)) : QString(QChar(vk)).toLower();
        return true;
    }
    if (vk >= 0x70 && vk <= 0x87) {
        out.key = Qt::Key_F1 + (vk - 0x70);
        return true;
    }
    // 0x6C is left out because it has no Qt key here; it is not in keyMap either, so it ends in
    // false.
    if (vk >= 0x60 && vk <= 0x6F && vk != 0x6C) {
        // Indexed from 0x6A. The 0 only fills the slot of 0x6C, so that 0x6D, at index 3, lands on
        // Key_Minus.
        static const int operators[] = {Qt::Key_Asterisk, Qt::Key_Plus, 0, Qt::Key_Minus, Qt::Key_Period, Qt::Key_Slash};
        out.key = vk <= 0x69 ? Qt::Key_0 + (vk - 0x60) : operators[vk - 0x6A];
        out.modifiers |= Qt::KeypadModifier;
        if (typing)
            out.text = QString(QChar(out.key));
        return true;
    }
    for (const TKeyMap& m : keyMap)
        if (m.vk == vk) {
            // Qt reports Shift+Tab as a key of its own. The text is chosen by m.qt below, so it
            // remains a tab.
            out.key = m.qt == Qt::Key_Tab && shift ? int(Qt::Key_Backtab) : m.qt;
            if (typing) {
                switch (m.qt) {
                case Qt::Key_Return: out.text = QStringLiteral("\r"); break;
                case Qt::Key_Tab: out.text = QStringLiteral("\t"); break;
                case Qt::Key_Escape: out.text = QString(QChar(0x1B)); break;
                case Qt::Key_Backspace: out.text = QString(QChar(0x08)); break;
                case Qt::Key_Space: out.text = QStringLiteral(" "); break;
                default:
                    // Named keys such as Key_Delete have Qt values far above this range and so get
                    // no text.
                    if (m.qt > 0x20 && m.qt < 0x7F) // punctuation: Qt's key is its character
                        out.text = QString(QChar(m.qt));
                    break;
                }
            }
            return true;
        }
    return false;
}

// Elements are added in ascending ordinal order: Shift and Ctrl with the left button give [0, 2,
// 3], and nothing held gives an empty array. ssDouble is never added, as neither argument tells of
// a double click.
zeq::script::TScriptValue ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    std::vector<zeq::script::TScriptValue> items;
    if (modifiers & Qt::ShiftModifier)
        items.emplace_back(qint64(ssShift));
    if (modifiers & Qt::AltModifier)
        items.emplace_back(qint64(ssAlt));
    if (modifiers & Qt::ControlModifier)
        items.emplace_back(qint64(ssCtrl));
    if (buttons & Qt::LeftButton)
        items.emplace_back(qint64(ssLeft));
    if (buttons & Qt::RightButton)
        items.emplace_back(qint64(ssRight));
    if (buttons & Qt::MiddleButton)
        items.emplace_back(qint64(ssMiddle));
    return zeq::script::TScriptValue::array(std::move(items));
}

} // namespace zeq::scripting
