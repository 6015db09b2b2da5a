// The status line: the text last set, shown on the main window's line.
#include "aui/aui_status.h"

#include <cstring>

#include "aui/aui_internal.h"
#include "gui/gui_paint.h"
#include "gui/gui_status.h"

namespace {

constexpr size_t kStatusChars = 80;
char status_text[kStatusChars + 1] = "";
const GUIColourPair kStatusColour{0, 7};

void Show() {
    AUIWindow *main = AUIMainWindow();
    if (main == nullptr || main->gui == nullptr || !GUIHasStatusLine(main->gui)) return;
    GUIStatusLineSetText(main->gui, status_text);
    if (!AUIUpdatesHeld()) UIFlushScreen();
}

}  // namespace

bool AUICreateStatusWindow(const char *text) {
    AUIWindow *main = AUIMainWindow();
    if (main == nullptr || main->gui == nullptr) return false;
    if (!GUIStatusLineCreate(main->gui, 0, GUICharHeightUser(), kStatusColour)) return false;
    status_text[0] = '\0';
    AUISetStatusText(text != nullptr ? text : "");
    Show();
    return true;
}

bool AUIHasStatusWindow() {
    AUIWindow *main = AUIMainWindow();
    return main != nullptr && main->gui != nullptr && GUIHasStatusLine(main->gui);
}

void AUICloseStatusWindow() {
    if (AUIHasStatusWindow()) GUIStatusLineClose(AUIMainWindow()->gui);
}

bool AUISetStatusText(const char *text) {
    if (text == nullptr) text = "";
    if (std::strncmp(text, status_text, kStatusChars) == 0) return true;
    std::strncpy(status_text, text, kStatusChars);
    status_text[kStatusChars] = '\0';
    Show();
    return true;
}

const char *AUIStatusText() { return status_text; }
void AUIRestoreStatus() { Show(); }
bool AUIUsesNativeStatus() { return false; }
