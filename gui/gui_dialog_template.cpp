// DIALOG resources: a 16-bit dialog template becomes a create-info and an
// array of control records, and runs as the library's build runs it.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "dig/bytes.h"
#include "gui/gui.h"
#include "gui/gui_dialog.h"
#include "gui/gui_message_box.h"

namespace {

// Window styles of the template and the create styles they give.
constexpr uint32_t kTplHScroll = 0x00100000;
constexpr uint32_t kTplVScroll = 0x00200000;
constexpr uint32_t kTplFont = 0x00000040;
// Tested on a child's style only; in the dialog's own style the same bit is the one kCreateStyles
// maps to GUIStyleMaximise.
constexpr uint32_t kTplTabStop = 0x00010000;
struct StyleMap {
    uint32_t from;
    uint16_t to;
};
constexpr StyleMap kCreateStyles[] = {
    {0x00040000, GUIStyleResize}, {0x00020000, GUIStyleMinimise}, {0x00010000, GUIStyleMaximise},
    {0x00080000, GUIStyleSystemMenu}, {0x80000000, GUIStyleNotMain},
};

// The predefined control classes of the template.
enum TplClass : uint8_t { kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kListBox = 0x83, kScrollBar = 0x84, kCombo = 0x85 };

// The predefined classes as a child may name them instead.
struct NamedClass {
    const char *name;
    uint8_t cls;
};
constexpr NamedClass kNamedClasses[] = {
    {"button", kButton}, {"edit", kEdit},           {"static", kStatic},
    {"listbox", kListBox}, {"scrollbar", kScrollBar}, {"combobox", kCombo},
};
// Not a predefined class.
constexpr uint8_t kUnknownClass = 0;

// Compares without regard to case. An unmatched name gives kUnknownClass, which KindOf refuses.
uint8_t ClassNamed(const char *name) {
    for (const NamedClass &n : kNamedClasses)
        if (strcasecmp(n.name, name) == 0) return n.cls;
    return kUnknownClass;
}

// Dialog units per cell.
constexpr int kUnitsPerColumn = 4;
constexpr int kUnitsPerRow = 14;

// A name or an ordinal: 0xFF and a 16-bit number, or a NUL-ended text.
std::string NameOrOrdinal(bytes::ByteReader &r, bool ordinal_as_digits) {
    // The marker byte is only peeked at, because in a plain text it is already the first
    // character. An ordinal 5 comes back as "5" or, where the caller has no use for it, as an
    // empty text.
    if (r.left() > 0 && *r.here() == 0xFF) {
        r.u8();
        uint16_t n = r.u16();
        return ordinal_as_digits ? std::to_string(n) : std::string();
    }
    return std::string(r.cstr());
}

char *Dup(const std::string &s) {
    char *c = static_cast<char *>(std::malloc(s.size() + 1));
    if (c != nullptr) std::memcpy(c, s.c_str(), s.size() + 1);
    return c;
}

// Serves the dialog's style and the children's alike. The vertical bit is tested first, so a style
// with both bits gives the vertical flag alone.
uint16_t ScrollFlags(uint32_t style) {
    if (style & kTplVScroll) return GUIControlVScroll;
    if (style & kTplHScroll) return GUIControlHScroll;
    return 0;
}

// For buttons the low four bits are a type number, not separate flags, so the order of the tests
// matters: 7 must be caught before the radio test, which its bit 4 would pass. The outcome is 0
// push, 1 default, 2 and 3 check box, 4 and 9 radio, 5 and 6 check box, 7 group box.
bool KindOf(uint8_t cls, uint32_t style, uint16_t *kind) {
    switch (cls) {
    case kButton:
        if ((style & 7) == 7) *kind = GUIControlGroupBox;
        // Three-state boxes (5, 6) are check boxes, though their bits meet the
        // radio test below.
        else if ((style & 0xF) == 5 || (style & 0xF) == 6) *kind = GUIControlCheckBox;
        else if ((style & 9) == 9 || (style & 4)) *kind = GUIControlRadioButton;
        else if ((style & 3) == 3 || (style & 2)) *kind = GUIControlCheckBox;
        else *kind = (style & 1) ? uint16_t{GUIControlDefaultButton} : uint16_t{GUIControlPushButton};
        return true;
    case kEdit: *kind = (style & 4) ? uint16_t{GUIControlMultiLineEdit} : uint16_t{GUIControlEditText}; return true;
    case kStatic: *kind = GUIControlStaticText; return true;
    case kListBox: *kind = GUIControlListBox; return true;
    case kScrollBar: *kind = GUIControlScrollBar; return true;
    case kCombo: *kind = (style & 3) ? uint16_t{GUIControlDropDownList} : uint16_t{GUIControlComboBox}; return true;
    default: return false;
    }
}

// Takes the kind KindOf chose, because the low style bits mean different things for each class.
// Kinds without a case of their own keep just the tab stop.
uint32_t ControlStyle(uint16_t kind, uint32_t s, const GUITemplateRules &rules) {
    uint32_t out = (s & kTplTabStop) ? uint32_t{GUIControlTabStop} : 0u;
    switch (kind) {
    case GUIControlRadioButton:
        if ((s & 0xF) == 9) out |= GUIControlAutomatic;
        break;
    case GUIControlCheckBox:
        out |= GUIControlGroup;
        // Type 3 is marked automatic only if the build asks for it, while type 6 below is marked
        // in every build.
        if ((s & 0xF) == 3 && rules.markAutomaticChecks) out |= GUIControlAutomatic;
        if ((s & 0xF) == 5) out |= GUIControlThreeState;
        if ((s & 0xF) == 6) out |= GUIControlThreeState | GUIControlAutomatic;
        break;
    case GUIControlDropDownList:
    case GUIControlComboBox:
        if (s & 0x0400) out |= GUIControlNoIntegralHeight;
        if (s & 0x0100) out |= GUIControlSorted;
        break;
    case GUIControlEditText:
    case GUIControlMultiLineEdit:
        if (s & 0x0004) out |= GUIControlMultiLine;
        if (s & 0x1000) out |= GUIControlWantReturn;
        break;
    case GUIControlListBox:
        // For a list box 0x0100 means no integral height, while for the combo kinds above the same
        // bit means sorted.
        if (s & 0x0100) out |= GUIControlNoIntegralHeight;
        if (s & 0x0002) out |= GUIControlSorted;
        break;
    case GUIControlStaticText:
        if (s & 0x0080) out |= GUIControlNoPrefix;
        // The low four bits are compared as a number: 12 is a type of its own, not a mix of
        // smaller ones.
        if ((s & 0xF) == 1) out |= GUIControlCentred;
        if ((s & 0xF) == 12) out |= GUIControlNoWrap;
        break;
    default:
        break;
    }
    return out;
}

int AtLeastOne(int n) { return n < 1 ? 1 : n; }

bool CellsToUser(int row, int col, int height, int width, GUIRect *rect) {
    if (GUITemplateRulesOfBuild().cellUnits) {
        // Each form holds up to 100 units; a larger count is kept at that.
        static constexpr int kMost = kGUIColumnUnits - kGUIRowUnits - 1;
        // The largest row value is kGUIRowUnits + kMost, which is kGUIColumnUnits - 1, so a row
        // form never reaches the range where column forms start. Negative counts become 0.
        auto rows = [](int n) { return static_cast<int16_t>(kGUIRowUnits + std::clamp(n, 0, kMost)); };
        auto cols = [](int n) { return static_cast<int16_t>(kGUIColumnUnits + std::clamp(n, 0, kMost)); };
        *rect = GUIRect{cols(col), rows(row), cols(width), rows(height)};
        return true;
    }
    return GUICellRectToUser(GUICellRect{row, col, height, width}, rect, true);
}

}  // namespace

// Reads the header, then each child in turn, then centres the dialog on the screen. The template
// is packed with variable-length texts, so every field must be read in order even if its value is
// dropped. The three results are written only on success; on failure everything allocated here is
// freed.
bool GUIControlsFromTemplate(const void *data, size_t length, const GUICreateInfo &caller, GUICreateInfo *info,
                             GUIControlInfo **controls, int *count) {
    bytes::ByteReader r(data, length);
    uint32_t style = r.u32();
    int items = r.u8();
    r.skip(4);  // x, y: the dialog is centred
    uint16_t cx = r.u16(), cy = r.u16();
    NameOrOrdinal(r, false);  // the menu
    NameOrOrdinal(r, false);  // the class
    std::string caption(r.cstr());
    // The font's size and name are present only with this style bit and are read just to reach the
    // first child.
    if (style & kTplFont) {
        r.u16();
        r.cstr();
    }
    if (!r.ok()) return false;
    const GUITemplateRules &rules = GUITemplateRulesOfBuild();
    std::vector<GUIControlInfo> out;
    out.reserve(static_cast<size_t>(items));
    bool ok = true;
    for (int i = 0; i < items && ok; ++i) {
        GUIControlInfo c{};
        uint16_t x = r.u16(), y = r.u16(), icx = r.u16(), icy = r.u16();
        c.id = r.u16();
        uint32_t s = r.u32();
        uint8_t cls = kUnknownClass;
        // A byte of 0x80 or more is the whole class; anything else starts a name. The name is read
        // even if the build ignores it, or the text after it would be misread.
        if (r.left() > 0 && *r.here() >= 0x80) cls = r.u8();
        else if (std::string name(r.cstr()); rules.classesByName) cls = ClassNamed(name.c_str());
        std::string text = NameOrOrdinal(r, true);
        // A length byte and that many bytes of creation data close each child.
        r.skip(r.u8());
        if (!r.ok()) {
            ok = false;
            break;
        }
        // Decided after the whole child has been read, so leaving it out puts the reader at the
        // next one.
        if (!KindOf(cls, s, &c.kind)) {
            ok = rules.leaveOutUnknown;
            continue;
        }
        c.style = ControlStyle(c.kind, s, rules);
        c.flags = ScrollFlags(s);
        c.text = Dup(text);
        // Positions round down and sizes round to the nearest cell, but to at least one: y 30
        // gives row 2, a height of 21 gives (21 + 7) / 14 = 2 rows, and a width of 40 gives 42 / 4
        // = 10 columns.
        ok = c.text != nullptr &&
             CellsToUser(y / kUnitsPerRow, x / kUnitsPerColumn, AtLeastOne((icy + 7) / kUnitsPerRow),
                         AtLeastOne((icx + 2) / kUnitsPerColumn), &c.rect);
        // Added even when the step above failed, so that the cleanup below finds its text.
        out.push_back(c);
    }
    // Children left out are not counted, and radio buttons on either side of one count as
    // neighbours in the runs below.
    items = static_cast<int>(out.size());
    if (ok) {
        // Runs of radio buttons: the first and the last of each run carry
        // the group boundary.
        for (int i = 0; i < items; ++i) {
            bool radio = out[static_cast<size_t>(i)].kind == GUIControlRadioButton;
            bool before = i > 0 && out[static_cast<size_t>(i - 1)].kind == GUIControlRadioButton;
            bool after = i + 1 < items && out[static_cast<size_t>(i + 1)].kind == GUIControlRadioButton;
            if (radio && (!before || !after)) out[static_cast<size_t>(i)].style |= GUIControlGroup;
        }
    }
    GUICreateInfo made = caller;
    // Replaces the caller's title in the copy at once, so the cleanup can't free a text the caller
    // owns.
    made.title = ok ? Dup(caption) : nullptr;
    // Two cells are added each way. A cy of 140 gives 12 rows, which on a 25-row screen start at
    // row (25 - 12) / 2 = 6; a dialog larger than the screen starts at 0.
    int height = cy / kUnitsPerRow + 2, width = cx / kUnitsPerColumn + 2;
    int row = (uiData->height - height) / 2, col = (uiData->width - width) / 2;
    ok = ok && made.title != nullptr && CellsToUser(row < 0 ? 0 : row, col < 0 ? 0 : col, height, width, &made.rect);
    GUIControlInfo *array = new GUIControlInfo[static_cast<size_t>(items) + 1]{};
    for (int i = 0; i < items; ++i) array[i] = out[static_cast<size_t>(i)];
    if (!ok) {
        GUIFreeTemplateControls(&made, array, items);
        return false;
    }
    made.scrollFlags = ScrollFlags(style);
    for (const StyleMap &m : kCreateStyles)
        if (style & m.from) made.style = m.to;
    *info = made;
    *controls = array;
    *count = items;
    return true;
}

// Fits only what GUIControlsFromTemplate made: title and texts come from malloc, the array from
// new[]. The count must be the one it returned.
void GUIFreeTemplateControls(GUICreateInfo *info, GUIControlInfo *controls, int count) {
    if (info != nullptr) {
        std::free(const_cast<char *>(info->title));
        info->title = nullptr;
    }
    if (controls == nullptr) return;
    for (int i = 0; i < count; ++i) std::free(const_cast<char *>(controls[i].text));
    delete[] controls;
}

bool GUIDialogFromResource(const GUICreateInfo &caller, uint32_t resource_id) {
    if (caller.callback == nullptr) return false;
    void *data = nullptr;
    uint16_t length = 0;
    if (!GUILoadDialogResource(static_cast<uint16_t>(resource_id & 0xFFFF), &data, &length)) return false;
    GUICreateInfo info;
    GUIControlInfo *controls = nullptr;
    int count = 0;
    bool ok = GUIControlsFromTemplate(data, length, caller, &info, &controls, &count);
    // The controls hold their own copies of the texts, so the resource can go before the dialog
    // runs.
    GUIFreeResource(data);
    if (!ok) return false;
    ok = GUITemplateRulesOfBuild().run(info, count, controls);
    // The run is modal and has ended by now, so the records are no longer needed.
    GUIFreeTemplateControls(&info, controls, count);
    return ok;
}
