// The appended resource block's reader. The directory is parsed from one
// bounded copy of the block through bytes::ByteReader; single resources are
// then loaded with a seek and reads, as the program needs them.
#include "gui/gui_resource.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dig/bytes.h"
#include "gui/resource_format.h"

namespace {

using bytes::ByteReader;

// A block larger than this is not a resource block of ours: the directory
// copy stays bounded whatever a damaged trailer says.
constexpr int64_t kMaxBlockSize = 16 << 20;
// Strings are read in pieces of this size.
constexpr size_t kStringPiece = 128;
// An id in a resource-file image starts with this mark when a 16-bit number follows. Otherwise
// that first unit is already the name's first character.
constexpr uint16_t kRes16NumberMark = 0xFF;
constexpr uint16_t kRes32NumberMark = 0xFFFF;
constexpr size_t kRes32Align = 4;

// ---- host file callbacks ----------------------------------------------------

constexpr int kMaxHostHandles = 16;
// A handle is an index into this table, and a null slot is free.
FILE *host_files[kMaxHostHandles];

// Turns a bad or closed handle into null, so the callbacks below can answer -1 for it instead of
// indexing outside the table.
FILE *HostFile(int h) { return h >= 0 && h < kMaxHostHandles ? host_files[h] : nullptr; }

// Takes the lowest free slot. A failed fopen leaves that slot null and therefore still free; -1
// also means that all 16 slots are in use.
int HostOpen(const char *name) {
    for (int h = 0; h < kMaxHostHandles; ++h) {
        if (host_files[h] != nullptr) continue;
        host_files[h] = std::fopen(name, "rb");
        return host_files[h] != nullptr ? h : -1;
    }
    return -1;
}
int HostClose(int h) {
    FILE *f = HostFile(h);
    if (f == nullptr) return -1;
    // The slot is cleared before fclose because the stream is gone even when fclose reports an
    // error; keeping the pointer would let a later call use it.
    host_files[h] = nullptr;
    return std::fclose(f) == 0 ? 0 : -1;
}
long HostWrite(int, const void *, size_t) { return -1; }  // the reader never writes
long HostRead(int h, void *buffer, size_t count) {
    FILE *f = HostFile(h);
    if (f == nullptr) return -1;
    size_t n = std::fread(buffer, 1, count, f);
    // An error counts only when nothing was read. Bytes that arrived before an error are handed
    // over first, and a plain end of file gives 0.
    if (n == 0 && std::ferror(f)) return -1;
    return static_cast<long>(n);
}
int64_t HostSeek(int h, int64_t offset, int whence) {
    FILE *f = HostFile(h);
    int how = whence == ResSeekSet ? SEEK_SET : whence == ResSeekCur ? SEEK_CUR : SEEK_END;
    if (f == nullptr || std::fseek(f, static_cast<long>(offset), how) != 0) return -1;
    // fseek tells only success or failure, while the callback must return the new position, which
    // SeekTo compares and ResOpenFile takes as the file size.
    return std::ftell(f);
}
int64_t HostTell(int h) {
    FILE *f = HostFile(h);
    return f == nullptr ? -1 : std::ftell(f);
}
void *HostAlloc(size_t size) { return std::malloc(size); }
void HostFree(void *p) { std::free(p); }

// The initialisers go by position, so their order must stay that of the fields in ResFileIO.
const ResFileIO host_io = {HostOpen, HostClose, HostWrite, HostRead, HostSeek, HostTell, HostAlloc, HostFree};

// ---- small helpers ------------------------------------------------------------

int Report(ResFileRecord &rec, int error) {
    rec.lastError = error;
    if (rec.errorHook != nullptr) rec.errorHook(error);
    return error;
}

// Seeks to a file position; false (error 9) when that fails.
bool SeekTo(ResFileRecord &rec, int64_t pos) {
    if (pos < 0 || rec.io->seek(rec.handle, pos, ResSeekSet) != pos) {
        Report(rec, ResErrSeek);
        return false;
    }
    return true;
}

// Reads exactly n bytes; a read error is error 8, a short read error 14.
bool ReadFull(ResFileRecord &rec, void *buffer, size_t n) {
    auto *p = static_cast<uint8_t *>(buffer);
    size_t got = 0;
    // The callback may deliver fewer bytes than asked, so reading goes on until n are there. With
    // n of 0 nothing is read and the result is true.
    while (got < n) {
        long r = rec.io->read(rec.handle, p + got, n - got);
        if (r < 0) return Report(rec, ResErrRead), false;
        if (r == 0) return Report(rec, ResErrShortRead), false;
        got += static_cast<size_t>(r);
    }
    return true;
}

bool LanguageIs(const ResDirEntry &e, const ResLanguage &lang) {
    return e.primaryLanguage == lang.primary && e.subLanguage == lang.sub;
}

// ---- the own format ---------------------------------------------------------

// The rest of a name whose length and first character were in the record.
bool ReadNameTail(ByteReader &r, ResId &id, unsigned length, uint8_t first) {
    id.name.clear();
    // An empty name still had its first-character byte in the record. The caller has consumed it,
    // and it is dropped here.
    if (length == 0) return r.ok();
    id.name.push_back(static_cast<char>(first));
    // For a length of 5, one character came with the record and 4 are taken here. They are copied
    // into the string, because the block's buffer does not outlive ResReadDirectory.
    id.name.append(r.view(length - 1));
    return r.ok();
}

// A name-or-number in the layout of versions 0-2: a number, or a one-byte
// length and the first character.
bool ReadOldId(ByteReader &r, ResId &id) {
    id.isName = r.u8() != 0;
    if (!id.isName) {
        id.number = r.u16();
        return r.ok();
    }
    uint8_t length = r.u8();
    uint8_t first = r.u8();
    return ReadNameTail(r, id, length, first);
}

// Version 3: the number or name length is 16 bits and a padding or first
// character byte always follows, so type and name records are 6 bytes.
bool ReadV3Id(ByteReader &r, ResId &id) {
    id.isName = r.u8() != 0;
    uint16_t value = r.u16();
    uint8_t first = r.u8();
    if (!id.isName) {
        // The byte already read into first is mere padding here, but it had to be consumed to keep
        // the reader in step with the next record.
        id.number = value;
        return r.ok();
    }
    return ReadNameTail(r, id, value, first);
}

ResInfo ReadInfo(ByteReader &r) {
    ResInfo info;
    info.memoryFlags = r.u16();
    info.dataOffset = r.u32();
    info.dataLength = r.u32();
    return info;
}

// One type's resources in versions 0 and 1: a record per name, language 0/0.
bool ReadOldNames(ByteReader &r, ResTypeNode &type, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        ResNameNode name;
        ResDirEntry entry;
        // In these versions the data info comes before the id; in versions 2 and 3 the id comes
        // first and each language has its own info.
        entry.info = ReadInfo(r);
        if (!ReadOldId(r, name.id)) return false;
        name.entries.push_back(entry);
        type.names.push_back(std::move(name));
    }
    return true;
}

// Versions 2 and 3: a record per name, then one per language.
bool ReadLanguageNames(ByteReader &r, ResTypeNode &type, unsigned count, uint16_t version) {
    for (unsigned i = 0; i < count; ++i) {
        ResNameNode name;
        // The language count precedes the id, and the language records follow it directly. A count
        // of 0 leaves a name without entries, for which ResFindResource returns a name but no
        // entry.
        unsigned languages = r.u16();
        bool ok = version >= 3 ? ReadV3Id(r, name.id) : ReadOldId(r, name.id);
        if (!ok) return false;
        type.names.push_back(std::move(name));
        // The node is filled in place after the move. The reference holds because nothing more is
        // added to type.names until the next round.
        ResNameNode &node = type.names.back();
        for (unsigned l = 0; l < languages; ++l) {
            ResDirEntry entry;
            entry.primaryLanguage = r.u16();
            entry.subLanguage = r.u8();
            entry.info = ReadInfo(r);
            if (!r.ok()) return false;
            node.entries.push_back(entry);
        }
    }
    return true;
}

// Each stored byte must equal its letter with the magic bit set, so the plain letters alone do not
// match.
bool HasMagic(const std::vector<uint8_t> &block) {
    if (block.size() < resfmt::kMagicSize) return false;
    for (size_t i = 0; i < resfmt::kMagicSize; ++i)
        if (block[i] != (static_cast<uint8_t>(resfmt::kMagicLetters[i]) | resfmt::kMagicBit)) return false;
    return true;
}

// Parses the fixed header, jumps to the directory and reads one type after another with its names.
// The reader is passed by value, so moving it does not affect the caller's. On an error the types
// read so far stay in dir.
int ReadOwnDirectory(ResFileRecord &rec, ByteReader r, ResDirectory &dir) {
    r.skip(resfmt::kMagicSize);  // compared by the caller
    uint32_t dir_offset = r.u32();
    uint16_t resources = r.u16();
    uint16_t types = r.u16();
    uint16_t version = r.u16();
    if (!r.ok()) return Report(rec, ResErrShortRead);
    if (version > resfmt::kNewestVersion) return Report(rec, ResErrVersion);
    // A version 0 header has no flavour field, so this value stands for it; from version 1 on the
    // field replaces it.
    dir.flavour = resfmt::kFlavour16;
    if (version >= 1) {
        dir.flavour = r.u16();
        if (!r.ok()) return Report(rec, ResErrShortRead);
    }
    dir.resourceCount = resources;
    dir.typeCount = types;
    // The offset counts from the start of the block, which is also where this reader starts.
    if (!r.seek(dir_offset)) return Report(rec, ResErrSeek);
    for (unsigned t = 0; t < types; ++t) {
        ResTypeNode type;
        unsigned names = r.u16();
        bool ok = version >= 3 ? ReadV3Id(r, type.id) : ReadOldId(r, type.id);
        if (!ok) return Report(rec, ResErrShortRead);
        dir.types.push_back(std::move(type));
        ResTypeNode &node = dir.types.back();
        ok = version <= 1 ? ReadOldNames(r, node, names) : ReadLanguageNames(r, node, names, version);
        if (!ok) return Report(rec, ResErrShortRead);
    }
    return ResErrNone;
}

// ---- resource-file images -----------------------------------------------------

// Enters one resource; a duplicate (same type, name and language) is refused.
bool AddResource(ResDirectory &dir, const ResId &type, const ResId &name, const ResInfo &info) {
    auto t = std::find_if(dir.types.begin(), dir.types.end(),
                          [&](const ResTypeNode &n) { return ResIdEqual(n.id, type); });
    if (t == dir.types.end()) {
        dir.types.push_back(ResTypeNode{type, {}});
        dir.typeCount++;
        // push_back may move the vector's storage and invalidate t, so the iterator is taken again
        // from the end. The name list below needs the same.
        t = dir.types.end() - 1;
    }
    auto n = std::find_if(t->names.begin(), t->names.end(),
                          [&](const ResNameNode &x) { return ResIdEqual(x.id, name); });
    if (n == t->names.end()) {
        t->names.push_back(ResNameNode{name, {}});
        dir.resourceCount++;
        n = t->names.end() - 1;
    }
    if (!n->entries.empty()) return false;  // every entry of an image is language 0/0
    ResDirEntry entry;
    entry.info = info;
    n->entries.push_back(entry);
    return true;
}

// Reads a mark and a number, or a zero-terminated name whose first character was read in place of
// the mark: the bytes 'A', 'B', 0 give the name AB.
bool Read16Id(ByteReader &r, ResId &id) {
    uint8_t first = r.u8();
    if (!r.ok()) return false;
    id.isName = first != kRes16NumberMark;
    if (!id.isName) {
        id.number = r.u16();
        return r.ok();
    }
    id.name.assign(1, static_cast<char>(first));
    // A zero here is the terminator of an empty name. Reading on with cstr would swallow the bytes
    // of the next field.
    if (first == 0) {
        id.name.clear();
        return true;
    }
    id.name.append(r.cstr());
    return r.ok();
}

// The same scheme as Read16Id in 16-bit units. Only the low byte of a character is kept, so 0x0141
// becomes 0x41, the letter A.
bool Read32Id(ByteReader &r, ResId &id) {
    uint16_t first = r.u16();
    if (!r.ok()) return false;
    id.isName = first != kRes32NumberMark;
    if (!id.isName) {
        id.number = r.u16();
        return r.ok();
    }
    id.name.clear();
    // The loop also stops when the reader fails, so a name without a terminator ends at the end of
    // the block and is then refused.
    for (uint16_t c = first; c != 0 && r.ok(); c = r.u16()) id.name.push_back(static_cast<char>(c & 0xFF));
    return r.ok();
}

// Moves to the next multiple of 4, counted from the start of the block: position 6 skips 2 bytes
// and position 8 none, thanks to the outer remainder.
bool Align(ByteReader &r) {
    size_t pad = (kRes32Align - r.pos() % kRes32Align) % kRes32Align;
    return pad <= r.left() && r.skip(pad);
}

// Walks the image as a chain of header and data, entering each resource under its type and name.
// There is no count to go by: the walk ends when the next header cannot be read, which is also the
// normal end of the file.
int ReadResImage(ResFileRecord &rec, ByteReader r, ResDirectory &dir, uint16_t flavour) {
    dir.flavour = flavour;
    unsigned headers = 0;
    bool first_header = flavour == resfmt::kFlavour32;
    while (true) {
        ResId type, name;
        ResInfo info;
        if (flavour == resfmt::kFlavour32) {
            if (!Align(r)) break;
            info.dataLength = r.u32();
            r.u32();  // header size
            if (!Read32Id(r, type) || !Read32Id(r, name) || !Align(r)) break;
            r.u32();  // data version
            info.memoryFlags = r.u16();
            r.u16();  // language: every entry counts as 0/0
            r.u32();  // version
            r.u32();  // characteristics
        } else {
            if (!Read16Id(r, type) || !Read16Id(r, name)) break;
            info.memoryFlags = r.u16();
            info.dataLength = r.u32();
        }
        if (!r.ok()) break;
        // The data starts right after the header. The offset is kept relative to the block, and
        // the loaders add blockBase to it.
        info.dataOffset = static_cast<uint32_t>(r.pos());
        if (first_header) {
            first_header = false;  // the empty header that marks a 32-bit file
        } else {
            headers++;
            bool skipped = !type.isName && type.number == resfmt::kTypeNameTable;
            // A duplicate is reported but does not stop the walk: the first entry stays, and the
            // function can still return ResErrNone while lastError holds the duplicate error.
            // Callers must go by the return value.
            if (!skipped && !AddResource(dir, type, name, info)) Report(rec, ResErrDuplicate);
        }
        // The length comes from the file, so the step is cut to what is left in the block.
        if (!r.skip(std::min<size_t>(info.dataLength, r.left()))) break;
    }
    // Skipped name tables and duplicates count as headers too, so this error means that not a
    // single resource header was readable.
    if (headers == 0) return Report(rec, ResErrShortRead);
    return ResErrNone;
}

}  // namespace

// ---- interface ------------------------------------------------------------------

const ResFileIO &ResHostFileIO() { return host_io; }

ResId ResNumber(uint16_t number) { return ResId{false, number, {}}; }
ResId ResName(const std::string &name) { return ResId{true, 0, name}; }

// A number never equals a name, even one spelling the same digits. Names compare without regard to
// case for a to z only, whatever the locale: dlg1 equals DLG1, while other characters must match
// exactly.
bool ResIdEqual(const ResId &a, const ResId &b) {
    if (a.isName != b.isName) return false;
    if (!a.isName) return a.number == b.number;
    if (a.name.size() != b.name.size()) return false;
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (size_t i = 0; i < a.name.size(); ++i)
        if (upper(a.name[i]) != upper(b.name[i])) return false;
    return true;
}

// Needs io and fileName set beforehand. Seeking to the end gives the file size, so the block first
// covers the whole file.
int ResOpenFile(ResFileRecord &rec) {
    rec.handle = rec.io->open(rec.fileName.c_str());
    if (rec.handle < 0) {
        Report(rec, ResErrOpen);
        return -1;
    }
    rec.blockBase = 0;
    rec.blockSize = rec.io->seek(rec.handle, 0, ResSeekEnd);
    // A failed seek leaves an empty block, which ResReadDirectory then rejects as a short read.
    if (rec.blockSize < 0) rec.blockSize = 0;
    return 0;
}

// Walks back from the end of the file over the appended pieces, each closed by a trailer with a
// signature and the piece's size. Debug-info pieces are stepped over, a resource block ends the
// search with success, and any other signature ends it with 1.
int ResFindBlock(ResFileRecord &rec) {
    rec.blockBase = 0;
    int64_t distance = resfmt::kTrailerSize;
    uint8_t patch[resfmt::kPatchLevelSize];
    // A patch-level text may follow the last trailer. When it is there the first trailer lies that
    // much further from the end; a file too short for it fails the seek and skips the test.
    int64_t patch_pos = rec.io->seek(rec.handle, -static_cast<int64_t>(resfmt::kPatchLevelSize), ResSeekEnd);
    if (patch_pos >= 0 && rec.io->read(rec.handle, patch, sizeof patch) == static_cast<long>(sizeof patch) &&
        std::memcmp(patch, resfmt::kPatchLevelText, resfmt::kPatchLevelCompared) == 0)
        distance += resfmt::kPatchLevelSize;
    int64_t p = rec.io->seek(rec.handle, -distance, ResSeekEnd);
    // A piece is at least its trailer and lies wholly in the file, so each
    // step falls strictly towards the file's start: a damaged size ends the
    // search instead of looping or seeking before the start.
    while (p >= 0) {
        uint8_t trailer[resfmt::kTrailerSize];
        if (!SeekTo(rec, p) || !ReadFull(rec, trailer, sizeof trailer)) return 1;
        uint16_t signature = bytes::get16(trailer);
        int64_t size = bytes::get32(trailer + resfmt::kTrailerSizeOffset);
        // The piece ends at p plus the trailer size, so a larger size would place its start before
        // the file's.
        if (size < static_cast<int64_t>(resfmt::kTrailerSize) || size > p + static_cast<int64_t>(resfmt::kTrailerSize))
            return 1;
        if (signature == resfmt::kSigResourceBlock) {
            // The size includes the trailer. A piece of 100 bytes ending at position 1000 has its
            // base at 900.
            rec.blockBase = p - size + static_cast<int64_t>(resfmt::kTrailerSize);
            rec.blockSize = size;
            return 0;
        }
        if (signature != resfmt::kSigDebugInfoA && signature != resfmt::kSigDebugInfoB &&
            signature != resfmt::kSigDebugInfoC)
            return 1;
        // Now p is the place of the trailer belonging to the piece that ends where this one began.
        p -= size;
    }
    return 1;
}

// Replaces the directory, so pointers from an earlier ResFindResource become invalid. The block is
// read whole into a temporary buffer, then parsed as the own format if it has the magic, else as a
// resource-file image.
int ResReadDirectory(ResFileRecord &rec) {
    delete rec.directory;
    rec.directory = new ResDirectory;
    if (rec.blockSize > kMaxBlockSize) return Report(rec, ResErrNoMemory);
    std::vector<uint8_t> block(static_cast<size_t>(rec.blockSize));
    if (!SeekTo(rec, rec.blockBase) || !ReadFull(rec, block.data(), block.size())) return rec.lastError;
    ByteReader r(block.data(), block.size());
    if (HasMagic(block)) return ReadOwnDirectory(rec, r, *rec.directory);
    // A 32-bit image opens with an empty header whose data length is 0, so four zero bytes at the
    // start tell it from a 16-bit one.
    bool is32 = block.size() >= 4 && bytes::get32(block.data()) == 0;
    return ReadResImage(rec, r, *rec.directory, is32 ? resfmt::kFlavour32 : resfmt::kFlavour16);
}

// Each level is filled in as it is matched, so a null name or entry shows where the search ended.
// A null language takes the first entry of the name. The pointers lead into the directory and last
// only as long as it does.
ResFound ResFindResource(const ResDirectory *dir, const ResId &type, const ResId &name,
                         const ResLanguage *language) {
    ResFound found;
    if (dir == nullptr) return found;
    for (const ResTypeNode &t : dir->types) {
        if (!ResIdEqual(t.id, type)) continue;
        found.type = &t;
        for (const ResNameNode &n : t.names) {
            if (!ResIdEqual(n.id, name)) continue;
            found.name = &n;
            for (const ResDirEntry &e : n.entries) {
                if (language == nullptr || LanguageIs(e, *language)) {
                    found.entry = &e;
                    break;
                }
            }
            break;
        }
        break;
    }
    return found;
}

namespace {

// The entry of a resource in language 0/0 whose data lies inside the block.
const ResDirEntry *FindNeutral(const ResFileRecord &rec, uint16_t type, uint16_t id) {
    // The default members make this 0/0, the language given to entries of versions 0 and 1 and of
    // resource-file images.
    const ResLanguage neutral;
    ResFound f = ResFindResource(rec.directory, ResNumber(type), ResNumber(id), &neutral);
    if (f.name == nullptr || f.type == nullptr || f.entry == nullptr) return nullptr;
    return f.entry;
}

}  // namespace

// Strings are stored in blocks, each string as a length byte and its characters. The block is read
// in pieces and walked from its start; the walk's state lives outside the piece loop, so a string
// may cross from one piece to the next.
int ResLoadString(ResFileRecord &rec, unsigned id, char *buffer, size_t size) {
    if (buffer == nullptr || size == 0) return -1;
    buffer[0] = '\0';
    if (id >= 0x10000) return Report(rec, ResErrIdRange), -1;
    // 32-bit string tables hold 16-bit characters with 16-bit lengths; this
    // loader reads only the 8-bit layout and refuses the other.
    if (rec.directory == nullptr || rec.directory->flavour != resfmt::kFlavour16) return -1;
    const ResDirEntry *e = FindNeutral(rec, resfmt::kTypeStringBlock, resfmt::StringBlockOf(id));
    if (e == nullptr || !SeekTo(rec, rec.blockBase + e->info.dataOffset)) return -1;
    size_t amount = e->info.dataLength & 0xFFFF;
    // Counts the length bytes still to pass and is below 0 while the wanted string is being read.
    // For index 2 it goes 2, 1, 0, -1, reaching -1 at the third length byte.
    int to_skip = static_cast<int>(resfmt::StringIndexOf(id));
    bool have_length = false;
    unsigned left = 0;
    size_t copied = 0;
    uint8_t piece[kStringPiece];
    while (amount > 0) {
        long got = rec.io->read(rec.handle, piece, std::min(amount, sizeof piece));
        if (got <= 0) break;
        amount -= static_cast<size_t>(got);
        for (long i = 0; i < got; ++i) {
            if (!have_length) {
                left = piece[i];
                have_length = true;
                to_skip--;
            } else {
                // One byte is kept for the terminator: with a size of 4, Hello is copied as Hel.
                // The characters beyond that are still counted off through left.
                if (to_skip < 0 && copied + 1 < size) buffer[copied++] = static_cast<char>(piece[i]);
                left--;
            }
            // Tested after the length byte as well, so an empty string ends at once: as the wanted
            // one it succeeds with an empty buffer, before it the next byte is a length again.
            if (left == 0) {
                if (to_skip < 0) {
                    buffer[copied] = '\0';
                    return 0;
                }
                have_length = false;
            }
        }
    }
    // The data ended before the string was complete, so a part already copied is wiped.
    buffer[0] = '\0';
    return -1;
}

// On success the caller owns the buffer and must release it with the free callback of the same
// table. On failure the outputs are null and 0, unless one of the output pointers was itself null.
int ResLoadData(ResFileRecord &rec, uint16_t type, uint16_t id, void **data, uint16_t *length) {
    if (data == nullptr || length == nullptr) return -1;
    *data = nullptr;
    *length = 0;
    const ResDirEntry *e = FindNeutral(rec, type, id);
    if (e == nullptr || e->info.dataLength >= resfmt::kMaxDataLength) return -1;
    size_t n = e->info.dataLength;
    // An empty resource still gets one byte, since an allocation of 0 may return null and would
    // look like lack of memory.
    void *buffer = rec.io->alloc(n == 0 ? 1 : n);
    if (buffer == nullptr) return Report(rec, ResErrNoMemory), -1;
    if (!SeekTo(rec, rec.blockBase + e->info.dataOffset) || !ReadFull(rec, buffer, n)) {
        rec.io->free(buffer);  // never hand back a half-read template
        return -1;
    }
    *data = buffer;
    *length = static_cast<uint16_t>(n);
    return 0;
}

// May be called after a failed open or a second time: the directory pointer is nulled and a handle
// of -1 means there is nothing to close.
int ResCloseFile(ResFileRecord &rec) {
    delete rec.directory;
    rec.directory = nullptr;
    if (rec.handle < 0) return 0;
    int r = rec.io->close(rec.handle);
    // Cleared even when closing failed, so the handle is not closed twice.
    rec.handle = -1;
    if (r != 0) {
        Report(rec, ResErrClose);
        return -1;
    }
    return 0;
}
