// The menu bar across the top rows and the popup menus that drop from it,
// cascade from items or appear anywhere. Menus draw straight into the screen
// buffer behind a placeholder window in the screen list.
#pragma once
#include <cstdint>

#include "ui/ui_screen.h"

enum UIMenuFlags : uint8_t { UIMenuGrey = 0x01, UIMenuChecked = 0x02, UIMenuSeparator = 0x04 };

// An array of items ends with an item whose name is null and which is not a
// separator. A TAB in a name starts the accelerator text.
struct UIMenuItem {
    const char* name;
    uint16_t id;
    uint8_t hot;  // index of the hot-key letter in the name
    uint8_t flags;
    UIMenuItem* submenu;
};

enum UIMenuBarStateA : uint8_t {
    UIBarActive = 0x02, UIBarTracking = 0x04, UIBarScroll = 0x10, UIBarCaps = 0x20, UIBarNum = 0x40,
    UIBarAltAlone = 0x80,
};
enum UIMenuBarStateB : uint8_t {
    UIBarMouseMoved = 0x01, UIBarIgnoreAlt = 0x02, UIBarDropDown = 0x04, UIBarDisabled = 0x08,
};

struct UIMenuBar {
    UIMenuItem* items;
    uint16_t last;
    uint8_t state_a, state_b;
    uint8_t current;  // 1-based, 0 none
};

// The box of a title and its popup.
struct UIMenuBox {
    uint8_t row, col, height, width;
    uint8_t title_col, title_len, label_width;
    uint8_t flags;  // 0x01 accelerators, 0x02 check marks, 0x04 submenus
};

constexpr int kUIMenuTitlesMax = 15;
extern int uiMenuTitleSpacing;
extern const char* uiAltLetters;  // 35 letters for scan codes 10h-32h

UIMenuBar* UIMenuBarInstall(UIMenuBar* bar);
void UIMenuBarRemove();
void UIMenuBarLayout();
// After the screen changed size: the titles are laid out for its width.
void UIMenuBarFitScreen();
void UIMenuBarDrawTitles();
void UIMenuBarDrawTitle(int index, bool highlighted);
int UIMenuBarRows();
bool UIMenuBarInstalled();
void UIMenuBarSetDisabled(bool disabled);
bool UIMenuBarDisabled();
bool UIMenuBarCurrentItem(UIMenuItem* item);
int UIMenuBarGetEvent(UIVScreen* vs);
const UIMenuBox* UIMenuBarTitleBox(int index);  // 0-based

int UIPopupMenuRun(UIMenuItem* items, UIMenuBox* box, bool left_mouse, bool right_mouse, int initial_id,
                   const UIArea* outer, const UIArea* parent, bool return_on_left);
bool UIPopupMenuBox(UIMenuItem* items, UIMenuBox* box, int row, int col, UIArea limit, const UIArea* parent);
int UIMenuAltLetter(int code);
