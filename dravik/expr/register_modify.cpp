// A register assigned from the register window, recorded for replay.
#include "dravik/h/register_modify.h"

#include <string>

#include "dig/hosting/mad_manager.h"
#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/scanner.h"

namespace {

constexpr size_t kTextSize = 512;
constexpr uint16_t kValueRadix = 16;

}  // namespace

bool ModifyRegisterRecorded(const MadRegInfo *reg, const void *value) {
    char name[kTextSize + 1] = "";
    MADRegFullName(reg, sizeof name, name);
    char digits[kTextSize + 1] = "";
    uint16_t length = kTextSize;
    if (MADTypeHandleToString(kValueRadix, reg->type, value, &length, digits) != 0) return false;
    digits[length < kTextSize ? length : kTextSize] = '\0';
    // The architecture writes the radix prefix where the radix in effect
    // needs it, so the line reads back as it was recorded.
    std::string arguments = std::string(name) + " = " + digits;
    // The ASsign command opens the history step, assigns, records the
    // line and announces the change.
    return SpawnCall([&] {
        ScanTextScope scope(arguments.c_str());
        GetCommandHandler(kCmdAssign)();
    }) == 0;
}
