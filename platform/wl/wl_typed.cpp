/*
 * Turns a key code into the character it types. Letter and digit codes equal their ASCII capitals
 * and digits, so those are computed; punctuation is looked up in a table of plain and shifted
 * pairs.
 */
#include "platform/wl/wl_typed.h"

#include "platform/wl/wl.h"

namespace {

constexpr int kVkShift = 16, kVkSpace = 32;

struct TypedKey {
    int vk;
    char plain, shifted;
};
constexpr TypedKey kPunctuation[] = {
    {0xBA, ';', ':'}, {0xBB, '=', '+'}, {0xBC, ',', '<'}, {0xBD, '-', '_'}, {0xBE, '.', '>'}, {0xBF, '/', '?'},
    {0xC0, '`', '~'}, {0xDB, '[', '{'}, {0xDC, '\\', '|'}, {0xDD, ']', '}'}, {0xDE, '\'', '"'},
};
// Indexed by the digit, so 0 comes first: Shift with 2 gives '@'.
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

}  // namespace

char WlTypedChar(int vk) {
    bool shift = (WlGetKeyState(kVkShift) & kWlKeyDown) != 0;
    if (vk >= 'A' && vk <= 'Z') return static_cast<char>(shift ? vk : vk - 'A' + 'a');
    if (vk >= '0' && vk <= '9') return shift ? kShiftedDigits[vk - '0'] : static_cast<char>(vk);
    if (vk == kVkSpace) return ' ';
    for (const TypedKey &k : kPunctuation)
        if (k.vk == vk) return shift ? k.shifted : k.plain;
    return 0;
}
