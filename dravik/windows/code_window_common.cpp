// Shared parts of the source and assembly windows.
#include "dravik/windows/code_window_common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dravik/engine/exec_eval.h"
#include "dravik/h/brk_points.h"
#include "dravik/h/expr_stack.h"
#include "dravik/h/literals.h"
#include "dravik/h/prs_parse.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/assembly_window.h"
#include "dravik/windows/source_window.h"
#include "dravik/windows/window_classes.h"
#include "gui/gui.h"

namespace {

// Collects what the source and assembly windows share: margin glyphs, the colour of the execution
// row, window flags, popup menus, and actions on selected or prompted text. The glyph functions
// take a switch that picks which of the two window kinds is asked about. The menu functions treat
// a popup as a tree and descend into its children. Text helpers turn away empty input before it
// reaches the evaluator. The one piece of state is a flag common to all windows, set and read
// through a pair of functions.
bool g_assembly_made_current = false;
// The colour index of the execution row, when the windows' colour set has it.
constexpr uint8_t kExecutionRowColour = 16;

}  // namespace

// The character build shows a glyph as its text, so the margin is drawn as
// plain text of the hot-spot width.
void SetCodeGlyphPiece(int glyph, AUIPiece *piece) {
    // The hot-spot piece is set up first and then overridden; a glyph without a text stays a hot
    // spot.
    SetHotSpotPiece(glyph, piece);
    if (const char *text = HotSpotText(glyph)) {
        piece->text = text;
        piece->flags &= static_cast<uint16_t>(~AUIPieceHotSpot);
    }
}

bool CodeLineGlyph(AUIWindow *w, AUIPiece *piece, DipModHandle module, bool source) {
    return source ? SourceGlyphForModule(w, piece, module) : AsmGlyphForModule(w, piece, module);
}

// The caller keeps the returned state and passes it as old next time, so the piece is repainted
// just when the state flips. The null piece asks for the state without drawing.
bool UpdateCodeLineGlyph(AUIWindow *w, int row, bool old, DipModHandle module, bool source, int piece) {
    bool now = CodeLineGlyph(w, nullptr, module, source);
    if (now != old) AUIWndDirtyPiece(w, row, piece);
    return now;
}

int CodeGlyphWidth() { return HotSpotWidth(); }

uint8_t ExecutionColour(AUIWindow *w) {
    // Index 16 needs at least 17 colours; a window with 16 or fewer, or with no GUI window, uses
    // the current-row colour.
    return w->gui != nullptr && w->gui->colourCount > kExecutionRowColour ? kExecutionRowColour : kAUICurrentColour;
}

void SetCodeWindowFlags(AUIWindow *w) {
    w->flags[0] |= AUIF1PressSelects | AUIF1SelectionAsIs | AUIF1RightSelects;
    w->flags[1] |= AUIF2Columns;
    w->flags[1] &= static_cast<uint8_t>(~AUIF2CurrentColour);
}

void SetAssemblyMadeCurrent(bool on) { g_assembly_made_current = on; }
bool AssemblyMadeCurrent() { return g_assembly_made_current; }

GUIMenuItem *LoadCodePopup(uint16_t resource, uint16_t *count) {
    GUIMenuItem *items = nullptr;
    int n = 0;
    *count = 0;
    if (!GUIMenuFromResource(resource, &items, &n)) return nullptr;
    struct Hints {
        // An item's id doubles as the id of its hint string. Existing hints are kept, and an item
        // without a string stays as it was.
        static void Fill(GUIMenuItem *list, int count) {
            for (int i = 0; i < count; ++i) {
                if (list[i].id != 0 && (list[i].hint == nullptr || list[i].hint[0] == '\0'))
                    if (char *hint = GUILoadStringCopy(list[i].id)) list[i].hint = hint;
                Fill(list[i].children, list[i].childCount);
            }
        }
    };
    Hints::Fill(items, n);
    *count = static_cast<uint16_t>(n);
    return items;
}

void EnableAllPopupItems(GUIMenuItem *items, uint16_t count, bool enable) {
    for (uint16_t i = 0; i < count; ++i) {
        // Separators keep their style; a submenu's own item is changed along with its children.
        if (items[i].style & GUIMenuSeparator) continue;
        if (enable) items[i].style &= static_cast<uint16_t>(~GUIMenuGreyed);
        else items[i].style |= GUIMenuGreyed;
        EnableAllPopupItems(items[i].children, items[i].childCount, enable);
    }
}

// Searches depth first and returns the first match. The pointer leads into the given menu, so
// changes through it act on that menu.
GUIMenuItem *FindPopupItem(GUIMenuItem *items, uint16_t count, uint16_t id) {
    for (uint16_t i = 0; i < count; ++i) {
        if (items[i].id == id) return &items[i];
        if (GUIMenuItem *found = FindPopupItem(items[i].children, items[i].childCount, id)) return found;
    }
    return nullptr;
}

void EnablePopupItem(GUIMenuItem *items, uint16_t count, uint16_t id, bool enable) {
    GUIMenuItem *item = FindPopupItem(items, count, id);
    // An id that the menu does not have is ignored.
    if (item == nullptr) return;
    if (enable) item->style &= static_cast<uint16_t>(~GUIMenuGreyed);
    else item->style |= GUIMenuGreyed;
}

bool CodeTextEvaluates(const char *text) {
    if (text == nullptr || text[0] == '\0' || !TryEvalText(text)) return false;
    // A successful evaluation leaves its value on the expression stack; it must be popped, or each
    // test would leave one more entry behind.
    PopEntry();
    return true;
}

// (The value stays on the expression stack for the inspection to classify.)
void InspectSelectedText(const char *text) {
    if (text[0] != '\0') InspectText(text);
}

void BreakAtSelectedText(const char *text) {
    if (text[0] != '\0') BreakOnExpression(true, text);
}

// Returns 0 when no usable line number was entered, so callers must not treat 0 as a line.
int PromptForLineNumber(int default_line) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d", default_line);
    Ui().PromptForText(Literal(LiteralId::EnterNewLineNumber), buffer, sizeof buffer);
    if (buffer[0] == '\0') return 0;
    long line = std::strtol(buffer, nullptr, 10);
    // The range is checked before narrowing, as long may be wider than int. Where long has 32
    // bits, strtol stops at 0x7FFFFFFF on overflow, and the strict comparison turns that away as
    // well. Text such as "12abc" still gives 12.
    return line > 0 && line < 0x7FFFFFFF ? static_cast<int>(line) : 0;
}

// On an empty answer this returns false and leaves the caller's address untouched.
bool PromptForCodeAddressText(AddressRecord *out) {
    char buffer[256] = {};
    Ui().PromptForText(Literal(LiteralId::EnterNewAddress), buffer, sizeof buffer);
    if (buffer[0] == '\0') return false;
    *out = EvalRunAddress(buffer, std::strlen(buffer), true);
    return true;
}
