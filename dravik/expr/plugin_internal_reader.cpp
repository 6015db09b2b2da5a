// The debugger's own names served as a reader: the debugger variables and
// the registers of the active architecture plug-in, in one image ("Debugger
// Internal", always image 1) with a single module "_dbg". The table sits in
// the reserved reader slot; it is no task and has no unload entry.
#include <cstring>

#include "dig/ascii_case.h"
#include "dig/bytes.h"
#include "dravik/expr/plugin_internal_reader.h"
#include "dravik/h/plugin_hosting.h"
#include "hosting/mad_types.h"

namespace {

// Handle parts. They hold pointers, so they are the pointers' size here; the
// host's handle buffers are not aligned, so they are copied in and out.
struct SymPart {
    // Points at the debugger's own record, not at a copy, so the record must stay in place as long
    // as any handle to it is in use. Lookup fills exactly one of the two pointers, and the
    // routines below choose their answer by which one is set.
    const uint8_t *variable;  // a debugger-variable record, or null
    const MadRegInfo *reg;    // a register, or null
};
// A type handle has two forms. With reg set, the type is that register's and the other three
// fields are zero and not read; with reg null, they hold the kind, modifier and size copied from a
// variable's record.
struct TypePart {
    uint8_t kind;
    uint8_t modifier;
    uint16_t size;
    const MadRegInfo *reg;
};
// QueryHandleSize gives these sizes to the host, and Load and Store copy exactly that many bytes.
// A field added to either part therefore makes the host's buffers grow with it.
constexpr uint16_t kSymPartBytes = sizeof(SymPart);
constexpr uint16_t kTypePartBytes = sizeof(TypePart);

constexpr char kModuleName[] = "_dbg";
constexpr uint16_t kModule = 1;

// Debugger-variable record offsets.
constexpr int kVarKind = 0, kVarModifier = 1, kVarSize = 2, kVarStorage = 4, kVarValue = 5, kVarNameLength = 26,
              kVarName = 27;

InternalVariables variables;

SymPart LoadSym(const void *p) {
    SymPart s;
    memcpy(&s, p, sizeof s);
    return s;
}
void StoreSym(void *p, const SymPart &s) { memcpy(p, &s, sizeof s); }
TypePart LoadType(const void *p) {
    TypePart t;
    memcpy(&t, p, sizeof t);
    return t;
}
void StoreType(void *p, const TypePart &t) { memcpy(p, &t, sizeof t); }

// The length is a single byte, so a name has at most 255 characters. Callers must go by the
// returned length and not look for a terminator.
const char *VarName(const uint8_t *v, uint16_t *length) {
    *length = v[kVarNameLength];
    return reinterpret_cast<const char *>(v + kVarName);
}

// The lengths are compared first, so SameChars never reads past the shorter name and a mere prefix
// does not match.
bool SameName(const char *a, uint16_t alen, const char *b, uint16_t blen, bool with_case) {
    return alen == blen && text::SameChars(a, b, alen, with_case);
}

// ---- the lookup

struct Search {
    const LookupItem *request;
    bool with_case;
    const MadRegInfo *found;
    // Kept here because a register callback receives only the register, while MADRegWalk needs the
    // set as well.
    const MadRegSet *set;
    const MadRegInfo *within;  // scope kind 2: only registers inside this one
    // True only while the walk is somewhere below `within`; SearchUnder sets it and puts it back.
    bool inside;
};

// A register without a name is treated as having an empty one, so it can match only a request of
// length zero.
bool RegMatches(const Search &s, const MadRegInfo *reg) {
    const char *name = reg->name ? reg->name : "";
    return SameName(s.request->name, s.request->name_length, name, static_cast<uint16_t>(strlen(name)), s.with_case);
}

// Declared ahead because SearchRegs and SearchUnder call each other, one level of the register
// tree at a time.
MadWalkResult SearchRegs(const MadRegInfo *reg, void *data);

// Walks the registers directly under `reg`, or the top level of the set when it is null. The flag
// is restored afterwards; otherwise the registers visited after `within` would count as inside it
// too.
MadWalkResult SearchUnder(Search *s, const MadRegInfo *reg) {
    bool was_inside = s->inside;
    if (reg == s->within) s->inside = true;
    MadWalkResult w = MADRegWalk(s->set, reg, SearchRegs, s);
    s->inside = was_inside;
    return w;
}

// Tests a register before the ones under it, so an outer register wins over an inner one of the
// same name. `within` itself cannot match: the flag is raised only when the walk goes below it.
MadWalkResult SearchRegs(const MadRegInfo *reg, void *data) {
    auto *s = static_cast<Search *>(data);
    if ((s->within == nullptr || s->inside) && RegMatches(*s, reg)) {
        s->found = reg;
        return 1;
    }
    return SearchUnder(s, reg);
}

MadWalkResult SearchSet(const MadRegSet *set, void *data) {
    auto *s = static_cast<Search *>(data);
    s->set = set;
    s->inside = false;
    return SearchUnder(s, nullptr);
}

// The list is an array of record pointers ended by a null one, and the first match wins. A null
// list simply finds nothing.
const uint8_t *FindVariable(const uint8_t *const *list, const Search &s) {
    for (; list && *list; ++list) {
        uint16_t n;
        const char *name = VarName(*list, &n);
        if (SameName(s.request->name, s.request->name_length, name, n, s.with_case)) return *list;
    }
    return nullptr;
}

// Outside a type scope the order is built-in variables, then registers, then created variables. A
// created variable that shares its name with a register is thus hidden by the register.
DipSearchResult Lookup(DipImagePart *image, uint8_t scope_kind, void *scope, LookupItem *request, void *data) {
    if ((request->flags & kLookupKindMask) != 0 || request->scope != nullptr || request->name == nullptr)
        return kSearchNone;
    // For scope kinds below kScopeType the scope pointer is not looked at: this image has one
    // module, and its names are the same from everywhere.
    if (scope_kind > kScopeType) return kSearchNone;
    Search s{request, (request->flags & kLookupCaseSensitive) != 0, nullptr, nullptr, nullptr, false};
    SymPart found{nullptr, nullptr};
    if (scope_kind == kScopeType) {
        // The scope is a type handle. One made from a variable has no register in it and therefore
        // no members to search.
        s.within = LoadType(scope).reg;
        if (s.within == nullptr) return kSearchNone;
        MADRegSetWalk(0, SearchSet, &s);
        found.reg = s.found;
    } else {
        found.variable = FindVariable(variables.builtin, s);
        if (found.variable == nullptr) {
            MADRegSetWalk(0, SearchSet, &s);
            found.reg = s.found;
        }
        // The created variables are asked for only after both other searches have failed, and
        // their provider may be unset.
        if (found.variable == nullptr && found.reg == nullptr && variables.created)
            found.variable = FindVariable(variables.created(), s);
    }
    if (found.variable == nullptr && found.reg == nullptr) return kSearchNone;
    // The handle is requested only once there is something to store, so a miss allocates nothing.
    // Failure to get one is reported as kSearchFailed, which keeps it apart from a name that was
    // not found.
    DipSymPart *part = DIPHostNewSymHandle(image, data);
    if (part == nullptr) return kSearchFailed;
    StoreSym(part, found);
    return kSearchExact;
}

DipSearchResult LookupEx(DipImagePart *image, uint8_t kind, void *scope, LookupItem *request, LocationContext *,
                         void *data) {
    return Lookup(image, kind, scope, request, data);
}

// ---- the routines that do something

uint16_t QueryHandleSize(uint16_t kind) {
    return kind == kHandleType ? kTypePartBytes : kind == kHandleSymbol ? kSymPartBytes : 0;
}
// With a single module the walk is one call, and the callback's answer is the walk's answer.
DipWalkResult WalkModList(DipImagePart *image, DipModWalkFn *fn, void *data) { return fn(image, kModule, data); }
uint16_t ModName(DipImagePart *, uint16_t, char *buf, uint16_t size) {
    return CopyPluginText(kModuleName, sizeof kModuleName - 1, buf, size);
}
const char *ModSrcLang(DipImagePart *, uint16_t) { return ""; }
DipStatus ModInfo(DipImagePart *, uint16_t, uint16_t kind) {
    return kind == kHandleType || kind == kHandleSymbol ? 0 : 1;
}
AddressRecord NoAddress(DipImagePart *, uint16_t) { return NullAddress; }
AddressRecord CueAddr(DipImagePart *, DipCuePart *) { return NullAddress; }

DipStatus TypeInfo(DipImagePart *, DipTypePart *type, LocationContext *, TypeInfoRecord *out) {
    TypePart t = LoadType(type);
    // A register's type is worked out from the architecture's description at each call; a
    // variable's was already copied into the handle by SymType.
    if (t.reg != nullptr)
        MadTypeToTypeInfo(t.reg->type, out);
    else
        *out = {t.size, t.kind, t.modifier};
    return 0;
}
DipStatus OldTypeBase(DipImagePart *, DipTypePart *type, DipTypePart *out) {
    // memmove allows the caller to pass the same buffer as source and destination. The output
    // holds the unchanged type although the status is 1.
    memmove(out, type, kTypePartBytes);
    return 1;
}
DipStatus TypeBase(DipImagePart *image, DipTypePart *type, DipTypePart *out, LocationContext *, LocationList *) {
    return OldTypeBase(image, type, out);
}
uint16_t SymName(DipImagePart *, DipSymPart *sym, LocationContext *, uint8_t name_kind, char *buf, uint16_t size) {
    if (name_kind == 3) return 0;
    SymPart s = LoadSym(sym);
    if (s.reg != nullptr) {
        const char *name = s.reg->name ? s.reg->name : "";
        return CopyPluginText(name, static_cast<uint16_t>(strlen(name)), buf, size);
    }
    if (s.variable == nullptr) return 0;
    uint16_t n;
    const char *name = VarName(s.variable, &n);
    return CopyPluginText(name, n, buf, size);
}
DipStatus SymType(DipImagePart *, DipSymPart *sym, DipTypePart *out) {
    SymPart s = LoadSym(sym);
    TypePart t{0, 0, 0, s.reg};
    if (s.variable != nullptr)
        t = {s.variable[kVarKind], s.variable[kVarModifier], bytes::get16(s.variable + kVarSize), nullptr};
    StoreType(out, t);
    return 0;
}
DipStatus SymLocation(DipImagePart *, DipSymPart *sym, LocationContext *context, LocationList *out) {
    SymPart s = LoadSym(sym);
    // Without a context there is no register block, and MachineRegisterLocation turns the null
    // into kDipRegisterInvalid.
    if (s.reg != nullptr)
        return MachineRegisterLocation(context ? context->registers : nullptr, s.reg, out);
    // Storage 2 marks a variable that lies in the debugger's memory and has a location. Storage 1
    // is a constant, which SymValue answers instead.
    if (s.variable != nullptr && s.variable[kVarStorage] == 2) {
        void *where = const_cast<uint8_t *>(s.variable + kVarValue);
        // For a string the value field holds a pointer to the characters, so the location is where
        // that pointer leads. It starts at offset 5 of the record and may be unaligned, hence the
        // memcpy.
        if (s.variable[kVarKind] == kTypeString) memcpy(&where, s.variable + kVarValue, sizeof where);
        *out = LocationList();
        out->count = 1;
        out->piece[0].kind_offset = kLocationDebuggerMemory;
        out->piece[0].memory = where;
        return 0;
    }
    return DipError(kDipBadParameter);
}
DipStatus SymValue(DipImagePart *, DipSymPart *sym, LocationContext *, void *value) {
    SymPart s = LoadSym(sym);
    if (s.variable == nullptr || s.variable[kVarStorage] != 1) return DipError(kDipBadParameter);
    // The installed value routine, if there is one, takes precedence over the bytes in the record.
    // Otherwise the record's size field decides how much is copied, and the caller's buffer must
    // have room for it.
    if (variables.value) return variables.value(s.variable, value) ? 0 : DipError(kDipBadParameter);
    memcpy(value, s.variable + kVarValue, bytes::get16(s.variable + kVarSize));
    return 0;
}
DipStatus SymInfo(DipImagePart *, DipSymPart *sym, LocationContext *, DipSymInfo *out) {
    // Indexed by the record's storage byte: 0 is a type, 1 a constant, 2 data. The test for less
    // than 3 below keeps the index in range, and other values leave the kind at its default.
    static const uint8_t kind_of_storage[3] = {kSymKindType, kSymKindConstant, kSymKindData};
    SymPart s = LoadSym(sym);
    *out = DipSymInfo();
    out->bytes[1] |= 1;
    if (s.reg != nullptr)
        out->set_kind(kSymKindData);
    else if (s.variable != nullptr && s.variable[kVarStorage] < 3)
        out->set_kind(kind_of_storage[s.variable[kVarStorage]]);
    return 0;
}

// ---- fixed answers

uint16_t One16() { return 1; }
void Nothing() {}
DipStatus LoadInfo(PluginFile, DipImagePart *) { return 1; }  // no executable image is ever accepted
DipStatus MapInfo(DipImagePart *, void *) { return 0; }
void UnloadInfo(DipImagePart *) {}
DipStatus ModDefault(DipImagePart *, uint16_t, uint16_t, TypeInfoRecord *) { return 1; }
DipSearchResult AddrMod(DipImagePart *, AddressRecord, uint16_t *) { return kSearchNone; }
DipWalkResult WalkTypes(DipImagePart *, uint16_t, DipTypeWalkFn *, DipTypePart *, void *) { return 0; }
uint16_t TypeMod(DipImagePart *, DipTypePart *) { return kModule; }
DipStatus ArrayInfo(DipImagePart *, DipTypePart *, LocationContext *, DipArrayInfo *, DipTypePart *) { return 1; }
DipStatus ProcInfo(DipImagePart *, DipTypePart *, DipTypePart *, uint16_t) { return 1; }
DipStatus PtrAddrSpace(DipImagePart *, DipTypePart *, LocationContext *, AddressRecord *) { return 1; }
DipStatus ThunkAdjust(DipImagePart *, DipTypePart *, DipTypePart *, LocationContext *, AddressRecord *) { return 1; }
int16_t TypeCmp(DipImagePart *, DipTypePart *, DipTypePart *) { return 0; }
uint16_t TypeName(DipImagePart *, DipTypePart *, uint16_t, uint16_t *, char *, uint16_t) { return 0; }
// Answers without calling the callback, so the names here can be looked up but not listed.
DipWalkResult WalkSyms(DipImagePart *, uint8_t, void *, DipSymWalkFn *, DipSymPart *, void *) { return 0; }
DipWalkResult WalkSymsEx(DipImagePart *, uint8_t, void *, DipSymWalkFn *, DipSymPart *, LocationContext *, void *) {
    return 0;
}
uint16_t SymMod(DipImagePart *, DipSymPart *) { return kModule; }
DipStatus ParmLocation(DipImagePart *, DipSymPart *, LocationContext *, LocationList *, uint16_t) { return 1; }
DipStatus ObjType(DipImagePart *, DipSymPart *, DipTypePart *, TypeInfoRecord *) { return 1; }
DipStatus ObjLocation(DipImagePart *, DipSymPart *, LocationContext *, LocationList *) { return 1; }
DipSearchResult AddrSym(DipImagePart *, uint16_t, AddressRecord, DipSymPart *) { return kSearchNone; }
DipSearchResult AddrScope(DipImagePart *, uint16_t, AddressRecord, DipScopeBlock *) { return kSearchNone; }
DipSearchResult ScopeOuter(DipImagePart *, uint16_t, DipScopeBlock *, DipScopeBlock *) { return kSearchNone; }
int16_t SymCmp(DipImagePart *, DipSymPart *, DipSymPart *) { return 0; }
DipWalkResult WalkFiles(DipImagePart *, uint16_t, DipCueWalkFn *, DipCuePart *, void *) { return 0; }
uint16_t CueMod(DipImagePart *, DipCuePart *) { return kModule; }
uint16_t CueFile(DipImagePart *, DipCuePart *, char *, uint16_t) { return 0; }
uint32_t CueFileId(DipImagePart *, DipCuePart *) { return 0; }
DipStatus CueAdjust(DipImagePart *, DipCuePart *, int16_t, DipCuePart *) { return 1; }
uint32_t CueLine(DipImagePart *, DipCuePart *) { return 0; }
uint16_t CueColumn(DipImagePart *, DipCuePart *) { return 0; }
DipSearchResult LineCue(DipImagePart *, uint16_t, uint32_t, uint32_t, uint16_t, DipCuePart *) { return kSearchNone; }
DipSearchResult AddrCue(DipImagePart *, uint16_t, AddressRecord, DipCuePart *) { return kSearchNone; }
int16_t CueCmp(DipImagePart *, DipCuePart *, DipCuePart *) { return 0; }
// Handles are plain copies of pointers and own nothing, so taking or dropping a reference needs no
// work.
void TypeRef(DipImagePart *, DipTypePart *) {}
void SymRef(DipImagePart *, DipSymPart *) {}
void FreeAll(DipImagePart *) {}

// The entries are matched by position alone. Two neighbours with the same signature can be swapped
// without an error from the compiler, so a change must follow the field order of DipRoutineTable.
// TypeRef and SymRef each fill two adjacent entries.
const DipRoutineTable kTable = {
    1, 3, kDipInternalPriority, "Debugger Internal",
    QueryHandleSize, [](uint16_t) -> uint16_t { return One16(); }, Nothing, Nothing, LoadInfo, MapInfo, UnloadInfo,
    WalkModList, ModName, ModSrcLang, ModInfo, ModDefault, AddrMod, NoAddress, WalkTypes, TypeMod, TypeInfo,
    OldTypeBase, ArrayInfo, ProcInfo, PtrAddrSpace, ThunkAdjust, TypeCmp, TypeName, WalkSyms, SymMod, SymName,
    SymType, SymLocation, SymValue, SymInfo, ParmLocation, ObjType, ObjLocation, AddrSym, Lookup, AddrScope,
    ScopeOuter, SymCmp, WalkFiles, CueMod, CueFile, CueFileId, CueAdjust, CueLine, CueColumn, CueAddr, LineCue,
    AddrCue, CueCmp, TypeBase, TypeRef, TypeRef, FreeAll, SymRef, SymRef, FreeAll, WalkSymsEx, LookupEx,
};

}  // namespace

const DipRoutineTable *InternalReaderTable() { return &kTable; }

// Copies only the structure; the variable list it points to must outlive its use here.
void SetInternalVariables(const InternalVariables &v) { variables = v; }

uint16_t MadTypeToTypeInfo(MadTypeHandle type, TypeInfoRecord *out) {
    MadTypeInfoRecord info;
    MADTypeInfo(type, &info);
    *out = TypeInfoRecord();
    // Whole bytes only, the rest is dropped: an 80-bit real gives 10, a one-bit flag gives 0.
    out->size = info.bits / 8u;
    switch (info.kind) {
    case kMadTypeInteger:
        out->kind = kTypeInteger;
        out->modifier = info.encoding == kMadTwosComplement ? kModSigned : kModUnsigned;
        break;
    case kMadTypeAddress:
        out->kind = kTypeAddress;
        // An address with a segment part is far: a 32-bit offset with a 16-bit segment is 48 bits,
        // so size 6 and kModFar.
        out->modifier = info.address.segment_width != 0 ? kModFar : kModNear;
        break;
    case kMadTypeReal:
        out->kind = kTypeReal;
        break;
    default:
        break;
    }
    return static_cast<uint16_t>(out->size);
}

DipStatus MachineRegisterLocation(MadRegisterBlock *registers, const MadRegInfo *reg, LocationList *out) {
    if (registers == nullptr || reg == nullptr) return DipError(kDipRegisterInvalid);
    *out = LocationList();
    out->count = 1;
    out->flags = 2;
    // The low bit marks debugger memory and the bits above it hold the starting bit. A register
    // that starts at bit 32 is stored as 64 plus the mark, and shifting right by one gives 32
    // again, which is byte 4 of the block.
    out->piece[0].kind_offset = static_cast<uint16_t>(kLocationDebuggerMemory | (reg->bit_start << 1));
    out->piece[0].bit_length = reg->bit_size;
    // The start of the whole block, the same for each register; only the bit offset tells them
    // apart.
    out->piece[0].memory = registers;
    return 0;
}
