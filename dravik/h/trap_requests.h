// The client routines of the trap requests: each builds its request record,
// sends it through the trap link and parses the reply. Also the two small
// caches (a block of program memory for windows, the machine data for the
// architecture plug-in) and the trap side of loading and killing a program.
//
// Replies come from outside: every text is NUL-terminated within the
// caller's buffer, every count and offset is clamped to what was asked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/address.h"
#include "dig/trap/trap_records.h"

// The global copy of the trap's system configuration (TrapGetSysConfig).
trap::SystemConfig &TrapSystemConfig();
void TrapGetSysConfig();

void TrapSuspend();
void TrapResume();

// Service id, 0 when the error word is not zero (the service is absent).
uint32_t TrapReqFindService(const char *name);

// Memory, split to the maximum message size; a part that comes back short
// ends the transfer. Results are the total counts.
size_t TrapReqReadMem(TargetAddress address, void *buffer, size_t length);
size_t TrapReqWriteMem(TargetAddress address, const void *buffer, size_t length);
uint32_t TrapReqChecksumMem(TargetAddress address, uint16_t length);

// One block of program memory held for a window that reads it repeatedly.
size_t ReadProgramMemory(const AddressRecord &address, void *buffer, size_t length);
void FillMemoryCache(const AddressRecord &address, size_t length);
void FreeMemoryCache();

uint16_t TrapReadIOPort(uint32_t port, void *buffer, uint8_t size);
uint8_t TrapWriteIOPort(uint32_t port, const void *buffer, uint8_t size);

// The register block, in target order, of the size the architecture states.
uint16_t TrapReadRegisterBlock(void *block, uint16_t size);
void TrapWriteRegisterBlock(const void *block, uint16_t size);

// Go (step false) or Step: the reply's stack pointer, execution address and
// conditions. A short reply reads as zeros.
trap::GoReply TrapReqGoStep(bool step);

// What the trap side of loading keeps about the program.
struct TrapProgramState {
    uint16_t taskId = 0;           // the low 16 bits of the load reply's task id
    uint32_t processId = 0;        // the whole task id (a Linux pid exceeds 16 bits)
    bool notStartedByDebugger = false;
    bool flatAddressSpace = false;
    bool menuItem = false;
    bool programLoaded = false;
    // The program ended: the trap may still hold the exiting process, but
    // nothing of it is read as if it were live.
    bool ended = false;
};
TrapProgramState &TrapProgram();

// Steps of loading and killing that other parts of the engine own (select
// the architecture again, read the registers, rebuild the location context,
// read the thread list, drop it); null slots are skipped.
struct TrapLoadHooks {
    void (*AfterLoad)();
    void (*AfterKill)();
};
TrapLoadHooks &TrapLoadHookTable();

// Loads the program of a command text (name, NUL, arguments, NUL, 0xFF).
// Returns the error word of the file layer (0 on success) and the module
// handle of the program.
uint16_t TrapReqLoadProgram(const char *commandText, bool argumentFlag, uint32_t *moduleHandle);
// True when the trap killed the program.
bool TrapReqKillProgram();

// Returns true when the trap watches the location itself (bit 31 of the
// reply); the multiplier is the rest of that word. The reply's error word is
// handed back in *error (non-zero: the trap refused the watch).
bool TrapReqSetWatch(TargetAddress address, uint8_t size, uint32_t *multiplier, uint32_t *error = nullptr);
void TrapReqClearWatch(TargetAddress address, uint8_t size);
uint32_t TrapReqSetBreak(TargetAddress address);
void TrapReqClearBreak(TargetAddress address, uint32_t previous);

// Maps an image-relative address through the trap; false when the reply is short.
bool TrapReqMapAddr(TargetAddress *address, uint32_t module, uint32_t *low, uint32_t *high);

// Walks every alias pair, starting with segment 0, until a reply segment is 0.
void TrapReqNextAlias(void (*remap)(uint16_t segment, uint16_t alias));

void TrapSetUserScreen();
void TrapSetDebugScreen();
uint8_t TrapReqReadUserKey(uint16_t wait);

// The next handle (0 = no more); the name goes into the buffer.
uint32_t TrapReqLibraryName(uint32_t handle, char *name, size_t size);
// The trap's text of an error code, into a 256-byte buffer.
void TrapReqErrorText(uint32_t code, char *buffer);
// The flags byte (kMessageMoreText); the text goes into the buffer.
uint8_t TrapReqMessageText(char *buffer, size_t size);
// True when the error word was 0; the name loses its location prefix first.
bool TrapReqRedirectInput(const char *name);
bool TrapReqRedirectOutput(const char *name);
// The end of the program name and the start of its parameters, as pointers
// into the command text (whose length runs up to its 0xFF).
void TrapReqSplitCommand(const char *commandText, const char **nameEnd, const char **parameters);

// Machine data for the architecture plug-in, through the one-record cache.
// Returns the answer length (0: no answer).
size_t TrapReqMachineData(TargetAddress address, uint8_t kind, const void *input, size_t inputLength,
                          void *output, size_t outputLength);
// The machine-data cache: created when a trap is set up, reset (bounds
// emptied) on load, kill and a change of architecture, freed when the trap
// stops and around each load and kill.
bool MachineDataCacheExists();
void CreateMachineDataCache();
void ResetMachineDataCache();
void FreeMachineDataCache();
