// Turning ui events into gui events: keys for the current window, mouse
// presses, drags and moves inside use areas, and scroll requests.
#pragma once

#include <cstdint>

enum GUIModifier : uint8_t { GUIModAlt = 0x01, GUIModShift = 0x02, GUIModCtrl = 0x04 };

// The parameter of the key events.
struct GUIKeyRecord {
    uint16_t code;
    uint8_t modifiers;
};

// One ui event; false only for the ui's shutdown, after every window is gone.
bool GUIHandleUIEvent(int event);
void GUIModifierState(uint8_t *out);
// The base key with the modifiers the last key translation noted.
int GUITranslateKey(int base);
// Installs the key hand-over from the ui.
void GUIInstallKeyHook();
