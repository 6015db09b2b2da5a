/*
 * Runs modal dialogs over a caller's array of fields that ends with a UIFieldEnd entry.
 * UIDialogCreate sizes and opens the popup, UIDialogOpen draws the fields and picks the first one
 * to take the focus, UIDialogProcessEvent loops until an event the caller accepts comes out, and
 * UIDialogClose releases the dialog but not the fields. Each event passes through dragging,
 * navigation, the current field, hot keys and push buttons in that order; a stage that uses it up
 * turns it into 0. While an edit field is current, its open edit line and its record share one
 * text buffer, so the record's pointer is taken again after each step that may move the buffer.
 */
#include "ui/ui_dialog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dig/ascii_case.h"
#include "ui/ui_events.h"
#include "ui/ui_menu.h"

namespace {

constexpr uint16_t kDialogList[] = {'a', 'z', 'A', 'Z', UIEventAltQ, UIEventAltM, 0,
                                    UIEventAltDown, UIEventUp, UIEventDown, UIEventLeft, UIEventRight, UIEventTab,
                                    UIEventShiftTab, UIEventLeftPress, UIEventLeftRelease, UIEventLeftDrag,
                                    UIEventLeftRepeat, UIEventLeftDouble, UIEventEnter, ' ', 0};
constexpr uint16_t kMessageList[] = {0, UIEventEnter, UIEventEscape, UIEventLeftPress, UIEventListDouble, 0};
// Limit for one call of UIBreakText: what a single text has beyond 64 lines is not shown.
constexpr int kMaxLines = 64;

// The test relies on the order of the field kinds: those below UIFieldButton can't take the focus.
// Of a radio group only the chosen member qualifies, so Tab stops at the group once and on its
// current choice.
bool Focusable(const UIField* f) {
    if (f->kind < UIFieldButton) return false;
    if (f->kind == UIFieldRadio) {
        const UIRadio* r = static_cast<const UIRadio*>(f->data);
        return r->group->value == r->value;
    }
    if (f->kind == UIFieldButton) return !(static_cast<const UIButton*>(f->data)->flags & UIButtonDisabled);
    return true;
}

// A null answer is also the test for "this field has no list". A combo keeps its list inside its
// UICombo, while the other list kinds point straight at a UIList.
UIList* ListOfField(UIField* f) {
    switch (f->kind) {
    case UIFieldList: case UIFieldDropDown: case UIFieldMultiLine: return static_cast<UIList*>(f->data);
    case UIFieldCombo: return &static_cast<UICombo*>(f->data)->list;
    default: return nullptr;
    }
}

UIEditRecord* EditOfField(UIField* f) {
    if (f->kind == UIFieldEdit || f->kind == UIFieldHidden) return static_cast<UIEditRecord*>(f->data);
    if (f->kind == UIFieldCombo) return &static_cast<UICombo*>(f->data)->edit;
    return nullptr;
}

bool ComboAlways(UIField* f) { return f->kind == UIFieldCombo && static_cast<UICombo*>(f->data)->always; }

// Row and column are screen co-ordinates of the first item; the frame lies outside them. Once the
// box exists it owns vs, and UIListBoxClose releases both. When anything fails, list->box is not
// set up here, so callers must test it.
void OpenListBox(UIField* f, UIList* list, int row, int col) {
    UIVScreen* vs = static_cast<UIVScreen*>(std::calloc(1, sizeof(UIVScreen)));
    if (!vs) return;
    UIArea inside = {uint8_t(row), uint8_t(col), f->height, f->width};
    if (!UIOpenFramedPopup(vs, nullptr, inside, true)) {
        std::free(vs);
        return;
    }
    // The popup is already open here, so it has to be closed before its memory goes.
    if (!UIListBoxCreate(vs, UIArea{0, 0, f->height, f->width}, list)) {
        UIVScreenClose(vs);
        std::free(vs);
    }
}

void OpenDropDown(UIDialog* d, UIField* f) {
    UIList* list = ListOfField(f);
    if (!list || list->box) return;
    // Two rows down leaves the row right under the field for the box's upper frame.
    int row = d->vs->area.row + f->row + 2, col = d->vs->area.col + f->col + (f->kind == UIFieldCombo ? 1 : 0);
    // Too low for the screen: the box goes above the field. With 25 screen rows, a field on screen
    // row 20 and 5 items, row 22 becomes 14; the items take rows 14 to 18 and the lower frame row
    // 19.
    if (row + f->height >= uiData->height - 1) row -= f->height + 3;
    OpenListBox(f, list, std::max(row, 1), col);
}

// Leaves an empty string and answers 0 when the list has no data or the index doesn't exist. A
// list without a routine gets the default one for good. The size must be at least 1.
int ItemText(UIList* list, int index, char* buf, int size) {
    buf[0] = 0;
    if (!list->item) list->item = UIListDefaultItem;
    if (!list->data || !list->item(list->data, index, buf, size)) return 0;
    return int(std::strlen(buf));
}

// Frees the old text, so no edit line may be working in that buffer. If the allocation fails the
// old text stays, and the length is measured from whichever text is there.
void SetEditText(UIEditRecord* e, const char* text) {
    UIStringReplace(&e->text, text);
    e->length = uint16_t(std::strlen(e->text));
}

// A list field is drawn in the field colour given (the current field's or
// the others'); a multi-line field keeps the normal colour either way.
void DrawListField(UIField* f, UIAttrIndex listAttr) {
    UIList* list = ListOfField(f);
    // A list whose box could not be opened has nothing to draw.
    if (!list->box) return;
    list->box->attr = f->kind == UIFieldList ? listAttr : UIAttrNormal;
    UIListBoxDraw(list->box);
}

// Gives the current field its active state; EndField is the counterpart. Calling it again while an
// edit line is open does nothing, which lets UIDialogProcessEvent call it on every entry.
void BeginField(UIDialog* d) {
    UIField* f = d->current;
    if (!f) return;
    if (UIEditRecord* e = EditOfField(f)) {
        if (d->edit) return;
        int col = f->col;
        d->edit = UIEditLineOpen(d->vs, f->row, col, f->width, UIAttr(UIAttrFieldCurrent), e->text, e->length, 0, 0,
                                 true, 0, f->kind == UIFieldHidden);
        // Opening may have moved the text, so the record takes the line's buffer. From here until
        // EndField the two share it.
        if (d->edit) e->text = d->edit->buffer;
        d->vs->cursor_type = d->vs->cursor_type ? d->vs->cursor_type : 1;
    } else if (f->kind == UIFieldList || f->kind == UIFieldMultiLine) {
        DrawListField(f, UIAttrFieldCurrent);
    }
}

// Takes the active state back from the current field and writes an edited text into its record.
// The answer is whether that text changed; it is false for the other kinds. Call it before
// d->current moves on.
bool EndField(UIDialog* d) {
    UIField* f = d->current;
    if (!f) return false;
    bool changed = false;
    if (UIEditRecord* e = EditOfField(f)) {
        if (f->kind == UIFieldCombo && !ComboAlways(f)) UIListBoxClose(ListOfField(f));
        if (d->edit) {
            changed = UIEditLineText();
            // The buffer and size are read before the line is closed, because closing ends the
            // line they are read from. The buffer itself goes back to the record.
            e->text = d->edit->buffer;
            e->length = d->edit->view.size;
            UIEditLineClose();
            d->edit = nullptr;
            d->vs->cursor_type = 0;
        }
    } else if (f->kind == UIFieldList || f->kind == UIFieldMultiLine) {
        DrawListField(f, UIAttrField);
    } else if (f->kind == UIFieldDropDown) {
        UIListBoxClose(ListOfField(f));
    }
    return changed;
}

// A combo field's chosen list item becomes the text of its edit line.
void TakeChoiceIntoEdit(UIDialog* d, UIField* f, UIList* list) {
    char text[256];
    ItemText(list, list->choice, text, sizeof text);
    // The open edit line uses the buffer that SetEditText frees, so it is closed first and a new
    // one opened on the new text. EndField's answer is dropped; the callers set UIDialogChanged
    // themselves.
    EndField(d);
    SetEditText(EditOfField(f), text);
    BeginField(d);
}

void CheckRadio(UIDialog* d, UIField* f) {
    UIRadio* r = static_cast<UIRadio*>(f->data);
    // Choosing the chosen button again changes nothing and doesn't mark the dialog as changed.
    if (r->group->value == r->value) return;
    d->flags |= UIDialogChanged;
    uint16_t old = r->group->value;
    // The group's value must change before the redraw, since each button finds its mark by
    // comparing itself with it. Only the old and the new choice are drawn again.
    r->group->value = r->value;
    for (UIField* o = d->fields; o->kind != UIFieldEnd; ++o)
        if (o->kind == UIFieldRadio) {
            UIRadio* other = static_cast<UIRadio*>(o->data);
            if (other->group == r->group && other->value == old) UIDialogDrawField(d, o, false);
        }
    UIDialogDrawField(d, f, true);
}

void ToggleCheck(UIDialog* d, UIField* f) {
    UICheck* c = static_cast<UICheck*>(f->data);
    // A box counts as checked when its value differs from the reference. With reference 1 the
    // value goes 1, 0, 1; a value of 5 with reference 0 goes back to 0.
    c->value = c->value == c->reference ? uint8_t(c->reference ^ 1) : c->reference;
    d->flags |= UIDialogChanged;
    UIDialogDrawField(d, f, f == d->current);
}

// Searches in direction dir (1 or -1), wrapping at both ends. Without a starting field it begins
// just outside the array. If no field can take the focus, from comes back unchanged, which may be
// null.
UIField* NextFocus(UIDialog* d, UIField* from, int dir) {
    int n = 0;
    while (d->fields[n].kind != UIFieldEnd) ++n;
    int at = from ? int(from - d->fields) : (dir > 0 ? -1 : n);
    for (int k = 1; k <= n; ++k) {
        // The second modulo repairs a negative remainder: from index 0 of 4 fields backwards, -1 %
        // 4 is -1, and (-1 + 4) % 4 gives 3.
        int i = ((at + dir * k) % n + n) % n;
        if (Focusable(&d->fields[i])) return &d->fields[i];
    }
    return from;
}

UIField* FieldAt(UIDialog* d, int row, int col) {
    for (UIField* f = d->fields; f->kind != UIFieldEnd; ++f) {
        // Radio buttons that aren't chosen can't be reached with Tab but must still react to the
        // mouse.
        if (!Focusable(f) && f->kind != UIFieldRadio) continue;
        // The extra columns take in the arrow cell, which lies at col + width for a drop-down and
        // one further for a combo.
        int w = f->width + (f->kind == UIFieldDropDown ? 1 : f->kind == UIFieldCombo ? 2 : 0);
        int h = f->kind == UIFieldButton ? 1 : (f->kind == UIFieldList || f->kind == UIFieldMultiLine) ? f->height : 1;
        int r0 = f->row, c0 = f->col;
        // A list's frame counts as part of it, one cell on every side.
        if (f->kind == UIFieldList || f->kind == UIFieldMultiLine) { r0 -= 1; c0 -= 1; h += 2; w += 2; }
        if (row >= r0 && row < r0 + h && col >= c0 && col < c0 + w) return f;
    }
    return nullptr;
}

UIField* DefaultButton(UIField* fields) {
    for (UIField* f = fields; f->kind != UIFieldEnd; ++f)
        if (f->kind == UIFieldButton && (static_cast<UIButton*>(f->data)->flags & UIButtonDefault)) return f;
    return nullptr;
}

// The letters are stored in lower case when the fields are drawn. 0 means no hot key, and the
// caller searches for non-zero letters only.
uint8_t HotOf(UIField* f) {
    switch (f->kind) {
    case UIFieldButton: return uint8_t(static_cast<UIButton*>(f->data)->flags & 0xFF);
    case UIFieldCheck: return static_cast<UICheck*>(f->data)->hot;
    case UIFieldRadio: return static_cast<UIRadio*>(f->data)->hot;
    default: return 0;
    }
}

// Writes the dialog's text lines, centred, from row 1.
void DrawLines(UIVScreen* vs, const char* const* texts) {
    UITextLine lines[kMaxLines];
    int row = 1;
    std::vector<char> buf;
    for (const char* const* t = texts; t && *t; ++t) {
        int n = UIBreakText(*t, vs->area.width, lines, kMaxLines);
        for (int i = 0; i < n; ++i, ++row) {
            // The pieces are not NUL-terminated and the source is read-only, so each line is
            // copied before its carriage returns become blanks.
            buf.assign(*t + lines[i].start, *t + lines[i].start + lines[i].length);
            for (char& c : buf)
                if (c == '\r') c = ' ';
            buf.push_back(0);
            UITextCentred(vs, row, UIAttr(UIAttrNormal), buf.data());
        }
    }
}

// Hands an event to the current field's control. The result is 0 when it was used up; otherwise it
// is the event, possibly a new one, that the later stages should see.
int FieldEvent(UIDialog* d, int e) {
    UIField* f = d->current;
    if (!f) return e;
    switch (f->kind) {
    case UIFieldEdit:
    case UIFieldHidden: {
        int r = UIEditLineEvent(e);
        // Typing can make the buffer grow and move, so the record's pointer is renewed after every
        // event.
        if (d->edit) EditOfField(f)->text = d->edit->buffer;
        return r;
    }
    case UIFieldList:
    case UIFieldMultiLine: return UIListBoxEvent(e, true, ListOfField(f));
    case UIFieldDropDown:
    case UIFieldCombo: {
        UIList* list = ListOfField(f);
        bool combo = f->kind == UIFieldCombo;
        // With the box open, the list sees the event first. A closed drop-down or combo looks only
        // for what opens it.
        if (list->box) {
            int old = list->choice;
            int r = UIListBoxEvent(e, ComboAlways(f), list);
            // A box that reports closing is closed here even if the choice is the same; the
            // changed flag and the combo's text depend on a different choice.
            if (list->choice != old || r == UIEventListClosed) {
                if (r == UIEventListClosed) UIListBoxClose(list);
                if (list->choice != old) {
                    d->flags |= UIDialogChanged;
                    if (combo) TakeChoiceIntoEdit(d, f, list);
                }
                UIDialogDrawField(d, f, true);
            }
            // A drop-down is finished at this point. For a combo, an event the list didn't use
            // goes on to the edit line, so one can type while the box is open.
            if (!combo) return r;
            if (r == 0 || r == UIEventListChanged || r == UIEventListClosed) return r;
            e = r;
        } else {
            int mr, mc;
            UIGetMousePosition(d->vs, &mr, &mc);
            // The column range includes the arrow cell: col + width for a drop-down, col + width +
            // 1 for a combo.
            bool click = (e == UIEventLeftPress || e == UIEventLeftDouble) && mr == f->row && mc >= f->col &&
                         mc <= f->col + f->width + (combo ? 1 : 0);
            if (e == UIEventDown || e == UIEventAltDown || click) {
                OpenDropDown(d, f);
                if (combo && !click) {
                    TakeChoiceIntoEdit(d, f, list);
                    d->flags |= UIDialogChanged;
                    UIDialogDrawField(d, f, true);
                }
                return 0;
            }
            if (!combo) return e;
        }
        int r = UIEditLineEvent(e);
        if (d->edit) EditOfField(f)->text = d->edit->buffer;
        return r;
    }
    default:
        // Push buttons don't come here, because UIDialogProcessEvent leaves them out. A press
        // counts wherever the mouse is, so the caller must already have matched it to the field.
        if (e == ' ' || e == UIEventLeftPress || e == UIEventLeftDouble) {
            if (f->kind == UIFieldRadio) {
                CheckRadio(d, f);
                return UIEventFieldChanged;
            }
            if (f->kind == UIFieldCheck) {
                ToggleCheck(d, f);
                return UIEventFieldChanged;
            }
        }
        return e;
    }
}

// The button on which the left mouse button went down, kept until the release. It is shared by all
// dialogs and points into the caller's field array.
struct ButtonPress {
    UIField* field = nullptr;
} g_button_press;

}  // namespace

// ---- texts ----

int UIBreakText(const char* t, int width, UITextLine* lines, int max_lines) {
    // Describes the lines as offsets and lengths into t without copying. An empty text gives 0
    // lines, and text beyond max_lines is left out. With width 10, "hello world foo" gives {0, 6}
    // and {6, 9}: the first line keeps its blank.
    int n = int(std::strlen(t)), p = 0, count = 0;
    // A width below 1 would leave p standing still and fill the array with empty lines.
    if (width < 1) width = 1;
    while (p < n && count < max_lines) {
        int left = n - p, lim = std::min(width, left);
        int last_cr = -1, last_break = -1, line_len = -1, next = -1;
        for (int i = 0; i < lim; ++i) {
            char c = t[p + i];
            // A newline inside the window ends the line at once and belongs to no line; two in a
            // row give an empty one.
            if (c == '\n') {
                line_len = i;
                next = p + i + 1;
                break;
            }
            if (c == '\r') last_cr = i;
            if (c == ' ' || c == ',' || c == ')') last_break = i;
        }
        if (line_len < 0) {
            // Without a newline the order is: the whole rest if it fits, the last carriage return,
            // just after the last blank, comma or ")", and finally a hard cut. A carriage return
            // at index 0 is no break, since the line would be empty.
            if (lim == left) { line_len = left; next = n; }
            else if (last_cr > 0) { line_len = last_cr; next = p + last_cr + 1; }
            else if (last_break > 0) { line_len = last_break + 1; next = p + last_break + 1; }
            else { line_len = lim; next = p + lim; }
        }
        lines[count++] = UITextLine{p, line_len};
        p = next;
    }
    return count;
}

// A null text succeeds and gives a null copy, so the result tells only whether memory ran out. On
// failure the cell is not written. The copy is released with free.
bool UIStringDup(const char* text, char** cell) {
    if (!text) {
        *cell = nullptr;
        return true;
    }
    size_t n = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (!copy) return false;
    std::memcpy(copy, text, n + 1);
    *cell = copy;
    return true;
}

bool UIStringReplace(char** cell, const char* text) {
    char* copy;
    // Copying before freeing allows text to point into the old string and leaves the old one in
    // place on failure. Null is stored as an empty string.
    if (!UIStringDup(text ? text : "", &copy)) return false;
    std::free(*cell);
    *cell = copy;
    return true;
}

// For records whose text was allocated too, as UIButtonFromControl makes them; a button with a
// literal text must not come here.
void UIFreeRecord(UIButton* record) {
    if (!record) return;
    std::free(const_cast<char*>(record->text));
    std::free(record);
}

namespace {
// One slot for all dialogs: a second result overwrites the first, and the pointer is passed on
// without taking ownership.
void* g_result_pointer = nullptr;
int g_result_value = 0;
bool g_result_set = false;
}  // namespace

void UISetDialogResult(void* pointer, int value) {
    g_result_pointer = pointer;
    g_result_value = value;
    g_result_set = true;
}

bool UIGetDialogResult(void** pointer, int* value) {
    if (!g_result_set) return false;
    *pointer = g_result_pointer;
    *value = g_result_value;
    // A result can be fetched once. The next call answers false and leaves the outputs alone until
    // another is set.
    g_result_set = false;
    return true;
}

// ---- dialogs ----

UIDialog* UIDialogCreate(const char* title, UIField* fields, int height, int width, const char* const* texts) {
    // The zeroed memory matters: UIDialogOpen doesn't clear d->edit, and BeginField takes a
    // non-null one for an open line.
    UIDialog* d = static_cast<UIDialog*>(std::calloc(1, sizeof(UIDialog)));
    if (!d) return nullptr;
    // The texts are only read: carriage returns show as blanks when drawn.
    int usable = uiData->width - 2, longest = 0, count = 0;
    UITextLine lines[kMaxLines];
    for (const char* const* t = texts; t && *t; ++t) {
        int n = UIBreakText(*t, usable, lines, kMaxLines);
        for (int i = 0; i < n; ++i) longest = std::max(longest, lines[i].length);
        count += n;
    }
    // The margin of 2 gives way on narrow screens, but w doesn't fall below the longest line. On
    // 80 columns usable is 78; a longest line of 20 and a width of 50 give 50.
    int w = std::clamp(std::max(longest + 2, width), 1, usable);
    // The text lines and one blank row are added to the caller's height: 4 rows and one line of
    // text give 6. The field rows are not shifted, so the caller has to place them below the text.
    int h = std::min(height + count + (count > 0 ? 1 : 0), uiData->height - 2);
    UIArea inside = UIAreaCentred(h, w, UIArea{1, 1, uint8_t(uiData->height - 2), uint8_t(usable)});
    // The title is copied because the virtual screen keeps only the pointer. If this copy fails,
    // d->title is still null and the cleanup can free it all the same.
    if (!UIStringDup(title, &d->title) ||
        !UIOpenFramedPopup(&d->own_vs, d->title, inside, false)) {
        std::free(d->title);
        std::free(d);
        return nullptr;
    }
    d->vs = &d->own_vs;
    DrawLines(d->vs, texts);
    UIDialogOpen(d, fields);
    return d;
}

void UIDialogOpen(UIDialog* d, UIField* fields) {
    // Expects d->vs to be open. Layout comes first because drawing uses the positions it writes
    // into the button fields.
    UIButtonLayout(d->vs, fields);
    d->fields = fields;
    d->previous = nullptr;
    d->flags &= uint8_t(~UIDialogChanged);
    d->first_focus = nullptr;
    // This looks at the kind alone, so it may be a disabled button. It serves to tell whether the
    // dialog has anything to navigate; the actual focus is chosen below.
    for (UIField* f = fields; f->kind != UIFieldEnd; ++f)
        if (f->kind >= UIFieldButton) {
            d->first_focus = f;
            break;
        }
    d->current = nullptr;
    for (UIField* f = fields; f->kind != UIFieldEnd; ++f)
        if (Focusable(f)) {
            d->current = f;
            break;
        }
    if (d->current && d->current->kind == UIFieldButton)
        static_cast<UIButton*>(d->current->data)->flags |= UIButtonCurrent;
    for (UIField* f = fields; f->kind != UIFieldEnd; ++f) UIDialogDrawField(d, f, f == d->current);
    d->index = uint16_t(d->current ? d->current - fields : 0);
    // Comes after the drawing, which opens the list boxes: DrawListField can't show a list as
    // current before its box exists.
    BeginField(d);
}

// Draws one field from its record and has lasting effects too: it sets or clears a button's
// current flag, stores hot letters and opens the boxes of lists that are permanently shown.
void UIDialogDrawField(UIDialog* d, UIField* f, bool hi) {
    UIVScreen* vs = d->vs;
    uint8_t attr = UIAttr(hi ? UIAttrFieldCurrent : UIAttrField);
    uint8_t normal = UIAttr(UIAttrNormal);
    switch (f->kind) {
    case UIFieldGroup: {
        if (f->width < 2) break;
        UIBuffer* buf = &vs->buffer;
        UIBufferFrame(buf, f->row, f->col, f->height, f->width, normal, UIGSingle);
        // UIBufferFrame is given only the buffer, so the window has to be told separately which
        // area changed.
        UIVScreenDirtyArea(vs, UIArea{f->row, f->col, f->height, f->width});
        const char* text = static_cast<const char*>(f->data);
        // Two cells less than the width keeps the title off both corners.
        if (text) UIVScreenText(vs, f->row, f->col + 1, normal, text, std::min<int>(int(std::strlen(text)), f->width - 2));
        break;
    }
    case UIFieldPrompt: {
        const char* text = static_cast<const char*>(f->data);
        std::vector<char> t(text ? text : "", (text ? text : "") + (text ? std::strlen(text) : 0));
        t.push_back(':');
        t.push_back(0);
        UIVScreenText(vs, f->row, f->col, normal, t.data(), f->width);
        break;
    }
    case UIFieldStatic: UIVScreenText(vs, f->row, f->col, normal, static_cast<const char*>(f->data), f->width); break;
    case UIFieldButton: {
        UIButton* b = static_cast<UIButton*>(f->data);
        // UIDialogButtons finds the focused button by this flag, so a button losing the focus must
        // be drawn once with hi false.
        if (hi) b->flags |= UIButtonCurrent;
        else b->flags &= uint16_t(~UIButtonCurrent);
        UIButtonDraw(vs, f);
        break;
    }
    case UIFieldEdit:
    case UIFieldHidden: {
        // An open edit line may be scrolled and holds the newest text, so it redraws itself on
        // event 0 instead of being painted over from the record.
        if (d->edit && f == d->current) {
            UIEditLineEvent(0);
            break;
        }
        UIEditRecord* e = static_cast<UIEditRecord*>(f->data);
        // The record's length decides, not a terminating NUL, and at most 80 characters are drawn.
        int n = std::min({int(e->length), 80, int(f->width)});
        UIVScreenFill(vs, f->row, f->col, 1, f->width, attr, ' ');
        for (int i = 0; i < n; ++i)
            UIVScreenPutCell(vs, f->row, f->col + i, attr, f->kind == UIFieldHidden ? '*' : uint8_t(e->text[i]));
        break;
    }
    case UIFieldList:
    case UIFieldMultiLine: {
        UIList* list = ListOfField(f);
        // The box is a window of its own in screen co-ordinates and is opened by the first draw.
        // Later draws leave it alone; BeginField and EndField change its colour.
        if (!list->box) OpenListBox(f, list, vs->area.row + f->row, vs->area.col + f->col);
        break;
    }
    case UIFieldDropDown: {
        UIList* list = ListOfField(f);
        UIVScreenPutCell(vs, f->row, f->col + f->width, UIAttr(UIAttrGadget), uiGraphics[UIGDownArrow]);
        char text[256];
        ItemText(list, list->choice, text, sizeof text);
        UIVScreenText(vs, f->row, f->col, attr, text, f->width);
        break;
    }
    case UIFieldCombo: {
        UICombo* c = static_cast<UICombo*>(f->data);
        if (!c->list.box) UIVScreenPutCell(vs, f->row, f->col + f->width + 1, UIAttr(UIAttrGadget), uiGraphics[UIGDownArrow]);
        if (d->edit && f == d->current) UIEditLineEvent(0);
        else {
            int n = std::min({int(c->edit.length), 80, int(f->width)});
            UIVScreenFill(vs, f->row, f->col, 1, f->width, attr, ' ');
            for (int i = 0; i < n; ++i) UIVScreenPutCell(vs, f->row, f->col + i, attr, uint8_t(c->edit.text[i]));
        }
        // The same place as in OpenDropDown, but without moving above the field when the room
        // below is short.
        if (c->always && !c->list.box) OpenListBox(f, &c->list, vs->area.row + f->row + 2, vs->area.col + f->col + 1);
        break;
    }
    case UIFieldCheck:
    case UIFieldRadio: {
        bool check = f->kind == UIFieldCheck;
        uint8_t a = UIAttr(hi ? UIAttrFieldCurrent : UIAttrNormal);
        uint8_t hot_attr = hi ? a : UIAttr(UIAttrHotKey);
        const char* label;
        bool on;
        if (check) {
            UICheck* c = static_cast<UICheck*>(f->data);
            // The same rule as in ToggleCheck: checked means different from the reference.
            on = c->value != c->reference;
            label = c->label;
        } else {
            UIRadio* r = static_cast<UIRadio*>(f->data);
            on = r->group->value == r->value;
            label = r->label;
        }
        // The four graphics from g on are the left edge, the right edge, the "on" mark and the
        // "off" mark.
        int g = check ? UIGCheckLeft : UIGRadioLeft;
        UIVScreenPutCell(vs, f->row, f->col, a, uiGraphics[g]);
        UIVScreenPutCell(vs, f->row, f->col + 1, a, on ? uiGraphics[g + 2] : uiGraphics[g + 3]);
        UIVScreenPutCell(vs, f->row, f->col + 2, a, uiGraphics[g + 1]);
        UIVScreenPutCell(vs, f->row, f->col + 3, a, ' ');
        uint8_t hot = UIDrawHotText(vs, f->row, f->col + 4, 76, label, a, hot_attr);
        if (check) static_cast<UICheck*>(f->data)->hot = hot;
        else static_cast<UIRadio*>(f->data)->hot = hot;
        break;
    }
    default: break;
    }
}

void UIDialogSetCurrField(UIDialog* d, UIField* f) {
    if (f == d->current) return;
    d->previous = d->current;
    // EndField works on d->current, so it runs before the focus moves.
    if (EndField(d)) d->flags |= UIDialogChanged;
    UIField* old = d->current;
    d->current = f;
    // With d->current already moved and the edit line closed, the old field is drawn from its
    // record, which EndField has just updated.
    if (old) UIDialogDrawField(d, old, false);
    BeginField(d);
    UIDialogDrawField(d, f, true);
    if (uiGuiHooks.dialog_field_moved) uiGuiHooks.dialog_field_moved(d);
}

// List boxes are separate windows and don't follow the dialog by themselves. Those shown
// permanently are moved by the same distance; an open drop-down is closed instead.
void UIDialogMoveFieldList(UIField* f, int drow, int dcol) {
    UIList* list = ListOfField(f);
    if (!list || !list->box) return;
    bool shown = f->kind == UIFieldList || f->kind == UIFieldMultiLine || ComboAlways(f);
    if (!shown) {
        UIListBoxClose(list);
        return;
    }
    UIVScreen* vs = list->box->vs;
    UIVScreenMove(vs, vs->area.row + drow, vs->area.col + dcol);
    // Keeps the list in front of the dialog it belongs to.
    if (f->kind != UIFieldCombo) UIVScreenToFront(vs);
}

// Moves the dialog, or reopens it when the size differs. The answer is false if reopening fails,
// and the virtual screen is then closed.
bool UIDialogMove(UIDialog* d, UIArea a) {
    UIVScreen* vs = d->vs;
    int row = std::max<int>(a.row, 2), col = std::max<int>(a.col, 1);
    // Leaves a row for the lower frame: on 25 rows, a dialog 10 high asked to go to row 20 goes to
    // 14. This limit wins over the minimum of 2, so one 23 high ends up at row 1.
    if (row + vs->area.height >= uiData->height) row = uiData->height - vs->area.height - 1;
    if (col + vs->area.width >= uiData->width) col = uiData->width - vs->area.width - 1;
    // Taken before vs->area changes, because the list boxes need the distance actually moved.
    int dr = row - vs->area.row, dc = col - vs->area.col;
    if (a.height == vs->area.height && a.width == vs->area.width) {
        UIVScreenMove(vs, row, col);
    } else {
        UIVScreenClose(vs);
        vs->area = UIArea{uint8_t(row), uint8_t(col), a.height, a.width};
        if (!UIVScreenOpen(vs)) return false;
        // The reopened screen starts with a new buffer, so the fields have to be drawn into it
        // again.
        for (UIField* f = d->fields; f->kind != UIFieldEnd; ++f) UIDialogDrawField(d, f, f == d->current);
    }
    for (UIField* f = d->fields; f->kind != UIFieldEnd; ++f) UIDialogMoveFieldList(f, dr, dc);
    return true;
}

// Turns keys and mouse actions into the event of a button. It answers 0 for a mouse action that
// was used up and e itself when no button is concerned.
int UIDialogButtons(UIVScreen* vs, UIField* fields, int e) {
    // Disabled buttons are not found, and the shadow row below a button doesn't count as part of
    // it.
    auto button_at = [&](int r, int c) -> UIField* {
        for (UIField* f = fields; f->kind != UIFieldEnd; ++f)
            if (f->kind == UIFieldButton && !(static_cast<UIButton*>(f->data)->flags & UIButtonDisabled) &&
                r == f->row && c >= f->col && c < f->col + f->width)
                return f;
        return nullptr;
    };
    UIField* current = nullptr;
    for (UIField* f = fields; f->kind != UIFieldEnd; ++f)
        if (f->kind == UIFieldButton && (static_cast<UIButton*>(f->data)->flags & UIButtonCurrent)) current = f;
    // A focused button takes Enter before the default button does. Without either, Enter is
    // returned as it came.
    if ((e == ' ' || e == UIEventEnter) && current) return static_cast<UIButton*>(current->data)->event;
    if (e == UIEventEnter) {
        UIField* def = DefaultButton(fields);
        return def ? static_cast<UIButton*>(def->data)->event : e;
    }
    int r, c;
    UIGetMousePosition(vs, &r, &c);
    UIField* under = button_at(r, c);
    auto look = [&](UIField* f, bool held) {
        UIButton* b = static_cast<UIButton*>(f->data);
        bool was = b->flags & UIButtonHeld;
        if (held) b->flags |= UIButtonHeld;
        else b->flags &= uint16_t(~UIButtonHeld);
        // Drags arrive often; redrawing only on a change of state avoids needless work.
        if (was != held) UIButtonDraw(vs, f);
    };
    if ((e == UIEventLeftPress || e == UIEventLeftDouble) && under) {
        // Pressing only arms the button. Its event comes with the release, so the user can still
        // slide off to cancel.
        g_button_press.field = under;
        look(under, true);
        return 0;
    }
    if (e == UIEventLeftDrag && g_button_press.field) {
        // The button looks held only while the mouse is over it, showing whether a release now
        // would count.
        look(g_button_press.field, under == g_button_press.field);
        return 0;
    }
    if (e == UIEventLeftRelease && g_button_press.field) {
        UIField* f = g_button_press.field;
        g_button_press.field = nullptr;
        look(f, false);
        if (under == f) return static_cast<UIButton*>(f->data)->event;
        return 0;
    }
    return e;
}

// Returns the first event that the caller's event lists accept. The dialog stays open and can be
// processed again.
int UIDialogProcessEvent(UIDialog* d) {
    BeginField(d);
    UIField* def = DefaultButton(d->fields);
    for (;;) {
        UIField* f = d->current;
        bool edit = f && EditOfField(f);
        bool list = f && ListOfField(f);
        // The field's own lists are in force only while waiting and are popped in reverse order,
        // so UIEventAccepted below judges by the caller's lists.
        if (edit) UIEditLinePushLists();
        if (list) UIListBoxPushLists();
        UIPushEventList(kDialogList);
        int e = UIGetEvent(d->vs);
        if (uiGuiHooks.dialog_search) e = uiGuiHooks.dialog_search(d, e);
        UIPopEventList();
        if (list) UIListBoxPopLists();
        if (edit) UIEditLinePopLists();
        if (e == 0) continue;

        int mr, mc;
        UIGetMousePosition(d->vs, &mr, &mc);
        // Dragging the dialog by its title.
        if (e == UIEventLeftPress && mr == -1) {
            // Rows count from the inside of the dialog, so -1 is the frame row that carries the
            // title.
            d->flags |= UIDialogDragging;
            UIMouseCell(&d->drag_row, &d->drag_col);
            e = 0;
        } else if (d->flags & UIDialogDragging) {
            if (e == UIEventLeftDrag) {
                int r, c;
                UIMouseCell(&r, &c);
                UIArea a = d->vs->area;
                // Adds the distance since the last drag event: row 8 with the mouse going from 7
                // to 9 gives 10. The limit of 0 is needed because a negative row would wrap in
                // uint8_t.
                a.row = uint8_t(std::max(0, a.row + r - d->drag_row));
                a.col = uint8_t(std::max(0, a.col + c - d->drag_col));
                UIDialogMove(d, a);
                d->drag_row = r;
                d->drag_col = c;
                e = 0;
            } else if (e == UIEventLeftRelease) {
                d->flags &= uint8_t(~UIDialogDragging);
                e = 0;
            }
        }
        // Navigation between fields.
        if (e != 0 && d->first_focus && d->current) {
            UIField* cur = d->current;
            if (e == UIEventTab || e == UIEventShiftTab) {
                UIField* next = NextFocus(d, cur, e == UIEventTab ? 1 : -1);
                if (next) UIDialogSetCurrField(d, next);
                e = 0;
            } else if (cur->kind == UIFieldRadio && (e == UIEventRight || e == UIEventDown || e == UIEventUp || e == UIEventLeft)) {
                // Arrow keys step to the neighbour in the array without wrapping, so the members
                // of a group must be adjacent. At the last field cur + 1 is the end entry, which
                // fails the kind test below.
                UIField* other = (e == UIEventRight || e == UIEventDown) ? cur + 1 : (cur == d->fields ? nullptr : cur - 1);
                e = 0;
                if (other && other->kind == UIFieldRadio &&
                    static_cast<UIRadio*>(other->data)->group == static_cast<UIRadio*>(cur->data)->group) {
                    // The focus moves first because CheckRadio draws the new choice as the current
                    // field.
                    UIDialogSetCurrField(d, other);
                    CheckRadio(d, other);
                    e = UIEventFieldChanged;
                }
            } else if (e == UIEventLeftPress || e == UIEventLeftDouble) {
                UIField* hit = FieldAt(d, mr, mc);
                // The press is kept after the focus moves, so one click both selects and toggles a
                // check box. Clicking a button leaves the focus where it is. A press on no field
                // is dropped for a check box, which would otherwise toggle.
                if (hit && hit->kind != UIFieldButton) UIDialogSetCurrField(d, hit);
                else if (!hit && cur->kind == UIFieldCheck) e = 0;
            }
        }
        // The current field.
        if (e != 0 && d->current && d->current->kind != UIFieldButton) {
            int mouse_on_button = (e >= UIEventLeftPress && e <= UIEventLeftRelease) ? 1 : 0;
            // While a button is held down, mouse events bypass the current field so that
            // UIDialogButtons sees the drag and the release.
            if (!(mouse_on_button && g_button_press.field)) e = FieldEvent(d, e);
        }
        // Hot keys.
        if (e != 0) {
            // Letters get here only if the current field handed them back. The first field with a
            // matching hot letter wins, and both sides compare in lower case.
            int letter = 0;
            if (e >= UIEventAltQ && e <= UIEventAltM) letter = UIMenuAltLetter(e);
            else if (e <= UIEventLastCharacter && text::IsAsciiLetter(e)) letter = text::AsciiLower(e);
            if (letter) {
                for (UIField* h = d->fields; h->kind != UIFieldEnd; ++h) {
                    if (HotOf(h) != letter) continue;
                    UIDialogSetCurrField(d, h);
                    // The button's event is produced at once, without the held look and without
                    // waiting for a release.
                    if (h->kind == UIFieldButton) e = static_cast<UIButton*>(h->data)->event;
                    else if (h->kind == UIFieldCheck) { ToggleCheck(d, h); e = UIEventFieldChanged; }
                    else if (h->kind == UIFieldRadio) { CheckRadio(d, h); e = UIEventFieldChanged; }
                    else e = 0;
                    break;
                }
            }
        }
        // Push buttons.
        if (e != 0) e = UIDialogButtons(d->vs, d->fields, e);
        if (def && e == static_cast<UIButton*>(def->data)->event) {
            // Closing the edit line brings the record's text and length up to date before the
            // caller acts on the default button. Reopening it keeps the dialog usable if the
            // caller goes on.
            if (EndField(d)) d->flags |= UIDialogChanged;
            BeginField(d);
        }
        d->index = uint16_t(d->current ? d->current - d->fields : 0);
        if (e != 0 && UIEventAccepted(e)) return e;
    }
}

void UIDialogClose(UIDialog* d) {
    if (!d) return;
    // Returns the edited text to its record while the edit line and the virtual screen still
    // exist. The list boxes are closed next, then the dialog itself.
    EndField(d);
    for (UIField* f = d->fields; f && f->kind != UIFieldEnd; ++f)
        if (UIList* list = ListOfField(f)) UIListBoxClose(list);
    UIVScreenClose(d->vs);
    std::free(d->title);
    // The dialog must have been allocated as in UIDialogCreate. The fields and their records stay
    // with the caller.
    std::free(d);
}

void UIMessageBox(const char* title, const char* message) {
    const char* texts[] = {message, nullptr};
    UITextLine lines[kMaxLines];
    // Breaks at the same width as UIDialogCreate, so the count matches the rows the message will
    // take. A null message counts as none.
    int count = UIBreakText(message ? message : "", uiData->width - 2, lines, kMaxLines);
    // The message takes the text lines; the OK button sits below them,
    // centred, and Enter is the only way out.
    static char ok_text[] = "OK";
    // One line of text gives a dialog 6 rows high: text in row 1, button in row 3, its shadow in
    // row 4.
    UIButton ok{ok_text, UIEventEnter, int16_t(count + 2), 0, 11, UIButtonDefault};
    UIField fields[] = {
        {uint8_t(count + 1), 4, 1, 0, UIFieldStatic, const_cast<char*>("")},
        {0, 0, 0, 0, UIFieldButton, &ok},
        {0, 0, 0, 0, UIFieldEnd, nullptr},
    };
    UIPushEventList(nullptr);
    UIPushEventList(kMessageList);
    UIDialog* d = UIDialogCreate(title, fields, 4, 50, texts);
    if (d) {
        // The width is known only once the dialog exists, so the button was first drawn at column
        // 0. It is laid out again, its two rows are wiped and it is drawn in the middle: column 19
        // for a width of 50.
        ok.col = int16_t((d->vs->area.width - 11) / 2);
        UIButtonLayout(d->vs, fields);
        UIVScreenFill(d->vs, count + 2, 0, 2, d->vs->area.width, UIAttr(UIAttrNormal), ' ');
        // Drawn as not current, so Space doesn't press it; Enter still finds it as the default
        // button.
        UIDialogDrawField(d, &fields[1], false);
        while (UIDialogProcessEvent(d) != UIEventEnter) {}
        UIDialogClose(d);
    }
    // Both lists are popped even when the dialog could not be created, which keeps the stack
    // balanced.
    UIPopEventList();
    UIPopEventList();
}
