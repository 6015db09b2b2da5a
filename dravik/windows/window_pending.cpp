// Empty windows for classes whose window module is not built yet.
#include "dravik/windows/window_openers_pending.h"

AUIWindow *OpenPendingWindow(WindowClassId cls) {
    const char *title = WindowClassTitle(cls);
    return CreateClassWindow(title != nullptr ? title : WindowClassName(cls), nullptr, cls, nullptr, nullptr);
}
