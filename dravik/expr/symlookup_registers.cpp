// Register names as operands: a name that no reader knows and that names a
// register of the architecture is that register in the current machine state.
#include <cstring>

#include "dig/ascii_case.h"
#include "dig/hosting/mad_manager.h"
#include "dravik/expr/plugin_internal_reader.h"
#include "dravik/h/expr_location.h"
#include "dravik/h/expr_stack.h"
#include "dravik/h/errors.h"
#include "dravik/h/mstate.h"
#include "dravik/h/prog_load.h"
#include "dravik/h/stack_position.h"
#include "dravik/h/scanner.h"
#include "dravik/h/symlookup_names.h"

namespace {

// Every class of register set: the walk takes a mask of classes.
constexpr uint16_t kAllRegisterClasses = 0xFFFF;

struct RegisterSearch {
    const LookupItem *item;
    const MadRegSet *set;
    const MadRegInfo *found;
};

bool SameRegisterName(const LookupItem &item, const char *name) {
    size_t n = std::strlen(name);
    if (n != item.name_length) return false;
    return text::SameChars(item.name, name, n, (item.flags & kLookupCaseSensitive) != 0);
}

MadWalkResult VisitRegister(const MadRegInfo *reg, void *data) {
    auto *s = static_cast<RegisterSearch *>(data);
    if (reg->name != nullptr && SameRegisterName(*s->item, reg->name)) {
        s->found = reg;
        return 1;
    }
    // Registers contain others (eax holds ax holds al).
    return MADRegWalk(s->set, reg, VisitRegister, s);
}

MadWalkResult VisitSet(const MadRegSet *set, void *data) {
    auto *s = static_cast<RegisterSearch *>(data);
    s->set = set;
    return MADRegWalk(set, nullptr, VisitRegister, s);
}

}  // namespace

const MadRegInfo *FindRegisterByName(const LookupItem &item) {
    if (item.scope != nullptr || item.qualifiers != 0 || item.name_length == 0) return nullptr;
    RegisterSearch s{&item, nullptr, nullptr};
    MADRegSetWalk(kAllRegisterClasses, VisitSet, &s);
    return s.found;
}

bool BindRegister(ExprStackItem *e) {
    const MadRegInfo *reg = FindRegisterByName(e->v.lookup);
    MadRegisterBlock *registers = CurrentRegisters();
    LocationList location;
    if (reg == nullptr || registers == nullptr || MachineRegisterLocation(registers, reg, &location) != 0) return false;
    // The registers held are those of the live program's innermost routine:
    // after the end they belong to no process, and a viewed caller's own
    // registers are not known (the stack walk does not unwind them).
    CallLevel caller;
    if (!ProgramLoaded() || StackPositionCaller(&caller)) ReportError(0, LiteralId::CannotReadSymbolValue);
    TypeInfoRecord info;
    MadTypeToTypeInfo(reg->type, &info);
    if (info.kind == 0) info = {static_cast<uint32_t>((reg->bit_size + 7) / 8), kTypeInteger, kModUnsigned};
    e->flags = static_cast<uint8_t>((e->flags & ~(kExprIsName | kExprIsConstant)) | kExprIsLocation);
    e->info = info;
    e->type = nullptr;
    e->v.location = location;
    e->v.location.flags |= 0x02;  // involves the machine state's registers
    return true;
}

namespace {

// The register the current name token names, or null.
const MadRegInfo *RegisterAtToken(bool with_case) {
    if (CurrentToken() != kTokName) return nullptr;
    LookupItem item;
    item.name = NameTokenStart();
    item.name_length = static_cast<uint16_t>(NameTokenLength());
    if (with_case) item.flags |= kLookupCaseSensitive;
    return FindRegisterByName(item);
}

}  // namespace

bool ScanRegisterList(unsigned join_token, bool with_case, LocationList *out, TypeInfoRecord *type) {
    MadRegisterBlock *registers = CurrentRegisters();
    const char *start = ScanPos();
    const MadRegInfo *list[kLocationMaxPieces];
    size_t count = 0;
    const MadRegInfo *reg = RegisterAtToken(with_case);
    while (reg != nullptr && count < kLocationMaxPieces) {
        list[count++] = reg;
        const char *after = ScanPos();
        ScanToken();
        if (CurrentToken() != join_token) {
            SetScanPos(after);
            reg = nullptr;
            break;
        }
        ScanToken();
        reg = RegisterAtToken(with_case);
        if (reg == nullptr) SetScanPos(after);
    }
    // A register alone stays a name: the program's own symbols come first.
    // More registers than a location holds make no list either.
    if (count < 2 || reg != nullptr || registers == nullptr) {
        SetScanPos(start);
        return false;
    }
    ScanToken();  // past the last register's name
    // The first register written is the most significant part: the pieces
    // run from the last one, whose bits are the value's lowest.
    *out = LocationList();
    uint32_t bits = 0;
    for (size_t i = count; i-- > 0;) {
        LocationList one;
        if (MachineRegisterLocation(registers, list[i], &one) != 0) {
            SetScanPos(start);
            return false;
        }
        LocationAppend(out, one);
        bits += list[i]->bit_size;
    }
    out->flags |= 0x02;  // involves the machine state's registers
    uint32_t size = bits / 8;
    if (size == 1 || size == 2 || size == 4) *type = {size, kTypeInteger, kModUnsigned};
    else if (size == 6) *type = {size, kTypeAddress, kModFar};
    else if (size == 8) *type = {size, kTypeReal, 0};
    else *type = {size, 0, 0};
    return true;
}
