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
// The command bound to the key in the class, or null.
const CountedText *FindAccelerator(uint16_t key, unsigned window_class);
