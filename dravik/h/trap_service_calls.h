// The named services of the trap (Files, FileInfo, Environment, Threads,
// Overlays), looked up by name after every Connect, load and kill. A service
// the trap lacks has id 0, and its routines answer their fixed fallbacks
// without sending anything.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/address.h"
#include "dig/trap/trap_services.h"

struct TrapServiceIds {
    uint32_t files = 0;
    uint32_t fileInfo = 0;
    uint32_t environment = 0;
    uint32_t threads = 0;
    uint32_t overlays = 0;
};
const TrapServiceIds &TrapServices();

// After Connect, LoadProgram and KillProgram: when the machine-data cache
// does not exist yet, create it, read SystemConfig, select the architecture,
// and look the services up. Nothing happens while the cache exists.
void InitTrapServices();
// Forgets every service (when the trap stops).
void ResetTrapServices();
// Chosen by the architecture part after SystemConfig (null: nothing).
void SetArchitectureSelector(void (*select)());
// After the trap reported a changed configuration: select the architecture
// again and empty the machine-data cache, whose answers belonged to the old one.
void ReselectTrapArchitecture();

// The conventions of names on the trap's machine (Files sub-request 0).
const trap::RemoteFileConventions &RemoteConventions();

// --- FileInfo
uint32_t RemoteFileDate(const char *name);  // 0xFFFFFFFF on error or without the service
bool RemoteSetFileDate(const char *name, uint32_t date);

// --- Environment
bool RemoteGetEnv(const char *name, char *buffer, size_t size);
bool RemoteSetEnv(const char *name, const char *value);

// --- Files. Handles are the trap's u32 handles; errors are recorded in the
// file layer's error ring (remote side) and the routines return -1.
// The mode is the service's (kFileModeRead, ...).
int64_t RemoteFileOpen(const char *name, uint8_t mode);
int64_t RemoteFileSeek(uint32_t handle, uint8_t method, uint32_t offset);
int64_t RemoteFileRead(uint32_t handle, void *buffer, size_t length);
int64_t RemoteFileWrite(uint32_t handle, const void *buffer, size_t length);
int64_t RemoteConsoleWrite(const void *buffer, size_t length);
uint16_t RemoteFileClose(uint32_t handle);   // 0 or the error word
uint16_t RemoteFileErase(const char *name);  // 0 or the error word
// Searches the trap machine's path; the full name found goes into result
// (empty when nothing was found). kind: kSearchProgram or kSearchOther.
bool RemoteFileSearch(const char *name, uint8_t kind, char *result, size_t size);
// Runs a system command on the trap's machine; 0 or the error word.
uint16_t RemoteRunCommand(uint16_t setting, const char *command);

// --- Threads
uint32_t TrapNextThread(uint32_t id, uint8_t *state);
uint32_t TrapSetThread(uint32_t id, uint16_t *error);
uint16_t TrapFreezeThread(uint32_t id);
uint16_t TrapThawThread(uint32_t id);
void TrapThreadExtraText(uint32_t id, char *buffer);  // 81 bytes

// --- Overlays
uint16_t TrapOverlayStateSize();
bool TrapOverlaySection(uint16_t number, AddressRecord *entry, uint32_t *size);
uint16_t TrapOverlayGetState(void *state, uint16_t size);
void TrapOverlaySetState(const void *state, uint16_t size);
bool TrapOverlayTransVector(TargetAddress *address);
bool TrapOverlayTransReturn(TargetAddress *address);
// Walks the loaded sections; each answer goes to the callback.
void TrapOverlayWalk(void (*loaded)(const TargetAddress &section));
