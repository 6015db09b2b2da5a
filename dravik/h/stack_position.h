// The viewed call-stack level (the stack position): 0 is the innermost
// routine, its callers -1, -2 and so on. The call chain walks the stack
// through here, with the routine starts the readers give.
#pragma once

#include "dig/address.h"
#include "dravik/h/call_chain.h"

void SetStackPosition(const CallChainEntry &entry, int level);
// The call chain's walk (its services' WalkCallStack): each level, flagged
// when it stands at its routine's start.
void WalkForCallChain(bool (*add)(const CallLevel &level, void *data), void *data);
// Views the level delta away from the viewed one; notices at either end.
void MoveStackPosition(int delta);
void ResetStackPosition();
// The viewed level; 0 again once the program ran or changed.
int StackPositionLevel();
// Where the viewed level executes: the instruction pointer at level 0, a
// caller's call instruction at the others.
AddressRecord StackPositionAddress();
// The viewed caller's level (its call instruction, frame and stack), the
// scope its names are read in; false while the innermost level is viewed.
bool StackPositionCaller(CallLevel *level);
// Before a run: true when the program may run. While a caller is viewed
// the user interface is asked (not during a replay); the program then runs
// on from where it stands and the innermost level is viewed again.
bool ApplyStackPositionBeforeRun();
// Back to where the program stands: the innermost level viewed and every
// undone step of the history made again.
void ReturnToExecutionState();
// STackpos n: views level n.
void StackposCommand();
