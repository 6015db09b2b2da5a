// The list editor: a list of texts (the source path, the images to break
// on) edited in a dialog and given back to its owner only on OK.
#include <cstring>
#include <string>
#include <vector>

#include "aui/aui_dialogs.h"
#include "dravik/h/brk_points.h"
#include "dravik/h/replay.h"
#include "dravik/h/source_files.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/debugger_dialogs.h"
#include "gui/gui_events.h"

namespace {

// Ids of the dialog's controls. ListEditorProc switches on them together with kIdOk and kIdCancel,
// so each has to match the control of that id in the kDlgStringList resource.
enum : uint16_t { kListBox = 102, kListEdit = 103, kListAdd = 104, kListDelete = 105, kListBrowse = 106 };
constexpr size_t kEntrySize = 513;

// Reaches ListEditorProc as its extra pointer. It lives on EditStringList's stack, so nothing may
// keep the pointer after that call returns.
struct ListEditor {
    const StringListEditor *editor;
};

// Compares byte for byte, so "Lib" and "lib" are two entries. Each item's copy is freed before the
// result is returned, and an item that gives no copy matches nothing.
int IndexOf(GUIWindow *w, const char *text) {
    int count = GUIListItemCount(w, kListBox);
    for (int i = 0; i < count; ++i) {
        char *item = GUIListItemTextCopy(w, kListBox, i);
        bool same = item != nullptr && std::strcmp(item, text) == 0;
        GUIMemFree(item);
        if (same) return i;
    }
    return -1;
}

// Both the first filling and later typing add through here, which keeps empty texts and duplicates
// out of the box.
void AddUnlessListed(GUIWindow *w, const char *text) {
    if (*text != '\0' && IndexOf(w, text) < 0) GUIListAppendText(w, kListBox, text);
}

// An empty text adds nothing, but the edit field gets the focus back
// either way, so that typing goes on there.
void AddFromEdit(GUIWindow *w) {
    char text[kEntrySize];
    AUIDlgGetText(w, kListEdit, text, sizeof text);
    AddUnlessListed(w, text);
    int count = GUIListItemCount(w, kListBox);
    if (count > 0) GUIListChoose(w, kListBox, count - 1);
    // OK adds whatever the field still holds, so the field is emptied once its text is in the
    // list.
    GUIControlSetText(w, kListEdit, "");
    GUIFocusControl(w, kListEdit);
}

// Works on the list box alone: the owner's list is read when the dialog starts and written only
// under kIdOk, so Cancel has nothing to undo.
bool ListEditorProc(GUIWindow *w, int event, void *extra, void *param) {
    auto &l = *static_cast<ListEditor *>(extra);
    if (event == GUIEventDialogInitialised) {
        // walk(nullptr) gives the first entry and walk(e) the one after e; null ends the list.
        for (const void *e = l.editor->walk(nullptr); e != nullptr; e = l.editor->walk(e))
            AddUnlessListed(w, l.editor->text(e));
        GUIFocusControl(w, kListEdit);
        return true;
    }
    if (event != GUIEventControlClicked) return false;
    switch (static_cast<GUIControlEvent *>(param)->id) {
    case kListAdd: AddFromEdit(w); break;
    case kIdOk: {
        // Text typed but not yet added counts as an entry too.
        AddFromEdit(w);
        // The owner's list is emptied, then rebuilt in the box's order, so that entries deleted in
        // the dialog disappear from it.
        l.editor->clear();
        int count = GUIListItemCount(w, kListBox);
        for (int i = 0; i < count; ++i) {
            char *item = GUIListItemTextCopy(w, kListBox, i);
            if (item != nullptr) l.editor->add(item);
            GUIMemFree(item);
        }
        GUICloseDialog(w);
        break;
    }
    case kListDelete: {
        int at = GUIListChoice(w, kListBox);
        if (at >= 0) {
            GUIListDeleteItem(w, kListBox, at);
            int count = GUIListItemCount(w, kListBox);
            // The entry that moved up is chosen, or the new last one: of three entries, deleting
            // index 1 chooses index 1 again, and deleting index 2 also chooses index 1.
            if (count > 0) GUIListChoose(w, kListBox, at < count ? at : count - 1);
        }
        GUIFocusControl(w, kListBox);
        // Choosing a row copies its text to the field. Left there, the deleted text would be added
        // again on OK.
        GUIControlSetText(w, kListEdit, "");
        break;
    }
    case kListBox: {
        int at = GUIListChoice(w, kListBox);
        char *item = at >= 0 ? GUIListItemTextCopy(w, kListBox, at) : nullptr;
        if (item != nullptr) GUIControlSetText(w, kListEdit, item);
        GUIMemFree(item);
        break;
    }
    case kListBrowse: {
        char text[kEntrySize];
        AUIDlgGetText(w, kListEdit, text, sizeof text);
        if (PromptSourceFile(text, sizeof text)) GUIControlSetText(w, kListEdit, text);
        break;
    }
    case kIdCancel: GUICloseDialog(w); break;
    default: break;
    }
    return true;
}

// Clearing is an end and a fresh start of the list. The walk casts const away because
// SourcePathNext takes a plain pointer.
const StringListEditor kSourcePathEditor = {
    [] {
        SourcePathFini();
        SourcePathInit();
    },
    AddSourcePath,
    [](const void *e) -> const void * { return SourcePathNext(static_cast<TextListEntry *>(const_cast<void *>(e))); },
    [](const void *e) { return SourcePathEntryText(static_cast<const TextListEntry *>(e)); },
};

const StringListEditor kImageBreakEditor = {
    [] {
        FiniImageBreaks();
        InitImageBreaks();
    },
    AddImageBreak,
    [](const void *e) -> const void * { return NextImageBreak(static_cast<const TextListEntry *>(e)); },
    [](const void *e) { return ImageBreakText(static_cast<const TextListEntry *>(e)); },
};

}  // namespace

void EditStringList(const char *title, const StringListEditor &editor) {
    ListEditor l{&editor};
    AUIRunResDialogTitled(kDlgStringList, title, ListEditorProc, &l);
}

void EditSourcePath() {
    EditStringList("Source Files", kSourcePathEditor);
    NotifyUpdate(kUpdSourcePath);
}

void EditImageBreakList() {
    // The names are copied as strings because OK ends the old list and builds another.
    std::vector<std::string> before;
    for (const TextListEntry *e = NextImageBreak(nullptr); e != nullptr; e = NextImageBreak(e))
        before.emplace_back(ImageBreakText(e));
    EditStringList("Break on Image Load", kImageBreakEditor);
    // The change as commands, so that a replay makes the same list.
    for (const std::string &name : before) RecordCommand(ImageBreakCommandText(name.c_str(), true).c_str());
    for (const TextListEntry *e = NextImageBreak(nullptr); e != nullptr; e = NextImageBreak(e))
        RecordCommand(ImageBreakCommandText(ImageBreakText(e), false).c_str());
}
