#include "sampler/about_box.h"

#include "icons/kApplIcon.h"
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
    // The icon at the left, the texts centred beside it.
    static const WlDialogItem items[] = {
        {kWlDialogIcon, -1, "", 1, 1, 4, 0, kApplIcon, kApplIconWidth, kApplIconHeight},
        {kWlDialogCentredText, -1, "Open Kelmor Sampler for Windows", 6, 1, 36},
        {kWlDialogCentredText, -1, "Version 2.1", 6, 2, 36},
        {kWlDialogButton, IDOK, "OK", 18, 4, 10},
    };
    g_cancelCloses = cancel_closes;
    WlDialogBox(owner, WlDialogTemplate{"About Open Kelmor Sampler", items, 4, 44, 6}, AboutProc);
}
