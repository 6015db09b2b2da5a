// Key names against the keyboard codes, both ways.
#include "dravik/h/key_bindings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

uint16_t Key(const char *text) { return KeyFromText(text, std::strlen(text)); }

TEST(KeyNames, CodesAreTheKeyboardsAndNamesComeBack) {
    struct Case {
        const char *name;
        uint16_t code;
        const char *text;  // KeyToText of the code
    } const cases[] = {
        {"F1", 315, "F1"}, {"f11", 389, "F11"}, {"SHIFT-F1", 340, "SHIFT-F1"}, {"ctrl-f1", 350, "CTRL-F1"},
        {"Alt-F1", 360, "ALT-F1"}, {"HOME", 327, "HOME"}, {"CTRL-HOME", 375, "CTRL-HOME"},
        {"CTRL-TAB", 404, "CTRL-TAB"}, {"SHIFT-TAB", 271, "SHIFT-TAB"}, {"ALT-TAB", 421, "ALT-TAB"},
        {"ALT-ENTER", 284, "ALT-ENTER"}, {"ALT-BACKSPACE", 270, "ALT-BACKSPACE"}, {"ENTER", 13, "ENTER"},
        {"ESCAPE", 27, "ESCAPE"}, {"BACKSPACE", 8, "BACKSPACE"}, {"TAB", 9, "TAB"},
        {"CTRL-ENTER", 10, "CTRL-ENTER"}, {"CTRL-J", 10, "CTRL-ENTER"}, {"CTRL-BACKSPACE", 127, "CTRL-BACKSPACE"},
        {"CTRL-H", 520, "CTRL-h"}, {"CTRL-I", 521, "CTRL-i"}, {"CTRL-M", 525, "CTRL-m"}, {"CTRL-[", 539, "CTRL-["},
        {"CTRL-2", 259, "CTRL-2"}, {"CTRL-A", 1, "CTRL-a"}, {"ALT-1", 376, "ALT-1"}, {"ALT-/", 309, "ALT-/"},
        {" ", 32, " "}, {"x", 'x', "x"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Key(c.name), c.code) << c.name;
        const char *text = KeyToText(c.code);
        EXPECT_EQ(std::string(text != nullptr ? text : "(null)"), c.text) << c.name;
    }
    for (const char *refused : {"SHIFT-HOME", "ALT-ESCAPE", "ALT-A", "CTRL-SHIFT-F1", "F1X", "PAGE", "F13", "CTRL-", ""})
        EXPECT_EQ(Key(refused), 0) << refused;
    EXPECT_EQ(KeyToText(0x2000 | 0x4000 | 315), nullptr);
    EXPECT_EQ(CtrlKeyChar(525), 'm');
    EXPECT_EQ(CtrlKeyChar(13), 0);
}

}  // namespace
