// A register assigned from the register window.
#include "dravik/h/register_modify.h"

#include <cstdio>
#include <cstring>

#include "dig/hosting/mad_manager.h"
#include "dravik/expr/plugin_internal_reader.h"
#include "dravik/h/commands.h"
#include "dravik/h/expr_location.h"
#include "dravik/h/mstate.h"
#include "dravik/h/replay_recorder.h"
#include "dravik/h/scanner.h"
#include "dravik/h/ui_services.h"
#include "dravik/keyword_lists.h"

namespace {

// The longest line recorded for one register.
constexpr unsigned kRecordedLineSize = 513;
// A location's register flag: the copy goes through the machine state.
constexpr uint8_t kLocationInvolvesRegisters = 0x02;

}  // namespace

bool RegisterAssignText(const MadRegInfo *reg, const void *value, char *text, unsigned size) {
    if (size == 0) return false;
    char name[128];
    if (MADRegFullName(reg, sizeof name, name) >= sizeof name) return false;
    char formatted[kRecordedLineSize];
    uint16_t length = sizeof formatted;
    if (MADTypeHandleToString(CurrentRadix(), reg->type, value, &length, formatted) != 0) return false;
    int n = std::snprintf(text, size, "%s = %s", name, formatted);
    return n > 0 && static_cast<unsigned>(n) < size;
}

bool ModifyRegisterRecorded(const MadRegInfo *reg, const void *value) {
    if (reg == nullptr || !BeginStateChange(kStepRegister)) return false;
    LocationList destination;
    if (MachineRegisterLocation(CurrentRegisters(), reg, &destination) != 0) {
        CollapseUnchangedState();
        return false;
    }
    destination.flags |= kLocationInvolvesRegisters;
    LocationList source;
    source.count = 1;
    source.piece[0].kind_offset = kLocationDebuggerMemory;
    source.piece[0].memory = const_cast<void *>(value);
    size_t bytes = (reg->bit_size + 7u) / 8u;
    bool done = LocationAssign(destination, source, bytes, false) == 0;
    char line[kRecordedLineSize];
    if (done && RegisterAssignText(reg, value, line, sizeof line))
        RecordForReplay(kCmdAssign, line, std::strlen(line));
    CollapseUnchangedState();
    NotifyUpdate(kUpdRegisters);
    return done;
}
