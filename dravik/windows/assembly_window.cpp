// The assembly window: a table of row addresses built from a start address
// by disassembling forward (and backward to scroll up), so it has no row
// count; a title row with the window address and its symbol; a margin
// glyph per instruction; source lines interleaved when asked for.
#include "dravik/windows/assembly_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dravik/engine/code_view.h"
#include "dravik/engine/instructions.h"
#include "dravik/h/address_ops.h"
#include "dravik/h/brk_points.h"
#include "dravik/h/code_position.h"
#include "dravik/h/engine_state.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_stack.h"
#include "dravik/h/expr_texts.h"
#include "dravik/h/go_trace.h"
#include "dravik/h/literals.h"
#include "dravik/h/memory.h"
#include "dravik/h/mstate.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/scanner.h"
#include "dravik/h/set_options.h"
#include "dravik/h/source_files.h"
#include "dravik/h/stack_position.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/ui_services.h"
#include "dravik/keyword_lists.h"
#include "dravik/windows/code_window_common.h"
#include "dravik/windows/debugger_dialogs.h"
#include "dravik/windows/module_show.h"
#include "dravik/windows/source_window.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/window_openers.h"
#include "dravik/windows/window_popup.h"
#include "dravik/windows/windows.h"
#include "gui/gui.h"
#include "hosting/dip_manager.h"
#include "hosting/mad_manager.h"

namespace {

// ApplyOptions clears and sets only the interleave and hex bits, so the module-window bit given at
// opening and a pending margin change survive a change of options.
enum AsmFlags : uint8_t {
    kAsmModuleWindow = 0x01,
    kAsmMarginChange = 0x02,
    kAsmInterleave = 0x04,
    kAsmHex = 0x08,
};
// The Assembly options' switches.
constexpr uint32_t kOptionSource = 0x1, kOptionHex = 0x2;

// A null address marks a row with nothing to show. A line row and the instruction row below it
// carry the same address, so an address alone does not identify a row; RowOf also needs line to be
// 0.
struct AsmRow {
    AddressRecord address;
    uint32_t line;  // 0: an instruction row; else the source line shown
};

// Allocated zeroed by OpenAsmWindow and reached through the window's extra pointer. The buffers it
// owns are released at the destroyed event, while the record itself goes with the window.
struct AsmWindowData {
    // Holds exactly rowCount entries, and Layout replaces both together. It is null before the
    // first Layout and after destruction, which is why the handlers test it.
    AsmRow *rows;
    int rowCount;
    // Where the execution glyph, colour and transfer mark are painted. It is kept even when the
    // address is not among the rows in view.
    AddressRecord execution;
    // The address the window stands on, shown in the title and passed to the partner; it need not
    // be that of the top row.
    AddressRecord address;
    // The key of the one-entry cache in decoded. Whatever changes the instruction text without
    // changing the address, such as radix, plug-in toggles or architecture, must set it to null.
    AddressRecord decodedAt;
    // Read only by the first Layout, when there is no earlier top row to keep.
    AddressRecord start;
    // Working data of the disassembler for the instruction last decoded; MemoryReferencesText
    // reads it after Decoded has filled it.
    uint8_t *decode;
    uint16_t decodeSize;
    // Right edge of the widest operands painted since the columns were last computed; the comments
    // stay to the right of it.
    int16_t commentColumn;
    int16_t addressColumn;
    int16_t laidOutWidth;
    // The paired source window, not owned. Both windows hold a pointer to each other, so each must
    // clear the other's when it goes.
    AUIWindow *partner;
    DipModHandle module;
    // Together with sourceFileId this tells which file sourceFile has open, so successive line
    // rows from one file do not reopen it.
    DipModHandle sourceModule;
    uint32_t sourceFileId;
    TextFile *sourceFile;
    uint16_t toggleCount;
    // An owned copy of the menu items. Only the labels of the last toggleCount items are owned
    // too; the others point to the shared fixed items' texts.
    GUIMenuItem *popup;
    int16_t codeType;
    uint16_t addressTextLength;
    uint8_t flags;
    InstructionRow decoded;
    // The pieces handed out point into these buffers, so texts of one row must not share one: 0
    // holds an address, 1 a symbol or comment, 2 a source line.
    char text[3][kSourceRowBuffer];
};

constexpr uint16_t kPopupResource = 1800;
constexpr uint16_t kFixedItems = 8;
// Toggle items are numbered upwards from kAsmFirstToggle, so it must stay the highest value: the
// third toggle gets 1815.
enum AsmItem : uint16_t {
    kAsmInspect = 1801, kAsmBreak = 1802, kAsmRunToCursor = 1803, kAsmSkipToCursor = 1804, kAsmEnterFunction = 1805,
    kAsmShow = 1806, kAsmHome = 1807, kAsmHexItem = 1808, kAsmSource = 1809, kAsmFunctions = 1810, kAsmAddress = 1811,
    kAsmModule = 1812, kAsmFirstToggle = 1813,
};
// Bytes of memory one row's instruction may take, for the paint's cache.
constexpr size_t kCacheBytesPerRow = 7;
// Room for a plug-in's cue handle on the stack. The plug-in decides the real size, so users
// compare DIPHandleBytes with it before having a cue written.
constexpr size_t kCueBytes = 64;
constexpr uint16_t kMachineTypeClassCode = 2;

// Gives null for a null, invalid or foreign window, so the exported functions can be handed such a
// window. Internal helpers dereference the result directly and rely on their callers for a valid
// one.
AsmWindowData *Data(AUIWindow *w) {
    return w != nullptr && AUIWindowValid(w) && w->windowClass == kClassAssembly ? static_cast<AsmWindowData *>(w->extra)
                                                                                 : nullptr;
}

// At least one row, even in a window too low to show any, because rows[0] is read without looking
// at the count.
int RowCount(const AUIWindow *w) { return std::max(1, w->visibleRows - w->titleRows); }
unsigned Radix(const AsmWindowData &d) { return (d.flags & kAsmHex) ? 16 : 10; }

// Returns 0 for a null address as well as for one that lies in no module.
DipModHandle ModuleOf(const AddressRecord &address) {
    DipModHandle mod = 0;
    if (AddrIsNull(address) || AddrToMod(address, &mod) == kSearchNone) return 0;
    return mod;
}

// The instruction at the address, decoded once per address.
const InstructionRow *Decoded(AsmWindowData &d, const AddressRecord &address) {
    if (d.decode == nullptr) return nullptr;
    // Pieces 2 to 5 of a row each ask for the same instruction; this answers all but the first
    // from the cache.
    if (!AddrIsNull(d.decodedAt) && AddrComp(d.decodedAt, address) == 0) return &d.decoded;
    // Cleared before decoding, so that a failed attempt does not leave an address vouching for
    // stale contents.
    d.decodedAt = NullAddress;
    if (!DecodeInstructionRow(address, d.decode, Radix(d), &d.decoded)) return nullptr;
    d.decodedAt = address;
    return &d.decoded;
}

// The title grows from left to right: the window's name, then a colon and the module, then the
// image in parentheses when the qualifier is not empty. Without a module only the name is shown.
void BuildTitle(AUIWindow *w) {
    AsmWindowData &d = *Data(w);
    char title[700];
    int n = std::snprintf(title, sizeof title, "%s", Literal(LiteralId::Assembly));
    if (d.module != 0) {
        char mod[513] = {};
        DIPModName(d.module, mod, sizeof mod);
        n += std::snprintf(title + n, sizeof title - static_cast<size_t>(n), ": %s", mod);
        const char *image = ModuleImageQualifier(d.module);
        if (image[0] != '\0') std::snprintf(title + n, sizeof title - static_cast<size_t>(n), " (%s)", image);
    }
    AUIWndSetTitle(w, title);
}

void FillRows(AUIWindow *w, AddressRecord address, bool line_first);
void Layout(AUIWindow *w);

// The address column: behind the widest glyph, an address text and a blank.
void ComputeAddressColumn(AUIWindow *w) {
    AsmWindowData &d = *Data(w);
    // The extra cell is the blank. With an 8-character address and cells 8 wide, the column starts
    // 72 behind the glyph.
    d.addressColumn = static_cast<int16_t>(CodeGlyphWidth() + (d.addressTextLength + 1) * w->cellWidth);
    // The operand edge was measured against the old column, so painting has to find it again.
    d.commentColumn = 0;
}

// Builds the row table downwards, since the start of an instruction is known only from the length
// of the one before it. It does not mark the window dirty unless the address width changes;
// callers do that.
void FillRows(AUIWindow *w, AddressRecord address, bool line_first) {
    AsmWindowData &d = *Data(w);
    uint8_t probe;
    // An address whose first byte cannot be read is treated as null, which leaves the whole table
    // blank.
    if (!AddrIsNull(address) && ReadProgramMemory(address, &probe, 1) != 1) address = NullAddress;
    char text[64];
    CnvAddr(address, false, text, sizeof text);
    uint16_t length = static_cast<uint16_t>(std::strlen(text));
    // The width is taken from the first address alone, and a null address leaves the old width in
    // place.
    if (!AddrIsNull(address) && length != d.addressTextLength) {
        d.addressTextLength = length;
        ComputeAddressColumn(w);
        AUIWndDirty(w);
    }
    // A line row may come first only when asked; after it, the instruction
    // at the same address; after an instruction, a line that starts there.
    bool line_allowed = line_first;
    for (int i = 0; i < d.rowCount; ++i) {
        d.rows[i] = AsmRow{address, 0};
        if (AddrIsNull(address)) continue;
        if ((d.flags & kAsmInterleave) && line_allowed) {
            uint32_t line = LineStartingAt(address, nullptr, nullptr);
            if (line != 0) {
                d.rows[i].line = line;
                line_allowed = false;
                continue;
            }
        }
        uint32_t size;
        if (!InstructionLengthAt(address, &size) || size == 0) {
            // An instruction without a length keeps its own row, but the next start is unknown, so
            // all rows after it are null.
            address = NullAddress;
            continue;
        }
        address = AddrAdd(address, static_cast<int32_t>(size));
        line_allowed = true;
    }
}

// Makes a table for the present height while keeping the top row in place, including whether that
// was a line row. It also serves as the general way to redo rows and columns after a display
// change.
void Layout(AUIWindow *w) {
    AsmWindowData &d = *Data(w);
    int count = RowCount(w);
    auto *rows = static_cast<AsmRow *>(std::calloc(static_cast<size_t>(count), sizeof(AsmRow)));
    if (rows == nullptr) {
        AUIWndClose(w);
        ReportError(0, Literal(LiteralId::NotEnoughMemoryToOpenWindow));
    }
    // Copied out before the old table is freed.
    AsmRow first = d.rows != nullptr ? d.rows[0] : AsmRow{d.start, 0};
    std::free(d.rows);
    d.rows = rows;
    d.rowCount = count;
    // FillRows writes through d.rows and d.rowCount, so both must already describe the new table.
    FillRows(w, first.address, first.line != 0);
    ComputeAddressColumn(w);
    // Comments are aligned to the right edge, so a new width moves them on every row.
    if (d.laidOutWidth != w->clientWidth) AUIWndDirty(w);
    d.laidOutWidth = w->clientWidth;
}

// Finds the instruction row and passes over the line row with the same address. Returns -1 when
// the address is not in view.
int RowOf(const AsmWindowData &d, const AddressRecord &address) {
    for (int i = 0; i < d.rowCount; ++i)
        if (d.rows[i].line == 0 && !AddrIsNull(d.rows[i].address) && AddrComp(d.rows[i].address, address) == 0) return i;
    return -1;
}

// Moves the window's address and passes the change on to the title, the partner and the shared
// code address. It does not scroll or touch the rows.
void SetAddress(AUIWindow *w, const AddressRecord &address) {
    AsmWindowData &d = *Data(w);
    // The null tests are compared as well, so a null address and a real one count as different
    // even if AddrComp finds them equal.
    if (AddrComp(address, d.address) == 0 && !(AddrIsNull(address) != AddrIsNull(d.address))) return;
    AUIWndDirtyRow(w, -1);
    d.address = address;
    DipModHandle mod = ModuleOf(address);
    if (mod != d.module) {
        d.module = mod;
        NotifyUpdate(kUpdModuleShown);
        BuildTitle(w);
    }
    // Only the active window steers the partner and the shared code address; a background window
    // following execution must not pull them away from the user. The became-current event catches
    // up later.
    if (AddrIsNull(address) || AUIGetActiveWindow() != w) return;
    if (d.partner != nullptr) SourceWindowShowAddress(d.partner, address);
    SetCodeAddress(address);
}

// Moves the execution mark to the address and brings it into view with as little movement as
// possible: nothing if it is well inside, a scroll if it is near the bottom, a refill if it is out
// of view.
void ShowExecutionAt(AUIWindow *w, const AddressRecord &address) {
    AsmWindowData &d = *Data(w);
    // Execution has not moved, but the user may have scrolled or moved the cursor away, so the row
    // is brought back.
    if (!AddrIsNull(d.execution) && AddrComp(d.execution, address) == 0) {
        AsmWindowShowAddress(w, address);
        int row = RowOf(d, address);
        if (row >= 0) AUIWndDirtyRow(w, row);
        return;
    }
    AUIWndNoCurrent(w);
    // Looked up while d.execution still holds the previous address, so the old mark can be
    // repainted.
    int old = RowOf(d, d.execution);
    int row = RowOf(d, address);
    int rows = d.rowCount, context = CodeContextLines(rows);
    if (row < 0) {
        FillRows(w, address, true);
        AUIWndDirty(w);
        row = RowOf(d, address);
    } else if (row < rows - context) {
        if (old >= 0) AUIWndDirtyRow(w, old);
    } else {
        if (old >= 0) AUIWndDirtyRow(w, old);
        // With 20 rows and a context of 3, row 18 is past the limit of 17; scrolling by 14 puts it
        // at row 4. The table is refilled by the scroll, so the row is looked up again.
        AUIWndScroll(w, rows - 2 * context);
        row = RowOf(d, address);
    }
    d.execution = address;
    if (row >= 0) {
        AUIWndSetCurrent(w, row, 1);
        AUIWndDirtyRow(w, row);
    }
    SetAddress(w, address);
}

void FollowExecution(AUIWindow *w) {
    AsmWindowData &d = *Data(w);
    AddressRecord at = StackPositionAddress();
    // Other windows keep their position and only take the new address, so the mark appears if it
    // happens to be in view.
    if (d.flags & kAsmModuleWindow) ShowExecutionAt(w, at);
    else d.execution = at;
    AUIWndDirtyRow(w, -1);
    // A type of -1 stands for no execution address, which is also the value a new window starts
    // with.
    int16_t type = AddrIsNull(at) ? -1
                               : static_cast<int16_t>(MADTypeDefault(kMachineTypeClassCode, 0, CurrentRegisters(), &at));
    if (type != d.codeType) {
        d.codeType = type;
        Layout(w);
    }
}

bool TitlePiece(AUIWindow *w, int piece, AUIPiece *out) {
    AsmWindowData &d = *Data(w);
    // Before the window has an address of its own, the title describes the top row.
    AddressRecord at = !AddrIsNull(d.address) ? d.address : d.rows[0].address;
    out->flags &= static_cast<uint16_t>(~AUIPieceSelectable);
    if (AddrIsNull(at)) return piece == 0;
    CnvAddr(at, true, d.text[0], sizeof d.text[0]);
    if (piece == 0) {
        out->text = d.text[0];
        out->indent = static_cast<int16_t>(CodeGlyphWidth());
        return true;
    }
    if (piece != 1) return false;
    CnvNearestAddr(at, d.text[1], sizeof d.text[1]);
    // The same text means no symbol was found nearby, and showing it would only repeat the
    // address.
    if (std::strcmp(d.text[0], d.text[1]) == 0) return false;
    out->text = d.text[1];
    // Starts two cells behind the end of the address text.
    out->indent = static_cast<int16_t>(CodeGlyphWidth() + (std::strlen(d.text[0]) + 2) * w->cellWidth);
    return true;
}

bool LinePiece(AUIWindow *w, const AsmRow &row, int piece, AUIPiece *out) {
    AsmWindowData &d = *Data(w);
    if (piece == 0) {
        out->flags &= static_cast<uint16_t>(~AUIPieceSelectable);
        return true;
    }
    if (piece != 1) return false;
    DipModHandle mod = 0;
    uint32_t file = 0;
    LineStartingAt(row.address, &mod, &file);
    // A failed open leaves sourceFile null, so the next line row tries again rather than
    // remembering the failure.
    if (d.sourceFile == nullptr || mod != d.sourceModule || file != d.sourceFileId) {
        if (d.sourceFile != nullptr) FileTextClose(d.sourceFile);
        alignas(8) uint8_t cue[kCueBytes] = {};
        auto *c = reinterpret_cast<DipCueHandle *>(cue);
        // The size test comes first because AddrToCue writes the handle into the local buffer.
        d.sourceFile = DIPHandleBytes(kHandleCue) <= sizeof cue && AddrToCue(row.address, c) != kSearchNone
                           ? OpenModuleSource(c) : nullptr;
        d.sourceModule = mod;
        d.sourceFileId = file;
    }
    if (SourceRowText(d.sourceFile, static_cast<int>(row.line) - 1, d.text[2]) < 0)
        std::snprintf(d.text[2], sizeof d.text[2], Literal(LiteralId::UnableToOpenSourceFile), static_cast<int>(row.line));
    out->text = d.text[2];
    out->indent = static_cast<int16_t>(CodeGlyphWidth());
    return true;
}

// The pieces run from left to right: glyph, address, transfer mark, name, operands, memory
// references. The order matters, because the operands widen commentColumn before the references
// are placed by it.
bool InstructionPiece(AUIWindow *w, const AsmRow &row, int piece, AUIPiece *out) {
    AsmWindowData &d = *Data(w);
    bool execution = !AddrIsNull(d.execution) && AddrComp(row.address, d.execution) == 0;
    if (execution && piece > 0) out->colour = ExecutionColour(w);
    switch (piece) {
    case 0: {
        out->flags &= static_cast<uint16_t>(~AUIPieceSelectable);
        BreakPointRecord *bp = FindBreakPoint(row.address);
        SetCodeGlyphPiece(CodeMarginGlyph(execution, bp), out);
        return true;
    }
    case 1:
        CnvAddr(row.address, false, d.text[0], sizeof d.text[0]);
        out->text = d.text[0];
        out->indent = static_cast<int16_t>(CodeGlyphWidth());
        return true;
    case 2: {
        const InstructionRow *ins = Decoded(d, row.address);
        // The star appears only on the execution row, when the decoder marks its transfer;
        // elsewhere a blank holds the column.
        out->text = execution && ins != nullptr && ins->transfer_mark ? "*" : " ";
        out->indent = d.addressColumn;
        out->flags &= static_cast<uint16_t>(~AUIPieceSelectable);
        return true;
    }
    case 3:
    case 4: {
        const InstructionRow *ins = Decoded(d, row.address);
        if (ins == nullptr) return false;
        if (piece == 3) {
            out->text = ins->name;
            out->indent = static_cast<int16_t>(d.addressColumn + w->cellWidth);
        } else {
            out->text = ins->operands;
            // Measured from the longest name the plug-in can give, so operands line up whatever
            // the name on the row.
            out->indent = static_cast<int16_t>(d.addressColumn + (MADDisasmNameMax() + 1) * w->cellWidth);
            int16_t end = static_cast<int16_t>(out->indent + std::strlen(ins->operands) * w->cellWidth);
            // Only ever widened while painting, so comments do not jump back left after a row with
            // short operands.
            if (end > d.commentColumn) d.commentColumn = end;
        }
        return true;
    }
    case 5: {
        // Decoded is called for its effect too: d.decode must describe this row before the
        // references are read from it.
        if (Decoded(d, row.address) == nullptr || !MemoryReferencesText(d.decode)) return false;
        // Copied because the piece's pointer outlives this call, while the shared buffer is open
        // to other users.
        std::snprintf(d.text[1], sizeof d.text[1], "%s", SharedTextBuffer());
        int16_t width = static_cast<int16_t>(std::strlen(d.text[1]) * w->cellWidth);
        int16_t least = static_cast<int16_t>(d.commentColumn + w->cellWidth);
        out->text = d.text[1];
        // Right-aligned, but at least one cell behind the widest operands. With a client width of
        // 800 and a text 80 wide the indent is 720; if commentColumn is 740 and a cell 8, it is
        // 748.
        out->indent = std::max(least, static_cast<int16_t>(w->clientWidth - width));
        return true;
    }
    default: return false;
    }
}

bool AsmGetLine(AUIWindow *w, int row, int piece, AUIPiece *out) {
    AsmWindowData *d = Data(w);
    // Row -1 is the title row; the others index the table.
    if (d == nullptr || d->rows == nullptr || row < -1 || row >= d->rowCount) return false;
    // Address and operand texts are made in the current radix, so the window's own is in force
    // while a piece is built. Each path below must reach the restoring call, so none may return
    // early.
    uint8_t radix = SetCurrentRadix(static_cast<uint8_t>(Radix(*d)));
    bool shown;
    if (row == -1) shown = TitlePiece(w, piece, out);
    else if (AddrIsNull(d->rows[row].address)) shown = piece == 0;
    else if (d->rows[row].line != 0) shown = LinePiece(w, d->rows[row], piece, out);
    else shown = InstructionPiece(w, d->rows[row], piece, out);
    SetCurrentRadix(radix);
    return shown;
}

// Returns the rows really moved, negative for upwards and 0 for none. Rows are only known by
// disassembly, so each move refills the table from a new top address.
int AsmScroll(AUIWindow *w, int n) {
    AsmWindowData *d = Data(w);
    if (d == nullptr || d->rows == nullptr) return 0;
    const AsmRow &first = d->rows[0];
    bool interleave = (d->flags & kAsmInterleave) != 0;
    // One row up from an instruction that starts a line reveals the line row at the same address;
    // no disassembly backwards is needed.
    if (n == -1 && first.line == 0 && interleave && !AddrIsNull(first.address) &&
        LineStartingAt(first.address, nullptr, nullptr) != 0) {
        FillRows(w, first.address, true);
        return -1;
    }
    // Row n becomes the top row and keeps its kind, so a line row is not lost or doubled. A row
    // beyond the table or a blank one cannot be the top.
    if (n >= 0) {
        if (n >= d->rowCount) return 0;
        AsmRow at = d->rows[n];
        if (AddrIsNull(at.address)) return 0;
        FillRows(w, at.address, at.line != 0);
        return n;
    }
    if (-n > d->rowCount || AddrIsNull(first.address)) return 0;
    AddressRecord at = first.address;
    int counted = 0;
    bool line_counted = false;
    // Walking up 3 from 110 past 107, which starts no line, and 104, which does: 107 counts 1, 104
    // counts 2 and its line row 3. The table then starts with the line row at 104.
    while (counted < -n) {
        AddressRecord back = at;
        // Where no earlier instruction can be found, the walk ends and the smaller count is
        // returned.
        if (!PreviousInstructionStart(&back)) break;
        at = back;
        ++counted;
        line_counted = false;
        // The line row is counted only while rows are still wanted; otherwise the instruction
        // itself becomes the top row.
        if (interleave && counted < -n && LineStartingAt(at, nullptr, nullptr) != 0) {
            ++counted;
            line_counted = true;
        }
    }
    if (counted == 0) return 0;
    FillRows(w, at, line_counted);
    return -counted;
}

void AsmBeginPaint(AUIWindow *w, int, int) {
    AsmWindowData *d = Data(w);
    if (d == nullptr || d->rows == nullptr || AddrIsNull(d->rows[0].address)) return;
    // Lets the paint read the memory of all rows at once: 20 rows ask for 140 bytes. With a null
    // top row there is nothing to read.
    FillMemoryCache(d->rows[0].address, kCacheBytesPerRow * static_cast<size_t>(d->rowCount));
}

void AsmEndPaint(AUIWindow *w, int, int) {
    // Released after the paint so that the next one sees memory as it is by then.
    if (Data(w) != nullptr) FreeMemoryCache();
}

void AsmModify(AUIWindow *w, int row, int piece) {
    AsmWindowData *d = Data(w);
    if (d == nullptr) return;
    bool code_row = row >= 0 && row < d->rowCount && d->rows[row].line == 0 && !AddrIsNull(d->rows[row].address);
    if (piece == 0 && code_row) {
        // Marks the coming breakpoint update as this window's own, so AsmRefresh need not repaint
        // all rows. If such an update is already pending, other breakpoints may have changed too,
        // and the full repaint is left in force.
        if (!(PendingUpdateFlags() & kUpdBreakPoints)) d->flags |= kAsmMarginChange;
        ToggleBreakPointAt(d->rows[row].address);
    } else {
        AUIDefaultModify(w, row, piece);
    }
    if (row >= 0) AUIWndDirtyRow(w, row);
}

void AsmNotify(AUIWindow *w, int row, int) {
    AsmWindowData *d = Data(w);
    // Cursor moves count only in the active window; a row marked current in a background window
    // leaves its address alone.
    if (d == nullptr || AUIGetActiveWindow() != w || row < 0 || row >= d->rowCount) return;
    SetAddress(w, d->rows[row].address);
}

void AsmRefresh(AUIWindow *w) {
    AsmWindowData *d = Data(w);
    if (d == nullptr) return;
    UpdateFlags flags = PendingUpdateFlags();
    // Handled first, because the later steps may disassemble and need a buffer large enough for
    // the new architecture. The buffer grows but never shrinks.
    if (flags & kUpdArchitecture) {
        AUIWndDirty(w);
        uint16_t size = MADDisasmDataSize();
        if (size > d->decodeSize) {
            auto *bigger = static_cast<uint8_t *>(std::realloc(d->decode, size));
            if (bigger == nullptr) ReportMADError(MadError(kMadNoMemory));
            d->decode = bigger;
            d->decodeSize = size;
        }
        d->decodedAt = NullAddress;
    }
    if (flags & kUpdDisasmDisplay) {
        d->decodedAt = NullAddress;
        Layout(w);
        AUIWndDirty(w);
    }
    if (flags & kUpdNewProgram) {
        FillRows(w, NullAddress, false);
        // Addresses of the previous program mean nothing in the new one.
        d->execution = d->address = d->decodedAt = NullAddress;
        // No real address text has length 0, so the next valid address computes the column anew.
        d->addressTextLength = 0;
        ComputeAddressColumn(w);
        if (d->sourceFile != nullptr) FileTextClose(d->sourceFile);
        d->sourceFile = nullptr;
    }
    // The remaining cases form a chain in which the wider update wins; its full repaint covers
    // what the narrower ones would do.
    if (flags & (kUpdSourcePath | kUpdSymbols | kUpdImageList)) {
        d->module = 0;
        // A new path or new symbols may lead to another file for the same module and file id, so
        // the open one cannot be kept.
        if (d->sourceFile != nullptr) FileTextClose(d->sourceFile);
        d->sourceFile = nullptr;
        FollowExecution(w);
        AUIWndDirty(w);
    } else if (flags & (kUpdExecutionPoint | kUpdStackPosition)) {
        FollowExecution(w);
        // The comments show registers and memory at the instructions'
        // references, which the step may have changed on any row.
        AUIWndDirty(w);
    } else if (flags & kUpdRadix) {
        d->decodedAt = NullAddress;
        AUIWndDirty(w);
    } else if (flags & kUpdBreakPoints) {
        // The toggled row was already marked dirty by AsmModify, so the flag is used up and
        // nothing more is painted.
        if (d->flags & kAsmMarginChange) d->flags &= static_cast<uint8_t>(~kAsmMarginChange);
        else AUIWndDirty(w);
    }
}

void ApplyOptions(AsmWindowData &d) {
    uint32_t options = DisplayFormatSwitches(kSetAssembly);
    d.flags = static_cast<uint8_t>(d.flags & ~(kAsmInterleave | kAsmHex));
    if (options & kOptionSource) d.flags |= kAsmInterleave;
    if (options & kOptionHex) d.flags |= kAsmHex;
}

// The popup: the fixed items, then one check item per plug-in toggle.
void BuildPopup(AUIWindow *w) {
    AsmWindowData &d = *Data(w);
    // Loaded once and shared by the windows. Each window gets its own copy of the items, because
    // check marks and enabling differ between them.
    static GUIMenuItem *fixed = nullptr;
    static uint16_t fixed_count = 0;
    if (fixed == nullptr) fixed = LoadCodePopup(kPopupResource, &fixed_count);
    const MadHostTextId *toggles = MADDisasmToggleList();
    // The list consists of groups of three ids; the first of each is the label's text, and a zero
    // there ends the list.
    uint16_t n = 0;
    while (toggles != nullptr && toggles[n * 3] != 0) ++n;
    auto *items = static_cast<GUIMenuItem *>(std::calloc(static_cast<size_t>(fixed_count) + n, sizeof(GUIMenuItem)));
    if (items == nullptr) return;
    if (fixed_count > 0) std::memcpy(items, fixed, fixed_count * sizeof(GUIMenuItem));
    // The position in the list is also the bit number in the toggle mask and the offset from
    // kAsmFirstToggle, so the order must be kept.
    for (uint16_t i = 0; i < n; ++i) {
        char label[128];
        DebuggerMadHostTable().string(toggles[i * 3], sizeof label, label);
        // The label must outlast the local buffer; FreePopup releases this copy.
        items[fixed_count + i].label = DupString(label);
        items[fixed_count + i].id = static_cast<uint16_t>(kAsmFirstToggle + i);
        items[fixed_count + i].hint = "";
    }
    d.popup = items;
    d.toggleCount = n;
    GiveWindowPopup(w, items, static_cast<uint16_t>(fixed_count + n));
}

void FreePopup(AsmWindowData &d, AUIWindow *w) {
    if (d.popup == nullptr) return;
    // The toggles are the tail of the array: of 15 items with 2 toggles, labels 13 and 14 are
    // freed. This needs popupCount, so it is reset only afterwards.
    for (uint16_t i = 0; i < d.toggleCount; ++i) MemFree(const_cast<char *>(d.popup[w->popupCount - d.toggleCount + i].label));
    std::free(d.popup);
    d.popup = nullptr;
    w->popup = nullptr;
    w->popupCount = 0;
}

bool AsmEvent(AUIWindow *w, int event, void *) {
    AsmWindowData *d = Data(w);
    if (d == nullptr) return false;
    switch (event) {
    case 1:  // created
        // Options come before Layout, which reads the interleave flag, and Layout before
        // FollowExecution, which searches and refills the rows.
        ApplyOptions(*d);
        d->partner = nullptr;
        d->module = 0;
        d->execution = NullAddress;
        Layout(w);
        FollowExecution(w);
        NotifyUpdate(kUpdModuleShown);
        BuildPopup(w);
        return true;
    case 4:  // became current
        SetAssemblyMadeCurrent(true);
        if (!AddrIsNull(d->address)) {
            // Makes up for what SetAddress held back while the window was not active.
            SetCodeAddress(d->address);
            if (d->partner != nullptr) SourceWindowShowAddress(d->partner, d->address);
        }
        return true;
    case 6:  // resized
        Layout(w);
        return false;
    case 40:  // destroyed: the record itself goes with the window
        // The partner is told first, so it does not keep a pointer to a window that is going away.
        if (d->partner != nullptr) UnpairSourceWindow(d->partner);
        d->partner = nullptr;
        FreePopup(*d, w);
        if (d->sourceFile != nullptr) FileTextClose(d->sourceFile);
        d->sourceFile = nullptr;
        std::free(d->decode);
        std::free(d->rows);
        d->decode = nullptr;
        d->rows = nullptr;
        NotifyUpdate(kUpdModuleShown);
        return true;
    default: return false;
    }
}

// Never null, so callers can test the first character.
const char *Selected(AUIWindow *w) { return w->selectedText != nullptr ? w->selectedText : ""; }

// The address an instruction operand designates, through the plug-in.
bool OperandAddress(const char *text, AddressRecord *out) {
    // Empty text is refused before the plug-in is asked. Numbers are read in the current radix,
    // which the menu action has set to the window's own.
    return text[0] != '\0' &&
           MADDisasmInspectAddr(text, static_cast<uint16_t>(std::strlen(text)), CurrentRadix(), CurrentRegisters(), out) ==
               kMadOk;
}

// Called before the menu is shown: it first enables or disables everything by whether the row has
// an address, then corrects the items that follow other rules.
void SetPopupStates(AUIWindow *w, AsmWindowData &d, const AddressRecord &at) {
    GUIMenuItem *items = w->popup;
    uint16_t n = w->popupCount;
    if (items == nullptr) return;
    bool text = Selected(w)[0] != '\0';
    EnableAllPopupItems(items, n, !AddrIsNull(at));
    // These stay usable in an empty window, where no row has an address.
    for (uint16_t id : {kAsmAddress, kAsmModule, kAsmShow}) EnablePopupItem(items, n, id, true);
    EnablePopupItem(items, n, kAsmSource, !AddrIsNull(at) && LineStartingAt(at, nullptr, nullptr) != 0);
    if (!AddrIsNull(at)) {
        alignas(8) uint8_t cue[kCueBytes] = {};
        auto *c = reinterpret_cast<DipCueHandle *>(cue);
        bool lines = DIPHandleBytes(kHandleCue) <= sizeof cue && AddrToCue(at, c) != kSearchNone;
        EnablePopupItem(items, n, kAsmSource, lines);
    }
    EnablePopupItem(items, n, kAsmFunctions, d.module != 0);
    if (GUIMenuItem *hex = FindPopupItem(items, n, kAsmHexItem)) {
        if (d.flags & kAsmHex) hex->style |= GUIMenuChecked;
        else hex->style &= static_cast<uint16_t>(~GUIMenuChecked);
    }
    // These three work on the selected text, so they need a selection rather than an address.
    for (uint16_t id : {kAsmInspect, kAsmEnterFunction, kAsmBreak}) EnablePopupItem(items, n, id, text);
    EnablePopupItem(items, n, kAsmRunToCursor, !AddrIsNull(at));
    EnablePopupItem(items, n, kAsmSkipToCursor, !AddrIsNull(at));
    // With nothing to set and nothing to clear, the call only reads the present toggle bits.
    uint16_t on = MADDisasmToggle(0, 0);
    for (uint16_t i = 0; i < d.toggleCount; ++i) {
        GUIMenuItem &item = items[n - d.toggleCount + i];
        if (on & (1u << i)) item.style |= GUIMenuChecked;
        else item.style &= static_cast<uint16_t>(~GUIMenuChecked);
    }
}

// Runs the chosen item in the window's radix. On a line row the selected text is taken as source
// text, on an instruction row as an operand for the plug-in to evaluate.
void AsmMenuItemAction(AUIWindow *w, int id, int row, int piece) {
    AsmWindowData *d = Data(w);
    if (d == nullptr) return;
    // Without a row from the caller, the current row is meant. A row outside the table then gives
    // a null address, which the cases test.
    if (row == AUINoRow) row = w->current.row;
    bool valid = row >= 0 && row < d->rowCount;
    AddressRecord at = valid ? d->rows[row].address : NullAddress;
    bool line_row = valid && d->rows[row].line != 0;
    const char *text = Selected(w);
    uint8_t radix = SetCurrentRadix(static_cast<uint8_t>(Radix(*d)));
    AddressRecord operand;
    switch (id) {
    case kCodePopupStates: SetPopupStates(w, *d, at); break;
    case kAsmInspect:
        if (line_row) InspectSelectedText(text);
        else if (OperandAddress(text, &operand)) {
            // The operand's address is left on the expression stack for the inspection that
            // follows.
            PushAddr(operand);
            InspectExpression(text);
        }
        break;
    case kAsmBreak:
        if (line_row) BreakAtSelectedText(text);
        else if (OperandAddress(text, &operand)) SetBreakPointAt(operand);
        break;
    case kAsmRunToCursor:
        if (!AddrIsNull(at)) GoToAddress(at);
        break;
    case kAsmSkipToCursor:
        if (!AddrIsNull(at)) SkipToAddress(at);
        break;
    case kAsmEnterFunction:
        if (line_row) GoToAddressText(text);
        else if (OperandAddress(text, &operand)) GoToAddress(operand);
        break;
    case kAsmHome: ReturnToExecutionState(); break;
    case kAsmHexItem:
        // Changes this window only, until ApplyOptions next sets the flag from the options.
        d->flags ^= kAsmHex;
        d->decodedAt = NullAddress;
        Layout(w);
        AUIWndDirty(w);
        break;
    case kAsmSource:
        if (!AddrIsNull(at)) SourceWindowShowAddressOrOpen(d->partner, at, true);
        break;
    case kAsmAddress:
        if (PromptForCodeAddressText(&operand)) ShowAddressInAssembly(operand);
        break;
    case kAsmFunctions:
        if (d->module != 0) ShowModuleFunctions(d->module);
        break;
    case kAsmModule: {
        uint32_t module = d->module;
        if (PromptForModule(Literal(LiteralId::EnterNewModule), &module)) ShowAddressInAssembly(ModuleStartAddress(module));
        break;
    }
    default:
        if (id >= kAsmFirstToggle && id < kAsmFirstToggle + d->toggleCount) {
            // Id 1815 is toggle 2, so the bit is 4. If the mask is 5 the bit is on, and the call
            // below clears it, leaving 1.
            uint16_t bit = static_cast<uint16_t>(1u << (id - kAsmFirstToggle));
            uint16_t on = MADDisasmToggle(0, 0);
            MADDisasmToggle(static_cast<uint16_t>((on & bit) ? 0 : bit), static_cast<uint16_t>((on & bit) ? bit : 0));
            // The toggles change how the same instruction is written, so the cached text is stale.
            d->decodedAt = NullAddress;
            Layout(w);
            AUIWndDirty(w);
        } else {
            AUIDefaultMenuItem(w, id, row, piece);
        }
    }
    SetCurrentRadix(radix);
}

// An action may run the program or change what the windows show: the
// debugger's screen comes back refreshed, as after a typed command.
void AsmMenuItem(AUIWindow *w, int id, int row, int piece) {
    AsmMenuItemAction(w, id, row, piece);
    // Asking for the item states runs no command, so there is nothing to refresh.
    if (id != kCodePopupStates) AfterWindowCommand();
}

// The mask names the updates that AsmRefresh handles; a new case there needs its flag here as
// well.
const AUIWindowInfo kAsmInfo = {
    AsmEvent,  AsmRefresh, AsmGetLine, AsmMenuItem,       AsmScroll,         AsmBeginPaint, AsmEndPaint,
    AsmModify, AUIDefaultNumRows,      AUIDefaultNextRow, AsmNotify,
    kUpdExecutionPoint | kUpdBreakPoints | kUpdSourcePath | kUpdRadix | kUpdSymbols | kUpdImageList | kUpdNewProgram |
        kUpdStackPosition | kUpdArchitecture | kUpdDisasmDisplay,
    0, nullptr,
};

// The word characters of operands: "@" stands for letters and digits.
constexpr const char *kOperandWordChars = "@_$:[]+-*";

}  // namespace

// Opens a window on the address and pairs it with a source window. The record is filled as far as
// the created event needs it before the window is made.
AUIWindow *OpenAsmWindow(const AddressRecord &address, bool module_window) {
    auto *d = static_cast<AsmWindowData *>(std::calloc(1, sizeof(AsmWindowData)));
    if (d == nullptr) return nullptr;
    d->decodeSize = MADDisasmDataSize();
    // At least one byte, because calloc of zero bytes may return null and look like a failure.
    d->decode = static_cast<uint8_t *>(std::calloc(1, std::max<uint16_t>(d->decodeSize, 1)));
    if (d->decode == nullptr) {
        std::free(d);
        return nullptr;
    }
    d->start = address;
    d->codeType = -1;
    if (module_window) d->flags |= kAsmModuleWindow;
    AUIWindow *w = CreateDebuggerWindow(Literal(LiteralId::Assembly), &kAsmInfo, kClassAssembly, d,
                                        WindowIconOf(kClassAssembly), 1, false);
    if (w == nullptr) return nullptr;
    w->wordChars = kOperandWordChars;
    // Sets d->module, which the pairing below goes by.
    SetAddress(w, address);
    BuildTitle(w);
    SetCodeWindowFlags(w);
    // Its rows are only those in view: Cursor Up at the top disassembles back.
    w->flags[1] |= AUIF2CursorScrolls;
    PairSourceWithAssembly(w, d->module, module_window);
    return w;
}

AUIWindow *OpenAssemblyWindow() {
    AddressRecord at = GetCodeAddress();
    // Falls back to the stack position when no code address has been set.
    if (AddrIsNull(at)) at = StackPositionAddress();
    return OpenAsmWindow(at, true);
}

// Reuses the given window if there is one; module_window matters only when a new one is opened.
AUIWindow *AsmWindowShowAddressOrOpen(AUIWindow *w, const AddressRecord &address, bool module_window) {
    if (w != nullptr) AUIWndActivate(w);
    else w = OpenAsmWindow(address, module_window);
    if (w != nullptr) AsmWindowShowAddress(w, address);
    return w;
}

void AsmWindowShowAddress(AUIWindow *w, const AddressRecord &address) {
    AsmWindowData *d = Data(w);
    if (d == nullptr || AddrIsNull(address)) return;
    SourceLineKey a, b;
    // If the window already stands on an instruction of the same source line and shows it, it
    // stays there, so a line of several instructions does not pull the cursor back to its first.
    if (!AddrIsNull(d->address) && SourceLineAt(address, &a) && SourceLineAt(d->address, &b) && SameSourceLine(a, b) &&
        RowOf(*d, d->address) >= 0)
        return;
    AUIWndNoSelect(w);
    int row = RowOf(*d, address);
    if (row < 0) {
        // The new address goes to the top, under its line row when interleaving, so the row has to
        // be looked up again.
        FillRows(w, address, true);
        AUIWndDirty(w);
        row = RowOf(*d, address);
    }
    if (row >= 0) AUIWndSetCurrent(w, row, 1);
    SetAddress(w, address);
}

// Takes the first unpaired window of the same module and the same kind, and links both sides.
// Without a match the source window stays unpaired.
void PairAssemblyWithSource(AUIWindow *source, DipModHandle module, bool module_window) {
    for (AUIWindow *w = AUIFindWindowByClass(nullptr, kClassAssembly); w != nullptr;
         w = AUIFindWindowByClass(w, kClassAssembly)) {
        AsmWindowData *d = Data(w);
        if (d == nullptr || d->partner != nullptr || d->module != module) continue;
        if (((d->flags & kAsmModuleWindow) != 0) != module_window) continue;
        d->partner = source;
        SourceWindowSetPartner(source, w);
        return;
    }
}

// Sets this side of the pair only; the caller is responsible for the source window's side.
void AsmWindowSetPartner(AUIWindow *w, AUIWindow *source) {
    if (AsmWindowData *d = Data(w)) d->partner = source;
}

// Also one-sided, for a source window that is letting go of the pair.
void UnpairAsmWindow(AUIWindow *w) {
    if (AsmWindowData *d = Data(w)) d->partner = nullptr;
}

// Returns 0 both for a window without a module and for one that is not an assembly window.
DipModHandle AsmWindowModule(AUIWindow *w) {
    AsmWindowData *d = Data(w);
    return d != nullptr ? d->module : 0;
}

bool AsmWindowIsModuleWindow(AUIWindow *w) {
    AsmWindowData *d = Data(w);
    return d != nullptr && (d->flags & kAsmModuleWindow);
}

AUIWindow *AsmWindowPartner(AUIWindow *w) {
    AsmWindowData *d = Data(w);
    return d != nullptr ? d->partner : nullptr;
}

bool AsmGlyphForModule(AUIWindow *, AUIPiece *piece, DipModHandle module) {
    bool open = false;
    for (AUIWindow *w = AUIFindWindowByClass(nullptr, kClassAssembly); w != nullptr && !open;
         w = AUIFindWindowByClass(w, kClassAssembly))
        open = Data(w) != nullptr && Data(w)->module == module;
    // A caller that only wants the answer passes a null piece.
    if (piece != nullptr) SetCodeGlyphPiece(open ? kGlyphAsmOpen : kGlyphAsmClosed, piece);
    return open;
}

void ApplyAssemblyOptions() {
    for (AUIWindow *w = AUIFindWindowByClass(nullptr, kClassAssembly); w != nullptr;
         w = AUIFindWindowByClass(w, kClassAssembly)) {
        AsmWindowData *d = Data(w);
        if (d == nullptr || d->rows == nullptr) continue;
        ApplyOptions(*d);
        d->decodedAt = NullAddress;
        // Keeps the top address. A line row at the top survives only if interleaving is still on;
        // the height is unchanged, so no new table is needed.
        FillRows(w, d->rows[0].address, d->rows[0].line != 0);
        AUIWndDirty(w);
    }
}
