// Key bindings: a key pressed in a debugger window of a class runs a
// command list. Bindings are made with "set macro window key {commands}"
// and listed by the configuration writer.
//
// Key codes are those of the PC keyboard BIOS: a key with a character code
// has that code, every other key 256 plus its extended code.
#pragma once

#include <cstddef>
#include <cstdint>

struct CountedText;

// The key code of a key name ("F5", "ctrl-f5", "ALT-1", "x"), or 0.
uint16_t KeyFromText(const char *text, size_t length);
// The name of a key code in a static buffer, or null.
const char *KeyToText(uint16_t code);
// The character whose CTRL- code this is, or 0.
char CtrlKeyChar(uint16_t code);

// The window class of the window name at the scanner; reports "Missing or
// invalid window name".
unsigned ScanWindowName();

// Binds the key in windows of the class to the command (the binding takes
// the caller's use of it); a null command removes the binding.
void SetAccelerator(uint16_t key, unsigned window_class, CountedText *command);
void FreeAccelerators();
// The MAcro set option: "set macro window key {commands}", and its
// configuration lines.
void SetMacro();
void ConfigMacro();
// The command bound to the key in the class, or null.
const CountedText *FindAccelerator(uint16_t key, unsigned window_class);

// The bindings as the Accelerator window lists them, in list order.
struct AcceleratorView {
    uint16_t key;
    uint8_t window_class;
    uint8_t action;  // kAcceleratorPopupItem, kAcceleratorMainItem or kAcceleratorCommand
    const CountedText *command;
    void *menu_item;  // the menu item a menu binding runs, or null
};
inline constexpr uint8_t kAcceleratorPopupItem = 0, kAcceleratorMainItem = 1, kAcceleratorCommand = 2;
size_t AcceleratorCount();
// The n-th binding from the head; false past the end.
bool AcceleratorAt(size_t n, AcceleratorView *view);
// Sorts the list by ascending key code (bindings of one key keep their order).
void SortAccelerators();
// Moves the binding of the key and class to position n of the list (the end
// when the list is shorter).
void MoveAccelerator(uint16_t key, unsigned window_class, size_t n);
// Gives the binding an action type and menu item of its own (a menu
// binding, or a binding whose type the user is choosing).
void SetAcceleratorAction(uint16_t key, unsigned window_class, uint8_t action, void *menu_item);
