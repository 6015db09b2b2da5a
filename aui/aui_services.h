// What the application UI library needs from the program it runs in, as a
// table the program fills: memory that reports running out, the bell, an
// error frame around each event, and the few questions only the program
// can answer. The library includes nothing of the program.
#pragma once

#include <cstddef>
#include <cstdint>

struct AUIWindow;

struct AUIServices {
    void *(*alloc)(size_t size);
    void *(*realloc)(void *block, size_t size);
    void (*free)(void *block);
    // Reports that memory ran out; does not return.
    void (*noMemory)();
    void (*bell)();
    // Runs routine(data) under the program's error frame: false when an
    // error ended it early.
    bool (*spawn)(void (*routine)(void *data), void *data);
    // The program's quit confirmation; true: go on and close.
    bool (*confirmQuit)();
    // The main menu's dispatcher and the accelerator keys: true when taken.
    bool (*mainMenuCommand)(AUIWindow *w, int id);
    bool (*acceleratorKey)(AUIWindow *w, int key);
    // Work the program queued while an event was being handled.
    void (*serviceQueued)();
    // A regular expression that does not compile.
    void (*regexpError)(const char *message);
    // The program's changes since the last update pass (its update flags),
    // and clearing them after the pass: windows whose class's update mask
    // meets them are refreshed.
    uint32_t (*pendingUpdates)();
    void (*clearUpdates)();
    // A window was moved or sized by the user or the program: the program
    // may keep its new place (not called while the main window is an icon).
    void (*windowPlaced)(AUIWindow *w);
    // Holds what is drawn back from the screen (true) or lets it go
    // (false), so that an update pass reaches the screen at once, not row by
    // row; answers the previous setting.
    bool (*holdScreen)(bool hold);
};

// Slots left null keep the library's own: the C heap, a message on
// standard error that ends the program, no bell, no frame, no questions.
void AUISetServices(const AUIServices &services);
const AUIServices &AUIServicesInUse();

// Memory through the services: never null.
void *AUIAlloc(size_t size);
void *AUIRealloc(void *block, size_t size);
void AUIFree(void *block);
char *AUIStrDup(const char *text);
void AUIRingBell();
