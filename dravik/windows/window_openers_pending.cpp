// Openers of window classes whose windows are not built yet: each answers
// no window, as the class opener of a class without windows does.
#include "dravik/windows/window_classes.h"
#include "dravik/windows/window_openers.h"

AUIWindow *OpenAssemblyWindow() { return nullptr; }
AUIWindow *OpenBreakWindow() { return nullptr; }
AUIWindow *OpenCallsWindow() { return nullptr; }
AUIWindow *OpenWatchWindow() { return nullptr; }
AUIWindow *OpenFpuWindow() { return nullptr; }
AUIWindow *OpenFunctionsWindow() { return nullptr; }
AUIWindow *OpenFileScopeWindow() { return nullptr; }
AUIWindow *OpenLocalsWindow() { return nullptr; }
AUIWindow *OpenLogWindowOfClass() { return nullptr; }
AUIWindow *OpenMemoryWindow() { return nullptr; }
AUIWindow *OpenModulesWindow() { return nullptr; }
AUIWindow *OpenRegisterWindow() { return nullptr; }
AUIWindow *OpenSourceWindow() { return nullptr; }
AUIWindow *OpenStackWindow() { return nullptr; }
AUIWindow *OpenThreadWindow() { return nullptr; }
AUIWindow *OpenIoPortsWindow() { return nullptr; }
AUIWindow *OpenGlobalsWindow() { return nullptr; }
AUIWindow *OpenVariableWindow() { return nullptr; }
AUIWindow *OpenImageWindow() { return nullptr; }
AUIWindow *OpenGlobalFunctionsWindow() { return nullptr; }
AUIWindow *OpenAcceleratorWindow() { return nullptr; }
AUIWindow *OpenReplayWindow() { return nullptr; }
AUIWindow *OpenMmxWindow() { return nullptr; }
AUIWindow *OpenXmmWindow() { return nullptr; }
