// The register windows. The architecture decides which registers a set has,
// their labels, machine types, grouping and the values a register may take;
// the window arranges them in a grid, highlights what changed since the
// previous machine state and edits a register through the ASsign command, so
// that the change is undoable and recorded.
#include "dravik/windows/register_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "aui/aui_dialogs.h"
#include "dravik/expr/register_modify.h"
#include "dravik/h/mstate.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/scanner.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/data_window_items.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/window_openers.h"
#include "gui/gui.h"
#include "gui/gui_events.h"
#include "hosting/mad_manager.h"

namespace {

// Shows the registers of one class as a grid of labels and values and lets the user change them.
// On creation RegisterWindowLayout asks the architecture for the set's pieces and builds
// pieceTable and columnTable, which painting, lookup and editing then index. The layout must run
// again when the set, its toggles or the window width change. RegisterGetLine marks the values it
// highlights, and RegisterRefresh uses the marks to repaint only cells that may look different.
// Edits pass from RegisterMenuItem through ModifyRegister to WriteRegister.
constexpr int kMenuModify = 1301;
constexpr int kMenuInspect = 1302;
constexpr int kMenuFirstToggle = 1303;
constexpr uint16_t kPopupResource = 1300;
constexpr int kStaticPopupItems = 3;
// Display piece numbers are bytes in the window record.
constexpr uint16_t kMostPieces = 255;
constexpr int kLevelTextSize = 510;
// The architecture compares a register's two states with this answer when
// the value changed.
constexpr uint16_t kRegisterChanged = 4;
constexpr unsigned kBitsPerByte = 8;
constexpr int kToggleStride = 3;
// Another architecture has other register sets: the window lays itself out
// again from the new one's (its pieces name the old one's registers).
constexpr uint32_t kLayoutFlags = kUpdRegisterDisplay | kUpdArchitecture;

RegisterWindowData *Data(AUIWindow *w) { return static_cast<RegisterWindowData *>(w->extra); }

MadWalkResult TakeFirstSet(const MadRegSet *set, void *data) {
    *static_cast<const MadRegSet **>(data) = set;
    // A nonzero result ends the walk, so the first set found is the one kept.
    return 1;
}

struct DisplayPiece {
    const char *label = "";
    uint16_t labelChars = 0;
    const MadRegInfo *reg = nullptr;
    MadTypeHandle type = kMadNoType;
    uint16_t valueChars = 0;
};

// False means the architecture has no piece n. RegisterWindowLayout counts the pieces by asking
// for 0, 1, 2 and so on until that happens.
bool GetDisplayPiece(const RegisterWindowData *d, unsigned n, DisplayPiece *out) {
    const char *label = "";
    bool ok = MADRegSetDisplayGetPiece(d->set, CurrentRegisters(), static_cast<uint16_t>(n), &label, &out->labelChars,
                                       &out->reg, &out->type, &out->valueChars) == 0;
    out->label = label != nullptr ? label : "";
    return ok;
}

// The grid cell of an aui piece: display piece number, or -1 for none.
int DisplayPieceAt(const RegisterWindowData *d, int row, int piece) {
    // Each grid cell is two aui pieces, the label (even) and the value (odd). With 4 columns, row
    // 1 piece 5 is column 2, so display piece 1 * 4 + 2 = 6.
    if (row < 0 || piece < 0 || piece / 2 >= d->columns) return -1;
    int n = row * d->columns + piece / 2;
    // The last row may be partly filled, so a cell inside the grid can still lie past the last
    // piece.
    return n < d->pieces ? n : -1;
}

// False when the piece has no register behind it or its value cannot be formatted; RegisterGetLine
// then shows blanks.
bool ValueText(const RegisterPieceInfo &p, char *buffer, size_t size) {
    if (p.reg == nullptr) return false;
    uint8_t value[kMostItemBytes] = {};
    RegisterValue(CurrentRegisters(), p.reg, value);
    // The plug-in formats its own flag and field types.
    return MachineValueText(p.type, MADTypePreferredRadix(p.type), value, buffer, size);
}

// Before a previous machine state exists nothing counts as modified, so a first display has no
// highlights.
bool Modified(const RegisterWindowData *d, const RegisterPieceInfo &p) {
    if (p.reg == nullptr || PreviousMachineState().registers == nullptr) return false;
    return MADRegModified(d->set, p.reg, reinterpret_cast<const MadRegisterBlock *>(PreviousMachineState().registers),
                         CurrentRegisters()) == kRegisterChanged;
}

void FreeTables(RegisterWindowData *d) {
    std::free(d->pieceTable);
    std::free(d->columnTable);
    d->pieceTable = nullptr;
    d->columnTable = nullptr;
    // With pieces at 0, DisplayPieceAt answers -1 for every cell, so the freed tables are not
    // indexed.
    d->pieces = d->rows = 0;
}

void BuildTitle(AUIWindow *w, RegisterWindowData *d) {
    char name[kRegisterTextSize] = "";
    DebuggerMadHostTable().string(MADRegSetName(d->set), sizeof name, name);
    name[sizeof name - 1] = '\0';
    char level[kLevelTextSize + 1] = "";
    MADRegSetLevel(d->set, level, sizeof level);
    level[kLevelTextSize] = '\0';
    if (level[0] != '\0') std::snprintf(d->title, sizeof d->title, "%s (%s)", name, level);
    else std::snprintf(d->title, sizeof d->title, "%s", name);
    // The layout can run before the window has its gui part. The title is then only kept in the
    // record.
    if (w->gui != nullptr) AUIWndSetTitle(w, d->title);
}

// The popup: the fixed items of the resource, then one item per toggle of
// the register set. The window owns the array.
void BuildPopup(AUIWindow *w, RegisterWindowData *d) {
    const MadHostTextId *toggles = d->set != nullptr ? MADRegSetDisplayToggleList(d->set) : nullptr;
    // Toggles come as (menu text, on text, off text), ended by 0.
    int toggle_count = 0;
    while (toggles != nullptr && toggles[kToggleStride * toggle_count] != 0) ++toggle_count;
    d->toggleCount = static_cast<uint16_t>(toggle_count);
    char text[kRegisterTextSize];
    int n = 0;
    d->popup = BuildDataPopup(kPopupResource, toggle_count, &n);
    if (d->popup == nullptr) return;
    for (int i = 0; i < toggle_count; ++i) {
        DebuggerMadHostTable().string(toggles[kToggleStride * i], sizeof text, text);
        text[sizeof text - 1] = '\0';
        // The toggles are the last toggle_count of the n items. Their ids count up from
        // kMenuFirstToggle, so id minus that base is the toggle's bit number in SetPopupStates and
        // RegisterMenuItem.
        SetPopupItem(&d->popup[n - toggle_count + i], text, static_cast<uint16_t>(kMenuFirstToggle + i));
    }
    w->popup = d->popup;
    w->popupCount = static_cast<uint16_t>(n);
}

void RepaintChanged(AUIWindow *w, RegisterWindowData *d) {
    for (int n = 0; n < d->pieces; ++n) {
        RegisterPieceInfo &p = d->pieceTable[n];
        // Any nonzero answer repaints, a wider test than the one for highlighting, which wants
        // kRegisterChanged exactly.
        bool compares_changed = p.reg != nullptr && PreviousMachineState().registers != nullptr &&
                                MADRegModified(d->set, p.reg,
                                               reinterpret_cast<const MadRegisterBlock *>(PreviousMachineState().registers),
                                               CurrentRegisters()) != 0;
        // A value drawn highlighted must be repainted even if it did not change this time, because
        // its highlight may have to go.
        if (!p.changed && !compares_changed) continue;
        // Cleared here and set again by RegisterGetLine if the value is still highlighted when
        // redrawn.
        p.changed = false;
        // Only the value piece is marked dirty. With 4 columns, piece 6 is row 1 and aui piece 2 *
        // 2 + 1 = 5; the row is then shifted from the list to the window by the scroll position
        // and title rows.
        AUIWndDirtyArea(w, n / d->columns - w->topRow + w->titleRows, 2 * (n % d->columns) + 1, 0, 0x7FFF);
    }
}

// The register holding an element (mm0 for one of its bytes), or null.
struct ContainerSearch {
    const MadRegSet *set;
    const MadRegInfo *part, *candidate, *found;
};

// The outer walk visits the set's registers and the inner walk the parts of each. The inner result
// is passed on, so finding the part stops both walks. A register that is part of no other gives
// null.
const MadRegInfo *ContainerOf(const MadRegSet *set, const MadRegInfo *part) {
    ContainerSearch s{set, part, nullptr, nullptr};
    MADRegWalk(set, nullptr, [](const MadRegInfo *reg, void *data) -> MadWalkResult {
        auto *s = static_cast<ContainerSearch *>(data);
        s->candidate = reg;
        return MADRegWalk(s->set, reg, [](const MadRegInfo *p, void *data) -> MadWalkResult {
            auto *s = static_cast<ContainerSearch *>(data);
            if (p != s->part) return 0;
            s->found = s->candidate;
            return 1;
        }, s);
    }, &s);
    return s.found;
}

// An element of a register of 64 bits at most is written as the whole
// register with the element's bits replaced; an element of a wider one by
// its own name (xmm0.b3), since no value the ASsign command reads holds a
// whole vector register.
constexpr unsigned kMostAssignedBits = 64;

void WriteRegister(const MadRegSet *set, const MadRegInfo *reg, const uint8_t *value) {
    const MadRegInfo *whole = ContainerOf(set, reg);
    // A register without a container, one in a container wider than 64 bits, or one starting
    // before its container is written directly.
    if (whole == nullptr || whole->bit_size > kMostAssignedBits || reg->bit_start < whole->bit_start) {
        ModifyRegisterRecorded(reg, value);
        return;
    }
    uint8_t bytes[kMostItemBytes] = {};
    // The whole register's present value is the starting point, so the bits outside the element
    // are written back unchanged.
    RegisterValue(CurrentRegisters(), whole, bytes);
    unsigned at = reg->bit_start - whole->bit_start;
    // Bits are copied one at a time because an element need not start on a byte. For an element 24
    // bits into its register, bit 0 goes to bit 0 of bytes[3]. Both sizes bound the loop, so no
    // bit lands beyond the container.
    for (unsigned i = 0; i < reg->bit_size && at + i < whole->bit_size; ++i) {
        unsigned to = at + i;
        auto bit = static_cast<uint8_t>(1u << (to % kBitsPerByte));
        if ((value[i / kBitsPerByte] >> (i % kBitsPerByte)) & 1u) bytes[to / kBitsPerByte] |= bit;
        else bytes[to / kBitsPerByte] = static_cast<uint8_t>(bytes[to / kBitsPerByte] & ~bit);
    }
    ModifyRegisterRecorded(whole, bytes);
}

// Writes the value the user chose or typed, as the ASsign command would.
void ModifyRegister(AUIWindow *w, int n) {
    RegisterWindowData *d = Data(w);
    const MadRegInfo *reg = d->pieceTable[n].reg;
    if (reg == nullptr) return;
    const MadModifyList *list = nullptr;
    uint16_t count = 0;
    if (MADRegSetDisplayModify(d->set, reg, &list, &count) != 0 || count == 0) return;
    const auto *values = static_cast<const MadModifyEntry *>(list);
    char name[kRegisterTextSize] = "";
    MADRegFullName(reg, sizeof name, name);
    uint8_t current[kMostItemBytes] = {};
    RegisterValue(CurrentRegisters(), reg, current);
    uint8_t value[kMostItemBytes] = {};
    // A single entry describes the type to read rather than a value to choose, so the user types
    // one in. An entry without a type falls back on the register's own.
    if (count == 1) {
        MadTypeHandle type = values[0].type != kMadNoType ? values[0].type : reg->type;
        if (!PromptForItemValue(name, type, current, value)) return;
        WriteRegister(d->set, reg, value);
        return;
    }
    int now = -1;
    for (int i = 0; i < count && now < 0; ++i)
        if (ModifyValueMatches(values[i], current, reg->bit_size)) now = i;
    int chosen;
    if (count == 2) {
        // Two values act as a switch without a dialog: the first changes to the second, and
        // anything else, including a value matching neither, changes to the first.
        chosen = now == 0 ? 1 : 0;
    } else {
        struct Texts {
            const MadModifyEntry *values;
            const MadRegInfo *reg;
            char text[kRegisterTextSize];
        } texts{values, reg, ""};
        auto text_of = [](void *data, int i) -> const char * {
            auto *t = static_cast<Texts *>(data);
            ModifyValueText(t->values[i], t->reg, t->text, sizeof t->text);
            return t->text;
        };
        // The present value is preselected, or the first entry when none matches. The text
        // function reuses one buffer, so each text is overwritten by the next.
        chosen = AUIDlgPickList(name, count, text_of, &texts, now < 0 ? 0 : now);
        if (chosen < 0) return;
    }
    ModifyValueBytes(values[chosen], reg->bit_size, value);
    WriteRegister(d->set, reg, value);
}

// Accepts -1, so the result of CurrentDisplayPiece can be passed straight in.
bool Modifiable(const RegisterWindowData *d, int n) {
    if (n < 0 || d->pieceTable[n].reg == nullptr) return false;
    const MadModifyList *list = nullptr;
    uint16_t count = 0;
    return MADRegSetDisplayModify(d->set, d->pieceTable[n].reg, &list, &count) == 0 && count > 0;
}

void InspectRegister(RegisterWindowData *d, int n) {
    if (n < 0 || d->pieceTable[n].reg == nullptr) return;
    AddressRecord at{};
    // A register for which the architecture gives no address is left alone.
    if (MADRegInspectAddr(d->pieceTable[n].reg, CurrentRegisters(), &at) != 0) return;
    InspectAddress(at);
}

int CurrentDisplayPiece(AUIWindow *w) {
    int row = 0, piece = 0;
    if (!AUIWndGetCurrent(w, &row, &piece)) return -1;
    return DisplayPieceAt(Data(w), row, piece);
}

void SetPopupStates(AUIWindow *w) {
    RegisterWindowData *d = Data(w);
    bool on = Modifiable(d, CurrentDisplayPiece(w));
    // Zero masks ask for no change, so this only reads which toggles are on.
    uint16_t bits = d->set != nullptr ? MADRegSetDisplayToggle(d->set, 0, 0) : 0;
    for (int i = 0; i < w->popupCount; ++i) {
        GUIMenuItem &item = w->popup[i];
        if (item.id == kMenuModify || item.id == kMenuInspect) SetItemStyle(&item, GUIMenuGreyed, !on);
        // Negative for the fixed items, whose ids lie below the first toggle, so they are never
        // given a check mark from the bits.
        int toggle = item.id - kMenuFirstToggle;
        if (toggle >= 0 && toggle < d->toggleCount) SetItemStyle(&item, GUIMenuChecked, (bits >> toggle) & 1);
    }
}

bool RegisterEvent(AUIWindow *w, int event, void *) {
    RegisterWindowData *d = Data(w);
    switch (event) {
    case AUIEventCurrentMoved:
        // The popup's states follow the current piece, so that they are
        // right whenever the popup opens.
        SetPopupStates(w);
        return true;
    case GUIEventCreated:
        d->pieceTable = nullptr;
        d->columnTable = nullptr;
        RegisterWindowLayout(w);
        BuildPopup(w, d);
        SetPopupStates(w);
        return true;
    case GUIEventResized:
        // The number of columns can depend on the client width, so a resize lays out again.
        // Without a register set there is nothing to redraw.
        if (RegisterWindowLayout(w)) AUIWndDirty(w);
        return true;
    case GUIEventDestroyed:
        // The item count is needed to free the array, so it is reset only afterwards.
        GUIMenuFreeItems(d->popup, w->popupCount);
        w->popup = nullptr;
        w->popupCount = 0;
        FreeTables(d);  // the record itself goes with the window
        return true;
    default: return false;
    }
}

void RegisterRefresh(AUIWindow *w) {
    UpdateFlags pending = PendingUpdateFlags();
    if (pending & kLayoutFlags) {
        RegisterWindowLayout(w);
        AUIWndDirty(w);
    } else {
        // Values alone changed, so the tables still hold and only the affected cells are
        // repainted.
        RepaintChanged(w, Data(w));
    }
}

bool RegisterGetLine(AUIWindow *w, int row, int piece, AUIPiece *out) {
    RegisterWindowData *d = Data(w);
    int n = DisplayPieceAt(d, row, piece);
    if (n < 0) return false;
    RegisterPieceInfo &p = d->pieceTable[n];
    const RegisterColumn &c = d->columnTable[piece / 2];
    *out = AUIPiece{};
    out->colour = kAUIPieceColour;
    // Labels and values share this one buffer, so a piece's text lasts only until the next call
    // for the same window.
    out->text = d->text;
    if (piece % 2 == 0) {
        DisplayPiece shown;
        GetDisplayPiece(d, static_cast<unsigned>(n), &shown);
        std::snprintf(d->text, sizeof d->text, shown.label[0] != '\0' ? "%s:" : "%s", shown.label);
        out->indent = static_cast<int16_t>(c.labelX);
        return true;
    }
    out->indent = static_cast<int16_t>(c.valueX);
    out->flags = AUIPieceSelectable;
    // Text is cut to the width the layout reserved, so a long value cannot run into the next
    // column.
    if (!ValueText(p, d->text, std::min<size_t>(sizeof d->text, p.maxValueChars + 1u))) {
        std::strcpy(d->text, "   ");
        return true;
    }
    if (Modified(d, p)) {
        out->colour = HighlightColour(w);
        // Remembered so that the next RepaintChanged redraws this cell even if the register then
        // stays the same.
        p.changed = true;
    }
    return true;
}

void RegisterMenuItem(AUIWindow *w, int id, int, int) {
    RegisterWindowData *d = Data(w);
    int n = CurrentDisplayPiece(w);
    if (id == kAUIPopupOpening) {
        SetPopupStates(w);
    } else if (id == kMenuModify) {
        if (Modifiable(d, n)) ModifyRegister(w, n);
    } else if (id == kMenuInspect) {
        InspectRegister(d, n);
    } else if (id >= kMenuFirstToggle && id < kMenuFirstToggle + d->toggleCount) {
        uint16_t bit = static_cast<uint16_t>(1u << (id - kMenuFirstToggle));
        // The same bit in both masks flips the toggle. The third one, id 1305, gives 1 << 2 = 4. A
        // toggle can change the pieces shown, hence the new layout.
        MADRegSetDisplayToggle(d->set, bit, bit);
        RegisterWindowLayout(w);
        AUIWndDirty(w);
    }
}

int RegisterNumRows(AUIWindow *w) { return Data(w)->rows; }

const AUIWindowInfo kRegisterInfo = {
    RegisterEvent,   RegisterRefresh, RegisterGetLine, RegisterMenuItem,   AUIDefaultScroll,
    AUINoPaint,      AUINoPaint,      AUIDefaultModify, RegisterNumRows, AUIDefaultNextRow,
    AUINoNotify,     kUpdRegisters | kUpdArchitecture | kUpdRegisterDisplay,
    0,               nullptr,
};

void ApplyToClass(WindowClassId cls) {
    AUIForEachWindowOfClass(cls, [](AUIWindow *w) {
        RegisterWindowLayout(w);
        AUIWndDirty(w);
    });
}

}  // namespace

// Null when the architecture has no set of the class. Opening a window and enabling its menu item
// both depend on this answer.
const MadRegSet *RegSetOfClass(uint8_t register_class) {
    const MadRegSet *set = nullptr;
    MADRegSetWalk(register_class, TakeFirstSet, &set);
    return set;
}

const AUIWindowInfo *RegisterWindowInfo() { return &kRegisterInfo; }

bool RegisterWindowLayout(AUIWindow *w) {
    RegisterWindowData *d = Data(w);
    // Kept from the layout before, to tell at the end whether pieces have moved to other cells.
    uint8_t old_columns = d->columns;
    d->set = RegSetOfClass(d->registerClass);
    // The old tables point to registers of the previous set, so they go before anything can fail
    // and return early.
    FreeTables(d);
    if (d->set == nullptr) return false;
    DisplayPiece shown;
    unsigned count = 0;
    while (count < kMostPieces && GetDisplayPiece(d, count, &shown)) ++count;
    d->pieces = static_cast<uint8_t>(count);
    int16_t cell = w->cellWidth > 0 ? w->cellWidth : 1;
    d->pieceTable = static_cast<RegisterPieceInfo *>(std::calloc(count ? count : 1, sizeof(RegisterPieceInfo)));
    if (d->pieceTable == nullptr) return false;
    uint16_t widest_label = 0, widest_value = 0;
    for (unsigned n = 0; n < count; ++n) {
        GetDisplayPiece(d, n, &shown);
        RegisterPieceInfo &p = d->pieceTable[n];
        p.reg = shown.reg;
        p.type = shown.type;
        unsigned chars = shown.valueChars;
        // The width comes from the piece if it gives one, then from its type, and for fields under
        // 8 bits from the largest value: 7 bits hold up to 127, so 3 characters.
        if (chars == 0 && shown.reg != nullptr) chars = MadTypeMaxTextWidth(shown.type);
        if (chars == 0 && shown.reg != nullptr && shown.reg->bit_size < kBitsPerByte)
            chars = static_cast<unsigned>(std::snprintf(nullptr, 0, "%u", (1u << shown.reg->bit_size) - 1));
        p.maxValueChars = static_cast<uint8_t>(std::min(chars, 255u));
        // The extra character is the colon that RegisterGetLine puts after a label that is not
        // empty.
        size_t label = std::strlen(shown.label) + (shown.label[0] != '\0' ? 1 : 0);
        p.labelWidth = static_cast<uint16_t>((std::max<size_t>(label, shown.labelChars) + 1) * cell);
        p.valueWidth = static_cast<uint16_t>((p.maxValueChars + 1) * cell);
        widest_label = std::max(widest_label, p.labelWidth);
        widest_value = std::max(widest_value, p.valueWidth);
    }
    unsigned columns = MADRegSetDisplayGrouping(d->set);
    // An architecture that fixes no grouping gets as many columns as fit. If the widest label and
    // value need 100 units together, a client width of 350 gives 3 columns. The clamp keeps at
    // least one, and no more than there are pieces.
    if (columns == 0) {
        unsigned each = std::max(1u, static_cast<unsigned>(widest_label + widest_value));
        columns = std::clamp(static_cast<unsigned>(std::max<int>(w->clientWidth, 0)) / each, 1u, std::max(count, 1u));
    }
    d->columns = static_cast<uint8_t>(std::min(columns, 255u));
    // Rounded up so that a partial row counts: 10 pieces in 4 columns make (10 + 3) / 4 = 3 rows.
    d->rows = static_cast<uint8_t>((count + d->columns - 1) / d->columns);
    d->columnTable = static_cast<RegisterColumn *>(std::calloc(d->columns, sizeof(RegisterColumn)));
    if (d->columnTable == nullptr) return false;
    unsigned x = 0;
    for (unsigned c = 0; c < d->columns; ++c) {
        uint16_t label = 0, value = 0;
        // Stepping by the column count visits the pieces of one column, so each column is only as
        // wide as its own widest label and value.
        for (unsigned n = c; n < count; n += d->columns) {
            label = std::max(label, d->pieceTable[n].labelWidth);
            value = std::max(value, d->pieceTable[n].valueWidth);
        }
        d->columnTable[c] = RegisterColumn{static_cast<uint16_t>(x), static_cast<uint16_t>(x + label)};
        x += label + value;
    }
    // With another column count the old scroll and current positions would name different
    // registers, so both are reset.
    if (old_columns != d->columns && w->gui != nullptr) {
        AUIWndScrollTop(w);
        AUIWndNoCurrent(w);
    }
    BuildTitle(w, d);
    return true;
}

AUIWindow *OpenRegisterWindowOf(uint8_t register_class, uint8_t window_class) {
    // Tested before allocating, so no window is opened for a class the architecture lacks.
    if (RegSetOfClass(register_class) == nullptr) return nullptr;
    auto *d = static_cast<RegisterWindowData *>(std::calloc(1, sizeof(RegisterWindowData)));
    if (d == nullptr) return nullptr;
    // Must be set before the window is created, because the created event already lays out from
    // it. The empty title passed below is replaced by BuildTitle.
    d->registerClass = register_class;
    auto cls = static_cast<WindowClassId>(window_class);
    return CreateClassWindow("", &kRegisterInfo, cls, d, WindowIconOf(cls));
}

AUIWindow *OpenRegisterWindow() { return OpenRegisterWindowOf(kRegClassCpu, kClassRegister); }
AUIWindow *OpenFpuWindow() { return OpenRegisterWindowOf(kRegClassFpu, kClassFpu); }
AUIWindow *OpenMmxWindow() { return OpenRegisterWindowOf(kRegClassMmx, kClassMmx); }
AUIWindow *OpenXmmWindow() { return OpenRegisterWindowOf(kRegClassXmm, kClassXmm); }

// The four functions here lay out and repaint open windows of their class, and do nothing when
// none is open.
void ApplyRegisterOptions() { ApplyToClass(kClassRegister); }
void ApplyFPUOptions() { ApplyToClass(kClassFpu); }
void ApplyMMXOptions() { ApplyToClass(kClassMmx); }
void ApplyXMMOptions() { ApplyToClass(kClassXmm); }
