// The machine state of the debugged program and its execution history: a
// ring of register snapshots with the memory each step changed, so that
// steps can be undone and redone; and the code and data positions that
// windows and commands default to.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/address.h"
#include "dig/mad.h"

struct MachineState {
    uint32_t thread = 1;
    uint16_t arch = 0;
    uint8_t *registers = nullptr;  // RegisterBlockSize() bytes, host order
    // Which overlay sections were loaded at this step (OverlayStateBytes()
    // bytes; null without overlays), so undo and redo bring them back too.
    uint8_t *overlay = nullptr;
};

// What opened a step of the history.
enum StepKind : uint16_t {
    kStepNone = 0,
    kStepExecution = 1,
    kStepAssignment = 2,
    kStepThreadSwitch = 3,
    kStepInstructionPointer = 4,
    kStepMemory = 5,
    kStepRegister = 6,
    kStepVariable = 7,
};
// The text of a step kind; null for kind 0.
const char *StepKindText(uint16_t kind);

// The text of the step an Undo would take back, and of the step a Register
// would make again; null when there is none.
const char *UndoStepText();
const char *RedoStepText();

// The most memory the history holds (its nodes and recorded bytes); past it
// the oldest steps are dropped, and undo says so when it reaches them.
constexpr size_t kHistoryByteLimit = size_t{64} << 20;
size_t HistoryBytes();

void InitMachineStates();
void FiniMachineStates();
void ResetHistory();
// After the architecture changed: every node's register block takes the
// new plug-in's size.
void ResizeMachineStates();
uint16_t RegisterBlockSize();
// Gives every machine state an overlay state of this many bytes (0: none),
// all sections unloaded; called when the program's overlays are known.
void SetOverlayStateBytes(uint16_t size);
uint16_t OverlayStateBytes();

MachineState &CurrentMachineState();
// A machine state outside the history, with a register block of the size in
// effect (kept so when the architecture grows it): a call of a program
// routine keeps the state it interrupted in one.
MachineState *NewStandaloneState();
void FreeStandaloneState(MachineState *state);
// Thread, architecture and registers.
void CopyMachineState(MachineState &to, const MachineState &from);
MachineState &PreviousMachineState();
MadRegisterBlock *CurrentRegisters();

// Opens a new step of the history; false when the user refuses to drop the
// steps that were undone.
bool BeginStateChange(uint16_t kind);
void CollapseUnchangedState();
// Writes program memory and records old and new bytes in the current step.
size_t WriteMemoryUndoable(const AddressRecord &address, const void *bytes, size_t length);
// Before a run: a single step records the memory the instruction writes;
// a free run marks the step as not fully undoable.
void PrepareStepRecording(bool single_step);
void FinishStepRecording(bool single_step);

int UndoStepCount();
int RedoStepCount();
void MoveUndoPosition(int n);
void RedoToNewestState();

// Registers between the current state and the trap.
void ReadMachineState();
void WriteMachineState();

AddressRecord CurrentIPAddress();
AddressRecord CurrentSPAddress();
AddressRecord CurrentFPAddress();
void SetCurrentIP(const AddressRecord &address);

void SetCodeAddress(const AddressRecord &address);
void SetCodeAddressOnly(const AddressRecord &address);
void SetDataAddress(const AddressRecord &address);
AddressRecord GetCodeAddress();
AddressRecord GetDataAddress();
AddressRecord GetDataOrCodeAddress();
