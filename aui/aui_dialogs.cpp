// The dialog stack: every library dialog gets one gui callback, which
// hands its events to the procedure of the dialog at the top.
#include "aui/aui_dialogs.h"

#include <algorithm>
#include <cstring>

#include "aui/aui.h"
#include "aui/aui_services.h"
#include "gui/gui.h"
#include "gui/gui_events.h"
#include "gui/gui_message_box.h"
#include "gui/gui_services.h"

namespace {

// One open dialog. The window identifies the entry when events arrive, and extra is handed back to
// the procedure unchanged with each one.
struct Entry {
    AUIDialogProc procedure;
    GUIWindow *window;
    void *extra;
};
Entry stack[kAUIDialogDepth];
// Index of the newest entry, -1 with no dialog open. Entries 0 to top are live; those above it are
// stale.
int top = -1;
// The procedure of the dialog being opened, until its window exists.
Entry pending{};

// Two paths: the initialised event pushes the pending entry, while later events find their entry
// by window, so a dialog below the top still gets its own. Events for a window not on the stack
// are answered false.
bool Dispatch(GUIWindow *w, int event, void *param) {
    if (event == GUIEventDialogInitialised) {
        if (top + 1 >= kAUIDialogDepth) return false;
        // Copied before the procedure runs, because a dialog opened from inside it overwrites
        // pending.
        stack[++top] = Entry{pending.procedure, w, pending.extra};
        // The previous hold state is put back afterwards, so a caller that already held updates
        // keeps them held.
        bool held = AUIHoldUpdates(true);
        bool answer = stack[top].procedure(w, event, stack[top].extra, param);
        AUIHoldUpdates(held);
        return answer;
    }
    int at = top;
    while (at >= 0 && stack[at].window != w) --at;
    if (at < 0) return false;
    // A copy, since the procedure may open or close dialogs and so change the stack under this
    // call.
    Entry e = stack[at];
    bool answer = e.procedure(w, event, e.extra, param);
    // Popped only after the procedure has heard the event. Entries above go too: with top 2,
    // destroying entry 1 leaves top at 0.
    if (event == GUIEventDestroyed) top = at - 1;
    return answer;
}

GUICreateInfo CreateInfo() {
    GUICreateInfo info;
    info.parent = AUIDlgParent();
    info.callback = Dispatch;
    return info;
}

constexpr int kPromptMin = 48, kPromptMax = 70;
constexpr int16_t Cols(int n) { return static_cast<int16_t>(kGUIColumnUnits + n); }
constexpr int16_t Rows(int n) { return static_cast<int16_t>(kGUIRowUnits + n); }

// Expects extra to be an AUIPromptState that outlives the dialog. Cancel closes without touching
// the buffer or setting ok.
bool PromptProc(GUIWindow *w, int event, void *extra, void *param) {
    AUIPromptState &p = *static_cast<AUIPromptState *>(extra);
    if (event == GUIEventDialogInitialised) {
        GUIControlSetText(w, kAUIPromptEdit, p.buffer);
        GUIFocusControl(w, kAUIPromptEdit);
        return true;
    }
    if (event != GUIEventControlClicked) return false;
    uint16_t id = static_cast<GUIControlEvent *>(param)->id;
    if (id == kAUIPromptOk) {
        // The text has to be read while the edit control still exists, so this comes before the
        // close below.
        AUIDlgGetText(w, kAUIPromptEdit, p.buffer, p.size);
        p.ok = true;
    }
    if (id == kAUIPromptOk || id == kAUIPromptCancel) GUICloseDialog(w);
    else if (p.button != nullptr) p.button(w, id, p.data);
    return true;
}

}  // namespace

GUIWindow *AUIDlgParent() {
    // With five entries open top is 4, and there is no slot for another.
    if (top + 1 >= kAUIDialogDepth) return nullptr;
    if (top >= 0) return stack[top].window;
    AUIWindow *main = AUIMainWindow();
    return main != nullptr ? main->gui : nullptr;
}

int AUIDlgDepth() { return top + 1; }

bool AUIRunResDialog(uint16_t resource_id, AUIDialogProc procedure, void *extra) {
    pending = Entry{procedure, nullptr, extra};
    return GUIDialogFromResource(CreateInfo(), resource_id);
}

bool AUIRunResDialogTitled(uint16_t resource_id, const char *title, AUIDialogProc procedure, void *extra) {
    void *data = nullptr;
    uint16_t length = 0;
    if (!GUILoadDialogResource(resource_id, &data, &length)) return false;
    GUICreateInfo info;
    GUIControlInfo *controls = nullptr;
    int count = 0;
    bool ok = GUIControlsFromTemplate(data, length, CreateInfo(), &info, &controls, &count);
    GUIFreeResource(data);
    if (!ok) return false;
    const char *own = info.title;
    info.title = title;
    pending = Entry{procedure, nullptr, extra};
    ok = GUIDialogFromControls(info, count, controls);
    // The template's own title goes back before the free call, which must not be given the
    // caller's string.
    info.title = own;
    GUIFreeTemplateControls(&info, controls, count);
    return ok;
}

bool AUIDlgOpen(const char *title, int rows, int columns, const GUIControlInfo *controls, int count,
                AUIDialogProc procedure, void *extra) {
    pending = Entry{procedure, nullptr, extra};
    return GUIDialogInCells(title, rows, columns, controls, count, Dispatch, nullptr, AUIDlgParent());
}

// The buffer is emptied first, so a failed read leaves an empty string. With size 4, "hello" gives
// "hel" and 3.
size_t AUIDlgGetText(GUIWindow *dialog, uint16_t id, char *buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    buffer[0] = '\0';
    char *text = GUIControlTextCopy(dialog, id);
    if (text == nullptr) return 0;
    std::strncpy(buffer, text, size - 1);
    // strncpy writes no terminator when it cuts the text.
    buffer[size - 1] = '\0';
    GUIMemFree(text);
    return std::strlen(buffer);
}

bool AUIDlgPrompt(const char *title, char *buffer, size_t size) {
    // The title's length sets the width within 48 to 70: 60 characters give a 60-cell dialog with
    // OK at column 18 and Cancel at 32.
    int width = std::clamp(static_cast<int>(std::strlen(title != nullptr ? title : "")), kPromptMin, kPromptMax);
    char *ok = GUILoadStringCopy(408), *cancel = GUILoadStringCopy(409);
    const GUIControlInfo controls[] = {
        {GUIControlEditText, "", {Cols(1), Rows(1), Cols(width - 3), Rows(1)}, nullptr, 0, GUIControlTabStop, kAUIPromptEdit},
        {GUIControlDefaultButton, ok, {Cols(width / 2 - 12), Rows(3), Cols(10), Rows(1)}, nullptr, 0,
         GUIControlTabStop | GUIControlAutomatic, kAUIPromptOk},
        {GUIControlPushButton, cancel, {Cols(width / 2 + 2), Rows(3), Cols(10), Rows(1)}, nullptr, 0,
         GUIControlTabStop | GUIControlAutomatic, kAUIPromptCancel},
    };
    // Lives on this stack frame, so the open call must not return before the dialog has closed.
    AUIPromptState p{buffer, size, nullptr, nullptr, false};
    bool ran = AUIDlgPromptWith(title, width, controls, 3, &p);
    GUIFreeString(ok);
    GUIFreeString(cancel);
    return ran && p.ok;
}

bool AUIDlgPromptWith(const char *title, int width, const GUIControlInfo *controls, int count, AUIPromptState *state) {
    // Cleared here so that a state used for an earlier prompt cannot report its old OK.
    state->ok = false;
    return AUIDlgOpen(title, 5, width, controls, count, PromptProc, state);
}

int AUIDlgPickList(const char *title, int count, const char *(*text)(void *, int), void *data, int initial) {
    return GUIPickList(title, count, text, data, initial);
}
