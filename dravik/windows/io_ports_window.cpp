// The I/O Ports window: a list of target I/O ports the user made, each with
// an I/O type of the architecture, read and written only when asked.
// A value lives in a fixed field of each entry: a type wider than the field
// is never offered, and no read, write or edit goes past it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "aui/aui_dialogs.h"
#include "aui/aui_menus.h"
#include "dravik/engine/exec_eval.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_location.h"
#include "dravik/h/expr_texts.h"
#include "dravik/h/literals.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/data_window_items.h"
#include "dravik/windows/io_ports_window.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/window_openers.h"
#include "gui/gui_events.h"
#include "hosting/mad_manager.h"

namespace {

constexpr uint16_t kPopupResource = 1900;
constexpr int kMenuModify = 1901;
constexpr int kMenuNew = 1902;
constexpr int kMenuDelete = 1903;
constexpr int kMenuRead = 1904;
constexpr int kMenuWrite = 1905;
constexpr int kMenuType = 1906;
// The type at index i of g_io_types has the menu id 1907 + i, so the ids from here up to 1938 must
// stay free for a full table of 32.
constexpr int kMenuFirstType = 1907;
// The main menu's Data item that opens the window.
constexpr uint16_t kMenuIoPorts = 810;
// Integer types of the I/O space.
constexpr uint16_t kIoTypeClasses = 129;
// An entry keeps its type as a uint8_t index, so this limit must not go above 256.
constexpr int kMostIoTypes = 32;
constexpr int kTextSize = 512;
constexpr int kValueIndentCells = 10;
// Enter in an empty window reaches Modify with no row.
constexpr uint8_t kModifyWithoutRow = AUIF2ModifySelectable;

MemoryType g_io_types[kMostIoTypes];
// -1 means the table is not built; 0 means it was built and the architecture offered no usable
// type.
int g_io_type_count = -1;
// The table owns these items, and the Type submenus of all open windows point at this one array.
GUIMenuItem *g_io_type_items = nullptr;
// The architecture the table is of, and a count of its builds.
MadArchCode g_io_types_arch = kMadArchNone;
// A window remembers the count its entries' type indexes belong to; a difference tells IoRefresh
// that those indexes are stale.
uint32_t g_io_type_tables = 0;

IoWindowData *Data(AUIWindow *w) { return static_cast<IoWindowData *>(w->extra); }
// Never less than 1, so that the pieces of a row keep different indents even without a cell width.
int16_t Cell(const AUIWindow *w) { return w->cellWidth > 0 ? w->cellWidth : 1; }

// Called for each type of the walk. Types that have no name, do not fit or have no item code are
// skipped, as are those beyond the table's end; the result is 0 either way.
MadWalkResult CollectIoType(MadTypeHandle type, void *) {
    if (g_io_type_count >= kMostIoTypes || MADTypeName(type) == 0) return 0;
    // A type whose value does not fit an entry's field is not offered.
    size_t bytes = MachineTypeBytes(type);
    if (bytes == 0 || bytes > kIoValueBytes || MemItemCodeForMadType(type) == 0) return 0;
    MemoryType &t = g_io_types[g_io_type_count++];
    t.type = type;
    t.itemSize = static_cast<uint8_t>(bytes);
    t.itemsPerRow = 1;
    // Limited before the cast: a width of 300 would otherwise wrap to 44.
    t.itemWidth = static_cast<uint8_t>(std::min(MadTypeMaxTextWidth(type), 255u));
    t.radix = static_cast<uint8_t>(MADTypePreferredRadix(type));
    DebuggerMadHostTable().string(MADTypeName(type), sizeof t.name, t.name);
    t.name[sizeof t.name - 1] = '\0';
    return 0;
}

// Rebuilds after FreeIoTypeMenu or a change of architecture; otherwise the table is kept, since a
// rebuild makes every window forget its values.
void EnsureIoTypes() {
    if (g_io_type_count < 0 || g_io_types_arch != MADActiveArch()) BuildIoTypeMenu();
}

// Without a type of the architecture, a port's value is a byte no type can show.
const MemoryType kNoIoType = {kMadNoType, 1, 1, 2, 16, ""};

// An index beyond the table falls back to the first type, so the result can be used without a
// check even for an entry chosen from a longer table.
const MemoryType &TypeOf(const IoPortEntry &e) {
    if (g_io_type_count <= 0) return kNoIoType;
    return g_io_types[e.typeIndex < g_io_type_count ? e.typeIndex : 0];
}

// The pointer is into the window's array: adding a port may move the array and deleting one shifts
// the entries, so do not keep it across either.
IoPortEntry *PortAt(AUIWindow *w, int row) {
    IoWindowData *d = Data(w);
    return row >= 0 && row < d->count ? &d->ports[row] : nullptr;
}

int CurrentRow(AUIWindow *w) { return w->current.row; }

void RepaintRow(AUIWindow *w, int row) { AUIWndDirtyRow(w, row); }

// Reads the port into its entry. An unreadable port is shown as unknown and
// the trap's refusal is reported.
void ReadPort(AUIWindow *w, int row) {
    IoPortEntry *e = PortAt(w, row);
    if (e == nullptr) return;
    const MemoryType &t = TypeOf(*e);
    AddressRecord at = e->address;
    // The bytes arrive here first, so a failed read does not overwrite the entry's field with a
    // partial value.
    uint8_t value[kIoValueBytes] = {};
    e->valid = MemItemGet(t.type, kMemItemPort, &at, value) != 0;
    if (e->valid) std::memcpy(e->value, value, t.itemSize);
    // Repainted before the report, because ReportError may unwind and the row would go on showing
    // the old value.
    RepaintRow(w, row);
    if (!e->valid) ReportError(0, LiteralId::CannotReadFromPort, e->address);
}

void WritePort(AUIWindow *w, int row) {
    IoPortEntry *e = PortAt(w, row);
    // A port whose value is unknown is not written: its bytes were never read or entered for the
    // present address and type.
    if (e == nullptr || !e->valid) return;
    AddressRecord at = e->address;
    MemItemPut(TypeOf(*e).type, kMemItemPort | kMemItemReport, &at, e->value);
}

bool PromptPortAddress(AddressRecord *address) {
    char typed[kTextSize] = "";
    if (!AUIDlgPrompt("Enter New Port Address", typed, sizeof typed) || typed[0] == '\0') return false;
    uint64_t port = 0;
    // SpawnCall catches an error in the typed expression; the address is then left untouched, as
    // it is on a cancelled or empty prompt.
    if (SpawnCall([&] { port = EvalRunText(typed, std::strlen(typed)); }) != 0) return false;
    *address = AddressRecord{};
    address->offset = static_cast<uint32_t>(port);
    return true;
}

// The value piece edits the value, any other piece the address. Both change only the entry; the
// target's port is not touched until WritePort runs.
void ModifyPort(AUIWindow *w, int row, int piece) {
    IoPortEntry *e = PortAt(w, row);
    if (e == nullptr) return;
    if (piece == kIoPieceValue) {
        const MemoryType &t = TypeOf(*e);
        char title[kTextSize];
        CnvNearAddr(e->address, title, sizeof title);
        // The prompt gets a buffer of the general item size, and only the type's own bytes, at
        // most kIoValueBytes, are copied on to the entry.
        uint8_t value[kMostItemBytes] = {};
        if (!PromptForItemValue(title, t.type, e->valid ? e->value : nullptr, value)) return;
        std::memset(e->value, 0, sizeof e->value);
        std::memcpy(e->value, value, t.itemSize);
        e->valid = true;
    } else {
        AddressRecord at;
        if (!PromptPortAddress(&at)) return;
        e->address = at;
        // The value belonged to the old address.
        e->valid = false;
    }
    RepaintRow(w, row);
}

void DeletePort(AUIWindow *w, int row) {
    IoWindowData *d = Data(w);
    if (row < 0 || row >= d->count) return;
    // Closes the gap: with 5 ports, deleting row 1 moves 3 entries down, and deleting the last row
    // moves none. The allocation keeps its size until AddIoPort resizes it.
    std::memmove(&d->ports[row], &d->ports[row + 1], (d->count - row - 1) * sizeof(IoPortEntry));
    --d->count;
    AUIWndNoSelect(w);
    if (w->current.row >= d->count) AUIWndNoCurrent(w);
    AUIWndDirty(w);
}

void SetPopupStates(AUIWindow *w) {
    bool on_port = PortAt(w, CurrentRow(w)) != nullptr;
    for (int i = 0; i < w->popupCount; ++i) {
        GUIMenuItem &item = w->popup[i];
        // Only New works without a port under the cursor; entries with id 0 are left alone.
        if (item.id != 0) SetItemStyle(&item, GUIMenuGreyed, item.id != kMenuNew && !on_port);
    }
}

bool IoEvent(AUIWindow *w, int event, void *) {
    IoWindowData *d = Data(w);
    switch (event) {
    case AUIEventCurrentMoved: SetPopupStates(w); return true;
    case GUIEventCreated:
        EnsureIoTypes();
        // Recorded at creation, so the first IoRefresh does not take the entries for those of an
        // older table and reset them.
        d->typeTables = g_io_type_tables;
        // A first read that fails says so, and the window is still made
        // (the error must not unwind out of its creation).
        if (d->count > 0) SpawnP([](void *window) { ReadPort(static_cast<AUIWindow *>(window), 0); }, w);
        return true;
    case GUIEventDestroyed:
        std::free(d->ports);
        // With no array and a count of 0, a late callback finds no rows instead of freed memory.
        d->ports = nullptr;
        d->count = 0;
        FreeDataPopup(w, kMenuType);
        return true;
    default: return false;
    }
}

void IoRefresh(AUIWindow *w) {
    IoWindowData *d = Data(w);
    EnsureIoTypes();
    // Equal counts mean the refresh has another cause, such as a new radix, and the values are
    // kept.
    if (d->typeTables != g_io_type_tables) {
        // Another architecture's types: every port takes the first type of
        // the new table, its old bytes unknown.
        for (int i = 0; i < d->count; ++i) {
            d->ports[i].typeIndex = 0;
            d->ports[i].valid = false;
        }
        d->typeTables = g_io_type_tables;
    }
    AUIWndNoSelect(w);
    AUIWndDirty(w);
}

void IoMenuItem(AUIWindow *w, int id, int, int) {
    // The commands act on the window's current row and piece, not on the row and piece passed in.
    int row = CurrentRow(w);
    switch (id) {
    case kAUIPopupOpening: SetPopupStates(w); break;
    case kMenuModify: ModifyPort(w, row, w->current.piece); break;
    case kMenuNew: {
        AddressRecord at;
        if (PromptPortAddress(&at)) AddIoPort(w, at, kMadNoType, false);
        break;
    }
    case kMenuDelete: DeletePort(w, row); break;
    case kMenuRead: ReadPort(w, row); break;
    case kMenuWrite: WritePort(w, row); break;
    default:
        // With three types, id 1909 picks index 2, while 1910 is out of range and ignored.
        if (id >= kMenuFirstType && id < kMenuFirstType + g_io_type_count) {
            if (IoPortEntry *e = PortAt(w, row)) {
                e->typeIndex = static_cast<uint8_t>(id - kMenuFirstType);
                // The old bytes mean nothing in the new type.
                e->valid = false;
                AUIWndDirty(w);
            }
        }
        break;
    }
}

void IoModify(AUIWindow *w, int row, int piece) {
    if (row < 0) {
        IoMenuItem(w, kMenuNew, row, piece);
        return;
    }
    if (PortAt(w, row) == nullptr) return;
    // The [r] and [w] pieces act as buttons: modifying them reads or writes the port at once.
    if (piece == kIoPieceRead) ReadPort(w, row);
    else if (piece == kIoPieceWrite) WritePort(w, row);
    else AUIDefaultModify(w, row, piece);
}

int IoNumRows(AUIWindow *w) { return Data(w)->count; }

// The popup fields are empty because each window gets its own popup in CreateIoWindow, with its
// own greyed states.
const AUIWindowInfo kIoInfo = {
    IoEvent, IoRefresh, IoPortsGetLine, IoMenuItem, AUIDefaultScroll, AUINoPaint, AUINoPaint, IoModify,
    IoNumRows, AUIDefaultNextRow, AUINoNotify, kUpdRadix | kUpdArchitecture, 0, nullptr,
};

AUIWindow *CreateIoWindow(IoWindowData *d) {
    AUIWindow *w = CreateClassWindow("I/O Ports", &kIoInfo, kClassIoPorts, d, WindowIconOf(kClassIoPorts));
    if (w == nullptr) return nullptr;
    // The created event has already run EnsureIoTypes, so the items handed over are those of the
    // current table. The states are set afterwards because they need the popup in place.
    GiveDataPopup(w, kPopupResource, kMenuType, g_io_type_items, g_io_type_count);
    SetPopupStates(w);
    return w;
}

}  // namespace

int IoTypeCount() {
    EnsureIoTypes();
    return g_io_type_count;
}

// Frees the old items first, while open windows still point at them, so the loop at the end must
// give every window the new array before a popup is used again.
void BuildIoTypeMenu() {
    FreeIoTypeMenu();
    // CollectIoType uses the count as its next free index, so it must go from -1 to 0 before the
    // walk.
    g_io_type_count = 0;
    g_io_types_arch = MADActiveArch();
    ++g_io_type_tables;
    MADTypeWalk(kIoTypeClasses, CollectIoType, nullptr);
    if (g_io_type_count > 0) {
        g_io_type_items = new GUIMenuItem[static_cast<size_t>(g_io_type_count)]();
        for (int i = 0; i < g_io_type_count; ++i)
            SetPopupItem(&g_io_type_items[i], g_io_types[i].name, static_cast<uint16_t>(kMenuFirstType + i));
    }
    // The open windows' Type submenus are the new table's.
    AUIForEachWindowOfClass(kClassIoPorts, [](AUIWindow *w) {
        if (GUIMenuItem *item = FindPopupItem(w->popup, w->popupCount, kMenuType)) {
            item->children = g_io_type_items;
            item->childCount = static_cast<uint16_t>(std::max(g_io_type_count, 0));
        }
    });
}

void FreeIoTypeMenu() {
    // The count is needed here and so is reset only afterwards; an unbuilt table's -1 is passed as
    // 0.
    GUIMenuFreeItems(g_io_type_items, std::max(g_io_type_count, 0));
    g_io_type_items = nullptr;
    g_io_type_count = -1;
}

// Text pieces share the window's one buffer, so a piece's text holds only until the next call.
// With cells 8 wide, [r] starts at 0, [w] at 24, the address at 48 and the value at 128.
bool IoPortsGetLine(AUIWindow *w, int row, int piece, AUIPiece *out) {
    IoPortEntry *e = PortAt(w, row);
    if (e == nullptr || piece < 0 || piece > kIoPieceValue) return false;
    IoWindowData *d = Data(w);
    *out = AUIPiece{};
    out->colour = kAUIPieceColour;
    out->flags = AUIPieceSelectable;
    out->text = d->text;
    int16_t glyph = static_cast<int16_t>(3 * Cell(w));
    switch (piece) {
    case kIoPieceRead:
        std::strcpy(d->text, "[r]");
        out->hint = "Read the displayed value from the port";
        break;
    case kIoPieceWrite:
        std::strcpy(d->text, "[w]");
        out->hint = "Write the displayed value to the port";
        out->indent = glyph;
        break;
    case kIoPieceAddress:
        CnvNearAddr(e->address, d->text, sizeof d->text);
        out->indent = static_cast<int16_t>(2 * glyph);
        break;
    default: {
        const MemoryType &t = TypeOf(*e);
        if (!e->valid || !MachineValueText(t.type, t.radix, e->value, d->text, sizeof d->text)) {
            // An unknown value is shown as question marks across the type's full text width, cut
            // to the buffer.
            size_t n = std::min<size_t>(t.itemWidth, sizeof d->text - 1);
            std::memset(d->text, '?', n);
            d->text[n] = '\0';
        }
        out->indent = static_cast<int16_t>(kValueIndentCells * Cell(w) + 2 * glyph);
        break;
    }
    }
    return true;
}

void AddIoPort(AUIWindow *w, const AddressRecord &address, MadTypeHandle type, bool read) {
    IoWindowData *d = Data(w);
    auto *grown = static_cast<IoPortEntry *>(std::realloc(d->ports, (d->count + 1) * sizeof(IoPortEntry)));
    // A failed realloc leaves the old array valid, and the list stays as it was.
    if (grown == nullptr) return;
    d->ports = grown;
    IoPortEntry &e = d->ports[d->count];
    // realloc does not clear the added space; this also gives the port an unknown value and the
    // first type, which stays when the type is not in the table.
    e = IoPortEntry{};
    e.address = address;
    for (int i = 0; i < g_io_type_count; ++i)
        if (g_io_types[i].type == type) e.typeIndex = static_cast<uint8_t>(i);
    ++d->count;
    AUIWndDirtyRow(w, d->count - 1);
    if (w->gui != nullptr) AUIWndScrollBottom(w);
    // Comes last: PortAt accepts the row only once it is counted, and a failed read may unwind
    // when the port is already in place.
    if (read) ReadPort(w, d->count - 1);
}

AUIWindow *OpenIoPortsWindow() {
    if (IoTypeCount() == 0) return nullptr;
    auto *d = static_cast<IoWindowData *>(std::calloc(1, sizeof(IoWindowData)));
    if (d == nullptr) return nullptr;
    AUIWindow *w = CreateIoWindow(d);
    if (w != nullptr) w->flags[1] = static_cast<uint8_t>(w->flags[1] & ~kModifyWithoutRow);
    return w;
}

AUIWindow *OpenIoWindowAt(const AddressRecord &address, MadTypeHandle type) {
    if (IoTypeCount() == 0) return nullptr;
    auto *d = static_cast<IoWindowData *>(std::calloc(1, sizeof(IoWindowData)));
    if (d == nullptr) return nullptr;
    d->ports = static_cast<IoPortEntry *>(std::calloc(1, sizeof(IoPortEntry)));
    if (d->ports == nullptr) {
        std::free(d);
        return nullptr;
    }
    // Filled in before the window exists, because the created event reads the first port when the
    // count is above 0.
    d->count = 1;
    d->ports[0].address = address;
    for (int i = 0; i < g_io_type_count; ++i)
        if (g_io_types[i].type == type) d->ports[0].typeIndex = static_cast<uint8_t>(i);
    return CreateIoWindow(d);
}

bool IoMenuItemEnabled() { return IoTypeCount() > 0; }

void UpdateIoMenuItem() { AUIMenuEnable(kMenuIoPorts, IoMenuItemEnabled()); }

const AUIWindowInfo *IoPortsWindowInfo() { return &kIoInfo; }
