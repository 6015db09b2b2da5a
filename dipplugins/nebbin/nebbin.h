// The CodeView reader: finds "NB09" information in a PE file or behind the
// trailer any file can carry, pages it in on demand (4 KB pages, runs read in
// one piece, the least recently used run given back on request), and answers
// the host's questions about modules, source lines, symbols, scopes and
// lookups by name.
//
// Handle parts keep the sizes the host asks for and hold block offsets and
// numbers, never pointers: image 4 (the image number), type 8, cue 12,
// symbol 22 bytes.
#pragma once

#include <cstdint>
#include <memory>

#include "dipplugins/kelmor/kelmor.h"

namespace nebbin {

using dip::Address;
using dip::LocationList;
// The host callbacks, lookup requests and host records are the ones every
// reader of the suite shares.
using kelmor::Host;
using kelmor::LookupRequest;
using kelmor::ArrayInfo;
using kelmor::TypeInfo;

constexpr uint16_t kImagePartSize = 4, kTypePartSize = 8, kCuePartSize = 12, kSymbolPartSize = 22;
constexpr uint8_t kNotFound = 0, kExact = 1, kBelow = 2, kSearchFailed = 3;
constexpr uint16_t kGlobalModule = 0xFFFF;

// The interface's scope block: start, length and the record's block offset
// (bit 31: the class scope of a member function).
struct ScopeBlock {
    Address address{};
    uint32_t length = 0;
    uint32_t record = 0;
};

using kelmor::CueWalk;
using kelmor::ModWalk;
using kelmor::SymWalk;
using kelmor::TypeWalk;

class Reader {
public:
    explicit Reader(const Host &host);
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // --- images and the page cache ---
    uint16_t LoadInfo(uint16_t file, uint8_t *image_part);
    uint16_t MapInfo(const uint8_t *image_part, void *client);
    void UnloadInfo(const uint8_t *image_part);
    int MoreMem(); // 0 one run released, 1 nothing to release

    // --- modules and lines ---
    int WalkModules(const uint8_t *image, ModWalk walk, void *data);
    uint16_t ModName(const uint8_t *image, uint16_t module, char *buf, uint16_t size);
    const char *ModSrcLang(const uint8_t *image, uint16_t module);
    uint16_t ModInfo(const uint8_t *image, uint16_t module, uint8_t kind);
    uint8_t AddrMod(const uint8_t *image, Address a, uint16_t *module);
    Address ModAddr(const uint8_t *image, uint16_t module);
    uint16_t ModDefault(const uint8_t *image, uint16_t module, uint8_t kind, TypeInfo *out);
    int WalkFileList(const uint8_t *image, uint16_t module, CueWalk walk, uint8_t *cue, void *data);
    uint16_t CueMod(const uint8_t *cue);
    uint16_t CueFile(const uint8_t *image, const uint8_t *cue, char *buf, uint16_t size);
    uint32_t CueFileId(const uint8_t *cue);
    uint16_t CueAdjust(const uint8_t *image, const uint8_t *cue, int16_t count, uint8_t *out);
    uint32_t CueLine(const uint8_t *image, const uint8_t *cue);
    Address CueAddr(const uint8_t *image, const uint8_t *cue);
    uint8_t LineCue(const uint8_t *image, uint16_t module, uint32_t file, uint32_t line, uint8_t *cue);
    uint8_t AddrCue(const uint8_t *image, uint16_t module, Address a, uint8_t *cue);
    int16_t CueCmp(const uint8_t *a, const uint8_t *b);

    // --- symbols ---
    uint16_t SymMod(const uint8_t *sym);
    uint16_t SymName(const uint8_t *image, const uint8_t *sym, const void *context, uint8_t kind, char *buf,
                     uint16_t size);
    uint16_t SymType(const uint8_t *image, const uint8_t *sym, uint8_t *type);
    uint16_t SymLocation(const uint8_t *image, const uint8_t *sym, const void *context, LocationList *out);
    uint16_t SymInfoOf(const uint8_t *image, const uint8_t *sym, const void *context, uint8_t *info21);
    uint16_t SymValue(const uint8_t *image, const uint8_t *sym, void *buf);
    uint16_t SymParmLocation(const uint8_t *image, const uint8_t *sym, const void *context, LocationList *out,
                             uint16_t n);
    uint8_t AddrSym(const uint8_t *image, uint16_t module, Address a, uint8_t *sym);
    // The class of a member function and the object it runs on.
    uint16_t SymObjType(const uint8_t *image, const uint8_t *sym, uint8_t *type, TypeInfo *info);
    uint16_t SymObjLocation(const uint8_t *image, const uint8_t *sym, const void *context, LocationList *out);
    int16_t SymCmp(const uint8_t *a, const uint8_t *b);

    // --- scopes, walks and lookups ---
    uint8_t AddrScope(const uint8_t *image, uint16_t module, Address a, ScopeBlock *out);
    uint8_t ScopeOuter(const uint8_t *image, uint16_t module, const ScopeBlock &in, ScopeBlock *out);
    int WalkSymList(const uint8_t *image, uint8_t scope_kind, const void *scope, SymWalk walk, uint8_t *scratch,
                    void *data);
    uint8_t LookupSym(const uint8_t *image, uint8_t scope_kind, const void *scope, const LookupRequest &req,
                      void *data);

    // --- types ---
    int WalkTypeList(const uint8_t *image, uint16_t module, TypeWalk walk, uint8_t *type, void *data);
    // The context places the variables a type's bounds may be kept in.
    uint16_t TypeInfoOf(const uint8_t *image, const uint8_t *type, TypeInfo *out, const void *context = nullptr);
    uint16_t TypeBase(const uint8_t *image, const uint8_t *type, uint8_t *out);
    uint16_t TypeArrayInfo(const uint8_t *image, const uint8_t *type, ArrayInfo *out, uint8_t *index_type,
                           const void *context = nullptr);
    // The address a based pointer's offsets count from.
    uint16_t TypePtrAddrSpace(const uint8_t *image, const uint8_t *type, const void *context, Address *a);
    // Moves an object's address from the derived class to its base's part.
    uint16_t TypeThunkAdjust(const uint8_t *image, const uint8_t *derived, const uint8_t *base, const void *context,
                             Address *a);
    uint16_t TypeProcInfo(const uint8_t *image, const uint8_t *type, uint8_t *out, uint16_t n);
    uint16_t TypeName(const uint8_t *image, const uint8_t *type, uint16_t number, uint8_t *tag, char *buf,
                      uint16_t size);
    int16_t TypeCmp(const uint8_t *a, const uint8_t *b);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace nebbin
