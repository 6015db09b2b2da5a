// A list window's popup menu and the selected text its commands work on:
// the selection (or the cursor position) widened to whole words.
#include "aui/aui_popup.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "aui/aui_build.h"
#include "aui/aui_internal.h"
#include "aui/aui_menus.h"
#include "aui/aui_services.h"
#include "aui/aui_status.h"
#include "gui/gui_menu_ops.h"

namespace {

// Works out the text a popup's commands act on, then runs the popup. AUIWndPopup rebuilds the
// selected text, records the row and piece the menu is for, calls AUIPreparePopup, and then either
// takes a lone item directly or opens the menu. The recorded position is shared by the whole
// library and read through AUIPopupPosition. The copy, free and style functions handle the
// window's own item array, which a window must have before its popup can open.
const char *const kDefaultWordChars = "@_$";
AUIPosition popup_position{AUINoRow, AUINoPiece, 0};

// "@" stands for any letter or digit, "@@" for "@" itself.
bool IsWordChar(const char *word_chars, char c) {
    // With "@_$" the text "a_1" is one word, while "-" and "@" itself end a word; "@@" would add
    // the at sign.
    for (const char *p = word_chars; *p != '\0'; ++p) {
        if (*p == '@') {
            if (p[1] == '@') {
                if (c == '@') return true;
                // Steps over the second "@", which would otherwise be read as the sign for any
                // letter or digit.
                ++p;
                continue;
            }
            // isalnum is undefined for negative values, which a plain char may hold, hence the
            // cast.
            if (std::isalnum(static_cast<unsigned char>(c))) return true;
            continue;
        }
        if (*p == c) return true;
    }
    return false;
}

bool Before(const AUIPosition &a, const AUIPosition &b) {
    if (a.row != b.row) return a.row < b.row;
    if (a.piece != b.piece) return a.piece < b.piece;
    return a.column < b.column;
}

}  // namespace

const char *AUIWndSelectedText(AUIWindow *w) {
    // The string handed out by the previous call ends here, so callers must not keep it across
    // calls.
    AUIFree(w->selectedText);
    w->selectedText = nullptr;
    AUIPosition a = w->selStart, b = w->selEnd;
    if (a.row == AUINoRow || b.row == AUINoRow) {
        // Without a selection the cursor position stands in for one, but only in a window that has
        // a column cursor; otherwise the answer is an empty string, not null.
        if (w->current.row == AUINoRow || !(w->flags[1] & AUIF2Columns)) {
            w->selectedText = AUIStrDup("");
            return w->selectedText;
        }
        a = b = w->current;
    }
    // A drag upwards leaves the end before the start. Only the local copies are swapped; the
    // window keeps its ends as they were dragged.
    if (Before(b, a)) std::swap(a, b);
    const char *word_chars = w->wordChars != nullptr ? w->wordChars : kDefaultWordChars;
    AUIPiece p;
    // Taking the selection as it stands needs at least two different positions: a single point is
    // still widened to the word around it.
    bool as_is = (w->flags[0] & AUIF1SelectionAsIs) && (a.row != b.row || a.piece != b.piece || a.column != b.column);
    if (!as_is) {
        // In "set foo_bar" a cursor on column 6 moves the start back to 4 and the end on to 10,
        // giving "foo_bar". An end that is not on a word character stays where it is.
        if (AUIWndGetPieceAbs(w, a.row, a.piece, &p) && a.column < p.length && IsWordChar(word_chars, p.text[a.column]))
            while (a.column > 0 && IsWordChar(word_chars, p.text[a.column - 1])) --a.column;
        if (AUIWndGetPieceAbs(w, b.row, b.piece, &p) && b.column < p.length && IsWordChar(word_chars, p.text[b.column]))
            while (b.column + 1 < p.length && IsWordChar(word_chars, p.text[b.column + 1])) ++b.column;
        if (a.row != w->selStart.row || b.row != w->selEnd.row) AUIWndDirty(w);
    }
    std::string text;
    for (int row = a.row; row <= b.row; ++row) {
        for (int i = 0; AUIWndGetPieceAbs(w, row, i, &p); ++i) {
            AUIPosition start{row, i, 0}, end{row, i, p.length > 0 ? p.length - 1 : 0};
            // Pieces wholly outside the selection are passed over. The pieces between the two ends
            // are taken in full, the end pieces from or up to their column.
            if (Before(end, a) || Before(b, start)) continue;
            int first = (row == a.row && i == a.piece) ? a.column : 0;
            int last = (row == b.row && i == b.piece) ? b.column : p.length - 1;
            // Drawn pieces (bars, rules, connectors, glyphs) and empty
            // parts give no characters, and no blank either.
            if ((p.flags & kAUIPieceDrawn) || last < first || first >= p.length) continue;
            // One blank separates the parts, between rows as well as between pieces, so the result
            // has no line breaks of its own.
            if (!text.empty()) text += ' ';
            text.append(p.text + first, static_cast<size_t>(std::min<int>(last, p.length - 1) - first + 1));
        }
    }
    w->selectedText = AUIStrDup(text.c_str());
    return w->selectedText;
}

void AUIPopupPosition(int *row, int *piece) {
    *row = popup_position.row;
    *piece = popup_position.piece;
}

void AUIWndPopup(AUIWindow *w, int row, int piece, GUIPoint point) {
    if (!(w->flags[1] & AUIF2Popup) || w->popup == nullptr || w->popupCount == 0) return;
    AUIWndSelectedText(w);
    // The start of a selection comes first, then the row the caller gave, then the current piece.
    if (w->selStart.row != AUINoRow) popup_position = AUIPosition{w->selStart.row, w->selStart.piece, 0};
    else if (row != AUINoRow) popup_position = AUIPosition{row, piece, 0};
    else if (w->current.row != AUINoRow) popup_position = w->current;
    else popup_position = AUIPosition{AUINoRow, AUINoPiece, 0};
    AUIPreparePopup(w, popup_position.row, popup_position.piece);
    // Items and count are read after AUIPreparePopup, so changes it makes to the window's popup
    // are the ones shown.
    const GUIMenuItem *items = w->popup;
    int count = w->popupCount;
    // One item is not shown: it is taken at once, or rings when greyed.
    if (count == 1) {
        if (items[0].style & GUIMenuGreyed) {
            AUIRingBell();
            return;
        }
        if (items[0].childCount == 0 || items[0].children == nullptr) {
            w->info->menuItem(w, items[0].id, popup_position.row, popup_position.piece);
            return;
        }
        // A lone item with children is replaced by those children, so the user gets the submenu
        // directly.
        count = items[0].childCount;
        items = items[0].children;
    }
    AUIRestoreStatus();
    GUIMenuPopupAt(w->gui, point, count, items, GUIPopupLeftChooses | GUIPopupRightChooses, nullptr);
    popup_position = AUIPosition{AUINoRow, AUINoPiece, 0};
    // The command may have closed the window.
    if (AUIWindowValid(w)) AUIPreparePopup(w, AUINoRow, AUINoPiece);
}

void AUIWndPopupAtCurrent(AUIWindow *w) {
    AUIWndPopup(w, w->current.row, w->current.piece, AUIWndScreenPosition(w, w->current));
}

GUIMenuItem *AUIPopupCopy(const GUIMenuItem *items, int count) {
    if (items == nullptr || count <= 0) return nullptr;
    auto *copy = static_cast<GUIMenuItem *>(AUIAlloc(sizeof(GUIMenuItem) * static_cast<size_t>(count)));
    for (int i = 0; i < count; ++i) {
        copy[i] = items[i];
        // The struct copy above still points at the source's children. They are copied too, so
        // that freeing or changing this array leaves the source alone.
        copy[i].children = AUIPopupCopy(items[i].children, items[i].childCount);
    }
    return copy;
}

void AUIPopupFree(GUIMenuItem *items, int count) {
    // Children go first because they are reached through the array freed below. The count must be
    // the one the array was copied with.
    for (int i = 0; items != nullptr && i < count; ++i) AUIPopupFree(items[i].children, items[i].childCount);
    AUIFree(items);
}

bool AUIWndPopupSetStyle(AUIWindow *w, uint16_t id, uint16_t bits, bool on) {
    return AUIMenuSetStyleById(w->popup, w->popupCount, id, bits, on);
}

void AUIWndPopupSetStyleAll(AUIWindow *w, uint16_t bits, bool on) {
    AUIMenuSetStyleAll(w->popup, w->popupCount, bits, on);
}

bool AUIWndPopupCheck(AUIWindow *w, uint16_t id, bool check) { return AUIWndPopupSetStyle(w, id, GUIMenuChecked, check); }
bool AUIWndPopupEnable(AUIWindow *w, uint16_t id, bool enable) {
    // The style bit means greyed, so enabling clears it.
    return AUIWndPopupSetStyle(w, id, GUIMenuGreyed, !enable);
}
void AUIWndPopupEnableAll(AUIWindow *w) { AUIWndPopupSetStyleAll(w, GUIMenuGreyed, false); }
void AUIWndPopupGreyAll(AUIWindow *w) { AUIWndPopupSetStyleAll(w, GUIMenuGreyed, true); }
