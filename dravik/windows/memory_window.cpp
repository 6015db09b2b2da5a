// The memory windows. The window holds the bytes of its visible rows,
// re-reads them on every scroll, follow and refresh and repaints only the
// rows whose bytes changed. Items are edited through the MOdify command, so
// a change is one undoable step and is recorded.
#include "dravik/windows/memory_window.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "aui/aui_dialogs.h"
#include "dravik/engine/exec_eval.h"
#include "dravik/engine/memory_modify.h"
#include "dravik/h/address_ops.h"
#include "dravik/h/brk_points.h"
#include "dravik/h/engine_state.h"
#include "dravik/h/expr_location.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_texts.h"
#include "dravik/h/literals.h"
#include "dravik/h/mstate.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/data_window_items.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/window_openers.h"
#include "gui/gui_events.h"
#include "hosting/mad_manager.h"

namespace {

constexpr uint16_t kPopupResource = 900;
// The memory types: integers, addresses, reals and the architecture's
// vector kinds, with the memory-type bit.
constexpr uint16_t kMemoryTypeClasses = 95;
// Room of g_types; CollectType passes over further types once it is full.
constexpr int kMostMemoryTypes = 64;
// The bytes a row aims at: a 4-byte type gets 4 items, a 10-byte type 1. RowLayout may take fewer
// when the window is narrow.
constexpr unsigned kRowBytes = 16;
// MemoryScroll refuses a move of this many rows or more, in either direction.
constexpr int kNoScroll = 32000;
constexpr int kTextSize = 512;
constexpr int kTitleIndentCells = 2;
constexpr int kCharColumnGapCells = 3;
// An architecture change makes the type index meaningless: the windows take
// it to choose their types again.
constexpr uint32_t kMemoryMask =
    kUpdMemoryWritten | kUpdRadix | kUpdSymbols | kUpdImageList | kUpdNewProgram | kUpdArchitecture;
// The Stack window begins at the stack pointer and labels rows with register names, so it also
// follows register and stack changes.
constexpr uint32_t kStackMask = kMemoryMask | kUpdRegisters | kUpdStackPosition;

MemoryType g_types[kMostMemoryTypes];
// -1 means that no table is built and makes EnsureTypes build one; 0 is a built table in which no
// type was usable.
int g_type_count = -1;
// Index of the first one-byte type with radix 16, or 0 when there is none. Windows without a
// usable type of their own fall back to it.
int g_byte_type = 0;
// The architecture the table is of, and a count of its builds.
MadArchCode g_types_arch = kMadArchNone;
// Each window keeps the number of the table its type index came from; MemoryRefresh chooses the
// type again when the two differ.
uint32_t g_type_tables = 0;
// The type items under "&Type", shared by every memory window's popup.
GUIMenuItem *g_type_items = nullptr;

MemoryWindowData *Data(AUIWindow *w) { return static_cast<MemoryWindowData *>(w->extra); }
bool IsFileView(const MemoryWindowData *d) { return (d->flags & kMemoryFileView) != 0; }
bool IsStack(const MemoryWindowData *d) { return (d->flags & kMemoryStack) != 0; }
// A width of at least 1 keeps the columns apart even when the window has no cell width.
int16_t Cell(const AUIWindow *w) { return w->cellWidth > 0 ? w->cellWidth : 1; }
uint32_t RowBytes(const MemoryWindowData *d) { return static_cast<uint32_t>(d->itemsPerRow) * d->itemSize; }
// The size is tested as well as the index, because g_byte_type falls back to 0 and type 0 need not
// be one byte wide.
bool HasCharColumn(const MemoryWindowData *d) { return d->typeIndex == g_byte_type && d->itemSize == 1; }
int DataRows(const AUIWindow *w) { return std::max(0, w->visibleRows - w->titleRows); }

// Appends one type to g_types. Types without a name, size or text width are passed over, and every
// path returns 0. The entry is filled in before its width is tested, but the count goes up only
// afterwards, so the next type overwrites a rejected one.
MadWalkResult CollectType(MadTypeHandle type, void *) {
    if (g_type_count >= kMostMemoryTypes || MADTypeName(type) == 0) return 0;
    size_t bytes = MachineTypeBytes(type);
    if (bytes == 0) return 0;
    MemoryType &t = g_types[g_type_count];
    t.type = type;
    t.itemSize = static_cast<uint8_t>(bytes);
    // A type wider than a row still gets one item: 16 / 32 is 0, raised to 1.
    t.itemsPerRow = static_cast<uint8_t>(std::max<size_t>(1, kRowBytes / bytes));
    t.itemWidth = static_cast<uint8_t>(std::min(MadTypeMaxTextWidth(type), 255u));
    t.radix = static_cast<uint8_t>(MADTypePreferredRadix(type));
    DebuggerMadHostTable().string(MADTypeName(type), sizeof t.name, t.name);
    t.name[sizeof t.name - 1] = '\0';
    if (t.itemWidth == 0) return 0;
    ++g_type_count;
    return 0;
}

// Type handles and indexes hold for one architecture only, so a table of another one is rebuilt
// before use.
void EnsureTypes() {
    if (g_type_count < 0 || g_types_arch != MADActiveArch()) BuildMemoryTypeMenu();
}

int TypeIndexOf(MadTypeHandle type) {
    EnsureTypes();
    for (int i = 0; i < g_type_count; ++i)
        if (g_types[i].type == type) return i;
    return -1;
}

// Without a type of the architecture, items are bytes no type can show.
const MemoryType kNoMemoryType = {kMadNoType, kRowBytes, 1, 2, 16, ""};

// An index outside the table, such as any index while the table is empty, gives the placeholder
// type instead of reading past the entries.
const MemoryType &TypeOf(const MemoryWindowData *d) {
    return d->typeIndex < g_type_count ? g_types[d->typeIndex] : kNoMemoryType;
}

// Probes one byte only, so a readable address can still have fewer bytes behind it than the window
// asks for.
bool Readable(const AddressRecord &address) {
    uint8_t byte;
    return ReadMemoryAcrossBoundary(address, &byte, 1) == 1;
}

[[noreturn]] void CannotRead(const AddressRecord &address) {
    ReportError(0, LiteralId::CannotReadFromLocation, address);
    std::abort();  // not reached: ReportError unwinds
}

// The position of the current item: byte offset from the start, or -1.
long CurrentOffset(AUIWindow *w) {
    MemoryWindowData *d = Data(w);
    if (w->current.row == AUINoRow || w->current.row < 0 || d->itemsPerRow == 0) return -1;
    int piece = w->current.piece;
    int item = piece - 1;
    // The character column numbers its pieces on from the items: with 16 bytes a row, piece 4 and
    // piece 20 are both item 3.
    if (HasCharColumn(d) && piece > d->itemsPerRow) item = piece - d->itemsPerRow - 1;
    if (item < 0 || item >= d->itemsPerRow) return -1;
    // With 4 items of 4 bytes a row, row 2 and item 1 give (2 * 4 + 1) * 4 = 36.
    return (static_cast<long>(w->current.row) * d->itemsPerRow + item) * d->itemSize;
}

// Without a current item this is the window's start.
AddressRecord CurrentAddress(AUIWindow *w) {
    MemoryWindowData *d = Data(w);
    long offset = CurrentOffset(w);
    return AddrAdd(d->start, static_cast<int32_t>(offset < 0 ? 0 : offset));
}

// An item needs all its bytes read. A size limit of 0 means no limit; otherwise only the item's
// first byte is tested, so with a limit of 6 a 4-byte item at offset 4 still shows.
bool ItemShown(const MemoryWindowData *d, uint32_t offset) {
    if (offset + d->itemSize > d->bytesRead) return false;
    return d->sizeLimit == 0 || offset < d->sizeLimit;
}

// One blank cell stands before each item: at a width of 2, items 0, 1 and 2 begin 1, 4 and 7 cells
// after the address column.
int16_t ItemIndent(const AUIWindow *w, const MemoryWindowData *d, int item) {
    return static_cast<int16_t>(d->addressColumn + (item * (d->itemWidth + 1) + 1) * Cell(w));
}

// With 16 items of width 2 the first character stands 16 * 3 + 3 = 51 cells after the address
// column, and each further one a cell to the right.
int16_t CharIndent(const AUIWindow *w, const MemoryWindowData *d, int j) {
    return static_cast<int16_t>(d->addressColumn +
                                (d->itemsPerRow * (d->itemWidth + 1) + j + kCharColumnGapCells) * Cell(w));
}

// The right end of row 0's last piece with this many items.
int RowEnd(const AUIWindow *w, const MemoryWindowData *d, int items) {
    // The trial count goes into a copy, so the indent functions can be asked about a layout
    // without changing the window. The copy shares the window's pointers and must not free them.
    MemoryWindowData probe = *d;
    probe.itemsPerRow = static_cast<uint16_t>(items);
    if (HasCharColumn(d)) return CharIndent(w, &probe, items - 1) + Cell(w);
    return ItemIndent(w, &probe, items - 1) + d->itemWidth * Cell(w);
}

// A file view takes the width of its file size, the largest number needed, so the column stays put
// while scrolling. A memory window takes the text of its start address and one cell for the colon.
void ComputeAddressColumn(AUIWindow *w, MemoryWindowData *d) {
    if (IsFileView(d)) {
        char text[16];
        int n = std::snprintf(text, sizeof text, "%u:", d->file.size);
        d->addressColumn = static_cast<uint16_t>(n * Cell(w));
        return;
    }
    char text[kTextSize];
    CnvAddr(d->start, false, text, sizeof text);
    d->addressColumn = static_cast<uint16_t>((std::strlen(text) + 1) * Cell(w));
}

// Returns the number of bytes got. A file is positioned before every read, so nothing depends on
// where the handle stood; a failed seek or read counts as 0 bytes.
size_t ReadBytes(MemoryWindowData *d, uint8_t *buffer, size_t length) {
    if (!IsFileView(d)) return ReadMemoryAcrossBoundary(d->start, buffer, length);
    if (lseek(d->file.handle, static_cast<off_t>(d->file.offset), SEEK_SET) < 0) return 0;
    ssize_t n = read(d->file.handle, buffer, length);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

void RepaintTitle(AUIWindow *w) {
    if (w->titleRows > 0) AUIWndDirtyArea(w, 0, AUINoPiece, 0, 0x7FFF);
}

// The new bytes against the old: the whole window when the count changed,
// else only rows with a changed byte.
void CompareAndKeep(AUIWindow *w, MemoryWindowData *d, uint8_t *fresh, uint32_t count, uint32_t size) {
    // Old and new bytes compare row by row only when both blocks have the same shape; the
    // requested size changes with the layout even if the count read does not.
    if (d->data == nullptr || count != d->bytesRead || size != d->dataSize) {
        AUIWndDirty(w);
    } else {
        // At least 1, so that the loop moves forward.
        uint32_t row_bytes = std::max<uint32_t>(RowBytes(d), 1);
        for (uint32_t row = 0; row * row_bytes < count; ++row) {
            // The last row may be short: 40 bytes in rows of 16 compare as 16, 16 and 8.
            uint32_t from = row * row_bytes, n = std::min(row_bytes, count - from);
            if (std::memcmp(d->data + from, fresh + from, n) != 0) AUIWndDirtyRow(w, static_cast<int>(row));
        }
    }
    // The old block goes only after the comparison. From here the window owns the fresh one, which
    // is null when its allocation failed.
    std::free(d->data);
    d->data = fresh;
    d->bytesRead = count;
    d->dataSize = size;
}

// Distances from the window's start, which RowLabel compares with each row's offset to find the
// rows to name. They go stale when the start or a register changes, so ReadData takes them anew.
void StackOffsets(MemoryWindowData *d) {
    d->stackOffset = AddrDiff(CurrentSPAddress(), d->start);
    d->frameOffset = AddrDiff(CurrentFPAddress(), d->start);
}

// A file view, or a window without a current item, leaves the debugger's data address alone.
void SetCurrentDataAddress(AUIWindow *w) {
    MemoryWindowData *d = Data(w);
    if (IsFileView(d) || CurrentOffset(w) < 0) return;
    SetDataAddress(CurrentAddress(w));
}

// Reads as many bytes as the visible rows need, so it has to run after every change of start, file
// offset, item size or items per row. If the allocation fails the count is 0 and MemoryGetLine
// shows no rows.
void ReadData(AUIWindow *w) {
    MemoryWindowData *d = Data(w);
    uint32_t size = RowBytes(d) * static_cast<uint32_t>(DataRows(w));
    auto *fresh = static_cast<uint8_t *>(std::calloc(size ? size : 1, 1));
    uint32_t count = fresh != nullptr ? static_cast<uint32_t>(ReadBytes(d, fresh, size)) : 0;
    // The text of a new start address may be longer or shorter, and every indent counts from this
    // column.
    ComputeAddressColumn(w, d);
    if (IsStack(d)) StackOffsets(d);
    CompareAndKeep(w, d, fresh, count, size);
}

// After a step the stack often stands where it stood: then only the rows
// whose bytes changed are repainted, as in a Memory window.
void BackToStackPointer(AUIWindow *w) {
    MemoryWindowData *d = Data(w);
    AddressRecord sp = CurrentSPAddress();
    // Has to be worked out before the start and the limit are overwritten below.
    bool moved = AddrComp(sp, d->start) != 0 || d->sizeLimit != 0;
    int32_t frame = d->frameOffset;
    d->start = d->home = sp;
    d->sizeLimit = 0;
    ReadData(w);
    // The frame pointer can move while the bytes stay the same. Its label then belongs to another
    // row, which a comparison of bytes would not repaint.
    if (moved || frame != d->frameOffset) AUIWndDirty(w);
}

// Fits the items to the window's width and reads the bytes for the result. The Stack window always
// has one item a row and goes back to the stack pointer.
void RowLayout(AUIWindow *w) {
    MemoryWindowData *d = Data(w);
    if (IsStack(d)) {
        d->itemsPerRow = 1;
        BackToStackPointer(w);
        return;
    }
    // Taken before the items per row change, since the offset is worked out from them.
    long offset = CurrentOffset(w);
    ComputeAddressColumn(w, d);
    // Starts again from the type's full count, so that a window made wider gets its items back,
    // and drops items until the row fits; one item stays even if it does not fit.
    int items = TypeOf(d).itemsPerRow;
    while (items > 1 && RowEnd(w, d, items) > w->clientWidth) --items;
    d->itemsPerRow = static_cast<uint16_t>(items);
    // The current item stays on the same byte: with one-byte items going from 16 to 8 a row, row 1
    // item 4 is offset 19 and becomes row 2 item 4.
    if (offset >= 0 && w->gui != nullptr) {
        uint32_t row_bytes = RowBytes(d);
        int row = static_cast<int>(offset / row_bytes);
        int item = static_cast<int>(offset % row_bytes / d->itemSize) + 1;
        AUIWndSetCurrent(w, row, item);
    }
    ReadData(w);
}

// Sets the measures only. The bytes held were read for the old ones, so RowLayout has to follow.
void ApplyType(AUIWindow *w, int index) {
    MemoryWindowData *d = Data(w);
    d->typeIndex = static_cast<uint16_t>(index);
    const MemoryType &t = TypeOf(d);
    d->itemsPerRow = IsStack(d) ? 1 : t.itemsPerRow;
    d->itemSize = t.itemSize;
    d->itemWidth = t.itemWidth;
}

bool ItemText(const MemoryWindowData *d, uint32_t offset, char *buffer, size_t size) {
    const MemoryType &t = TypeOf(d);
    // When the value gives no text, question marks fill the item's width, so the result is true
    // either way.
    if (MachineValueText(t.type, t.radix, d->data + offset, buffer, size)) return true;
    std::snprintf(buffer, size, "%.*s", static_cast<int>(std::min<size_t>(d->itemWidth, size - 1)),
                  "????????????????????????????????????????");
    return true;
}

// Shows where the current item is: the offset in a file view, otherwise the address, followed by
// its nearest symbolic form. That second piece is left out in the Stack window and where it would
// only repeat the address.
bool TitleLine(AUIWindow *w, int piece, AUIPiece *out) {
    MemoryWindowData *d = Data(w);
    if (IsFileView(d)) {
        if (piece != 0) return false;
        long offset = std::max(CurrentOffset(w), 0L);
        std::snprintf(d->text, sizeof d->text, "%lu", static_cast<unsigned long>(d->file.offset + offset));
        out->text = d->text;
        return true;
    }
    AddressRecord at = CurrentAddress(w);
    char plain[kTextSize];
    CnvAddr(at, true, plain, sizeof plain);
    if (piece == 0) {
        std::snprintf(d->text, sizeof d->text, "%s", plain);
        out->text = d->text;
        return true;
    }
    if (piece != 1 || IsStack(d)) return false;
    CnvNearestAddr(at, d->text, sizeof d->text);
    if (std::strcmp(d->text, plain) == 0) return false;
    out->text = d->text;
    out->indent = static_cast<int16_t>((std::strlen(plain) + kTitleIndentCells) * Cell(w));
    return true;
}

bool RowLabel(AUIWindow *w, int row, AUIPiece *out) {
    MemoryWindowData *d = Data(w);
    uint32_t offset = static_cast<uint32_t>(row) * RowBytes(d);
    out->text = d->text;
    if (IsFileView(d)) {
        std::snprintf(d->text, sizeof d->text, "%u:", d->file.offset + offset);
        return true;
    }
    // When both pointers stand on the same row, the stack pointer's name is the one shown.
    if (IsStack(d) && (static_cast<int32_t>(offset) == d->stackOffset || static_cast<int32_t>(offset) == d->frameOffset)) {
        uint16_t which = static_cast<int32_t>(offset) == d->stackOffset ? kMadRegSP : kMadRegFP;
        MADRegSpecialName(which, CurrentRegisters(), 0, d->text, static_cast<uint16_t>(sizeof d->text));
        out->colour = HighlightColour(w);
        return true;
    }
    // One byte of the buffer is held back for the colon added below.
    CnvAddr(AddrAdd(d->start, static_cast<int32_t>(offset)), false, d->text, sizeof d->text - 1);
    std::strcat(d->text, ":");
    return true;
}

// Piece 0 is the row's label, then come the items, then the characters: with 16 bytes a row,
// pieces 1 to 16 and 17 to 32. The text is made in d->text, which the next piece overwrites, so a
// caller has to use it before asking again.
bool MemoryGetLine(AUIWindow *w, int row, int piece, AUIPiece *out) {
    MemoryWindowData *d = Data(w);
    *out = AUIPiece{};
    out->colour = kAUIPieceColour;
    if (row < 0) {
        out->colour = HighlightColour(w);
        return TitleLine(w, piece, out);
    }
    if (d->data == nullptr || d->itemsPerRow == 0) return false;
    uint32_t row_start = static_cast<uint32_t>(row) * RowBytes(d);
    // A row whose first item is not shown does not exist at all; gaps further along the row are
    // handled below.
    if (row >= DataRows(w) || !ItemShown(d, row_start)) return false;
    if (piece == 0) return RowLabel(w, row, out);
    int item = piece - 1;
    bool character = false;
    if (item >= d->itemsPerRow) {
        if (!HasCharColumn(d)) return false;
        item -= d->itemsPerRow;
        character = true;
        if (item >= d->itemsPerRow) return false;
    }
    uint32_t offset = row_start + static_cast<uint32_t>(item) * d->itemSize;
    out->text = d->text;
    if (!ItemShown(d, offset)) {
        // Past the bytes read the row shows nothing, but the pieces after
        // (the character column) are still asked for.
        d->text[0] = '\0';
        out->indent = character ? CharIndent(w, d, item) : ItemIndent(w, d, item);
        return true;
    }
    // Set only for items with bytes behind them, so labels and blank pieces cannot be selected.
    out->flags = AUIPieceSelectable;
    if (character) {
        unsigned char c = d->data[offset];
        d->text[0] = std::isprint(c) ? static_cast<char>(c) : '.';
        d->text[1] = '\0';
        out->indent = CharIndent(w, d, item);
    } else {
        ItemText(d, offset, d->text, sizeof d->text);
        out->indent = ItemIndent(w, d, item);
    }
    // The other form of the current byte stands out.
    if (HasCharColumn(d) && row == w->current.row && piece == d->twinPiece && piece != w->current.piece)
        out->colour = HighlightColour(w);
    return true;
}

// The same byte in the other column: with 16 bytes a row, piece 4 gives 20 and piece 20 gives 4. 0
// means there is none.
int TwinOf(const MemoryWindowData *d, int piece) {
    if (!HasCharColumn(d) || piece < 1) return 0;
    return piece > d->itemsPerRow ? piece - d->itemsPerRow : piece + d->itemsPerRow;
}

void SetPopupStates(AUIWindow *w);

void CurrentMoved(AUIWindow *w) {
    MemoryWindowData *d = Data(w);
    // The old twin loses its highlight, so it is marked for painting while the fields still tell
    // where it was.
    if (HasCharColumn(d) && d->lastCurrentRow != AUINoRow && d->twinPiece != 0)
        AUIWndDirtyArea(w, d->lastCurrentRow + w->titleRows, d->twinPiece, 0, 0x7FFF);
    long offset = CurrentOffset(w);
    d->lastCurrentRow = w->current.row;
    // Counted from 1 within the row: offset 19 in rows of 16 one-byte items is item 4.
    d->lastCurrentItem = static_cast<uint16_t>(offset < 0 ? 0 : offset % std::max<uint32_t>(RowBytes(d), 1) / d->itemSize + 1);
    d->twinPiece = static_cast<uint16_t>(offset < 0 ? 0 : TwinOf(d, w->current.piece));
    if (HasCharColumn(d) && d->twinPiece != 0)
        AUIWndDirtyArea(w, w->current.row + w->titleRows, d->twinPiece, 0, 0x7FFF);
    SetCurrentDataAddress(w);
    // The title shows the current item's address, so it changes with every move.
    RepaintTitle(w);
    // The popup's states follow the current item, so that they are right
    // whenever the popup opens.
    SetPopupStates(w);
}

void FreeFollowChain(MemoryWindowData *d) {
    while (MemoryFollowEntry *e = d->followChain) {
        d->followChain = e->next;
        std::free(e->followExpression);
        std::free(e);
    }
}

// The thumb: the file view's at the offset's share of the file, the memory
// windows' in the middle.
void PlaceThumb(AUIWindow *w) {
    MemoryWindowData *d = Data(w);
    if (!IsFileView(d)) {
        AUIWndVirtualScrollBar(w);
        return;
    }
    uint64_t size = d->file.size;
    // Multiplied in 64 bits, because an offset above about 42.9 million times 100 does not fit in
    // 32. Offset 512 of 2048 gives 25; an empty file gives 0.
    AUIWndVirtualScrollBarAt(w, size > 0 ? static_cast<int>(uint64_t{d->file.offset} * 100 / size) : 0);
}

bool MemoryEvent(AUIWindow *w, int event, void *) {
    MemoryWindowData *d = Data(w);
    switch (event) {
    case AUIEventCurrentMoved: CurrentMoved(w); return true;
    case GUIEventCreated: {
        // The wanted type is looked up only here, when the window is created; a type the table
        // lacks becomes the byte type.
        int index = d->requestedType != kMadNoType ? TypeIndexOf(d->requestedType) : -1;
        ApplyType(w, index >= 0 ? index : g_byte_type);
        if (IsFileView(d)) {
            d->file.offset = 0;
            // The end position is the size. The handle need not be put back, since ReadBytes seeks
            // before it reads.
            off_t end = lseek(d->file.handle, 0, SEEK_END);
            d->file.size = end > 0 ? static_cast<uint32_t>(end) : 0;
        }
        d->sizeLimit = 0;
        d->lastCurrentRow = AUINoRow;
        RowLayout(w);
        // The window cannot count its rows: a bar of twice the page with the
        // thumb in the middle, where a drag moves by the rows dragged. The
        // file view knows its place in the file and shows it instead.
        if (IsFileView(d)) w->flags[1] |= AUIF2OwnThumb;
        PlaceThumb(w);
        return true;
    }
    case GUIEventResized:
        RowLayout(w);
        PlaceThumb(w);
        return true;
    case GUIEventDestroyed:
        // The window owns its file handle, its bytes, its expression and the follow chain, and
        // gives them all up here.
        if (IsFileView(d)) close(d->file.handle);
        std::free(d->data);
        std::free(d->followExpression);
        FreeFollowChain(d);
        // Makes MemoryGetLine show no rows should it still be asked for one.
        d->data = nullptr;
        FreeDataPopup(w, kMemMenuType);
        return true;
    default: return false;
    }
}

// The type index is of an older table (another architecture's): the window
// chooses its type again as at its opening, the Stack window the new
// architecture's default integer.
void Retype(AUIWindow *w) {
    MemoryWindowData *d = Data(w);
    d->requestedType = IsStack(d) ? StackItemType() : kMadNoType;
    int index = d->requestedType != kMadNoType ? TypeIndexOf(d->requestedType) : -1;
    ApplyType(w, index >= 0 ? index : g_byte_type);
    // Without this every refresh would choose the type again and throw away the user's choice.
    d->typeTables = g_type_tables;
    RowLayout(w);
    AUIWndDirty(w);
}

void MemoryRefresh(AUIWindow *w) {
    MemoryWindowData *d = Data(w);
    // The table is brought up to date before the window compares its number, so a change of
    // architecture shows up in this same refresh.
    EnsureTypes();
    if (d->typeTables != g_type_tables) Retype(w);
    // A file view is not read again here: its text is only drawn anew.
    if (IsFileView(d)) {
        ComputeAddressColumn(w, d);
        AUIWndDirty(w);
        return;
    }
    if (IsStack(d)) BackToStackPointer(w);
    else ReadData(w);
    // Bytes that stayed may read otherwise in another radix or beside
    // other symbols.
    if (PendingUpdateFlags() & (kUpdRadix | kUpdSymbols | kUpdImageList | kUpdNewProgram)) AUIWndDirty(w);
}

// Returns the rows really moved, 0 when the window stays. The bytes are read here for the new
// start; the start moves, not the current row.
int MemoryScroll(AUIWindow *w, int rows) {
    MemoryWindowData *d = Data(w);
    if (rows >= kNoScroll || rows <= -kNoScroll) return 0;
    if (d->twinPiece != 0 && w->current.row != AUINoRow)
        AUIWndDirtyArea(w, w->current.row + w->titleRows, d->twinPiece, 0, 0x7FFF);
    // A window limited to a number of bytes does not scroll.
    if (d->sizeLimit != 0) return 0;
    int32_t move = rows * static_cast<int32_t>(RowBytes(d));
    if (IsFileView(d)) {
        int64_t offset = static_cast<int64_t>(d->file.offset) + move;
        if (offset < 0) offset = 0;
        if (offset >= d->file.size) return 0;
        // A move stopped at the file's start reports less than was asked: from offset 32, five
        // rows of 16 up stop at 0 and give -2.
        int moved = static_cast<int>((offset - d->file.offset) / static_cast<int64_t>(RowBytes(d)));
        if (moved == 0) return 0;
        d->file.offset = static_cast<uint32_t>(offset);
        ReadData(w);
        PlaceThumb(w);
        RepaintTitle(w);
        return moved;
    }
    AddressRecord next = AddrAdd(d->start, move);
    // A start that cannot be read refuses the whole move, and nothing has changed yet.
    if (!Readable(next)) return 0;
    d->start = next;
    ReadData(w);
    // The current row now stands on other bytes, so the data address follows it.
    SetCurrentDataAddress(w);
    AUIWndVirtualScrollBar(w);
    RepaintTitle(w);
    return rows;
}

// Titles, row labels and file views are not edited. Nothing is written when the prompt is
// cancelled, and the write itself goes through RecordMemoryModify.
void EditItem(AUIWindow *w, int row, int piece) {
    MemoryWindowData *d = Data(w);
    if (row < 0 || IsFileView(d) || piece < 1) return;
    int item = piece - 1;
    bool character = HasCharColumn(d) && item >= d->itemsPerRow;
    if (character) item -= d->itemsPerRow;
    if (item >= d->itemsPerRow) return;
    uint32_t offset = (static_cast<uint32_t>(row) * d->itemsPerRow + static_cast<uint32_t>(item)) * d->itemSize;
    AddressRecord at = AddrAdd(d->start, static_cast<int32_t>(offset));
    char title[kTextSize];
    CnvNearestAddr(at, title, sizeof title);
    const MemoryType &t = TypeOf(d);
    uint8_t current[kMostItemBytes] = {};
    // All the item's bytes have to be there, since the prompt starts from the present value;
    // CannotRead does not return.
    if (ReadProgramMemory(at, current, d->itemSize) != d->itemSize) CannotRead(at);
    if (character) {
        char typed[kTextSize] = "";
        if (!AUIDlgPrompt(title, typed, sizeof typed) || typed[0] == '\0') return;
        // Typing in the character column writes every character typed, from this byte on and
        // without a terminator: "abc" changes three bytes.
        RecordMemoryModify(at, reinterpret_cast<const uint8_t *>(typed), std::strlen(typed));
        return;
    }
    uint8_t value[kMostItemBytes] = {};
    if (!PromptForItemValue(title, t.type, current, value)) return;
    RecordMemoryModify(at, value, d->itemSize);
}

void MemoryModify(AUIWindow *w, int row, int piece) { EditItem(w, row, piece); }

// Saves the window's place before a follow, so it has to run before the start, home, limit or
// expression change. The entry gets its own copy of the expression, because the callers free or
// replace the window's.
void PushMemoryFollow(AUIWindow *w) {
    MemoryWindowData *d = Data(w);
    auto *e = static_cast<MemoryFollowEntry *>(std::calloc(1, sizeof(MemoryFollowEntry)));
    if (e == nullptr) return;
    long offset = CurrentOffset(w);
    e->home = d->home;
    e->start = d->start;
    e->currentOffset = static_cast<uint32_t>(offset < 0 ? 0 : offset);
    // Tells a current item at offset 0 from no current item, as both store 0.
    e->flags = offset >= 0 ? kFollowHadCurrent : 0;
    e->sizeLimit = d->sizeLimit;
    e->followExpression = d->followExpression != nullptr ? strdup(d->followExpression) : nullptr;
    e->next = d->followChain;
    d->followChain = e;
    // An older entry with the same home means that the pointers lead in a circle. That is only a
    // notice: the entry stays and the follow goes on.
    for (MemoryFollowEntry *older = e->next; older != nullptr; older = older->next) {
        if (AddrComp(older->home, e->home) == 0) {
            ShowNotice(Literal(LiteralId::CycleDetectedWhileFollowingMemoryPointers));
            break;
        }
    }
}

// Puts back the newest entry's place and frees the entry; an empty chain changes nothing. Title
// and full repaint are left to the callers.
void PopMemoryFollow(AUIWindow *w) {
    MemoryWindowData *d = Data(w);
    MemoryFollowEntry *e = d->followChain;
    if (e == nullptr) return;
    d->followChain = e->next;
    d->home = e->home;
    d->start = e->start;
    d->sizeLimit = e->sizeLimit;
    std::free(d->followExpression);
    // The window takes over the entry's string, so only the entry itself is freed below.
    d->followExpression = e->followExpression;
    ReadData(w);
    if ((e->flags & kFollowHadCurrent) && d->itemsPerRow != 0 && w->gui != nullptr) {
        // Uses the present layout, so the current item returns to the same byte even if the items
        // per row have changed since.
        uint32_t row_bytes = RowBytes(d);
        AUIWndSetCurrent(w, static_cast<int>(e->currentOffset / row_bytes),
                         static_cast<int>(e->currentOffset % row_bytes / d->itemSize) + 1);
    } else if (w->gui != nullptr) {
        AUIWndNoCurrent(w);
    }
    std::free(e);
}

// A file view keeps the title it was opened with.
void Retitle(AUIWindow *w) {
    MemoryWindowData *d = Data(w);
    if (IsFileView(d)) return;
    MemoryWindowTitle(d);
    if (w->gui != nullptr) AUIWndSetTitle(w, d->title);
}

// Makes the address both start and home and clears the size limit, so a caller that wants a limit
// has to set it afterwards.
void MoveTo(AUIWindow *w, const AddressRecord &address) {
    MemoryWindowData *d = Data(w);
    d->start = d->home = address;
    d->sizeLimit = 0;
    Retitle(w);
    if (w->gui != nullptr) AUIWndNoSelect(w);
    ReadData(w);
    // Rows with equal bytes would not be repainted by ReadData, but their address labels have
    // changed.
    AUIWndDirty(w);
}

// Evaluates a follow expression from the home address; the chain backs
// out one entry when it fails.
void FollowExpression(AUIWindow *w, const char *expression) {
    MemoryWindowData *d = Data(w);
    // Expressions built by Follow count from dbg$data, which therefore has to be the home address
    // and not the current item's.
    SetDataAddress(d->home);
    AddressRecord to{};
    // An error while evaluating comes back as a nonzero result. The caller has pushed an entry
    // before, and that is the one taken back.
    bool ok = SpawnCall([&] { to = EvalRunAddress(expression, std::strlen(expression), false); }) == 0;
    if (!ok) {
        PopMemoryFollow(w);
        return;
    }
    if (!Readable(to)) {
        // Popped first, because CannotRead does not return.
        PopMemoryFollow(w);
        CannotRead(to);
    }
    MoveTo(w, to);
}

size_t NearPointerBytes() {
    return MachineTypeBytes(MADTypeDefault(kMadTypeAddress, 0, CurrentRegisters(), nullptr));
}

void Follow(AUIWindow *w, int id) {
    MemoryWindowData *d = Data(w);
    // Counted from home, not from the start: scrolled 32 bytes on with the current item at offset
    // 4, the result is 36.
    long offset = std::max(CurrentOffset(w), 0L) + AddrDiff(d->start, d->home);
    // dbg$data is the current data address, set to the home address
    // before the expression is evaluated. A far pointer is its offset with
    // the segment after it.
    char expression[96];
    // With near pointers of 4 bytes and an offset of 8, the far form reads the segment at 12 and
    // the offset at 8.
    long segment_at = offset + static_cast<long>(NearPointerBytes());
    if (id == kMemMenuNearFollow)
        std::snprintf(expression, sizeof expression, "*(dbg$data+%ld)", offset);
    else if (id == kMemMenuFarFollow)
        std::snprintf(expression, sizeof expression, "(*(dbg$data+%ld)):(*(dbg$data+%ld))", segment_at, offset);
    else
        std::snprintf(expression, sizeof expression, "(*(dbg$data+%ld)):0", offset);
    PushMemoryFollow(w);
    std::free(d->followExpression);
    // Kept for Repeat, which evaluates the same text from the new home and so walks a linked list
    // one step at a time.
    d->followExpression = strdup(expression);
    FollowExpression(w, expression);
}

// Moves the window to the current item and limits it to the distance moved: from offset 24, the
// start goes 24 bytes on and 24 bytes show. Without a current item the limit already set is the
// distance.
void CursorFollow(AUIWindow *w) {
    MemoryWindowData *d = Data(w);
    long offset = CurrentOffset(w);
    PushMemoryFollow(w);
    std::free(d->followExpression);
    d->followExpression = nullptr;
    if (offset >= 0) d->sizeLimit = static_cast<uint32_t>(offset);
    // MoveTo clears the limit, so it is kept here and put back after the move.
    uint32_t limit = d->sizeLimit;
    MoveTo(w, AddrAdd(d->start, static_cast<int32_t>(d->sizeLimit)));
    d->sizeLimit = limit;
    AUIWndDirty(w);
}

// Goes one step further by the kept expression or, without one, by the size limit; the expression
// comes first when both are set.
void Repeat(AUIWindow *w) {
    MemoryWindowData *d = Data(w);
    if (d->followExpression != nullptr) {
        // A failed follow pops an entry, which frees the window's own string, so a copy is passed.
        char *expression = strdup(d->followExpression);
        PushMemoryFollow(w);
        FollowExpression(w, expression);
        std::free(expression);
        return;
    }
    if (d->sizeLimit == 0) return;
    uint32_t limit = d->sizeLimit;
    PushMemoryFollow(w);
    MoveTo(w, AddrAdd(d->start, static_cast<int32_t>(limit)));
    d->sizeLimit = limit;
}

void Home(AUIWindow *w) {
    MemoryWindowData *d = Data(w);
    // The home from before the first follow is the last entry's.
    while (d->followChain != nullptr) PopMemoryFollow(w);
    // Undoes scrolling too, which moves the start but leaves the home.
    d->start = d->home;
    Retitle(w);
    ReadData(w);
    if (w->gui != nullptr) AUIWndSetCurrent(w, 0, 1);
    AUIWndDirty(w);
}

// Moves by a single item where scrolling moves by rows, so the columns can be lined up with the
// data. The home stays.
void Shift(AUIWindow *w, int direction) {
    MemoryWindowData *d = Data(w);
    AddressRecord next = AddrAdd(d->start, direction * static_cast<int32_t>(d->itemSize));
    if (!Readable(next)) return;
    d->start = next;
    ReadData(w);
    AUIWndDirty(w);
}

void PromptAddress(AUIWindow *w) {
    MemoryWindowData *d = Data(w);
    char typed[kTextSize] = "";
    if (IsFileView(d)) {
        if (!AUIDlgPrompt("Enter New Offset", typed, sizeof typed) || typed[0] == '\0') return;
        char *end = nullptr;
        unsigned long offset = std::strtoul(typed, &end, 10);
        // The whole text has to be a decimal number below the file size; anything else leaves the
        // view where it is.
        if (end == typed || *end != '\0' || offset >= d->file.size) return;
        d->file.offset = static_cast<uint32_t>(offset);
        ReadData(w);
        PlaceThumb(w);
        AUIWndDirty(w);
        return;
    }
    if (!AUIDlgPrompt("Enter New Address", typed, sizeof typed) || typed[0] == '\0') return;
    AddressRecord to{};
    // An expression that fails leaves the window unchanged.
    if (SpawnCall([&] { to = EvalRunAddress(typed, std::strlen(typed), false); }) != 0) return;
    MemoryWindowShowAddress(w, to);
}

void BreakOnWrite(AUIWindow *w) {
    MemoryWindowData *d = Data(w);
    // Only items of 1, 2 or 4 bytes go on; for others ReportError unwinds and no watch point is
    // set.
    if (d->itemSize != 1 && d->itemSize != 2 && d->itemSize != 4)
        ReportError(0, LiteralId::BreakPointsMayOnlyBeSet);
    AddressRecord at = CurrentAddress(w);
    char text[kTextSize];
    CnvNearestAddr(at, text, sizeof text);
    SetWatchPointAt(at, TypeOf(d).type, text);
}

void SetPopupStates(AUIWindow *w) {
    MemoryWindowData *d = Data(w);
    bool file = IsFileView(d);
    // Modify needs a current item in memory; the conditions below follow what the actions
    // themselves need to do anything.
    bool on_item = CurrentOffset(w) >= 0 && !file;
    for (int i = 0; i < w->popupCount; ++i) {
        GUIMenuItem &item = w->popup[i];
        bool enabled;
        switch (item.id) {
        case kMemMenuModify: enabled = on_item; break;
        // CursorFollow can also go on from the last limit, so a current item is not required once
        // there is one.
        case kMemMenuCursorFollow: enabled = !file && (CurrentOffset(w) >= 0 || d->sizeLimit != 0); break;
        case kMemMenuRepeat: enabled = !file && (d->followExpression != nullptr || d->sizeLimit != 0); break;
        case kMemMenuPrevious: enabled = !file && d->followChain != nullptr; break;
        case kMemMenuType:
        case kMemMenuLeft:
        case kMemMenuRight: enabled = true; break;
        default: enabled = !file; break;
        }
        if (item.id != 0) SetItemStyle(&item, GUIMenuGreyed, !enabled);
    }
}

void MemoryMenuItem(AUIWindow *w, int id, int, int) {
    if (id == kAUIPopupOpening) SetPopupStates(w);
    else MemoryWindowAction(w, id);
}

const AUIWindowInfo kMemoryInfo = {
    MemoryEvent, MemoryRefresh, MemoryGetLine, MemoryMenuItem, MemoryScroll, AUINoPaint, AUINoPaint, MemoryModify,
    AUIDefaultNumRows, AUIDefaultNextRow, AUINoNotify, kMemoryMask, 0, nullptr,
};
const AUIWindowInfo kStackInfo = {
    MemoryEvent, MemoryRefresh, MemoryGetLine, MemoryMenuItem, MemoryScroll, AUINoPaint, AUINoPaint, MemoryModify,
    AUIDefaultNumRows, AUIDefaultNextRow, AUINoNotify, kStackMask, 0, nullptr,
};
// A view of a file has no reason to follow memory or symbols, so it hears only radix and
// architecture changes.
const AUIWindowInfo kFileViewInfo = {
    MemoryEvent, MemoryRefresh, MemoryGetLine, MemoryMenuItem, MemoryScroll, AUINoPaint, AUINoPaint, MemoryModify,
    AUIDefaultNumRows, AUIDefaultNextRow, AUINoNotify, kUpdRadix | kUpdArchitecture, 0, nullptr,
};

}  // namespace

int MemoryTypeCount() {
    EnsureTypes();
    return g_type_count;
}
// Null for an index outside the table.
const MemoryType *MemoryTypeAt(int index) {
    EnsureTypes();
    return index >= 0 && index < g_type_count ? &g_types[index] : nullptr;
}
int ByteTypeIndex() {
    EnsureTypes();
    return g_byte_type;
}

void BuildMemoryTypeMenu() {
    FreeMemoryTypeMenu();
    // CollectType appends at this count, so it has to be 0, not -1, before the walk.
    g_type_count = 0;
    g_types_arch = MADActiveArch();
    // Raised with each build, so that open windows see that their type index is of an older table.
    ++g_type_tables;
    MADTypeWalk(kMemoryTypeClasses, CollectType, nullptr);
    g_byte_type = 0;
    for (int i = 0; i < g_type_count; ++i) {
        if (g_types[i].itemSize == 1 && g_types[i].radix == 16) {
            g_byte_type = i;
            break;
        }
    }
    if (g_type_count > 0) {
        // One item for each type, in table order: the id is kMemMenuFirstType plus the index,
        // which MemoryWindowAction turns back into the index.
        g_type_items = new GUIMenuItem[static_cast<size_t>(g_type_count)]();
        for (int i = 0; i < g_type_count; ++i)
            SetPopupItem(&g_type_items[i], g_types[i].name, static_cast<uint16_t>(kMemMenuFirstType + i));
    }
    // Every open window's Type submenu is the new table's.
    for (WindowClassId cls : {kClassMemory, kClassStack, kClassBinary})
        AUIForEachWindowOfClass(cls, [](AUIWindow *w) {
            // The old items were freed at the start of the build, so every open popup has to get
            // the new array, or null with a count of 0.
            if (GUIMenuItem *item = FindPopupItem(w->popup, w->popupCount, kMemMenuType)) {
                item->children = g_type_items;
                item->childCount = static_cast<uint16_t>(std::max(g_type_count, 0));
            }
        });
}

void FreeMemoryTypeMenu() {
    // The count is needed to free the items, so it is reset only after them; -1 makes the next use
    // build the table again.
    GUIMenuFreeItems(g_type_items, std::max(g_type_count, 0));
    g_type_items = nullptr;
    g_type_count = -1;
}

const AUIWindowInfo *MemoryWindowInfo() { return &kMemoryInfo; }
const AUIWindowInfo *StackWindowInfo() { return &kStackInfo; }
const AUIWindowInfo *FileViewWindowInfo() { return &kFileViewInfo; }

// Names the home address, so scrolling does not change the title.
void MemoryWindowTitle(MemoryWindowData *d) {
    char home[kTextSize - 16];
    CnvAddr(d->home, true, home, sizeof home);
    std::snprintf(d->title, sizeof d->title, "Memory (%s)", home);
}

// Null when the architecture has no usable type or memory runs short. The type set here is
// provisional: the window's creation event looks up the requested one.
MemoryWindowData *NewMemoryWindowData(const AddressRecord &address, MadTypeHandle type, uint8_t flags) {
    EnsureTypes();
    if (g_type_count <= 0) return nullptr;
    auto *d = static_cast<MemoryWindowData *>(std::calloc(1, sizeof(MemoryWindowData)));
    if (d == nullptr) return nullptr;
    d->start = d->home = address;
    d->requestedType = type;
    d->flags = flags;
    d->lastCurrentRow = AUINoRow;
    d->typeIndex = static_cast<uint16_t>(g_byte_type);
    d->typeTables = g_type_tables;
    return d;
}

AUIWindow *CreateMemoryVariant(const char *title, const AUIWindowInfo *info, uint8_t window_class,
                               MemoryWindowData *data, const char *) {
    if (data == nullptr) return nullptr;
    auto cls = static_cast<WindowClassId>(window_class);
    AUIWindow *w = CreateDebuggerWindow(title, info, cls, data, WindowIconOf(cls), 1, false);
    if (w == nullptr) return nullptr;
    GiveDataPopup(w, kPopupResource, kMemMenuType, g_type_items, g_type_count);
    // The popup is attached only after the window exists, so its states are set once more here.
    SetPopupStates(w);
    return w;
}

AUIWindow *OpenMemoryWindowAt(MadTypeHandle type, const AddressRecord &address) {
    // While a setup file runs, an address that cannot be read is accepted.
    if (!SetupFileRunning() && !Readable(address)) CannotRead(address);
    MemoryWindowData *d = NewMemoryWindowData(address, type, 0);
    if (d == nullptr) return nullptr;
    SetDataAddress(address);
    MemoryWindowTitle(d);
    return CreateMemoryVariant(d->title, &kMemoryInfo, kClassMemory, d, "Mem");
}

AUIWindow *OpenMemoryWindow() { return OpenMemoryWindowAt(kMadNoType, AddressRecord{}); }

AUIWindow *OpenMemoryWindow(int type, const AddressRecord &address) {
    // A negative type stands for no wish, which ends as the byte type.
    return OpenMemoryWindowAt(type < 0 ? kMadNoType : static_cast<MadTypeHandle>(type), address);
}

void OpenMemoryViewFromEngine(const AddressRecord &address, uint32_t type, const char *follow, unsigned) {
    AUIWindow *w = OpenMemoryWindowAt(static_cast<MadTypeHandle>(type), address);
    if (w == nullptr || follow == nullptr || *follow == '\0') return;
    MemoryWindowData *d = Data(w);
    std::free(d->followExpression);
    // The expression is only kept, not evaluated: the window opens at the address and Repeat
    // follows from there.
    d->followExpression = strdup(follow);
}

AUIWindow *OpenBinaryFileView(const char *title, int file_handle) {
    MemoryWindowData *d = NewMemoryWindowData(AddressRecord{}, kMadNoType, kMemoryFileView);
    if (d == nullptr) return nullptr;
    // The window closes this handle when it is destroyed, so the caller must not close it under an
    // open view.
    d->file.handle = file_handle;
    return CreateMemoryVariant(title, &kFileViewInfo, kClassBinary, d, "Mem");
}

bool MemoryWindowShowAddress(AUIWindow *w, const AddressRecord &address) {
    // Tested before anything changes, so a bad address leaves the window where it was.
    if (!Readable(address)) CannotRead(address);
    if (w->gui != nullptr) AUIWndNoCurrent(w);
    MoveTo(w, address);
    SetDataAddress(address);
    return true;
}

void MemoryWindowRead(AUIWindow *w) {
    if (IsStack(Data(w))) BackToStackPointer(w);
    else ReadData(w);
}

void MemoryWindowAction(AUIWindow *w, int id) {
    MemoryWindowData *d = Data(w);
    // Type items come first: kMemMenuFirstType + 3 chooses g_types[3], and the new item size needs
    // a new layout and a full repaint.
    if (id >= kMemMenuFirstType && id < kMemMenuFirstType + g_type_count) {
        ApplyType(w, id - kMemMenuFirstType);
        RowLayout(w);
        AUIWndDirty(w);
        return;
    }
    // The other actions need a memory address, which a file view does not have.
    if (IsFileView(d) && id != kMemMenuAddress && id != kMemMenuLeft && id != kMemMenuRight) return;
    switch (id) {
    case kMemMenuModify: EditItem(w, w->current.row, w->current.piece); break;
    case kMemMenuBreakOnWrite: BreakOnWrite(w); break;
    case kMemMenuNearFollow:
    case kMemMenuFarFollow:
    case kMemMenuSegmentFollow: Follow(w, id); break;
    case kMemMenuCursorFollow: CursorFollow(w); break;
    case kMemMenuRepeat: Repeat(w); break;
    case kMemMenuPrevious:
        // The pop repaints only rows whose bytes differ, yet the title and every address label may
        // have changed, so both are renewed here.
        PopMemoryFollow(w);
        Retitle(w);
        AUIWndDirty(w);
        break;
    case kMemMenuHome: Home(w); break;
    case kMemMenuLeft: Shift(w, -1); break;
    case kMemMenuRight: Shift(w, 1); break;
    case kMemMenuAddress: PromptAddress(w); break;
    case kMemMenuAssembly: ShowAddressInAssembly(CurrentAddress(w)); break;
    default: break;
    }
}
