// The Search Results window: one row per source file whose text matches,
// with the module's source glyph, the module name and the line; choosing a
// row opens the module's source and repeats the search there.
#include "dravik/windows/search_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "aui/aui_popup.h"
#include "aui/aui_search.h"
#include "aui/aui_search_dialog.h"
#include "aui/regex.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/code_window_common.h"
#include "dravik/windows/list_window_support.h"
#include "dravik/windows/module_show.h"
#include "dravik/windows/source_search.h"
#include "dravik/windows/window_classes.h"
#include "gui/gui_terminal.h"
#include "hosting/dip_manager.h"

namespace {

// Compiles the search text once, runs it over the source files and keeps the hits in the window's
// extra data, from which rows are drawn and commands answered. OpenSearchResults builds that data
// and hands it to the window; the created event runs the search and the destroyed event frees the
// pattern. A later refresh either empties the list, when symbols changed, or just corrects the
// glyphs. Choosing a row repeats the search in the module's source window with the text, flags and
// magic saved at the start.
constexpr uint16_t kSearchSource = 2101;
GUIMenuItem g_search_popup[] = {
    {"&Source", kSearchSource, 0, "Show the source code associated with the selected line", 0, nullptr},
};

// Keys that stop a search while it runs.
constexpr int kEscapeEvent = 256 + 27, kCtrlC = 3;
// The glyphs of a module whose source window is open or not.
constexpr uint8_t kHitSourceShown = 0x01;

// Owned by the window through its extra pointer. The pattern is a raw pointer that RegExpFree must
// release, while text, flags and magic are kept so that a row can repeat the search after the
// global settings have changed.
struct SearchResultsData {
    RegExpProgram *pattern;
    std::string text;
    uint8_t flags;  // AUISearchFlags at the time of the search
    std::string magic;
    bool empty_walk;  // the symbols changed: the search finds nothing
    size_t widest_module;
    std::vector<SourceSearchHit> hits;
};

SearchResultsData *Data(AUIWindow *w) { return static_cast<SearchResultsData *>(w->extra); }

// The ignore-case setting belongs to the matcher, not to the compiled pattern, so it is set again
// for each line from the saved flags.
bool MatchLine(void *data, const char *line) {
    auto *d = static_cast<SearchResultsData *>(data);
    RegExpSetIgnoreCase((d->flags & AUISearchIgnoreCase) != 0);
    return RegExpMatch(d->pattern, line, true);
}

// The screen is presented at once because the search keeps control while it walks the files.
void ShowFile(void *, const char *name) {
    Ui().ShowStatusText(name);
    GUIPresentScreen();
}

// Escape or Ctrl+C typed while the search runs stops it; other keys typed
// meanwhile are dropped.
bool StopTyped(void *) {
    GUIPumpInput();
    // At most 16 events are taken per call, so a flood of input can't hold up the search; what
    // remains waits for the next call.
    for (int n = 0; n < 16 && GUIInputWaiting(); ++n) {
        int code = GUINextInputEvent();
        if (code == kEscapeEvent || code == kCtrlC) return true;
        if (code == 0) break;
    }
    return false;
}

// Whether a module source window shows the module.
bool SourceShown(DipModHandle module) { return CodeLineGlyph(nullptr, nullptr, module, true); }

void RunSearch(AUIWindow *w) {
    SearchResultsData *d = Data(w);
    d->hits.clear();
    d->widest_module = 0;
    if (!d->empty_walk) {
        SourceSearchHooks hooks{MatchLine, d, ShowFile, StopTyped};
        if (!SearchAllSourceFiles(hooks, &d->hits)) Ui().ShowStatusText("Search interrupted");
        else Ui().ShowStatusText("");
    }
    // This also runs after an interrupted search, over whatever hits it left. The widest name
    // places the line column, and the recorded glyph state is what SearchRefresh compares against.
    for (SourceSearchHit &h : d->hits) {
        d->widest_module = std::max(d->widest_module, h.module_name.size());
        if (SourceShown(h.module)) h.flags |= kHitSourceShown;
    }
    AUIWndDirty(w);
}

bool SearchEvent(AUIWindow *w, int event, void *) {
    SearchResultsData *d = Data(w);
    switch (event) {
    case GUIEventCreated:
        RunSearch(w);
        AUITypeAheadStart(w, 1);
        return true;
    case GUIEventDestroyed:
        RegExpFree(d->pattern);
        // The object was built by placement new, so its strings and vector need an explicit
        // destructor call. The pattern goes first, while the pointer to it can still be read.
        d->~SearchResultsData();
        return false;
    default: return false;
    }
}

void SearchRefresh(AUIWindow *w) {
    SearchResultsData *d = Data(w);
    // Checked before the loop below, which would pass the stored module handles on. Once set,
    // empty_walk stays set, so this window remains empty.
    if (PendingUpdateFlags() & kUpdSymbols) {
        d->empty_walk = true;
        RunSearch(w);
        return;
    }
    int row = 0;
    for (SourceSearchHit &h : d->hits) {
        uint8_t shown = SourceShown(h.module) ? kHitSourceShown : 0;
        // Only a row whose state flipped is repainted, and only its glyph piece.
        if ((h.flags & kHitSourceShown) != shown) {
            h.flags = static_cast<uint8_t>((h.flags & ~kHitSourceShown) | shown);
            AUIWndDirtyPiece(w, row, 0);
        }
        ++row;
    }
}

bool SearchGetLine(AUIWindow *w, int row, int piece, AUIPiece *out) {
    SearchResultsData *d = Data(w);
    if (row < 0 || static_cast<size_t>(row) >= d->hits.size() || piece > 2) return false;
    const SourceSearchHit &h = d->hits[static_cast<size_t>(row)];
    switch (piece) {
    case 0:
        SetTextPiece(out, "", 0, 0);
        SetHotSpotPiece((h.flags & kHitSourceShown) ? kGlyphSourceOpen : kGlyphSourceClosed, out);
        break;
    case 1:
        SetTextPiece(out, h.module_name.c_str(), static_cast<int16_t>(HotSpotWidth()), AUIPieceSelectable | AUIPieceSearchable);
        break;
    default:
        // Two blank cells follow the widest module name: with a widest name of 8 characters and
        // cells 7 units wide, the line starts (8 + 2) * 7 = 70 units after the hot spot.
        SetTextPiece(out, h.line.c_str(),
                     static_cast<int16_t>(HotSpotWidth() + (d->widest_module + 2) * static_cast<size_t>(w->cellWidth)), 0);
        break;
    }
    return true;
}

void SearchMenuItem(AUIWindow *w, int id, int row, int) {
    SearchResultsData *d = Data(w);
    // The row may be out of range, as in an empty list, so it is tested before it indexes the
    // hits.
    bool hit = row >= 0 && static_cast<size_t>(row) < d->hits.size();
    if (id == kPopupOpening) {
        AUIWndPopupEnable(w, kSearchSource, hit);
        return;
    }
    if (id != kSearchSource || !hit) return;
    AUIWindow *source = ShowModuleSource(d->hits[static_cast<size_t>(row)].module);
    if (source == nullptr) return;
    // The source window searches with the settings this search ran with.
    AUISetRegExpMagic((d->flags & AUISearchRegExp) ? d->magic.c_str() : "");
    AUIWndSetSearchText(source, d->text.c_str(), d->flags);
    AUIWndSearch(source, 1, true);
}

int SearchNumRows(AUIWindow *w) { return static_cast<int>(Data(w)->hits.size()); }

const AUIWindowInfo kSearchInfo = {
    SearchEvent, SearchRefresh, SearchGetLine, SearchMenuItem, AUIDefaultScroll, AUINoPaint, AUINoPaint,
    AUIDefaultModify, SearchNumRows, AUIDefaultNextRow, AUINoNotify, kUpdModuleShown | kUpdSymbols,
    sizeof g_search_popup / sizeof g_search_popup[0], g_search_popup,
};

const WindowIcon kSearchIcon = {0, "Srch"};

}  // namespace

// The history is static so that earlier entries last from one dialog to the next. A cancelled
// dialog or empty text opens nothing.
void SearchAllModulesFromMenu() {
    static AUIHistoryBuffer history{};
    const char *text = nullptr;
    if (AUIDlgSearchAll(&history, &text) && text != nullptr && *text != '\0') OpenSearchResults(text);
}

AUIWindow *OpenSearchResults(const char *text) {
    uint8_t flags = AUIMainWindow() != nullptr ? AUIMainWindow()->searchFlags : 0;
    std::string magic = AUIRegExpMagic();
    RegExpSetMagic((flags & AUISearchRegExp) ? magic.c_str() : "");
    RegExpSetIgnoreCase((flags & AUISearchIgnoreCase) != 0);
    RegExpProgram *pattern = RegExpCompile(text);
    // The matcher's magic is put back before the result is tested, so a failed compile restores it
    // too.
    RegExpSetMagic(magic.c_str());
    if (pattern == nullptr) {
        Ui().ShowErrorBox(RegExpErrorText(RegExpLastError()));
        return nullptr;
    }
    void *room = std::calloc(1, sizeof(SearchResultsData));
    auto *d = new (room) SearchResultsData{pattern, text, flags, magic, false, 0, {}};
    return CreateClassWindow("Search Results", &kSearchInfo, kClassSearch, d, &kSearchIcon);
}
