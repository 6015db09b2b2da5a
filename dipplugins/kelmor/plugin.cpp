// The kelmor plug-in: the reader routine table over the reader, in the
// frame every reader plug-in shares. Host records (scope blocks, type and
// array information, lookup requests) are converted field by field; no
// exception leaves a table routine.
#include <new>

#include "dig/plugin_frame.h"
#include "dipplugins/common/host_bridge.h"
#include "dipplugins/common/reader_frame.h"
#include "dipplugins/kelmor/kelmor.h"

namespace {

using Frame = dip::ReaderFrame<kelmor::Reader>;
// This is a reference to the frame's pointer and not a copy, so the routines below see whatever
// reader the frame has set by the time they are called. They dereference it without a check, which
// makes a created reader a precondition for calling them.
kelmor::Reader *&reader = Frame::reader;
DipImagePart *&current_image = dip::HostBridge::current_image; // the image a lookup reports for

using dip::CPart;
using dip::Guard;
using dip::Part;
using dip::Request;
using dip::SymWalkData;
using dip::SymWalkThunk;
using dip::CueWalkData;
using dip::TypeWalkData;
using dip::ModWalkData;

// The host keeps one word per block for the reader. Its low half carries the record and its high
// half the base: 0x00120034 becomes record 0x0034 and base 0x0012.
kelmor::ScopeBlock FromHost(const DipScopeBlock &b) {
    kelmor::ScopeBlock s;
    s.address = b.start;
    s.size = b.length;
    s.record = static_cast<uint16_t>(b.reader_word);
    s.base = static_cast<uint16_t>(b.reader_word >> 16);
    return s;
}
// Inverse of FromHost, and the two must change together, because scope_outer gets back blocks that
// were filled here. The base is widened before the shift so that a value of 0x8000 or more does
// not land in the sign bit of an int.
void ToHost(const kelmor::ScopeBlock &s, DipScopeBlock *b) {
    b->start = s.address;
    b->length = s.size;
    b->reader_word = s.record | (static_cast<uint32_t>(s.base) << 16);
}

// The kind is used as the index, so the order of the sizes is part of the contract. A kind past
// the end of the table gives size 0.
uint16_t QueryHandleSize(uint16_t kind) {
    static const uint16_t sizes[kHandleKinds] = {kelmor::kImagePartSize, kelmor::kTypePartSize,
                                                 kelmor::kCuePartSize, kelmor::kSymbolPartSize};
    return kind < kHandleKinds ? sizes[kind] : 0;
}

// The reader passes one untyped pointer to its callback, so the host's function, image and data
// travel together in a record on the stack. That record is valid for the length of this call. The
// scope pointer goes through unconverted, and the reader chooses its type from kind.
DipWalkResult WalkSymList(DipImagePart *image, uint8_t kind, void *scope, DipSymWalkFn *fn, DipSymPart *scratch,
                          void *data) {
    return Guard<DipWalkResult>(0, [&] {
        SymWalkData w{fn, image, data};
        return static_cast<DipWalkResult>(reader->WalkSymList(CPart(image), kind, scope, SymWalkThunk, Part(scratch), &w));
    });
}

DipSearchResult LookupSym(DipImagePart *image, uint8_t kind, void *scope, LookupItem *request, void *data) {
    return Guard<DipSearchResult>(kSearchFailed, [&] {
        // The reader asks the host for a new symbol with just the host context and the caller's
        // data. The image has to be noted here before the search starts, or a hit could not be
        // tied to it.
        current_image = image;
        kelmor::LookupRequest r = Request(*request);
        uint8_t result = reader->LookupSym(CPart(image), kind, scope, r, data);
        current_image = nullptr;
        return static_cast<DipSearchResult>(result);
    });
}

// The fields are copied whatever the status says, so a caller has to look at the status before
// using the record.
DipStatus TypeInfo(DipImagePart *image, DipTypePart *type, LocationContext *context, TypeInfoRecord *out) {
    return Guard<DipStatus>(DipError(kDipNoMemory), [&] {
        kelmor::TypeInfo t;
        DipStatus st = reader->TypeInfoOf(CPart(image), CPart(type), context, &t);
        out->size = t.size;
        out->kind = t.kind;
        out->modifier = t.modifier;
        return st;
    });
}

// Bounds, count, stride, dimensions and flags go through a local record, while the index type is
// written by the reader straight into the host's part.
DipStatus TypeArrayInfo(DipImagePart *image, DipTypePart *type, LocationContext *context, DipArrayInfo *out,
                        DipTypePart *index_type) {
    return Guard<DipStatus>(DipError(kDipNoMemory), [&] {
        kelmor::ArrayInfo a;
        DipStatus st = reader->TypeArrayInfo(CPart(image), CPart(type), context, &a, Part(index_type));
        out->low_bound = a.low;
        out->count = a.count;
        out->stride = a.stride;
        out->dimensions = a.dimensions;
        out->flags = a.flags;
        return st;
    });
}

DipStatus SymInfo(DipImagePart *image, DipSymPart *sym, LocationContext *context, DipSymInfo *out) {
    return Guard<DipStatus>(DipError(kDipNoMemory), [&] {
        kelmor::SymInfo s;
        DipStatus st = reader->SymInfoOf(CPart(image), CPart(sym), context, &s);
        // The length is that of the host's array, so the reader's array must be at least as long.
        // SymInfoOf resets its record first, so a symbol it refuses yields default bytes.
        std::memcpy(out->bytes, s.bytes, sizeof out->bytes);
        return st;
    });
}

DipStatus SymObjType(DipImagePart *image, DipSymPart *sym, DipTypePart *out, TypeInfoRecord *info) {
    return Guard<DipStatus>(DipError(kDipNoMemory), [&] {
        kelmor::TypeInfo t;
        // The caller may leave info out. The null is passed on to the reader, and the copy back
        // below is skipped for the same reason.
        DipStatus st = reader->SymObjType(CPart(image), CPart(sym), Part(out), info ? &t : nullptr);
        if (info) {
            info->size = t.size;
            info->kind = t.kind;
            info->modifier = t.modifier;
        }
        return st;
    });
}

// Filled once by a lambda that is called on the spot, after which the table is constant. Lambdas
// without captures convert to plain function pointers, so an entry can hold no state of its own
// and goes through the shared reader pointer.
const DipRoutineTable table = [] {
    DipRoutineTable t = Frame::NewTable("KELMOR", QueryHandleSize);
    t.shutdown = [] { reader->Shutdown(); };
    t.cancel = [] { reader->Cancel(); };
    t.map_info = [](DipImagePart *image, void *data) -> DipStatus {
        return Guard<DipStatus>(DipError(kDipNoMemory), [&] { return reader->MapInfo(CPart(image), data); });
    };
    t.walk_mod_list = [](DipImagePart *image, DipModWalkFn *fn, void *data) -> DipWalkResult {
        ModWalkData w{fn, image, data};
        // The record w lives on this stack frame, which is enough because the walk finishes before
        // the routine returns.
        return static_cast<DipWalkResult>(reader->WalkModules(CPart(image), [](void *d, uint16_t m) -> int {
            auto *x = static_cast<ModWalkData *>(d);
            return x->fn(x->image, m, x->data);
        }, &w));
    };
    t.mod_name = [](DipImagePart *image, uint16_t m, char *buf, uint16_t size) -> uint16_t {
        return reader->ModName(CPart(image), m, buf, size);
    };
    t.mod_src_lang = [](DipImagePart *image, uint16_t m) { return reader->ModSrcLang(CPart(image), m); };
    // The kind is cut to its low byte before the reader compares it with 1 and 2.
    t.mod_info = [](DipImagePart *image, uint16_t m, uint16_t kind) -> DipStatus {
        return reader->ModInfo(CPart(image), m, static_cast<uint8_t>(kind));
    };
    // Answers 1 for whatever module is asked about and leaves the type record untouched.
    t.mod_default = [](DipImagePart *, uint16_t, uint16_t, TypeInfoRecord *) -> DipStatus { return 1; };
    // The reader's search codes are cast and not translated, so their numbers must stay equal to
    // the host's search results.
    t.addr_mod = [](DipImagePart *image, AddressRecord a, uint16_t *m) -> DipSearchResult {
        return static_cast<DipSearchResult>(reader->AddrMod(CPart(image), a, m));
    };
    t.mod_addr = [](DipImagePart *image, uint16_t m) { return reader->ModAddr(CPart(image), m); };
    t.walk_type_list = [](DipImagePart *image, uint16_t m, DipTypeWalkFn *fn, DipTypePart *scratch,
                          void *data) -> DipWalkResult {
        return Guard<DipWalkResult>(0, [&] {
            TypeWalkData w{fn, image, data};
            return static_cast<DipWalkResult>(reader->WalkTypeList(CPart(image), m, [](void *d, const uint8_t *type) -> int {
                auto *x = static_cast<TypeWalkData *>(d);
                return x->fn(x->image, const_cast<uint8_t *>(type), x->data);
            }, Part(scratch), &w));
        });
    };
    t.type_mod = [](DipImagePart *, DipTypePart *type) -> uint16_t { return reader->TypeMod(CPart(type)); };
    t.type_info = TypeInfo;
    t.old_type_base = [](DipImagePart *image, DipTypePart *type, DipTypePart *out) -> DipStatus {
        return Guard<DipStatus>(DipError(kDipNoMemory), [&] { return reader->TypeBase(CPart(image), CPart(type), Part(out)); });
    };
    t.type_array_info = TypeArrayInfo;
    t.type_cmp = [](DipImagePart *, DipTypePart *a, DipTypePart *b) -> int16_t {
        return reader->TypeCmp(CPart(a), CPart(b));
    };
    t.type_name = [](DipImagePart *image, DipTypePart *type, uint16_t part, uint16_t *tag, char *buf,
                     uint16_t size) -> uint16_t {
        return Guard<uint16_t>(0, [&] {
            // The reader reports the tag as one byte and the host expects 16 bits, so it passes
            // through a local. The host may pass no tag pointer.
            uint8_t kind = 0;
            uint16_t length = reader->TypeName(CPart(image), CPart(type), part, &kind, buf, size);
            if (tag) *tag = kind;
            return length;
        });
    };
    // The module number is the first two bytes of a symbol part, where the reader's AddrSym also
    // stores it. Copying the bytes avoids assuming that the part is aligned.
    t.sym_mod = [](DipImagePart *, DipSymPart *sym) -> uint16_t {
        uint16_t m;
        std::memcpy(&m, sym, 2);
        return m;
    };
    t.sym_value = [](DipImagePart *image, DipSymPart *sym, LocationContext *context, void *value) -> DipStatus {
        return Guard<DipStatus>(DipError(kDipNoMemory),
                                [&] { return reader->SymValue(CPart(image), CPart(sym), context, value); });
    };
    t.sym_info = SymInfo;
    t.sym_obj_type = SymObjType;
    t.addr_scope = [](DipImagePart *image, uint16_t m, AddressRecord a, DipScopeBlock *out) -> DipSearchResult {
        return Guard<DipSearchResult>(kSearchFailed, [&] {
            kelmor::ScopeBlock s;
            uint8_t r = reader->AddrScope(CPart(image), m, a, &s);
            // A zero result means nothing was found, and the host's block then keeps its old
            // contents.
            if (r) ToHost(s, out);
            return static_cast<DipSearchResult>(r);
        });
    };
    t.scope_outer = [](DipImagePart *image, uint16_t m, DipScopeBlock *in, DipScopeBlock *out) -> DipSearchResult {
        return Guard<DipSearchResult>(kSearchFailed, [&] {
            kelmor::ScopeBlock s;
            // The input is converted to a copy and the answer goes into a local first, so the host
            // may pass the same block as in and out.
            uint8_t r = reader->ScopeOuter(CPart(image), m, FromHost(*in), &s);
            if (r) ToHost(s, out);
            return static_cast<DipSearchResult>(r);
        });
    };
    t.sym_cmp = [](DipImagePart *image, DipSymPart *a, DipSymPart *b) -> int16_t {
        return reader->SymCmp(CPart(image), CPart(a), CPart(b));
    };
    t.walk_file_list = [](DipImagePart *image, uint16_t m, DipCueWalkFn *fn, DipCuePart *scratch,
                          void *data) -> DipWalkResult {
        return Guard<DipWalkResult>(0, [&] {
            CueWalkData w{fn, image, data};
            return static_cast<DipWalkResult>(reader->WalkFileList(CPart(image), m, [](void *d, const uint8_t *cue) -> int {
                auto *x = static_cast<CueWalkData *>(d);
                return x->fn(x->image, const_cast<uint8_t *>(cue), x->data);
            }, Part(scratch), &w));
        });
    };
    t.cue_file_id = [](DipImagePart *image, DipCuePart *cue) -> uint32_t {
        return Guard<uint32_t>(1, [&] { return reader->CueFileId(CPart(image), CPart(cue)); });
    };
    // Makes the same reader call as old_type_base. The context and the location list are ignored,
    // and the list is not written.
    t.type_base = [](DipImagePart *image, DipTypePart *type, DipTypePart *out, LocationContext *,
                     LocationList *) -> DipStatus {
        return Guard<DipStatus>(DipError(kDipNoMemory), [&] { return reader->TypeBase(CPart(image), CPart(type), Part(out)); });
    };
    // The shared helpers run after the assignments above, so if one of them sets a field that was
    // also set here, the helper's value stays.
    Frame::SetSymbolRoutines(t);
    Frame::SetCueRoutines(t);
    Frame::SetTypeAdjustments(t);
    dip::KeepNoHandleCounts(t);
    // WalkSymList and LookupSym are not assigned above; they reach the table as template arguments
    // here.
    Frame::SetLookups<WalkSymList, LookupSym>(t);
    return t;
}();

} // namespace

// The host gets the table's address and not a copy. The table has static storage, so the pointer
// stays good while the plug-in is loaded.
PLUGIN_START_EXPORT int PluginTaskMain(const char *tail, const TaskServices *services) {
    return Frame::TaskMain(&table, tail, services);
}
