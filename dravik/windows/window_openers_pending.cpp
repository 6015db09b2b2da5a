// Openers and window-module entry points whose windows are not built yet.
// An opener here opens an empty window of its class (titled as the class),
// so that menus, the WIndow command and the update pass work on every
// class; the other entry points answer that they did nothing.
#include "dravik/windows/assembly_window.h"
#include "dravik/windows/source_window.h"
#include "dravik/windows/variable_window.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/window_openers.h"
#include "dravik/windows/window_openers_pending.h"
#include "dravik/windows/windows.h"

AUIWindow *OpenAssemblyWindow() { return OpenPendingWindow(kClassAssembly); }
AUIWindow *OpenBreakWindow() { return OpenPendingWindow(kClassBreak); }
AUIWindow *OpenCallsWindow() { return OpenPendingWindow(kClassCalls); }
AUIWindow *OpenWatchWindow() { return OpenPendingWindow(kClassWatch); }
AUIWindow *OpenFunctionsWindow() { return OpenPendingWindow(kClassFunctions); }
AUIWindow *OpenFileScopeWindow() { return OpenPendingWindow(kClassFileScope); }
AUIWindow *OpenLocalsWindow() { return OpenPendingWindow(kClassLocals); }
AUIWindow *OpenLogWindowOfClass() { return OpenPendingWindow(kClassLog); }
AUIWindow *OpenModulesWindow() { return OpenPendingWindow(kClassModules); }
AUIWindow *OpenSourceWindow() { return OpenPendingWindow(kClassSource); }
AUIWindow *OpenThreadWindow() { return OpenPendingWindow(kClassThread); }
AUIWindow *OpenGlobalsWindow() { return OpenPendingWindow(kClassGlobals); }
AUIWindow *OpenVariableWindow() { return OpenPendingWindow(kClassVariable); }
AUIWindow *OpenImageWindow() { return OpenPendingWindow(kClassImage); }
AUIWindow *OpenGlobalFunctionsWindow() { return OpenPendingWindow(kClassGlobalFunctions); }
AUIWindow *OpenAcceleratorWindow() { return OpenPendingWindow(kClassAccelerator); }
AUIWindow *OpenReplayWindow() { return OpenPendingWindow(kClassReplay); }
AUIWindow *OpenSourceWindowForAddress(const AddressRecord &) { return OpenPendingWindow(kClassSource); }
bool SourceWindowShowAddress(AUIWindow *, const AddressRecord &) { return false; }
bool SourceWindowHasFile(AUIWindow *) { return false; }
AUIWindow *AsmWindowShowAddressOrOpen(AUIWindow *w, const AddressRecord &, bool) { return w != nullptr ? w : OpenPendingWindow(kClassAssembly); }
void VariableWindowAddExpression(AUIWindow *, const char *) {}
void InstallDialogServices() {}
bool DoDialogMenuCommand(uint16_t) { return false; }
const char *PromptDumpFileName() { return nullptr; }
void PromptForProgram() {}
