// Small services of the windows: the environment, the run hook, the heap,
// one line of a cue's source and a text read as an address.
#include "dravik/windows/window_services.h"

#include "dig/hosting/dip_manager.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_stack.h"
#include "dravik/h/host_files.h"
#include "dravik/h/memory.h"
#include "dravik/h/program_call.h"
#include "dravik/h/prs_parse.h"
#include "dravik/h/scanner.h"
#include "dravik/h/source_files.h"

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

bool EvalTextAsAddress(const char *text, AddressRecord *out) {
    FunctionCallGuard no_side_effects;
    ErrorSwitches &state = ErrorState();
    bool capture = state.capture;
    state.capture = true;
    bool ok;
    {
        ScanTextScope scope(text);
        ExprMark();
        ok = SpawnP([](void *o) {
                 EvalAddress(static_cast<AddressRecord *>(o), true);
                 RequireEndOfCommand();
             }, out) == 0;
        // A failure reset the expression stack to its mark.
        if (ok) ExprUnmark(false);
    }
    state.capture = capture;
    return ok;
}
