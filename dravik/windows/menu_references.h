// Menu items named by text: the references key bindings and commands use
// ("main {Run} {Go}" or a popup item's label), matching a typed label, and
// the key text a bound item shows after its label.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/gui_menu.h"

// The item's label is an allocated text of this module.
inline constexpr uint16_t kMenuOwnsLabel = 0x80;

// Leading blanks of the typed text are skipped. A typed '&' and letter
// matches the label's hot key of that letter; otherwise the typed text
// (trailing blanks dropped) must begin the label, '&' skipped, ignoring case.
bool MenuLabelMatches(const char *typed, size_t length, const char *label);
// Depth first.
GUIMenuItem *FindMenuItemByLabel(const char *text, size_t length, GUIMenuItem *items, int count);
// Copies the label of the item with the id (depth first) up to its tab,
// without '&' when asked; the end of the copy, or null when no item has it.
char *GetMenuLabelText(const GUIMenuItem *items, int count, uint16_t id, char *buffer, size_t size,
                       bool drop_ampersands);
// The label up to its tab, then a tab and the key text; an empty key text
// gives the plain label back.
void SetMenuAccelText(GUIMenuItem *item, bool refresh, const char *key_text);
void FreeMenuLabels(GUIMenuItem *items, int count);
// Reads a menu item reference at the scanner for windows of the class.
// Unless scanning only, requires the end of the command and runs the item.
// Null when nothing matched while scanning only; otherwise reports
// "Expecting the name of a menu item".
GUIMenuItem *ScanMenuItemReference(bool scan_only, unsigned window_class, bool *is_main);
// The item a binding's text names when it is an "accelerate" menu
// reference, else null (the scanner is left where it was).
GUIMenuItem *MenuItemOfBinding(const char *binding_text, unsigned window_class, bool *is_main);
// When the binding's text is an "accelerate" menu reference, shows the key
// text in the item's label and returns the item; otherwise null.
GUIMenuItem *BindMenuAccelerator(const char *key_text, const char *binding_text, unsigned window_class,
                                 bool *is_main);
// A main-menu item runs its command; a popup item goes to the active
// window's menu callback.
void RunMenuItem(GUIMenuItem *item, bool is_main);
// The Accelerate command, "accelerate main {&Run} {&Go}" or a popup item
// of the active window: runs the item the reference names.
void AccelerateCommand();
