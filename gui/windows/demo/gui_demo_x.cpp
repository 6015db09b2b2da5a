// A windowed program under the library for the tests: one window with a
// menu bar that paints two rows in two colours and reports every event it
// gets on standard output.
#include "gui/windows/gui_win.h"

#include <cstdio>

namespace {

enum DemoMenu : uint16_t { MenuOpen = 101, MenuExit = 102, MenuAbout = 201 };

GUIMenuItem file_items[] = {
    {"&Open", MenuOpen, 0, nullptr, 0, nullptr},
    {"", 0, GUIMenuSeparator, nullptr, 0, nullptr},
    {"E&xit", MenuExit, 0, nullptr, 0, nullptr},
};
GUIMenuItem help_items[] = {{"&About", MenuAbout, 0, nullptr, 0, nullptr}};
GUIMenuItem bar[] = {
    {"&File", 0, 0, nullptr, 3, file_items},
    {"&Help", 0, 0, nullptr, 1, help_items},
};

// Message box styles of the library: OK with the information icon, and
// OK and Cancel with the question icon.
constexpr uint16_t kOkInformation = 0x0020 | 0x0004;
constexpr uint16_t kOkCancelQuestion = 0x0040 | 0x0008;

constexpr GUIWinColour kColours[] = {{0, 15}, {12, 14}, {15, 1}};

bool Events(GUIWinRecord *w, int event, void *param) {
    switch (event) {
    case GUIEventPaint:
        GUIDrawTextWin(w, 0, 1, "Hello, windows", 0);
        GUIDrawTextWin(w, 1, 1, "Red on yellow", 1);
        GUIDrawTextWin(w, 2, 1, "White on blue", 2);
        break;
    case GUIEventKeyDown: {
        auto *k = static_cast<GUIKeyRecord *>(param);
        std::printf("key %u shift %u\n", k->code, k->modifiers);
        break;
    }
    case GUIEventKeyUp: break;
    case GUIEventMenuCommand: {
        uint16_t id = *static_cast<uint16_t *>(param);
        std::printf("menu %u\n", id);
        if (id == MenuExit) GUICloseWindowWin(w);
        if (id == MenuOpen) std::printf("answer %d\n", GUIMessageBoxWin(w, "Open the file?", "Open", kOkCancelQuestion));
        if (id == MenuAbout) std::printf("answer %d\n", GUIMessageBoxWin(w, "A demo of windows", "About", kOkInformation));
        break;
    }
    case GUIEventLeftDown:
    case GUIEventLeftUp:
    case GUIEventRightDown:
    case GUIEventLeftDoubleClick: {
        auto *p = static_cast<GUIPoint *>(param);
        std::printf("mouse %d at %d,%d\n", event, p->x, p->y);
        break;
    }
    case GUIEventMouseMoved: break;
    case GUIEventCurrent:
        // Accepting the window as current: a true answer would refuse it.
        std::printf("event %d\n", event);
        std::fflush(stdout);
        return false;
    default: std::printf("event %d\n", event); break;
    }
    std::fflush(stdout);
    return true;
}

void DemoMain() {
    GUIWinCreate create{};
    create.title = "Demo";
    create.x = 1000;
    create.y = 1000;
    create.width = 6000;
    create.height = 5000;
    create.style = GUIWinCloseable | GUIWinResizable | GUIWinSystemMenu;
    create.menu = bar;
    create.menuCount = 2;
    create.callback = Events;
    create.colours = kColours;
    create.colourCount = 3;
    if (GUICreateWindowWin(create, nullptr) == nullptr) std::printf("no window\n");
}

}  // namespace

int main(int argc, char **argv) { return GUIMainWin(argc, argv, DemoMain); }
