// Running dialogs with a stack of open ones, the prompt and pick lists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/gui_dialog.h"

// procedure(dialog, event, extra, param) -> answer
using AUIDialogProc = bool (*)(GUIWindow *dialog, int event, void *extra, void *param);

constexpr int kAUIDialogDepth = 5;

GUIWindow *AUIDlgParent();  // null when the stack is full
int AUIDlgDepth();
bool AUIRunResDialog(uint16_t resource_id, AUIDialogProc procedure, void *extra);
// The same with a caption given at run time in place of the template's.
bool AUIRunResDialogTitled(uint16_t resource_id, const char *title, AUIDialogProc procedure, void *extra);
// A dialog of rows by columns in character cells, its controls in character units.
bool AUIDlgOpen(const char *title, int rows, int columns, const GUIControlInfo *controls, int count,
                AUIDialogProc procedure, void *extra);
// At most size - 1 characters of the control's text; its length.
size_t AUIDlgGetText(GUIWindow *dialog, uint16_t id, char *buffer, size_t size);
// The one-line prompt: false when cancelled.
bool AUIDlgPrompt(const char *title, char *buffer, size_t size);
// The same prompt on the caller's controls, five rows high and width cells
// wide: the edit field, OK and Cancel carry these ids; a click on any other
// button goes to `button`. The text is read back only on OK.
enum : uint16_t { kAUIPromptOk = 100, kAUIPromptCancel = 101, kAUIPromptEdit = 102 };
struct AUIPromptState {
    char *buffer;
    size_t size;
    void (*button)(GUIWindow *dialog, uint16_t id, void *data);
    void *data;
    bool ok;  // set on OK
};
bool AUIDlgPromptWith(const char *title, int width, const GUIControlInfo *controls, int count, AUIPromptState *state);
// The chosen entry, -1 when cancelled.
int AUIDlgPickList(const char *title, int count, const char *(*text)(void *data, int i), void *data, int initial);
