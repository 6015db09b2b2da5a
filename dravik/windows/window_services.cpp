// Small services of the windows: the environment, the run hook, the heap
// and one line of a cue's source.
#include "dravik/windows/window_services.h"

#include "dravik/engine/host_files.h"
#include "dravik/h/memory.h"
#include "dravik/h/source_files.h"
#include "hosting/dip_manager.h"

size_t GetEnvironmentValue(const char *name, char *buffer, size_t size) { return HostGetEnv(name, buffer, size); }

uint16_t TargetRunHook(uint16_t value) { return value; }

void WindowMemFree(void *block) {
    if (block != nullptr) MemFree(block);
}

bool ReadCueSourceLine(DipCueHandle *cue, char *buffer, size_t size) {
    if (size == 0) return false;
    TextFile *file = OpenModuleSource(cue);
    if (file == nullptr) return false;
    long length = FileTextReadLine(file, DIPCueLine(cue), 0, buffer, size - 1);
    buffer[length > 0 ? length : 0] = '\0';
    FileTextClose(file);
    return true;
}
