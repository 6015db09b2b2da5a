// Go, Trace, SKip, running to an address or to the caller, the step planner
// the run loop asks, and the walk over the call stack.
#pragma once

#include <cstdint>

#include "dig/address.h"

// Planner actions.
enum TraceAction : unsigned {
    kTraceEnd = 0,
    kTraceSimulate = 1,
    kTraceStep = 2,
    kTraceRunToBreak = 3,
    kTraceRunFree = 4,
};
// Trace levels and kinds.
enum TraceLevel : unsigned { kLevelSource = 0, kLevelAssembly = 1, kLevelMixed = 2 };
enum TraceKind : unsigned { kKindInto = 0, kKindOver = 1, kKindNext = 2 };

void TraceInit();
unsigned TracePlan(bool resuming);
bool TraceSimulate();
uint16_t TraceJudge(uint16_t condition);
// A trace above source level that runs the program freely runs its own
// thread only; so does one whose break another thread reached.
bool TraceFreezesOtherThreads();
void TraceFini();

void GoToAddress(const AddressRecord &address);
// Runs to the code address the text gives (the scanner is put back).
void GoToAddressText(const char *text);
void SkipToAddress(const AddressRecord &address);
void GoToReturnAddress();
AddressRecord GetReturnAddress();
// One assembly- or source-level step of the kind (Into, Over, Next); the
// replay records it only when it runs.
uint16_t TraceStep(unsigned kind, unsigned level);
// The same from the source line of the start position (a Trace command's
// address): a source step ends on another line than that one.
uint16_t TraceStepFrom(unsigned kind, unsigned level, const AddressRecord &start);
// A step of the kind at the level asked for, from the line of the address
// (the current code position for the nil address): Source needs line
// information there ("Cannot trace at the source level"), Mixed steps by
// instruction without it.
void TraceAtLevel(unsigned kind, unsigned level, AddressRecord at);
// A step of the kind at the stepping level of the settings (the Run menu's
// Step Over, Trace Into and Next Sequential).
void StartTrace(unsigned kind);

struct CallLevelInfo {
    AddressRecord execution;
    AddressRecord stack;
    AddressRecord frame;
};
// Calls the routine once per level, innermost first, until it answers
// false or the stack ends; the number of levels visited.
unsigned WalkCallStack(bool (*routine)(const CallLevelInfo &level, void *data), void *data);

void GoCommand();
void TraceCommand();
void SkipCommand();
