// Push buttons and the small layout helpers of dialogs.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dig/ascii_case.h"
#include "ui/ui_controls.h"
#include "ui/ui_dialog.h"
#include "ui/ui_menu.h"

// A "&" is skipped and the character after it is counted, so "a&&b" gives 3. A single "&" at the
// end adds nothing, and a null text gives 0.
int UIHotTextLength(const char* text) {
    int n = 0;
    bool mark = false;
    for (const char* p = text; p && *p; ++p) {
        if (*p == '&' && !mark) {
            mark = true;
            continue;
        }
        mark = false;
        ++n;
    }
    return n;
}

// The first marked character takes hot_attr and becomes the result; letters marked later are drawn
// in attr. A mark that lies past max is not reached, and the result is then 0.
uint8_t UIDrawHotText(UIVScreen* vs, int row, int col, int max, const char* text, uint8_t attr, uint8_t hot_attr) {
    uint8_t hot = 0;
    bool mark = false;
    int n = 0;
    for (const char* p = text; p && *p && n < max; ++p) {
        if (*p == '&' && !mark) {
            mark = true;
            continue;
        }
        bool is_hot = mark && !hot;
        if (is_hot) hot = uint8_t(text::AsciiLower(uint8_t(*p)));
        UIVScreenPutCell(vs, row, col + n++, is_hot ? hot_attr : attr, uint8_t(*p));
        mark = false;
    }
    return hot;
}

// Positions come from the UIButton records and are written into the fields, so a change to a
// record takes effect when this runs again before the next draw.
void UIButtonLayout(UIVScreen* vs, UIField* fields) {
    for (UIField* f = fields; f->kind != UIFieldEnd; ++f) {
        if (f->kind != UIFieldButton) continue;
        UIButton* b = static_cast<UIButton*>(f->data);
        int w = b->width > 0 ? b->width : std::max(UIHotTextLength(b->text) + 1, 9);
        // Row -1 in a screen 10 rows high gives 8, which leaves row 9 for the shadow. Column -1 in
        // a width of 40 with a 9-cell button gives 30.
        int row = b->row >= 0 ? b->row : vs->area.height + b->row - 1;
        int col = b->col >= 0 ? b->col : vs->area.width + b->col - w;
        f->row = uint8_t(std::max(row, 0));
        f->col = uint8_t(std::max(col, 0));
        f->width = uint8_t(w);
        f->height = 2;
        if (b->event == 269) b->flags |= UIButtonDefault;
    }
}

void UIButtonDraw(UIVScreen* vs, UIField* f) {
    UIButton* b = static_cast<UIButton*>(f->data);
    int text_attr, hot_attr;
    // The states are tried in order: disabled wins over current, and current over default.
    if (b->flags & UIButtonDisabled) text_attr = hot_attr = UIAttrNormal;
    else if (b->flags & UIButtonCurrent) { text_attr = UIAttrButtonCurrent; hot_attr = UIAttrButtonHotCurrent; }
    else if (b->flags & UIButtonDefault) text_attr = hot_attr = UIAttrButtonDefault;
    else { text_attr = UIAttrButtonText; hot_attr = UIAttrButtonDefault; }
    int w = f->width, len = UIHotTextLength(b->text);
    UIVScreenFill(vs, f->row, f->col, 1, w - 1, UIAttr(text_attr), ' ');
    // The face is w - 1 cells wide because the last column belongs to the shadow: with w = 9 and
    // "OK" the text starts (8 - 2) / 2 = 3 cells in.
    int col = f->col + std::max(0, (w - 1 - len) / 2);
    uint8_t hot = UIDrawHotText(vs, f->row, col, w - 1, b->text, UIAttr(text_attr), UIAttr(hot_attr));
    // The low byte of flags holds the hot letter, which the dialog's hot-key search reads, so a
    // button must be drawn before its letter works.
    b->flags = uint16_t((b->flags & 0xFF00) | hot);
    if (f->height < 2) return;
    bool flat = b->flags & (UIButtonHeld | UIButtonDisabled);
    uint8_t shadow = UIAttr(flat ? UIAttrNormal : UIAttrButtonShadow);
    UIVScreenPutCell(vs, f->row, f->col + w - 1, shadow, flat ? 0 : uiGraphics[UIGShade + 2]);
    UIVScreenPutCell(vs, f->row + 1, f->col, shadow, flat ? 0 : ' ');
    UIVScreenFill(vs, f->row + 1, f->col + 1, 1, w - 1, shadow, flat ? 0 : uiGraphics[UIGShade + 0]);
}

void UIButtonsDraw(UIVScreen* vs, UIField* fields) {
    for (UIField* f = fields; f->kind != UIFieldEnd; ++f)
        if (f->kind == UIFieldButton) UIButtonDraw(vs, f);
}

UIArea UIAreaBelowMenuBar(int margin) {
    int top = UIMenuBarRows() + margin;
    int h = std::max(0, uiData->height - top - margin), w = std::max(0, uiData->width - 2 * margin);
    return UIArea{uint8_t(top), uint8_t(margin), uint8_t(h), uint8_t(w)};
}

UIArea UIAreaCentred(int height, int width, UIArea in) {
    // Cutting the size to the outer area first keeps both differences from going negative. A 6x50
    // area in {1, 1, 23, 78} lands at row 9, column 15.
    height = std::min<int>(height, in.height);
    width = std::min<int>(width, in.width);
    return UIArea{uint8_t(in.row + (in.height - height) / 2), uint8_t(in.col + (in.width - width) / 2), uint8_t(height),
                  uint8_t(width)};
}

// Whatever vs held is overwritten, so it must not be open. The title pointer is stored, not
// copied.
UIVScreen* UIOpenFramedPopup(UIVScreen* vs, const char* title, UIArea inside, bool single_frame) {
    *vs = UIVScreen{};
    vs->title = title;
    vs->area = inside;
    vs->flags = uint16_t(UIVPopup | (single_frame ? UIVSingleFrame : 0));
    return UIVScreenOpen(vs);
}

void UITextCentred(UIVScreen* vs, int row, uint8_t attr, const char* text) {
    int len = std::min<int>(int(std::strlen(text)), vs->area.width);
    UIVScreenText(vs, row, (vs->area.width - len) / 2, attr, text, len);
}

bool UIButtonFromControl(const char* text, uint16_t control_id, bool is_default, UIField* f) {
    constexpr uint16_t kControlEventBase = 1124;
    UIButton* b = static_cast<UIButton*>(std::calloc(1, sizeof(UIButton)));
    if (!b) return false;
    char* copy = nullptr;
    // On failure f is left untouched and nothing stays allocated. On success the field's data is a
    // record to be released with UIFreeRecord.
    if (!UIStringDup(text ? text : "", &copy)) {
        std::free(b);
        return false;
    }
    b->text = copy;
    b->event = uint16_t(control_id + kControlEventBase);
    b->row = f->row;
    b->col = f->col;
    b->width = f->width;
    b->flags = is_default ? UIButtonDefault : 0;
    f->kind = UIFieldButton;
    f->data = b;
    return true;
}
