// The Stack window: a memory window anchored at the stack pointer of the
// execution context, one item of the stack's default type per row, the rows
// at the stack and frame pointers labelled with their registers' names. It
// goes back to the stack pointer on every refresh.
#include "hosting/mad_manager.h"
#include "dravik/h/mstate.h"
#include "dravik/windows/memory_window.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/window_openers.h"

MadTypeHandle StackItemType() {
    AddressRecord sp = CurrentSPAddress();
    return MADTypeDefault(kMadTypeInteger, 0, CurrentRegisters(), &sp);
}

AUIWindow *OpenStackWindow() {
    MemoryWindowData *d = NewMemoryWindowData(CurrentSPAddress(), StackItemType(), kMemoryStack);
    return CreateMemoryVariant("Stack", StackWindowInfo(), kClassStack, d, "Stk");
}
