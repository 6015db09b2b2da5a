// What every reader plug-in's frame does the same way over its own reader:
// the task frame, the start-up that makes the reader over the host
// callbacks, the load and unload entries, and the source-line routines of
// the table, which the readers answer alike.
#pragma once

#include <new>

#include "dig/plugin_frame.h"
#include "dipplugins/common/host_bridge.h"

namespace dip {

template <class Reader>
struct ReaderFrame {
    static inline PluginFrame frame;
    static inline Reader *reader = nullptr;
    static inline const DipRoutineTable *table = nullptr;

    static DipStatus Startup() {
        if (reader == nullptr) {
            static kelmor::Host h;
            h = HostBridge::Make();
            reader = new (std::nothrow) Reader(h);
            if (reader == nullptr) return DipError(kDipNoMemory);
        }
        return 0;
    }

    static const DipRoutineTable *Load(DipStatus *status, const DipHostTable *h) {
        HostBridge::host = h;
        return DipFrameLoad(table, Startup, status);
    }

    // The host calls no routine of the table after the unload entry.
    static void Unload() {
        delete reader;
        reader = nullptr;
        PostPluginQuit(frame);
    }

    static int TaskMain(const DipRoutineTable *routines, const char *tail, const TaskServices *services) {
        table = routines;
        return RunPluginTask(frame, tail, services, reinterpret_cast<void *>(Load), reinterpret_cast<void *>(Unload));
    }

    // A table of the readers' version and priority named `name`, with the
    // routines both readers answer the same way: more memory and the loading
    // and unloading of an image.
    static DipRoutineTable NewTable(const char *name, uint16_t (*queryHandleSize)(uint16_t)) {
        DipRoutineTable t{};
        t.major = 1;
        t.minor = 3;
        t.priority = kDipReaderPriority;
        t.name = name;
        t.query_handle_size = queryHandleSize;
        t.more_mem = [](uint16_t) -> uint16_t { return static_cast<uint16_t>(reader->MoreMem()); };
        t.load_info = [](PluginFile file, DipImagePart *image) -> DipStatus {
            uint16_t f = (file < 0 || file > 0xFFFE) ? 0xFFFF : static_cast<uint16_t>(file);
            return Guard<DipStatus>(DipError(kDipNoMemory), [&] { return reader->LoadInfo(f, Part(image)); });
        };
        t.unload_info = [](DipImagePart *image) { reader->UnloadInfo(CPart(image)); };
        return t;
    }

    // The symbol walk and lookup by the reader's own `Walk` and `Lookup`,
    // also for the forms that take a location context, which neither reader
    // needs.
    template <DipWalkResult (*Walk)(DipImagePart *, uint8_t, void *, DipSymWalkFn *, DipSymPart *, void *),
              DipSearchResult (*Lookup)(DipImagePart *, uint8_t, void *, LookupItem *, void *)>
    static void SetLookups(DipRoutineTable &t) {
        t.walk_sym_list = Walk;
        t.lookup_sym = Lookup;
        t.walk_sym_list_ex = [](DipImagePart *image, uint8_t kind, void *scope, DipSymWalkFn *fn,
                                DipSymPart *scratch, LocationContext *, void *data) -> DipWalkResult {
            return Walk(image, kind, scope, fn, scratch, data);
        };
        t.lookup_sym_ex = [](DipImagePart *image, uint8_t kind, void *scope, LookupItem *request, LocationContext *,
                             void *data) -> DipSearchResult { return Lookup(image, kind, scope, request, data); };
    }

    // The symbol routines both readers answer the same way, and the type of
    // a routine's parameter.
    static void SetSymbolRoutines(DipRoutineTable &t) {
        t.type_proc_info = [](DipImagePart *image, DipTypePart *type, DipTypePart *out, uint16_t n) -> DipStatus {
            return Guard<DipStatus>(DipError(kDipNoMemory),
                                    [&] { return reader->TypeProcInfo(CPart(image), CPart(type), Part(out), n); });
        };
        t.sym_name = [](DipImagePart *image, DipSymPart *sym, LocationContext *context, uint8_t kind, char *buf,
                        uint16_t size) -> uint16_t {
            return Guard<uint16_t>(0,
                                   [&] { return reader->SymName(CPart(image), CPart(sym), context, kind, buf, size); });
        };
        t.sym_type = [](DipImagePart *image, DipSymPart *sym, DipTypePart *out) -> DipStatus {
            return Guard<DipStatus>(DipError(kDipNoMemory),
                                    [&] { return reader->SymType(CPart(image), CPart(sym), Part(out)); });
        };
        t.sym_location = [](DipImagePart *image, DipSymPart *sym, LocationContext *context,
                            LocationList *out) -> DipStatus {
            return Guard<DipStatus>(DipError(kDipNoMemory),
                                    [&] { return reader->SymLocation(CPart(image), CPart(sym), context, out); });
        };
        t.sym_parm_location = [](DipImagePart *image, DipSymPart *sym, LocationContext *context, LocationList *out,
                                 uint16_t n) -> DipStatus {
            return Guard<DipStatus>(DipError(kDipNoMemory),
                                    [&] { return reader->SymParmLocation(CPart(image), CPart(sym), context, out, n); });
        };
        t.sym_obj_location = [](DipImagePart *image, DipSymPart *sym, LocationContext *context,
                                LocationList *out) -> DipStatus {
            return Guard<DipStatus>(DipError(kDipNoMemory),
                                    [&] { return reader->SymObjLocation(CPart(image), CPart(sym), context, out); });
        };
        t.addr_sym = [](DipImagePart *image, uint16_t m, AddressRecord a, DipSymPart *out) -> DipSearchResult {
            return Guard<DipSearchResult>(kSearchFailed, [&] {
                return static_cast<DipSearchResult>(reader->AddrSym(CPart(image), m, a, Part(out)));
            });
        };
    }

    // The address space of a based pointer and the adjustment of an object's
    // address to a base class, which both readers answer by the same names.
    static void SetTypeAdjustments(DipRoutineTable &t) {
        t.type_ptr_addr_space = [](DipImagePart *image, DipTypePart *type, LocationContext *context,
                                   AddressRecord *a) -> DipStatus {
            return Guard<DipStatus>(DipError(kDipNoMemory),
                                    [&] { return reader->TypePtrAddrSpace(CPart(image), CPart(type), context, a); });
        };
        t.type_thunk_adjust = [](DipImagePart *image, DipTypePart *derived, DipTypePart *base,
                                 LocationContext *context, AddressRecord *a) -> DipStatus {
            return Guard<DipStatus>(DipError(kDipNoMemory), [&] {
                return reader->TypeThunkAdjust(CPart(image), CPart(derived), CPart(base), context, a);
            });
        };
    }

    // The cue routines both readers answer the same way (the cue's file id
    // is the reader's own).
    static void SetCueRoutines(DipRoutineTable &t) {
        t.cue_mod = [](DipImagePart *, DipCuePart *cue) -> uint16_t { return reader->CueMod(CPart(cue)); };
        t.cue_file = [](DipImagePart *image, DipCuePart *cue, char *buf, uint16_t size) -> uint16_t {
            return Guard<uint16_t>(0, [&] { return reader->CueFile(CPart(image), CPart(cue), buf, size); });
        };
        t.cue_adjust = [](DipImagePart *image, DipCuePart *cue, int16_t n, DipCuePart *out) -> DipStatus {
            return Guard<DipStatus>(DipError(kDipNoMemory),
                                    [&] { return reader->CueAdjust(CPart(image), CPart(cue), n, Part(out)); });
        };
        t.cue_line = [](DipImagePart *image, DipCuePart *cue) -> uint32_t {
            return Guard<uint32_t>(0, [&] { return reader->CueLine(CPart(image), CPart(cue)); });
        };
        t.cue_column = [](DipImagePart *, DipCuePart *) -> uint16_t { return 0; };
        t.cue_addr = [](DipImagePart *image, DipCuePart *cue) -> AddressRecord {
            return Guard<AddressRecord>(NullAddress, [&] { return reader->CueAddr(CPart(image), CPart(cue)); });
        };
        t.line_cue = [](DipImagePart *image, uint16_t m, uint32_t file, uint32_t line, uint16_t,
                        DipCuePart *out) -> DipSearchResult {
            return Guard<DipSearchResult>(kSearchFailed, [&] {
                return static_cast<DipSearchResult>(reader->LineCue(CPart(image), m, file, line, Part(out)));
            });
        };
        t.addr_cue = [](DipImagePart *image, uint16_t m, AddressRecord a, DipCuePart *out) -> DipSearchResult {
            return Guard<DipSearchResult>(kSearchFailed, [&] {
                return static_cast<DipSearchResult>(reader->AddrCue(CPart(image), m, a, Part(out)));
            });
        };
        t.cue_cmp = [](DipImagePart *, DipCuePart *a, DipCuePart *b) -> int16_t {
            return reader->CueCmp(CPart(a), CPart(b));
        };
    }
};

} // namespace dip
