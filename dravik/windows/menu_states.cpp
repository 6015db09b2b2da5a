// Menu items that are grey while they have nothing to act on.
#include "aui/aui_menus.h"
#include "dravik/h/brk_points.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/windows.h"

namespace {

constexpr uint16_t kMenuOnImageLoad = 404;
// Clear All, Disable All, Enable All and Save of the Break menu.
constexpr uint16_t kBreakListItems[] = {407, 408, 409, 410};

}  // namespace

void UpdateMenuItemStates(uint32_t flags) {
    // Only a target that reports image loads can stop on them.
    if (flags & kUpdNewProgram) AUIMenuEnable(kMenuOnImageLoad, TrapProgram().menuItem);
    if (flags & (kUpdNewProgram | kUpdBreakPoints)) {
        bool any = BreakPointList() != nullptr;
        for (uint16_t id : kBreakListItems) AUIMenuEnable(id, any);
    }
}
