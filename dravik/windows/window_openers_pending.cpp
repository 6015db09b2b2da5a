// Openers and window-module entry points whose windows are not built yet.
// An opener here opens an empty window of its class (titled as the class),
// so that menus, the WIndow command and the update pass work on every
// class; the other entry points answer that they did nothing.
#include "dravik/windows/assembly_window.h"
#include "dravik/windows/memory_window.h"
#include "dravik/windows/source_window.h"
#include "dravik/windows/variable_window.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/window_openers.h"
#include "dravik/windows/window_openers_pending.h"
#include "dravik/windows/windows.h"

AUIWindow *OpenAssemblyWindow() { return OpenPendingWindow(kClassAssembly); }
AUIWindow *OpenCallsWindow() { return OpenPendingWindow(kClassCalls); }
AUIWindow *OpenWatchWindow() { return OpenPendingWindow(kClassWatch); }
AUIWindow *OpenFpuWindow() { return OpenPendingWindow(kClassFpu); }
AUIWindow *OpenFunctionsWindow() { return OpenPendingWindow(kClassFunctions); }
AUIWindow *OpenFileScopeWindow() { return OpenPendingWindow(kClassFileScope); }
AUIWindow *OpenLocalsWindow() { return OpenPendingWindow(kClassLocals); }
AUIWindow *OpenMemoryWindow() { return OpenPendingWindow(kClassMemory); }
AUIWindow *OpenModulesWindow() { return OpenPendingWindow(kClassModules); }
AUIWindow *OpenRegisterWindow() { return OpenPendingWindow(kClassRegister); }
AUIWindow *OpenSourceWindow() { return OpenPendingWindow(kClassSource); }
AUIWindow *OpenStackWindow() { return OpenPendingWindow(kClassStack); }
AUIWindow *OpenIoPortsWindow() { return OpenPendingWindow(kClassIoPorts); }
AUIWindow *OpenGlobalsWindow() { return OpenPendingWindow(kClassGlobals); }
AUIWindow *OpenVariableWindow() { return OpenPendingWindow(kClassVariable); }
AUIWindow *OpenGlobalFunctionsWindow() { return OpenPendingWindow(kClassGlobalFunctions); }
AUIWindow *OpenMmxWindow() { return OpenPendingWindow(kClassMmx); }
AUIWindow *OpenXmmWindow() { return OpenPendingWindow(kClassXmm); }
AUIWindow *OpenSourceWindowForAddress(const AddressRecord &) { return OpenPendingWindow(kClassSource); }
bool SourceWindowShowAddress(AUIWindow *, const AddressRecord &) { return false; }
bool SourceWindowHasFile(AUIWindow *) { return false; }
AUIWindow *AsmWindowShowAddressOrOpen(AUIWindow *w, const AddressRecord &, bool) { return w != nullptr ? w : OpenPendingWindow(kClassAssembly); }
AUIWindow *OpenMemoryWindow(int, const AddressRecord &) { return OpenPendingWindow(kClassMemory); }
void VariableWindowAddExpression(AUIWindow *, const char *) {}
void InstallDialogServices() {}
bool DoDialogMenuCommand(uint16_t) { return false; }
const char *PromptDumpFileName() { return nullptr; }
void PromptForProgram() {}
