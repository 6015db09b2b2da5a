// The search dialog (resource 502) and the regular-expression dialog (501).
#include "aui/aui_search_dialog.h"

#include "aui/regex.h"

#include <cstring>
#include <string>
#include <vector>

#include "aui/aui_dialogs.h"
#include "aui/aui_search.h"
#include "aui/aui_services.h"
#include "gui/gui_events.h"

namespace {

// Runs the dialogs that set a search text and the set of special pattern characters. SearchProc
// serves both search forms: it fills the controls from the caller's AUISearchDlgState, and Store
// writes the outcome back there and into the window before closing the dialog. The list shows
// entries, a copy of the history made each time a form opens. MagicProc edits the file's magic
// string through AUISetRegExpMagic, which also hands the set to the regular-expression library.
enum : uint16_t { kText = 103, kHistory = 104, kRegExp = 105, kIgnoreCase = 106, kEdit = 107, kNext = 100,
                  kPrevious = 101, kCancel = 102 };
enum : uint16_t { kSearchDialog = 502, kSearchAllDialog = 503, kRegExpDialog = 501 };
enum : uint16_t { kFirstMagicBox = 100, kMagicOk = 112, kMagicCancel = 113 };
// The place of a character is the offset of its check box from kFirstMagicBox: the 12 characters
// take ids 100 to 111, just below kMagicOk, so "(" at place 5 is box 105. Reordering the string
// must go with the resource.
constexpr char kMagicOrder[] = "^$\\.[(|?+*~@";
constexpr int kUp = 328;
constexpr size_t kTextSize = 256;

std::string magic = kMagicOrder;
std::vector<std::string> entries;  // the history shown in the list

// An empty text counts as a cancel: the result becomes 0 and neither the window's search text nor
// the history changes. The flags are stored in the state even then, and the dialog closes either
// way.
void Store(GUIWindow *dialog, AUISearchDlgState &s, int result) {
    char text[kTextSize];
    AUIDlgGetText(dialog, kText, text, sizeof text);
    s.flags = static_cast<uint8_t>((GUIControlIsChecked(dialog, kRegExp) ? AUISearchRegExp : 0) |
                                   (GUIControlIsChecked(dialog, kIgnoreCase) ? AUISearchIgnoreCase : 0));
    s.result = text[0] == '\0' ? 0 : result;
    if (s.result != 0) {
        AUIWndSetSearchText(s.window, text, s.flags);
        if (s.history != nullptr) AUIHistoryAdd(s.history, text);
    }
    GUICloseDialog(dialog);
}

// An index outside the list is ignored, so stepping up from entry 0 asks for -1 and leaves both
// the choice and the text alone.
void TakeEntry(GUIWindow *dialog, int index) {
    if (index < 0 || index >= static_cast<int>(entries.size())) return;
    GUIListChoose(dialog, kHistory, index);
    GUIControlSetText(dialog, kText, entries[static_cast<size_t>(index)].c_str());
}

const char *EntryText(void *, int i) { return entries[static_cast<size_t>(i)].c_str(); }

bool SearchProc(GUIWindow *dialog, int event, void *extra, void *param) {
    AUISearchDlgState &s = *static_cast<AUISearchDlgState *>(extra);
    const GUIControlEvent *e = static_cast<const GUIControlEvent *>(param);
    switch (event) {
    case GUIEventDialogInitialised: {
        GUIControlSetChecked(dialog, kRegExp, (s.flags & AUISearchRegExp) ? 1 : 0);
        GUIControlSetChecked(dialog, kIgnoreCase, (s.flags & AUISearchIgnoreCase) ? 1 : 0);
        GUIControlSetText(dialog, kText, s.window != nullptr && s.window->searchText != nullptr ? s.window->searchText : "");
        entries.clear();
        if (s.history != nullptr) {
            char text[kTextSize];
            // Takes the recall position back through the older entries, in at most kAUIHistorySize
            // steps, so that the Newer loop below can collect texts in order towards the newest.
            for (int i = 0; i < kAUIHistorySize; ++i)
                if (!AUIHistoryOlder(s.history, text, sizeof text) && s.history->recall == s.history->oldest) break;
            while (AUIHistoryNewer(s.history, text, sizeof text)) entries.emplace_back(text);
        }
        GUIListAddItems(dialog, kHistory, static_cast<int>(entries.size()), EntryText, nullptr);
        // TakeEntry is not used here, as it would also put the history entry over the search text
        // set above.
        if (!entries.empty()) GUIListChoose(dialog, kHistory, static_cast<int>(entries.size()) - 1);
        GUIFocusControl(dialog, kText);
        return true;
    }
    case GUIEventDialogListKey:
        // Any list key other than Up steps down: from entry 2, Up takes entry 1.
        TakeEntry(dialog, GUIListChoice(dialog, kHistory) + (e->key == kUp ? -1 : 1));
        return true;
    case GUIEventControlDoubleClicked:
        if (e->id == kHistory) Store(dialog, s, 1);
        return true;
    case GUIEventControlClicked:
        switch (e->id) {
        case kHistory: TakeEntry(dialog, GUIListChoice(dialog, kHistory)); return true;
        case kNext: Store(dialog, s, 1); return true;
        case kPrevious: Store(dialog, s, -1); return true;
        case kCancel: s.result = 0; GUICloseDialog(dialog); return true;
        // The choice of special characters takes effect on that dialog's OK, so it stays even when
        // this search is cancelled afterwards.
        case kEdit: AUIDlgRegExp(); return true;
        default: return true;
        }
    default:
        return false;
    }
}

bool MagicProc(GUIWindow *dialog, int event, void *extra, void *param) {
    bool &ok = *static_cast<bool *>(extra);
    if (event == GUIEventDialogInitialised) {
        // sizeof counts the closing zero, which has no check box.
        for (size_t i = 0; i + 1 < sizeof kMagicOrder; ++i)
            GUIControlSetChecked(dialog, static_cast<uint16_t>(kFirstMagicBox + i),
                                 magic.find(kMagicOrder[i]) != std::string::npos ? 1 : 0);
        return true;
    }
    if (event != GUIEventControlClicked) return false;
    uint16_t id = static_cast<const GUIControlEvent *>(param)->id;
    if (id == kMagicOk) {
        std::string chosen;
        for (size_t i = 0; i + 1 < sizeof kMagicOrder; ++i)
            if (GUIControlIsChecked(dialog, static_cast<uint16_t>(kFirstMagicBox + i))) chosen += kMagicOrder[i];
        AUISetRegExpMagic(chosen.c_str());
        ok = true;
    }
    // Clicks on the check boxes themselves leave the dialog open.
    if (id == kMagicOk || id == kMagicCancel) GUICloseDialog(dialog);
    return true;
}

}  // namespace

int AUIDlgSearch(AUISearchDlgState *state) {
    state->result = 0;
    if (!AUIRunResDialog(kSearchDialog, SearchProc, state)) return 0;
    return state->result;
}

// Either direction counts as OK here. The text handed out belongs to the main window, which frees
// it when destroyed, so the caller must not free it.
bool AUIDlgSearchAll(AUIHistoryBuffer *history, const char **text) {
    AUIWindow *main = AUIMainWindow();
    if (main == nullptr) return false;
    AUISearchDlgState state{main, 0, history, main->searchFlags};
    if (!AUIRunResDialog(kSearchAllDialog, SearchProc, &state) || state.result == 0) return false;
    if (text != nullptr) *text = main->searchText;
    return true;
}

// The pointer holds only until the next AUISetRegExpMagic.
const char *AUIRegExpMagic() { return magic.c_str(); }
// The characters not chosen become literal unless escaped. A group's
// close goes with its open: the user's list has "(" only, and "(" special
// with ")" literal would leave every group unmatched.
void AUISetRegExpMagic(const char *text) {
    magic = text != nullptr ? text : "";
    // magic keeps the user's own list, so the check boxes show it unchanged: for ".(" the library
    // gets ".()".
    std::string special = magic;
    if (special.find('(') != std::string::npos) special += ')';
    RegExpSetMagic(special.c_str());
}

bool AUIDlgRegExp() {
    bool ok = false;
    return AUIRunResDialog(kRegExpDialog, MagicProc, &ok) && ok;
}
