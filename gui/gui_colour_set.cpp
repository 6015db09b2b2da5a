// Colour sets: nine pairs that fill the ui attribute slots dialogs draw
// with, switched on when a dialog opens and back when it closes.
#include "gui/gui_colour_set.h"

#include <cstring>

#include "gui/gui_paint.h"

namespace {

// The ui attribute slot each pair of a set fills, in the set's order.
constexpr uint8_t kSetSlots[kGUIColourSetPairs] = {7, 29, 5, 27, 28, 12, 6, 31, 21};
constexpr GUIColourSet kUsualSet = {{{7, 1}, {1, 3}, {0, 1}, {7, 1}, {7, 1}, {1, 7}, {15, 7}, {1, 3}, {15, 3}}};

GUIColourSet set_in_use = kUsualSet;
GUIColourPair background{GUIWhite, GUIBlue};
bool ui_colours_active = false;
// What the slots held before a dialog's colours replaced them: the windows
// (their scroll bars, the rows nothing covers) draw with them again after.
uint8_t slots_before[kGUIColourSetPairs];

// Colours hold the attribute of each pair; the pair is read back from it.
GUIColourPair PairOfAttr(uint8_t attr) {
    return GUIColourPair{static_cast<uint8_t>(attr & 0x0F), static_cast<uint8_t>(attr >> 4)};
}

}  // namespace

void GUIDefaultColourSet(GUIColourSet *set) {
    if (set != nullptr) *set = kUsualSet;
}

void GUISetUIColourSet(const GUIColourSet &set) {
    set_in_use = set;
    GUIRestoreBackground();
}

// The background shows at once, not only once a dialog has come and gone.
void GUISetBackgroundColour(GUIColourPair pair) {
    background = pair;
    if (!ui_colours_active && uiData->attrs != nullptr) uiData->attrs[UIAttrNormal] = GUIPairAttr(background.fore, background.back);
}

void GUIInitUIColours() {
    if (ui_colours_active) return;
    for (int i = 0; i < kGUIColourSetPairs; ++i) {
        slots_before[i] = uiData->attrs[kSetSlots[i]];
        uiData->attrs[kSetSlots[i]] = GUIPairAttr(set_in_use.pairs[i].fore, set_in_use.pairs[i].back);
    }
    ui_colours_active = true;
}

void GUIRestoreBackground() {
    if (ui_colours_active)
        for (int i = 0; i < kGUIColourSetPairs; ++i) uiData->attrs[kSetSlots[i]] = slots_before[i];
    uiData->attrs[UIAttrNormal] = GUIPairAttr(background.fore, background.back);
    ui_colours_active = false;
}

bool GUIUIColoursActive() { return ui_colours_active; }

bool GUIColourPairGet(const GUIWindow *w, int index, GUIColourPair *pair) {
    if (w == nullptr || index < 0 || index >= w->colourCount || pair == nullptr) return false;
    *pair = PairOfAttr(w->colours[index]);
    return true;
}

bool GUIColourPairSet(GUIWindow *w, int index, GUIColourPair pair) {
    if (w == nullptr || index < 0 || index >= w->colourCount) return false;
    w->colours[index] = GUIPairAttr(pair.fore, pair.back);
    return true;
}

int GUIColourCount(const GUIWindow *w) { return w != nullptr ? w->colourCount : 0; }

GUIColourPair *GUIColoursCopy(const GUIWindow *w) {
    if (w == nullptr || w->colourCount == 0) return nullptr;
    GUIColourPair *pairs = new GUIColourPair[w->colourCount];
    for (int i = 0; i < w->colourCount; ++i) pairs[i] = PairOfAttr(w->colours[i]);
    return pairs;
}

void GUIColoursReplace(GUIWindow *w, int count, const GUIColourPair *pairs) {
    if (w == nullptr || count <= 0 || pairs == nullptr) return;
    uint8_t *attrs = new uint8_t[static_cast<size_t>(count)];
    for (int i = 0; i < count; ++i) attrs[i] = GUIPairAttr(pairs[i].fore, pairs[i].back);
    delete[] w->colours;
    w->colours = attrs;
    w->colourCount = static_cast<uint16_t>(count);
    w->state |= GUIStateTitle | GUIStateFrame | GUIStateHBar | GUIStateVBar;
    GUIMarkAllDirty(w);
}
