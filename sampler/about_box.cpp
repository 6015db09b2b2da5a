#include "sampler/about_box.h"

#include "platform/wl/wl_dialog.h"

namespace {

bool g_cancelCloses = false;

bool AboutProc(WlHandle dialog, unsigned message, WlParam wparam, WlParam) {
    if (message == WM_INITDIALOG) return true;
    if (message != WM_COMMAND) return false;
    if (wparam == IDOK || (wparam == IDCANCEL && g_cancelCloses)) {
        WlEndDialog(dialog, 1);
        return true;
    }
    // Cancel is taken here, so that it does not close the box.
    return wparam == IDCANCEL;
}

}  // namespace

void ShowAboutBox(WlHandle owner, bool cancel_closes) {
    static const WlDialogItem items[] = {
        {kWlDialogCentredText, -1, "Open Kelmor Sampler for Windows", 0, 1, 40},
        {kWlDialogCentredText, -1, "Version 2.1", 0, 2, 40},
        {kWlDialogButton, IDOK, "OK", 15, 4, 10},
    };
    g_cancelCloses = cancel_closes;
    WlDialogBox(owner, WlDialogTemplate{"About Open Kelmor Sampler", items, 3, 40, 6}, AboutProc);
}
