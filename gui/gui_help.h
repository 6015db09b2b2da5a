// Help requests of the application, shown by the character-mode help
// viewer on one help file.
#pragma once
#include <cstdint>

struct GUIWindow;

enum GUIHelpKind : int {
    GUIHelpContents = 0,
    GUIHelpContentsToo = 1,
    GUIHelpOnHelp = 2,
    GUIHelpKey = 4,
};

// A help handle: never 0 here, where help needs no set-up.
uint32_t GUIHelpInit(GUIWindow *w, const char *title);
void GUIHelpFini(uint32_t handle, const char *file);
// Runs the viewer on the file at the topic (null: an empty topic), with the
// gui's event list set aside and the dialog colours in force.
void GUIShowHelp(const char *file, const char *topic);
// Kinds 0 to 2 show the contents topic, kind 4 the given one; other kinds
// answer false.
bool GUIHelpRequest(uint32_t handle, GUIWindow *w, int kind, const char *file, const char *topic);
