// Menu items: from MENU resources to GUIMenuItem trees, and from those to
// the ui's menu items.
#include "gui/gui_menu.h"

#include <cstring>
#include <string>
#include <vector>

#include "dig/bytes.h"
#include "gui/gui.h"

namespace {

// Flags of the 16-bit MENU template.
constexpr uint16_t kTplGreyed = 0x0001;
constexpr uint16_t kTplChecked = 0x0008;
constexpr uint16_t kTplPopup = 0x0010;
// Marks the final item of its level, so ReadLevel stops after it; an item's own submenu is still
// read first.
constexpr uint16_t kTplLast = 0x0080;
constexpr uint16_t kTplSeparator = 0x0800;
constexpr size_t kTplHeader = 4;
// Templates nest no deeper than this: a damaged one cannot recurse without end.
constexpr int kMaxMenuDepth = 8;

// The view's text is copied with an added zero byte. The result comes from new[], and
// GUIMenuFreeItems or GUIFreeUIMenu releases it with delete[].
char *Copy(std::string_view s) {
    char *c = new char[s.size() + 1];
    std::memcpy(c, s.data(), s.size());
    c[s.size()] = '\0';
    return c;
}

// Copies the items with their pointers, so ownership of labels and children passes to the array.
// An empty vector still gives a non-null array, which must be deleted as well.
GUIMenuItem *ToArray(std::vector<GUIMenuItem> &items) {
    GUIMenuItem *a = new GUIMenuItem[items.size()];
    for (size_t i = 0; i < items.size(); ++i) a[i] = items[i];
    return a;
}

// Reads one level up to the item flagged last, calling itself for each popup. On failure, out
// keeps what was read so far, for the caller to free.
bool ReadLevel(bytes::ByteReader &r, std::vector<GUIMenuItem> &out, int depth) {
    if (depth > kMaxMenuDepth) return false;
    for (;;) {
        GUIMenuItem item{};
        uint16_t flags = r.u16();
        bool popup = (flags & kTplPopup) != 0;
        // A popup entry has no id field in the template, so its id stays 0 and the text follows
        // the flags directly.
        if (!popup) item.id = r.u16();
        std::string_view text = r.cstr();
        // Tested before the label is copied, so a truncated item leaves nothing allocated.
        if (!r.ok()) return false;
        item.label = Copy(text);
        // Besides the explicit flag, an item with id 0 and no flag but the last mark is a
        // separator: flags 0x0080 with id 0 qualifies.
        if ((flags & kTplSeparator) || ((flags & ~kTplLast) == 0 && item.id == 0)) item.style |= GUIMenuSeparator;
        if (flags & kTplChecked) item.style |= GUIMenuChecked;
        if (flags & kTplGreyed) item.style |= GUIMenuGreyed;
        out.push_back(item);
        if (popup) {
            std::vector<GUIMenuItem> children;
            bool ok = ReadLevel(r, children, depth + 1);
            // The children are attached before a failure is passed up, so that freeing the top
            // array also reaches the part of the submenu already read.
            out.back().childCount = static_cast<uint16_t>(children.size());
            out.back().children = ToArray(children);
            if (!ok) return false;
        }
        if (flags & kTplLast) break;
    }
    // A level of one blank last item is how an empty popup is written.
    if (out.size() == 1 && out[0].id == 0 && out[0].label[0] == '\0' && out[0].children == nullptr &&
        (out[0].style & GUIMenuSeparator)) {
        delete[] out[0].label;
        out.clear();
    }
    return true;
}

int Shown(const GUIMenuItem *items, int count) {
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (!(items[i].style & GUIMenuNotShown)) ++n;
    return n;
}

// The end item is all zero. A separator has no name either, so the flag is what keeps it from
// ending the list.
bool IsEnd(const UIMenuItem &m) { return m.name == nullptr && !(m.flags & UIMenuSeparator); }

}  // namespace

bool GUIMenuFromResource(uint16_t resource_id, GUIMenuItem **items, int *count) {
    void *data = nullptr;
    uint16_t length = 0;
    if (items == nullptr || count == nullptr || !GUILoadMenuResource(resource_id, &data, &length)) return false;
    bool ok = GUIMenuFromTemplate(data, length, items, count);
    // The labels are copies by now, so the resource can go whether or not the parse worked.
    GUIFreeResource(data);
    return ok;
}

bool GUIMenuFromTemplate(const void *data, size_t length, GUIMenuItem **items, int *count) {
    bytes::ByteReader r(data, length);
    std::vector<GUIMenuItem> top;
    bool ok = r.skip(kTplHeader) && ReadLevel(r, top, 0);
    // Built even after a failed read, because GUIMenuFreeItems needs an array to release the
    // partial tree. The caller's items and count are set only on success.
    GUIMenuItem *array = ToArray(top);
    if (!ok) {
        GUIMenuFreeItems(array, static_cast<int>(top.size()));
        return false;
    }
    *items = array;
    *count = static_cast<int>(top.size());
    return true;
}

void GUIMenuFreeItems(GUIMenuItem *items, int count) {
    if (items == nullptr) return;
    for (int i = 0; i < count; ++i) {
        delete[] items[i].label;
        GUIMenuFreeItems(items[i].children, items[i].childCount);
    }
    delete[] items;
}

UIMenuItem *GUIBuildUIMenu(const GUIMenuItem *items, int count) {
    // One zeroed slot more than the shown items serves as the end mark: three items with one
    // hidden need 2 + 1 = 3 slots.
    UIMenuItem *ui = new UIMenuItem[static_cast<size_t>(Shown(items, count)) + 1]{};
    int k = 0;
    for (int i = 0; i < count; ++i) {
        const GUIMenuItem &g = items[i];
        if (g.style & GUIMenuNotShown) continue;
        UIMenuItem &m = ui[k++];
        if (g.style & GUIMenuSeparator) {
            // A separator keeps its id, so that it can be removed by it.
            m.flags = UIMenuSeparator;
            m.id = static_cast<uint16_t>(g.id + kGUIMenuIdBase);
            continue;
        }
        // The label without its first '&'; the hot key is the letter after it.
        std::string label = g.label != nullptr ? g.label : "";
        size_t amp = label.find('&');
        // "E&xit" becomes "Exit" with hot 1, the index of the x. A '&' at the very end has no
        // letter after it, so it stays and hot is 0xFF.
        if (amp != std::string::npos && amp + 1 < label.size()) {
            label.erase(amp, 1);
            m.hot = static_cast<uint8_t>(amp);
        } else {
            m.hot = 0xFF;
        }
        m.name = Copy(label);
        m.id = static_cast<uint16_t>(g.id + kGUIMenuIdBase);
        if (g.style & GUIMenuGreyed) m.flags |= UIMenuGrey;
        if (g.style & GUIMenuChecked) m.flags |= UIMenuChecked;
        if (g.children != nullptr && g.childCount > 0) m.submenu = GUIBuildUIMenu(g.children, g.childCount);
    }
    return ui;
}

// Walks to the end item instead of taking a count, so each array passed in must still have its end
// mark.
void GUIFreeUIMenu(UIMenuItem *items) {
    if (items == nullptr) return;
    for (UIMenuItem *m = items; !IsEnd(*m); ++m) {
        delete[] m->name;
        GUIFreeUIMenu(m->submenu);
    }
    delete[] items;
}
