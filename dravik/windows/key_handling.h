// Keys bound to commands and menu items: what a key does in a list window
// before the window sees it, and the Accelerator window's part of that.
#pragma once

#include <cstdint>

#include "aui/aui.h"

struct AcceleratorView;

// The binding of the key for the window's class, else the last binding of
// it for all windows, else the popup item whose hot key a Ctrl key is;
// true when the key was taken.
bool HandleAcceleratorKey(AUIWindow *w, int key);
void RunAcceleratorBinding(const AcceleratorView &binding);
// A binding whose command is a menu item reference ("accelerate main {&Run}
// {&Go}", or a popup item's label) becomes a binding of that item.
void ResolveMenuBinding(AcceleratorView *binding);
// Every menu item a binding names shows that binding's key after its label;
// an item no binding names any more shows its label alone. Run by the
// update pass after bindings changed.
void ShowBoundKeys();
// The menus' labels were freed (shutdown): no item shows a key any more.
void ForgetBoundKeys();
// A key in a window of no class (the command window): the last binding of
// the key for all windows; true when there is one.
bool HandleAllWindowsKey(int key);
// The first top-level item whose label has '&' before the character (case
// ignored), or null.
const GUIMenuItem *FindPopupItemByHotKey(char c, int count, const GUIMenuItem *items);
// Runs an item of the window's popup for its current row and piece, as
// choosing it from the popup does: nothing when the window greys it.
void RunPopupItem(AUIWindow *w, uint16_t id);

// The Accelerator window: whether it waits for the key of a binding, and
// the key it waits for.
bool AcceleratorWindowWaiting(AUIWindow *w);
void AcceleratorWindowKey(AUIWindow *w, int key);
