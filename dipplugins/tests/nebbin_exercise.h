// The CodeView reader over bytes in memory, and a round of the common
// queries a debugger asks of a loaded image: for the bad-input test and the
// fuzz target, which only ask that every answer comes back.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "dipplugins/nebbin/nebbin.h"

namespace nbexercise {

// A host whose one file is a byte buffer; registers and memory read as zeros.
struct MemoryHost {
    std::vector<uint8_t> file;
    int64_t position = 0;
    int reads = 0;
    std::vector<std::array<uint8_t, 24>> symbols;
    uint8_t registers[64] = {};

    // The callbacks capture nothing and get back to this object through ctx, so it must stay in
    // place and outlive each reader that uses the table.
    kelmor::Host Table() {
        kelmor::Host h;
        h.ctx = this;
        h.seek = [](void *c, uint16_t, int64_t off, int method) -> int64_t {
            auto *m = static_cast<MemoryHost *>(c);
            // Method 0 counts from the start, 1 from the current position, others from the end: in
            // a file of 100 bytes, method 2 with -4 gives 96. A target before the start returns -1
            // and leaves the position as it was; one past the end is accepted, and a read there
            // gets 0 bytes.
            int64_t to = method == 0 ? off : method == 1 ? m->position + off : static_cast<int64_t>(m->file.size()) + off;
            if (to < 0) return -1;
            return m->position = to;
        };
        h.read = [](void *c, uint16_t, void *buf, uint32_t n) -> uint32_t {
            auto *m = static_cast<MemoryHost *>(c);
            ++m->reads;
            // This has to come before the subtraction below, which would go negative past the end
            // and turn into a huge unsigned count.
            if (m->position >= static_cast<int64_t>(m->file.size())) return 0;
            // A read across the end is cut short: 16 bytes asked at position 96 of 100 return 4.
            uint32_t got = static_cast<uint32_t>(std::min<int64_t>(n, static_cast<int64_t>(m->file.size()) - m->position));
            std::memcpy(buf, m->file.data() + m->position, got);
            m->position += got;
            return got;
        };
        h.close = [](void *, uint16_t) {};
        h.status = [](void *, uint16_t) {};
        h.map_addr = [](void *, dip::Address *, void *) {};
        // Only the segments are compared; offsets play no part.
        h.compare_addr_space = [](void *, dip::Address a, dip::Address b) -> int { return a.segment == b.segment ? 0 : 1; };
        h.item_location = [](void *c, const void *, uint16_t item, dip::LocationList *out) -> uint16_t {
            auto *m = static_cast<MemoryHost *>(c);
            // Items from 5 up lie in the registers array in the debugger's memory, lower ones at a
            // fixed program address, so queries meet both sorts of location.
            if (item >= 5) {
                dip::LocationMake(out, true, dip::Address{}, m->registers);
                return 0;
            }
            dip::LocationMake(out, false, dip::Address{0x1000, 1, 0});
            return 0;
        };
        // The program's memory reads as zeros (so that table reads go on to
        // the addresses they compute); the debugger's copies through.
        h.assign_location = [](void *, dip::LocationList *dst, const dip::LocationList *src, uint32_t n) -> uint16_t {
            // Refused with a nonzero status: an empty target, a target in the program's memory, or
            // more than 64 bytes.
            if (dst->count == 0 || !dip::InDebugger(dst->piece[0]) || n > 64) return 0x4016;
            auto *to = static_cast<uint8_t *>(const_cast<void *>(dst->piece[0].memory));
            if (src->count > 0 && dip::InDebugger(src->piece[0]) && src->piece[0].memory != nullptr)
                std::memcpy(to, src->piece[0].memory, n);
            else std::memset(to, 0, n);
            return 0;
        };
        h.new_sym = [](void *c, void *) -> uint8_t * {
            auto *m = static_cast<MemoryHost *>(c);
            // The list grows up to 64 symbols, after which null is handed out until it is cleared.
            // The pointer returned below leads into the vector, so it holds only until a later
            // call makes the vector grow.
            if (m->symbols.size() >= 64) return nullptr; // a host out of room
            m->symbols.emplace_back();
            m->symbols.back().fill(0);
            return m->symbols.back().data();
        };
        return h;
    }
};

constexpr int kSymbolBudget = 200; // symbols looked at per walk

// Asks the queries and mostly ignores their answers; a result is looked at where it decides
// whether an output can be used further. Run starts the walks, whose visits lead to Symbol and
// from there to Type. Type starts no walk itself, so the nesting ends there.
struct Round {
    nebbin::Reader &r;
    const uint8_t *image;
    MemoryHost &host;
    // Counted down by the visits and set anew before a walk, so that a damaged image with an
    // endless list cannot keep the round going.
    int budget = kSymbolBudget;

    uint8_t last_type[nebbin::kTypePartSize] = {};

    void Type(const uint8_t *type) {
        kelmor::TypeInfo ti;
        r.TypeInfoOf(image, type, &ti);
        uint8_t out[nebbin::kTypePartSize];
        // An array's dimensions one by one.
        uint8_t level[nebbin::kTypePartSize];
        // The loop steps through a copy, because type is still needed for the queries after it.
        std::memcpy(level, type, sizeof level);
        // Four steps at most: in damaged data a type may lead back to itself, and TypeBase would
        // then go on succeeding.
        for (int i = 0; i < 4 && r.TypeBase(image, level, out) == 0; ++i) {
            kelmor::ArrayInfo ai;
            r.TypeArrayInfo(image, level, &ai, nullptr);
            r.TypeInfoOf(image, out, &ti);
            std::memcpy(level, out, sizeof level);
        }
        kelmor::ArrayInfo ai;
        r.TypeArrayInfo(image, type, &ai, out);
        r.TypeProcInfo(image, type, out, 0);
        r.TypeProcInfo(image, type, out, 1);
        char name[64];
        uint8_t tag;
        r.TypeName(image, type, 0, &tag, name, sizeof name);
        dip::Address a{0x100, 1, 0};
        r.TypePtrAddrSpace(image, type, nullptr, &a);
        // The adjustment to a base: against the type walked before this one.
        r.TypeThunkAdjust(image, type, last_type, nullptr, &a);
        r.TypeThunkAdjust(image, last_type, type, nullptr, &a);
        // Stored last, since the two adjustments above need the type of the previous call, not
        // this one. On the first call they get a zeroed part.
        std::memcpy(last_type, type, sizeof last_type);
    }

    void Symbol(const uint8_t *sym) {
        char name[300];
        r.SymName(image, sym, nullptr, 1, name, sizeof name);
        uint8_t type[nebbin::kTypePartSize];
        // Type runs only after a success, because the local part is not initialised before the
        // call.
        if (r.SymType(image, sym, type) == 0) Type(type);
        dip::LocationList loc;
        r.SymLocation(image, sym, nullptr, &loc);
        uint8_t info[21];
        r.SymInfoOf(image, sym, nullptr, info);
        uint8_t value[8];
        r.SymValue(image, sym, value);
        for (uint16_t n = 0; n < 3; ++n) r.SymParmLocation(image, sym, nullptr, &loc, n);
        r.SymName(image, sym, nullptr, 2, name, sizeof name);
        kelmor::TypeInfo ti;
        if (r.SymObjType(image, sym, type, &ti) == 0) Type(type);
        r.SymObjLocation(image, sym, nullptr, &loc);
    }

    static int SymbolVisit(void *d, uint8_t info, const uint8_t *sym) {
        auto *x = static_cast<Round *>(d);
        if (info != 0 || sym == nullptr) return 0;
        // Entering and leaving a base costs nothing, only symbols do. With a budget of 200 the
        // 200th symbol brings it to 0 and is still visited; the 201st makes it negative and
        // returns 1.
        if (--x->budget < 0) return 1;
        x->Symbol(sym);
        return 0;
    }

    void At(dip::Address a) {
        uint16_t module = 0;
        r.AddrMod(image, a, &module);
        uint8_t sym[nebbin::kSymbolPartSize], cue[nebbin::kCuePartSize];
        // Only an exact hit is asked about further here; a symbol that merely lies below the
        // address is not.
        if (r.AddrSym(image, module, a, sym) == nebbin::kExact) Symbol(sym);
        if (r.AddrCue(image, module, a, cue) != 0) {
            r.CueLine(image, cue);
            r.CueAddr(image, cue);
        }
        nebbin::ScopeBlock scope, outer;
        // Goes from the innermost scope outwards: each turn looks up the scope at a, walks its
        // symbols, then moves a to the outer scope's address. Eight turns at most, so scopes that
        // enclose each other in a damaged image still end.
        for (int i = 0; i < 8 && r.AddrScope(image, module, a, &scope) != 0; ++i) {
            uint8_t sym2[nebbin::kSymbolPartSize];
            budget = kSymbolBudget;
            r.WalkSymList(image, 3, &scope, SymbolVisit, sym2, this);
            if (r.ScopeOuter(image, module, scope, &outer) != nebbin::kBelow) break;
            a = outer.address;
        }
        budget = kSymbolBudget;
        // The loop above may have moved a, so this walk starts from the last outer scope it
        // reached, not always from the address passed in.
        r.WalkSymList(image, 1, &a, SymbolVisit, sym, this);
    }

    void Run() {
        std::vector<uint16_t> modules;
        r.WalkModules(image, [](void *d, uint16_t m) {
            static_cast<std::vector<uint16_t> *>(d)->push_back(m);
            return 0;
        }, &modules);
        // Keeps the first 16 modules at most; the minimum makes sure that a shorter list is not
        // padded with zeros.
        modules.resize(std::min<size_t>(modules.size(), 16));
        for (uint16_t m : modules) {
            char name[300];
            r.ModName(image, m, name, sizeof name);
            r.ModSrcLang(image, m);
            r.ModInfo(image, m, 2);
            kelmor::TypeInfo ti;
            r.ModDefault(image, m, 1, &ti);
            dip::Address start = r.ModAddr(image, m);
            uint8_t cue[nebbin::kCuePartSize];
            r.WalkFileList(image, m, [](void *d, const uint8_t *c) -> int {
                auto *x = static_cast<Round *>(d);
                char file[300];
                x->r.CueFile(x->image, c, file, sizeof file);
                uint8_t out[nebbin::kCuePartSize];
                // Moves the cue both ways, by 3 and by -2, and then asks for the line after its
                // own, so that steps beyond either end of a line table are tried too.
                x->r.CueAdjust(x->image, c, 3, out);
                x->r.CueAdjust(x->image, c, -2, out);
                x->r.LineCue(x->image, x->r.CueMod(c), x->r.CueFileId(c), x->r.CueLine(x->image, c) + 1, out);
                return 0;
            }, cue, this);
            uint8_t sym[nebbin::kSymbolPartSize];
            budget = kSymbolBudget;
            r.WalkSymList(image, 0, &m, SymbolVisit, sym, this);
            // Probes the module's start and three places after it: a start at 0x100 gives 0x100,
            // 0x101, 0x111 and 0x140. Nothing checks that they still lie in the module.
            for (uint32_t step : {0u, 1u, 17u, 64u}) At(dip::Address{start.offset + step, start.segment, start.section});
        }
        uint8_t type[nebbin::kTypePartSize];
        budget = kSymbolBudget;
        r.WalkTypeList(image, nebbin::kGlobalModule, [](void *d, const uint8_t *t) -> int {
            auto *x = static_cast<Round *>(d);
            if (--x->budget < 0) return 1;
            x->Type(t);
            uint8_t sym[nebbin::kSymbolPartSize];
            // The walk of the members draws on the same budget as the walk of types around it.
            // Restoring it charges a type once, whatever its members used: at 150 left, 30 members
            // bring it to 120, and it returns to 150.
            int saved = x->budget;
            x->r.WalkSymList(x->image, 2, t, SymbolVisit, sym, x);
            x->budget = saved;
            return 0;
        }, type, this);
        for (const char *name : {"main", "inner", "total", "pair", "first"}) {
            for (uint16_t kind : {0, 3, 4}) {
                host.symbols.clear();
                kelmor::LookupRequest q;
                q.name = name;
                q.name_length = static_cast<uint16_t>(std::strlen(name));
                // The kinds 0, 3 and 4 become the flags 0, 12 and 16, with the two low bits left
                // clear.
                q.flags = static_cast<uint16_t>(kind << 2);
                uint16_t any = 0;
                r.LookupSym(image, 0, &any, q, nullptr);
                for (size_t i = 0; i < host.symbols.size() && i < 8; ++i) Symbol(host.symbols[i].data());
            }
        }
        // Lookups and walks the host makes without a scope (the other images).
        host.symbols.clear();
        kelmor::LookupRequest q;
        q.name = "main";
        q.name_length = 4;
        // The five lookups share one list that is cleared only before the first, so their results
        // add up towards the host's limit of 64. Each scope kind is tried with a null scope, for
        // the walk as well as the lookup.
        for (uint8_t kind = 0; kind < 5; ++kind) {
            r.LookupSym(image, kind, nullptr, q, nullptr);
            uint8_t sym[nebbin::kSymbolPartSize];
            budget = kSymbolBudget;
            r.WalkSymList(image, kind, nullptr, SymbolVisit, sym, this);
        }
        r.MoreMem();
        r.MoreMem();
    }
};

// Loads the bytes and asks the round of queries; the load's status.
inline uint16_t LoadAndAsk(const std::vector<uint8_t> &bytes) {
    // Declared before the reader and so destroyed after it, as the table's ctx points to this
    // host.
    MemoryHost host;
    host.file = bytes;
    kelmor::Host table = host.Table();
    nebbin::Reader reader(table);
    uint8_t image[nebbin::kImagePartSize] = {};
    uint16_t st = reader.LoadInfo(0, image);
    // An image that fails to load is asked nothing; its status goes straight back to the caller.
    if (st != 0) return st;
    reader.MapInfo(image, nullptr);
    Round{reader, image, host}.Run();
    reader.UnloadInfo(image);
    return 0;
}

} // namespace nbexercise
