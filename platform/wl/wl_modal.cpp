/*
 * Runs a nested message loop for one window, sorting out input meant for others, and afterwards
 * destroys the window and passes on what the loop learned.
 */
#include "platform/wl/wl_modal.h"

WlModalEnd WlModalLoop(WlHandle window, bool (*ended)(void *context), void *context) {
    WlModalEnd end;
    WlMsg msg;
    while (!ended(context)) {
        if (!WlGetMessage(&msg)) {
            end.quit = true;
            end.quitCode = static_cast<int>(msg.wparam);
            break;
        }
        // WM_COMMAND lies in this range too: a menu chosen elsewhere is dropped.
        bool input = msg.message >= WM_KEYDOWN && msg.message <= WM_RBUTTONDBLCLK;
        if (input && msg.window != window && msg.message != WM_MOUSEMOVE) {
            if (msg.message >= WM_KEYDOWN && msg.message <= WM_SYSKEYUP) WlSendMessage(window, msg.message, msg.wparam, msg.lparam);
            continue;
        }
        WlDispatchMessage(msg);
    }
    return end;
}

void WlCloseModal(WlHandle window, WlHandle focus, const WlModalEnd &end) {
    WlDestroyWindow(window);
    if (WlIsWindow(focus)) WlSetFocus(focus);
    // The modal loop has already taken the quit from the queue, so without this the outer loop
    // would go on running.
    if (end.quit) WlPostQuitMessage(end.quitCode);
}
