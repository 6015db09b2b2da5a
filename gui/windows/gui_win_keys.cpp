// Virtual keys of the window layer into the library's key codes.
#include "dig/ascii_case.h"
#include "gui/windows/gui_win.h"

#include <cctype>

namespace {

enum VirtualKey : int {
    VkShift = 16, VkControl = 17, VkMenu = 18, VkCapital = 20,
    VkF1 = 112, VkF10 = 121, VkPad0 = 96, VkPad9 = 105,
};

// An alt or ctrl of 0 means the key has no code with that modifier; GUITranslateKeyWin then
// answers false.
struct Punct {
    int vk;
    char plain, shifted;
    uint16_t alt, ctrl;
};
// The .def file is read once for each of the three tables, with the other two row macros left
// empty, so a table picks up just its own rows.
constexpr Punct kPunct[] = {
#define GUI_PUNCT(vk, plain, shifted, alt, ctrl) {vk, plain, shifted, alt, ctrl},
#define GUI_ALT_LETTER(letter, code)
#define GUI_NAV_KEY(vk, base)
#include "gui/windows/gui_win_keys.def"
#undef GUI_PUNCT
#undef GUI_ALT_LETTER
#undef GUI_NAV_KEY
};

struct AltLetter {
    char letter;
    uint16_t code;
};
constexpr AltLetter kAltLetters[] = {
#define GUI_PUNCT(vk, plain, shifted, alt, ctrl)
#define GUI_ALT_LETTER(letter, code) {letter, code},
#define GUI_NAV_KEY(vk, base)
#include "gui/windows/gui_win_keys.def"
#undef GUI_PUNCT
#undef GUI_ALT_LETTER
#undef GUI_NAV_KEY
};

struct NavKey {
    int vk;
    uint16_t base;
};
constexpr NavKey kNavKeys[] = {
#define GUI_PUNCT(vk, plain, shifted, alt, ctrl)
#define GUI_ALT_LETTER(letter, code)
#define GUI_NAV_KEY(vk, base) {vk, base},
#include "gui/windows/gui_win_keys.def"
#undef GUI_PUNCT
#undef GUI_ALT_LETTER
#undef GUI_NAV_KEY
};

// The library's modifier forms of a base key, shared with the character build.
struct ModForm {
    uint16_t base, alt, ctrl, shift;
};
constexpr ModForm kModForms[] = {
#define GUI_KEY(base, alt, ctrl, shift) {base, alt, ctrl, shift},
#include "gui/gui_keys.def"
#undef GUI_KEY
};

// Keys that give no code: mouse buttons, cancel, clear, the modifiers,
// pause, Caps Lock, select, execute, print screen, help, separator, Num Lock.
constexpr int kSilent[] = {1, 2, 3, 4, 12, 16, 17, 18, 19, 20, 41, 43, 44, 47, 108, 144};

// The shifted form of a printable character; the character itself when it
// has none.
constexpr char kShiftPairs[] = "1!2@3#4$5%6^7&8*9(0)`~-_=+[{]}\\|;:'\",<.>/?";

// Steps two characters at a time, so only the first of a pair is matched: '2' gives '@', while '@'
// comes back as it is. The string must keep an even length for the loop to land on its terminator.
char Shifted(char c) {
    for (const char *p = kShiftPairs; p[0] != '\0'; p += 2)
        if (p[0] == c) return p[1];
    return c;
}

// With several modifiers held, Alt wins over Ctrl and Ctrl over Shift. Caps Lock has no effect
// here, and a base without a row keeps its plain code.
uint16_t WithModifiers(uint16_t base, uint8_t shift) {
    for (const ModForm &f : kModForms) {
        if (f.base != base) continue;
        if (shift & GUIModAlt) return f.alt;
        if (shift & GUIModCtrl) return f.ctrl;
        if (shift & GUIModShift) return f.shift;
        return base;
    }
    return base;
}

bool Down(int vk) { return (WlGetKeyState(vk) & kWlKeyDown) != 0; }


}  // namespace

uint8_t GUIReadShiftStateWin() {
    uint8_t s = 0;
    if (Down(VkMenu)) s |= GUIModAlt;
    if (Down(VkControl)) s |= GUIModCtrl;
    if (Down(VkShift)) s |= GUIModShift;
    // Caps Lock counts as on while its toggle is set and it is not held, or
    // it is held before its toggle came on.
    uint16_t caps = WlGetKeyState(VkCapital);
    if (((caps & kWlKeyToggled) != 0) != ((caps & kWlKeyDown) != 0)) s |= GUIWinCapsLock;
    return s;
}

// The order of the tests matters: function and keypad keys share numbers with ASCII letters (112
// is both F1 and 'p'), so they must be caught before the letter test. On false, the code may be
// untouched or 0, so callers have to go by the result.
bool GUITranslateKeyWin(int vk, uint8_t shift, uint16_t *code) {
    for (int silent : kSilent)
        if (vk == silent) return false;
    if (vk >= VkF1 && vk <= VkF10) {
        // Each modifier moves the ten keys to a block of their own: F1 gives 112 + 203 = 315
        // plain, 340 with Shift, 350 with Ctrl and 360 with Alt.
        int add = (shift & GUIModAlt) ? 248 : (shift & GUIModCtrl) ? 238 : (shift & GUIModShift) ? 228 : 203;
        *code = static_cast<uint16_t>(vk + add);
        return true;
    }
    if (vk >= VkPad0 && vk <= VkPad9) {
        *code = static_cast<uint16_t>('0' + vk - VkPad0);
        return true;
    }
    for (const NavKey &k : kNavKeys) {
        if (k.vk != vk) continue;
        *code = WithModifiers(k.base, shift);
        return true;
    }
    for (const Punct &p : kPunct) {
        if (p.vk != vk) continue;
        // Shift is tested first here and for digits, unlike the function and navigation keys,
        // where Alt wins.
        if (shift & GUIModShift) *code = static_cast<uint8_t>(p.shifted);
        else if (shift & GUIModAlt) *code = p.alt;
        else if (shift & GUIModCtrl) *code = p.ctrl;
        else *code = static_cast<uint8_t>(p.plain);
        return *code != 0;
    }
    // From here on the key number is taken as an ASCII character, so it must fit in seven bits
    // before the cast.
    if (vk < 0 || vk > 0x7F) return false;
    char c = static_cast<char>(vk);
    // Ctrl numbers the letters from 1, so C gives 67 - 65 + 1 = 3.
    if (std::isalpha(static_cast<unsigned char>(c))) {
        char upper = text::AsciiUpper(c);
        if (shift & GUIModAlt) {
            for (const AltLetter &a : kAltLetters)
                if (a.letter == upper) *code = a.code;
        } else if (shift & GUIModCtrl) {
            *code = static_cast<uint16_t>(upper - 'A' + 1);
        } else {
            // Shift with Caps Lock on cancels out.
            bool capital = ((shift & GUIModShift) != 0) != ((shift & GUIWinCapsLock) != 0);
            *code = static_cast<uint8_t>(capital ? upper : text::AsciiLower(c));
        }
        return true;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
        // Alt gives 376 for '1' (49 + 327) up to 384 for '9', and '0' follows as 385. With Ctrl
        // only 2 and 6 have a code.
        if (shift & GUIModShift) *code = static_cast<uint8_t>(Shifted(c));
        else if (shift & GUIModAlt) *code = static_cast<uint16_t>(c == '0' ? 385 : c + 327);
        else if (shift & GUIModCtrl) {
            if (c == '2') *code = 259;
            else if (c == '6') *code = 30;
            else return false;
        } else *code = static_cast<uint8_t>(c);
        return true;
    }
    if (!std::isprint(static_cast<unsigned char>(c))) return false;
    if (shift & GUIModShift) *code = static_cast<uint8_t>(Shifted(c));
    else if (shift & (GUIModAlt | GUIModCtrl)) return false;
    else *code = static_cast<uint8_t>(c);
    return true;
}
