// The readers' host callbacks over the host table a plug-in is loaded with:
// every reader plug-in keeps its host table and the image a lookup reports
// for here, and hands its reader the callbacks Make builds.
#pragma once

#include <new>

#include "dig/dip.h"
#include "dipplugins/kelmor/kelmor.h"

namespace dip {

struct HostBridge {
    static inline const DipHostTable *host = nullptr;
    static inline DipImagePart *current_image = nullptr; // the image a lookup reports for

    static kelmor::Host Make() {
        kelmor::Host h;
        h.seek = [](void *, uint16_t file, int64_t offset, int method) -> int64_t {
            uint32_t r = host->seek(static_cast<PluginFile>(file), static_cast<uint32_t>(offset),
                                    static_cast<uint8_t>(method));
            return r == 0xFFFFFFFFu ? -1 : static_cast<int64_t>(r);
        };
        h.read = [](void *, uint16_t file, void *buf, uint32_t n) -> uint32_t {
            return host->read(static_cast<PluginFile>(file), buf, n);
        };
        h.close = [](void *, uint16_t file) { host->close(static_cast<PluginFile>(file)); };
        h.status = [](void *, uint16_t st) {
            if (host->status) host->status(st);
        };
        h.map_addr = [](void *, AddressRecord *a, void *client) {
            if (host->map_addr) host->map_addr(a, client);
        };
        h.compare_addr_space = [](void *, AddressRecord a, AddressRecord b) -> int {
            return host->compare_addr_space ? host->compare_addr_space(a, b) : (a.segment == b.segment ? 0 : 1);
        };
        h.addr_section = [](void *, AddressRecord *a) -> uint16_t {
            if (host->addr_section) host->addr_section(a);
            return 0;
        };
        h.item_location = [](void *, const void *context, uint16_t item, LocationList *out) -> uint16_t {
            if (!host->item_location) return DipError(kDipNoContext);
            return host->item_location(static_cast<LocationContext *>(const_cast<void *>(context)), item, out);
        };
        h.assign_location = [](void *, LocationList *dst, const LocationList *src, uint32_t n) -> uint16_t {
            if (!host->assign_location) return DipError(kDipMemoryReadFailed);
            return host->assign_location(dst, const_cast<LocationList *>(src), n);
        };
        h.new_sym = [](void *, void *data) -> uint8_t * {
            if (!host->new_sym_handle) return nullptr;
            return static_cast<uint8_t *>(host->new_sym_handle(current_image, data));
        };
        return h;
    }
};

inline uint8_t *Part(void *p) { return static_cast<uint8_t *>(p); }
inline const uint8_t *CPart(const void *p) { return static_cast<const uint8_t *>(p); }

// Every table routine runs its body through this: an allocation failure
// becomes the out-of-memory status instead of an exception.
template <typename R, typename F>
R Guard(R failed, F body) {
    try {
        return body();
    } catch (const std::bad_alloc &) {
        if (HostBridge::host && HostBridge::host->status) HostBridge::host->status(DipError(kDipNoMemory));
        return failed;
    }
}

// The host's lookup request as the readers take it; the host has chosen the
// image already, so the restriction is the module.
inline kelmor::LookupRequest Request(const LookupItem &item) {
    kelmor::LookupRequest r;
    r.module = DipModModule(item.module);
    r.name = item.name;
    r.name_length = item.name_length;
    r.scope = item.scope;
    r.scope_length = item.scope_length;
    r.search = item.search_name;
    r.search_length = item.search_name_length;
    r.flags = item.flags;
    return r;
}

// The host's walk routine with its image and data, called from a reader's
// own walk routine.
// Type and symbol handles live in the caller's parts and hold nothing of
// their own: counting and freeing them has nothing to do.
inline void KeepNoHandleCounts(DipRoutineTable &t) {
    t.type_add_ref = [](DipImagePart *, DipTypePart *) {};
    t.type_release = [](DipImagePart *, DipTypePart *) {};
    t.type_free_all = [](DipImagePart *) {};
    t.sym_add_ref = [](DipImagePart *, DipSymPart *) {};
    t.sym_release = [](DipImagePart *, DipSymPart *) {};
    t.sym_free_all = [](DipImagePart *) {};
}

struct SymWalkData {
    DipSymWalkFn *fn;
    DipImagePart *image;
    void *data;
};
inline int SymWalkThunk(void *d, uint8_t info, const uint8_t *sym) {
    auto *w = static_cast<SymWalkData *>(d);
    return w->fn(w->image, info, const_cast<uint8_t *>(sym), w->data);
}
struct ModWalkData {
    DipModWalkFn *fn;
    DipImagePart *image;
    void *data;
};
inline int ModWalkThunk(void *d, uint16_t m) {
    auto *x = static_cast<ModWalkData *>(d);
    return x->fn(x->image, m, x->data);
}
struct CueWalkData {
    DipCueWalkFn *fn;
    DipImagePart *image;
    void *data;
};
inline int CueWalkThunk(void *d, const uint8_t *cue) {
    auto *x = static_cast<CueWalkData *>(d);
    return x->fn(x->image, const_cast<uint8_t *>(cue), x->data);
}
struct TypeWalkData {
    DipTypeWalkFn *fn;
    DipImagePart *image;
    void *data;
};
inline int TypeWalkThunk(void *d, const uint8_t *type) {
    auto *x = static_cast<TypeWalkData *>(d);
    return x->fn(x->image, const_cast<uint8_t *>(type), x->data);
}

} // namespace dip
