// The debugger's side of plug-in hosting: the callback tables it hands to
// readers and architecture plug-ins (filled from the engine's memory, file,
// trap and update services), the start-up and shutdown of the plug-ins, the
// selection of the architecture, and small services on top of the managers.
#pragma once

#include <cstdint>

#include "dig/dip.h"
#include "dig/mad.h"
#include "hosting/dip_manager.h"
#include "hosting/mad_manager.h"

const DipHostTable &DebuggerDipHostTable();
// What the plug-ins' callbacks ask of the engine: the section form of an
// address against the program's overlay state, and the run loop's screen
// bookkeeping (a traced instruction may draw; a step ran freely). Unset
// entries do nothing.
struct PluginEngineHooks {
    void (*AddrToSectionForm)(AddressRecord *address);
    void (*SetRunningFlag)();
    void (*SetFreeRunFlag)();
};
PluginEngineHooks &PluginEngineHookTable();
// Item 3 of the reader callback: the object the context's member function
// works on (computed once when still pending); false when it has none.
bool ContextObject(LocationContext *context, LocationList *out);
const MadHostTable &DebuggerMadHostTable();
// Hands both tables to the managers (done by InitMADs and InitDIPs).
void InstallDebuggerHostTables();

// Start-up and shutdown, in the orders of the debugger's initialisation:
// InitMADs, (machine state), InitDIPs; at the end FiniDIPs, then FiniMADs.
bool InitMADs();
void InitDIPs();
void FiniDIPs();
void FiniMADs();

// The reader names the debugger tries when the command line names none.
inline constexpr const char *kDefaultReaders[] = {"ferrish", "kelmor", "nebbin", "saltor", "brunel"};

// Makes the plug-in of the program's architecture active.
void SyncActiveMAD();
// Reports an architecture failure after dropping the failed plug-in; does
// not return.
[[noreturn]] void ReportMADError(MadStatus status);
// The engine flags SyncActiveMAD sets.
bool StackGrowsDown();
bool SegmentedAddresses();

// The last architecture status (notification kind 0).
MadStatus LastMadStatus();

uint16_t MADStringAsWord(MadHostTextId id, uint16_t size, char *buf);
uint16_t MADNameAsWord(MadTypeHandle type, uint16_t size, char *buf);
MadTypeHandle MadTypeForSize(uint8_t type_class, uint16_t size);
// The same, of that numeric encoding (kMadUnsigned, kMadTwosComplement,
// kMadIeeeReal); kMadNoType when the class has none.
MadTypeHandle MadTypeForEncoding(uint8_t type_class, uint16_t size, uint8_t encoding);
MadArchCode MADArchForName(const char *text, uint16_t length);
bool IsInternalImage(DipModHandle mod);

// The address searches with the segment aliases applied first and no module
// given (the module is found by the address).
DipSearchResult AddrToMod(AddressRecord addr, DipModHandle *out);
DipSearchResult AddrToSym(AddressRecord addr, DipSymHandle *out);
DipSearchResult AddrToCue(AddressRecord addr, DipCueHandle *out);
DipSearchResult AddrToScope(AddressRecord addr, DipScopeBlock *out);

// The debugger's own symbol table served as a reader (slot 32).
const DipRoutineTable *InternalReaderTable();
