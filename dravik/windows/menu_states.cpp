// Menu items that are grey while they have nothing to act on, and the
// check of On Debug Message.
#include "aui/aui_menus.h"
#include "dravik/engine/exec_loop.h"
#include "dravik/h/brk_points.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/io_ports_window.h"
#include "dravik/windows/register_window.h"
#include "dravik/windows/windows.h"

namespace {

constexpr uint16_t kMenuOnImageLoad = 404;
constexpr uint16_t kMenuOnDebugMessage = 405;
// Clear All, Disable All, Enable All and Save of the Break menu.
constexpr uint16_t kBreakListItems[] = {407, 408, 409, 410};

struct RegisterItem {
    uint16_t id;
    uint8_t registerClass;
};
const RegisterItem kRegisterItems[] = {{806, kRegClassFpu}, {807, kRegClassMmx}, {808, kRegClassXmm}};

}  // namespace

bool RegisterMenuItemOffered(uint16_t id) {
    for (const RegisterItem &item : kRegisterItems)
        if (item.id == id) return RegSetOfClass(item.registerClass) != nullptr;
    return true;
}

void SetRegisterMenuStates() {
    for (const RegisterItem &item : kRegisterItems) AUIMenuEnable(item.id, RegisterMenuItemOffered(item.id));
}

void UpdateMenuItemStates(uint32_t flags) {
    if (flags & kUpdNewProgram) {
        // Only a target that reports image loads can stop on them.
        AUIMenuEnable(kMenuOnImageLoad, TrapProgram().menuItem);
        SetRegisterMenuStates();
        UpdateIoMenuItem();
    }
    if (flags & (kUpdNewProgram | kUpdBreakPoints)) {
        bool any = BreakPointList() != nullptr;
        for (uint16_t id : kBreakListItems) AUIMenuEnable(id, any);
    }
}

void ToggleStopOnDebugMessage() {
    SetStopOnDebugMessage(!StopOnDebugMessage());
    AUIMenuCheck(kMenuOnDebugMessage, StopOnDebugMessage());
}
