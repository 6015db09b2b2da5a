// The source windows (module source, file view, text file view): one row
// per line of the file, a margin glyph on lines with code, the execution
// row in its own colour; the module source window follows the execution
// point from file to file.
#include "dravik/windows/source_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "aui/aui_popup.h"
#include "aui/aui_search.h"
#include "dravik/engine/code_view.h"
#include "dravik/h/address_ops.h"
#include "dravik/h/brk_points.h"
#include "dravik/h/file_layer.h"
#include "dravik/h/go_trace.h"
#include "dravik/h/literals.h"
#include "dravik/h/memory.h"
#include "dravik/h/mstate.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/source_files.h"
#include "dravik/h/startup.h"
#include "dravik/h/stack_position.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/assembly_window.h"
#include "dravik/windows/code_window_common.h"
#include "dravik/windows/debugger_dialogs.h"
#include "dravik/windows/module_show.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/window_openers.h"
#include "dravik/windows/window_popup.h"
#include "dravik/windows/windows.h"
#include "gui/gui_scroll.h"
#include "hosting/dip_manager.h"

namespace {

// kSrcModuleWindow lets a window switch files, kSrcTemporary has the named file removed when the
// window is destroyed, and kSrcMarginChange tells the next refresh that a break point toggle has
// already marked its own row for repainting.
enum SourceFlags : uint8_t {
    kSrcModuleWindow = 0x01,
    kSrcTemporary = 0x02,
    kSrcMarginChange = 0x04,
};

// The record hangs on the window's extra pointer and holds an open file and a name that are
// released on destruction. Rows count from 0 while file and cue lines count from 1, so conversions
// add or subtract one.
struct SourceWindowData {
    TextFile *file;
    uint32_t fileSize;
    // The row shown as executing, or -1 when there is none.
    int executionRow;
    // Together with fileId this identifies the source shown. Zero means a plain text file or an
    // empty module window, which has no margin glyphs and no addresses.
    DipModHandle module;
    uint32_t fileId;
    // Belongs with positionRead: so many rows took so many bytes. SetRange estimates the length
    // from the two, so they must be updated together.
    int rowsRead;
    uint32_t positionRead;
    // The code address last chosen in this window, null when there is none. It is passed on when
    // the window becomes current and serves to find the place again after symbols change.
    AddressRecord address;
    char *name;
    // The paired assembly window, not owned. Each side holds a pointer to the other, so a window
    // that goes away must have its partner's pointer cleared.
    AUIWindow *partner;
    // Exact number of rows, or -1 while the end of the file is not known.
    int lineCount;
    uint8_t flags;
    // One buffer for every row: SetTop and TextPiece both read into it, so a piece's text pointer
    // holds its row only until the next read.
    char text[kSourceRowBuffer];
};

// Counting a local file moves its reader to a line past any real end.
constexpr uint32_t kPastLastLine = 32767;
// A cue record of the reader manager's size.
constexpr size_t kCueBytes = 64;

bool IsSourceClass(uint8_t cls) { return cls == kClassSource || cls == kClassFileView || cls == kClassTmpFile; }

// The class is checked before the cast because other window classes keep other records in extra.
// Helpers that dereference the result directly rely on being called for a valid source window.
SourceWindowData *Data(AUIWindow *w) {
    return w != nullptr && AUIWindowValid(w) && IsSourceClass(w->windowClass) ? static_cast<SourceWindowData *>(w->extra)
                                                                              : nullptr;
}

// At least 1, even when the title takes up the whole window, so paging and centring have a row to
// work with.
int DataRows(const AUIWindow *w) { return w->visibleRows - w->titleRows > 0 ? w->visibleRows - w->titleRows : 1; }

// The module and address where the viewed call level executes.
AddressRecord ExecutionAddress() { return StackPositionAddress(); }
DipModHandle ModuleOf(const AddressRecord &address) {
    DipModHandle mod = 0;
    if (AddrIsNull(address) || AddrToMod(address, &mod) == kSearchNone) return 0;
    return mod;
}

// The title takes the first name available: the open file's base name, the module's name, then the
// name given at creation. It must be rebuilt after the file or module changes.
void BuildTitle(AUIWindow *w) {
    SourceWindowData &d = *Data(w);
    char title[700];
    size_t n = 0;
    title[0] = '\0';
    if (d.flags & kSrcModuleWindow) n = static_cast<size_t>(std::snprintf(title, sizeof title, "%s: ", Literal(LiteralId::Source)));
    if (d.file != nullptr) {
        std::snprintf(title + n, sizeof title - n, "%s", PathBaseName(FileTextName(d.file), 0));
    } else if (d.module != 0) {
        char mod[513] = {};
        DIPModName(d.module, mod, sizeof mod);
        std::snprintf(title + n, sizeof title - n, "%s", mod);
    } else {
        std::snprintf(title + n, sizeof title - n, "%s", d.name != nullptr ? d.name : "");
    }
    const char *image = ModuleImageQualifier(d.module);
    if (image[0] != '\0') {
        n = std::strlen(title);
        std::snprintf(title + n, sizeof title - n, " (%s)", image);
    }
    AUIWndSetTitle(w, title);
}

// The scroll range: exact for a counted file, else estimated from the
// bytes read so far.
void SetRange(AUIWindow *w) {
    // With 200 rows read in 8000 bytes of a 40000-byte file the estimate is 200 * 40000 / 8000 =
    // 1000 rows. The product is formed in 64 bits so that large files do not overflow it. Before
    // anything is read the byte size serves, as a file has no more lines than bytes.
    SourceWindowData &d = *Data(w);
    int rows;
    if (d.lineCount >= 0) rows = d.lineCount;
    else if (d.positionRead > 0)
        rows = static_cast<int>(static_cast<uint64_t>(d.rowsRead) * d.fileSize / d.positionRead);
    else rows = static_cast<int>(d.fileSize);
    AUIWndSetScrollRange(w, rows);
    if (w->gui != nullptr) GUISetVBarPos(w->gui, w->topRow);
}

void CountFile(AUIWindow *w) {
    SourceWindowData &d = *Data(w);
    d.rowsRead = 0;
    d.positionRead = 0;
    // A remote file is not read ahead; its range stays an estimate that improves as NoteRowRead
    // records the rows shown.
    if (d.file == nullptr || FileTextIsRemote(d.file)) return;
    char probe[1];
    FileTextReadLine(d.file, kPastLastLine, 0, probe, sizeof probe);
    uint32_t line = FileTextCurrLine(d.file);
    d.rowsRead = line > 0 ? static_cast<int>(line - 1) : 0;
    // Taken before the second probe, which moves the reader again, so that the position still
    // matches rowsRead.
    d.positionRead = FileTextTell(d.file);
    // A file read to its end knows its line count.
    if (FileTextReadLine(d.file, static_cast<uint32_t>(d.rowsRead) + 1, 0, probe, sizeof probe) < 0)
        d.lineCount = d.rowsRead;
}

// Without its file a module's rows end at its last line with code.
void NoFileLineCount(SourceWindowData &d) {
    if (d.file == nullptr && d.module != 0) d.lineCount = static_cast<int>(LastLineWithCode(d.module, d.fileId));
}

// Call this right after the row was read, since the position is the reader's current one. Rows
// already covered are ignored, so scrolling back does not shrink the estimate.
void NoteRowRead(SourceWindowData &d, int row) {
    if (row < d.rowsRead || d.file == nullptr) return;
    d.rowsRead = row + 1;
    d.positionRead = FileTextTell(d.file);
}

// Clearing the pointer makes a second call harmless, which SourceRefresh relies on when symbols
// change.
void CloseFile(SourceWindowData &d) {
    if (d.file != nullptr) FileTextClose(d.file);
    d.file = nullptr;
}

// The new top row, kept within the file; answers the rows moved.
int SetTop(AUIWindow *w, int top) {
    SourceWindowData &d = *Data(w);
    int old = w->topRow;
    int rows = DataRows(w);
    if (top < 0) top = 0;
    int count = d.lineCount;
    if (d.file != nullptr) {
        // The last row in view tells whether the file reaches that far.
        if (SourceRowText(d.file, top + rows - 1, d.text) >= 0) NoteRowRead(d, top + rows - 1);
        else if (count < 0) count = static_cast<int>(FileTextCurrLine(d.file)) - 1;
    }
    // The last page stays full: with 100 rows in the file and 30 in view, a top of 90 becomes 70.
    // A file shorter than the window gets a top of 0.
    if (count >= 0 && top > count - rows) top = count - rows > 0 ? count - rows : 0;
    // Set before SetRange, which passes topRow on to the scroll bar.
    w->topRow = top;
    if (d.rowsRead < 1) d.rowsRead = 1;
    SetRange(w);
    return top - old;
}

void SetAddress(AUIWindow *w, const AddressRecord &address) {
    SourceWindowData &d = *Data(w);
    // An address that is already recorded goes no further, so moving within one line's code does
    // not disturb the partner or the code address.
    if (AddrComp(address, d.address) == 0) return;
    d.address = address;
    // A window in the background only records the address. SourceEvent hands it to the partner and
    // the code address when the window becomes current.
    if (AddrIsNull(address) || AUIGetActiveWindow() != w) return;
    if (d.partner != nullptr) AsmWindowShowAddress(d.partner, address);
    SetCodeAddress(address);
}

// Moves the execution row to new_row, scrolling as little as keeps it in
// view with the context lines.
void MoveExecutionRow(AUIWindow *w, int new_row) {
    SourceWindowData &d = *Data(w);
    int old = d.executionRow;
    // No row counts as executing while the view scrolls and the cursor moves; the new row is
    // entered last.
    d.executionRow = -1;
    ExecutionScroll s = ScrollForExecution(old, new_row, w->topRow, DataRows(w));
    // A step within the line moves nothing: nothing to repaint.
    if (old == new_row && !s.whole && s.top == w->topRow && w->current.row == new_row && w->current.piece == 1) {
        d.executionRow = new_row;
        return;
    }
    // The old row must be repainted to lose its execution colour, unless the whole window is
    // repainted anyway.
    if (s.whole) AUIWndDirty(w);
    else if (old >= 0) AUIWndDirtyRow(w, old);
    // ScrollForExecution answers an absolute top row while AUIWndScroll takes a distance, hence
    // the subtraction.
    if (s.top != w->topRow) AUIWndScroll(w, s.top - w->topRow);
    AUIWndSetCurrent(w, new_row, 1);
    AUIWndDirtyRow(w, new_row);
    d.executionRow = new_row;
}

// The line the execution point is on in the window's file, or -1.
int ExecutionLine(const SourceWindowData &d) {
    // The cue is built in a fixed buffer, so its size is checked against DIPHandleBytes before
    // anything writes to it. Every function here with such a buffer must keep that check.
    alignas(8) uint8_t cue[kCueBytes] = {};
    AddressRecord at = ExecutionAddress();
    if (AddrIsNull(at) || DIPHandleBytes(kHandleCue) > sizeof cue) return -1;
    auto *c = reinterpret_cast<DipCueHandle *>(cue);
    if (AddrToCue(at, c) == kSearchNone) return -1;
    if (DIPCueMod(c) != d.module || DIPCueFileId(c) != d.fileId) return -1;
    return static_cast<int>(DIPCueLine(c)) - 1;
}

// The caller sets module and fileId first, because both the opening and NoFileLineCount use them.
// The line count is reset before CountFile, which writes it only when it finds the end; otherwise
// the old file's count would remain.
void OpenFileOf(AUIWindow *w, DipCueHandle *cue) {
    SourceWindowData &d = *Data(w);
    CloseFile(d);
    d.file = cue != nullptr && d.module != 0 ? OpenModuleSource(cue) : nullptr;
    d.fileSize = d.file != nullptr ? FileTextSize(d.file) : 0;
    d.lineCount = -1;
    CountFile(w);
    NoFileLineCount(d);
}

void ShowCue(AUIWindow *w, DipCueHandle *cue) {
    SourceWindowData &d = *Data(w);
    DipModHandle mod = cue != nullptr ? DIPCueMod(cue) : 0;
    uint32_t file_id = cue != nullptr ? DIPCueFileId(cue) : 0;
    // A window without a file also comes here when module and file id are unchanged, so the source
    // is looked for again at each call.
    if (d.file == nullptr || mod != d.module || file_id != d.fileId) {
        d.module = mod;
        d.fileId = file_id;
        // The old address belongs to the previous file and must not be passed on for the new one.
        d.address = NullAddress;
        OpenFileOf(w, cue);
        BuildTitle(w);
        AUIWndDirty(w);
        d.executionRow = -1;
        // The top row is reset directly, without scrolling, because the whole window is already
        // marked for repainting.
        w->topRow = 0;
        SetRange(w);
        NotifyUpdate(kUpdModuleShown);
    }
    int line = cue != nullptr ? static_cast<int>(DIPCueLine(cue)) - 1 : 0;
    if (line < 0) line = 0;
    // The cursor leaves its old row, so the address recorded for that row is dropped with it.
    if (line != d.executionRow) {
        d.address = NullAddress;
        AUIWndNoCurrent(w);
    }
    MoveExecutionRow(w, line);
}

void ShowExecution(AUIWindow *w) {
    SourceWindowData &d = *Data(w);
    // With -nosourcecheck a stop does not switch the module source window
    // to the stop's file: it marks the execution point only where it shows.
    if ((d.flags & kSrcModuleWindow) && (Options().source_check || d.module == 0)) {
        alignas(8) uint8_t cue[kCueBytes] = {};
        auto *c = reinterpret_cast<DipCueHandle *>(cue);
        AddressRecord at = ExecutionAddress();
        bool found = !AddrIsNull(at) && DIPHandleBytes(kHandleCue) <= sizeof cue && AddrToCue(at, c) != kSearchNone;
        // With no line information at the execution point, a window that showed a module is
        // emptied through a null cue, and the execution mark that ShowCue leaves is then taken
        // off.
        if (found || d.module != 0) ShowCue(w, found ? c : nullptr);
        if (!found) {
            if (d.executionRow >= 0) AUIWndDirtyRow(w, d.executionRow);
            d.executionRow = -1;
        }
    } else {
        // A file view stays with its file: it marks the execution point only when module and file
        // id both match, and otherwise removes an old mark.
        int line = d.module != 0 && ModuleOf(ExecutionAddress()) == d.module ? ExecutionLine(d) : -1;
        if (line >= 0) MoveExecutionRow(w, line);
        else if (d.executionRow >= 0) {
            d.executionRow = -1;
            AUIWndDirty(w);
        }
    }
    if (d.module != 0 && (d.flags & kSrcMarginChange)) {
        AUIWndNoSelect(w);
        AUIWndDirty(w);
    }
    // Brings the cursor back to the execution row when an earlier step left it elsewhere.
    if (d.executionRow >= 0 && !(w->current.row == d.executionRow)) AUIWndSetCurrent(w, d.executionRow, 1);
}

// The margin piece: the glyph of a line with code.
bool MarginPiece(AUIWindow *w, int row, AUIPiece *out) {
    SourceWindowData &d = *Data(w);
    out->flags &= static_cast<uint16_t>(~AUIPieceSelectable);
    if (d.lineCount >= 0 && row >= d.lineCount) return false;
    if (d.module == 0) return true;
    AddressRecord at = SourceLineAddress(d.module, d.fileId, row, true);
    if (AddrIsNull(at)) return true;
    // The module is compared again because the execution row may outlast a change of the viewed
    // call level.
    bool execution = row == d.executionRow && ModuleOf(ExecutionAddress()) == d.module;
    BreakPointRecord *bp = FindBreakPointAtLine(d.module, d.fileId, static_cast<uint32_t>(row) + 1);
    SetCodeGlyphPiece(CodeMarginGlyph(execution, bp), out);
    return true;
}

bool TextPiece(AUIWindow *w, int row, AUIPiece *out) {
    SourceWindowData &d = *Data(w);
    // Leaves room for the margin glyph. Plain text files have no glyphs and start at the edge.
    if (d.module != 0) out->indent = static_cast<int16_t>(CodeGlyphWidth());
    if (row == d.executionRow && ModuleOf(ExecutionAddress()) == d.module) out->colour = ExecutionColour(w);
    if (d.file != nullptr) {
        if (SourceRowText(d.file, row, d.text) < 0) {
            // Painting can discover the end of a file that was not counted: when row 300 cannot be
            // read after row 299, the count becomes 300 and later ranges are exact.
            d.lineCount = row;
            return false;
        }
        NoteRowRead(d, row);
        out->text = d.text;
        return true;
    }
    if (d.lineCount >= 0 && row >= d.lineCount) return false;
    // The literal is used as a format with one integer, the line number counted from 1, so its
    // wording must keep exactly that conversion.
    std::snprintf(d.text, sizeof d.text, Literal(LiteralId::UnableToOpenSourceFile), row + 1);
    out->text = d.text;
    return true;
}

bool SourceGetLine(AUIWindow *w, int row, int piece, AUIPiece *out) {
    SourceWindowData *d = Data(w);
    if (d == nullptr || row < 0) return false;
    // With neither a file nor line information there is nothing to list. A module that has line
    // information still gets rows, so its break points can be used without the source text.
    if (d->file == nullptr && (d->module == 0 || DIPModInfo(d->module, kHandleCue) != 0)) return false;
    if (piece == 0) return MarginPiece(w, row, out);
    if (piece == 1) return TextPiece(w, row, out);
    return false;
}

int SourceScroll(AUIWindow *w, int rows) { return SetTop(w, w->topRow + rows); }

void SourceModify(AUIWindow *w, int row, int piece) {
    SourceWindowData *d = Data(w);
    if (d == nullptr) return;
    // Only the margin, piece 0, toggles break points, and only on a line with code. Text pieces go
    // to the library's own handling and an empty margin does nothing.
    AddressRecord at = piece == 0 ? SourceLineAddress(d->module, d->fileId, row, true) : NullAddress;
    if (AddrIsNull(at)) {
        if (piece != 0) AUIDefaultModify(w, row, piece);
        return;
    }
    // The flag is set only when no break point update is pending, since then the coming one stems
    // from this toggle and the single dirty row is enough. An update already pending may concern
    // other rows and needs the full repaint.
    if (!(PendingUpdateFlags() & kUpdBreakPoints)) d->flags |= kSrcMarginChange;
    ToggleBreakPointAt(at);
    AUIWndDirtyRow(w, row);
}

void SourceNotify(AUIWindow *w, int row, int) {
    SourceWindowData *d = Data(w);
    if (d == nullptr || row < 0) return;
    // The nearest code address is used here, so a comment or blank line still gives the partner
    // window something to show.
    SetAddress(w, SourceLineAddress(d->module, d->fileId, row, false));
}

// The order matters: the module is found again first, then the execution point is shown, and last
// the file is reopened for the module that results.
void SourceRefresh(AUIWindow *w) {
    SourceWindowData *d = Data(w);
    if (d == nullptr) return;
    UpdateFlags flags = PendingUpdateFlags();
    if (flags & (kUpdSymbols | kUpdImageList)) {
        CloseFile(*d);
        // The module handle is looked up afresh from the recorded address; a null address leaves
        // the window without a module.
        d->module = ModuleOf(d->address);
        AUIWndDirty(w);
    }
    if (flags & (kUpdExecutionPoint | kUpdStackPosition)) ShowExecution(w);
    if ((flags & (kUpdSourcePath | kUpdSymbols | kUpdImageList)) && d->module != 0) {
        // Kept in a copy because showing another file can clear the recorded address before the
        // old place is restored.
        AddressRecord old = d->address;
        alignas(8) uint8_t cue[kCueBytes] = {};
        auto *c = reinterpret_cast<DipCueHandle *>(cue);
        CloseFile(*d);
        if (DIPHandleBytes(kHandleCue) <= sizeof cue && DIPLineCue(d->module, d->fileId, 0, 0, c) != kSearchNone) {
            OpenFileOf(w, c);
            BuildTitle(w);
        }
        AUIWndDirty(w);
        if (!AddrIsNull(old)) SourceWindowShowAddress(w, old);
    }
    if ((flags & kUpdBreakPoints) && d->module != 0) {
        // The flag covers one refresh only, so the next break point change from elsewhere repaints
        // the window.
        if (d->flags & kSrcMarginChange) d->flags &= static_cast<uint8_t>(~kSrcMarginChange);
        else AUIWndDirty(w);
    }
}

bool SourceEvent(AUIWindow *w, int event, void *) {
    SourceWindowData *d = Data(w);
    if (d == nullptr) return false;
    switch (event) {
    case 1:  // created
        d->executionRow = -1;
        d->partner = nullptr;
        CountFile(w);
        ShowExecution(w);
        // The module lists mark the module of a new window as shown.
        if (d->module != 0) NotifyUpdate(kUpdModuleShown);
        return true;
    case 4:  // became current
        SetAssemblyMadeCurrent(false);
        if (!AddrIsNull(d->address)) {
            SetCodeAddress(d->address);
            if (d->partner != nullptr) AsmWindowShowAddress(d->partner, d->address);
        }
        return true;
    case 40:  // destroyed: the record itself goes with the window
        // The file is closed before a temporary one is removed, and the name is freed only after
        // the removal has used it.
        CloseFile(*d);
        if ((d->flags & kSrcTemporary) && d->name != nullptr) FileRemove(d->name, 0);
        MemFree(d->name);
        d->name = nullptr;
        // Tells the assembly window to forget this one; otherwise it would keep a pointer to a
        // destroyed window.
        if (d->partner != nullptr) UnpairAsmWindow(d->partner);
        d->partner = nullptr;
        NotifyUpdate(kUpdModuleShown);
        return true;
    default: return false;
    }
}

// The selected text, empty when none.
const char *Selected(AUIWindow *w) { return w->selectedText != nullptr ? w->selectedText : ""; }

// The popup's items.
enum SourceItem : uint16_t {
    kSrcPopupResource = 1200,
    kSrcInspect = 1201, kSrcBreak = 1202, kSrcRunToCursor = 1203, kSrcSkipToCursor = 1204, kSrcEnterFunction = 1205,
    kSrcWatch = 1206, kSrcFind = 1207, kSrcHome = 1208, kSrcShow = 1209, kSrcAssembly = 1210, kSrcFunctions = 1211,
    kSrcAddress = 1212, kSrcModule = 1213, kSrcLine = 1214,
};

void SourceMenuItem(AUIWindow *w, int id, int row, int piece);

// The update mask names the six updates that SourceRefresh tests. A new test there needs its flag
// added here as well, or the window may not be called for it.
const AUIWindowInfo kSourceInfo = {
    SourceEvent,   SourceRefresh,        SourceGetLine, SourceMenuItem, SourceScroll,   AUINoPaint,
    AUINoPaint,    SourceModify,         AUIDefaultNumRows, AUIDefaultNextRow, SourceNotify,
    kUpdExecutionPoint | kUpdBreakPoints | kUpdSourcePath | kUpdSymbols | kUpdImageList | kUpdStackPosition,
    0, nullptr,
};

// The popup is one array for every source window.
GUIMenuItem *SourcePopup(uint16_t *count) {
    static GUIMenuItem *items = nullptr;
    static uint16_t n = 0;
    // Loaded on first use and kept. If loading gives null, the next window tries again.
    if (items == nullptr) items = LoadCodePopup(kSrcPopupResource, &n);
    *count = n;
    return items;
}

void SetPopupStates(AUIWindow *w, SourceWindowData &d, const AddressRecord &exact, const AddressRecord &nearest) {
    GUIMenuItem *items = w->popup;
    uint16_t n = w->popupCount;
    if (items == nullptr) return;
    bool evaluates = CodeTextEvaluates(Selected(w));
    // Everything is greyed first, so an item that is not named below stays disabled whatever an
    // earlier opening of the popup left behind.
    EnableAllPopupItems(items, n, false);
    for (uint16_t id : {kSrcShow, kSrcAddress, kSrcModule, kSrcHome, kSrcLine}) EnablePopupItem(items, n, id, true);
    EnablePopupItem(items, n, kSrcFunctions, d.module != 0);
    EnablePopupItem(items, n, kSrcAssembly, !AddrIsNull(nearest));
    for (uint16_t id : {kSrcWatch, kSrcInspect, kSrcBreak, kSrcFind}) EnablePopupItem(items, n, id, evaluates);
    EnablePopupItem(items, n, kSrcEnterFunction, d.module != 0 && evaluates);
    // Running or skipping to the cursor needs code on that very line, while showing the assembly
    // is content with the nearest code.
    EnablePopupItem(items, n, kSrcRunToCursor, !AddrIsNull(exact));
    EnablePopupItem(items, n, kSrcSkipToCursor, !AddrIsNull(exact));
}

void SourceMenuItemAction(AUIWindow *w, int id, int row, int piece) {
    SourceWindowData *d = Data(w);
    if (d == nullptr) return;
    // A choice made without a row applies to the cursor's row. If there is none either, both
    // addresses stay null and the items that need one do nothing.
    if (row == AUINoRow) row = w->current.row;
    AddressRecord exact = row >= 0 ? SourceLineAddress(d->module, d->fileId, row, true) : NullAddress;
    AddressRecord nearest = row >= 0 ? SourceLineAddress(d->module, d->fileId, row, false) : NullAddress;
    const char *text = Selected(w);
    AddressRecord at;
    switch (id) {
    case kCodePopupStates: SetPopupStates(w, *d, exact, nearest); return;
    case kSrcInspect: InspectSelectedText(text); return;
    case kSrcBreak: BreakAtSelectedText(text); return;
    case kSrcRunToCursor:
        if (!AddrIsNull(exact)) GoToAddress(exact);
        return;
    case kSrcSkipToCursor:
        if (!AddrIsNull(exact)) SkipToAddress(exact);
        return;
    case kSrcEnterFunction:
        if (text[0] != '\0') GoToAddressText(text);
        return;
    case kSrcWatch:
        if (text[0] != '\0') AddWatchExpression(text);
        return;
    case kSrcHome: ReturnToExecutionState(); return;
    case kSrcFind:
        if (text[0] == '\0') return;
        AUIWndSetSearchText(w, text, w->searchFlags);
        AUIWndSearch(w, 1, false);
        return;
    case kSrcAssembly:
        if (!AddrIsNull(nearest)) AsmWindowShowAddressOrOpen(d->partner, nearest, true);
        return;
    case kSrcAddress:
        if (PromptForCodeAddressText(&at)) ShowAddressInSourceOrNotify(at);
        return;
    case kSrcFunctions:
        if (d->module != 0) ShowModuleFunctions(d->module);
        return;
    case kSrcModule: {
        // A copy is handed to the prompt, so cancelling leaves the window's module alone. The
        // message appears only when a module was chosen and its source could not be shown.
        uint32_t module = d->module;
        if (PromptForModule(Literal(LiteralId::EnterNewModule), &module) && ShowModuleSource(module) == nullptr)
            Ui().ShowInfoBox("Source code not found");
        return;
    }
    case kSrcLine: {
        int line = PromptForLineNumber((w->current.row != AUINoRow ? w->current.row : w->topRow) + 1);
        if (line <= 0) return;
        AUIWndDirtyCurrent(w);
        AUIWndScroll(w, line - 1 - DataRows(w) / 2 - w->topRow);
        AUIWndSetCurrent(w, line - 1, 1);
        return;
    }
    default: AUIDefaultMenuItem(w, id, row, piece);
    }
}

// An action may run the program or change what the windows show: the
// debugger's screen comes back refreshed, as after a typed command.
void SourceMenuItem(AUIWindow *w, int id, int row, int piece) {
    SourceMenuItemAction(w, id, row, piece);
    // Asking for the popup's states is not a command and must not refresh the screen. After a real
    // action the window is not touched here, since the action may have closed it.
    if (id != kCodePopupStates) AfterWindowCommand();
}

}  // namespace

// On success the window takes over the file and closes it when destroyed. On failure the file
// stays with the caller, who must close it. The name is copied, and a null cue makes a window
// without a module.
AUIWindow *CreateSourceWindow(const char *name, TextFile *file, DipCueHandle *cue, bool module_window, bool temporary,
                              uint8_t window_class) {
    auto *d = static_cast<SourceWindowData *>(std::calloc(1, sizeof(SourceWindowData)));
    if (d == nullptr) return nullptr;
    d->file = file;
    d->module = cue != nullptr ? DIPCueMod(cue) : 0;
    d->fileId = cue != nullptr ? DIPCueFileId(cue) : 0;
    d->lineCount = -1;
    d->executionRow = -1;
    d->flags = static_cast<uint8_t>((module_window ? kSrcModuleWindow : 0) | (temporary ? kSrcTemporary : 0));
    d->name = DupString(name != nullptr ? name : "");
    d->address = NullAddress;
    d->fileSize = file != nullptr ? FileTextSize(file) : 0;
    NoFileLineCount(*d);
    auto cls = static_cast<WindowClassId>(window_class);
    AUIWindow *w = CreateClassWindow("", &kSourceInfo, cls, d, WindowIconOf(cls));
    if (w == nullptr) return nullptr;
    if (cue != nullptr) {
        d->address = DIPCueAddr(cue);
        BuildTitle(w);
    } else {
        AUIWndSetTitle(w, d->name);
    }
    SetCodeWindowFlags(w);
    // Each window greys its own items, and the library frees the copy with
    // the window; the loaded array stays for the next window.
    uint16_t count = 0;
    GUIMenuItem *items = SourcePopup(&count);
    GiveWindowPopup(w, AUIPopupCopy(items, count), count);
    SetRange(w);
    // A cue with a line number opens with that line in the middle and under the cursor; without
    // one the view is not moved.
    if (cue != nullptr && DIPCueLine(cue) > 0) {
        int row = static_cast<int>(DIPCueLine(cue)) - 1;
        AUIWndScroll(w, row - DataRows(w) / 2 - w->topRow);
        AUIWndSetCurrent(w, row, 1);
    }
    return w;
}

AUIWindow *OpenSourceWindowForCue(DipCueHandle *cue, bool module_window) {
    TextFile *file = cue != nullptr ? OpenModuleSource(cue) : nullptr;
    AUIWindow *w = CreateSourceWindow(Literal(LiteralId::Source), file, cue, module_window, false,
                                      module_window ? kClassSource : kClassFileView);
    if (w == nullptr) {
        if (file != nullptr) FileTextClose(file);
        return nullptr;
    }
    // Pairing waits until the window exists, because both windows then store a pointer to each
    // other.
    PairAssemblyWithSource(w, Data(w)->module, module_window);
    return w;
}

AUIWindow *OpenSourceWindowForAddress(const AddressRecord &address) {
    alignas(8) uint8_t cue[kCueBytes] = {};
    auto *c = reinterpret_cast<DipCueHandle *>(cue);
    bool found = !AddrIsNull(address) && DIPHandleBytes(kHandleCue) <= sizeof cue && AddrToCue(address, c) != kSearchNone;
    // An address without line information still opens a module window, just an empty one.
    return OpenSourceWindowForCue(found ? c : nullptr, true);
}

AUIWindow *OpenSourceWindow() {
    AddressRecord at = GetCodeAddress();
    // The current code address comes first; the execution point is used only when none is set.
    return OpenSourceWindowForAddress(AddrIsNull(at) ? ExecutionAddress() : at);
}

// True means the address, or at least its module, is now shown. A null address scrolls to the top
// but still answers false.
bool SourceWindowShowAddress(AUIWindow *w, const AddressRecord &address) {
    SourceWindowData *d = Data(w);
    if (d == nullptr || (d->module == 0 && !(d->flags & kSrcModuleWindow))) return false;
    if (AddrIsNull(address)) {
        AUIWndScroll(w, -w->topRow);
        return false;
    }
    alignas(8) uint8_t cue[kCueBytes] = {};
    if (DIPHandleBytes(kHandleCue) > sizeof cue) return false;
    auto *c = reinterpret_cast<DipCueHandle *>(cue);
    if (AddrToCue(address, c) == kSearchNone) {
        DipModHandle mod = ModuleOf(address);
        // An address without a line of its own falls back to a cue of its module, so the module's
        // source can appear even though the exact place is unknown.
        if (mod == 0 || DIPLineCue(mod, 0, 0, 0, c) == kSearchNone) return false;
    }
    if (DIPCueMod(c) != d->module || DIPCueFileId(c) != d->fileId) {
        // A file view refuses an address in another file; a module window switches to it.
        if (!(d->flags & kSrcModuleWindow)) return false;
        ShowCue(w, c);
    }
    int row = static_cast<int>(DIPCueLine(c)) - 1;
    if (row < 0) row = 0;
    AUIWndScroll(w, row - w->topRow);
    AUIWndSetCurrent(w, row, 1);
    // Comes after the cursor move, so the recorded address ends up as the one asked for, not the
    // one derived from the row.
    SetAddress(w, address);
    BuildTitle(w);
    return true;
}

AUIWindow *SourceWindowShowAddressOrOpen(AUIWindow *w, const AddressRecord &address, bool module_window) {
    if (w != nullptr) {
        // Activated first, because SetAddress informs the partner and the code address only from
        // the active window.
        AUIWndActivate(w);
    } else {
        alignas(8) uint8_t cue[kCueBytes] = {};
        auto *c = reinterpret_cast<DipCueHandle *>(cue);
        if (AddrIsNull(address) || DIPHandleBytes(kHandleCue) > sizeof cue || AddrToCue(address, c) == kSearchNone)
            return nullptr;
        w = OpenSourceWindowForCue(c, module_window);
    }
    if (w != nullptr) SourceWindowShowAddress(w, address);
    return w;
}

bool SourceWindowHasFile(AUIWindow *w) {
    SourceWindowData *d = Data(w);
    return d != nullptr && d->file != nullptr;
}

DipModHandle SourceWindowModule(AUIWindow *w) {
    SourceWindowData *d = Data(w);
    return d != nullptr ? d->module : 0;
}

void SourceMarginGlyph(AUIWindow *, AUIPiece *piece, bool execution, const BreakPointRecord *bp) {
    SetCodeGlyphPiece(CodeMarginGlyph(execution, bp), piece);
}

bool SourceGlyphForModule(AUIWindow *, AUIPiece *piece, DipModHandle module) {
    bool open = false;
    // Only windows of kClassSource count, so a module seen just in a file view is reported as
    // closed. The piece may be null when only the answer is wanted.
    for (AUIWindow *w = AUIFindWindowByClass(nullptr, kClassSource); w != nullptr && !open;
         w = AUIFindWindowByClass(w, kClassSource))
        open = Data(w) != nullptr && Data(w)->module == module;
    if (piece != nullptr) SetCodeGlyphPiece(open ? kGlyphSourceOpen : kGlyphSourceClosed, piece);
    return open;
}

// Takes the first source window of the same module and kind that has no partner yet, and sets both
// pointers together so that neither side is linked alone.
void PairSourceWithAssembly(AUIWindow *assembly, DipModHandle module, bool module_window) {
    for (AUIWindow *w = AUIFindWindowByClass(nullptr, kClassSource); w != nullptr; w = AUIFindWindowByClass(w, kClassSource)) {
        SourceWindowData *d = Data(w);
        if (d == nullptr || d->partner != nullptr || d->module != module) continue;
        if (((d->flags & kSrcModuleWindow) != 0) != module_window) continue;
        AsmWindowSetPartner(assembly, w);
        d->partner = assembly;
        return;
    }
}

void UnpairSourceWindow(AUIWindow *w) {
    // Clears this side only and does not call the assembly window back, which would otherwise send
    // the two unpairing routines round in a circle.
    if (SourceWindowData *d = Data(w)) d->partner = nullptr;
}

void SourceWindowSetPartner(AUIWindow *w, AUIWindow *assembly) {
    if (SourceWindowData *d = Data(w)) d->partner = assembly;
}
