// Showing code and data addresses, expressions and watches in the windows
// that fit them, opening a window of the class when none is open.
#include "dig/address.h"
#include "dravik/h/mstate.h"
#include "dravik/h/prs_parse.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/assembly_window.h"
#include "dravik/windows/memory_window.h"
#include "dravik/windows/source_window.h"
#include "dravik/windows/variable_window.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/window_openers.h"

namespace {

// The nil address (no segment, no offset, not in section form) stands for
// the execution point.
bool IsNilAddress(const AddressRecord &a) { return a.offset == 0 && a.segment == 0 && !AddrInSectionForm(a); }

constexpr int kDefaultMemoryType = -1;

// What ExprTopCodeAddr classifies an expression's value as.
constexpr int kCodeAddress = 0, kDebuggerValue = 1, kDataAddress = 2;

}  // namespace

// Succeeds only when the window can show the address and has a file; otherwise the result is null,
// which callers take as "no source here". With reuse false a new window is requested even if one
// is open.
AUIWindow *ShowAddressInSource(const AddressRecord &address, bool reuse) {
    // Taken before anything opens, since opening can change the active window and the failure path
    // needs the earlier one.
    AUIWindow *before = AUIGetActiveWindow();
    AddressRecord at = IsNilAddress(address) ? CurrentIPAddress() : address;
    AUIWindow *w = reuse ? AUIFindWindowByClass(nullptr, kClassSource) : nullptr;
    if (w == nullptr) w = OpenSourceWindowForAddress(at);
    if (w != nullptr && SourceWindowShowAddress(w, at) && SourceWindowHasFile(w)) return w;
    // The earlier window may have gone meanwhile, so it is checked before it gets the focus back.
    if (before != nullptr && AUIWindowValid(before)) AUIWndActivate(before);
    return nullptr;
}

AUIWindow *ShowAddressInNewSource(const AddressRecord &address) { return ShowAddressInSource(address, false); }

AUIWindow *ShowAddressInSourceOrNotify(const AddressRecord &address) {
    AUIWindow *w = ShowAddressInSource(address, true);
    if (w == nullptr) Ui().ShowInfoBox("Source code not found");
    return w;
}

AUIWindow *ShowAddressInAssembly(const AddressRecord &address) {
    AUIWindow *open = AUIFindWindowByClass(nullptr, kClassAssembly);
    // For the nil address an open window is returned as it stands, without being moved; only a
    // newly opened one is placed at the execution point.
    if (IsNilAddress(address)) {
        if (open != nullptr) return open;
        return AsmWindowShowAddressOrOpen(nullptr, CurrentIPAddress(), true);
    }
    return AsmWindowShowAddressOrOpen(open, address, true);
}

// Source is preferred and assembly is the fallback. The address is passed on unresolved, so each
// view applies its own rule for nil.
AUIWindow *ShowCodeAddress(const AddressRecord &address) {
    if (AUIWindow *w = ShowAddressInSource(address, true)) return w;
    return ShowAddressInAssembly(address);
}

void ShowDataAddress(const AddressRecord &address, int type) { OpenMemoryWindow(type, address); }

AUIWindow *AddInspectWindow(const char *expression) {
    AUIWindow *w = OpenVariableWindow();
    if (w == nullptr) return nullptr;
    AUIWndSetTitle(w, expression);
    VariableWindowAddExpression(w, expression);
    AUIWndFirstCurrent(w);
    return w;
}

// Shares one watch window between expressions, whereas AddInspectWindow asks for a new window each
// time.
void AddWatchExpression(const char *expression) {
    AUIWindow *w = FindOrOpenWindow(kClassWatch);
    if (w == nullptr) return;
    VariableWindowAddExpression(w, expression);
    AUIWndScrollBottom(w);
}

// Expects the expression to be evaluated already: the value's kind picks the window, and the text
// serves only for a debugger value.
void InspectExpression(const char *text) {
    AddressRecord address;
    switch (ExprTopCodeAddr(&address)) {
    case kCodeAddress: ShowCodeAddress(address); break;
    case kDebuggerValue: AddInspectWindow(text); break;
    case kDataAddress: ShowDataAddress(address, kDefaultMemoryType); break;
    default: break;
    }
}

void InspectText(const char *text) {
    // Evaluation must come first, as it supplies the value InspectExpression classifies; when it
    // fails, nothing is shown.
    if (EvalTextAsOperator(text, false)) InspectExpression(text);
}
