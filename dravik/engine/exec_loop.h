// The run loop: every run of the program (a Go, a trace step, a run to an
// address) passes through ExecLoop, which writes the machine state, puts the
// break points in, runs or steps, takes them out again and works out why
// the program stopped, including the request lines the program writes.
#pragma once

#include <cstdint>

// Trace kind 0 is Go; 1, 2, 3 are the trace steps Into, Over, Next (the
// planner of go_trace.h decides each step).
uint16_t ExecLoop(unsigned trace_kind, bool flip, bool command_run);
// The architecture plug-in's notices to the run loop: a traced instruction
// may touch the screen (the program's screen shows at the next pass), and a
// step over a call runs the program freely.
void SetEngineRunningFlag();
void SetEngineFreeRunFlag();
// ExecLoop for the commands: opens the history step, reports the stop.
// 0x0200 when the run was refused.
uint16_t ExecProgram(unsigned trace_kind, bool flip);
// The same, recording the command text for replay once the run goes ahead
// (after the stack level and the history step were agreed to); a refused
// run records nothing. A null text records nothing.
uint16_t ExecProgramRecorded(unsigned trace_kind, bool flip, const char *record);
bool ReportStop(uint16_t condition, bool show_break_point);

// The program's request lines ("!MESSAGE " ...); true when the line was
// not a request that was handled.
bool HandleRequestLine(const char *text, uint16_t *condition);
bool FetchProgramMessages(uint16_t *condition);
void FlushMessages();
// The collected output of the program not yet written to the log.
const char *MessageBufferText();
// Whether a debug message of the program (a line it hands the debugger
// that is no request) stops the run; off at start.
bool StopOnDebugMessage();
void SetStopOnDebugMessage(bool on);

// The run commands beside Go, Trace and SKip: Break, MOdify, and Undo and
// Register, which move back and forth in the execution history.
void BreakCommand();
void ModifyCommand();
void UndoCommand();
void RegisterCommand();
