// Key names against the keyboard codes, both ways.
#include "dravik/engine/key_bindings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dravik/h/input.h"

namespace {

// Gives 0 for text that names no key.
uint16_t Key(const char *text) { return KeyFromText(text, std::strlen(text)); }

// Names are read in any case and come back in one standard spelling. Where two names share a code,
// only one can come back: CTRL-J is 10, the same as CTRL-ENTER, and reads back as CTRL-ENTER.
// CTRL-H would collide with BACKSPACE at 8, so its code is 520, which is 512 more. CTRL-I, CTRL-M
// and CTRL-[ are kept apart from TAB, ENTER and ESCAPE in the same way.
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
    // A name has to match as a whole: F1X has a letter too many, and CTRL- has no key after it.
    for (const char *refused : {"SHIFT-HOME", "ALT-ESCAPE", "ALT-A", "CTRL-SHIFT-F1", "F1X", "PAGE", "F13", "CTRL-", ""})
        EXPECT_EQ(Key(refused), 0) << refused;
    EXPECT_EQ(KeyToText(0x2000 | 0x4000 | 315), nullptr);
    // 525 is 512 + 13 and gives m, while a plain 13 is ENTER and gives 0.
    EXPECT_EQ(CtrlKeyChar(525), 'm');
    EXPECT_EQ(CtrlKeyChar(13), 0);
}

// The bindings as "KEY/class=text", in list order.
std::vector<std::string> Bindings() {
    std::vector<std::string> list;
    AcceleratorView v;
    // The loop relies on AcceleratorAt returning false past the end. Each bound key must have a
    // name, since a null from KeyToText cannot become a string.
    for (size_t n = 0; AcceleratorAt(n, &v); ++n)
        list.push_back(std::string(KeyToText(v.key)) + "/" + std::to_string(v.window_class) + "=" +
                       CountedTextChars(v.command));
    return list;
}

void Bind(const char *key, unsigned window_class, const char *text) {
    SetAccelerator(Key(key), window_class, NewCountedText(text, std::strlen(text)));
}

// Entries with the same key keep the order in which they were added: F2 for class 14 stays before
// F2 for class 1, so the class plays no part in the sort.
TEST(KeyBindings, SortedByKeyStablyAndMovedToARow) {
    FreeAccelerators();
    Bind("F7", 1, "seven");
    Bind("F2", 14, "two in source");
    Bind("F7", 0, "seven in assembly");
    Bind("F2", 1, "two");
    EXPECT_EQ(AcceleratorCount(), 4u);
    SortAccelerators();
    EXPECT_EQ(Bindings(), (std::vector<std::string>{"F2/14=two in source", "F2/1=two", "F7/1=seven",
                                                    "F7/0=seven in assembly"}));
    // Key and class together pick the entry, as both F7 and F2 are bound twice. Row 99 lies beyond
    // the four entries, so the second move puts its binding last.
    MoveAccelerator(Key("F7"), 0, 1);
    MoveAccelerator(Key("F2"), 14, 99);
    EXPECT_EQ(Bindings(), (std::vector<std::string>{"F7/0=seven in assembly", "F2/1=two", "F7/1=seven",
                                                    "F2/14=two in source"}));
    AcceleratorView v;
    // Indexes start at 0, so 4 is the first one past the end.
    EXPECT_FALSE(AcceleratorAt(4, &v));
    ASSERT_TRUE(AcceleratorAt(3, &v));
    EXPECT_EQ(v.action, kAcceleratorCommand);
    FreeAccelerators();
    EXPECT_EQ(AcceleratorCount(), 0u);
}

}  // namespace
