/*
 * Loads a sample file from disk into a new SampleFile. Loading checks the trailer at the end of
 * the file, then walks the records from the offset the trailer gives, and each known record kind
 * adds its part, such as samples, marks or images. Order matters: the trailer supplies the version
 * and file size that record readers depend on, and an address map goes to the image of the latest
 * code load. A failure after opening discards the whole object; a success links it, makes it
 * current and prepares it.
 */
#include "pellor/sample_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dig/bytes.h"
#include "pellor/attribution.h"
#include "pellor/executable.h"
#include "pellor/plugin_clients.h"
#include "pellor/prof_error.h"
#include "pellor/prof_heap.h"
#include "pellor/sample_release.h"

SampleFile *g_sample_ring = nullptr;
SampleFile *g_current_sample = nullptr;
std::string g_sample_name;

namespace {

constexpr size_t kInitialBodyBuffer = 92;
constexpr size_t kInfoMachineOffset = 4;
constexpr uint16_t kMinorWithMachine = 2;

bool ReadExactly(std::FILE *f, void *buf, size_t n) { return n == 0 || std::fread(buf, 1, n, f) == n; }

bool SeekTo(std::FILE *f, long position) { return std::fseek(f, position, SEEK_SET) == 0; }

SampleRecordPrefix DecodePrefix(const uint8_t *p) {
    bytes::ByteReader r(p, kSamplePrefixBytes);
    SampleRecordPrefix prefix;
    prefix.tick = r.u32();
    prefix.length = r.u16();
    prefix.kind = r.u16();
    return prefix;
}

std::unique_ptr<ProfImage> PseudoImage(const char *name, uint8_t flags) {
    auto image = std::make_unique<ProfImage>();
    image->name = name;
    image->flags = flags;
    return image;
}

// A thread's node, or null.
ThreadSamples *FindThread(SampleFile &file, uint16_t thread) {
    for (auto &t : file.threads)
        if (t->thread == thread) return t.get();
    return nullptr;
}

// Gives at least one block, even for an empty span: 160 ticks take one, and 4095 take two, the
// second unused until the span grows.
size_t BlocksFor(uint32_t span) { return span / kSlotsPerBlock + 1; }

// Adding blocks leaves the existing ones in place, so pointers to their slots stay valid. The
// blocks are raw heap memory that ThreadSamples does not free itself. Zeroed slots stand for ticks
// without a sample.
void AddBlocks(ThreadSamples &t, size_t wanted) {
    while (t.blocks.size() < wanted)
        t.blocks.push_back(static_cast<SampleBlock *>(ProfAllocZeroed(kSlotsPerBlock * sizeof(SampleBlock))));
}

// The ticks of one run form one sequence over all its threads, one tick per
// sample taken; a tick beyond the file's size in bytes (each sample takes six)
// cannot be one of them, and would only make the blocks cover a range of
// gigabytes.
bool TickRangeFits(const SampleFile &file, uint32_t tick, uint32_t n) {
    // Added in 64 bits because a 32-bit sum would wrap: tick 0xFFFFFFFF with n = 2 would end at 1
    // and pass.
    uint64_t end = static_cast<uint64_t>(tick) + n;
    return end <= file.file_size;
}

// The length counts the body plus the next record's prefix, which is why the readers subtract
// kSamplePrefixBytes to get the body's size. ReadSampleRecords has already refused lengths for
// which that would go below zero.
RecordResult DispatchRecord(SampleFile &file, const SampleRecordPrefix &prefix, const uint8_t *body) {
    uint16_t length = prefix.length;
    switch (prefix.kind) {
    case kSampleInfo: return ReadSampleInfo(file, prefix.tick, body, length);
    case kSampleSamples: return ReadSampleSamples(file, prefix.tick, body, length);
    case kSampleMark: return ReadSampleMark(file, prefix.tick, body, length);
    case kSampleOverlay: return ReadSampleOverlay(file, prefix.tick, body, length);
    case kSampleCodeLoad: return ReadSampleCodeLoad(file, false, body, length);
    case kSampleAddressMap: return ReadSampleAddressMap(file, body, length);
    case kSampleMainCodeLoad: return ReadSampleCodeLoad(file, true, body, length);
    case kSampleRemap: return ReadSampleRemap(file, prefix.tick, body, length);
    default: return RecordResult::Taken;  // kinds without meaning here are passed over by their length
    }
}

}  // namespace

// The machine assumed when the file's minor version is below 2, and so has no machine field, or
// when its description gives architecture 0.
SystemConfig BuiltInMachineDescription() {
    SystemConfig c;
    c.cpu = 3;
    c.fpu = 3;
    c.osMajor = 1;
    c.osMinor = 0;
    c.os = 0;
    c.hugeShift = 12;
    c.arch = 1;
    return c;
}

// On success the file handle stays open in the new object for the later steps, and the caller has
// to close and release them; on failure the output pointer is left alone.
bool OpenSampleFile(SampleFile *&out) {
    std::FILE *f = std::fopen(g_sample_name.c_str(), "rb");
    if (f == nullptr) {
        ProfError(kMsgCannotOpen, g_sample_name.c_str());
        return false;
    }
    auto *file = new SampleFile;
    file->handle = f;
    file->name = g_sample_name;
    // These two must come first and in this order, to match kUnknownEntry and kGatheredEntry.
    file->images.push_back(PseudoImage(kUnknownImageName, kImageUnknown));
    file->images.push_back(PseudoImage(kGatheredImagesName, kImageGathered | kImageUnlisted));
    // An address map met before any code load then has an image to go to, the unknown one.
    file->current_image_loading = file->images[0].get();
    out = file;
    return true;
}

bool ReadSampleTrailer(SampleFile &file) {
    std::FILE *f = file.handle;
    uint8_t raw[kSampleTrailerBytes];
    // The -1 lets a failed seek or ftell fall into the same size check as a file too small for a
    // trailer.
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < static_cast<long>(kSampleTrailerBytes) || !SeekTo(f, size - static_cast<long>(kSampleTrailerBytes)) ||
        !ReadExactly(f, raw, sizeof raw)) {
        ProfError(kMsgAccessError, file.name.c_str());
        return false;
    }
    file.file_size = static_cast<uint64_t>(size);
    bytes::ByteReader r(raw, sizeof raw);
    file.trailer.signature = r.u16();
    file.trailer.major = r.u8();
    file.trailer.minor = r.u8();
    file.trailer.first_record = r.u32();
    if (file.trailer.signature != kSampleSignature) {
        ProfError(kMsgNotSampleFile, file.name.c_str());
        return false;
    }
    if (file.trailer.major != kSampleMajor || file.trailer.minor > kSampleMinorMax) {
        ProfError(kMsgIncompatible, file.name.c_str());
        return false;
    }
    if (file.trailer.first_record > file.file_size || !SeekTo(f, static_cast<long>(file.trailer.first_record))) {
        ProfError(kMsgAccessError, file.name.c_str());
        return false;
    }
    return true;
}

bool ReadSampleRecords(SampleFile &file) {
    std::FILE *f = file.handle;
    uint8_t head[kSamplePrefixBytes];
    if (!SeekTo(f, static_cast<long>(file.trailer.first_record)) || !ReadExactly(f, head, sizeof head)) {
        ProfError(kMsgAccessError, file.name.c_str());
        return false;
    }
    std::vector<uint8_t> buffer(kInitialBodyBuffer);
    // Only the first prefix is read alone; each later one is the tail of the read before it. A
    // record of length 40 gives 32 body bytes and then the 8 bytes of the next prefix. The end
    // record is recognised by its kind alone, so its length is not checked.
    SampleRecordPrefix prefix = DecodePrefix(head);
    while (prefix.kind != kSampleEnd) {
        // A record shorter than its own prefix would never move the walk on.
        if (prefix.length < kSamplePrefixBytes) {
            ProfError(kMsgAccessError, file.name.c_str());
            return false;
        }
        if (buffer.size() < prefix.length) buffer.resize(prefix.length);
        // The body and the next record's prefix in one read.
        if (!ReadExactly(f, buffer.data(), prefix.length)) {
            ProfError(kMsgAccessError, file.name.c_str());
            return false;
        }
        RecordResult result = DispatchRecord(file, prefix, buffer.data());
        if (result != RecordResult::Taken) {
            ProfError(result == RecordResult::Short ? kMsgAccessError : kMsgNotSampleFile, file.name.c_str());
            return false;
        }
        // The right side still needs the old length to find the tail, so the prefix is replaced
        // only once the new one is decoded.
        prefix = DecodePrefix(buffer.data() + prefix.length - kSamplePrefixBytes);
    }
    return true;
}

RecordResult ReadSampleInfo(SampleFile &file, uint32_t, const uint8_t *body, uint16_t length) {
    bytes::ByteReader r(body, length - kSamplePrefixBytes);
    file.period_us = r.u32();
    if (!r.ok()) return RecordResult::Short;
    SystemConfig c = BuiltInMachineDescription();
    if (file.trailer.minor >= kMinorWithMachine) {
        bytes::ByteReader m = r.at(kInfoMachineOffset, kSystemConfigBytes);
        SystemConfig given;
        given.read(m);
        if (!m.ok()) return RecordResult::Short;
        if (given.arch != 0) c = given;
    }
    file.machine = c;
    SelectMachineArchitecture(file.machine.arch, file);
    return RecordResult::Taken;
}

RecordResult ReadSampleSamples(SampleFile &file, uint32_t tick, const uint8_t *body, uint16_t length) {
    bytes::ByteReader r(body, length - kSamplePrefixBytes);
    uint16_t thread = r.u16();
    if (!r.ok()) return RecordResult::Short;
    // Whole entries only: at six bytes each, 20 bytes left give 3 samples and the last 2 bytes are
    // ignored.
    uint32_t n = static_cast<uint32_t>(r.left() / kSampleEntryBytes);
    if (!TickRangeFits(file, tick, n)) return RecordResult::Invalid;
    ThreadSamples *t = FindThread(file, thread);
    if (t == nullptr) {
        auto node = std::make_unique<ThreadSamples>();
        node->thread = thread;
        node->start = tick;
        node->end = tick + n;
        AddBlocks(*node, BlocksFor(n));
        t = node.get();
        file.threads.push_back(std::move(node));
    } else {
        // The sampler writes a thread's blocks in tick order; an earlier
        // tick would land before the thread's first slot.
        if (tick < t->start) return RecordResult::Invalid;
        // The end only moves forward. With ticks 100 to 199 stored, 10 samples at tick 250 move
        // the end from 200 to 260, and the slots of ticks 200 to 249 stay zeroed. A range inside
        // the stored one overwrites its slots without changing the end.
        if (tick + n > t->end) {
            AddBlocks(*t, BlocksFor(tick + n - t->start));
            t->end = tick + n;
        }
    }
    file.total_samples += n;
    for (uint32_t i = 0; i < n; ++i) {
        TargetAddress a = DecodeTargetAddress(r);
        SampleSlot(*t, tick + i) = AddrFromTarget(a);
    }
    return RecordResult::Taken;
}

RecordResult ReadSampleMark(SampleFile &file, uint32_t tick, const uint8_t *body, uint16_t length) {
    bytes::ByteReader r(body, length - kSamplePrefixBytes);
    SampleMark mark;
    mark.tick = tick;
    mark.where = DecodeTargetAddress(r);
    mark.thread = r.u16();
    mark.name = std::string(r.cstr());
    // One check after the last field covers all the reads, and nothing is stored from a short
    // body.
    if (!r.ok()) return RecordResult::Short;
    file.marks.push_back(std::move(mark));
    return RecordResult::Taken;
}

RecordResult ReadSampleOverlay(SampleFile &file, uint32_t tick, const uint8_t *body, uint16_t length) {
    bytes::ByteReader r(body, length - kSamplePrefixBytes);
    OverlayLoad load;
    load.tick = tick;
    uint16_t section = r.u16();
    load.section = section & kSectionNumberMask;
    load.flags = (section & kSectionFormBit) ? kOverlayReturn : 0;
    load.requester = DecodeTargetAddress(r);
    if (!r.ok()) return RecordResult::Short;
    file.overlay_loads.push_back(load);
    return RecordResult::Taken;
}

RecordResult ReadSampleCodeLoad(SampleFile &file, bool main, const uint8_t *body, uint16_t length) {
    bytes::ByteReader r(body, length - kSamplePrefixBytes);
    auto image = std::make_unique<ProfImage>();
    image->time_stamp = r.u32();
    image->load = DecodeTargetAddress(r);
    image->name = std::string(r.cstr());
    if (!r.ok()) return RecordResult::Short;
    if (main) image->flags |= kImageMain;
    // Taken before the move; the image itself stays put on the heap, so the pointer holds. Address
    // maps that follow go to this image until the next code load.
    file.current_image_loading = image.get();
    file.images.push_back(std::move(image));
    return RecordResult::Taken;
}

RecordResult ReadSampleAddressMap(SampleFile &file, const uint8_t *body, uint16_t length) {
    bytes::ByteReader r(body, length - kSamplePrefixBytes);
    // Pairs take 12 bytes and a remainder is ignored, so 30 bytes give 2 entries. The record holds
    // no length, so each entry keeps the default kAddressMapLength.
    size_t k = r.left() / kAddressMapPairBytes;
    std::vector<AddressMapEntry> &maps = file.current_image_loading->maps;
    maps.reserve(maps.size() + k);
    for (size_t i = 0; i < k; ++i) {
        AddressMapEntry e;
        e.mapped = DecodeTargetAddress(r);
        e.real = DecodeTargetAddress(r);
        maps.push_back(e);
    }
    return RecordResult::Taken;
}

RecordResult ReadSampleRemap(SampleFile &file, uint32_t tick, const uint8_t *body, uint16_t length) {
    bytes::ByteReader r(body, length - kSamplePrefixBytes);
    size_t k = r.left() / kRemapEntryBytes;
    for (size_t i = 0; i < k; ++i) {
        SectionRemap remap;
        remap.tick = tick;
        remap.section = r.u16();
        remap.segment = r.u16();
        file.remaps.push_back(remap);
    }
    return RecordResult::Taken;
}

bool LoadSampleFile() {
    SampleFile *file = nullptr;
    if (!OpenSampleFile(file)) return false;
    // The chain stops at the first failure. Overlay tables come last because the images they
    // belong to are known only after the records.
    bool ok = ReadSampleTrailer(*file) && ReadSampleRecords(*file) && ReadOverlayTables(*file);
    std::fclose(file->handle);
    file->handle = nullptr;
    if (!ok) {
        // The file is not linked yet at this point, and g_sample_name still holds the name that
        // failed to load.
        ReleaseSampleFile(file);
        return false;
    }
    LinkSampleFile(file);
    g_current_sample = file;
    g_sample_name.clear();
    PrepareSampleFile(*file);
    return true;
}
