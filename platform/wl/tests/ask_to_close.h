// For tests of windowed programs: what a window manager sends when the user
// closes a top-level window (there is no window manager under the tests'
// Xvfb).
#pragma once

#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <string>

inline void AskToClose(const std::string &title) {
    Display *d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
    Window target = 0;
    for (unsigned i = 0; i < count; ++i) {
        char *name = nullptr;
        if (XFetchName(d, children[i], &name) && name) {
            if (title == name) target = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    ASSERT_NE(target, 0u) << title;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    XSendEvent(d, target, False, NoEventMask, &e);
    XSync(d, False);
    XCloseDisplay(d);
}
