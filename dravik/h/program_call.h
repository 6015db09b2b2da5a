// Calls of the debugged program's routines: the Call command, the call
// defaults of its set option, the machine state saved around a call, and
// the space a call reserves on the program's stack.
//
// A call runs the program from the routine's entry with a frame whose
// return address is the entry itself, so that the return is caught by one
// break point there; recursion is told apart by the stack pointer. The
// registers before the call are put back afterwards in every case: when the
// routine returned, when it stopped elsewhere (a fault, a break point) and
// when an error unwound the command.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/address.h"
#include "dig/dip_records.h"

// Calls with the first call type of the architecture (the second one for a
// far call when the architecture has one); the argument pairs are on the
// expression stack. True when the routine returned.
bool CallProgramRoutine(const AddressRecord &routine, bool far_call, unsigned count);
// Each argument pair on the expression stack is the value with its place
// (a location entry) above it; an empty place (EmptyCallLocation) takes
// stack slots. The pairs are popped. True when the routine returned.
bool CallRoutine(const AddressRecord &routine, uint16_t call_type, unsigned count);

// The place of an argument that goes on the program's stack.
void EmptyCallLocation(LocationList *out);
bool IsEmptyCallLocation(const LocationList &location);
// The saved machine state of a call. Restore does nothing without a
// snapshot; the error path calls it too.
void SnapshotMachineState();
void RestoreMachineState();
bool CallSnapshotTaken();
// An error that unwinds past a call: the saved states of the calls it
// leaves are put back and their stack space given back.
void RestoreCallAfterError();

// Space on the program's stack for the innermost call level.
AddressRecord PushTargetStack(uint32_t bytes);
AddressRecord PushBytesToTargetStack(const LocationList &from, uint32_t bytes);
// A call level opens for each call in an expression (at most 9 nested).
void OpenTargetStackLevel();
void ReleaseTargetStackPushes(bool all);
// Gives back the innermost level's space and closes the level.
void CloseTargetStackLevel();

// Evaluations that must not run the program (break-point conditions,
// tentative evaluations) hold the guard while they run.
class FunctionCallGuard {
public:
    FunctionCallGuard();
    ~FunctionCallGuard();
    FunctionCallGuard(const FunctionCallGuard &) = delete;
    FunctionCallGuard &operator=(const FunctionCallGuard &) = delete;
};
bool FunctionCallsAllowed();

// The Call command and its set option.
void CallCommand();
void SetCallOption();
void WriteCallConfig();
void FreeCallDefaults();
