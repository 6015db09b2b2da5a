// The items of list controls: a null-ended array of text copies with a
// current choice, kept in the ui's list record, and the gui list operations
// on the controls of a dialog.
#include <cstdlib>
#include <cstring>

#include "gui/gui_dialog_internal.h"

namespace {

// Keeps the items of list controls and changes them on a dialog's behalf. A store is a heap array
// of separately allocated texts closed by a null pointer, held in the list record's data, so its
// length is counted each time. Operations by control id use ListOf to reach the field and its
// list, and after a change of items or choice they refresh the screen and a combo box's edit text.
// Insert, delete and empty finish the new array before releasing the old one, so a failed
// allocation leaves the items in place.
char **Items(const UIList *list) { return static_cast<char **>(list->data); }

const char *ArrayText(void *data, int i) { return static_cast<const char *const *>(data)[i]; }
// Ignores the index, so it serves inserts of a single item whose data is the text itself.
const char *OneText(void *data, int) { return static_cast<const char *>(data); }

// After a change of the items the open list box and the field catch up;
// a combo box's edit line takes the chosen text.
void Changed(GUIWindow *w, UIField *f, UIList *list) {
    int count = GUIListStoreCount(list);
    // A choice equal to the count is kept and stands for no item: with three items, 3 stays and 4
    // becomes 0.
    if (list->choice > count) list->choice = 0;
    UIListUpdate(list);
    if (f->kind == UIFieldCombo) {
        UIEditRecord *e = GUIFieldEdit(f);
        const char *chosen = list->choice < count ? Items(list)[list->choice] : "";
        // The edit line ends before the text is replaced, because ending it keeps its own text in
        // the field and would otherwise compete with the chosen one.
        if (GUIDialogInfo *info = GUIDialogInfoOf(w); info != nullptr && info->dialog->current == f)
            GUIEndEditLine(info->dialog);
        if (UIStringReplace(&e->text, chosen)) e->length = static_cast<uint16_t>(std::strlen(e->text));
    }
    if (f->kind == UIFieldDropDown || f->kind == UIFieldCombo) GUIRedrawField(w, f);
}

// For an unknown id the field is left unset, so callers must test the returned list before they
// use it.
UIList *ListOf(GUIWindow *w, uint16_t id, UIField **field) {
    UIField *f = GUIControlField(w, id);
    if (f == nullptr) return nullptr;
    if (field != nullptr) *field = f;
    return GUIFieldList(f);
}

}  // namespace

// Overwrites data without freeing it, so a list that already has a store must be freed first.
bool GUIListStoreInit(UIList *list) {
    char **items = static_cast<char **>(std::calloc(1, sizeof(char *)));
    if (items == nullptr) return false;
    list->data = items;
    list->item = UIListDefaultItem;
    list->choice = 0;
    return true;
}

void GUIListStoreFree(UIList *list) {
    char **items = Items(list);
    for (int i = 0; items != nullptr && items[i] != nullptr; ++i) std::free(items[i]);
    std::free(items);
    list->data = nullptr;
}

int GUIListStoreCount(const UIList *list) {
    char **items = Items(list);
    int n = 0;
    while (items != nullptr && items[n] != nullptr) ++n;
    return n;
}

// A negative or too large position appends. With items A, B, C, position 1 and n 2, the new array
// holds A, the two new texts, B, C and the closing null, six slots in all.
bool GUIListStoreInsert(UIList *list, int at, int n, const char *(*text)(void *, int), void *data) {
    int count = GUIListStoreCount(list);
    if (at < 0 || at > count) at = count;
    char **fresh = static_cast<char **>(std::calloc(static_cast<size_t>(count + n) + 1, sizeof(char *)));
    if (fresh == nullptr) return false;
    for (int i = 0; i < n; ++i) {
        const char *t = text(data, i);
        if (!UIStringDup(t != nullptr ? t : "", &fresh[at + i])) {
            // The old array is still untouched here, so dropping the copies made so far is all the
            // undoing needed.
            for (int k = 0; k < i; ++k) std::free(fresh[at + k]);
            std::free(fresh);
            return false;
        }
    }
    char **old = Items(list);
    // Existing texts move by pointer, so only the old array is freed afterwards. A list without a
    // store counts 0 items, and neither loop reads it.
    for (int i = 0; i < at; ++i) fresh[i] = old[i];
    for (int i = at; i < count; ++i) fresh[i + n] = old[i];
    std::free(old);
    list->data = fresh;
    list->item = UIListDefaultItem;
    return true;
}

// Expects a list without a store, since it starts a new one. A text ending in CR LF gives an empty
// last item, and a null or empty text gives one empty item.
bool GUIListStoreFromLines(UIList *list, const char *text) {
    if (!GUIListStoreInit(list)) return false;
    const char *p = text != nullptr ? text : "";
    for (;;) {
        const char *end = std::strstr(p, "\r\n");
        size_t n = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
        char *line = static_cast<char *>(std::malloc(n + 1));
        if (line == nullptr) {
            GUIListStoreFree(list);
            return false;
        }
        std::memcpy(line, p, n);
        line[n] = '\0';
        bool ok = GUIListStoreInsert(list, -1, 1, OneText, line);
        std::free(line);
        if (!ok) {
            GUIListStoreFree(list);
            return false;
        }
        if (end == nullptr) return true;
        p = end + 2;
    }
}

bool GUIListAppendText(GUIWindow *w, uint16_t id, const char *text) { return GUIListInsertText(w, id, -1, text); }

bool GUIListInsertText(GUIWindow *w, uint16_t id, int index, const char *text) {
    UIField *f;
    UIList *list = ListOf(w, id, &f);
    if (list == nullptr || !GUIListStoreInsert(list, index, 1, OneText, const_cast<char *>(text))) return false;
    Changed(w, f, list);
    return true;
}

bool GUIListAddItems(GUIWindow *w, uint16_t id, int count, const char *(*routine)(void *, int), void *data) {
    UIField *f;
    UIList *list = ListOf(w, id, &f);
    if (list == nullptr || count < 0 || routine == nullptr) return false;
    if (!GUIListStoreInsert(list, -1, count, routine, data)) return false;
    Changed(w, f, list);
    return true;
}

bool GUIListDeleteItem(GUIWindow *w, uint16_t id, int index) {
    UIField *f;
    UIList *list = ListOf(w, id, &f);
    if (list == nullptr) return false;
    int count = GUIListStoreCount(list);
    if (index < 0 || index >= count) return false;
    char **old = Items(list);
    // Zeroed slots for count - 1 remaining texts and the closing null.
    char **fresh = static_cast<char **>(std::calloc(static_cast<size_t>(count), sizeof(char *)));
    if (fresh == nullptr) return false;
    for (int i = 0, k = 0; i < count; ++i)
        if (i != index) fresh[k++] = old[i];
    std::free(old[index]);
    std::free(old);
    list->data = fresh;
    // With three items and choice 2, a deletion leaves two items, so the choice goes back to 0.
    if (list->choice >= count - 1) list->choice = 0;
    Changed(w, f, list);
    return true;
}

bool GUIListEmpty(GUIWindow *w, uint16_t id) {
    UIField *f;
    UIList *list = ListOf(w, id, &f);
    if (list == nullptr) return false;
    UIList fresh{};
    if (!GUIListStoreInit(&fresh)) return false;
    GUIListStoreFree(list);
    list->data = fresh.data;
    list->item = fresh.item;
    list->choice = 0;
    if (f->kind == UIFieldCombo) {
        UIEditRecord *e = GUIFieldEdit(f);
        if (GUIDialogInfo *info = GUIDialogInfoOf(w); info != nullptr && info->dialog->current == f)
            GUIEndEditLine(info->dialog);
        if (UIStringReplace(&e->text, "")) e->length = 0;
    }
    UIListUpdate(list);
    GUIRedrawField(w, f);
    return true;
}

int GUIListItemCount(GUIWindow *w, uint16_t id) {
    UIList *list = ListOf(w, id, nullptr);
    return list != nullptr ? GUIListStoreCount(list) : 0;
}

int GUIListChoice(GUIWindow *w, uint16_t id) {
    UIList *list = ListOf(w, id, nullptr);
    return list != nullptr ? list->choice : -1;
}

bool GUIListChoose(GUIWindow *w, uint16_t id, int index) {
    UIField *f;
    UIList *list = ListOf(w, id, &f);
    // An index equal to the count is accepted and selects no item; Changed then empties a combo
    // box's edit text.
    if (list == nullptr || index < 0 || index > GUIListStoreCount(list)) return false;
    list->choice = static_cast<uint16_t>(index);
    Changed(w, f, list);
    return true;
}

bool GUIListSetTop(GUIWindow *w, uint16_t id, int index) {
    UIList *list = ListOf(w, id, nullptr);
    if (list == nullptr || list->box == nullptr || index < 0 || index >= GUIListStoreCount(list)) return false;
    list->box->top = static_cast<uint16_t>(index);
    UIGadgetSetPosition(&list->box->gadget, index, false);
    UIListBoxDraw(list->box);
    return true;
}

// A character list box already scrolls across to its widest line.
bool GUIListSetHorizontalExtent(GUIWindow *w, uint16_t id, int16_t) {
    UIField *f = GUIControlField(w, id);
    return f != nullptr && f->kind == UIFieldList;
}

// Also -1 when the list exists but has no list box attached.
int GUIListGetTop(GUIWindow *w, uint16_t id) {
    UIList *list = ListOf(w, id, nullptr);
    return list != nullptr && list->box != nullptr ? list->box->top : -1;
}

// Beyond the last item there is nothing to copy: the answer is null, and
// the array is never read past its end.
char *GUIListItemTextCopy(GUIWindow *w, uint16_t id, int index) {
    UIList *list = ListOf(w, id, nullptr);
    if (list == nullptr || index < 0 || index >= GUIListStoreCount(list)) return nullptr;
    char *copy = nullptr;
    return UIStringDup(ArrayText(list->data, index), &copy) ? copy : nullptr;
}
