// libFuzzer target: a file of any bytes loaded by the own-format reader, then
// the common queries on whatever loaded.
#include <algorithm>
#include <cstring>
#include <vector>

#include "dipplugins/kelmor/kelmor.h"

namespace {

// Feeds the input to the reader as if it were a file and puts queries to whatever loads, comparing
// no answer with an expected one. Memory holds the file position and the symbol records handed
// out, and MemoryHost wraps it in callbacks that get it back through ctx, so it must outlive the
// reader. The entry point loads and maps first, then queries by module, address, line and name,
// then looks up a name built from the input itself, and unloads last.
struct Memory {
    const uint8_t *data;
    size_t size;
    size_t pos = 0;
    std::vector<std::vector<uint8_t>> symbols;
};

kelmor::Host MemoryHost(Memory *m) {
    kelmor::Host h;
    h.ctx = m;
    h.seek = [](void *c, uint16_t, int64_t off, int method) -> int64_t {
        auto *m = static_cast<Memory *>(c);
        // Method 0 counts from the start, 1 from the current position, anything else from the end.
        // With size 100 and pos 10, an offset of -4 gives 6 under method 1 and 96 under method 2.
        int64_t base = method == 0 ? 0 : method == 1 ? static_cast<int64_t>(m->pos) : static_cast<int64_t>(m->size);
        int64_t p = base + off;
        // The position one past the last byte is allowed, and a read there returns 0. A refused
        // seek leaves pos as it was.
        if (p < 0 || p > static_cast<int64_t>(m->size)) return -1;
        m->pos = static_cast<size_t>(p);
        return p;
    };
    h.read = [](void *c, uint16_t, void *buf, uint32_t n) -> uint32_t {
        auto *m = static_cast<Memory *>(c);
        // Neither callback lets pos pass size, so this subtraction cannot wrap. Near the end the
        // read is short: size 10, pos 8 and n 4 give 2 bytes.
        size_t k = std::min<size_t>(n, m->size - m->pos);
        // An empty input may come with a null data pointer, which memcpy must not be given even
        // for zero bytes.
        if (k) std::memcpy(buf, m->data + m->pos, k);
        m->pos += k;
        return static_cast<uint32_t>(k);
    };
    h.compare_addr_space = [](void *, AddressRecord a, AddressRecord b) -> int { return a.segment == b.segment ? 0 : 1; };
    h.item_location = [](void *, const void *, uint16_t, LocationList *out) -> uint16_t {
        dip::LocationMake(out, false, AddressRecord{0x1000, 1, 0});
        return 0;
    };
    h.new_sym = [](void *c, void *) -> uint8_t * {
        auto *m = static_cast<Memory *>(c);
        // The test comes before the append, so 65 records are handed out before the reader starts
        // getting null. This bounds memory and also exercises a host that refuses a symbol.
        if (m->symbols.size() > 64) return nullptr;
        m->symbols.emplace_back(12, 0);
        // The pointer stays good when symbols grows, because moving an inner vector keeps its heap
        // buffer. Clearing symbols ends its life.
        return m->symbols.back().data();
    };
    return h;
}

int Walk(void *, uint8_t, const uint8_t *) { return 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Memory m{data, size};
    kelmor::Host host = MemoryHost(&m);
    kelmor::Reader r(host);
    uint8_t image[24];
    if (r.LoadInfo(0, image) != 0) return 0;
    r.MapInfo(image, nullptr);
    char buf[300];
    uint8_t sym[12], cue[8], type[8], scratch[12];
    // The numbers are tried whether or not the image has that many modules, so queries on absent
    // ones are exercised too.
    for (uint16_t mod = 1; mod <= 4; ++mod) {
        r.ModName(image, mod, buf, sizeof buf);
        AddressRecord first = r.ModAddr(image, mod);
        for (uint32_t delta : {0u, 1u, 7u, 64u}) {
            AddressRecord a = first;
            a.offset += delta;
            uint16_t found;
            r.AddrMod(image, a, &found);
            if (r.AddrSym(image, mod, a, sym)) {
                for (uint8_t kind = 0; kind < 4; ++kind) r.SymName(image, sym, nullptr, kind, buf, sizeof buf);
                LocationList loc;
                r.SymLocation(image, sym, nullptr, &loc);
                kelmor::SymInfo info;
                r.SymInfoOf(image, sym, nullptr, &info);
                r.SymParmLocation(image, sym, nullptr, &loc, 1);
                // The type handle is used only after a status of 0; otherwise it could be unset or
                // left from an earlier symbol.
                if (r.SymType(image, sym, type) == 0) {
                    kelmor::TypeInfo ti;
                    r.TypeInfoOf(image, type, nullptr, &ti);
                    kelmor::ArrayInfo ai;
                    r.TypeArrayInfo(image, type, nullptr, &ai, nullptr);
                    uint8_t base[8];
                    r.TypeBase(image, type, base);
                    r.WalkSymList(image, 2, type, Walk, scratch, nullptr);
                }
            }
            if (r.AddrCue(image, mod, a, cue)) {
                r.CueFile(image, cue, buf, sizeof buf);
                r.CueLine(image, cue);
                // Input and output are the same buffer, so the second call starts from whatever
                // the first left there.
                r.CueAdjust(image, cue, 5, cue);
                r.CueAdjust(image, cue, -9, cue);
            }
            kelmor::ScopeBlock s, o;
            if (r.AddrScope(image, mod, a, &s)) r.ScopeOuter(image, mod, s, &o);
            // The second argument says what the scope pointer refers to: 0 a module number, 1 an
            // address, 2 a type handle.
            r.WalkSymList(image, 1, &a, Walk, scratch, nullptr);
        }
        r.LineCue(image, mod, 1, 10, cue);
        r.WalkSymList(image, 0, &mod, Walk, scratch, nullptr);
        r.WalkTypeList(image, mod, [](void *, const uint8_t *) { return 0; }, type, nullptr);
        kelmor::LookupRequest req;
        req.name = "main";
        req.name_length = 4;
        r.LookupSym(image, 0, &mod, req, nullptr);
    }
    // Handle names are typed text: forged parts from the input's own bytes.
    std::vector<char> handle(data, data + std::min<size_t>(size, 25));
    if (!handle.empty()) {
        // The fixed first byte replaces the input's own, which leaves up to 24 bytes, the second
        // to the 25th, for the input to vary. They are also the start of the loaded file.
        handle[0] = static_cast<char>(0xF0);
        kelmor::LookupRequest req;
        req.name = handle.data();
        req.name_length = static_cast<uint16_t>(handle.size());
        uint16_t mod = 1;
        // Without this, index 0 would be a record from an earlier query, and the cap in new_sym
        // could already be reached.
        m.symbols.clear();
        if (r.LookupSym(image, 0, &mod, req, nullptr) == 1 && !m.symbols.empty()) {
            const uint8_t *forged = m.symbols[0].data();
            for (uint8_t kind = 0; kind < 4; ++kind) r.SymName(image, forged, nullptr, kind, buf, sizeof buf);
            LocationList loc;
            r.SymLocation(image, forged, nullptr, &loc);
            kelmor::SymInfo info;
            r.SymInfoOf(image, forged, nullptr, &info);
            uint8_t value[8];
            r.SymValue(image, forged, nullptr, value);
            if (r.SymType(image, forged, type) == 0) {
                kelmor::TypeInfo ti;
                r.TypeInfoOf(image, type, nullptr, &ti);
            }
        }
    }
    r.UnloadInfo(image);
    return 0;
}
