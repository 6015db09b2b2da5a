// Images: finding the CodeView block (PE debug directory, else the trailer),
// loading the subsection directory and the segment map, relocating
// segments, and the demand-paged cache every other part reads through.
#include <algorithm>
#include <new>

#include "dipplugins/nebbin/internal.h"

namespace nebbin {

namespace {

// Loading first finds the block's start and size in the file, then builds an image from its
// directory, segment map and type table, and gives the caller the image's one-based number only
// when all of that has succeeded. The directory is read straight from the file; later reads go
// through MapRange, which keeps runs of consecutive pages in memory and returns pointers into
// them. Such a pointer lasts only until its run is released, which a later mapping of the same
// image, MoreMem or unloading can do, so callers copy what they need or map again. MapInfo
// rewrites the segment descriptors in place, and address mapping uses whatever they hold at the
// time.
constexpr uint16_t kMzSignature = 0x5A4D;
constexpr uint32_t kMzHeaderRead = 28, kNewHeaderPointer = 0x3C;
constexpr uint32_t kPeHeaderRead = 248, kFileHeader = 4, kOptionalHeader = 24;
constexpr uint32_t kSectionCountAt = kFileHeader + 2, kOptionalSizeAt = kFileHeader + 16;
// The debug directory's entry lies 0x90 bytes into the 32-bit optional header, so 24 + 144 = 168
// bytes from the PE signature and well within the 248 bytes read.
constexpr uint32_t kSectionAlignmentAt = kOptionalHeader + 32, kDebugDirectoryAt = kOptionalHeader + 0x90;
constexpr uint32_t kSectionHeaderSize = 40, kDebugEntrySize = 28;
constexpr uint32_t kDebugTypeCodeView = 2;
constexpr uint32_t kStartSignatureRead = 4;

// Results of locating: found, no CodeView, or an error status.
constexpr uint16_t kFound = 0, kNone = 1;

// Access to the file while no page cache exists yet. Unlike MapRange, which accepts a short read,
// Read fails unless every byte asked for arrives.
struct FileIo {
    const Host &host;
    uint16_t file;
    // Seeks from the start; false when the position is not the one asked.
    bool Seek(int64_t at) const { return at >= 0 && host.seek(host.ctx, file, at, 0) == at; }
    bool Read(void *buf, uint32_t n) const { return host.read(host.ctx, file, buf, n) == n; }
};

// The PE path: kFound with the block's place, kNone when the file is no PE
// file with a CodeView debug entry, else an error status.
uint16_t LocatePe(const FileIo &io, uint32_t *start, uint32_t *size) {
    uint8_t mz[kMzHeaderRead];
    if (!io.Seek(0)) return kFileSeekFailed;
    if (!io.Read(mz, sizeof mz)) return kFileReadFailed;
    if (get16(mz) != kMzSignature) return kNone;
    uint8_t at[4];
    if (!io.Seek(kNewHeaderPointer)) return kFileSeekFailed;
    if (!io.Read(at, 4)) return kFileReadFailed;
    uint32_t pe = get32(at);
    uint8_t h[kPeHeaderRead];
    if (!io.Seek(pe)) return kFileSeekFailed;
    if (!io.Read(h, sizeof h)) return kFileReadFailed;
    if (std::memcmp(h, "PE\0\0", 4) != 0) return kNone;
    uint32_t debug = get32(h + kDebugDirectoryAt);
    uint32_t align = get32(h + kSectionAlignmentAt);
    if (debug == 0) return kNone;
    // The section is recognised by its start address, so the directory's address is rounded down
    // to the section alignment first: 0x5010 with an alignment of 0x1000 gives 0x5000. An
    // alignment of zero would divide by zero, so the address is then taken as it is.
    uint32_t truncated = align ? debug / align * align : debug;
    uint16_t sections = get16(h + kSectionCountAt);
    // The section headers follow the optional header, whose size the file states: with the PE
    // header at 0x80 and an optional header of 0xE0 bytes they start at 0x80 + 0x18 + 0xE0 =
    // 0x178. The sum is kept in 64 bits so that a large header position cannot wrap.
    int64_t table = static_cast<int64_t>(pe) + kOptionalHeader + get16(h + kOptionalSizeAt);
    for (uint16_t i = 0; i < sections; ++i) {
        uint8_t s[kSectionHeaderSize];
        if (!io.Seek(table + static_cast<int64_t>(i) * kSectionHeaderSize)) return kFileSeekFailed;
        if (!io.Read(s, sizeof s)) return kFileReadFailed;
        uint32_t virtual_address = get32(s + 12), raw = get32(s + 20);
        if (virtual_address != truncated) continue;
        uint8_t e[kDebugEntrySize];
        // Turns the directory's address into a file position: raw data at 0x2400 and a directory
        // 0x10 bytes into the section give 0x2410.
        if (!io.Seek(static_cast<int64_t>(raw) + (debug - virtual_address))) return kFileSeekFailed;
        if (!io.Read(e, sizeof e)) return kFileReadFailed;
        // The first debug entry alone decides; one of another type yields kNone, which sends
        // Locate on to the trailer.
        if (get32(e + 12) != kDebugTypeCodeView) return kNone;
        *size = get32(e + 16);
        *start = get32(e + 24);
        return kFound;
    }
    return kNone;
}

// Reads the last eight bytes of the file: the signature and the distance from the file's end back
// to the block. With a file of 10000 bytes and a distance of 3000, the block starts at 7000 and
// has 2992 bytes, the trailer not counted.
uint16_t LocateTrailer(const FileIo &io, uint32_t *start, uint32_t *size) {
    int64_t end = io.host.seek(io.host.ctx, io.file, 0, 2);
    if (end < static_cast<int64_t>(cv::kTrailerSize) || !io.Seek(end - cv::kTrailerSize)) return kFileSeekFailed;
    uint8_t t[cv::kTrailerSize];
    if (!io.Read(t, sizeof t)) return kFileReadFailed;
    if (std::memcmp(t, cv::kSignature, 4) != 0) return kNone;
    uint32_t d = get32(t + 4);
    if (d > end) return kFileSeekFailed;
    // The block must have at least eight bytes in front of the trailer, enough for its own
    // signature and the directory offset that ReadDirectory takes from byte 4.
    if (d < cv::kTrailerSize + 8) return kInvalidInfo;
    *start = static_cast<uint32_t>(end - d);
    *size = d - cv::kTrailerSize;
    return kFound;
}

uint16_t Locate(const FileIo &io, uint32_t *start, uint32_t *size) {
    uint16_t r = LocatePe(io, start, size);
    // The trailer is tried only when the PE path found nothing; a seek or read error ends the
    // search. Whichever path succeeds, the block must itself begin with the signature, or the
    // result is still kNone.
    if (r == kNone) r = LocateTrailer(io, start, size);
    if (r != kFound) return r;
    uint8_t sig[kStartSignatureRead];
    if (!io.Seek(*start)) return kFileSeekFailed;
    if (!io.Read(sig, sizeof sig)) return kFileReadFailed;
    return std::memcmp(sig, cv::kSignature, 4) == 0 ? kFound : kNone;
}

uint16_t ReadDirectory(const FileIo &io, Image &im) {
    uint8_t at[4];
    if (!io.Seek(static_cast<int64_t>(im.block_start) + 4)) return kFileSeekFailed;
    if (!io.Read(at, 4)) return kFileReadFailed;
    uint32_t dir = get32(at);
    // The directory's offset counts from the block's start, not the file's, as do the subsection
    // offsets handed to MapRange.
    if (dir >= im.block_size) return kInvalidInfo;
    uint8_t h[cv::kDirHeaderSize];
    if (!io.Seek(static_cast<int64_t>(im.block_start) + dir)) return kFileSeekFailed;
    if (!io.Read(h, sizeof h)) return kFileReadFailed;
    // Both sizes must be the expected ones, because the entries are read right after the header
    // without another seek and are split at a fixed 12 bytes.
    if (get16(h) != cv::kDirHeaderSize || get16(h + 2) != cv::kDirEntrySize) return kInvalidInfo;
    uint16_t count = static_cast<uint16_t>(get32(h + 4));
    if (count == 0) return kInvalidInfo;
    std::vector<uint8_t> raw(static_cast<size_t>(count) * cv::kDirEntrySize);
    if (!io.Read(raw.data(), static_cast<uint32_t>(raw.size()))) return kFileReadFailed;
    im.directory.resize(count);
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t *e = raw.data() + static_cast<size_t>(i) * cv::kDirEntrySize;
        im.directory[i] = {get16(e), get16(e + 2), get32(e + 4), get32(e + 8)};
    }
    return kOk;
}

} // namespace

Reader::Reader(const Host &host) : impl_(new Impl(host)) {}
Reader::~Reader() = default;

// Numbers count from 1, so the zeroed part that a failed LoadInfo leaves behind names no image.
// The number of an unloaded image gives null until a later load takes the slot again.
Image *Reader::Impl::ImageOf(const uint8_t *part) {
    uint32_t n = get32(part);
    if (n == 0 || n > images.size() || !images[n - 1].used) return nullptr;
    return &images[n - 1];
}

const SubsectionEntry *Reader::Impl::FindSubsection(const Image &im, uint16_t kind, uint16_t module) const {
    for (const SubsectionEntry &e : im.directory)
        if (e.kind == kind && e.module == module) return &e;
    return nullptr;
}

// Segments count from 1; a number the segment map does not have is taken as data.
bool Reader::Impl::SegmentIsData(const Image &im, uint16_t segment) const {
    if (segment == 0 || segment > im.segments.size()) return true;
    return (im.segments[segment - 1].flags & cv::kSegExecutable) == 0;
}

// Adds the segment's base to the offset and marks the section as an image segment by setting the
// top bit over the overlay number: overlay 3 becomes 0x8003. An unknown segment passes through
// unchanged, with section 0. After MapInfo the frame and base are those the host supplied.
Address Reader::Impl::MapSegmentAddress(const Image &im, uint32_t offset, uint16_t segment) const {
    Address a{};
    a.offset = offset;
    a.segment = segment;
    if (segment == 0 || segment > im.segments.size()) return a;
    const SegmentDescriptor &d = im.segments[segment - 1];
    a.segment = d.frame;
    a.offset = offset + d.offset;
    a.section = static_cast<uint16_t>((d.overlay & 0x7FFF) | 0x8000);
    return a;
}

// Clears the slots that still refer to the run before deleting it, so no slot is left pointing at
// freed memory. Slots already handed to a newer run are left alone, which MapRange relies on when
// it replaces overlapping runs.
void Reader::Impl::ReleaseRun(Image &im, PageRun *run) {
    uint32_t pages = run->length / kPageSize;
    for (uint32_t k = 0; k < pages; ++k) {
        uint32_t page = run->first + k;
        DirectoryBlock *b = im.pages[page / kPagesPerRegion].get();
        if (b && (*b)[page % kPagesPerRegion].run == run) (*b)[page % kPagesPerRegion] = PageSlot{};
    }
    delete run;
}

const uint8_t *Reader::Impl::MapRange(Image &im, uint32_t offset, uint32_t length) {
    uint32_t within = offset % kPageSize;
    // The bytes needed are counted from the start of the first page, in 64 bits so that a huge
    // length cannot wrap past the checks below.
    uint64_t needed = static_cast<uint64_t>(length) + within;
    // Requests lie inside the block (a little slack for fixed-size reads)
    // and span at most a run's worth of pages.
    if (offset >= im.block_size || static_cast<uint64_t>(offset) + length > uint64_t{im.block_size} + kTailSlack ||
        needed > kMaxRunPages * kPageSize) {
        Status(kInvalidInfo);
        return nullptr;
    }
    uint32_t page = offset / kPageSize;
    uint32_t pages = static_cast<uint32_t>((needed + kPageSize - 1) / kPageSize);
    if (page + pages > im.pages.size() * kPagesPerRegion) {
        Status(kInvalidInfo);
        return nullptr;
    }
    // The blocks of slots are created on first use, so regions never read cost only an empty
    // pointer.
    auto slot = [&](uint32_t p) -> PageSlot & {
        auto &b = im.pages[p / kPagesPerRegion];
        if (!b) b.reset(new DirectoryBlock{});
        return (*b)[p % kPagesPerRegion];
    };
    PageSlot &first = slot(page);
    PageRun *run = first.run;
    uint32_t in_run = first.offset;
    // A run serves a request only if it reaches to the request's end. With pages 4 to 6 in one
    // run, two pages from page 5 are served from it; three pages from page 5 are not, so the run
    // is dropped and pages 5 to 7 are read as a new one. Page 4 is then read again when next asked
    // for.
    if (run && run->length - in_run < needed) {
        ReleaseRun(im, run);
        run = nullptr;
    }
    if (!run) {
        // Held by the unique_ptr until the seek has succeeded, so a failure frees it and no slot
        // refers to it. From then on the slots hold the run and ReleaseRun deletes it.
        std::unique_ptr<PageRun> fresh(new PageRun);
        fresh->length = pages * kPageSize;
        fresh->first = page;
        fresh->data.assign(fresh->length + 1, 0);
        int64_t at = static_cast<int64_t>(im.block_start) + static_cast<int64_t>(page) * kPageSize;
        if (host.seek(host.ctx, im.file, at, 0) != at) {
            Status(kFileSeekFailed);
            return nullptr;
        }
        // A short read (the end of the file) leaves zeros behind.
        host.read(host.ctx, im.file, fresh->data.data(), fresh->length);
        run = fresh.release();
        for (uint32_t k = 0; k < pages; ++k) {
            PageSlot &s = slot(page + k);
            // A later page may belong to an older run. That run is released whole, so a page is
            // never in two runs and each run keeps its first slot at offset 0, by which FreeImage
            // and MoreMem find it.
            if (s.run) ReleaseRun(im, s.run);
            s = PageSlot{run, k * kPageSize};
        }
        in_run = 0;
    }
    // When the counter wraps to zero, old stamps would look newer than fresh ones, so all are set
    // to 0 and counting resumes at 1; the run in use now is then the newest.
    if (++use_counter == 0) {
        for (Image &other : images)
            for (auto &b : other.pages)
                if (b)
                    for (PageSlot &s : *b)
                        if (s.run) s.run->stamp = 0;
        use_counter = 1;
    }
    run->stamp = use_counter;
    return run->data.data() + in_run + within;
}

bool Reader::Impl::MapRecord(Image &im, uint32_t offset, Record *out, uint32_t least) {
    // The length word must be read before the whole record can be mapped. The second mapping may
    // release the run behind the first pointer, so the size is copied out and the pointer
    // replaced.
    const uint8_t *p = MapRange(im, offset, 4);
    if (!p) return false;
    // The length word does not count itself: a value of 10 means 12 bytes. Less than 4 in all
    // leaves no room for the kind word and is refused.
    uint32_t size = static_cast<uint32_t>(get16(p)) + 2;
    if (size < 4) {
        Status(kInvalidInfo);
        return false;
    }
    // A caller may ask for more bytes than the record has, but the reported size remains the
    // record's own, so that bounds checks still hold.
    p = MapRange(im, offset, std::max(size, least));
    if (!p) return false;
    out->p = p;
    out->size = size;
    return true;
}

void Reader::Impl::FreeImage(Image &im) {
    for (size_t r = im.pages.size(); r-- > 0;) {
        if (!im.pages[r]) continue;
        for (size_t s = kPagesPerRegion; s-- > 0;) {
            PageSlot &slot = (*im.pages[r])[s];
            // Only the slot at offset 0 releases its run, so each run is deleted once.
            if (slot.run && slot.offset == 0) ReleaseRun(im, slot.run);
        }
    }
    im = Image{};
}

uint16_t Reader::LoadInfo(uint16_t file, uint8_t *image_part) {
    std::memset(image_part, 0, kImagePartSize);
    Impl &m = *impl_;
    FileIo io{m.host, file};
    uint32_t start = 0, size = 0;
    uint16_t r = Locate(io, &start, &size);
    if (r != kFound) return r;
    size_t number = 0;
    while (number < m.images.size() && m.images[number].used) ++number;
    if (number == m.images.size()) m.images.emplace_back();
    Image &im = m.images[number];
    im = Image{};
    im.used = true;
    im.file = file;
    im.block_start = start;
    im.block_size = size;
    im.pages.resize((static_cast<size_t>(size) + kTailSlack + kRegionSize - 1) / kRegionSize + 1);
    // Gives up the cached pages and empties the slot for reuse. The caller's part is still zero at
    // this point, and the file is left open.
    auto fail = [&](uint16_t st, bool report = true) {
        if (report) m.Status(st);
        m.FreeImage(im);
        return st;
    };
    r = ReadDirectory(io, im);
    if (r != kOk) return fail(r);
    const SubsectionEntry *map = m.FindSubsection(im, cv::kSstSegMap, cv::kNoModule);
    if (!map || map->size < cv::kSegMapHeaderSize) return fail(kInvalidInfo);
    const uint8_t *head = m.MapRange(im, map->offset, cv::kSegMapHeaderSize);
    if (!head) return fail(kErr | 1);
    uint16_t count = get16(head + 2);
    // The stated count is checked against the subsection's size before any descriptor is read.
    if (cv::kSegMapHeaderSize + uint64_t{count} * cv::kSegDescSize > map->size) return fail(kInvalidInfo);
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t *d = m.MapRange(im, map->offset + cv::kSegMapHeaderSize + i * cv::kSegDescSize, cv::kSegDescSize);
        if (!d) return fail(kErr | 1);
        im.segments.push_back({get16(d), get16(d + 2), get16(d + 4), get16(d + 6), get32(d + 12), get32(d + 16)});
    }
    if (const SubsectionEntry *t = m.FindSubsection(im, cv::kSstGlobalTypes, cv::kNoModule)) {
        const uint8_t *h = t->size >= 8 ? m.MapRange(im, t->offset, 8) : nullptr;
        if (!h) return fail(kErr | 1, false);
        im.type_count = get32(h + 4);
        if (uint64_t{im.type_count} * 4 + 8 > t->size) return fail(kInvalidInfo);
        // Type records follow an offset table of four bytes per type: for a subsection at 1000
        // with 3 types, the first record is at 1000 + 8 + 12 = 1020. An image without this
        // subsection still loads.
        im.first_type = t->offset + 8 + 4 * im.type_count;
    }
    for (const SubsectionEntry &e : im.directory) {
        if (e.kind != cv::kSstModule) continue;
        const uint8_t *c = nullptr;
        if (!m.CompileRecord(im, e.module, &c) || !c) continue;
        // The first module with a readable compile record sets the family for the whole image, by
        // the high half of its machine byte: 0x03 gives 0 and so family 1. A value other than 0 or
        // 3 there fails the load.
        uint8_t machine = c[4] >> 4;
        if (machine == 0) im.family = 1;
        else if (machine == 3) im.family = 2;
        else return fail(kInvalidInfo);
        break;
    }
    bytes::put32(image_part, static_cast<uint32_t>(number + 1));
    return kOk;
}

// Lets the host replace each segment's file address with its run-time one. The results overwrite
// the descriptors, so a second call hands the host the already mapped addresses.
uint16_t Reader::MapInfo(const uint8_t *image_part, void *client) {
    Image *im = impl_->ImageOf(image_part);
    if (!im) return kErr | 1;
    for (SegmentDescriptor &d : im->segments) {
        Address a{};
        a.offset = d.offset;
        a.segment = d.frame;
        if (impl_->host.map_addr) impl_->host.map_addr(impl_->host.ctx, &a, client);
        d.frame = a.segment;
        d.offset = a.offset;
    }
    return kOk;
}

void Reader::UnloadInfo(const uint8_t *image_part) {
    Image *im = impl_->ImageOf(image_part);
    if (!im) return;
    // The file number is copied first, because FreeImage resets the image.
    uint16_t file = im->file;
    impl_->FreeImage(*im);
    if (impl_->host.close) impl_->host.close(impl_->host.ctx, file);
}

// Frees the least recently used run among all images, returning 0 when one was freed and 1 when
// there was none to give up. Pointers MapRange returned into that run are invalid afterwards.
int Reader::MoreMem() {
    Impl &m = *impl_;
    Image *best_image = nullptr;
    PageRun *best = nullptr;
    for (Image &im : m.images) {
        for (size_t r = im.pages.size(); r-- > 0;) {
            if (!im.pages[r]) continue;
            for (size_t s = kPagesPerRegion; s-- > 0;) {
                const PageSlot &slot = (*im.pages[r])[s];
                if (!slot.run || slot.offset != 0 || slot.run->stamp == 0xFFFF) continue;
                if (!best || slot.run->stamp < best->stamp) {
                    best = slot.run;
                    best_image = &im;
                }
            }
        }
    }
    if (!best) return 1;
    m.ReleaseRun(*best_image, best);
    return 0;
}

} // namespace nebbin
