// Modules (names, languages, the module of an address, defaults) and source
// lines (files, cues, stepping, line and address searches).
#include "dipplugins/nebbin/internal.h"

namespace nebbin {

namespace {

constexpr char kGlobalName[] = "__global";
// The word at offset 0 of the subsection is the file count. Each file offset counts from the start
// of the subsection, so readers add s->offset.
constexpr uint32_t kSrcHeaderFiles = 4;    // offsets of file records from here
// A file record is a block count, then from byte 4 one 4-byte block offset per block, then an
// 8-byte start/end range per block, then the length-prefixed name.
constexpr uint32_t kFileBlocks = 4;         // offsets of line blocks from here
// After the segment and pair count come all the 4-byte code offsets, then all the 2-byte line
// numbers. With 3 pairs, offsets fill bytes 4 to 15 and line numbers start at 16.
constexpr uint32_t kLineBlockOffsets = 4;   // code offsets from here
// Returned by CueAdjust when a step ran past either end of the file's block list and went on from
// the other end.
constexpr uint16_t kWrapped = 0x0F;
constexpr uint32_t kMaxLine = 0xFFFF;

} // namespace

// The file and block fields hold image offsets with the subsection offset already added, so a cue
// can be read back without finding its subsection again. GetCue must use the same byte positions.
void PutCue(const NbCue &c, uint8_t *part) {
    bytes::put32(part, c.file);
    bytes::put32(part + 4, c.block);
    bytes::put16(part + 8, c.index);
    bytes::put16(part + 10, c.module);
}
NbCue GetCue(const uint8_t *part) { return {get32(part), get32(part + 4), get16(part + 8), get16(part + 10)}; }

// Returns false only when a record can't be mapped. True with a null *out means the module has no
// compile record, so callers must test both. They read the record up to byte 7.
bool Reader::Impl::CompileRecord(Image &im, uint16_t module, const uint8_t **out) {
    *out = nullptr;
    const SubsectionEntry *s = FindSubsection(im, cv::kSstAlignSym, module);
    if (!s) return true;
    for (uint32_t at = 4; at + 4 <= s->size;) {
        Record r;
        if (!MapRecord(im, s->offset + at, &r, 8)) return false;
        if (r.kind() == cv::kSCompile) {
            *out = r.p;
            return true;
        }
        at += r.size;
    }
    return true;
}

// The host's comparison wins when it is supplied, with 0 meaning the same space; otherwise equal
// segments decide.
bool Reader::Impl::SameSpace(Address a, Address b) const {
    if (host.compare_addr_space) return host.compare_addr_space(host.ctx, a, b) == 0;
    return a.segment == b.segment;
}

// Modules come in directory order and the global module last. A nonzero result from the callback
// stops the walk and is returned as is; 2 is also the result when the image can't be resolved.
int Reader::WalkModules(const uint8_t *image, ModWalk walk, void *data) {
    Image *im = impl_->ImageOf(image);
    if (!im) return 2;
    for (const SubsectionEntry &e : im->directory) {
        if (e.kind != cv::kSstModule) continue;
        if (int r = walk(data, e.module)) return r;
    }
    return walk(data, kGlobalModule);
}

uint16_t Reader::ModName(const uint8_t *image, uint16_t module, char *buf, uint16_t size) {
    // The global module is answered before the image is looked up, so its name is available even
    // when the image isn't.
    if (module == kGlobalModule)
        return CopyName(reinterpret_cast<const uint8_t *>(kGlobalName), sizeof kGlobalName - 1, buf, size);
    Image *im = impl_->ImageOf(image);
    const SubsectionEntry *s = im ? impl_->FindSubsection(*im, cv::kSstModule, module) : nullptr;
    const uint8_t *h = s && s->size >= cv::kModuleHeaderSize ? impl_->MapRange(*im, s->offset, cv::kModuleHeaderSize)
                                                              : nullptr;
    if (!h) return CopyName(nullptr, 0, buf, size);
    // The name follows the header and the segment array, whose entry count is the word at byte 4.
    // Its length byte is mapped first, because only then is the size of the full mapping known.
    uint32_t at = cv::kModuleHeaderSize + cv::kModuleSegmentSize * get16(h + 4);
    const uint8_t *n = at < s->size ? impl_->MapRange(*im, s->offset + at, 1) : nullptr;
    if (!n || at + 1 + n[0] > s->size) return CopyName(nullptr, 0, buf, size);
    uint8_t length = n[0];
    n = impl_->MapRange(*im, s->offset + at, 1u + length);
    if (!n) return CopyName(nullptr, 0, buf, size);
    const uint8_t *name = n + 1;
    // Keeps the base name without directory or extension: "src/main.c" gives "main".
    size_t from = 0, to = length;
    for (size_t i = 0; i < length; ++i)
        if (name[i] == '\\' || name[i] == '/' || name[i] == ':') from = i + 1;
    // The backward search stops at the base name's start, so a dot in a directory name is ignored
    // and only the last dot cuts: "a.b.c" gives "a.b", and ".c" gives an empty name.
    for (size_t i = length; i-- > from;)
        if (name[i] == '.') {
            to = i;
            break;
        }
    return CopyName(name + from, to - from, buf, size);
}

const char *Reader::ModSrcLang(const uint8_t *image, uint16_t module) {
    Image *im = impl_->ImageOf(image);
    const uint8_t *c = nullptr;
    // The result can be ignored because CompileRecord clears c first; a failure and a missing
    // record both fall back to C.
    if (im && module != kGlobalModule) impl_->CompileRecord(*im, module, &c);
    uint8_t language = c ? c[5] : cv::kLanguageC;
    if (language == cv::kLanguageCpp) return "cpp";
    if (language == cv::kLanguageFortran) return "fortran";
    return "c";
}

// Returns 0 when the module has a nonempty subsection of the requested kind and 1 otherwise. The
// contents aren't examined.
uint16_t Reader::ModInfo(const uint8_t *image, uint16_t module, uint8_t kind) {
    constexpr uint8_t kLines = 2, kSymbols = 3;
    Image *im = impl_->ImageOf(image);
    if (!im || (kind != kLines && kind != kSymbols)) return 1;
    const SubsectionEntry *s =
        impl_->FindSubsection(*im, kind == kLines ? cv::kSstSrcModule : cv::kSstAlignSym, module);
    return s && s->size ? 0 : 1;
}

// First finds the segment holding the address, then the module that owns it. An address in a known
// segment that no module claims belongs to the global module, still with kBelow. On kNotFound,
// *module is left untouched.
uint8_t Reader::Impl::AddrMod(Image &im, Address a, uint16_t *module) {
    const SegmentDescriptor *found = nullptr;
    for (const SegmentDescriptor &d : im.segments) {
        // The start is tested first so that the subtraction can't wrap. The range is half open:
        // offset 0x100 with length 0x20 takes 0x11F but not 0x120. The mask drops the section's
        // top bit before it is compared as an overlay number.
        if (d.overlay == (a.section & 0x7FFF) && d.frame == a.segment && d.offset <= a.offset &&
            a.offset - d.offset < d.length) {
            found = &d;
            break;
        }
    }
    if (!found) return kNotFound;
    uint16_t result = kGlobalModule;
    // Module ownership is searched for executable segments only, so data addresses keep
    // kGlobalModule.
    if (found->flags & cv::kSegExecutable) {
        for (const SubsectionEntry &e : im.directory) {
            if (e.kind != cv::kSstModule || e.size < cv::kModuleHeaderSize) continue;
            const uint8_t *h = MapRange(im, e.offset, cv::kModuleHeaderSize);
            if (!h || get16(h) != (a.section & 0x7FFF)) continue;
            uint16_t count = get16(h + 4);
            // The 64-bit product can't overflow. A module whose segment array would run past its
            // subsection is skipped, and the search goes on.
            if (cv::kModuleHeaderSize + uint64_t{count} * cv::kModuleSegmentSize > e.size) continue;
            bool hit = false;
            for (uint16_t i = 0; i < count && !hit; ++i) {
                const uint8_t *s = MapRange(im, e.offset + cv::kModuleHeaderSize + i * cv::kModuleSegmentSize,
                                            cv::kModuleSegmentSize);
                if (!s) break;
                Address start = MapSegmentAddress(im, get32(s + 4), get16(s));
                hit = start.segment == a.segment && start.offset <= a.offset && a.offset - start.offset < get32(s + 8);
            }
            if (hit) {
                result = e.module;
                break;
            }
        }
    }
    *module = result;
    return kBelow;
}

uint8_t Reader::AddrMod(const uint8_t *image, Address a, uint16_t *module) {
    Image *im = impl_->ImageOf(image);
    return im ? impl_->AddrMod(*im, a, module) : kNotFound;
}

// Gives the start of the module's first segment entry, or an empty Address if there is none.
Address Reader::ModAddr(const uint8_t *image, uint16_t module) {
    Image *im = impl_->ImageOf(image);
    const SubsectionEntry *s = im ? impl_->FindSubsection(*im, cv::kSstModule, module) : nullptr;
    if (!s || s->size < cv::kModuleHeaderSize + cv::kModuleSegmentSize) return Address{};
    const uint8_t *h = impl_->MapRange(*im, s->offset, cv::kModuleHeaderSize + cv::kModuleSegmentSize);
    // With a count of zero, the bytes after the header are not a segment entry, even if the
    // subsection is long enough to hold one.
    if (!h || get16(h + 4) == 0) return Address{};
    return impl_->MapSegmentAddress(*im, get32(h + 12), get16(h + 8));
}

// Returns 1 and leaves *out alone without a readable compile record; unlike ModSrcLang, it assumes
// no default.
uint16_t Reader::ModDefault(const uint8_t *image, uint16_t module, uint8_t kind, TypeInfo *out) {
    constexpr uint8_t kInteger = 0, kDataPointer = 1, kCodePointer = 2;
    constexpr uint8_t kKindInteger = 8, kKindPointer = 12, kSigned = 1, kNear = 1, kFar = 2;
    Image *im = impl_->ImageOf(image);
    const uint8_t *c = nullptr;
    if (!im || !impl_->CompileRecord(*im, module, &c) || !c) return 1;
    uint32_t size = (c[7] & cv::kCompile32Bit) ? 4 : 2;
    // The data model is the top three bits of byte 6 and the code model the low three bits of byte
    // 7. A byte 6 of 0x20 gives data model 1, hence a far data pointer.
    uint8_t data_model = c[6] >> 5, code_model = c[7] & 7;
    *out = TypeInfo{};
    if (kind == kInteger) {
        *out = {size, kKindInteger, kSigned};
        return 0;
    }
    uint8_t model = kind == kDataPointer ? data_model : kind == kCodePointer ? code_model : 0;
    // A nonzero model makes the pointer far, two bytes wider than the offset: 6 bytes for 32-bit
    // code and 4 for 16-bit. Other kinds have model 0 and get a near pointer.
    if (model) *out = {size + 2, kKindPointer, kFar};
    else *out = {size, kKindPointer, kNear};
    return 0;
}

// --- source lines ---

int Reader::WalkFileList(const uint8_t *image, uint16_t module, CueWalk walk, uint8_t *cue, void *data) {
    Image *im = impl_->ImageOf(image);
    // The global module and modules without line information count as an empty list, not an error;
    // 2 is kept for failed mappings.
    if (!im || module == kGlobalModule) return 0;
    const SubsectionEntry *s = impl_->FindSubsection(*im, cv::kSstSrcModule, module);
    if (!s) return 0;
    const uint8_t *h = impl_->MapRange(*im, s->offset, 4);
    if (!h) return 2;
    uint16_t files = get16(h);
    // All file offsets are read before the first callback, so a bad offset table returns 2 without
    // a partial walk.
    std::vector<uint32_t> at(files);
    for (uint16_t i = 0; i < files; ++i) {
        const uint8_t *p = impl_->MapRange(*im, s->offset + kSrcHeaderFiles + 4u * i, 4);
        if (!p) return 2;
        at[i] = get32(p);
    }
    NbCue c;
    c.module = module;
    for (uint32_t a : at) {
        c.file = s->offset + a;
        const uint8_t *f = impl_->MapRange(*im, c.file, 8);
        if (!f) return 2;
        c.block = s->offset + get32(f + kFileBlocks);
        // The same caller buffer is rewritten for each file, so a callback that keeps a cue must
        // copy it.
        PutCue(c, cue);
        if (int r = walk(data, cue)) return r;
    }
    return 0;
}

uint16_t Reader::CueMod(const uint8_t *cue) { return GetCue(cue).module; }
// The file record's image offset serves as the id, and LineCue takes it back as its file argument.
uint32_t Reader::CueFileId(const uint8_t *cue) { return GetCue(cue).file; }

uint16_t Reader::CueFile(const uint8_t *image, const uint8_t *cue, char *buf, uint16_t size) {
    Image *im = impl_->ImageOf(image);
    NbCue c = GetCue(cue);
    const uint8_t *f = im ? impl_->MapRange(*im, c.file, 4) : nullptr;
    if (!f) return CopyName(nullptr, 0, buf, size);
    // Each block takes 12 bytes before the name, 4 for its offset and 8 for its range. With two
    // blocks the name starts at byte 28.
    uint32_t at = c.file + 4 + 12u * get16(f);
    const uint8_t *n = impl_->MapRange(*im, at, 1);
    if (!n) return CopyName(nullptr, 0, buf, size);
    uint8_t length = n[0];
    n = impl_->MapRange(*im, at, 1u + length);
    return n ? CopyName(n + 1, length, buf, size) : CopyName(nullptr, 0, buf, size);
}

namespace {

// A line block's header: segment and pair count.
bool BlockHead(Reader::Impl &m, Image &im, uint32_t block, uint16_t *segment, uint16_t *pairs) {
    const uint8_t *p = m.MapRange(im, block, 4);
    if (!p) return false;
    *segment = get16(p);
    *pairs = get16(p + 2);
    return true;
}

// Line and address are zeroed first, so they stay empty on failure. An index past the last pair
// also leaves them empty but returns true.
bool CueLineAddr(Reader::Impl &m, Image &im, const NbCue &c, uint32_t *line, Address *addr) {
    uint16_t segment, pairs;
    *line = 0;
    *addr = Address{};
    if (!BlockHead(m, im, c.block, &segment, &pairs)) return false;
    if (c.index >= pairs) return true;
    const uint8_t *o = m.MapRange(im, c.block + kLineBlockOffsets + 4u * c.index, 4);
    // With 10 pairs and index 3, the code offset is at byte 4 + 12 = 16 of the block and the line
    // number at 4 + 40 + 6 = 50.
    const uint8_t *l = m.MapRange(im, c.block + kLineBlockOffsets + 4u * pairs + 2u * c.index, 2);
    if (!o || !l) return false;
    *line = get16(l);
    *addr = m.MapSegmentAddress(im, get32(o), segment);
    return true;
}

// A file record's line blocks, read in place (no copy on the lookup paths).
struct FileBlocks {
    Reader::Impl &m;
    Image &im;
    const SubsectionEntry &s;
    uint32_t file;
    // Stays zero until Open succeeds, so Open must come before any loop over the blocks.
    uint16_t count = 0;

    bool Open() {
        const uint8_t *f = m.MapRange(im, file, 4);
        if (!f) return false;
        count = get16(f);
        return true;
    }
    // The block offset of block k.
    bool At(size_t k, uint32_t *block) const {
        const uint8_t *p = m.MapRange(im, file + kFileBlocks + 4u * static_cast<uint32_t>(k), 4);
        if (!p) return false;
        *block = s.offset + get32(p);
        return true;
    }
};

} // namespace

uint32_t Reader::CueLine(const uint8_t *image, const uint8_t *cue) {
    Image *im = impl_->ImageOf(image);
    uint32_t line = 0;
    Address a;
    if (im) CueLineAddr(*impl_, *im, GetCue(cue), &line, &a);
    return line;
}

Address Reader::CueAddr(const uint8_t *image, const uint8_t *cue) {
    Image *im = impl_->ImageOf(image);
    uint32_t line = 0;
    Address a{};
    if (im) CueLineAddr(*impl_, *im, GetCue(cue), &line, &a);
    return a;
}

uint16_t Reader::CueAdjust(const uint8_t *image, const uint8_t *cue, int16_t count, uint8_t *out) {
    // The caller gets the unchanged cue on the error paths below. memmove lets cue and out be the
    // same buffer.
    std::memmove(out, cue, kCuePartSize);
    Image *im = impl_->ImageOf(image);
    NbCue c = GetCue(cue);
    const SubsectionEntry *s = im ? impl_->FindSubsection(*im, cv::kSstSrcModule, c.module) : nullptr;
    if (!s) {
        impl_->Status(kInvalidInfo);
        return kInvalidInfo;
    }
    FileBlocks blocks{*impl_, *im, *s, c.file};
    if (!blocks.Open() || blocks.count == 0) return kErr | 1;
    size_t b = 0;
    uint32_t at = 0;
    for (; b < blocks.count; ++b)
        if (!blocks.At(b, &at) || at == c.block) break;
    // A failed read also breaks out of the search early, leaving at on an earlier value; the
    // second test catches that.
    if (b == blocks.count || at != c.block) return kErr | 1;
    uint16_t result = 0;
    int steps = count < 0 ? -count : count;
    for (int i = 0; i < steps; ++i) {
        uint16_t segment, pairs;
        if (!BlockHead(*impl_, *im, at, &segment, &pairs)) return kErr | 1;
        // Stepping back from index 0 gives 0xFFFF, which is at least any 16-bit pair count. The
        // single test c.index >= pairs thus detects leaving the block in both directions.
        c.index = static_cast<uint16_t>(count > 0 ? c.index + 1 : c.index - 1);
        // One pass over the file's blocks at most: a file whose blocks are
        // all empty ends the step as wrapped instead of cycling.
        for (size_t tried = 0; c.index >= pairs && tried <= blocks.count; ++tried) {
            if (count > 0) {
                if (++b == blocks.count) b = 0, result = kWrapped;
            } else {
                if (b-- == 0) b = blocks.count - 1u, result = kWrapped;
            }
            if (!blocks.At(b, &at) || !BlockHead(*impl_, *im, at, &segment, &pairs)) return kErr | 1;
            // For an empty block this gives 0 going forward or 0xFFFF going back, both still out
            // of range, so the loop moves on to the next block.
            c.index = count > 0 ? 0 : static_cast<uint16_t>(pairs - 1);
        }
        c.block = at;
    }
    PutCue(c, out);
    return result;
}

uint8_t Reader::LineCue(const uint8_t *image, uint16_t module, uint32_t file, uint32_t line, uint8_t *cue) {
    Image *im = impl_->ImageOf(image);
    const SubsectionEntry *s = im ? impl_->FindSubsection(*im, cv::kSstSrcModule, module) : nullptr;
    if (!s || line > kMaxLine) return kNotFound;
    // File 0 stands for the module's first file.
    if (file == 0) {
        const uint8_t *p = impl_->MapRange(*im, s->offset, 8);
        if (!p || get16(p) == 0) return kNotFound;
        file = s->offset + get32(p + kSrcHeaderFiles);
    }
    FileBlocks blocks{*impl_, *im, *s, file};
    if (!blocks.Open()) return kNotFound;
    NbCue best;
    uint32_t best_line = UINT32_MAX;
    for (size_t k = 0; k < blocks.count; ++k) {
        uint32_t b;
        uint16_t segment, pairs;
        if (!blocks.At(k, &b) || !BlockHead(*impl_, *im, b, &segment, &pairs)) return kNotFound;
        for (uint16_t i = 0; i < pairs; ++i) {
            const uint8_t *l = impl_->MapRange(*im, b + kLineBlockOffsets + 4u * pairs + 2u * i, 2);
            if (!l) return kNotFound;
            uint32_t n = get16(l);
            // Every pair is checked, so line numbers need not be in order. Among equal lines the
            // first one found stays.
            if (n < line || n >= best_line) continue;
            best_line = n;
            best = {file, b, i, module};
            if (n == line) {
                PutCue(best, cue);
                return kExact;
            }
        }
    }
    if (best_line == UINT32_MAX) return kNotFound;
    PutCue(best, cue);
    return kBelow;
}

uint8_t Reader::AddrCue(const uint8_t *image, uint16_t module, Address a, uint8_t *cue) {
    Image *im = impl_->ImageOf(image);
    const SubsectionEntry *s = im ? impl_->FindSubsection(*im, cv::kSstSrcModule, module) : nullptr;
    if (!s) return kNotFound;
    const uint8_t *h = impl_->MapRange(*im, s->offset, 4);
    if (!h) return kNotFound;
    uint16_t files = get16(h);
    // The nearest preceding line over all blocks: the smallest distance
    // back from the address wins.
    uint32_t best_distance = UINT32_MAX;
    bool found = false;
    NbCue best;
    for (uint16_t f = 0; f < files; ++f) {
        const uint8_t *p = impl_->MapRange(*im, s->offset + kSrcHeaderFiles + 4u * f, 4);
        if (!p) return kNotFound;
        uint32_t file = s->offset + get32(p);
        FileBlocks blocks{*impl_, *im, *s, file};
        if (!blocks.Open()) return kNotFound;
        for (size_t k = 0; k < blocks.count; ++k) {
            uint32_t block;
            uint16_t segment, pairs;
            if (!blocks.At(k, &block)) return kNotFound;
            if (!BlockHead(*impl_, *im, block, &segment, &pairs) || pairs == 0) continue;
            // Mapping offset 0 once gives the segment's base, to which the block's range and code
            // offsets are added.
            Address base = impl_->MapSegmentAddress(*im, 0, segment);
            if (!impl_->SameSpace(base, a)) continue;
            const uint8_t *range = impl_->MapRange(*im, file + kFileBlocks + 4u * blocks.count + 8u * static_cast<uint32_t>(k), 8);
            if (!range) return kNotFound;
            uint32_t start = get32(range), end = get32(range + 4);
            // A range of 0 to 0 means no limit is applied. Otherwise the end is inclusive.
            if ((start || end) && (a.offset < base.offset + start || a.offset > base.offset + end)) continue;
            // Each offset is mapped alone: a block may be longer than one request.
            auto offset_at = [&](uint16_t i) -> uint32_t {
                const uint8_t *o = impl_->MapRange(*im, block + kLineBlockOffsets + 4u * i, 4);
                // An unreadable offset counts as the highest value, which steers the search
                // towards lower pairs.
                return o ? base.offset + get32(o) : UINT32_MAX;
            };
            // If the first pair is already past the address, nothing in this block precedes it.
            // Passing this test also gives the search its invariant: the offset at lo is not above
            // the address.
            if (offset_at(0) > a.offset) continue;
            uint16_t lo = 0, hi = static_cast<uint16_t>(pairs - 1);
            while (lo < hi) {
                // Rounding up guarantees progress: with lo 0 and hi 1, rounding down would pick 0
                // forever. The search needs ascending offsets. For 0x10, 0x18, 0x30 and address
                // 0x20 it tries 1, then 2, and ends at 1 with distance 8.
                uint16_t mid = static_cast<uint16_t>(lo + (hi - lo + 1) / 2);
                uint32_t o = offset_at(mid);
                if (o == a.offset) {
                    lo = mid;
                    break;
                }
                if (o < a.offset) lo = mid;
                else hi = static_cast<uint16_t>(mid - 1);
            }
            uint32_t distance = a.offset - offset_at(lo);
            // On equal distances the later block replaces the earlier one.
            if (distance > best_distance) continue;
            best_distance = distance;
            best = {file, block, lo, module};
            found = true;
            if (distance == 0) {
                PutCue(best, cue);
                return kExact;
            }
        }
    }
    if (!found) return kNotFound;
    PutCue(best, cue);
    return kBelow;
}

// Orders cues by module, then by the block's position in the image, then by index, not by line
// number or address. Blocks are compared instead of subtracted because a 32-bit difference may not
// fit the result.
int16_t Reader::CueCmp(const uint8_t *a, const uint8_t *b) {
    NbCue x = GetCue(a), y = GetCue(b);
    if (x.module != y.module) return static_cast<int16_t>(x.module - y.module);
    if (x.block != y.block) return x.block < y.block ? -1 : 1;
    return static_cast<int16_t>(x.index - y.index);
}

} // namespace nebbin
