// Changing an item of a menu in place: its text and command, found by its
// command at the menu's own level.
#include "platform/wl/wl.h"
#include "platform/wl/wl_internal.h"

bool WlModifyMenu(WlMenu menu, uintptr_t id, uintptr_t new_id, const char *text) {
    WlMenuRecord *m = WlFindMenu(menu);
    if (m == nullptr) return false;
    for (WlMenuItem &item : m->items) {
        if (item.submenu || (item.flags & MF_SEPARATOR) || item.id != id) continue;
        item.id = new_id;
        item.text = text != nullptr ? text : "";
        WlGlobal().dumpDirty = true;
        return true;
    }
    return false;
}
