/*
 * Forwards questions about debugging information to the reader that owns the image asked about.
 * Registration fills the reader slots and raises the largest part sizes, so readers must be
 * registered before images or handles are allocated with those sizes. DIPLoadInfo then offers a
 * file to the readers of one priority, and the first to accept it becomes the image's reader.
 * Later calls turn a module handle, or the image index at the start of another handle, into an
 * image record of the current process, step over the manager's prefix and call the reader's
 * routine. All of it works on one shared manager state, without locking.
 */
#include "hosting/dip_manager.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "dig/bytes.h"
#include "hosting/plugin_start.h"

// The manager's records. An image record is one heap block: this header, the
// reader's image part at a fixed aligned offset behind it (the largest image
// part any reader asked for), then the client's extra area.
struct DipImageRecord {
    // Null between NewImage and a reader's acceptance in DIPLoadInfo. The record is not linked
    // during that time, so code that finds records through a process may use the table unchecked.
    const DipRoutineTable *table;
    DipImageRecord *next;
    // Points into this same block, behind the image part, and is freed with it; null when no extra
    // bytes were asked for.
    void *extra;
    // The record's place in the process's table. The image number in a module handle is one
    // higher, which leaves 0 to mean no image.
    uint16_t index;
};

// The same records are held twice: the table finds one by its index, the list keeps the order in
// which they were linked. LinkImage and DropImage must change both together.
struct DipProcess {
    uint16_t last_search;  // 0xffff: none
    // Entries allocated in the table, free ones included; not the number of images.
    uint16_t capacity;
    DipImageRecord **table;
    DipImageRecord *first;
    DipImageRecord **append;  // where the next image is linked
};

namespace {

// Can't collide with a real index, since FreeIndex stops growing the table before it reaches this
// value.
constexpr uint16_t kNoImage = 0xffff;
constexpr uint16_t kTableGrowth = 16;
// Rounds the header up to a multiple of 16: a header of 20 bytes would give (20 + 15) & ~15 = 32.
// The same offset must serve for allocating a record and for finding its image part.
constexpr size_t kPartOffset = (sizeof(DipImageRecord) + 15) & ~size_t(15);
// Bytes of a handle that belong to the manager, by handle kind. They begin with the 16-bit image
// index; a type handle has its 16-bit pointer levels next. Readers are given the address just
// behind them.
constexpr uint16_t kPrefix[kHandleKinds] = {kDipImagePrefixBytes, kDipTypePrefixBytes, kDipCuePrefixBytes,
                                            kDipSymbolPrefixBytes};
// A new level shifts the old ones up by three bits, so they must fit in 13: 0x1fff << 3 is 0xfff8,
// which still leaves room for the new code in 16 bits. A chain that starts with code 1 can reach
// six levels, one that starts with a higher code five.
constexpr uint16_t kMaxPointerLevels = 0x2000;
constexpr DipModHandle kFindNothing = 1;  // image 0, module 1
// A reader routine the reader does not have: "failed", without the error bit.
constexpr DipStatus kFailed = kDipFailed;

// A slot is free when its table is null. Built-in and internal readers have a table but a null
// unload entry.
struct Slot {
    const DipRoutineTable *table;
    DipUnloadEntry *unload;
};

struct Manager {
    // Slots below kDipInternalSlot are shared by readers loaded by name and built-in ones; that
    // slot itself holds the internal table.
    Slot slots[kDipReaderSlots] = {};
    // The largest part any registered reader asked for, by handle kind, so that a handle of one
    // size can hold the part of whichever reader fills it.
    uint16_t largest[kHandleKinds] = {};
    DipProcess *current = nullptr;
    // The image accepted by DIPLoadInfo but not yet passed to DIPMapInfo. DIPCancel drops it.
    uint16_t loading = kNoImage;
    // Set on failures and by DIPHostStatus. A successful call does not clear it, so it has meaning
    // only after a result that signals failure.
    DipStatus last_status = 0;
    DipManagerHost host;
};

Manager m;

uint8_t *ImagePart(DipImageRecord *r) { return reinterpret_cast<uint8_t *>(r) + kPartOffset; }
// Rounded up to 8 so that the client's extra area behind it starts aligned: 13 bytes become (13 +
// 7) & ~7 = 16.
size_t ImagePartRoom() { return (m.largest[kHandleImage] + size_t(7)) & ~size_t(7); }
// Guards the table entries that are used only from minor version 3 on. Test this before reading
// such an entry, not just whether the entry is null.
bool Extended(const DipRoutineTable *t) { return t->minor >= 3; }

// Gives null without a current process, beyond the table's end and for a free entry, so callers
// need one null check for all three.
DipImageRecord *ImageAt(uint16_t index) {
    if (m.current == nullptr || index >= m.current->capacity) return nullptr;
    return m.current->table[index];
}
// Image numbers start at 1: number 3 is table index 2, and a handle of 0 finds nothing.
DipImageRecord *ImageOfMod(DipModHandle mod) {
    uint16_t number = DipModImageNumber(mod);
    return number == 0 ? nullptr : ImageAt(static_cast<uint16_t>(number - 1));
}
DipImageRecord *ImageOfHandle(const void *handle) {
    return handle == nullptr ? nullptr : ImageAt(DipHandleImageIndex(handle));
}

uint8_t *Bytes(void *h) { return static_cast<uint8_t *>(h); }
// A null handle stays null instead of becoming a small bogus address, so the reader can see that
// an optional handle was left out.
void *ReaderPart(void *handle, uint16_t kind) { return handle ? Bytes(handle) + kPrefix[kind] : nullptr; }
// Pointer levels are packed three bits each, the newest lowest; 0 means the reader's own type with
// no pointer added by the manager.
uint16_t Levels(const void *type) { return bytes::get16(static_cast<const uint8_t *>(type) + 2); }

// An out handle gets its image (and no pointer levels) before the reader fills it.
void *PrepareOut(void *handle, uint16_t kind, uint16_t index) {
    // Lets a caller leave out a result; the null goes on to the reader.
    if (handle == nullptr) return nullptr;
    bytes::put16(Bytes(handle), index);
    // Left-over levels from an earlier use of the buffer would make the reader's new type look
    // like a pointer to it.
    if (kind == kHandleType) bytes::put16(Bytes(handle) + 2, 0);
    return ReaderPart(handle, kind);
}

void Report(DipStatus s) { m.last_status = s; }

// A scratch handle for walks, on the stack when the handle fits.
struct ScratchHandle {
    // The object must not be copied: bytes may point into this array, and a copy would still point
    // at the old one.
    alignas(16) uint8_t local[256];
    std::vector<uint8_t> heap;
    uint8_t *bytes;
    ScratchHandle(uint16_t kind, uint16_t index) {
        // Depends on the readers registered now, as the scratch must hold whatever part the
        // image's reader writes.
        uint16_t n = DIPHandleBytes(kind);
        if (n <= sizeof local) {
            bytes = local;
        } else {
            heap.resize(n);
            bytes = heap.data();
        }
        // Must come before PrepareOut, or it would wipe the image index just written.
        memset(bytes, 0, n);
        PrepareOut(bytes, kind, index);
    }
    // The reader fills this part, while the client is shown the whole handle from bytes on.
    void *part(uint16_t kind) { return bytes + kPrefix[kind]; }
};

// Sizes grow as readers are added and go back to 0 only in DIPUnloadAll. A handle allocated before
// a reader with larger parts was registered is too short afterwards.
void RaiseHandleSizes(const DipRoutineTable *t) {
    if (t->query_handle_size == nullptr) return;
    for (uint16_t kind = 0; kind < kHandleKinds; ++kind) {
        uint16_t n = t->query_handle_size(kind);
        if (n > m.largest[kind]) m.largest[kind] = n;
    }
}

// Does nothing for a free entry, so callers may pass every index of the table. The index can be
// given to a later image, so old handles to this one must not be used again.
void DropImage(DipProcess *p, uint16_t index) {
    DipImageRecord *r = p->table[index];
    if (r == nullptr) return;
    // Told first, while the handle still leads to the record. Module handles are resolved in the
    // current process, so for another process this one would name the wrong image.
    if (p == m.current && m.host.image_unloading) m.host.image_unloading(MakeDipModHandle(index, 0));
    // The reader releases what its image part refers to before the block that holds the part is
    // freed.
    if (r->table->unload_info) r->table->unload_info(ImagePart(r));
    p->table[index] = nullptr;
    // Walks the links rather than the records, so removing the first image needs no special case.
    for (DipImageRecord **link = &p->first; *link != nullptr; link = &(*link)->next) {
        if (*link == r) {
            *link = r->next;
            // When the last image goes, append points into the record about to be freed. It moves
            // back to the link that led there, which is &p->first if no image is left.
            if (p->append == &r->next) p->append = link;
            break;
        }
    }
    // The index may be reused, so a remembered one could otherwise start a search in an unrelated
    // image or make DIPCancel drop it.
    if (p->last_search == index) p->last_search = kNoImage;
    if (m.loading == index && p == m.current) m.loading = kNoImage;
    std::free(r);
}

// Finds a free entry of the image table, growing it by 16 when full.
bool FreeIndex(DipProcess *p, uint16_t *index) {
    // Takes the lowest free entry but does not reserve it: until LinkImage fills it, another call
    // would give the same index.
    for (uint16_t i = 0; i < p->capacity; ++i) {
        if (p->table[i] == nullptr) {
            *index = i;
            return true;
        }
    }
    // With steps of 16 the last growth is from 65504 to 65520 entries, so the highest index is
    // 65519.
    if (p->capacity > 0xffff - kTableGrowth - 1) return false;  // indexes must stay below 0xffff
    uint16_t grown = static_cast<uint16_t>(p->capacity + kTableGrowth);
    auto *t = static_cast<DipImageRecord **>(std::realloc(p->table, grown * sizeof(DipImageRecord *)));
    // The old table is still valid and owned by the process when realloc fails, so nothing is lost
    // here.
    if (t == nullptr) return false;
    // realloc leaves the added entries unset, and a null entry is what marks an index as free.
    for (uint16_t i = p->capacity; i < grown; ++i) t[i] = nullptr;
    *index = p->capacity;
    p->table = t;
    p->capacity = grown;
    return true;
}

// Allocates a zeroed record without linking it, so a caller that gives up has just one block to
// free. The part size should be a multiple of 8, as ImagePartRoom gives it, to keep the extra area
// aligned.
DipImageRecord *NewImage(DipProcess *p, const DipRoutineTable *table, uint16_t index, size_t part, size_t extra) {
    auto *r = static_cast<DipImageRecord *>(std::calloc(1, kPartOffset + part + extra));
    if (r == nullptr) return nullptr;
    r->table = table;
    r->index = index;
    r->extra = extra ? ImagePart(r) + part : nullptr;
    (void)p;
    return r;
}

// From here on searches and walks can find the record, so its table must be set before. The index
// must be free, as the entry is overwritten unchecked.
void LinkImage(DipProcess *p, DipImageRecord *r) {
    r->next = nullptr;
    *p->append = r;
    // The next image will be hung behind this one without walking the list.
    p->append = &r->next;
    p->table[r->index] = r;
}

// ---- walk wrappers: the reader calls these, they call the client

struct ModWalk {
    // Carries the client's routine through the reader's opaque data pointer, with the image index
    // the reader does not know.
    DipModClientWalkFn *fn;
    void *data;
    uint16_t index;
};
// The reader knows just its own module numbers; the image index is added here to make a handle the
// client can use.
DipWalkResult ModThunk(DipImagePart *, uint16_t module, void *data) {
    auto *w = static_cast<ModWalk *>(data);
    return w->fn(MakeDipModHandle(w->index, module), w->data);
}

DipWalkResult WalkImageModules(DipImageRecord *r, DipModClientWalkFn *fn, void *data) {
    if (r->table->walk_mod_list == nullptr) return 0;
    ModWalk w{fn, data, r->index};
    // The record w lies on this stack frame, so the reader may use the pointer only until the walk
    // returns.
    return r->table->walk_mod_list(ImagePart(r), ModThunk, &w);
}

// One record serves type, source line and symbol walks, so the routine is held untyped. The thunk
// must match the kind of walk, since it casts the routine back to the type it calls.
struct HandleWalk {
    void *fn;
    void *data;
    uint8_t *handle;
};
// Ignores the part it is passed: the reader was given the scratch handle's part to fill, so
// w->handle already holds the item. The handle is reused for the next item and ends with the walk,
// so a client that wants to keep one must copy it.
DipWalkResult TypeThunk(DipImagePart *, DipTypePart *, void *data) {
    auto *w = static_cast<HandleWalk *>(data);
    return reinterpret_cast<DipTypeClientWalkFn *>(w->fn)(reinterpret_cast<DipTypeHandle *>(w->handle), w->data);
}
DipWalkResult CueThunk(DipImagePart *, DipCuePart *, void *data) {
    auto *w = static_cast<HandleWalk *>(data);
    return reinterpret_cast<DipCueClientWalkFn *>(w->fn)(reinterpret_cast<DipCueHandle *>(w->handle), w->data);
}
// A call without a symbol reaches the client as a null handle, not as the scratch handle with old
// contents.
DipWalkResult SymThunk(DipImagePart *, uint8_t info, DipSymPart *sym, void *data) {
    auto *w = static_cast<HandleWalk *>(data);
    return reinterpret_cast<DipSymClientWalkFn *>(w->fn)(
        info, sym ? reinterpret_cast<DipSymHandle *>(w->handle) : nullptr, w->data);
}

// Expects the scope in the reader's terms: a module number or the part behind a handle's prefix,
// not the client's own handle. A reader with neither walk routine gives 0, like a walk that ran to
// its end.
DipWalkResult WalkImageSyms(DipImageRecord *r, uint8_t kind, void *reader_scope, DipSymClientWalkFn *fn,
                            void *data) {
    ScratchHandle scratch(kHandleSymbol, r->index);
    HandleWalk w{reinterpret_cast<void *>(fn), data, scratch.bytes};
    const DipRoutineTable *t = r->table;
    // The extended routine is preferred when the version has it; the plain one is the fallback,
    // also for a newer table that leaves the extended entry null.
    if (Extended(t) && t->walk_sym_list_ex)
        return t->walk_sym_list_ex(ImagePart(r), kind, reader_scope, SymThunk, scratch.part(kHandleSymbol), nullptr,
                                   &w);
    if (t->walk_sym_list)
        return t->walk_sym_list(ImagePart(r), kind, reader_scope, SymThunk, scratch.part(kHandleSymbol), &w);
    return 0;
}

struct ImageSymWalk {
    DipSymClientWalkFn *fn;
    void *data;
};
// Called once for an image by DIPWalkImageList. Passes module number 0 as the scope, and a nonzero
// result ends the walk over the remaining images too.
DipWalkResult EveryImageSyms(DipModHandle mod, void *data) {
    auto *w = static_cast<ImageSymWalk *>(data);
    DipImageRecord *r = ImageOfMod(mod);
    uint16_t module = 0;
    return r ? WalkImageSyms(r, kScopeModule, &module, w->fn, w->data) : 0;
}

// The size, kind and modifier of the newest host pointer level.
void PointerLevelInfo(uint16_t levels, TypeInfoRecord *out) {
    // Indexed by the code DIPTypePointerTo stores: 1 is near with 2 bytes, 2 far with 4, 3 near
    // with 4, 4 far with 6. The two must change together.
    static const uint8_t size[5] = {0, 2, 4, 4, 6};
    static const uint8_t modifier[5] = {0, kModNear, kModFar, kModNear, kModFar};
    unsigned code = levels & 7;
    // Three bits can also hold 5 to 7, which would read past the arrays; they count as code 0,
    // with size 0.
    if (code > 4) code = 0;
    out->size = size[code];
    out->kind = kTypePointer;
    out->modifier = modifier[code];
}

int16_t IndexOrder(const void *a, const void *b) {
    return static_cast<int16_t>(DipHandleImageIndex(a) - DipHandleImageIndex(b));
}

}  // namespace

// ============================================================ registration

void DIPSetManagerHost(const DipManagerHost &host) { m.host = host; }
void DIPHostStatus(DipStatus status) { m.last_status = status; }
DipStatus DIPLastStatus() { return m.last_status; }
uint16_t DipHandleImageIndex(const void *handle) { return bytes::get16(static_cast<const uint8_t *>(handle)); }
uint16_t DipTypePointerLevels(const DipTypeHandle *type) { return Levels(type); }
const DipRoutineTable *DIPReaderInSlot(int slot) {
    // The bounds are tested before the array is read, so a caller can count up until null without
    // knowing the number of slots, or pass any number.
    return slot >= 0 && slot < kDipReaderSlots ? m.slots[slot].table : nullptr;
}

// Looks for a slot before starting the reader, so a full table leaves nothing to undo. Slots are
// taken from the bottom, below the internal one.
DipStatus LoadDipByName(const char *name) {
    Slot *slot = nullptr;
    for (int i = 0; i < kDipInternalSlot && slot == nullptr; ++i)
        if (m.slots[i].table == nullptr) slot = &m.slots[i];
    if (slot == nullptr) return DipError(kDipTooManyReaders);
    const DipRoutineTable *table = nullptr;
    DipUnloadEntry *unload = nullptr;
    DipStatus s = StartDipTask(name, m.host.table, &table, &unload);
    if (s != 0) return s;
    // The major version must match exactly, while a higher minor version is accepted.
    if (table->major != kPluginHostMajor || table->minor < kPluginHostMinor) {
        // The reader has been started but is in no slot yet, so DIPUnloadAll would not reach it;
        // it has to be unloaded here.
        CallDipUnload(unload);
        return DipError(kDipInvalidVersion);
    }
    slot->table = table;
    slot->unload = unload;
    // Must follow the version check, so that a refused reader does not enlarge the handles.
    RaiseHandleSizes(table);
    return 0;
}

DipStatus DIPRegisterBuiltIn(const DipRoutineTable *table) {
    // From the top, so the readers loaded from files keep their slots in list order.
    for (int i = kDipInternalSlot - 1; i >= 0; --i) {
        if (m.slots[i].table != nullptr) continue;
        m.slots[i] = {table, nullptr};
        RaiseHandleSizes(table);
        return 0;
    }
    return DipError(kDipTooManyReaders);
}

// There is room for one internal table. Register it before creating processes: DIPCreateProcess
// gives it an image at that moment, and existing processes do not get one later.
DipStatus DIPRegisterInternal(const DipRoutineTable *table) {
    if (m.slots[kDipInternalSlot].table != nullptr) return DipError(kDipTooManyReaders);
    m.slots[kDipInternalSlot] = {table, nullptr};
    RaiseHandleSizes(table);
    return 0;
}

// Images keep pointers to their reader's table, so processes must be destroyed before this.
// Otherwise dropping an image would call into a reader that is gone.
void DIPUnloadAll() {
    for (Slot &s : m.slots) {
        if (s.table == nullptr) continue;
        // Shutdown comes before the unload entry, as the routine may lie in the code being
        // unloaded.
        if (s.table->shutdown) s.table->shutdown();
        CallDipUnload(s.unload);
        s = {};
    }
    for (uint16_t &n : m.largest) n = 0;
}

// What a client must allocate for a handle of this kind: with parts of 12 and 20 bytes asked for
// by two readers, the prefix plus 20. An unknown kind gives 0.
uint16_t DIPHandleBytes(uint16_t kind) {
    return kind < kHandleKinds ? static_cast<uint16_t>(kPrefix[kind] + m.largest[kind]) : 0;
}

// Asks the readers in slot order and stops at the first that answers 0; those after it are not
// asked. Gives 1 if none refuses, also without any readers.
uint16_t DIPMoreMem(uint16_t amount) {
    for (Slot &s : m.slots)
        if (s.table && s.table->more_mem && s.table->more_mem(amount) == 0) return 0;
    return 1;
}

void DIPCancel() {
    for (Slot &s : m.slots)
        if (s.table && s.table->cancel) s.table->cancel();
    // An image accepted but not yet mapped is dropped with the cancelled load. After DIPMapInfo
    // this no longer applies and the image stays.
    if (m.loading != kNoImage && m.current != nullptr) DropImage(m.current, m.loading);
    m.loading = kNoImage;
}

// ============================================================ programs and images

DipProcess *DIPCreateProcess() {
    // Zeroed memory already gives an empty list and a null table, so only the values that differ
    // from 0 are set below.
    auto *p = static_cast<DipProcess *>(std::calloc(1, sizeof(DipProcess)));
    if (p == nullptr) {
        Report(DipError(kDipNoMemory));
        return nullptr;
    }
    p->table = static_cast<DipImageRecord **>(std::calloc(kTableGrowth, sizeof(DipImageRecord *)));
    if (p->table == nullptr) {
        std::free(p);
        Report(DipError(kDipNoMemory));
        return nullptr;
    }
    p->capacity = kTableGrowth;
    p->last_search = kNoImage;
    // Must be set before LinkImage, which writes through it. It points into the process record
    // itself, so that record can't be moved or copied.
    p->append = &p->first;
    if (const DipRoutineTable *internal = m.slots[kDipInternalSlot].table) {
        // The internal table is image 1 of every process; it has no image part.
        DipImageRecord *r = NewImage(p, internal, 0, 0, 0);
        // The process has not been handed out or made current yet, so freeing its two blocks
        // undoes everything.
        if (r == nullptr) {
            std::free(p->table);
            std::free(p);
            Report(DipError(kDipNoMemory));
            return nullptr;
        }
        LinkImage(p, r);
    }
    // The first process becomes current by itself; a later one has to be selected with
    // DIPSetProcess.
    if (m.current == nullptr) m.current = p;
    return p;
}

// Gives back the previous process so that a caller can switch for a while and then restore it.
// Null selects none.
DipProcess *DIPSetProcess(DipProcess *process) {
    DipProcess *old = m.current;
    m.current = process;
    return old;
}

void DIPDestroyProcess(DipProcess *process) {
    if (process == nullptr) return;
    DipProcess *old = m.current;
    // Made current for the clean-up, so that DropImage tells the host about each image and clears
    // a pending load.
    m.current = process;
    for (uint16_t i = 0; i < process->capacity; ++i) DropImage(process, i);
    // Restores the caller's choice, or leaves no current process if the one destroyed was it.
    m.current = old == process ? nullptr : old;
    std::free(process->table);
    std::free(process);
}

// Finds the lowest reader priority above the given one, or 0 when there is none. With readers at
// 10, 50 and 90, starting from 0 gives 10, 50, 90 and then 0, so a client can try DIPLoadInfo with
// each in turn.
uint16_t DIPNextPriority(uint16_t priority) {
    uint16_t best = 0;
    for (Slot &s : m.slots)
        if (s.table && s.table->priority > priority && (best == 0 || s.table->priority < best)) best = s.table->priority;
    return best;
}

// Returns 0 both when no reader of this priority takes the file and on an error; an error also
// sets the last status.
DipModHandle DIPLoadInfo(PluginFile file, uint16_t extra_size, uint16_t priority) {
    DipProcess *p = m.current;
    if (p == nullptr) {
        Report(DipError(kDipNoProcess));
        return 0;
    }
    uint16_t index;
    if (!FreeIndex(p, &index)) {
        Report(DipError(kDipNoMemory));
        return 0;
    }
    // Made before a reader is known, so its image part has room for the largest any of them needs.
    DipImageRecord *r = NewImage(p, nullptr, index, ImagePartRoom(), extra_size);
    if (r == nullptr) {
        Report(DipError(kDipNoMemory));
        return 0;
    }
    for (Slot &s : m.slots) {
        if (s.table == nullptr || s.table->priority != priority || s.table->load_info == nullptr) continue;
        memset(ImagePart(r), 0, ImagePartRoom());  // each reader starts from a clean image part
        DipStatus status = s.table->load_info(file, ImagePart(r));
        // Zero means the reader takes the file. The record gets its table and is linked only now,
        // so a refused file leaves no trace in the process.
        if (status == 0) {
            r->table = s.table;
            LinkImage(p, r);
            m.loading = index;
            return MakeDipModHandle(index, 0);
        }
        // An error ends the search. Another nonzero status just means this reader did not take the
        // file, and the next one of the same priority is tried.
        if (DipIsError(status)) {
            Report(status);
            break;
        }
    }
    std::free(r);
    return 0;
}

DipStatus DIPMapInfo(DipModHandle image, void *image_data) {
    DipImageRecord *r = ImageOfMod(image);
    // Cleared before the handle is checked and whatever the reader answers, so a later DIPCancel
    // no longer drops the image, even if mapping failed.
    m.loading = kNoImage;
    if (r == nullptr) return DipError(kDipNoProcess);
    // A reader without this routine has nothing to map, which counts as success.
    return r->table->map_info ? r->table->map_info(ImagePart(r), image_data) : 0;
}

void DIPUnloadInfo(DipModHandle image) {
    // The module part of the handle is ignored: the whole image goes. A handle that leads to no
    // image does nothing.
    if (ImageOfMod(image) != nullptr) DropImage(m.current, static_cast<uint16_t>(DipModImageNumber(image) - 1));
}

uint16_t DIPModPriority(DipModHandle mod) {
    DipImageRecord *r = ImageOfMod(mod);
    return r ? r->table->priority : kDipNoPriority;
}

void *DIPImageExtra(DipModHandle mod) {
    DipImageRecord *r = ImageOfMod(mod);
    // Null both for an unknown image and for one loaded with an extra size of 0.
    return r ? r->extra : nullptr;
}

const char *DIPModReaderName(DipModHandle mod) {
    DipImageRecord *r = ImageOfMod(mod);
    return r ? r->table->name : nullptr;
}

// ============================================================ walks

DipWalkResult DIPWalkImageList(DipModClientWalkFn *fn, void *data) {
    if (m.current == nullptr) return 0;
    for (DipImageRecord *r = m.current->first; r != nullptr;) {
        DipImageRecord *next = r->next;  // the routine may unload the image
        // The client may unload the image it is called with, but not the one after it, as that
        // pointer has been saved already.
        DipWalkResult w = fn(MakeDipModHandle(r->index, 0), data);
        if (w != 0) return w;
        r = next;
    }
    return 0;
}

// A handle of 0 walks the modules of every image in load order, another one just its image's.
DipWalkResult DIPWalkModList(DipModHandle mod, DipModClientWalkFn *fn, void *data) {
    if (m.current == nullptr) {
        Report(DipError(kDipNoProcess));
        // Nonzero, so a caller sees a walk that did not run to its end.
        return 2;
    }
    if (mod != 0) {
        DipImageRecord *r = ImageOfMod(mod);
        return r ? WalkImageModules(r, fn, data) : 0;
    }
    // Here the next link is read after the call, so the client must not unload the image being
    // walked.
    for (DipImageRecord *r = m.current->first; r != nullptr; r = r->next) {
        DipWalkResult w = WalkImageModules(r, fn, data);
        if (w != 0) return w;
    }
    return 0;
}

DipWalkResult DIPWalkTypeList(DipModHandle mod, DipTypeClientWalkFn *fn, void *data) {
    DipImageRecord *r = ImageOfMod(mod);
    if (r == nullptr || r->table->walk_type_list == nullptr) return 0;
    ScratchHandle scratch(kHandleType, r->index);
    HandleWalk w{reinterpret_cast<void *>(fn), data, scratch.bytes};
    // The reader gets its own module number and fills the scratch part; TypeThunk hands the client
    // the whole handle around it.
    return r->table->walk_type_list(ImagePart(r), DipModModule(mod), TypeThunk, scratch.part(kHandleType), &w);
}

DipWalkResult DIPWalkSymList(uint8_t scope_kind, void *scope, DipSymClientWalkFn *fn, void *data) {
    if (m.current == nullptr) {
        Report(DipError(kDipNoProcess));
        return 2;
    }
    switch (scope_kind) {
    case kScopeModule: {
        // A null scope, or a handle of 0, stands for every image of the process.
        DipModHandle mod = scope ? *static_cast<DipModHandle *>(scope) : 0;
        if (mod == 0) {
            ImageSymWalk w{fn, data};
            return DIPWalkImageList(EveryImageSyms, &w);
        }
        DipImageRecord *r = ImageOfMod(mod);
        // The reader's scope is the bare module number, without the image. It is kept in a local
        // because its address is passed on.
        uint16_t module = DipModModule(mod);
        return r ? WalkImageSyms(r, kScopeModule, &module, fn, data) : 0;
    }
    case kScopeAddress:
    case kScopeBlock: {
        // A block is located by its start address. The reader still gets the original scope, so
        // the address serves just to choose the image.
        AddressRecord addr = scope_kind == kScopeAddress ? *static_cast<AddressRecord *>(scope)
                                                         : static_cast<DipScopeBlock *>(scope)->start;
        DipModHandle mod;
        if (DIPAddrMod(addr, &mod) == kSearchNone) return 0;
        DipImageRecord *r = ImageOfMod(mod);
        return r ? WalkImageSyms(r, scope_kind, scope, fn, data) : 0;
    }
    case kScopeType:
        if (scope == nullptr || Levels(scope) != 0) return 0;  // a host pointer type has no members
        [[fallthrough]];
    case kScopeSymbol: {
        DipImageRecord *r = ImageOfHandle(scope);
        uint16_t kind = scope_kind == kScopeType ? kHandleType : kHandleSymbol;
        // The scope handle names its own image, so no search is needed; the reader gets the part
        // behind the prefix.
        return r ? WalkImageSyms(r, scope_kind, ReaderPart(scope, kind), fn, data) : 0;
    }
    default:
        return 0;
    }
}

DipWalkResult DIPWalkFileList(DipModHandle mod, DipCueClientWalkFn *fn, void *data) {
    DipImageRecord *r = ImageOfMod(mod);
    // Unlike the type walk, an unknown image is reported. The result is 0 all the same, so the
    // last status is what tells it from an empty walk.
    if (r == nullptr) {
        Report(DipError(kDipNoProcess));
        return 0;
    }
    if (r->table->walk_file_list == nullptr) return 0;
    ScratchHandle scratch(kHandleCue, r->index);
    HandleWalk w{reinterpret_cast<void *>(fn), data, scratch.bytes};
    return r->table->walk_file_list(ImagePart(r), DipModModule(mod), CueThunk, scratch.part(kHandleCue), &w);
}

// ============================================================ searches

DipSearchResult DIPAddrMod(AddressRecord addr, DipModHandle *out) {
    *out = 0;
    DipProcess *p = m.current;
    if (p == nullptr) return kSearchNone;
    // Asks one image. A hit gives the module handle and is remembered in last_search, so that the
    // next search starts there.
    auto ask = [&](DipImageRecord *r) -> DipSearchResult {
        if (r->table->addr_mod == nullptr) return kSearchNone;
        uint16_t module = 0;
        DipSearchResult found = r->table->addr_mod(ImagePart(r), addr, &module);
        if (found != kSearchNone) {
            *out = MakeDipModHandle(r->index, module);
            p->last_search = r->index;
        }
        return found;
    };
    // Successive addresses often lie in the same image, so the last hit is asked first. If images
    // overlapped, it would win over their load order.
    DipImageRecord *last = p->last_search != kNoImage ? ImageAt(p->last_search) : nullptr;
    if (last != nullptr) {
        DipSearchResult found = ask(last);
        if (found != kSearchNone) return found;
    }
    for (DipImageRecord *r = p->first; r != nullptr; r = r->next) {
        // It has been asked already and found nothing.
        if (r == last) continue;
        DipSearchResult found = ask(r);
        if (found != kSearchNone) return found;
    }
    return kSearchNone;
}

namespace {

// With a null module handle the module is found by the address first.
DipImageRecord *ImageForSearch(DipModHandle *mod, AddressRecord addr, DipSearchResult *result) {
    *result = kSearchExact;
    // Replaces the caller's 0 with the module found, so callers must take the module number from
    // the handle after this call.
    if (*mod == 0) {
        *result = DIPAddrMod(addr, mod);
        if (*result == kSearchNone) return nullptr;
    }
    // Can still be null for a handle of a dropped image, though the result says exact; callers
    // test the record, not the result.
    return ImageOfMod(*mod);
}

}  // namespace

DipSearchResult DIPAddrSym(DipModHandle mod, AddressRecord addr, DipSymHandle *out) {
    DipSearchResult found;
    // Passes the address of the parameter, a local copy, so the search may fill it in without
    // changing the caller's handle.
    DipImageRecord *r = ImageForSearch(&mod, addr, &found);
    if (r == nullptr || r->table->addr_sym == nullptr) return kSearchNone;
    return r->table->addr_sym(ImagePart(r), DipModModule(mod), addr, PrepareOut(out, kHandleSymbol, r->index));
}

DipSearchResult DIPAddrCue(DipModHandle mod, AddressRecord addr, DipCueHandle *out) {
    DipSearchResult found;
    DipImageRecord *r = ImageForSearch(&mod, addr, &found);
    if (r == nullptr || r->table->addr_cue == nullptr) return kSearchNone;
    return r->table->addr_cue(ImagePart(r), DipModModule(mod), addr, PrepareOut(out, kHandleCue, r->index));
}

DipSearchResult DIPAddrScope(DipModHandle mod, AddressRecord addr, DipScopeBlock *out) {
    DipSearchResult found;
    DipImageRecord *r = ImageForSearch(&mod, addr, &found);
    if (r == nullptr || r->table->addr_scope == nullptr) return kSearchNone;
    // A scope block has no prefix, so it goes to the reader as it is, without PrepareOut.
    return r->table->addr_scope(ImagePart(r), DipModModule(mod), addr, out);
}

DipSearchResult DIPScopeOuter(DipModHandle mod, DipScopeBlock *in, DipScopeBlock *out) {
    DipSearchResult found;
    // The inner block's start address finds the module when the handle is 0.
    DipImageRecord *r = ImageForSearch(&mod, in->start, &found);
    if (r == nullptr || r->table->scope_outer == nullptr) return kSearchNone;
    return r->table->scope_outer(ImagePart(r), DipModModule(mod), in, out);
}

DipSearchResult DIPLineCue(DipModHandle mod, uint32_t file_id, uint32_t line, uint16_t column, DipCueHandle *out) {
    // Lines are looked up within one module, so a handle that names just an image, or nothing, is
    // refused.
    if (DipModModule(mod) == 0) {
        Report(DipError(kDipBadParameter));
        return kSearchFailed;
    }
    DipImageRecord *r = ImageOfMod(mod);
    if (r == nullptr || r->table->line_cue == nullptr) return kSearchNone;
    return r->table->line_cue(ImagePart(r), DipModModule(mod), file_id, line, column,
                              PrepareOut(out, kHandleCue, r->index));
}

// ============================================================ lookups

DipSymHandle *SymLookupResultHandle(SymLookupResultEntry *entry) {
    // The handle lies right behind the entry in the same block, as DIPHostNewSymHandle allocates
    // it, so it lives exactly as long as the entry.
    return reinterpret_cast<DipSymHandle *>(reinterpret_cast<uint8_t *>(entry) + sizeof(SymLookupResultEntry));
}

// Frees the entries with the symbol handles inside them and leaves *list null, so a second call
// does nothing.
void DIPFreeLookupResults(SymLookupResultEntry **list) {
    while (*list != nullptr) {
        SymLookupResultEntry *next = (*list)->next;
        std::free(*list);
        *list = next;
    }
}

// Gives a reader a new symbol part to fill for one lookup result. The memory belongs to the result
// list, which DIPFreeLookupResults frees.
DipSymPart *DIPHostNewSymHandle(DipImagePart *image, void *result_list) {
    if (m.current == nullptr || result_list == nullptr) return nullptr;
    DipImageRecord *owner = nullptr;
    // The reader knows just its image part, so the record is found by comparing addresses; the
    // index is needed for the handle's prefix.
    for (DipImageRecord *r = m.current->first; r != nullptr && owner == nullptr; r = r->next)
        if (ImagePart(r) == image) owner = r;
    if (owner == nullptr) return nullptr;  // not an image part the host handed out
    auto *e = static_cast<SymLookupResultEntry *>(
        std::calloc(1, sizeof(SymLookupResultEntry) + DIPHandleBytes(kHandleSymbol)));
    if (e == nullptr) return nullptr;
    auto **list = static_cast<SymLookupResultEntry **>(result_list);
    // Put at the front, so the list runs from the newest result to the oldest.
    e->next = *list;
    *list = e;
    return PrepareOut(SymLookupResultHandle(e), kHandleSymbol, owner->index);
}

namespace {

DipSearchResult LookupInImage(DipImageRecord *r, uint8_t kind, void *reader_scope, LookupItem *request,
                              LocationContext *context, SymLookupResultEntry **results) {
    const DipRoutineTable *t = r->table;
    // The plain routine has no place for the context, so a reader with just that one looks up
    // without it.
    if (Extended(t) && t->lookup_sym_ex)
        return t->lookup_sym_ex(ImagePart(r), kind, reader_scope, request, context, results);
    if (t->lookup_sym) return t->lookup_sym(ImagePart(r), kind, reader_scope, request, results);
    return kSearchNone;
}

}  // namespace

// Picks one image by the scope and asks its reader, which adds to the result list. In contrast to
// DIPWalkSymList, a module scope of 0 does not mean every image here: no image is found and
// nothing is looked up.
DipSearchResult DIPLookupSym(uint8_t scope_kind, void *scope, LookupItem *request, LocationContext *context,
                             SymLookupResultEntry **results) {
    if (m.current == nullptr || request == nullptr || request->module == kFindNothing) return kSearchNone;
    // Kept because the module in the request may be filled in below; it is put back before
    // returning.
    const DipModHandle asked = request->module;
    DipImageRecord *image = nullptr;
    void *reader_scope = scope;
    uint16_t module = 0;
    switch (scope_kind) {
    case kScopeModule: {
        DipModHandle mod = scope ? *static_cast<DipModHandle *>(scope) : 0;
        image = ImageOfMod(mod);
        module = DipModModule(mod);
        // Points to a local, so the reader may use it only during the lookup.
        reader_scope = &module;
        break;
    }
    case kScopeAddress: {
        DipModHandle mod;
        if (DIPAddrMod(*static_cast<AddressRecord *>(scope), &mod) != kSearchNone) image = ImageOfMod(mod);
        break;
    }
    case kScopeType:
    case kScopeSymbol:
        // A pointer type made by the manager has no members of its own, and the reader could not
        // tell it from the type it points to.
        if (scope == nullptr || (scope_kind == kScopeType && Levels(scope) != 0)) return kSearchNone;
        image = ImageOfHandle(scope);
        reader_scope = ReaderPart(scope, scope_kind == kScopeType ? kHandleType : kHandleSymbol);
        // Limits the lookup to the image of the type or symbol when the caller named no module.
        if (image && request->module == 0) request->module = MakeDipModHandle(image->index, 0);
        break;
    case kScopeBlock:
        Report(DipError(kDipBadParameter));
        return kSearchNone;
    default:
        return kSearchNone;
    }
    DipSearchResult result = kSearchNone;
    if (image != nullptr) result = LookupInImage(image, scope_kind, reader_scope, request, context, results);
    // The low byte of the result is 0 when nothing was found. The other images are tried only for
    // an address scope and if the caller did not name a module.
    if ((result & 0xff) == 0 && asked == 0 && scope_kind == kScopeAddress) {
        for (DipImageRecord *r = m.current->first; r != nullptr; r = r->next) {
            if (r == image) continue;
            // The address does not belong to these images, so they are asked without a scope.
            result = LookupInImage(r, scope_kind, nullptr, request, context, results);
            if ((result & 0xff) != 0) break;
        }
    }
    request->module = asked;
    return result;
}

// ============================================================ modules

uint16_t DIPModName(DipModHandle mod, char *buf, uint16_t size) {
    DipImageRecord *r = ImageOfMod(mod);
    if (r == nullptr || r->table->mod_name == nullptr) return 0;
    return r->table->mod_name(ImagePart(r), DipModModule(mod), buf, size);
}

const char *DIPModSrcLang(DipModHandle mod) {
    DipImageRecord *r = ImageOfMod(mod);
    if (r == nullptr || r->table->mod_src_lang == nullptr) return nullptr;
    return r->table->mod_src_lang(ImagePart(r), DipModModule(mod));
}

// An unknown image is a real error, while a reader without the routine gives the plain failure;
// the status calls below keep the same distinction.
DipStatus DIPModInfo(DipModHandle mod, uint16_t kind) {
    DipImageRecord *r = ImageOfMod(mod);
    if (r == nullptr) return DipError(kDipNoProcess);
    return r->table->mod_info ? r->table->mod_info(ImagePart(r), DipModModule(mod), kind) : kFailed;
}

DipStatus DIPModDefault(DipModHandle mod, uint16_t kind, TypeInfoRecord *out) {
    DipImageRecord *r = ImageOfMod(mod);
    if (r == nullptr) return DipError(kDipNoProcess);
    return r->table->mod_default ? r->table->mod_default(ImagePart(r), DipModModule(mod), kind, out) : kFailed;
}

AddressRecord DIPModAddr(DipModHandle mod) {
    DipImageRecord *r = ImageOfMod(mod);
    // An address has no separate status, so the null address stands for both an unknown image and
    // a missing routine.
    if (r == nullptr || r->table->mod_addr == nullptr) return NullAddress;
    return r->table->mod_addr(ImagePart(r), DipModModule(mod));
}

// ============================================================ types

#define IMAGE_OF(h) DipImageRecord *r = ImageOfHandle(h)
#define TYPE_PART(h) ReaderPart(h, kHandleType)

DipModHandle DIPTypeMod(DipTypeHandle *type) {
    IMAGE_OF(type);
    if (r == nullptr || r->table->type_mod == nullptr) return 0;
    // The reader gives a bare module number; with the image index it becomes a handle for the
    // other calls.
    return MakeDipModHandle(r->index, r->table->type_mod(ImagePart(r), TYPE_PART(type)));
}

DipStatus DIPTypeInfo(DipTypeHandle *type, LocationContext *context, TypeInfoRecord *out) {
    IMAGE_OF(type);
    if (r == nullptr) return DipError(kDipNoProcess);
    // Pointer types made by DIPTypePointerTo are unknown to the reader, so the newest level is
    // answered here.
    if (uint16_t levels = Levels(type)) {
        PointerLevelInfo(levels, out);
        return 0;
    }
    return r->table->type_info ? r->table->type_info(ImagePart(r), TYPE_PART(type), context, out) : kFailed;
}

DipStatus DIPTypeBase(DipTypeHandle *type, DipTypeHandle *out, LocationContext *context, LocationList *location) {
    IMAGE_OF(type);
    if (r == nullptr) return DipError(kDipNoProcess);
    if (uint16_t levels = Levels(type)) {
        memmove(out, type, DIPHandleBytes(kHandleType));
        // Takes off the newest level: levels 10, a far pointer (2) to a near pointer (1), become
        // 10 >> 3 = 1, the near pointer. The reader's part stays the same, as it describes the
        // type under all levels.
        bytes::put16(Bytes(out) + 2, static_cast<uint16_t>(levels >> 3));
        return 0;
    }
    // The reader may read its type and write the out handle as one buffer.
    void *part = TYPE_PART(type);
    std::vector<uint8_t> copy;
    // Clients may step down a type in place. The copy keeps the input intact while the reader
    // writes the result.
    if (out == type) {
        copy.assign(Bytes(type), Bytes(type) + DIPHandleBytes(kHandleType));
        part = copy.data() + kDipTypePrefixBytes;
    }
    void *out_part = PrepareOut(out, kHandleType, r->index);
    const DipRoutineTable *t = r->table;
    // The older routine takes neither context nor location, so through it the location list is not
    // filled in.
    if (Extended(t) && t->type_base) return t->type_base(ImagePart(r), part, out_part, context, location);
    return t->old_type_base ? t->old_type_base(ImagePart(r), part, out_part) : kFailed;
}

DipStatus DIPTypeArrayInfo(DipTypeHandle *type, LocationContext *context, DipArrayInfo *out, DipTypeHandle *index) {
    IMAGE_OF(type);
    if (r == nullptr) return DipError(kDipNoProcess);
    // The part behind the prefix describes the type pointed to, so asking the reader would answer
    // for that type instead of the pointer.
    if (Levels(type)) return DipError(kDipWrongType);
    if (r->table->type_array_info == nullptr) return kFailed;
    return r->table->type_array_info(ImagePart(r), TYPE_PART(type), context, out,
                                     PrepareOut(index, kHandleType, r->index));
}

DipStatus DIPTypeProcInfo(DipTypeHandle *type, DipTypeHandle *out, uint16_t parm) {
    IMAGE_OF(type);
    if (r == nullptr) return DipError(kDipNoProcess);
    if (Levels(type)) return DipError(kDipWrongType);
    if (r->table->type_proc_info == nullptr) return kFailed;
    return r->table->type_proc_info(ImagePart(r), TYPE_PART(type), PrepareOut(out, kHandleType, r->index), parm);
}

DipStatus DIPTypePtrAddrSpace(DipTypeHandle *type, LocationContext *context, AddressRecord *addr) {
    IMAGE_OF(type);
    if (r == nullptr) return DipError(kDipNoProcess);
    if (Levels(type) || r->table->type_ptr_addr_space == nullptr) return kFailed;
    return r->table->type_ptr_addr_space(ImagePart(r), TYPE_PART(type), context, addr);
}

DipStatus DIPTypeThunkAdjust(DipTypeHandle *derived, DipTypeHandle *base, LocationContext *context,
                             AddressRecord *addr) {
    IMAGE_OF(derived);
    if (r == nullptr) return DipError(kDipNoProcess);
    // The reader gets two bare parts and can't see the image or the pointer levels, so both must
    // be its own types from one image.
    if (Levels(derived) || Levels(base) || DipHandleImageIndex(derived) != DipHandleImageIndex(base)) return kFailed;
    if (r->table->type_thunk_adjust == nullptr) return kFailed;
    return r->table->type_thunk_adjust(ImagePart(r), TYPE_PART(derived), TYPE_PART(base), context, addr);
}

int16_t DIPTypeCmp(DipTypeHandle *a, DipTypeHandle *b) {
    // Parts of different images may belong to different readers and can't be compared, so the
    // image index decides.
    if (DipHandleImageIndex(a) != DipHandleImageIndex(b)) return IndexOrder(a, b);
    IMAGE_OF(a);
    if (r == nullptr || r->table->type_cmp == nullptr) return 0;
    // Decided here because the reader would see equal parts for a type and a pointer to it.
    if (Levels(a) != Levels(b)) return Levels(a) < Levels(b) ? -1 : 1;
    return r->table->type_cmp(ImagePart(r), TYPE_PART(a), TYPE_PART(b));
}

uint16_t DIPTypeName(DipTypeHandle *type, uint16_t part, uint16_t *tag, char *buf, uint16_t size) {
    IMAGE_OF(type);
    if (r == nullptr || r->table->type_name == nullptr) return 0;
    // Pointer levels are not passed on, so a pointer made here gives the name of the type
    // underneath.
    return r->table->type_name(ImagePart(r), TYPE_PART(type), part, tag, buf, size);
}

// Makes a pointer type without the reader, by adding a level to a copy of the handle. The out
// handle may be the same as the input.
DipStatus DIPTypePointerTo(DipTypeHandle *type, uint8_t modifier, uint16_t size, DipTypeHandle *out) {
    uint16_t levels = Levels(type);
    if (levels >= kMaxPointerLevels) return DipError(kDipTooManyPointerTypes);
    uint16_t code;
    // The low four bits choose near or far, the size the code: near is 1 for 2 bytes and otherwise
    // 3, far is 2 for 4 bytes and otherwise 4.
    if ((modifier & 0x0f) == kModNear)
        code = size == 2 ? 1 : 3;
    else if ((modifier & 0x0f) == kModFar)
        code = size == 4 ? 2 : 4;
    else
        return DipError(kDipWrongType);
    memmove(out, type, DIPHandleBytes(kHandleType));
    // A near 2-byte pointer to a plain type gives (0 << 3) | 1 = 1; a far 4-byte pointer to that
    // gives (1 << 3) | 2 = 10.
    bytes::put16(Bytes(out) + 2, static_cast<uint16_t>((levels << 3) | code));
    return 0;
}

void DIPTypeAddRef(DipTypeHandle *type) {
    IMAGE_OF(type);
    // Does nothing for readers before minor version 3. A pointer made here counts for the type
    // underneath, as the part is the same.
    if (r && Extended(r->table) && r->table->type_add_ref) r->table->type_add_ref(ImagePart(r), TYPE_PART(type));
}

void DIPTypeRelease(DipTypeHandle *type) {
    IMAGE_OF(type);
    if (r && Extended(r->table) && r->table->type_release) r->table->type_release(ImagePart(r), TYPE_PART(type));
}

void DIPTypeFreeAll() {
    if (m.current == nullptr) return;
    for (DipImageRecord *r = m.current->first; r != nullptr; r = r->next)
        if (Extended(r->table) && r->table->type_free_all) r->table->type_free_all(ImagePart(r));
}

// ============================================================ symbols

#define SYM_PART(h) ReaderPart(h, kHandleSymbol)

DipModHandle DIPSymMod(DipSymHandle *sym) {
    IMAGE_OF(sym);
    if (r == nullptr || r->table->sym_mod == nullptr) return 0;
    return MakeDipModHandle(r->index, r->table->sym_mod(ImagePart(r), SYM_PART(sym)));
}

uint16_t DIPSymName(DipSymHandle *sym, LocationContext *context, uint8_t name_kind, char *buf, uint16_t size) {
    IMAGE_OF(sym);
    if (r == nullptr || r->table->sym_name == nullptr) return 0;
    return r->table->sym_name(ImagePart(r), SYM_PART(sym), context, name_kind, buf, size);
}

DipStatus DIPSymType(DipSymHandle *sym, DipTypeHandle *out) {
    IMAGE_OF(sym);
    if (r == nullptr) return DipError(kDipNoProcess);
    if (r->table->sym_type == nullptr) return kFailed;
    // The type comes from the symbol's own image, so the out handle gets the same index.
    return r->table->sym_type(ImagePart(r), SYM_PART(sym), PrepareOut(out, kHandleType, r->index));
}

DipStatus DIPSymLocation(DipSymHandle *sym, LocationContext *context, LocationList *out) {
    IMAGE_OF(sym);
    if (r == nullptr) return DipError(kDipNoProcess);
    return r->table->sym_location ? r->table->sym_location(ImagePart(r), SYM_PART(sym), context, out) : kFailed;
}

DipStatus DIPSymValue(DipSymHandle *sym, LocationContext *context, void *value) {
    IMAGE_OF(sym);
    if (r == nullptr) return DipError(kDipNoProcess);
    return r->table->sym_value ? r->table->sym_value(ImagePart(r), SYM_PART(sym), context, value) : kFailed;
}

DipStatus DIPSymInfo(DipSymHandle *sym, LocationContext *context, DipSymInfo *out) {
    IMAGE_OF(sym);
    if (r == nullptr) return DipError(kDipNoProcess);
    return r->table->sym_info ? r->table->sym_info(ImagePart(r), SYM_PART(sym), context, out) : kFailed;
}

DipStatus DIPSymParmLocation(DipSymHandle *sym, LocationContext *context, LocationList *out, uint16_t parm) {
    IMAGE_OF(sym);
    if (r == nullptr) return DipError(kDipNoProcess);
    if (r->table->sym_parm_location == nullptr) return kFailed;
    return r->table->sym_parm_location(ImagePart(r), SYM_PART(sym), context, out, parm);
}

DipStatus DIPSymObjType(DipSymHandle *sym, DipTypeHandle *out, TypeInfoRecord *info) {
    IMAGE_OF(sym);
    if (r == nullptr) return DipError(kDipNoProcess);
    if (r->table->sym_obj_type == nullptr) return kFailed;
    return r->table->sym_obj_type(ImagePart(r), SYM_PART(sym), PrepareOut(out, kHandleType, r->index), info);
}

DipStatus DIPSymObjLocation(DipSymHandle *sym, LocationContext *context, LocationList *out) {
    IMAGE_OF(sym);
    if (r == nullptr) return DipError(kDipNoProcess);
    if (r->table->sym_obj_location == nullptr) return kFailed;
    return r->table->sym_obj_location(ImagePart(r), SYM_PART(sym), context, out);
}

int16_t DIPSymCmp(DipSymHandle *a, DipSymHandle *b) {
    // Symbols of different images never reach a reader, which knows nothing of the other's parts.
    if (DipHandleImageIndex(a) != DipHandleImageIndex(b)) return IndexOrder(a, b);
    IMAGE_OF(a);
    if (r == nullptr || r->table->sym_cmp == nullptr) return 0;
    return r->table->sym_cmp(ImagePart(r), SYM_PART(a), SYM_PART(b));
}

void DIPSymAddRef(DipSymHandle *sym) {
    IMAGE_OF(sym);
    if (r && Extended(r->table) && r->table->sym_add_ref) r->table->sym_add_ref(ImagePart(r), SYM_PART(sym));
}

void DIPSymRelease(DipSymHandle *sym) {
    IMAGE_OF(sym);
    if (r && Extended(r->table) && r->table->sym_release) r->table->sym_release(ImagePart(r), SYM_PART(sym));
}

void DIPSymFreeAll() {
    if (m.current == nullptr) return;
    for (DipImageRecord *r = m.current->first; r != nullptr; r = r->next)
        if (Extended(r->table) && r->table->sym_free_all) r->table->sym_free_all(ImagePart(r));
}

// ============================================================ source lines

#define CUE_PART(h) ReaderPart(h, kHandleCue)

DipModHandle DIPCueMod(DipCueHandle *cue) {
    IMAGE_OF(cue);
    if (r == nullptr || r->table->cue_mod == nullptr) return 0;
    return MakeDipModHandle(r->index, r->table->cue_mod(ImagePart(r), CUE_PART(cue)));
}

uint16_t DIPCueFile(DipCueHandle *cue, char *buf, uint16_t size) {
    IMAGE_OF(cue);
    if (r == nullptr || r->table->cue_file == nullptr) return 0;
    return r->table->cue_file(ImagePart(r), CUE_PART(cue), buf, size);
}

uint32_t DIPCueFileId(DipCueHandle *cue) {
    IMAGE_OF(cue);
    if (r == nullptr || r->table->cue_file_id == nullptr) return 0;
    return r->table->cue_file_id(ImagePart(r), CUE_PART(cue));
}

DipStatus DIPCueAdjust(DipCueHandle *cue, int16_t adjust, DipCueHandle *out) {
    IMAGE_OF(cue);
    if (r == nullptr) return DipError(kDipNoProcess);
    if (r->table->cue_adjust == nullptr) return kFailed;
    void *part = CUE_PART(cue);
    std::vector<uint8_t> copy;
    // As in DIPTypeBase, a caller may move a handle in place; the reader then reads from the copy.
    if (out == cue) {
        copy.assign(Bytes(cue), Bytes(cue) + DIPHandleBytes(kHandleCue));
        part = copy.data() + kDipCuePrefixBytes;
    }
    return r->table->cue_adjust(ImagePart(r), part, adjust, PrepareOut(out, kHandleCue, r->index));
}

uint32_t DIPCueLine(DipCueHandle *cue) {
    IMAGE_OF(cue);
    // Zero stands for no line, as there is no status to return.
    if (r == nullptr || r->table->cue_line == nullptr) return 0;
    return r->table->cue_line(ImagePart(r), CUE_PART(cue));
}

uint16_t DIPCueColumn(DipCueHandle *cue) {
    IMAGE_OF(cue);
    if (r == nullptr || r->table->cue_column == nullptr) return 0;
    return r->table->cue_column(ImagePart(r), CUE_PART(cue));
}

AddressRecord DIPCueAddr(DipCueHandle *cue) {
    IMAGE_OF(cue);
    if (r == nullptr || r->table->cue_addr == nullptr) return NullAddress;
    return r->table->cue_addr(ImagePart(r), CUE_PART(cue));
}

int16_t DIPCueCmp(DipCueHandle *a, DipCueHandle *b) {
    // Within one image the reader decides; a reader without the routine makes its source lines
    // compare equal.
    if (DipHandleImageIndex(a) != DipHandleImageIndex(b)) return IndexOrder(a, b);
    IMAGE_OF(a);
    if (r == nullptr || r->table->cue_cmp == nullptr) return 0;
    return r->table->cue_cmp(ImagePart(r), CUE_PART(a), CUE_PART(b));
}

// ============================================================ status texts

const char *DIPStatusText(DipStatus status) {
    static const struct {
        uint8_t code;
        const char *text;
    } texts[] = {
        {2, "Too many DIP files specified"},
        {3, "Invalid version of DIP file"},
        {4, "Out of memory"},
        {9, "File open failed"},
        {10, "File read failed"},
        {11, "File write failed"},
        {12, "File seek failed"},
        {13, "Invalid DIP file"},
        {16, "Invalid debugging information"},
        {17, "Incorrect debugging information version"},
    };
    // Removes the error bit and keeps the low 16 bits, so a code gives the same text with or
    // without the bit.
    unsigned code = status & ~kDipErrorBit & 0xffff;
    // Codes from 25 up count as 1. That one is not in the table, so they end with the empty text,
    // as do lower codes without an entry.
    if (code >= 25) code = 1;
    for (const auto &t : texts)
        if (t.code == code) return t.text;
    return "";
}
