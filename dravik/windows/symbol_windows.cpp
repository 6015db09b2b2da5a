// The symbol windows over the engine's name and module lists: Globals (the
// program's global variables), Functions (the routines of one module, or of
// every module until it follows the code position), Global Functions (the
// routines of the whole program) and Modules (the modules of an image).
#include "dravik/windows/symbol_windows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "aui/aui.h"
#include "aui/aui_popup.h"
#include "aui/aui_search.h"
#include "aui/aui_services.h"
#include "dravik/h/brk_points.h"
#include "dravik/engine/code_view.h"
#include "dravik/h/literals.h"
#include "dravik/h/mstate.h"
#include "dravik/h/name_lists.h"
#include "dravik/h/set_options.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/code_window_common.h"
#include "dravik/windows/module_show.h"
#include "dravik/windows/source_window.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/window_openers.h"
#include "gui/gui_events.h"
#include "gui/gui_menu.h"
#include "hosting/dip_manager.h"

namespace {

// The form for row text, measured widths and watch expressions alike. The widths match the drawn
// names only while MeasureNames and FunctionsLine ask for the same form.
constexpr int kExpressionForm = 5;
constexpr int kDemangledForm = 3;
// Size of the stack buffers that names are formatted into; each call passes it on as the limit.
constexpr size_t kNameSize = 512;
// Tested against kSetGlobals and kSetFunctions, while kAllModulesSwitch is tested against
// kSetModules, so the equal bit values do not clash.
constexpr uint32_t kTypedSwitch = 0x01;
constexpr uint32_t kAllModulesSwitch = 0x01;
constexpr uint32_t kListChanges = kUpdSymbols | kUpdImageList;

// Glyphs of a routine's break point: none, active, inactive.
constexpr int kGlyphNoBreak = 3, kGlyphActiveBreak = 4, kGlyphInactiveBreak = 5;

// Stands for "no address" throughout: both parts must be zero, so segment 0 with offset 16 still
// counts as an address.
bool NilAddress(const AddressRecord &a) { return a.offset == 0 && a.segment == 0; }

// Loads a class's popup menu into its info record once.
void LoadPopup(AUIWindowInfo &info, uint16_t resource) {
    // The info record is shared by all windows of its class, so a second window finds the menu
    // already loaded.
    if (info.popup != nullptr) return;
    int count = 0;
    // popupCount is a 16-bit field while the loader reports an int, hence the local count and the
    // cast; it is stored only when the load succeeds.
    if (GUIMenuFromResource(resource, &info.popup, &count)) info.popupCount = static_cast<uint16_t>(count);
}

template <class State>
State *NewState() {
    // The empty braces zero the plain fields, and the openers rely on that: they fill in just the
    // module, image or flags. Since this is placement new, the Destroyed handlers must run the
    // destructor by hand.
    return new (AUIAlloc(sizeof(State))) State{};
}

bool OptionSet(unsigned option, uint32_t bit) { return (DisplayFormatSwitches(option) & bit) != 0; }

// ---------------------------------------------------------------- Globals

enum GlobalsPopup : uint16_t { kGlobWatch = 2001, kGlobRawMemory = 2002, kGlobTyped = 2003 };

// State of one Globals window, hung on the window's extra pointer. The module has to be set before
// the window is created, because the Created event builds the list from it.
struct GlobalsWindowState {
    NameList names;
    uint32_t module;
    // Starts from the option and can then be toggled per window from the popup;
    // ApplyGlobalsOptions overwrites it in every open Globals window.
    bool typed;
    // Backs the text pointer that GlobalsLine hands out, which must outlive that call; it is valid
    // until the next row is asked for.
    std::string text;
};

GlobalsWindowState *GlobalsOf(AUIWindow *w) { return static_cast<GlobalsWindowState *>(w->extra); }

// Frees and refills the list from the state's module and typed fields, so callers change those
// first. The list must already have been initialised.
void RebuildGlobals(AUIWindow *w) {
    GlobalsWindowState *s = GlobalsOf(w);
    // Back to the top while the old rows still exist, since the new list may be shorter than the
    // old scroll position.
    AUIWndScrollTo(w, 0);
    NameListFree(&s->names);
    AUIWndDirty(w);
    NameListBuild(&s->names, s->module, s->typed, true);
    // The search restarts on piece 0, where this window has its names; the Functions and Modules
    // windows pass 1 because their piece 0 is the glyph.
    AUITypeAheadStart(w, 0);
}

// The watch and raw memory commands need a row with an address, while the typed switch works
// without one, even on an empty list.
void GlobalsPopupStates(AUIWindow *w, int row) {
    GlobalsWindowState *s = GlobalsOf(w);
    bool has = row >= 0 && !NilAddress(NameListAddr(&s->names, static_cast<uint32_t>(row)));
    AUIWndPopupEnable(w, kGlobWatch, has);
    AUIWndPopupEnable(w, kGlobRawMemory, has);
    AUIWndPopupEnable(w, kGlobTyped, true);
    AUIWndPopupCheck(w, kGlobTyped, s->typed);
}

// Shared by all the windows here. A negative result means no row, so callers check the range
// before indexing a list.
int CurrentRow(AUIWindow *w) {
    int row = AUINoRow, piece = 0;
    AUIWndGetCurrent(w, &row, &piece);
    return row;
}

bool GlobalsEvent(AUIWindow *w, int event, void *param) {
    GlobalsWindowState *s = GlobalsOf(w);
    switch (event) {
    case GUIEventCreated:
        // Must come before RebuildGlobals, which begins by freeing the list.
        NameListInit(&s->names, kNameListData);
        s->typed = OptionSet(kSetGlobals, kTypedSwitch);
        RebuildGlobals(w);
        return true;
    case GUIEventDestroyed:
        NameListFree(&s->names);
        // Releases the string's storage; nothing else ends an object made with placement new.
        s->~GlobalsWindowState();
        return true;
    case AUIEventCurrentMoved: GlobalsPopupStates(w, CurrentRow(w)); return false;
    default: return AUIDefaultEvent(w, event, param);
    }
}

void GlobalsRefresh(AUIWindow *w) {
    if (PendingUpdateFlags() & kListChanges) RebuildGlobals(w);
}

int GlobalsRows(AUIWindow *w) { return static_cast<int>(NameListCount(&GlobalsOf(w)->names)); }

bool GlobalsLine(AUIWindow *w, int row, int piece, AUIPiece *out) {
    GlobalsWindowState *s = GlobalsOf(w);
    // A row has a single piece, so returning false for piece 1 ends the line. The row check covers
    // a list that has shrunk since the row was asked for.
    if (piece != 0 || row < 0 || static_cast<uint32_t>(row) >= NameListCount(&s->names)) return false;
    char name[kNameSize];
    NameListName(&s->names, static_cast<uint32_t>(row), name, sizeof name, kExpressionForm);
    s->text = name;
    out->text = s->text.c_str();
    out->flags = AUIPieceSelectable | AUIPieceSearchable;
    return true;
}

// Serves two purposes: id -1 just sets the popup's enabled and checked states, any other id runs
// that command on the row.
void GlobalsMenu(AUIWindow *w, int id, int row, int) {
    GlobalsWindowState *s = GlobalsOf(w);
    // Without a row of its own, a command applies to the current row.
    if (row == AUINoRow) row = CurrentRow(w);
    if (id == -1) {
        GlobalsPopupStates(w, row);
        return;
    }
    // Handled ahead of the row checks so that the switch can be turned back when the filtered list
    // is empty.
    if (id == kGlobTyped) {
        s->typed = !s->typed;
        RebuildGlobals(w);
        // The row is read afresh, because the one passed in belonged to the list before the
        // rebuild.
        GlobalsPopupStates(w, CurrentRow(w));
        return;
    }
    if (row < 0 || static_cast<uint32_t>(row) >= NameListCount(&s->names)) return;
    AddressRecord at = NameListAddr(&s->names, static_cast<uint32_t>(row));
    // Repeats the test of GlobalsPopupStates, so the command does nothing for such a row however
    // it was invoked.
    if (NilAddress(at)) return;
    char name[kNameSize];
    NameListName(&s->names, static_cast<uint32_t>(row), name, sizeof name, kExpressionForm);
    if (id == kGlobWatch) AddWatchExpression(name);
    else if (id == kGlobRawMemory) ShowDataAddress(at, -1);
}

// The update mask holds just the list changes, matching the test in GlobalsRefresh; the two have
// to be kept in step. The popup starts null and is filled in by LoadPopup.
AUIWindowInfo g_globals = {
    GlobalsEvent, GlobalsRefresh, GlobalsLine, GlobalsMenu, AUIDefaultScroll, AUINoPaint, AUINoPaint,
    AUIDefaultModify, GlobalsRows, AUIDefaultNextRow, AUINoNotify, kListChanges, 0, nullptr,
};
const WindowIcon kGlobalsIcon = {2006, "Glob"};

// -------------------------------------------------------------- Functions

enum FunctionsPopup : uint16_t { kFuncBreak = 1101, kFuncSource = 1102, kFuncAssembly = 1103, kFuncTyped = 1104 };
// kFuncGlobal is fixed at opening and separates the two window classes. kFuncOwnBreakChange is a
// one-shot note from FunctionsModify to FunctionsRefresh, and kFuncTypedOnly is the list filter.
enum FunctionsFlags : uint8_t { kFuncGlobal = 0x01, kFuncOwnBreakChange = 0x02, kFuncTypedOnly = 0x04 };

// State shared by the Functions and Global Functions windows, which differ in the kFuncGlobal flag
// and in their window class.
struct FunctionsWindowState {
    NameList names;
    uint32_t module;
    // Width of the widest name in piece 1, used to place the demangled column; it must be measured
    // again whenever the list changes.
    int16_t name_width;
    uint8_t flags;
    std::string text;
};

FunctionsWindowState *FunctionsOf(AUIWindow *w) { return static_cast<FunctionsWindowState *>(w->extra); }
bool IsGlobal(const FunctionsWindowState *s) { return (s->flags & kFuncGlobal) != 0; }

// Formats every name to find the widest, so the cost grows with the list. Names 40, 96 and 72 wide
// give 96; an empty list gives 0.
void MeasureNames(FunctionsWindowState *s) {
    s->name_width = 0;
    char name[kNameSize];
    for (uint32_t n = 0; n < NameListCount(&s->names); ++n) {
        NameListName(&s->names, n, name, sizeof name, kExpressionForm);
        s->name_width = std::max(s->name_width, AUIStrWidth(name));
    }
}

// Neither frees the old list nor repaints. Callers run ClearFunctions first and mark the window
// dirty afterwards.
void BuildFunctions(FunctionsWindowState *s, uint32_t module) {
    s->module = module;
    NameListBuild(&s->names, module, (s->flags & kFuncTypedOnly) != 0, true);
    MeasureNames(s);
}

// Leaves the module field as it was, which RebuildFunctions depends on when it builds the same
// module again.
void ClearFunctions(AUIWindow *w) {
    AUIWndScrollTo(w, 0);
    NameListFree(&FunctionsOf(w)->names);
    AUIWndDirty(w);
}

void RebuildFunctions(AUIWindow *w) {
    ClearFunctions(w);
    BuildFunctions(FunctionsOf(w), FunctionsOf(w)->module);
    AUIWndDirty(w);
}

// A Functions window shows the routines of the module of the code position.
void FollowCodeModule(AUIWindow *w) {
    DipModHandle mod = 0;
    if (DIPAddrMod(GetCodeAddress(), &mod) != kSearchNone && mod != 0) {
        SetFunctionsModule(w, mod);
    } else {
        ClearFunctions(w);
        // With no module at the code position the list stays empty. Module 0 is recorded but not
        // built, as building it would list routines beyond a single module.
        FunctionsOf(w)->module = 0;
    }
}

// Gives true just for an existing row with an address. For a row whose address is nil the output
// is still written, so callers must go by the result.
bool RowAddress(const NameList *names, int row, AddressRecord *at) {
    if (row < 0 || static_cast<uint32_t>(row) >= NameListCount(names)) return false;
    *at = NameListAddr(names, static_cast<uint32_t>(row));
    return !NilAddress(*at);
}

void FunctionsPopupStates(AUIWindow *w, int row) {
    FunctionsWindowState *s = FunctionsOf(w);
    AddressRecord at{};
    bool has = RowAddress(&s->names, row, &at);
    AUIWndPopupEnable(w, kFuncBreak, has);
    AUIWndPopupEnable(w, kFuncAssembly, has);
    DipModHandle mod = 0;
    // Going to source takes more than an address: it must resolve to a module, and that module
    // must have cue information, which a zero result reports. The order matters, since mod is
    // filled in by the middle test.
    bool lines = has && DIPAddrMod(at, &mod) != kSearchNone && DIPModInfo(mod, kHandleCue) == 0;
    AUIWndPopupEnable(w, kFuncSource, lines);
    AUIWndPopupEnable(w, kFuncTyped, true);
    AUIWndPopupCheck(w, kFuncTyped, (s->flags & kFuncTypedOnly) != 0);
}

// The Created case expects the opener to have set module and kFuncGlobal already; it adds the
// typed filter and then builds the list.
bool FunctionsEvent(AUIWindow *w, int event, void *param) {
    FunctionsWindowState *s = FunctionsOf(w);
    switch (event) {
    case GUIEventCreated:
        NameListInit(&s->names, kNameListCode);
        s->flags = static_cast<uint8_t>(s->flags & ~kFuncOwnBreakChange);
        // The option applies to the Global Functions window alone; a per-module window starts
        // unfiltered until its popup switch is used.
        if (IsGlobal(s) && OptionSet(kSetFunctions, kTypedSwitch)) s->flags |= kFuncTypedOnly;
        RebuildFunctions(w);
        AUITypeAheadStart(w, 1);
        return true;
    case GUIEventResized:
        // The demangled column is placed from this width, so it is brought up to date before the
        // repaint.
        MeasureNames(s);
        AUIWndDirty(w);
        return false;
    case GUIEventDestroyed:
        NameListFree(&s->names);
        s->~FunctionsWindowState();
        return true;
    case AUIEventCurrentMoved: FunctionsPopupStates(w, CurrentRow(w)); return false;
    default: return AUIDefaultEvent(w, event, param);
    }
}

// The tests run from the widest change to the narrowest, and one branch is taken. A Global
// Functions window ignores code position changes, since its list does not depend on them.
void FunctionsRefresh(AUIWindow *w) {
    FunctionsWindowState *s = FunctionsOf(w);
    UpdateFlags pending = PendingUpdateFlags();
    if (pending & kListChanges) {
        if (IsGlobal(s)) SetFunctionsModule(w, s->module);
        else FollowCodeModule(w);
    } else if ((pending & kUpdCodePosition) && !IsGlobal(s)) {
        FollowCodeModule(w);
    } else if (pending & kUpdBreakPoints) {
        // The window's own toggle has already repainted its row, so one refresh is skipped and the
        // note cleared; break point changes from elsewhere repaint everything.
        if (s->flags & kFuncOwnBreakChange) s->flags = static_cast<uint8_t>(s->flags & ~kFuncOwnBreakChange);
        else AUIWndDirty(w);
    }
}

int FunctionsRows(AUIWindow *w) { return static_cast<int>(NameListCount(&FunctionsOf(w)->names)); }

// An inactive break point still gets its own glyph, so it can be told from a routine that has
// none.
int BreakGlyph(const AddressRecord &at) {
    BreakPointRecord *bp = FindBreakPoint(at);
    if (bp == nullptr) return kGlyphNoBreak;
    return (bp->flags1 & kBrkActive) ? kGlyphActiveBreak : kGlyphInactiveBreak;
}

// Piece 0 is the break point glyph, piece 1 the name and piece 2 the demangled form. Pieces 1 and
// 2 share the text buffer, so each must be used before the next is fetched.
bool FunctionsLine(AUIWindow *w, int row, int piece, AUIPiece *out) {
    FunctionsWindowState *s = FunctionsOf(w);
    if (row < 0 || static_cast<uint32_t>(row) >= NameListCount(&s->names)) return false;
    auto n = static_cast<uint32_t>(row);
    char name[kNameSize];
    switch (piece) {
    case 0: SetHotSpotPiece(BreakGlyph(NameListAddr(&s->names, n)), out); return true;
    case 1:
        NameListName(&s->names, n, name, sizeof name, kExpressionForm);
        s->text = name;
        out->indent = static_cast<int16_t>(HotSpotWidth());
        out->flags = AUIPieceSelectable | AUIPieceSearchable;
        break;
    case 2:
        // A zero length means the routine has no demangled form, and the row ends after its name.
        if (NameListName(&s->names, n, name, sizeof name, kDemangledForm) == 0) return false;
        s->text = name;
        // Starts two cells past the widest name, so the column lines up on every row. With a glyph
        // 20 wide, names up to 96 and cells of 8 this is 20 + 96 + 16 = 132.
        out->indent = static_cast<int16_t>(HotSpotWidth() + s->name_width + 2 * w->cellWidth);
        out->flags = AUIPieceColourOfPrevious;
        break;
    default: return false;
    }
    out->text = s->text.c_str();
    return true;
}

// Acting on the glyph toggles the break point at the routine; on other pieces the default applies.
void FunctionsModify(AUIWindow *w, int row, int piece) {
    FunctionsWindowState *s = FunctionsOf(w);
    if (piece != 0) {
        AUIDefaultModify(w, row, piece);
        return;
    }
    AddressRecord at{};
    if (!RowAddress(&s->names, row, &at)) return;
    // Set before the toggle, so the refresh that follows can skip the full repaint. If a break
    // point update is already pending, another change may be waiting to be shown, and the full
    // repaint must go ahead.
    if (!(PendingUpdateFlags() & kUpdBreakPoints)) s->flags |= kFuncOwnBreakChange;
    ToggleBreakPointAt(at);
    AUIWndDirtyRow(w, row);
}

void FunctionsMenu(AUIWindow *w, int id, int row, int) {
    FunctionsWindowState *s = FunctionsOf(w);
    if (row == AUINoRow) row = CurrentRow(w);
    if (id == -1) {
        FunctionsPopupStates(w, row);
        return;
    }
    if (id == kFuncTyped) {
        // Flips the filter in this window alone; RebuildFunctions then reads the flag, so the
        // order matters.
        s->flags ^= kFuncTypedOnly;
        RebuildFunctions(w);
        FunctionsPopupStates(w, CurrentRow(w));
        return;
    }
    AddressRecord at{};
    if (!RowAddress(&s->names, row, &at)) return;
    switch (id) {
    case kFuncBreak: Ui().EditBreakPointDialog(at); break;
    case kFuncSource: ShowAddressInSourceOrNotify(at); break;
    case kFuncAssembly: ShowAddressInAssembly(at); break;
    default: break;
    }
}

// Code position and break points join the list changes in the mask because FunctionsRefresh acts
// on them too. Both Functions classes share this record.
AUIWindowInfo g_functions = {
    FunctionsEvent, FunctionsRefresh, FunctionsLine, FunctionsMenu, AUIDefaultScroll, AUINoPaint, AUINoPaint,
    FunctionsModify, FunctionsRows, AUIDefaultNextRow, AUINoNotify, kListChanges | kUpdCodePosition | kUpdBreakPoints,
    0, nullptr,
};
const WindowIcon kFunctionsIcon = {2005, "Func"};

// ---------------------------------------------------------------- Modules

enum ModulesPopup : uint16_t {
    kModSource = 1001, kModAssembly = 1002, kModFunctions = 1003, kModBreakAll = 1004, kModClearAll = 1005,
    kModShowAll = 1006,
};
// What a row's glyph last showed, so UpdateModuleGlyphs can tell which rows need painting.
enum RowMark : uint16_t { kMarkWindowOpen = 0x01, kMarkHasInfo = 0x02 };

// State of one Modules window. The list and the marks array belong to it, and both are released in
// the Destroyed case.
struct ModulesWindowState {
    ModList modules;
    uint32_t image;
    bool all;
    // One mark per row of modules, indexed by row and null while the list is empty. It must be
    // replaced together with the list, or the indexes no longer agree.
    uint16_t *marks;
    int16_t name_width;
    std::string text;
};

ModulesWindowState *ModulesOf(AUIWindow *w) { return static_cast<ModulesWindowState *>(w->extra); }

void MeasureModules(AUIWindow *w) {
    ModulesWindowState *s = ModulesOf(w);
    char name[kNameSize];
    int16_t widest = 0;
    for (uint32_t n = 0; n < ModListCount(&s->modules); ++n) {
        ModListName(&s->modules, n, name, sizeof name);
        widest = std::max(widest, AUIStrWidth(name));
    }
    // Leaves a gap of one cell after the widest name: a width of 80 with cells of 8 gives 80 + 16
    // / 2 = 88.
    s->name_width = static_cast<int16_t>(widest + (w->cellWidth + w->cellWidth) / 2);
}

// Replaces the list and the marks together. The selection is dropped, because a row number may
// mean another module in the new list.
void RebuildModules(AUIWindow *w) {
    ModulesWindowState *s = ModulesOf(w);
    ModListFree(&s->modules);
    ModListBuild(&s->modules, s->image, s->all);
    AUIFree(s->marks);
    s->marks = nullptr;
    uint32_t count = ModListCount(&s->modules);
    if (count > 0) {
        s->marks = static_cast<uint16_t *>(AUIAlloc(count * sizeof(uint16_t)));
        // Rows not yet drawn count as having no open window and no information; ModulesLine fills
        // in the real marks when it draws the glyph.
        std::memset(s->marks, 0, count * sizeof(uint16_t));
    }
    MeasureModules(w);
    AUIWndNoSelect(w);
    AUIWndDirty(w);
}

// Gives 0 when the code position lies in no module, a value the callers treat as "no module".
uint32_t ExecutionModule() {
    DipModHandle mod = 0;
    return DIPAddrMod(GetCodeAddress(), &mod) != kSearchNone ? mod : 0;
}

void SelectCurrentModule(AUIWindow *w) {
    ModulesWindowState *s = ModulesOf(w);
    uint32_t mod = ExecutionModule();
    int row = CurrentRow(w);
    // Leaves the cursor alone when it is already on the right module or when there is none to go
    // to. A module missing from the list also leaves it unmoved.
    if (mod == 0 || (row >= 0 && ModListHandle(&s->modules, static_cast<uint32_t>(row)) == mod)) return;
    for (uint32_t n = 0; n < ModListCount(&s->modules); ++n)
        if (ModListHandle(&s->modules, n) == mod) {
            AUIWndMoveCurrent(w, static_cast<int>(n), 1);
            return;
        }
}

// Folds the range check into the result: 0 for a row outside the list, so callers need a single
// test.
uint32_t RowModule(ModulesWindowState *s, int row) {
    if (row < 0 || static_cast<uint32_t>(row) >= ModListCount(&s->modules)) return 0;
    return ModListHandle(&s->modules, static_cast<uint32_t>(row));
}

// Starts with every row command disabled and enables those the module supports, so no state is
// carried over from the previous row.
void ModulesPopupStates(AUIWindow *w, int row) {
    ModulesWindowState *s = ModulesOf(w);
    uint32_t mod = RowModule(s, row);
    for (uint16_t id : {kModSource, kModAssembly, kModFunctions, kModBreakAll, kModClearAll})
        AUIWndPopupEnable(w, id, false);
    if (mod != 0) {
        for (uint16_t id : {kModBreakAll, kModClearAll, kModFunctions}) AUIWndPopupEnable(w, id, true);
        // Assembly needs a start address, while source needs debug information of some kind; a
        // module may offer either one without the other.
        AUIWndPopupEnable(w, kModAssembly, !NilAddress(ModuleStartAddress(mod)));
        AUIWndPopupEnable(w, kModSource, ModHasAnyInfo(mod));
    }
    AUIWndPopupEnable(w, kModShowAll, true);
    AUIWndPopupCheck(w, kModShowAll, s->all);
}

bool ModulesEvent(AUIWindow *w, int event, void *param) {
    ModulesWindowState *s = ModulesOf(w);
    switch (event) {
    case GUIEventCreated:
        ModListInit(&s->modules, nullptr);
        AUITypeAheadStart(w, 1);
        // Read before RebuildModules, which passes it to the list builder; SelectCurrentModule
        // then needs the finished rows.
        s->all = OptionSet(kSetModules, kAllModulesSwitch);
        RebuildModules(w);
        SelectCurrentModule(w);
        return true;
    case GUIEventResized: MeasureModules(w); return true;
    case GUIEventDestroyed:
        ModListFree(&s->modules);
        AUIFree(s->marks);
        s->~ModulesWindowState();
        return true;
    case AUIEventCurrentMoved: ModulesPopupStates(w, CurrentRow(w)); return false;
    default: return AUIDefaultEvent(w, event, param);
    }
}

// A code window opened or closed: only the glyphs that changed are painted.
void UpdateModuleGlyphs(AUIWindow *w) {
    ModulesWindowState *s = ModulesOf(w);
    // No marks means an empty list, so there is nothing to update.
    if (s->marks == nullptr) return;
    for (uint32_t n = 0; n < ModListCount(&s->modules); ++n) {
        uint16_t &mark = s->marks[n];
        // Passes in the state last shown and gets back the present one. The information bit is
        // taken from the mark rather than asked for again.
        bool open = UpdateCodeLineGlyph(w, static_cast<int>(n), (mark & kMarkWindowOpen) != 0,
                                        ModListHandle(&s->modules, n), (mark & kMarkHasInfo) != 0, 0);
        mark = static_cast<uint16_t>(open ? mark | kMarkWindowOpen : mark & ~kMarkWindowOpen);
    }
}

void ModulesRefresh(AUIWindow *w) {
    UpdateFlags pending = PendingUpdateFlags();
    // A rebuild repaints everything, so the glyph update is left out when both are pending.
    if (pending & kListChanges) RebuildModules(w);
    else if (pending & kUpdModuleShown) UpdateModuleGlyphs(w);
    // Comes after the rebuild, so that the search for the row runs over the new list.
    if (pending & (kUpdStackPosition | kUpdExecutionPoint)) SelectCurrentModule(w);
}

int ModulesRows(AUIWindow *w) { return static_cast<int>(ModListCount(&ModulesOf(w)->modules)); }

bool ModulesLine(AUIWindow *w, int row, int piece, AUIPiece *out) {
    ModulesWindowState *s = ModulesOf(w);
    uint32_t mod = RowModule(s, row);
    // Besides ending the line, this guards the marks: a non-zero module proves that the row is in
    // range and the array exists.
    if (mod == 0) return false;
    char name[kNameSize];
    switch (piece) {
    case 0: {
        bool info = ModHasAnyInfo(mod);
        bool open = CodeLineGlyph(w, out, mod, info);
        // Records what has just been drawn, for the comparison in UpdateModuleGlyphs.
        s->marks[row] = static_cast<uint16_t>((info ? kMarkHasInfo : 0) | (open ? kMarkWindowOpen : 0));
        return true;
    }
    case 1:
        ModListName(&s->modules, static_cast<uint32_t>(row), name, sizeof name);
        s->text = name;
        out->indent = static_cast<int16_t>(HotSpotWidth());
        out->flags = AUIPieceSelectable | AUIPieceSearchable;
        break;
    case 2:
        // The image a module of another image than the program's lies in.
        s->text = ModuleImageQualifier(mod);
        // Lined up after the widest name; the gap between the columns is already part of
        // name_width.
        out->indent = static_cast<int16_t>(s->name_width + HotSpotWidth());
        out->flags = 0;
        break;
    default: return false;
    }
    out->text = s->text.c_str();
    return true;
}

// ModulesModify also calls this, so the commands run the same way from the popup and from the
// glyph.
void ModulesMenu(AUIWindow *w, int id, int row, int) {
    ModulesWindowState *s = ModulesOf(w);
    if (row == AUINoRow) row = CurrentRow(w);
    if (id == -1) {
        ModulesPopupStates(w, row);
        return;
    }
    if (id == kModShowAll) {
        s->all = !s->all;
        RebuildModules(w);
        ModulesPopupStates(w, CurrentRow(w));
        return;
    }
    uint32_t mod = RowModule(s, row);
    if (mod == 0) return;
    AddressRecord start = ModuleStartAddress(mod);
    switch (id) {
    case kModSource:
        // A module without a start address has no place to show, so it is opened by its name as a
        // file view instead.
        if (!NilAddress(start)) {
            ShowAddressInSourceOrNotify(start);
        } else {
            char name[kNameSize];
            DIPModName(mod, name, sizeof name);
            ShowFileOrModule(name, false);
        }
        break;
    case kModAssembly: ShowAddressInAssembly(start); break;
    case kModFunctions: ShowModuleFunctions(mod); break;
    case kModBreakAll: BreakOnModuleRoutines(mod); break;
    case kModClearAll: ClearModuleBreakPoints(mod); break;
    default: break;
    }
}

// Acting on the glyph opens source when the module has any information and assembly otherwise.
void ModulesModify(AUIWindow *w, int row, int piece) {
    ModulesWindowState *s = ModulesOf(w);
    if (piece != 0) {
        AUIDefaultModify(w, row, piece);
        return;
    }
    uint32_t mod = RowModule(s, row);
    if (mod == 0) return;
    ModulesMenu(w, ModHasAnyInfo(mod) ? kModSource : kModAssembly, row, piece);
    // The command opens or raises other windows, and this one may be gone when it returns, so it
    // is checked before being touched.
    if (AUIWindowValid(w)) AUIWndMoveCurrent(w, row, 1);
}

// The mask names each flag ModulesRefresh tests; a new test there needs its flag added here as
// well.
AUIWindowInfo g_modules = {
    ModulesEvent, ModulesRefresh, ModulesLine, ModulesMenu, AUIDefaultScroll, AUINoPaint, AUINoPaint, ModulesModify,
    ModulesRows, AUIDefaultNextRow, AUINoNotify, kUpdExecutionPoint | kUpdModuleShown | kListChanges | kUpdStackPosition,
    0, nullptr,
};
const WindowIcon kModulesIcon = {2011, "Mod"};

}  // namespace

// Module 0 is what OpenGlobalsWindow passes for the window not tied to one module.
AUIWindow *OpenGlobalsWindowOf(uint32_t module) {
    LoadPopup(g_globals, 2000);
    auto *s = NewState<GlobalsWindowState>();
    s->module = module;
    return CreateClassWindow(Literal(LiteralId::Globals), &g_globals, kClassGlobals, s, &kGlobalsIcon);
}

AUIWindow *OpenFunctionsWindowOf(bool global, uint32_t module) {
    LoadPopup(g_functions, 1100);
    auto *s = NewState<FunctionsWindowState>();
    s->module = module;
    // Set before creation, because the Created case reads it to decide whether the typed option
    // applies.
    if (global) s->flags |= kFuncGlobal;
    LiteralId title = global ? LiteralId::GlobalFunctions : LiteralId::Functions;
    return CreateClassWindow(Literal(title), &g_functions, global ? kClassGlobalFunctions : kClassFunctions, s,
                             &kFunctionsIcon);
}

// The state goes in with just the image set; the list, marks and width are filled by the Created
// event.
AUIWindow *OpenModulesWindowOf(uint32_t image) {
    LoadPopup(g_modules, 1000);
    auto *s = NewState<ModulesWindowState>();
    s->image = image;
    return CreateClassWindow(Literal(LiteralId::Modules30319), &g_modules, kClassModules, s, &kModulesIcon);
}

AUIWindow *OpenGlobalsWindow() { return OpenGlobalsWindowOf(0); }
// Opens with module 0; the list narrows to a single module once FollowCodeModule finds one.
AUIWindow *OpenFunctionsWindow() { return OpenFunctionsWindowOf(false, 0); }
AUIWindow *OpenGlobalFunctionsWindow() { return OpenFunctionsWindowOf(true, 0); }
AUIWindow *OpenModulesWindow() { return OpenModulesWindowOf(0); }

// Needs a window of the Globals class, as the extra pointer is cast without a check; the same
// module again costs nothing.
void SetGlobalsModule(AUIWindow *w, uint32_t module) {
    if (GlobalsOf(w)->module == module) return;
    GlobalsOf(w)->module = module;
    RebuildGlobals(w);
}

void SetFunctionsModule(AUIWindow *w, uint32_t module) {
    FunctionsWindowState *s = FunctionsOf(w);
    // An empty list is built again even for the same module, as ClearFunctions may have emptied it
    // without changing the module.
    if (s->module == module && NameListCount(&s->names) > 0) return;
    ClearFunctions(w);
    BuildFunctions(s, module);
    AUIWndDirty(w);
}

void SetModulesImage(AUIWindow *w, uint32_t image) {
    if (ModulesOf(w)->image == image) return;
    ModulesOf(w)->image = image;
    RebuildModules(w);
    // The rebuild dropped the selection, so the cursor is put back on the module of the code
    // position if the new image has it.
    SelectCurrentModule(w);
}

// Carries a changed option into windows that are already open, replacing any choice made there
// from the popup.
void ApplyGlobalsOptions() {
    AUIForEachWindowOfClass(kClassGlobals, [](AUIWindow *w) {
        GlobalsOf(w)->typed = OptionSet(kSetGlobals, kTypedSwitch);
        RebuildGlobals(w);
    });
}

// Visits the global class alone, in line with the Created case: per-module Functions windows do
// not follow this option.
void ApplyGlobalFunctionsOptions() {
    AUIForEachWindowOfClass(kClassGlobalFunctions, [](AUIWindow *w) {
        FunctionsWindowState *s = FunctionsOf(w);
        if (OptionSet(kSetFunctions, kTypedSwitch)) s->flags |= kFuncTypedOnly;
        else s->flags = static_cast<uint8_t>(s->flags & ~kFuncTypedOnly);
        RebuildFunctions(w);
    });
}

// The option becomes the new show-all state of each open window, and the rebuild also renews the
// marks and the column width.
void ApplyModulesOptions() {
    AUIForEachWindowOfClass(kClassModules, [](AUIWindow *w) {
        ModulesOf(w)->all = OptionSet(kSetModules, kAllModulesSwitch);
        RebuildModules(w);
    });
}
