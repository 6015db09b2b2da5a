// The gui events, named once in gui_events.def.
#pragma once

#include <cstdint>

enum GUIEvent : int {
    GUIEventNone = 0,
#define GUI_EVENT(name, number) GUIEvent##name = number,
#include "gui/gui_events.def"
#undef GUI_EVENT
};

// The parameter of the paint event: the rows of the use area to repaint.
struct GUIPaintRows {
    int16_t first;
    int16_t count;
};
