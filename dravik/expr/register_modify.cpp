// A register assigned from the register window, recorded for replay.
#include "dravik/expr/register_modify.h"

#include <string>

#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_stack.h"
#include "dravik/h/scanner.h"
#include "hosting/mad_manager.h"
#include "hosting/mad_types.h"

namespace {

constexpr size_t kTextSize = 512;
constexpr uint16_t kValueRadix = 16;
// Digits after the point that, with the one before it, give back every
// bit of a 10-byte real.
constexpr int kRealFractionDigits = 20;

// The value as the ASsign command reads it back: a real in decimal with
// all its digits and always a point, so that no radix in effect takes it
// for an integer (its radix-16 text is its bytes; "1e+25" in radix 16 is a
// sum), anything else in radix 16.
bool ValueText(const MadRegInfo *reg, const void *value, char *digits, size_t size) {
    MadTypeInfoRecord info;
    MADTypeInfo(reg->type, &info);
    // A register wider than its type (a whole vector register) has no text
    // the command reads back whole: refused, never written as its low half.
    if (info.bits < reg->bit_size) return false;
    if (info.kind == kMadTypeReal) {
        MadTypeInfoRecord host;
        MADHostTypeInfo(kMadTypeReal, 10, &host);
        uint8_t bytes[10] = {};
        if (MADTypeConvert(&info, value, &host, bytes, 0) != 0) return false;
        RealToText(RealFromBytes(bytes), kRealFractionDigits, 'e', digits, size);
        return true;
    }
    uint16_t length = static_cast<uint16_t>(size - 1);
    if (MADTypeHandleToString(kValueRadix, reg->type, value, &length, digits) != 0) return false;
    digits[length < size - 1 ? length : size - 1] = '\0';
    return true;
}

}  // namespace

bool ModifyRegisterRecorded(const MadRegInfo *reg, const void *value) {
    char name[kTextSize + 1] = "";
    MADRegFullName(reg, sizeof name, name);
    char digits[kTextSize + 1] = "";
    if (!ValueText(reg, value, digits, sizeof digits)) return false;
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
