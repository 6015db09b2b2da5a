// A debugger session as it crossed a TCP link, the input of the client-reply
// fuzz target and what record_session writes: records of
//   u8 direction (0 from the debugger, 1 from the server), u16 length, bytes
// where a debugger record is one request packet (unframed) and a server
// record is bytes exactly as they came over the wire (framing included).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace session_record {

inline constexpr uint8_t kFromDebugger = 0;
inline constexpr uint8_t kFromServer = 1;

struct Record {
    uint8_t direction = 0;
    std::vector<uint8_t> bytes;
};

inline std::vector<Record> Decode(const uint8_t *data, size_t size) {
    std::vector<Record> records;
    size_t at = 0;
    while (size - at >= 3) {
        Record r;
        r.direction = data[at] & 1;
        size_t n = static_cast<size_t>(data[at + 1] | data[at + 2] << 8);
        at += 3;
        if (n > size - at) n = size - at;
        r.bytes.assign(data + at, data + at + n);
        at += n;
        records.push_back(std::move(r));
    }
    return records;
}

inline void Append(std::vector<uint8_t> &out, uint8_t direction, const uint8_t *bytes, size_t n) {
    out.push_back(direction);
    out.push_back(static_cast<uint8_t>(n));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.insert(out.end(), bytes, bytes + n);
}

}  // namespace session_record
