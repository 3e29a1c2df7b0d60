/*
 * Turns a GDK key value into the key, code and keyCode that browsers report. Named keys are tried
 * first, then F1 to F12, and what is left is treated as printable. For printable keys two inputs
 * matter: `keyval` gives the text typed, while `baseKeyval` gives the code and keyCode, so that
 * modifiers change only the text.
 */
#include "platform/DomKey.h"

#include <gdk/gdk.h>

namespace tolvan {
namespace {

// Keys with a name (UI Events KeyboardEvent key values, section 3) and their legacy codes.
struct NamedKey {
    uint32_t keyval;
    const char* key;
    const char* code;
    int keyCode;
};

const NamedKey kNamedKeys[] = {
    {GDK_KEY_Return, "Enter", "Enter", 13},
    {GDK_KEY_KP_Enter, "Enter", "NumpadEnter", 13},
    {GDK_KEY_Escape, "Escape", "Escape", 27},
    {GDK_KEY_BackSpace, "Backspace", "Backspace", 8},
    {GDK_KEY_Tab, "Tab", "Tab", 9},
    {GDK_KEY_ISO_Left_Tab, "Tab", "Tab", 9},
    {GDK_KEY_space, " ", "Space", 32},
    {GDK_KEY_Left, "ArrowLeft", "ArrowLeft", 37},
    {GDK_KEY_Up, "ArrowUp", "ArrowUp", 38},
    {GDK_KEY_Right, "ArrowRight", "ArrowRight", 39},
    {GDK_KEY_Down, "ArrowDown", "ArrowDown", 40},
    {GDK_KEY_Insert, "Insert", "Insert", 45},
    {GDK_KEY_Delete, "Delete", "Delete", 46},
    {GDK_KEY_Home, "Home", "Home", 36},
    {GDK_KEY_End, "End", "End", 35},
    {GDK_KEY_Page_Up, "PageUp", "PageUp", 33},
    {GDK_KEY_Page_Down, "PageDown", "PageDown", 34},
    {GDK_KEY_Shift_L, "Shift", "ShiftLeft", 16},
    {GDK_KEY_Shift_R, "Shift", "ShiftRight", 16},
    {GDK_KEY_Control_L, "Control", "ControlLeft", 17},
    {GDK_KEY_Control_R, "Control", "ControlRight", 17},
    {GDK_KEY_Alt_L, "Alt", "AltLeft", 18},
    {GDK_KEY_Alt_R, "Alt", "AltRight", 18},
    {GDK_KEY_ISO_Level3_Shift, "AltGraph", "AltRight", 18},
    {GDK_KEY_Super_L, "Meta", "MetaLeft", 91},
    {GDK_KEY_Super_R, "Meta", "MetaRight", 92},
    {GDK_KEY_Meta_L, "Meta", "MetaLeft", 91},
    {GDK_KEY_Meta_R, "Meta", "MetaRight", 92},
    {GDK_KEY_Caps_Lock, "CapsLock", "CapsLock", 20},
    {GDK_KEY_Pause, "Pause", "Pause", 19},
    {GDK_KEY_Menu, "ContextMenu", "ContextMenu", 93},
};

// Printable keys whose code is not a letter or a digit (US layout names, as browsers give).
struct PunctuationKey {
    // The unshifted value: Shift with minus types "_" on a US layout, but is still found here as
    // minus.
    uint32_t baseKeyval;
    const char* code;
    int keyCode;
};

const PunctuationKey kPunctuationKeys[] = {
    {GDK_KEY_minus, "Minus", 189},       {GDK_KEY_equal, "Equal", 187},
    {GDK_KEY_bracketleft, "BracketLeft", 219}, {GDK_KEY_bracketright, "BracketRight", 221},
    {GDK_KEY_backslash, "Backslash", 220}, {GDK_KEY_semicolon, "Semicolon", 186},
    {GDK_KEY_apostrophe, "Quote", 222},  {GDK_KEY_grave, "Backquote", 192},
    {GDK_KEY_comma, "Comma", 188},       {GDK_KEY_period, "Period", 190},
    {GDK_KEY_slash, "Slash", 191},
};

std::string utf8Of(uint32_t keyval)
{
    const gunichar character = gdk_keyval_to_unicode(keyval);
    // Some key values map to control characters, which are not text; the caller reads an empty
    // result as no text.
    if (character == 0 || g_unichar_iscntrl(character))
        return {};
    // g_unichar_to_utf8 writes at most six bytes and no terminator, so the zeroed buffer ends the
    // string.
    char text[8] = {};
    g_unichar_to_utf8(character, text);
    return text;
}

} // namespace

DomKey DomKey::fromKeyval(uint32_t keyval, uint32_t baseKeyval, int flags)
{
    DomKey result;
    result.flags = flags;
    // Matched on `keyval` and ahead of the text lookup, so that Space gets its own code. Shift+Tab
    // arrives as ISO_Left_Tab, hence the two Tab rows.
    for (const NamedKey& row : kNamedKeys) {
        if (row.keyval == keyval) {
            result.key = row.key;
            result.code = row.code;
            result.keyCode = row.keyCode;
            return result;
        }
    }
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) {
        const int number = int(keyval - GDK_KEY_F1) + 1;
        result.key = result.code = "F" + std::to_string(number);
        // F1 is 112, so F5 gives number 5 and keyCode 116.
        result.keyCode = 111 + number;
        return result;
    }
    result.key = utf8Of(keyval);
    if (result.key.empty())
        result.key = "Unidentified";
    // Zero for `baseKeyval` means unknown, and the typed value stands in. Lower case is needed
    // because the letter range below runs from a to z.
    const uint32_t base = gdk_keyval_to_lower(baseKeyval ? baseKeyval : keyval);
    if (base >= GDK_KEY_a && base <= GDK_KEY_z) {
        result.code = std::string("Key") + char('A' + (base - GDK_KEY_a));
        // The keyCode is the capital's ASCII value: both "q" and "Q" give "KeyQ" and 81.
        result.keyCode = int('A' + (base - GDK_KEY_a));
    } else if (base >= GDK_KEY_0 && base <= GDK_KEY_9) {
        result.code = std::string("Digit") + char('0' + (base - GDK_KEY_0));
        // Shift+1 on a US layout has key "!" but base 1, so it gives "Digit1" and 49.
        result.keyCode = int('0' + (base - GDK_KEY_0));
    } else if (base >= GDK_KEY_KP_0 && base <= GDK_KEY_KP_9) {
        result.code = std::string("Numpad") + char('0' + (base - GDK_KEY_KP_0));
        // The numeric pad has its own range from 96: a base of KP_5 gives "Numpad5" and 101.
        result.keyCode = 96 + int(base - GDK_KEY_KP_0);
    } else {
        // A base without a row leaves code and keyCode as DomKey initialised them, while the key
        // text is kept.
        for (const PunctuationKey& row : kPunctuationKeys) {
            if (row.baseKeyval == base) {
                result.code = row.code;
                result.keyCode = row.keyCode;
                break;
            }
        }
    }
    return result;
}

} // namespace tolvan
