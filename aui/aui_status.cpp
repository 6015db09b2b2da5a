// The status line: the text last set, shown on the main window's line.
#include "aui/aui_status.h"

#include <cstring>

#include "aui/aui_build.h"
#include "aui/aui_internal.h"
#include "gui/gui.h"
#include "gui/gui_paint.h"
#include "gui/gui_status.h"

namespace {

// Keeps the status text apart from what the line shows, so that passing and busy texts can cover
// it and Show can bring it back. Show draws the stored text only while busy_depth is 0; ShowText
// draws whatever it is given. Without a main window that has a status line, texts are still stored
// but not drawn.
constexpr size_t kStatusChars = 80;
char status_text[kStatusChars + 1] = "";
const GUIColourPair kStatusColour{0, 7};
constexpr unsigned kTextBusy = 402;
char *busy_text = nullptr;  // loaded once and kept
int busy_depth = 0;

void ShowText(const char *text) {
    AUIWindow *main = AUIMainWindow();
    if (main == nullptr || main->gui == nullptr || !GUIHasStatusLine(main->gui)) return;
    GUIStatusLineSetText(main->gui, text);
    // While updates are held the text is set but not flushed here.
    if (!AUIUpdatesHeld()) AUIFlushStatus();
}

void Show() {
    if (busy_depth == 0) ShowText(status_text);
}

}  // namespace

bool AUICreateStatusWindow(const char *text) { return AUICreateStatusWindow(text, kStatusColour); }

bool AUICreateStatusWindow(const char *text, GUIColourPair colour) {
    AUIWindow *main = AUIMainWindow();
    if (main == nullptr || main->gui == nullptr) return false;
    if (!GUIStatusLineCreate(main->gui, 0, GUICharHeightUser(), colour)) return false;
    status_text[0] = '\0';
    AUISetStatusText(text != nullptr ? text : "");
    // An empty text equals the one just cleared, so AUISetStatusText returns early and the new
    // line is drawn only here.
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
    // Only 80 characters are compared because only 80 are kept: texts that differ from the 81st on
    // count as the same.
    if (std::strncmp(text, status_text, kStatusChars) == 0) return true;
    std::strncpy(status_text, text, kStatusChars);
    status_text[kStatusChars] = '\0';
    Show();
    return true;
}

const char *AUIStatusText() { return status_text; }
void AUIRestoreStatus() { Show(); }

void AUIBusyOn() {
    if (busy_depth++ > 0) return;
    if (AUIUsesNativeStatus()) {
        AUIBusyCursor(true);
        return;
    }
    if (busy_text == nullptr) busy_text = GUILoadStringCopy(kTextBusy);
    ShowText(busy_text);
}

void AUIBusyOff() {
    // An off without an on is ignored, which keeps the depth from going below 0.
    if (busy_depth == 0 || --busy_depth > 0) return;
    if (AUIUsesNativeStatus()) AUIBusyCursor(false);
    Show();
}

bool AUIIsBusy() { return busy_depth > 0; }

// A passing text (a pressed button's hint): shown, not stored.
void AUIStatusShow(const char *text) { ShowText(text != nullptr ? text : ""); }
