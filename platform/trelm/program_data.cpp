/*
 * Turns raw memory of a 32-bit program, and its maps text, into loaded libraries and marker
 * messages. FindRendezvous walks the dynamic section to the loader's r_debug; ReadLoaderList
 * starts from such an address and follows the link_map chain, naming objects with the mappings
 * ParseMappings yields. ReadMarkerText stands apart and serves a stop at a break. Nothing is kept
 * between calls, and fixed caps end even a walk over a looped list.
 */
#include "platform/trelm/program_data.h"

#include <cstdio>
#include <cstring>

#include "dig/bytes.h"

namespace trelm {

namespace {

constexpr int32_t kDtNull = 0;
constexpr int32_t kDtDebug = 21;
constexpr size_t kDynamicEntrySize = 8;
constexpr size_t kMaxDynamicEntries = 1024;
constexpr size_t kMaxLibraries = 4096;
// r_debug: version, r_map, r_brk, r_state; a link_map: l_addr, l_name, l_ld, l_next.
constexpr size_t kRendezvousSize = 16;
constexpr size_t kMapAt = 4, kHookAt = 8, kStateAt = 12;
constexpr size_t kLinkMapSize = 16;
constexpr size_t kNameAt = 4, kDynamicAt = 8, kNextAt = 12;
constexpr uint32_t kConsistent = 0;
// The program's own message marker: int 3, a short jump, then these letters.
constexpr uint8_t kShortJump = 0xEB;
constexpr char kMarker[] = "Ostavi";
constexpr size_t kMarkerLength = sizeof kMarker - 1;

// Reads byte by byte, so a text that ends just before a memory hole still arrives whole. A failed
// read ends it as a null does.
std::string ReadText(const MemoryReader &read, uint32_t at) {
    std::string s;
    char c = 0;
    while (s.size() < kMaxProgramText && read(at + static_cast<uint32_t>(s.size()), &c, 1) == 1 && c != 0) s.push_back(c);
    return s;
}

}  // namespace

std::vector<Mapping> ParseMappings(std::istream &in) {
    std::vector<Mapping> maps;
    std::string line;
    while (std::getline(in, line)) {
        unsigned long lo = 0, hi = 0;
        int pos = 0;
        // sscanf does not count %n, so two addresses suffice and pos stays 0 if a later field is
        // missing. Taking the rest of the line from pos keeps spaces in a path.
        if (std::sscanf(line.c_str(), "%lx-%lx %*s %*s %*s %*s %n", &lo, &hi, &pos) < 2) continue;
        Mapping m;
        m.low = lo;
        m.high = hi;
        if (pos > 0 && static_cast<size_t>(pos) <= line.size()) m.path = line.substr(static_cast<size_t>(pos));
        maps.push_back(m);
    }
    return maps;
}

bool FindRendezvous(const MemoryReader &read, uint32_t dynamic, uint32_t &r_debug, uint32_t &hook) {
    r_debug = hook = 0;
    if (dynamic == 0) return false;
    uint32_t at = dynamic;
    // A debug entry whose value is still 0 does not end the walk; it goes on to the null tag and
    // fails there.
    for (size_t i = 0; i < kMaxDynamicEntries && r_debug == 0; ++i, at += kDynamicEntrySize) {
        uint8_t entry[kDynamicEntrySize];
        if (read(at, entry, sizeof entry) != sizeof entry) return false;
        int32_t tag = static_cast<int32_t>(bytes::get32(entry));
        if (tag == kDtNull) return false;
        if (tag == kDtDebug) r_debug = bytes::get32(entry + 4);
    }
    uint8_t rendezvous[kRendezvousSize];
    if (r_debug == 0 || read(r_debug, rendezvous, sizeof rendezvous) != sizeof rendezvous) return false;
    hook = bytes::get32(rendezvous + kHookAt);
    return hook != 0;
}

bool ReadLoaderList(const MemoryReader &read, uint32_t r_debug, const std::vector<Mapping> &maps,
                    std::vector<LoadedObject> &objects) {
    objects.clear();
    uint8_t rendezvous[kRendezvousSize];
    if (r_debug == 0 || read(r_debug, rendezvous, sizeof rendezvous) != sizeof rendezvous) return false;
    // The list was cleared above, so a caller told false holds no stale objects.
    if (bytes::get32(rendezvous + kStateAt) != kConsistent) return false;
    uint32_t map = bytes::get32(rendezvous + kMapAt);
    for (size_t count = 0; map != 0 && count < kMaxLibraries; ++count) {
        uint8_t lm[kLinkMapSize];
        if (read(map, lm, sizeof lm) != sizeof lm) break;
        LoadedObject o;
        o.base = bytes::get32(lm);
        o.dynamic = bytes::get32(lm + kDynamicAt);
        uint32_t name = bytes::get32(lm + kNameAt);
        // Advance before the continues below, or a skipped entry would be read again until the
        // cap.
        map = bytes::get32(lm + kNextAt);
        if (count == 0) continue;  // the program itself
        // The upper bound is exclusive: with 1000-2000, address 2000 belongs to the next mapping.
        for (const Mapping &m : maps)
            if (o.dynamic >= m.low && o.dynamic < m.high) o.path = m.path;
        if (!o.path.empty() && o.path[0] == '[') continue;  // the kernel's own page
        // The loader's own name may be relative or a link: the mapping's is used when there is one.
        if (o.path.empty()) o.path = ReadText(read, name);
        if (o.path.empty()) continue;
        objects.push_back(o);
    }
    return true;
}

bool ReadMarkerText(const MemoryReader &read, uint32_t eip, uint32_t esp, std::string &text) {
    // Two bytes of jump and six letters, eight in all.
    uint8_t code[2 + kMarkerLength];
    if (read(eip, code, sizeof code) != sizeof code) return false;
    if (code[0] != kShortJump || std::memcmp(code + 2, kMarker, kMarkerLength) != 0) return false;
    uint8_t pointer[4];
    if (read(esp, pointer, sizeof pointer) != sizeof pointer) return false;
    text = ReadText(read, bytes::get32(pointer));
    return true;
}

}  // namespace trelm
