/*
 * Walks a sample file record by record, collecting what the records say and a list of problems
 * instead of stopping at the first one. CheckSampleFile compares the header text, looks for the
 * trailer to learn where the records end, and then gives each record's body to DecodeRecord. Only
 * a bad header or a length that makes the next record impossible to find ends the walk early. The
 * totals gathered on the way are compared with the info record at the end, and only for a complete
 * file.
 */
#include "sampler/sample_check.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "dig/bytes.h"

namespace {

// The 33 characters of the text and its terminating NUL, which memcmp compares too.
constexpr size_t kHeader = 34;
constexpr char kHeaderText[] = "KELMOR Profiler data file V2.2\r\n\x1a";

std::string Problem(const char *what, uint32_t offset) { return std::string(what) + " at " + std::to_string(offset); }

bool EndsWithNul(bytes::ByteReader body) { return body.size() > 0 && body.data()[body.size() - 1] == 0; }

// Decodes one record's body; false when its length does not suit its kind.
bool DecodeRecord(SampleFileCheck &c, const CheckedRecordHead &h, bytes::ByteReader body, uint32_t &next_tick) {
    switch (h.kind) {
    case 0:
        // 8 bytes of prefix, 4 of period, 8 of machine description and ten pairs of 4-byte counts:
        // 8 + 4 + 8 + 80 = 100.
        if (h.length != 100) return false;
        c.final_tick = h.tick;
        c.period_us = body.u32();
        body.skip(6);
        c.architecture = body.u16();
        for (int k = 0; k < 10; ++k) c.info_records[k] = body.u32(), c.info_bytes[k] = body.u32();
        return body.ok();
    case 1: {
        if (h.length < 10 || (h.length - 10) % 6 != 0) return false;
        uint16_t thread = body.u16();
        if (thread == 0) return false;
        // records.size() is this record's index, since the caller appends the head only after
        // decoding. The first block may start at any tick; a later one must start where the block
        // before it ended.
        if (c.first_sample_record == SIZE_MAX) c.first_sample_record = c.records.size();
        else if (h.tick != next_tick) c.problems.push_back(Problem("sample block tick not contiguous", h.offset));
        // A length of 22 holds (22 - 10) / 6 = 2 samples; with tick 40 they get the ticks 40 and
        // 41, and the next block must start at 42.
        uint32_t n = (h.length - 10u) / 6u;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t off = body.u32();
            uint16_t seg = body.u16();
            c.samples.push_back({h.tick + i, off, seg, thread});
        }
        next_tick = h.tick + n;
        return body.ok();
    }
    case 2: {
        // The final NUL is checked first so that cstr ends within the body; at_end below then
        // rejects a name with an earlier NUL in it.
        if (h.length < 17 || !EndsWithNul(body)) return false;
        CheckedMark m{h.tick, body.u32(), body.u16(), {}, 0};
        m.thread = body.u16();
        if (m.thread == 0) return false;
        m.name = std::string(body.cstr());
        c.marks.push_back(m);
        return body.ok() && body.at_end();
    }
    case 4:
    case 6: {
        if (h.length < 19 || !EndsWithNul(body) || h.tick != 0) return false;
        CheckedModule m{h.kind, body.u32(), {}, {}, c.records.size()};
        body.skip(6);
        m.path = std::string(body.cstr());
        c.modules.push_back(m);
        return body.ok() && body.at_end();
    }
    case 5: {
        if ((h.length - 8) % 12 != 0 || h.tick != 0) return false;
        if (c.modules.empty()) {
            // The result is true all the same, so that this record is not reported a second time
            // for its length.
            c.problems.push_back(Problem("address map before any code load", h.offset));
            return true;
        }
        while (!body.at_end()) {
            CheckedMap m;
            m.mapped_offset = body.u32(), m.mapped_segment = body.u16();
            m.real_offset = body.u32(), m.real_segment = body.u16();
            c.modules.back().maps.push_back(m);
        }
        return body.ok();
    }
    case 7:
        return h.length == 8;
    default:
        return true;  // other kinds are passed over by their length
    }
}

}  // namespace

SampleFileCheck CheckSampleFile(const std::vector<uint8_t> &file, bool complete) {
    SampleFileCheck c;
    if (file.size() < kHeader || std::memcmp(file.data(), kHeaderText, kHeader) != 0) {
        c.problems.push_back("bad header text");
        return c;
    }
    bytes::ByteReader all(file.data(), file.size());
    size_t limit = file.size();
    if (file.size() >= kHeader + 8) {
        bytes::ByteReader t = all.at(file.size() - 8, 8);
        uint16_t sig = t.u16();
        uint8_t major = t.u8(), minor = t.u8();
        uint32_t first = t.u32();
        c.has_trailer = sig == 0xDEED && major == 2 && minor == 2 && first == kHeader;
        // The walk must stop before the trailer, whose bytes would otherwise be taken for a record
        // prefix.
        if (c.has_trailer) limit = file.size() - 8;
    }
    if (complete && !c.has_trailer) c.problems.push_back("no trailer");
    uint32_t pos = kHeader;
    uint32_t next_tick = 0;
    bool ended = false;
    while (pos < limit) {
        if (limit - pos < 8) break;
        bytes::ByteReader prefix = all.at(pos, 8);
        CheckedRecordHead h{pos, prefix.u32(), prefix.u16(), prefix.u16()};
        // The lower bound makes each step move forward, so the loop ends, and keeps h.length - 8
        // from wrapping; the upper one keeps the body in front of the trailer.
        if (h.length < 8 || h.length > limit - pos) break;
        bytes::ByteReader body = all.at(pos + 8, h.length - 8u);
        if (!DecodeRecord(c, h, body, next_tick)) c.problems.push_back(Problem("record of bad length for its kind", pos));
        if (h.kind != 0 && h.kind < 10) {
            ++c.seen_records[h.kind];
            // The bytes of an end record stay out because FinishSampleFile counts that record
            // without its length.
            if (h.kind != 7) c.seen_bytes[h.kind] += h.length;
        }
        c.records.push_back(h);
        pos += h.length;
        if (h.kind == 7) {
            ended = true;
            break;
        }
    }
    // With a trailer but no end record pos gets no further than size - 8, so such a file fails
    // here.
    c.walk_ends_on_record = ended ? pos == limit : pos == file.size();
    if (!c.walk_ends_on_record) c.problems.push_back(Problem("records do not end on a record boundary", pos));
    if (c.records.empty() || c.records[0].kind != 0) c.problems.push_back("no info record first");
    // An unfinished file still has the zero counts of its provisional info record, so the
    // comparison is left to complete files.
    if (complete) {
        if (!ended) c.problems.push_back("no end record");
        for (int k = 1; k < 10; ++k)
            if (c.info_records[k] != c.seen_records[k] || c.info_bytes[k] != c.seen_bytes[k])
                c.problems.push_back("info counts differ from the records for kind " + std::to_string(k));
        if (c.info_records[0] != 0 || c.info_bytes[0] != 0) c.problems.push_back("info counts itself");
    }
    return c;
}

bool ReadWholeFile(const std::string &path, std::vector<uint8_t> &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}
