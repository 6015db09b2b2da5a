// Values of machine types for the data windows, and their popups.
#include "dravik/windows/data_window_items.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "aui/aui_dialogs.h"
#include "dig/text_copy.h"
#include "dravik/engine/exec_eval.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_texts.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/scanner.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/window_popup.h"
#include "gui/gui.h"
#include "gui/gui_window.h"
#include "hosting/mad_manager.h"

namespace {

constexpr int kTextSize = 512;
constexpr unsigned kBitsPerByte = 8;

// The copy comes from new[] because SetPopupItem releases an item's old label with delete[]; n + 1
// bytes take the terminator along.
char *CopyLabel(const char *text) {
    size_t n = std::strlen(text);
    char *copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

}  // namespace

// A colour number is usable only below the window's colourCount, so 16 needs a window with at
// least 17 colours.
uint8_t HighlightColour(const AUIWindow *w) {
    return w != nullptr && w->gui != nullptr && w->gui->colourCount > kDataHighlightColour ? kDataHighlightColour
                                                                                        : kAUICurrentColour;
}

// Copies bit by bit because a field may start or end inside a byte. With bit_start 6 and bit_size
// 3, bits 6 and 7 of block[0] and bit 0 of block[1] become bits 0 to 2 of out[0]. Without a block
// the value stays zero.
void RegisterValue(const MadRegisterBlock *regs, const MadRegInfo *reg, uint8_t *out) {
    unsigned bits = std::min<unsigned>(reg->bit_size, kMostItemBytes * kBitsPerByte);
    // Rounds up to whole bytes, so a 9-bit register clears 2. Bytes of out past that keep their
    // old contents.
    std::memset(out, 0, (bits + kBitsPerByte - 1) / kBitsPerByte);
    const auto *block = reinterpret_cast<const uint8_t *>(regs);
    if (block == nullptr) return;
    for (unsigned i = 0; i < bits; ++i) {
        unsigned from = reg->bit_start + i;
        if ((block[from / kBitsPerByte] >> (from % kBitsPerByte)) & 1u)
            out[i / kBitsPerByte] = static_cast<uint8_t>(out[i / kBitsPerByte] | (1u << (i % kBitsPerByte)));
    }
}

// Part bytes count as whole ones: 12 bits give 2. Callers take 0 as a refusal, so they must test
// it before using it as a size or an index.
size_t MachineTypeBytes(MadTypeHandle type) {
    MadTypeInfoRecord info;
    MADTypeInfo(type, &info);
    size_t bytes = (info.bits + kBitsPerByte - 1) / kBitsPerByte;
    return bytes <= kMostItemBytes ? bytes : 0;
}

bool MachineValueText(MadTypeHandle type, uint16_t radix, const void *value, char *buffer, size_t size) {
    if (size == 0) return false;
    char text[kTextSize + 1];
    // Goes in as the room in text and comes back as the length of the result.
    uint16_t length = kTextSize;
    // In the value's own radix the number needs no prefix.
    uint8_t old = SetCurrentRadix(static_cast<uint8_t>(radix));
    MadStatus status = MADTypeHandleToString(radix, type, value, &length, text);
    // Restored before the status is looked at, so a failed conversion does not leave the debugger
    // in the item's radix.
    SetCurrentRadix(old);
    if (status != 0) return false;
    // Keeps the copy below from reading past the local array, whatever length came back.
    length = std::min<uint16_t>(length, kTextSize);
    ::text::CopyText(text, length, buffer, size);
    return true;
}

// The widest of the texts of values that have the most digits: all bits set,
// only the sign bit, everything but the sign bit (and 1, for bit fields).
unsigned MadTypeMaxTextWidth(MadTypeHandle type) {
    size_t bytes = MachineTypeBytes(type);
    // Also protects the bytes - 1 indexes below.
    if (bytes == 0) return 0;
    uint16_t radix = MADTypePreferredRadix(type);
    uint8_t patterns[4][kMostItemBytes] = {};
    std::memset(patterns[0], 0xFF, bytes);
    // The sign bit sits in the last byte, as values are stored low byte first. For 2 bytes the
    // four patterns are FF FF, 00 80, FF 7F and 01 00.
    patterns[1][bytes - 1] = 0x80;
    std::memset(patterns[2], 0xFF, bytes);
    patterns[2][bytes - 1] = 0x7F;
    // A field of a few bits takes only small values.
    patterns[3][0] = 0x01;
    // A pattern that cannot be formatted is passed over; when none can be, the width is 0.
    size_t widest = 0;
    char text[kTextSize + 1];
    for (const uint8_t *p : patterns)
        if (MachineValueText(type, radix, p, text, sizeof text)) widest = std::max(widest, std::strlen(text));
    return static_cast<unsigned>(widest);
}

// The text is evaluated into a local buffer, and value is written only on success, so a refused
// entry leaves the caller's bytes alone. The caller provides MachineTypeBytes(type) bytes.
bool EvalItemValue(const char *text, MadTypeHandle type, uint16_t radix, uint8_t *value) {
    MadTypeInfoRecord info;
    MADTypeInfo(type, &info);
    uint8_t old = SetCurrentRadix(static_cast<uint8_t>(radix));
    // The whole value, converted to the type: a real typed for a real item
    // keeps its fraction, an integer is cut to the item's size.
    uint8_t bytes[kMostItemBytes + 12] = {};
    int failed = SpawnCall([&] { EvalRunToMachineType(text, std::strlen(text), info, bytes); });
    SetCurrentRadix(old);
    if (failed != 0) return false;
    size_t size = MachineTypeBytes(type);
    std::memcpy(value, bytes, size);
    return true;
}

bool PromptForItemValue(const char *title, MadTypeHandle type, const void *current, uint8_t *value) {
    if (MachineTypeBytes(type) == 0) return false;
    uint16_t radix = MADTypePreferredRadix(type);
    char now[kTextSize] = "";
    char prompt[kTextSize + kTextSize / 2];
    // With no current value, or one that has no text, the title stands alone in the prompt.
    if (current != nullptr && MachineValueText(type, radix, current, now, sizeof now))
        std::snprintf(prompt, sizeof prompt, "%s = %s", title, now);
    else
        std::snprintf(prompt, sizeof prompt, "%s", title);
    // The field starts empty, the current value being in the prompt only; confirming it empty
    // counts as a cancel and changes nothing.
    char typed[kTextSize] = "";
    if (!AUIDlgPrompt(prompt, typed, sizeof typed) || typed[0] == '\0') return false;
    return EvalItemValue(typed, type, radix, value);
}

// Expands the entry to bytes and compares whole bytes, so unused high bits of current must be
// zero, as RegisterValue leaves them. A 3-bit field compares one byte.
bool ModifyValueMatches(const MadModifyEntry &entry, const uint8_t *current, unsigned bits) {
    uint8_t bytes[kMostItemBytes] = {};
    ModifyValueBytes(entry, bits, bytes);
    size_t n = std::min<size_t>((bits + kBitsPerByte - 1) / kBitsPerByte, kMostItemBytes);
    return std::memcmp(bytes, current, n) == 0;
}

// Only the low 16 bits of the entry's value are used, low byte first: 0x1234 gives 34 12 for 16
// bits, 34 for 8, and 34 12 00 00 for 32.
void ModifyValueBytes(const MadModifyEntry &entry, unsigned bits, uint8_t *out) {
    size_t n = std::min<size_t>((bits + kBitsPerByte - 1) / kBitsPerByte, kMostItemBytes);
    std::memset(out, 0, n);
    out[0] = static_cast<uint8_t>(entry.value);
    if (n > 1) out[1] = static_cast<uint8_t>(entry.value >> kBitsPerByte);
}

// Tries the entry's own name first, then the value formatted in the entry's type, or the
// register's type when the entry has none, and last a plain decimal number.
void ModifyValueText(const MadModifyEntry &entry, const MadRegInfo *reg, char *buffer, size_t size) {
    if (size == 0) return;
    buffer[0] = '\0';
    if (entry.name != 0) {
        char text[kTextSize];
        DebuggerMadHostTable().string(entry.name, sizeof text, text);
        text[sizeof text - 1] = '\0';
        std::snprintf(buffer, size, "%s", text);
        return;
    }
    uint8_t bytes[kMostItemBytes] = {};
    ModifyValueBytes(entry, reg->bit_size, bytes);
    MadTypeHandle type = entry.type != kMadNoType ? entry.type : reg->type;
    if (!MachineValueText(type, MADTypePreferredRadix(type), bytes, buffer, size))
        std::snprintf(buffer, size, "%u", entry.value);
}

GUIMenuItem *BuildDataPopup(uint16_t resource, int extra, int *count) {
    *count = 0;
    GUIMenuItem *bar = nullptr;
    int bar_count = 0;
    if (!GUIMenuFromResource(resource, &bar, &bar_count)) return nullptr;
    // A resource whose first entry has no children holds no popup to take.
    if (bar_count < 1 || bar[0].children == nullptr) {
        GUIMenuFreeItems(bar, bar_count);
        return nullptr;
    }
    int fixed = bar[0].childCount;
    // The parentheses zero the items, so the extra ones start with a null label that SetPopupItem
    // can delete.
    auto *items = new GUIMenuItem[static_cast<size_t>(fixed + extra)]();
    for (int i = 0; i < fixed; ++i) {
        items[i] = bar[0].children[i];
        // The label and children now belong to the copied item; cleared here, they are not
        // released with the bar below.
        bar[0].children[i].label = nullptr;
        bar[0].children[i].children = nullptr;
        bar[0].children[i].childCount = 0;
        if (items[i].id != 0) {
            // Hints live as long as the program: the same texts for every window.
            static std::map<uint16_t, std::string> hints;
            // Each string is loaded once per id. Items point into the map's strings, which stay
            // put when more entries are added.
            auto known = hints.find(items[i].id);
            if (known == hints.end()) {
                char *text = GUILoadStringCopy(items[i].id);
                known = hints.emplace(items[i].id, text).first;
                GUIFreeString(text);
            }
            items[i].hint = !known->second.empty() ? known->second.c_str() : nullptr;
        }
    }
    for (int i = fixed; i < fixed + extra; ++i) SetPopupItem(&items[i], "", 0);
    GUIMenuFreeItems(bar, bar_count);
    *count = fixed + extra;
    return items;
}

// The old label goes before the new one is copied, so label must not point into the item's own
// label.
void SetPopupItem(GUIMenuItem *item, const char *label, uint16_t id) {
    delete[] item->label;
    item->label = CopyLabel(label);
    item->id = id;
}

void SetItemStyle(GUIMenuItem *item, uint16_t style, bool on) {
    item->style = static_cast<uint16_t>(on ? item->style | style : item->style & ~style);
}

// Searches depth first, an item before its children, and returns the first match in that order.
GUIMenuItem *FindPopupItem(GUIMenuItem *items, int count, int id) {
    for (int i = 0; i < count; ++i) {
        if (items[i].id == id) return &items[i];
        if (GUIMenuItem *child = FindPopupItem(items[i].children, items[i].childCount, id)) return child;
    }
    return nullptr;
}

void GiveDataPopup(AUIWindow *w, uint16_t resource, int type_item, GUIMenuItem *types, int type_count) {
    int count = 0;
    GUIMenuItem *popup = BuildDataPopup(resource, 0, &count);
    uint16_t n = static_cast<uint16_t>(popup != nullptr ? count : 0);
    // The types go in before the popup is given: the Action menu copies
    // the items as they are then.
    GUIMenuItem *item = FindPopupItem(popup, n, type_item);
    if (item != nullptr && types != nullptr) {
        // The items are only lent to this popup, so it must be released through FreeDataPopup with
        // the same type_item.
        item->children = types;
        item->childCount = static_cast<uint16_t>(type_count);
    }
    GiveWindowPopup(w, popup, n);
}

void FreeDataPopup(AUIWindow *w, int type_item) {
    if (GUIMenuItem *item = FindPopupItem(w->popup, w->popupCount, type_item)) {
        // Unhooked first, or freeing the popup would take the shared type items with it.
        item->children = nullptr;
        item->childCount = 0;
    }
    GUIMenuFreeItems(w->popup, w->popupCount);
    w->popup = nullptr;
    w->popupCount = 0;
}

// The address travels as text because the inspector is given an expression.
void InspectAddress(const AddressRecord &address) {
    char text[kTextSize];
    CnvAddr(address, true, text, sizeof text);
    InspectExpression(text);
}
