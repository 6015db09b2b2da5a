// The Images window: the loaded executable images, each with the name of
// its debug information and the reader that loaded it; the popup loads or
// drops an image's symbols and shows its modules, functions and globals.
#include <algorithm>
#include <cstdio>

#include "aui/aui_popup.h"
#include "dravik/engine/image_list.h"
#include "dravik/h/memory.h"
#include "dravik/h/prog_load.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/list_window_support.h"
#include "dravik/windows/module_show.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/window_openers.h"
#include "dravik/windows/windows.h"
#include "hosting/dip_manager.h"

namespace {

// The ids run on from 2501, so a new entry in the middle shifts those after it; g_image_popup and
// the switch in ImageMenuItem use only the names.
enum ImageMenuId : uint16_t {
    kImageNewSymbols = 2501, kImageDeleteSymbols, kImageModules, kImageFunctions, kImageGlobals,
};

// Each id here is what ImageMenuItem receives when the item is chosen. The greyed states are not
// fixed in the table: they are set anew whenever the popup opens.
GUIMenuItem g_image_popup[] = {
    {"&New Symbols", kImageNewSymbols, 0, "Add symbolic debugging information for the selected image", 0, nullptr},
    {"&Delete Symbols", kImageDeleteSymbols, 0, "Delete the symbolic debugging information for the selected image", 0,
     nullptr},
    {"", 0, GUIMenuSeparator, nullptr, 0, nullptr},
    {"&Modules", kImageModules, 0, "Show all modules in the selected image", 0, nullptr},
    {"&Functions", kImageFunctions, 0, "Show all functions in the selected image", 0, nullptr},
    {"&Globals", kImageGlobals, 0, "Show all global variables in the selected image", 0, nullptr},
};

// The order is that of the pieces in ImageGetLine and of the positions in g_columns, so the three
// must change together.
const char *const kImageHeadings[] = {"Executable File", "Debug Information", "Debug Information Type"};

// Column positions, shared by every Images window (they depend on the list only).
int16_t g_columns[3];

// A row is nothing but a position in the image list, so sorting the list can change which image a
// row stands for. Callers check for null, the answer for a row with no image.
ImageEntry *ImageAt(int row) { return NthRecord(ImageList(), row); }

int ImageCount(AUIWindow *) { return RecordCount(ImageList()); }

bool HasDebugInfo(const ImageEntry *e) { return e->dip_image != 0; }

const char *ReaderName(const ImageEntry *e) { return HasDebugInfo(e) ? DIPModReaderName(e->dip_image) : ""; }

// Each column starts after the widest text of the one before it, heading included, plus a gap.
// With cells 8 wide, a widest file name of 100 and a widest debug name of 60, the columns start at
// 0, 116 and 208. The third heading is not measured because no column follows it.
void ComputeColumns(AUIWindow *w) {
    int16_t file = AUIStrWidth(kImageHeadings[0]);
    int16_t info = AUIStrWidth(kImageHeadings[1]);
    for (ImageEntry *e = ImageList(); e != nullptr; e = e->next) {
        file = std::max(file, AUIStrWidth(e->name));
        info = std::max(info, AUIStrWidth(ImageDisplayName(e, false)));
    }
    g_columns[0] = 0;
    g_columns[1] = static_cast<int16_t>(file + 2 * w->cellWidth);
    g_columns[2] = static_cast<int16_t>(g_columns[1] + info + 4 * w->cellWidth);
}

// Also the window's refresh callback. The sort comes before the repaint because rows are looked up
// by list position, and the widths are taken again because names may have changed.
void Resort(AUIWindow *w) {
    SortImageList();
    ComputeColumns(w);
    AUIWndDirty(w);
}

bool ImageEvent(AUIWindow *w, int event, void *) {
    if (event != GUIEventCreated && event != GUIEventResized) return false;
    Resort(w);
    return true;
}

// Negative rows are the headings. Returning false past the last image or past piece 2 tells the
// caller there is nothing more to draw.
bool ImageGetLine(AUIWindow *w, int row, int piece, AUIPiece *out) {
    if (row < 0) return GetHeadingPiece(w, row, piece, kImageHeadings, g_columns, 3, out);
    ImageEntry *e = ImageAt(row);
    if (e == nullptr || piece > 2) return false;
    switch (piece) {
    case 0: SetTextPiece(out, e->name, g_columns[0], AUIPieceSelectable); break;
    case 1: SetTextPiece(out, ImageDisplayName(e, false), g_columns[1], 0); break;
    default: SetTextPiece(out, ReaderName(e), g_columns[2], 0); break;
    }
    return true;
}

// Asks for a symbol file and loads it in place of the image's; the old
// name comes back when the new one does not load.
void SetSymbolFile(ImageEntry *e, char *name) {
    // The entry owns its name string, so the one passed in must be a separate allocation, never
    // the entry's present pointer.
    MemFree(e->symbol_file);
    e->symbol_file = name;
}

void NewSymbols(ImageEntry *e) {
    // Symbols dropped with Delete Symbols are loaded again under the name the entry still has,
    // without a prompt. The flag stays set when the load fails, so the next try takes this path
    // too.
    if (e->flags & kImageInfoDropped) {
        if (LoadImageSymbols(e)) e->flags &= static_cast<uint8_t>(~kImageInfoDropped);
        return;
    }
    char name[kListTextBytes];
    std::snprintf(name, sizeof name, "%s", ImageDisplayName(e, true));
    Ui().PromptForText("Symbol File", name, sizeof name);
    // Nothing has been unloaded yet, so an empty answer leaves the image as it was.
    if (name[0] == '\0') return;
    // A copy is needed because SetSymbolFile frees the entry's string. Null records that the entry
    // had no symbol file of its own.
    char *old = e->symbol_file != nullptr ? DupString(e->symbol_file) : nullptr;
    UnloadImageSymbols(e);
    SetSymbolFile(e, DupString(name));
    if (LoadImageSymbols(e)) {
        MemFree(old);
        return;
    }
    // The entry takes over the copy here, which is why only the successful path frees it.
    SetSymbolFile(e, old);
    LoadImageSymbols(e);
}

void ImageMenuItem(AUIWindow *w, int id, int row, int) {
    ImageEntry *e = ImageAt(row);
    if (id == kPopupOpening) {
        // New Symbols is turned back on for any image, since one without debug information is just
        // the one that may need it.
        EnablePopupItems(w, e != nullptr && HasDebugInfo(e));
        if (e != nullptr) AUIWndPopupEnable(w, kImageNewSymbols, true);
        return;
    }
    if (e == nullptr) return;
    switch (id) {
    case kImageNewSymbols: NewSymbols(e); break;
    case kImageDeleteSymbols:
        UnloadImageSymbols(e);
        e->flags |= kImageInfoDropped;
        break;
    // The symbol windows take the image's debug information for all of its modules.
    case kImageModules: ShowImageModules(e->dip_image); return;
    case kImageFunctions: ShowModuleGlobalFunctions(e->dip_image); return;
    case kImageGlobals: ShowModuleGlobals(e->dip_image); return;
    default: return;
    }
    // Only loading and dropping symbols get here; the items that open other windows have returned.
    // Debug names may now differ, so order and column widths are worked out again.
    Resort(w);
    AfterWindowCommand();
}

const AUIWindowInfo kImageInfo = {
    ImageEvent, Resort, ImageGetLine, ImageMenuItem, AUIDefaultScroll, AUINoPaint, AUINoPaint, AUIDefaultModify,
    ImageCount, AUIDefaultNextRow, AUINoNotify, kUpdSymbols | kUpdImageList,
    sizeof g_image_popup / sizeof g_image_popup[0], g_image_popup,
};

const WindowIcon kImageIcon = {0, "EXE"};

}  // namespace

AUIWindow *OpenImageWindow() {
    return CreateDebuggerWindow("Images", &kImageInfo, kClassImage, nullptr, &kImageIcon, 2, true);
}
