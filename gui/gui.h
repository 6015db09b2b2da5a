// The GUI library's start-up and its resources: it owns the program's entry,
// opens the resource block appended to the program, loads its own texts and
// calls the routines the application registers.
#pragma once

#include <cstddef>
#include <cstdint>

// The routines of the application that the library calls. Empty slots are
// skipped (a missing screen check answers "go on").
struct GUIApplication {
    bool (*mayStart)(int argc) = nullptr;    // false ends the program at once
    void (*appMain)() = nullptr;             // the application's entry routine
    int (*screenInitOk)(int mode) = nullptr;  // nonzero: the screen may start
    void (*flushScreen)() = nullptr;
    void (*shutdown)() = nullptr;            // the application's end routine
};

// The library's own texts are ids 1 to 70.
constexpr unsigned kGUIStringFirst = 1;
constexpr unsigned kGUIStringLast = 70;
// A separate resource file name must be shorter than this.
constexpr size_t kGUIResourceNameSize = 144;
// Copies of strings are staged in a buffer of this size.
constexpr size_t kGUIStringStaging = 128;

void GUISetApplication(const GUIApplication &app);
// The program's entry: start-up, the application, clean-up. Its result is
// the program's exit status: 1 when the resources cannot be opened.
int GUIMain(int argc, char **argv);

// Starts the screen and the ui's timing; false when the host refuses.
bool GUIInit(uint16_t double_click_ms, uint8_t style_flags);
uint8_t GUIStyleFlags();
void GUISetDoubleClick(uint16_t ms);

bool GUISetResourceFileName(const char *name);
const char *GUIResourceFileName();  // null when none is set
bool GUIResourcesOpen();
bool GUICloseResourceFile();

bool GUILoadStringBuffer(unsigned id, char *buffer, size_t size);
// A new copy (free with GUIFreeString), empty when the string is missing.
char *GUILoadStringCopy(unsigned id);
void GUIFreeString(char *text);
// One of the library's own texts (ids 1-70), "" before they are loaded.
const char *GUIGetString(unsigned id);

// The raw DIALOG or MENU template; the caller frees it with GUIFreeResource.
bool GUILoadDialogResource(uint16_t id, void **data, uint16_t *length);
bool GUILoadMenuResource(uint16_t id, void **data, uint16_t *length);
// A bitmap: its info header, palette and rows, as the block keeps it.
bool GUILoadBitmapResource(uint16_t id, void **data, uint16_t *length);
void GUIFreeResource(void *data);
