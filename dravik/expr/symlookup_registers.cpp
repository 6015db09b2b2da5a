// Register names as operands: a name that no reader knows and that names a
// register of the architecture is that register in the current machine state.
#include <cstring>

#include "dig/ascii_case.h"
#include "dravik/expr/plugin_internal_reader.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_location.h"
#include "dravik/h/expr_stack.h"
#include "dravik/h/mstate.h"
#include "dravik/h/prog_load.h"
#include "dravik/h/scanner.h"
#include "dravik/h/stack_position.h"
#include "dravik/h/symlookup_names.h"
#include "hosting/mad_manager.h"

namespace {

// Every class of register set: the walk takes a mask of classes.
constexpr uint16_t kAllRegisterClasses = 0xFFFF;

// The registers of a name: a register of its set is the one meant; a name
// only registers' parts have is meant only when one part has it (mm0 to mm7
// and xmm0 to xmm7 all have a b0: a bare b0 names none of them).
struct RegisterSearch {
    const LookupItem *item;
    const MadRegSet *set;
    const MadRegInfo *containing;  // the register whose parts are walked, or null
    const MadRegInfo *found;
    const MadRegInfo *found_in;    // the register the part found is in
    bool ambiguous;                // a second part of that name
};

bool SameRegisterName(const LookupItem &item, const char *name) {
    size_t n = std::strlen(name);
    if (n != item.name_length) return false;
    return text::SameChars(item.name, name, n, (item.flags & kLookupCaseSensitive) != 0);
}

MadWalkResult VisitRegister(const MadRegInfo *reg, void *data) {
    auto *s = static_cast<RegisterSearch *>(data);
    if (reg->name != nullptr && SameRegisterName(*s->item, reg->name)) {
        if (s->containing == nullptr) {
            s->found = reg;
            s->found_in = nullptr;
            s->ambiguous = false;
            return 1;
        }
        if (s->found == nullptr) {
            s->found = reg;
            s->found_in = s->containing;
        } else if (s->found != reg) {
            s->ambiguous = true;
        }
    }
    // Registers contain others (eax holds ax holds al).
    const MadRegInfo *outer = s->containing;
    s->containing = reg;
    MadWalkResult result = MADRegWalk(s->set, reg, VisitRegister, s);
    s->containing = outer;
    return result;
}

MadWalkResult VisitSet(const MadRegSet *set, void *data) {
    auto *s = static_cast<RegisterSearch *>(data);
    s->set = set;
    s->containing = nullptr;
    return MADRegWalk(set, nullptr, VisitRegister, s);
}

RegisterSearch SearchRegisters(const LookupItem &item) {
    RegisterSearch s{&item, nullptr, nullptr, nullptr, nullptr, false};
    if (item.scope != nullptr || item.qualifiers != 0 || item.name_length == 0) return s;
    MADRegSetWalk(kAllRegisterClasses, VisitSet, &s);
    return s;
}

}  // namespace

const MadRegInfo *FindRegisterByName(const LookupItem &item) {
    RegisterSearch s = SearchRegisters(item);
    return s.ambiguous ? nullptr : s.found;
}

namespace {

bool BindRegisterInfo(ExprStackItem *e, const MadRegInfo *reg) {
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
    uint32_t register_bytes = static_cast<uint32_t>((reg->bit_size + 7) / 8);
    if (info.kind == 0) info = {register_bytes, kTypeInteger, kModUnsigned};
    // The architecture gives the vector registers a 64-bit type; the value
    // is the whole register, so an integer type narrower than it widens to
    // it (held whole, or refused where the evaluator cannot hold it).
    if (IsIntegerKind(info.kind) && info.size < register_bytes) info = {register_bytes, kTypeInteger, kModUnsigned};
    e->flags = static_cast<uint8_t>((e->flags & ~(kExprIsName | kExprIsConstant)) | kExprIsLocation);
    e->info = info;
    e->type = nullptr;
    e->v.location = location;
    e->v.location.flags |= 0x02;  // involves the machine state's registers
    return true;
}

// A register whose place in the machine state is a location, and the set
// it is in; the parts a register contains are searched too.
struct PlaceSearch {
    const LocationEntry *place;
    const MadRegSet *set;
    const MadRegInfo *found;
    const MadRegSet *found_set;
};

bool SamePlace(const LocationEntry &a, const LocationEntry &b) {
    return a.kind_offset == b.kind_offset && a.bit_length == b.bit_length && a.memory == b.memory;
}

MadWalkResult VisitPlace(const MadRegInfo *reg, void *data) {
    auto *s = static_cast<PlaceSearch *>(data);
    LocationList location;
    if (MachineRegisterLocation(CurrentRegisters(), reg, &location) == 0 && SamePlace(location.piece[0], *s->place)) {
        s->found = reg;
        s->found_set = s->set;
        return 1;
    }
    return MADRegWalk(s->set, reg, VisitPlace, s);
}

MadWalkResult VisitPlaceSet(const MadRegSet *set, void *data) {
    auto *s = static_cast<PlaceSearch *>(data);
    s->set = set;
    return MADRegWalk(set, nullptr, VisitPlace, s);
}

struct PartSearch {
    const LookupItem *item;
    const MadRegInfo *found;
};

// Only the register's own parts: a part's parts are named through it.
MadWalkResult VisitPart(const MadRegInfo *reg, void *data) {
    auto *s = static_cast<PartSearch *>(data);
    if (reg->name == nullptr || !SameRegisterName(*s->item, reg->name)) return 0;
    s->found = reg;
    return 1;
}

}  // namespace

bool BindRegister(ExprStackItem *e) {
    const LookupItem &item = e->v.lookup;
    RegisterSearch s = SearchRegisters(item);
    // Refused rather than guessed: the value would be one register's of many.
    if (s.ambiguous) {
        CountedChars name{item.name, item.name_length};
        ReportError(0, LiteralId::AmbiguousRegisterPartNameItWith, name, s.found_in->name, name);
    }
    return BindRegisterInfo(e, s.found);
}

bool QualifyRegisterPart(ExprStackItem *name, const ExprStackItem *object) {
    if (!(object->flags & kExprIsLocation) || object->v.location.count != 1 || !(object->v.location.flags & 0x02))
        return false;
    if (CurrentRegisters() == nullptr) return false;
    PlaceSearch place{&object->v.location.piece[0], nullptr, nullptr, nullptr};
    MADRegSetWalk(kAllRegisterClasses, VisitPlaceSet, &place);
    if (place.found == nullptr) return false;
    PartSearch part{&name->v.lookup, nullptr};
    MADRegWalk(place.found_set, place.found, VisitPart, &part);
    return part.found != nullptr && BindRegisterInfo(name, part.found);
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
    // Eight bytes are the 64-bit integer that a routine returns in edx:eax
    // (the architecture's floating point lives in its own registers), so
    // the joined registers read as an unsigned integer like the shorter ones.
    if (size == 1 || size == 2 || size == 4 || size == 8) *type = {size, kTypeInteger, kModUnsigned};
    else if (size == 6) *type = {size, kTypeAddress, kModFar};
    else *type = {size, 0, 0};
    return true;
}
