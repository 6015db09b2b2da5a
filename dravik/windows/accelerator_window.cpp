// The Accelerator window: every key binding with its key, window class,
// action type and definition. The user adds a binding by pressing its key,
// changes any column in place, deletes bindings, and loads one of the two
// key sets shipped with the debugger.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "aui/aui_dialogs.h"
#include "aui/aui_popup.h"
#include "dravik/engine/cmdloop.h"
#include "dravik/engine/key_bindings.h"
#include "dravik/h/errors.h"
#include "dravik/h/input.h"
#include "dravik/h/scanner.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/key_handling.h"
#include "dravik/windows/list_window_support.h"
#include "dravik/windows/main_menu.h"
#include "dravik/windows/menu_references.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/window_openers.h"
#include "dravik/windows/windows.h"

namespace {

// The ids run on from 2601, so kAccelQzKeys is 2605. AccelMenuItem switches on them, and each must
// stay tied to its entry in g_accel_popup.
enum AcceleratorMenuId : uint16_t { kAccelModify = 2601, kAccelNew, kAccelDelete, kAccelTdKeys, kAccelQzKeys };

GUIMenuItem g_accel_popup[] = {
    {"&Modify...", kAccelModify, 0, "Modify the selected item", 0, nullptr},
    {"&New...", kAccelNew, 0, "Add a new item to this window", 0, nullptr},
    {"&Delete", kAccelDelete, 0, "Delete the selected item from this window", 0, nullptr},
    {"", 0, GUIMenuSeparator, nullptr, 0, nullptr},
    {"&TD keys", kAccelTdKeys, 0, "Use Turbo style accelerators", 0, nullptr},
    {"&QZ keys", kAccelQzKeys, 0, "Use Default accelerators", 0, nullptr},
};

// Flags for AcceleratorWindowState::mode. kWaitingForKey makes AccelGetLine show a prompt in place
// of the list; the flag set along with it tells AcceleratorWindowKey whether the key starts a
// binding or replaces the key of edited_row.
enum AcceleratorMode : uint8_t { kWaitingForKey = 0x01, kKeyStartsBinding = 0x02, kKeyReplacesKey = 0x04 };

// One block per window, reached through AUIWindow::extra.
struct AcceleratorWindowState {
    uint16_t last_command;
    // The row whose key is being replaced; it has a meaning only while kKeyReplacesKey is set.
    uint16_t edited_row;
    uint8_t mode;
};

// Indexed by the action value itself: ChooseActionType stores a position in this list as the
// action, so the order must match the kAccelerator constants.
const char *const kActionNames[] = {"Popup Menu", "Main Menu", "Command"};
const char *const kColumnHeaders[] = {"Key Name", "Window", "Action type", "Definition"};
// Indexed by window class number, so an entry can't be moved or inserted without changing what
// bindings show. The first 28 are offered for choice, which includes the first "All" (index 1) but
// not the last (index 30).
const char *const kClassNames[] = {
    "Assembly", "All", "Break Points", "Calls", "Watches", "File View", "FPU Registers", "Functions",
    "File Variables", "Locals", "Log", "Memory", "Modules", "Registers", "Source", "Stack", "Threads",
    "I/O Ports", "Globals", "Variable Inspector", "Binary File", "Images", "Global Functions", "Accelerator",
    "Temporary File", "Replay", "MMX", "XMM", "Current", "Search Results", "All",
};
// The classes a binding can be made for (Current and Search Results cannot).
constexpr int kBindableClasses = 28;
// Stands in the Definition column for an empty command or a menu reference without an item, and is
// the starting text of a new binding.
constexpr char kUndefinedText[] = "????????";
// A new binding's action type while the user has not chosen one.
constexpr uint8_t kActionUnchosen = 255;
// Key names are at least this many characters wide.
constexpr int kKeyNameCells = 8;
constexpr int kEscapeKey = 27;

// Left offsets of the four columns, in the units of AUIStrWidth. ComputeColumns fills them and
// AccelGetLine reads them for both headings and rows; they are shared, not kept per window.
int16_t g_indents[4];

AcceleratorWindowState *State(AUIWindow *w) { return static_cast<AcceleratorWindowState *>(w->extra); }

const char *ClassName(unsigned cls) { return cls < std::size(kClassNames) ? kClassNames[cls] : ""; }

// An action outside the table, such as kActionUnchosen, gives an empty text, so the column stays
// blank until a type is chosen.
const char *ActionName(uint8_t action) { return action < std::size(kActionNames) ? kActionNames[action] : ""; }

// The label of a menu item up to its tab, without '&'.
std::string PlainLabel(const char *label) {
    // "&Open...\tF3" becomes "Open..."; a null label gives an empty text.
    std::string text;
    for (const char *p = label; p != nullptr && *p != '\0' && *p != '\t'; ++p)
        if (*p != '&') text += *p;
    return text;
}

// Pads short names with blanks, so "F2" gets six of them. A key without a name becomes eight
// blanks, which still leaves a cell of normal width to select.
std::string KeyName(uint16_t key) {
    const char *name = KeyToText(key);
    std::string text = name != nullptr ? name : "";
    if (text.size() < kKeyNameCells) text.resize(kKeyNameCells, ' ');
    return text;
}

// The binding in the row, a menu reference taken as its menu item.
bool BindingAt(int row, AcceleratorView *b) {
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (row < 0 || !AcceleratorAt(static_cast<size_t>(row), b)) return false;
    ResolveMenuBinding(b);
    return true;
}

// The text of the Definition column. It expects a binding that went through BindingAt, since
// menu_item is what identifies a menu binding here.
std::string Definition(const AcceleratorView &b) {
    if (b.action == kAcceleratorCommand) {
        const char *text = CountedTextChars(b.command);
        return *text != '\0' ? text : kUndefinedText;
    }
    auto *item = static_cast<const GUIMenuItem *>(b.menu_item);
    if (item == nullptr) return kUndefinedText;
    if (b.action != kAcceleratorMainItem) return PlainLabel(item->label);
    // The title is the main menu's entry that holds the item.
    int count = 0;
    // The item is matched by address, not by label, as two titles may hold items with the same
    // label. Only direct children of a title are searched; an item found under none of them shows
    // its label alone.
    const GUIMenuItem *menu = MainMenuItems(&count);
    for (int t = 0; t < count; ++t)
        for (uint16_t n = 0; n < menu[t].childCount; ++n)
            if (&menu[t].children[n] == item) return PlainLabel(menu[t].label) + "/" + PlainLabel(item->label);
    return PlainLabel(item->label);
}

// Each column is as wide as its widest text, plus two cells of gap. With a cell width of 8 and
// columns of 64, 120 and 80, the offsets are 8, 88, 224 and 320.
void ComputeColumns(AUIWindow *w) {
    int16_t c = w->cellWidth;
    int16_t key = AUIStrWidth(kColumnHeaders[0]);
    AcceleratorView b;
    for (size_t n = 0; AcceleratorAt(n, &b); ++n)
        key = std::max(key, std::max<int16_t>(AUIStrWidth(KeyName(b.key).c_str()), static_cast<int16_t>(8 * c)));
    int16_t window = AUIStrWidth(kColumnHeaders[1]);
    // Measures every class that can be bound, not just those in use, so this column keeps its
    // width as bindings come and go.
    for (int cls = 0; cls < kBindableClasses; ++cls) window = std::max(window, AUIStrWidth(kClassNames[cls]));
    int16_t action = AUIStrWidth(kColumnHeaders[2]);
    for (const char *name : kActionNames) action = std::max(action, AUIStrWidth(name));
    g_indents[0] = c;
    g_indents[1] = static_cast<int16_t>(c + key + 2 * c);
    g_indents[2] = static_cast<int16_t>(g_indents[1] + window + 2 * c);
    g_indents[3] = static_cast<int16_t>(g_indents[2] + action + 2 * c);
}

// The key column depends on the bindings present, so the offsets are computed again before the
// window is redrawn.
void Repaint(AUIWindow *w) {
    ComputeColumns(w);
    AUIWndNoSelect(w);
    AUIWndDirty(w);
}

bool AccelEvent(AUIWindow *w, int event, void *) {
    switch (event) {
    case GUIEventCreated:
        // Rows are positions in the binding table, so sorting comes before anything refers to a
        // row.
        SortAccelerators();
        Repaint(w);
        *State(w) = AcceleratorWindowState{};
        return true;
    case GUIEventResized: ComputeColumns(w); return true;
    default: return false;
    }
}

// Supplies one column (piece) of one row; false means there is no such piece or row. Negative rows
// are headings.
bool AccelGetLine(AUIWindow *w, int row, int piece, AUIPiece *out) {
    // Static, so the characters handed to the piece outlive this call; the next call overwrites
    // them.
    static std::string text;
    if (State(w)->mode & kWaitingForKey) {
        // While a key is awaited, every visible row is a single piece, blank except the middle
        // one. With topRow 0, 20 visible rows and 1 title row, rows up to 18 are answered and the
        // prompt stands in row 9. Heading rows are blanked too, as this comes before the test for
        // negative rows.
        int last_visible = w->topRow + w->visibleRows - w->titleRows - 1;
        if (piece != 0 || row > last_visible) return false;
        int middle = w->topRow + (w->visibleRows - w->titleRows) / 2;
        const char *prompt = (State(w)->mode & kKeyReplacesKey)
                                 ? "Press the new key to be used for this accelerator - ESC to cancel"
                                 : "Press the key you wish to define - ESC to cancel";
        SetTextPiece(out, row == middle ? prompt : " ", 0, 0);
        return true;
    }
    if (row < 0) return GetHeadingPiece(w, row, piece, kColumnHeaders, g_indents, 4, out);
    AcceleratorView b;
    if (!BindingAt(row, &b) || piece > 3) return false;
    switch (piece) {
    case 0: text = KeyName(b.key); break;
    case 1: text = ClassName(b.window_class); break;
    case 2: text = ActionName(b.action); break;
    default: text = Definition(b); break;
    }
    SetTextPiece(out, text.c_str(), g_indents[piece], AUIPieceSelectable);
    return true;
}

// The pick list callback for a plain array of C strings, passed as data.
const char *PickText(void *data, int n) { return static_cast<const char *const *>(data)[n]; }

// The class chosen from the class names, -1 when cancelled.
int ChooseClass(unsigned initial) {
    // The position picked is the class number, because the list is the start of kClassNames. The
    // cast only fits the dialog's untyped data argument; PickText does not write through it.
    return AUIDlgPickList("Enter Window Name", kBindableClasses, PickText, const_cast<char **>(kClassNames),
                          static_cast<int>(initial));
}

// Binds the binding's text to a new key and class, keeping its row.
void Rebind(AUIWindow *w, const AcceleratorView &b, uint16_t key, unsigned cls, int row) {
    // b.command points to the text of the binding about to be removed, so a reference is held
    // across the removal.
    auto *text = const_cast<CountedText *>(b.command);
    RetainCountedText(text);
    uint8_t action = b.action;
    void *item = b.menu_item;
    // The old binding must go before the new one is set. When the key and class are unchanged, as
    // when the user picks the same class again, the reverse order would delete the new binding.
    SetAccelerator(b.key, b.window_class, nullptr);
    SetAccelerator(key, cls, text);
    SetAcceleratorAction(key, cls, action, item);
    MoveAccelerator(key, cls, static_cast<size_t>(row));
    AUIWndSetCurrent(w, row, 0);
}

void EditCommand(int row);
void ChooseMenuItem(int row, uint8_t action);

// Returns false when the row has no binding or the user cancels, which NewBinding uses to fall
// back to a command. Cancelling the follow-up dialog for the definition still counts as true.
bool ChooseActionType(int row) {
    AcceleratorView b;
    if (!BindingAt(row, &b)) return false;
    uint8_t chosen;
    if (b.window_class == kClassAll) {
        // Bindings for every window have no popup of their own.
        const char *names[] = {kActionNames[kAcceleratorMainItem], kActionNames[kAcceleratorCommand]};
        // This shorter list leaves out the popup type, so its positions are not action values and
        // are mapped back: 0 is a main menu item, 1 a command.
        int pick = AUIDlgPickList("Action type", 2, PickText, names, b.action == kAcceleratorCommand ? 1 : 0);
        if (pick < 0) return false;
        chosen = pick == 0 ? kAcceleratorMainItem : kAcceleratorCommand;
    } else {
        // Here positions equal action values. An unchosen action (255) has no position, so Command
        // is preselected.
        int pick = AUIDlgPickList("Action type", 3, PickText, const_cast<char **>(kActionNames),
                                  b.action < 3 ? b.action : kAcceleratorCommand);
        if (pick < 0) return false;
        chosen = static_cast<uint8_t>(pick);
    }
    // Picking the current type again leaves the definition as it is and opens no further dialog.
    if (chosen == b.action) return true;
    // The item is dropped because it belonged to the former type; the dialog that follows supplies
    // the new definition.
    SetAcceleratorAction(b.key, b.window_class, chosen, nullptr);
    if (chosen == kAcceleratorCommand) EditCommand(row);
    else ChooseMenuItem(row, chosen);
    return true;
}

// Reads the binding without resolving a menu reference, so the prompt starts from the stored text.
// Callers have already found the row through BindingAt, so it is not negative here.
void EditCommand(int row) {
    AcceleratorView b;
    if (!AcceleratorAt(static_cast<size_t>(row), &b)) return;
    char text[kListTextBytes];
    std::snprintf(text, sizeof text, "%s", CountedTextChars(b.command));
    if (!AUIDlgPrompt("Enter New Command", text, sizeof text)) return;
    // The action is kept aside and set again after the new text is stored, so editing the command
    // does not change the type.
    uint8_t action = b.action;
    SetAccelerator(b.key, b.window_class, NewCountedText(text, std::strlen(text)));
    SetAcceleratorAction(b.key, b.window_class, action, nullptr);
}

// The item a menu binding runs, chosen from a list: "Title/Item" of the main
// menu (without its last two titles, Action and Help, whose items change
// with the window) or the items of the binding's class's popup. The
// binding's text becomes the item's reference.
struct MenuChoice {
    std::string shown, reference;
};

// For title "&File" and item "&Open...\tF3" this adds "File/Open..." with the reference
// "accelerate main {&File} {&Open...}". The reference keeps the '&' marks but not the key after
// the tab. A null title means a popup, whose references have no title part.
void AddMenuChoices(const GUIMenuItem *items, int count, const char *title, std::vector<MenuChoice> *choices) {
    for (int n = 0; n < count; ++n) {
        if (items[n].style & GUIMenuSeparator || items[n].label == nullptr) continue;
        std::string label = items[n].label;
        label = label.substr(0, label.find('\t'));
        if (title != nullptr)
            choices->push_back({PlainLabel(title) + "/" + PlainLabel(label.c_str()),
                                std::string("accelerate main {") + title + "} {" + label + "}"});
        else
            choices->push_back({PlainLabel(label.c_str()), "accelerate {" + label + "}"});
    }
}

// The pointer is into the caller's vector, which must not change while the dialog is open.
const char *ChoiceText(void *data, int n) {
    return (*static_cast<std::vector<MenuChoice> *>(data))[static_cast<size_t>(n)].shown.c_str();
}

void ChooseMenuItem(int row, uint8_t action) {
    AcceleratorView b;
    if (row < 0 || !AcceleratorAt(static_cast<size_t>(row), &b)) return;
    std::vector<MenuChoice> choices;
    if (action == kAcceleratorMainItem) {
        int count = 0;
        const GUIMenuItem *menu = MainMenuItems(&count);
        // With nine titles, the first seven are offered.
        for (int t = 0; t + 2 < count; ++t) {
            // A missing label becomes an empty string, not null, since AddMenuChoices would take a
            // null title for a popup.
            std::string title = menu[t].label != nullptr ? menu[t].label : "";
            AddMenuChoices(menu[t].children, menu[t].childCount, title.c_str(), &choices);
        }
    } else if (const AUIWindowInfo *info = WindowInfoOf(static_cast<WindowClassId>(b.window_class))) {
        AddMenuChoices(info->popup, info->popupCount, nullptr, &choices);
    }
    // A class without usable popup items opens no dialog, and the binding stays as it was.
    if (choices.empty()) return;
    int pick = AUIDlgPickList("Menu item", static_cast<int>(choices.size()), ChoiceText, &choices, 0);
    if (pick < 0) return;
    const std::string &text = choices[static_cast<size_t>(pick)].reference;
    // Only the reference text is stored; BindingAt turns it into the menu item whenever the row is
    // read.
    SetAccelerator(b.key, b.window_class, NewCountedText(text.c_str(), text.size()));
}

// Serves both the Modify command and editing in place through kAccelInfo; piece is the column.
void ModifyColumn(AUIWindow *w, int row, int piece) {
    AcceleratorView b;
    if (!BindingAt(row, &b)) return;
    switch (piece) {
    case 0:
        // A new key can't be asked for in a dialog, so this only notes the row and returns;
        // AcceleratorWindowKey completes the change when the key arrives.
        State(w)->edited_row = static_cast<uint16_t>(row);
        State(w)->mode |= kWaitingForKey | kKeyReplacesKey;
        AUIWndDirty(w);
        break;
    case 1: {
        int cls = ChooseClass(b.window_class);
        if (cls >= 0) Rebind(w, b, b.key, static_cast<unsigned>(cls), row);
        break;
    }
    case 2: ChooseActionType(row); break;
    default:
        if (b.action == kAcceleratorCommand) EditCommand(row);
        else ChooseMenuItem(row, b.action);
        break;
    }
    AUIWndDirtyRow(w, row);
    AfterWindowCommand();
}

// Replaces rather than adds: every current binding, the user's own included, is freed before the
// file's commands run.
void LoadKeySet(const char *name) {
    FreeAccelerators();
    // The same update code is listed in kAccelInfo, which ties this window to changes of the
    // bindings.
    NotifyUpdate(kUpdKeyBindings);
    InvokeCommandFile(name, std::strlen(name), nullptr);
    RunQueuedCommands();
}

void AccelMenuItem(AUIWindow *w, int id, int row, int piece) {
    State(w)->last_command = static_cast<uint16_t>(id);
    AcceleratorView b;
    // b is filled only when has is true, so cases that use it must test has first.
    bool has = row >= 0 && AcceleratorAt(static_cast<size_t>(row), &b);
    switch (id) {
    case kPopupOpening:
        EnablePopupItems(w, has);
        // New and the two key sets need no selected binding, so they are enabled again after
        // EnablePopupItems, even in an empty list.
        AUIWndPopupEnable(w, kAccelNew, true);
        AUIWndPopupEnable(w, kAccelTdKeys, true);
        AUIWndPopupEnable(w, kAccelQzKeys, true);
        break;
    case kAccelModify: ModifyColumn(w, row, piece); break;
    case kAccelNew:
        // Nothing is added yet; the binding is made by NewBinding once the key has been pressed.
        State(w)->mode |= kWaitingForKey | kKeyStartsBinding;
        AUIWndDirty(w);
        break;
    case kAccelDelete:
        if (has) SetAccelerator(b.key, b.window_class, nullptr);
        break;
    case kAccelTdKeys: LoadKeySet("tdkeys.dbg"); break;
    case kAccelQzKeys: LoadKeySet("qzkeys.dbg"); break;
    default: return;
    }
    AfterWindowCommand();
}

int AccelNumRows(AUIWindow *) { return static_cast<int>(AcceleratorCount()); }

// Its address also serves as the mark of an Accelerator window, which AcceleratorWindowWaiting
// checks.
const AUIWindowInfo kAccelInfo = {
    AccelEvent, Repaint, AccelGetLine, AccelMenuItem, AUIDefaultScroll, AUINoPaint, AUINoPaint, ModifyColumn,
    AccelNumRows, AUIDefaultNextRow, AUINoNotify, kUpdKeyBindings,
    sizeof g_accel_popup / sizeof g_accel_popup[0], g_accel_popup,
};

const WindowIcon kAccelIcon = {0, "Accl"};

// The row of the binding of the key and class.
int RowOf(uint16_t key, unsigned cls) {
    AcceleratorView b;
    for (size_t n = 0; AcceleratorAt(n, &b); ++n)
        if (b.key == key && b.window_class == cls) return static_cast<int>(n);
    return -1;
}

void NewBinding(AUIWindow *w, uint16_t key) {
    int cls = ChooseClass(kClassAll);
    if (cls < 0) return;
    // The binding is stored with placeholder text before its type is asked, because
    // ChooseActionType and the dialogs it opens work on an existing row.
    SetAccelerator(key, static_cast<unsigned>(cls), NewCountedText(kUndefinedText, sizeof kUndefinedText - 1));
    int row = RowOf(key, static_cast<unsigned>(cls));
    // Marking the type unchosen makes any pick differ from it. If it were already Command, picking
    // Command would return early from ChooseActionType and never prompt for the text.
    SetAcceleratorAction(key, static_cast<unsigned>(cls), kActionUnchosen, nullptr);
    // After a cancel the binding remains, as a command with the placeholder text, and the user can
    // edit it later.
    if (!ChooseActionType(row)) SetAcceleratorAction(key, static_cast<unsigned>(cls), kAcceleratorCommand, nullptr);
    AUIWndScrollTo(w, row);
    AUIWndSetCurrent(w, row, 2);
}

}  // namespace

// The class and info are tested before State is used, because only then does extra hold an
// AcceleratorWindowState.
bool AcceleratorWindowWaiting(AUIWindow *w) {
    return w != nullptr && w->windowClass == kClassAccelerator && w->info == &kAccelInfo &&
           (State(w)->mode & kWaitingForKey) != 0;
}

// Takes the key that AccelGetLine's prompt asks for. It reads the window's state without checking
// the window, so it is meant for one that AcceleratorWindowWaiting accepts.
void AcceleratorWindowKey(AUIWindow *w, int key) {
    AcceleratorWindowState *s = State(w);
    // A key without a name can't be shown in the list; the bell rings and the window goes on
    // waiting.
    if (KeyToText(static_cast<uint16_t>(key)) == nullptr) {
        RingBell();
        return;
    }
    // Waiting ends before any dialog opens, so the list, not the prompt, is drawn from here on.
    s->mode &= static_cast<uint8_t>(~kWaitingForKey);
    AUIWndDirty(w);
    if (key == kEscapeKey) return;
    if (s->mode & kKeyReplacesKey) {
        s->mode &= static_cast<uint8_t>(~kKeyReplacesKey);
        AcceleratorView b;
        // Only the key changes; class, text and row are kept. If the row no longer exists, the key
        // is dropped.
        if (AcceleratorAt(s->edited_row, &b)) Rebind(w, b, static_cast<uint16_t>(key), b.window_class, s->edited_row);
    } else if (s->mode & kKeyStartsBinding) {
        s->mode &= static_cast<uint8_t>(~kKeyStartsBinding);
        NewBinding(w, static_cast<uint16_t>(key));
    }
    AfterWindowCommand();
}

AUIWindow *OpenAcceleratorWindow() {
    // Zeroed memory means mode 0, so the window starts with the list and not with a prompt.
    auto *state = static_cast<AcceleratorWindowState *>(std::calloc(1, sizeof(AcceleratorWindowState)));
    return CreateDebuggerWindow("Accelerator", &kAccelInfo, kClassAccelerator, state, &kAccelIcon, 2, true);
}
