// The input of the program-data fuzz target, and what its seed recorder
// writes: a program's memory as far as the trap read it at one stop, and
// the places the trap starts from.
//   u32 dynamic section, u32 eip, u32 esp, u16 length of the maps text, the
//   maps text, then regions: u32 address, u16 length, the bytes.
// Reads that fall outside every region answer short, as holes do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dig/bytes.h"

namespace trelm_fuzz {

struct Region {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
};

struct ProgramMemory {
    uint32_t dynamic = 0, eip = 0, esp = 0;
    std::string maps;
    std::vector<Region> regions;

    size_t Read(uint32_t addr, void *buf, size_t len) const {
        auto *out = static_cast<uint8_t *>(buf);
        size_t done = 0;
        while (done < len) {
            uint32_t at = addr + static_cast<uint32_t>(done);
            const Region *hit = nullptr;
            for (const Region &r : regions)
                if (at >= r.address && at - r.address < r.bytes.size()) hit = &r;
            if (hit == nullptr) break;
            out[done++] = hit->bytes[at - hit->address];
        }
        return done;
    }
};

inline bool Decode(const uint8_t *data, size_t size, ProgramMemory &m) {
    bytes::ByteReader r(data, size);
    m.dynamic = r.u32(), m.eip = r.u32(), m.esp = r.u32();
    uint16_t mapsLength = r.u16();
    if (!r.ok() || r.left() < mapsLength) return false;
    m.maps.assign(reinterpret_cast<const char *>(r.here()), mapsLength);
    r.skip(mapsLength);
    while (r.left() >= 6) {
        Region g;
        g.address = r.u32();
        uint16_t n = r.u16();
        if (r.left() < n) n = static_cast<uint16_t>(r.left());
        g.bytes.assign(r.here(), r.here() + n);
        r.skip(n);
        m.regions.push_back(std::move(g));
    }
    return true;
}

inline std::vector<uint8_t> Encode(const ProgramMemory &m) {
    std::vector<uint8_t> out;
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    auto put16 = [&](uint16_t v) { out.push_back(static_cast<uint8_t>(v)), out.push_back(static_cast<uint8_t>(v >> 8)); };
    put32(m.dynamic), put32(m.eip), put32(m.esp);
    put16(static_cast<uint16_t>(m.maps.size()));
    out.insert(out.end(), m.maps.begin(), m.maps.end());
    for (const Region &g : m.regions) {
        put32(g.address);
        put16(static_cast<uint16_t>(g.bytes.size()));
        out.insert(out.end(), g.bytes.begin(), g.bytes.end());
    }
    return out;
}

}  // namespace trelm_fuzz
