/*
 * Writes a sample file piece by piece, keeping it readable up to the last whole record even when
 * the disk fills up. WriteSampleFileStart must come first: it resets the state and writes the
 * header text and a provisional info record. Marks, code loads and address maps are then written
 * at once, while samples gather in one block until FlushSampleBuffers writes it. FinishSampleFile
 * flushes, adds the end record and the trailer, and puts the final counts over the provisional
 * info record. WriteSampleBytes opens and closes the file on each call, so `file_position` in the
 * shared state is what links one write to the next.
 */
#include "sampler/sample_file.h"

#include <algorithm>

#include "platform/sampler/sample_io.h"

namespace {

constexpr size_t kBlockHeadBytes = kSamplePrefixBytes + 2;  // prefix and thread
constexpr size_t kEntryBytes = 6;
constexpr size_t kCodeLoadFixed = 19;                       // prefix, time, address, NUL
// The length field of a record prefix has 16 bits.
constexpr size_t kMaxRecord = 0xffff;

// Counts a record that is now in the file. Counting only what was written
// keeps the info record equal to the file's contents after a failed write.
void CountRecord(SampleWriterState &w, SampleRecordKind kind, size_t length) {
    ++w.info.records[kind];
    w.info.bytes[kind] += static_cast<uint32_t>(length);
}

void WriteRecord(SampleWriterState &w, SampleRecordKind kind, const bytes::ByteWriter &record) {
    // A record that did not fit its buffer is neither written nor counted.
    if (record.ok() && WriteSampleBytes(w, record.data(), record.pos())) CountRecord(w, kind, record.pos());
}

// The final info record goes over the provisional one. The bytes are there
// already, so a failure here must not cut the file back to the header.
void RewriteInfo(SampleWriterState &w, const uint8_t *info, size_t count) {
    int handle = sample_io::OpenFile(w.file_name);
    bool ok = handle >= 0 && sample_io::SeekTo(handle, kSampleFirstRecord) &&
              sample_io::WriteBytes(handle, info, count) == count;
    // The text of the first failure is kept; later ones are often just its consequences.
    if (!ok && !w.write_failed) w.failure_text = sample_io::LastErrorText();
    w.write_failed = w.write_failed || !ok;
    sample_io::CloseFile(handle);
}

}  // namespace

trap::SystemConfig SamplerMachineDescription() {
    trap::SystemConfig c;
    c.hugeShift = 12;
    c.arch = trap::kArchX86;
    return c;
}

void EncodeSamplePrefix(bytes::ByteWriter &w, const SampleRecordPrefix &p) {
    w.u32(p.tick), w.u16(p.length), w.u16(p.kind);
}

void EncodeSampleInfo(bytes::ByteWriter &w, const SampleInfoRecord &info) {
    EncodeSamplePrefix(w, {info.final_tick, static_cast<uint16_t>(kSampleInfoBytes), kSampleInfo});
    w.u32(info.period_us);
    // CheckSampleFile reads the machine description as 8 bytes with the architecture in the last
    // two, so a change of its size must be made there as well.
    info.machine.write(w);
    for (int k = 0; k < kSampleKindCount; ++k) w.u32(info.records[k]), w.u32(info.bytes[k]);
}

void EncodeSampleTrailer(bytes::ByteWriter &w, const SampleFileTrailer &t) {
    w.u16(t.signature), w.u8(t.major), w.u8(t.minor), w.u32(t.first_record);
}

bool WriteSampleBytes(SampleWriterState &w, const void *data, size_t count) {
    int handle;
    if (!w.file_created) {
        handle = sample_io::CreateFile(w.file_name);
        // From here on, writes open the existing file and seek, until WriteSampleFileStart or
        // FinishSampleFile clears the flag.
        w.file_created = true;
    } else {
        handle = sample_io::OpenFile(w.file_name);
        if (handle >= 0 && !sample_io::SeekTo(handle, w.file_position)) {
            sample_io::CloseFile(handle);
            handle = -1;
        }
    }
    if (handle < 0) {
        if (!w.write_failed) w.failure_text = sample_io::LastErrorText();
        w.write_failed = true;
        return false;
    }
    size_t written = sample_io::WriteBytes(handle, data, count);
    if (written == count) {
        // The position moves only after a full write, so it marks the end of the last whole piece.
        w.file_position += static_cast<uint32_t>(count);
        sample_io::CloseFile(handle);
        return true;
    }
    if (!w.write_failed) w.failure_text = sample_io::LastErrorText();
    // Removes the part that was written. The position is unchanged, so a later, smaller record can
    // still go in at this place.
    sample_io::CutAt(handle, w.file_position);
    w.write_failed = true;
    sample_io::CloseFile(handle);
    return false;
}

uint32_t ReadCurrentTick(SampleWriterState &w) {
    // Without a clock function the last stored tick is the answer.
    if (w.read_tick) w.current_tick = w.read_tick(w.tick_context);
    return w.current_tick;
}

void WriteSampleFileStart(SampleWriterState &w, const std::string &file_name, uint32_t period_us) {
    w.file_name = file_name;
    w.file_position = 0;
    w.file_created = false;
    w.write_failed = false;
    // The block is allocated in full here, with room for its head in front, so that adding samples
    // needs no allocation.
    w.block.assign(kBlockHeadBytes + static_cast<size_t>(kSampleBufferCapacity) * kEntryBytes, 0);
    w.block_entries = 0;
    w.info = SampleInfoRecord{};
    w.info.period_us = period_us;
    w.info.machine = SamplerMachineDescription();
    WriteSampleBytes(w, kSampleHeaderText, kSampleHeaderBytes);
    uint8_t info[kSampleInfoBytes];
    bytes::ByteWriter out(info, sizeof info);
    EncodeSampleInfo(out, w.info);
    // The counts are still zero. This record reserves the place right behind the header text,
    // where RewriteInfo later writes one of the same size.
    WriteSampleBytes(w, info, sizeof info);
    w.current_tick = 0;
}

void WriteSampleMark(SampleWriterState &w, std::string_view name, TargetAddress where, uint16_t thread) {
    name = name.substr(0, std::min(name.size(), kMarkNameLimit));
    // find gives npos when there is no NUL, and min then keeps the whole name. A NUL inside would
    // end the name early for a reader while the length still covered the rest.
    name = name.substr(0, std::min(name.size(), name.find('\0')));
    uint8_t record[17 + kMarkNameLimit];
    bytes::ByteWriter out(record, sizeof record);
    // The 17 fixed bytes are prefix 8, address 6, thread 2 and the closing NUL, so the name "go"
    // makes a record of 19. Samples still waiting in the block are not flushed first, so the tick
    // and not the place in the file gives the order.
    EncodeSamplePrefix(out, {ReadCurrentTick(w), static_cast<uint16_t>(17 + name.size()), kSampleMark});
    EncodeTargetAddress(out, where);
    out.u16(thread);
    out.cstr(name);
    // One write, so that a full disk never leaves a head without its name.
    WriteRecord(w, kSampleMark, out);
}

void WriteSampleCodeLoad(SampleWriterState &w, SampleRecordKind kind, const std::string &path, TargetAddress load) {
    std::string_view name(path);
    // At most 65535 - 19 = 65516 bytes of the path fit; the modification time below is still asked
    // for with the full path.
    name = name.substr(0, std::min(name.size(), kMaxRecord - kCodeLoadFixed));
    std::vector<uint8_t> record(kCodeLoadFixed + name.size());
    bytes::ByteWriter out(record.data(), record.size());
    EncodeSamplePrefix(out, {0, static_cast<uint16_t>(record.size()), kind});
    out.u32(sample_io::ModificationTime(path));
    EncodeTargetAddress(out, load);
    out.cstr(name);
    WriteRecord(w, kind, out);
}

void WriteSampleAddressMap(SampleWriterState &w, TargetAddress mapped, TargetAddress real) {
    uint8_t record[20];
    bytes::ByteWriter out(record, sizeof record);
    // The record names no module: CheckSampleFile gives it to the latest code load, so it has to
    // be written after its own module and before the next.
    EncodeSamplePrefix(out, {0, sizeof record, kSampleAddressMap});
    EncodeTargetAddress(out, mapped);
    EncodeTargetAddress(out, real);
    WriteRecord(w, kSampleAddressMap, out);
}

uint32_t AddSampleEntries(SampleWriterState &w, const uint8_t *entries, uint32_t n, uint32_t first_tick,
                          uint16_t thread) {
    // A block has a single thread number in its head, so samples of another thread need a new one.
    if (w.block_entries != 0 && w.block_thread != thread) FlushSampleBuffers(w);
    // first_tick counts only for an empty block. Entries added later get their ticks from their
    // place in it, so they must follow the earlier ones without a gap.
    if (w.block_entries == 0) w.block_tick = first_tick, w.block_thread = thread;
    uint32_t room = kSampleBufferCapacity - w.block_entries;
    // With room for 3 and n = 5 this takes 3; the caller has to flush and pass the other 2 with
    // first_tick + 3. A full block takes 0.
    uint32_t take = std::min(n, room);
    std::copy_n(entries, static_cast<size_t>(take) * kEntryBytes,
                w.block.begin() + static_cast<std::ptrdiff_t>(kBlockHeadBytes + w.block_entries * kEntryBytes));
    w.block_entries += take;
    return take;
}

void FlushSampleBuffers(SampleWriterState &w) {
    if (w.block_entries == 0) return;
    size_t length = kBlockHeadBytes + static_cast<size_t>(w.block_entries) * kEntryBytes;
    bytes::ByteWriter head(w.block.data(), kBlockHeadBytes);
    // The cast holds as long as 10 + 6 * entries stays within 65535, which limits
    // kSampleBufferCapacity to 10920.
    EncodeSamplePrefix(head, {w.block_tick, static_cast<uint16_t>(length), kSampleSamples});
    head.u16(w.block_thread);
    // A block that does not fit on the disk is dropped; the end reports it.
    if (WriteSampleBytes(w, w.block.data(), length)) CountRecord(w, kSampleSamples, length);
    // The block is emptied after a failed write too, so the ticks of a dropped block appear as a
    // gap before the next one.
    w.block_entries = 0;
}

FinishStatus FinishSampleFile(SampleWriterState &w) {
    // Waiting samples must go out before the end record, because a reader stops there.
    FlushSampleBuffers(w);
    uint8_t end[kSamplePrefixBytes];
    bytes::ByteWriter end_out(end, sizeof end);
    EncodeSamplePrefix(end_out, {0, kSamplePrefixBytes, kSampleEnd});
    // Only the record is counted, not its bytes, which is how CheckSampleFile counts it too.
    ++w.info.records[kSampleEnd];
    if (!WriteSampleBytes(w, end, sizeof end)) return FinishStatus::DiskFull;
    uint8_t trailer[kSampleTrailerBytes];
    bytes::ByteWriter trailer_out(trailer, sizeof trailer);
    EncodeSampleTrailer(trailer_out, SampleFileTrailer{});
    if (!WriteSampleBytes(w, trailer, sizeof trailer)) return FinishStatus::DiskFull;
    // The info record is completed last. After an earlier DiskFull return the file therefore keeps
    // the provisional one with its zero counts.
    w.info.final_tick = ReadCurrentTick(w);
    uint8_t info[kSampleInfoBytes];
    bytes::ByteWriter info_out(info, sizeof info);
    EncodeSampleInfo(info_out, w.info);
    RewriteInfo(w, info, sizeof info);
    // The next write would create a file again, so WriteSampleFileStart has to come before it.
    w.file_position = 0;
    w.file_created = false;
    // Truncated means that the end record and the trailer are in place, but some earlier write or
    // the info rewrite failed.
    return w.write_failed ? FinishStatus::Truncated : FinishStatus::Ok;
}
