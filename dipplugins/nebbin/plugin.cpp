// The nebbin plug-in: the reader routine table over the CodeView reader, in
// the frame every reader plug-in shares. No exception leaves a
// table routine.
#include <new>

#include "dig/plugin_frame.h"
#include "dipplugins/common/host_bridge.h"
#include "dipplugins/common/reader_frame.h"
#include "dipplugins/nebbin/nebbin.h"

namespace {

using dip::CPart;
using dip::Guard;
using dip::Part;

using Frame = dip::ReaderFrame<nebbin::Reader>;
// This is a reference to the frame's pointer, not a copy, so the routines below use whichever
// reader the frame holds at the time of the call.
nebbin::Reader *&reader = Frame::reader;

// The array is indexed by handle kind in the order image, type, cue, symbol, so kind 3 gives 22. A
// kind of kHandleKinds or more answers 0 instead of reading past the array.
uint16_t QueryHandleSize(uint16_t kind) {
    static const uint16_t sizes[kHandleKinds] = {nebbin::kImagePartSize, nebbin::kTypePartSize,
                                                 nebbin::kCuePartSize, nebbin::kSymbolPartSize};
    return kind < kHandleKinds ? sizes[kind] : 0;
}

void ToHost(const kelmor::TypeInfo &t, TypeInfoRecord *out) {
    out->size = t.size;
    out->kind = t.kind;
    out->modifier = t.modifier;
}

// The host keeps reader_word between calls and hands it back to ask for the outer scope. Both
// conversions must carry all 32 bits, because bit 31 tells a procedure's class scope from the
// procedure itself.
nebbin::ScopeBlock FromHost(const DipScopeBlock &b) { return {b.start, b.length, b.reader_word}; }
void ToHost(const nebbin::ScopeBlock &s, DipScopeBlock *b) {
    b->start = s.address;
    b->length = s.length;
    b->reader_word = s.record;
}

// The scope of a walk or lookup as the reader takes it: a host scope block
// is converted, every other scope is passed on as it is.
struct Scope {
    // After a conversion p points at this member, so a Scope has to outlive the reader call that
    // uses p, and a copy of it would still point into the first one.
    nebbin::ScopeBlock block;
    const void *p;
    Scope(uint8_t kind, const void *scope) : p(scope) {
        constexpr uint8_t kBlockScope = 3;
        // A null scope keeps p null, which has a meaning of its own to the reader: a walk finds
        // nothing and a lookup can turn to the global tables.
        if (kind == kBlockScope && scope != nullptr) {
            block = FromHost(*static_cast<const DipScopeBlock *>(scope));
            p = &block;
        }
    }
};

DipWalkResult WalkSymList(DipImagePart *image, uint8_t kind, void *scope, DipSymWalkFn *fn, DipSymPart *scratch,
                          void *data) {
    return Guard<DipWalkResult>(0, [&] {
        // The reader's callback is given data, info and a symbol part, nothing else, so w packs
        // the host's function, image and data for the thunk to unpack. It lives on this stack
        // frame, which is enough because the walk finishes before the call returns.
        dip::SymWalkData w{fn, image, data};
        Scope s(kind, scope);
        return static_cast<DipWalkResult>(reader->WalkSymList(CPart(image), kind, s.p, dip::SymWalkThunk, Part(scratch), &w));
    });
}

DipSearchResult LookupSym(DipImagePart *image, uint8_t kind, void *scope, LookupItem *request, void *data) {
    return Guard<DipSearchResult>(kSearchFailed, [&] {
        // The reader reports matches through new_sym, which gets a context and the results pointer
        // but no image. The image therefore has to be set before the search starts.
        dip::HostBridge::current_image = image;
        Scope s(kind, scope);
        uint8_t result = reader->LookupSym(CPart(image), kind, s.p, dip::Request(*request), data);
        dip::HostBridge::current_image = nullptr;
        return static_cast<DipSearchResult>(result);
    });
}

// Both type_base entries of the table end here. As in the other routines, Guard's first argument
// is the result the host gets when an exception was caught.
DipStatus TypeBase(DipImagePart *image, DipTypePart *type, DipTypePart *out) {
    return Guard<DipStatus>(DipError(kDipNoMemory), [&] { return reader->TypeBase(CPart(image), CPart(type), Part(out)); });
}

const DipRoutineTable table = [] {
    DipRoutineTable t = Frame::NewTable("NEBBIN", QueryHandleSize);
    t.shutdown = [] {};
    t.cancel = [] {};
    t.map_info = [](DipImagePart *image, void *data) -> DipStatus { return reader->MapInfo(CPart(image), data); };
    t.walk_mod_list = [](DipImagePart *image, DipModWalkFn *fn, void *data) -> DipWalkResult {
        dip::ModWalkData w{fn, image, data};
        return Guard<DipWalkResult>(2, [&] {
            return static_cast<DipWalkResult>(reader->WalkModules(CPart(image), dip::ModWalkThunk, &w));
        });
    };
    t.mod_name = [](DipImagePart *image, uint16_t m, char *buf, uint16_t size) -> uint16_t {
        return Guard<uint16_t>(0, [&] { return reader->ModName(CPart(image), m, buf, size); });
    };
    t.mod_src_lang = [](DipImagePart *image, uint16_t m) {
        // The fallback is a string literal, so the pointer stays valid after the call.
        return Guard<const char *>("c", [&] { return reader->ModSrcLang(CPart(image), m); });
    };
    t.mod_info = [](DipImagePart *image, uint16_t m, uint16_t kind) -> DipStatus {
        return Guard<DipStatus>(1, [&] { return reader->ModInfo(CPart(image), m, static_cast<uint8_t>(kind)); });
    };
    t.mod_default = [](DipImagePart *image, uint16_t m, uint16_t kind, TypeInfoRecord *out) -> DipStatus {
        return Guard<DipStatus>(1, [&] {
            kelmor::TypeInfo ti;
            DipStatus st = reader->ModDefault(CPart(image), m, static_cast<uint8_t>(kind), &ti);
            // The host's record is written on success alone; with any other status it keeps its
            // old contents.
            if (st == 0) ToHost(ti, out);
            return st;
        });
    };
    t.addr_mod = [](DipImagePart *image, AddressRecord a, uint16_t *m) -> DipSearchResult {
        return Guard<DipSearchResult>(kSearchFailed,
                                      [&] { return static_cast<DipSearchResult>(reader->AddrMod(CPart(image), a, m)); });
    };
    t.mod_addr = [](DipImagePart *image, uint16_t m) {
        // The signature has no room for a status, so NullAddress is the answer when the call is
        // cut short.
        return Guard<AddressRecord>(NullAddress, [&] { return reader->ModAddr(CPart(image), m); });
    };
    t.walk_type_list = [](DipImagePart *image, uint16_t m, DipTypeWalkFn *fn, DipTypePart *scratch,
                          void *data) -> DipWalkResult {
        dip::TypeWalkData w{fn, image, data};
        return Guard<DipWalkResult>(2, [&] {
            return static_cast<DipWalkResult>(reader->WalkTypeList(CPart(image), m, dip::TypeWalkThunk, Part(scratch), &w));
        });
    };
    // Type handles carry no module of their own here: the answer is 0xFFFF whatever the type.
    t.type_mod = [](DipImagePart *, DipTypePart *) -> uint16_t { return nebbin::kGlobalModule; };
    t.type_info = [](DipImagePart *image, DipTypePart *type, LocationContext *context, TypeInfoRecord *out) -> DipStatus {
        return Guard<DipStatus>(DipError(kDipNoMemory), [&] {
            kelmor::TypeInfo ti;
            DipStatus st = reader->TypeInfoOf(CPart(image), CPart(type), &ti, context);
            // Unlike mod_default, this copies whatever the status is, so the host has to go by the
            // status and not by the record.
            ToHost(ti, out);
            return st;
        });
    };
    t.old_type_base = TypeBase;
    // The location context and location list play no part in finding a base type, which makes this
    // entry equal to old_type_base.
    t.type_base = [](DipImagePart *image, DipTypePart *type, DipTypePart *out, LocationContext *,
                     LocationList *) -> DipStatus { return TypeBase(image, type, out); };
    t.type_array_info = [](DipImagePart *image, DipTypePart *type, LocationContext *context, DipArrayInfo *out,
                           DipTypePart *index_type) -> DipStatus {
        return Guard<DipStatus>(DipError(kDipNoMemory), [&] {
            nebbin::ArrayInfo a;
            // The index type is written straight into the host's handle, while the bounds go
            // through the local record and are copied field by field.
            DipStatus st = reader->TypeArrayInfo(CPart(image), CPart(type), &a, Part(index_type), context);
            out->low_bound = a.low;
            out->count = a.count;
            out->stride = a.stride;
            out->dimensions = a.dimensions;
            out->flags = a.flags;
            return st;
        });
    };
    t.type_cmp = [](DipImagePart *, DipTypePart *a, DipTypePart *b) -> int16_t { return reader->TypeCmp(CPart(a), CPart(b)); };
    t.type_name = [](DipImagePart *image, DipTypePart *type, uint16_t n, uint16_t *tag, char *buf,
                     uint16_t size) -> uint16_t {
        return Guard<uint16_t>(0, [&] {
            // The reader writes an 8-bit tag and the host expects 16 bits, so the tag goes through
            // this local; handing the host's pointer on would set just one of its two bytes.
            // Starting at 0 gives the host a defined tag when the reader sets none. The host may
            // also pass a null tag.
            uint8_t kind = 0;
            uint16_t length = reader->TypeName(CPart(image), CPart(type), n, &kind, buf, size);
            if (tag) *tag = kind;
            return length;
        });
    };
    t.sym_mod = [](DipImagePart *, DipSymPart *sym) -> uint16_t { return reader->SymMod(CPart(sym)); };
    t.sym_value = [](DipImagePart *image, DipSymPart *sym, LocationContext *, void *value) -> DipStatus {
        return Guard<DipStatus>(DipError(kDipNoMemory), [&] { return reader->SymValue(CPart(image), CPart(sym), value); });
    };
    t.sym_info = [](DipImagePart *image, DipSymPart *sym, LocationContext *context, DipSymInfo *out) -> DipStatus {
        // There is no conversion step here: the reader fills the host's bytes in place, so the
        // layout SymInfoOf writes is the layout the host sees.
        return Guard<DipStatus>(DipError(kDipNoMemory),
                                [&] { return reader->SymInfoOf(CPart(image), CPart(sym), context, out->bytes); });
    };
    t.sym_obj_type = [](DipImagePart *image, DipSymPart *sym, DipTypePart *out, TypeInfoRecord *info) -> DipStatus {
        return Guard<DipStatus>(DipError(kDipNoMemory), [&] {
            kelmor::TypeInfo ti;
            // The type information is optional. When the host passes no record the reader gets
            // null as well, and nothing is copied back.
            DipStatus st = reader->SymObjType(CPart(image), CPart(sym), Part(out), info ? &ti : nullptr);
            if (info && st == 0) ToHost(ti, info);
            return st;
        });
    };
    t.addr_scope = [](DipImagePart *image, uint16_t m, AddressRecord a, DipScopeBlock *out) -> DipSearchResult {
        return Guard<DipSearchResult>(kSearchFailed, [&] {
            nebbin::ScopeBlock s;
            uint8_t r = reader->AddrScope(CPart(image), m, a, &s);
            // A reader_word of 0 stands for no scope. ScopeOuter answers kNotFound for it, so a
            // host that goes on outward from an unsuccessful search stops at once.
            if (r == nebbin::kExact || r == nebbin::kBelow) ToHost(s, out);
            else out->reader_word = 0;
            return static_cast<DipSearchResult>(r);
        });
    };
    t.scope_outer = [](DipImagePart *image, uint16_t m, DipScopeBlock *in, DipScopeBlock *out) -> DipSearchResult {
        return Guard<DipSearchResult>(kSearchFailed, [&] {
            nebbin::ScopeBlock s;
            // FromHost copies *in before out is written, so the host may pass the same block for
            // both. Success is reported as kBelow alone; any other result leaves out unchanged.
            uint8_t r = reader->ScopeOuter(CPart(image), m, FromHost(*in), &s);
            if (r == nebbin::kBelow) ToHost(s, out);
            return static_cast<DipSearchResult>(r);
        });
    };
    t.sym_cmp = [](DipImagePart *, DipSymPart *a, DipSymPart *b) -> int16_t { return reader->SymCmp(CPart(a), CPart(b)); };
    t.walk_file_list = [](DipImagePart *image, uint16_t m, DipCueWalkFn *fn, DipCuePart *scratch,
                          void *data) -> DipWalkResult {
        dip::CueWalkData w{fn, image, data};
        return Guard<DipWalkResult>(2, [&] {
            return static_cast<DipWalkResult>(reader->WalkFileList(CPart(image), m, dip::CueWalkThunk, Part(scratch), &w));
        });
    };
    t.cue_file_id = [](DipImagePart *, DipCuePart *cue) -> uint32_t { return reader->CueFileId(CPart(cue)); };
    // These helpers run after the assignments above, so an entry set in both places ends up with
    // the helper's routine. Keep that order in mind when adding an entry.
    Frame::SetSymbolRoutines(t);
    Frame::SetCueRoutines(t);
    Frame::SetTypeAdjustments(t);
    dip::KeepNoHandleCounts(t);
    Frame::SetLookups<WalkSymList, LookupSym>(t);
    return t;
}();

} // namespace

// The frame receives the table's address, not a copy, so the table must keep static storage.
PLUGIN_START_EXPORT int PluginTaskMain(const char *tail, const TaskServices *services) {
    return Frame::TaskMain(&table, tail, services);
}
