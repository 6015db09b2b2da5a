// The class openers: each opens a window of its class with its defaults and
// returns it, or null. The window modules define them.
#pragma once

struct AUIWindow;

AUIWindow *OpenAssemblyWindow();
AUIWindow *OpenBreakWindow();
AUIWindow *OpenCallsWindow();
AUIWindow *OpenWatchWindow();
AUIWindow *OpenFpuWindow();
AUIWindow *OpenFunctionsWindow();
AUIWindow *OpenFileScopeWindow();
AUIWindow *OpenLocalsWindow();
AUIWindow *OpenLogWindowOfClass();
AUIWindow *OpenMemoryWindow();
AUIWindow *OpenModulesWindow();
AUIWindow *OpenRegisterWindow();
AUIWindow *OpenSourceWindow();
AUIWindow *OpenStackWindow();
AUIWindow *OpenThreadWindow();
AUIWindow *OpenIoPortsWindow();
AUIWindow *OpenGlobalsWindow();
AUIWindow *OpenVariableWindow();
AUIWindow *OpenImageWindow();
AUIWindow *OpenGlobalFunctionsWindow();
AUIWindow *OpenAcceleratorWindow();
AUIWindow *OpenReplayWindow();
AUIWindow *OpenMmxWindow();
AUIWindow *OpenXmmWindow();
