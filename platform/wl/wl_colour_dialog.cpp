// The colour dialog: the basic colours and a program's sixteen custom
// colours as swatches; one click chooses, OK takes it.
#include "platform/wl/wl_dialog.h"

#include <vector>

namespace {

// Builds a modal colour picker out of dialog items and writes the picked colour back through the
// caller's pointer. The entry point fills a local record with labels, swatches and buttons,
// publishes it through a file-wide pointer and runs the dialog. The dialog procedure reads the
// items through that pointer and records the pick there, and the caller's colour changes only
// after OK with a swatch chosen.
constexpr int kColumns = 8;
constexpr int kBasicCount = 48, kCustomCount = 16;
// Basic swatches take ids 100 to 147 and custom ones 200 to 215, so the two ranges must not meet.
constexpr int kFirstBasic = 100, kFirstCustom = 200;
constexpr int kSwatchWidth = 3;  // cells
constexpr int kRowStep = 2;      // cells from one row of swatches to the next
constexpr int kBasicTop = 1, kCustomLabel = 13, kCustomTop = 14, kButtonsTop = 19;

constexpr WlColour kBasic[kBasicCount] = {
    WlRGB(255, 128, 128), WlRGB(255, 255, 128), WlRGB(128, 255, 128), WlRGB(0, 255, 128),
    WlRGB(128, 255, 255), WlRGB(0, 128, 255),   WlRGB(255, 128, 192), WlRGB(255, 128, 255),
    WlRGB(255, 0, 0),     WlRGB(255, 255, 0),   WlRGB(128, 255, 0),   WlRGB(0, 255, 64),
    WlRGB(0, 255, 255),   WlRGB(0, 128, 192),   WlRGB(128, 128, 192), WlRGB(255, 0, 255),
    WlRGB(128, 64, 64),   WlRGB(255, 128, 64),  WlRGB(0, 255, 0),     WlRGB(0, 128, 128),
    WlRGB(0, 64, 128),    WlRGB(128, 128, 255), WlRGB(128, 0, 64),    WlRGB(255, 0, 128),
    WlRGB(128, 0, 0),     WlRGB(255, 128, 0),   WlRGB(0, 128, 0),     WlRGB(0, 128, 64),
    WlRGB(0, 0, 255),     WlRGB(0, 0, 160),     WlRGB(128, 0, 128),   WlRGB(128, 0, 255),
    WlRGB(64, 0, 0),      WlRGB(128, 64, 0),    WlRGB(0, 64, 0),      WlRGB(0, 64, 64),
    WlRGB(0, 0, 128),     WlRGB(0, 0, 64),      WlRGB(64, 0, 64),     WlRGB(64, 0, 128),
    WlRGB(0, 0, 0),       WlRGB(128, 128, 0),   WlRGB(128, 128, 64),  WlRGB(128, 128, 128),
    WlRGB(64, 128, 128),  WlRGB(192, 192, 192), WlRGB(64, 0, 64),     WlRGB(255, 255, 255),
};

struct Choice {
    std::vector<WlDialogItem> items;
    WlColour initial = 0;
    WlColour chosen = 0;
    bool any = false;  // a swatch is chosen
};

Choice *choice = nullptr;  // the dialog is modal: one at a time

void AddSwatches(Choice &c, const WlColour *colours, int count, int first_id, int top) {
    for (int i = 0; i < count; ++i) {
        // Swatches fill row by row: i = 10 with top 1 is column 2 of row 1, giving x = 7 and y =
        // 3.
        int x = 1 + (i % kColumns) * kSwatchWidth, y = top + (i / kColumns) * kRowStep;
        c.items.push_back(WlDialogItem{kWlDialogSwatch, first_id + i, "", x, y, kSwatchWidth, colours[i]});
    }
}

bool ColourProc(WlHandle dialog, unsigned message, WlParam wparam, WlParam) {
    if (message == WM_INITDIALOG) {
        // The first match wins: WlRGB(64, 0, 64) stands at ids 138 and 146, and 138 is checked. A
        // colour found in no swatch leaves nothing chosen.
        for (const WlDialogItem &item : choice->items) {
            if (item.kind != kWlDialogSwatch || item.colour != choice->initial) continue;
            // The range spans both groups, so basic and custom swatches act as one set of radio
            // buttons.
            WlCheckRadioButton(dialog, kFirstBasic, kFirstCustom + kCustomCount - 1, item.id);
            choice->chosen = item.colour;
            choice->any = true;
            break;
        }
        return true;
    }
    if (message != WM_COMMAND) return false;
    int id = static_cast<int>(wparam);
    if (id == IDOK || id == IDCANCEL) {
        WlEndDialog(dialog, id);
        return true;
    }
    for (const WlDialogItem &item : choice->items) {
        if (item.kind == kWlDialogSwatch && item.id == id) {
            choice->chosen = item.colour;
            choice->any = true;
        }
    }
    return true;
}

}  // namespace

bool WlChooseColor(WlHandle owner, WlColour *colour, const WlColour custom[16]) {
    // A second call while a dialog is open is refused, since both would share the one pointer.
    if (colour == nullptr || choice != nullptr) return false;
    Choice c;
    c.initial = *colour;
    c.items.push_back(WlDialogItem{kWlDialogText, -1, "Basic colours:", 1, 0, 20});
    AddSwatches(c, kBasic, kBasicCount, kFirstBasic, kBasicTop);
    c.items.push_back(WlDialogItem{kWlDialogText, -1, "Custom colours:", 1, kCustomLabel, 20});
    // Without custom colours the label and the space below it stay.
    if (custom != nullptr) AddSwatches(c, custom, kCustomCount, kFirstCustom, kCustomTop);
    c.items.push_back(WlDialogItem{kWlDialogButton, IDOK, "OK", 1, kButtonsTop, 10});
    c.items.push_back(WlDialogItem{kWlDialogButton, IDCANCEL, "Cancel", 13, kButtonsTop, 10});
    // The template points into the vector's storage, so no item may be added after this.
    WlDialogTemplate layout{"Color", c.items.data(), static_cast<int>(c.items.size()),
                            2 + kColumns * kSwatchWidth, kButtonsTop + 3};
    // Set before the dialog runs, because WM_INITDIALOG already reads it.
    choice = &c;
    int answer = WlDialogBox(owner, layout, ColourProc);
    choice = nullptr;
    // OK with nothing chosen counts as a cancel and leaves *colour as it was.
    if (answer != IDOK || !c.any) return false;
    *colour = c.chosen;
    return true;
}
