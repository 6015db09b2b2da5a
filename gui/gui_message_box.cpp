// The message box: the text split into lines, a static text per line and
// a button per answer the type asks for, laid out in character units.
#include "gui/gui_message_box.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gui/gui.h"
#include "gui/gui_events.h"

namespace {

// The vertical unit is one cell: rows of dialogs and texts stay next to
// each other on a character screen.
constexpr int kRowsPerUnit = 1;
// Compared with the length of the text as given, before tabs are widened, to pick the wider line
// limit.
constexpr int kLongMessage = 256;
// Text beyond this many lines is dropped. The cap also keeps rows within the row units: the button
// row is at most 30000 + 2 + 64 = 30066, below 30101 where columns begin.
constexpr int kMaxMessageLines = 64;
constexpr int kButtonWidthUnits = 8;
// Three more than the button's own width, so neighbours stay apart: at the least width, three
// buttons start at offsets 2, 13 and 24.
constexpr int kColumnsPerButton = 11;

// The buttons in their fixed order: text id, the type bits that ask for them.
struct ButtonKind {
    unsigned text;
    uint16_t types;
};
// An entry's index is both its control id and the GUIMessageBoxResult it answers, so the order
// must match that enum: entry 4 is GUIMBOk, entry 6 is GUIMBYes. It also sets the order from left
// to right.
constexpr ButtonKind kButtons[] = {
    {40, GUIMBAbortRetryIgnore},
    {12, GUIMBOkCancel | GUIMBRetryCancel | GUIMBYesNoCancel},
    {41, GUIMBAbortRetryIgnore},
    {42, GUIMBYesNo | GUIMBYesNoCancel},
    {11, GUIMBOkA | GUIMBOkB | GUIMBOkC | GUIMBOkD | GUIMBOkE | GUIMBOkCancel},
    {43, GUIMBAbortRetryIgnore | GUIMBRetryCancel},
    {44, GUIMBYesNo | GUIMBYesNoCancel},
};
constexpr uint16_t kOkButton = GUIMBOk;
constexpr uint32_t kStaticStyle = GUIControlNoPrefix | GUIControlAutomatic;
constexpr uint32_t kButtonStyle = GUIControlTabStop | GUIControlAutomatic;
// Shared by the text lines; being above GUIMBYes, it can never pass for an answer in MessageProc.
constexpr uint16_t kNoId = 0xFFFF;

// The window's extra pointer is the int on GUIMessageBox's stack, so the answer is stored there
// before the dialog is closed.
bool MessageProc(GUIWindow *w, int event, void *param) {
    if (event == GUIEventControlClicked) {
        uint16_t id = static_cast<GUIControlEvent *>(param)->id;
        if (id <= GUIMBYes) {
            *static_cast<int *>(GUIGetExtra(w)) = id;
            GUICloseDialog(w);
        }
    }
    return true;
}

// The offset must stay within 0 to 100: row 101 would already read as column 0.
int16_t Units(int base, int n) { return static_cast<int16_t>(base + n); }

}  // namespace

// For x, offset 2 becomes (2 + 1) cells, while a width of 2 stays 2 cells. Values outside both
// ranges, or a failed cell lookup, come back unchanged as user units.
int16_t GUICharUnitsToUser(int16_t v, bool is_x) {
    GUIPoint cell;
    if (!GUIUnitRectToUser(&cell)) return v;
    int k = is_x ? 1 : 0;
    if (v >= kGUIRowUnits && v < kGUIColumnUnits) return static_cast<int16_t>((v - kGUIRowUnits + k) * cell.y * kRowsPerUnit);
    if (v >= kGUIColumnUnits && v <= kGUIUnitsLast) return static_cast<int16_t>((v - kGUIColumnUnits + k) * cell.x);
    return v;
}

bool GUIDialogInCells(const char *title, int rows, int columns, const GUIControlInfo *controls, int count,
                      GUICallback procedure, void *extra, GUIWindow *parent) {
    // A copy, because the conversion overwrites the rectangles and the caller's array is const.
    std::vector<GUIControlInfo> laid(controls, controls + count);
    for (GUIControlInfo &c : laid) {
        c.rect.x = GUICharUnitsToUser(c.rect.x, true);
        c.rect.y = GUICharUnitsToUser(c.rect.y, false);
        // Sizes pass false even for the width, since the one extra unit belongs to the x position
        // alone.
        c.rect.width = GUICharUnitsToUser(c.rect.width, false);
        c.rect.height = GUICharUnitsToUser(c.rect.height, false);
    }
    int height = std::min(rows + 2, static_cast<int>(uiData->height));
    int width = std::min(columns + 3 + 2, static_cast<int>(uiData->width));
    // Half of what remains goes before the box: on 25 by 80 cells, 6 rows by 30 columns become 8
    // by 35, placed at row 8, column 22.
    GUICellRect cells{(uiData->height - height) / 2, (uiData->width - width) / 2, height, width};
    GUICreateInfo info;
    info.title = title;
    info.parent = parent;
    info.callback = procedure;
    info.extra = extra;
    if (!GUICellRectToUser(cells, &info.rect, true)) return false;
    return GUIDialogFromControls(info, count, laid.data());
}

int GUIMessageLines(const char *text, int given_length, int screen_width, GUIMessageLine *lines, int max_lines) {
    // On 80 columns this gives 53 for a short text and 70 for a long one. The minimum of 1 below
    // keeps every pass moving forward on a tiny screen.
    int limit = given_length > kLongMessage ? screen_width * 7 / 8 : screen_width * 2 / 3;
    if (limit < 1) limit = 1;
    int n = static_cast<int>(std::strlen(text)), pos = 0, count = 0;
    while (count < max_lines) {
        int run = 0;
        while (pos + run < n && text[pos + run] != '\n' && text[pos + run] != '\r') ++run;
        // A run shorter than the limit is a line as it stands, even when empty. So an empty text
        // gives one empty line, and a trailing newline adds one.
        if (run < limit) {
            lines[count++] = GUIMessageLine{pos, run};
            pos += run;
            if (pos >= n) break;
            ++pos;  // the one separator after the line
            continue;
        }
        // Reading at the limit itself is within bounds: the run is at least that long, so at worst
        // this is the terminator. With limit 6, "aaaa bbbb" breaks at blank 4 into (0, 4) and (5,
        // 4).
        int blank = limit;
        while (blank > 0 && text[pos + blank] != ' ') --blank;
        if (blank > 0) {
            lines[count++] = GUIMessageLine{pos, blank};
            pos += blank + 1;
        } else {
            // No blank to break at, or just one at the very start: cut hard at the limit and drop
            // no character.
            lines[count++] = GUIMessageLine{pos, limit};
            pos += limit;
        }
        if (pos >= n) break;
    }
    return count;
}

int GUIMessageBox(const char *text, const char *caption, uint16_t type) {
    std::string body;
    for (const char *p = text != nullptr ? text : ""; *p != '\0'; ++p) {
        if (*p == '\t') body += "    ";
        else body += *p;
    }
    GUIMessageLine lines[kMaxMessageLines];
    int given = text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
    int count = GUIMessageLines(body.c_str(), given, uiData->width, lines, kMaxMessageLines);
    std::vector<std::string> copies;
    std::vector<GUIControlInfo> controls;
    int width = caption != nullptr ? static_cast<int>(std::strlen(caption)) + 2 : 2;
    for (int i = 0; i < count; ++i) {
        copies.emplace_back(body, static_cast<size_t>(lines[i].start), static_cast<size_t>(lines[i].length));
        width = std::max(width, lines[i].length + 2);
    }
    std::vector<uint16_t> ids;
    // The index is kept, not the text id, because it becomes the control id and the answer.
    for (uint16_t k = 0; k < sizeof kButtons / sizeof kButtons[0]; ++k)
        if (type & kButtons[k].types) ids.push_back(k);
    int buttons = static_cast<int>(ids.size());
    width = std::max(width, kColumnsPerButton * buttons);
    for (int i = 0; i < count; ++i) {
        GUIControlInfo c{};
        c.kind = GUIControlStaticText;
        // Pointers are taken only now that copies is complete; growing the vector could move the
        // strings and leave earlier pointers dangling.
        c.text = copies[static_cast<size_t>(i)].c_str();
        c.rect = GUIRect{Units(kGUIColumnUnits, 2), Units(kGUIRowUnits, 1 + i), Units(kGUIColumnUnits, lines[i].length),
                         Units(kGUIRowUnits, 1)};
        c.style = kStaticStyle;
        c.id = kNoId;
        controls.push_back(c);
    }
    // Without buttons the share stays 0, which avoids a division by zero.
    int share = buttons > 0 ? width / buttons : 0;
    for (int k = 0; k < buttons; ++k) {
        GUIControlInfo c{};
        c.kind = ids[static_cast<size_t>(k)] == kOkButton ? GUIControlDefaultButton : GUIControlPushButton;
        c.text = GUIGetString(kButtons[ids[static_cast<size_t>(k)]].text);
        // Centres each button in its equal share: for width 30 and two buttons the share is 15,
        // giving x offsets 4 and 19.
        int x = (k + 1) * share - (share + 7) / 2;
        c.rect = GUIRect{Units(kGUIColumnUnits, x), Units(kGUIRowUnits, 2 + count), Units(kGUIColumnUnits, kButtonWidthUnits),
                         Units(kGUIRowUnits, 1)};
        c.style = kButtonStyle;
        c.id = ids[static_cast<size_t>(k)];
        controls.push_back(c);
    }
    // Stays the answer when the dialog ends without one of the buttons being clicked.
    int result = GUIMBCancel;
    if (!GUIDialogInCells(caption, count + 4, width, controls.data(), static_cast<int>(controls.size()), MessageProc,
                          &result, nullptr))
        return GUIMBCancel;
    return result;
}
