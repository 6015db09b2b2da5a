// Writes sample files for the tests, record by record, in the format the
// sampler writes: a header text, the records, the end record and the
// trailer. Each record can be bent on purpose to make bad files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dig/address.h"
#include "dig/bytes.h"
#include "dig/sample_format.h"

namespace sample_builder {

// Builds a sample file as bytes in memory and writes it out in one go. Each method appends to the
// same buffer, so the order of calls is the order in the file: the constructor lays down the
// header text, Info and the other records follow, and Finish adds the end record and the trailer.
// The trailer points back to the first record, which begins right after the header. No method
// checks the order or the values, so a test can leave out, repeat or bend a part.
inline constexpr uint32_t kFirstRecord = kSampleHeaderBytes;

struct Builder {
    std::vector<uint8_t> out;
    uint8_t major = 2, minor = 2;
    uint16_t signature = 0xDEED;

    Builder() { out.assign(kSampleHeaderText, kSampleHeaderText + kSampleHeaderBytes); }

    void Put8(uint8_t v) { out.push_back(v); }
    // Low byte first, whatever the host: 0xDEED goes out as ED DE.
    void Put16(uint16_t v) { Put8(static_cast<uint8_t>(v)), Put8(static_cast<uint8_t>(v >> 8)); }
    void Put32(uint32_t v) { Put16(static_cast<uint16_t>(v)), Put16(static_cast<uint16_t>(v >> 16)); }
    void PutText(const std::string &s, bool nul = true) {
        out.insert(out.end(), s.begin(), s.end());
        if (nul) Put8(0);
    }
    // The length counts these 8 bytes too, and is written as given. Callers must work it out
    // before they append the body.
    void Prefix(uint32_t tick, uint16_t length, uint16_t kind) { Put32(tick), Put16(length), Put16(kind); }

    // period in microseconds, machine description with architecture `arch`.
    void Info(uint32_t period_us = 1000, uint16_t arch = 1, uint32_t final_tick = 0) {
        // 100 = 8 of prefix + 4 of period + 8 of machine bytes + 20 * 4 zeros.
        Prefix(final_tick, 100, 0);
        Put32(period_us);
        Put8(6), Put8(3), Put8(5), Put8(15), Put8(3), Put8(12), Put16(arch);
        for (int i = 0; i < 20; ++i) Put32(0);
    }
    void Samples(uint32_t tick, uint16_t thread, const std::vector<TargetAddress> &addresses) {
        // Two addresses give 8 + 2 + 2 * 6 = 22. Above 10920 addresses the length no longer fits
        // its 16 bits.
        Prefix(tick, static_cast<uint16_t>(10 + 6 * addresses.size()), 1);
        Put16(thread);
        for (const TargetAddress &a : addresses) Put32(a.offset), Put16(a.segment);
    }
    void Mark(uint32_t tick, uint16_t thread, TargetAddress where, const std::string &name, bool nul = true) {
        Prefix(tick, static_cast<uint16_t>(16 + name.size() + (nul ? 1 : 0)), 2);
        Put32(where.offset), Put16(where.segment), Put16(thread);
        PutText(name, nul);
    }
    void CodeLoad(bool main, const std::string &path, uint32_t stamp = 0, bool nul = true) {
        Prefix(0, static_cast<uint16_t>(18 + path.size() + (nul ? 1 : 0)), main ? 6 : 4);
        Put32(stamp), Put32(0), Put16(0);
        PutText(path, nul);
    }
    void Map(TargetAddress mapped, TargetAddress real) {
        Prefix(0, 20, 5);
        Put32(mapped.offset), Put16(mapped.segment), Put32(real.offset), Put16(real.segment);
    }
    void Raw(uint32_t tick, uint16_t kind, const std::vector<uint8_t> &body) {
        Prefix(tick, static_cast<uint16_t>(8 + body.size()), kind);
        out.insert(out.end(), body.begin(), body.end());
    }
    void End() { Prefix(0, 8, 7); }
    void Trailer() { Put16(signature), Put8(major), Put8(minor), Put32(kFirstRecord); }
    void Finish() { End(), Trailer(); }

    // The result of fclose counts as well, since buffered bytes may reach the disk only then.
    bool WriteTo(const std::string &path) const {
        std::FILE *f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return false;
        bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
        return std::fclose(f) == 0 && ok;
    }
};

}  // namespace sample_builder
