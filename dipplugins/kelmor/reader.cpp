// The reader's routines over images, modules and symbols: they find the
// image a part names and hand over to the parts of the reader.
#include <algorithm>
#include <string>

#include "dipplugins/common/demangle.h"
#include "dipplugins/kelmor/internal.h"

namespace kelmor {

// The host record is kept twice, in the reader and in the implementation, and the implementation's
// copy is the one the routines here call through. The back pointer ties the implementation to this
// object's address.
Reader::Reader(const Host &host) : host_(host), impl_(std::make_unique<Impl>()) {
    impl_->self = this;
    impl_->host = host;
}

// Defined here because the implementation's type has to be complete where its owning pointer
// destroys it.
Reader::~Reader() = default;

// An image number is its slot index plus one, so 0 can stand for no image. The part is zeroed
// first and gets its number at the very end, so a failed load leaves a part that names nothing.
uint16_t Reader::LoadInfo(uint16_t file, uint8_t *image_part) {
    std::memset(image_part, 0, kImagePartSize);
    uint32_t number = 0;
    // The loop does not stop at the first free slot, so the highest one wins: with slots 2 and 3
    // free, the new image becomes number 3.
    for (size_t i = 0; i < impl_->images.size(); ++i)
        if (!impl_->images[i].in_use) number = static_cast<uint32_t>(i + 1);
    if (number == 0) {
        impl_->images.emplace_back();
        number = static_cast<uint32_t>(impl_->images.size());
    }
    Image &im = impl_->images[number - 1];
    // A reused slot may still hold data of an earlier image. The number is set after the reset,
    // which would otherwise wipe it.
    im = Image{};
    im.number = number;
    uint16_t st;
    try {
        st = impl_->Load(file, &im);
    } catch (const std::bad_alloc &) {
        // Running out of memory becomes an ordinary load status, so it takes the same path below:
        // the slot is blanked and the status goes back to the caller.
        st = impl_->Fail(kOutOfMemory);
    }
    if (st != kOk) {
        im = Image{};
        return st;
    }
    // Until the host maps the image its addresses are the link-time ones.
    for (size_t i = 0; i < im.segments.size(); ++i) im.mapped[i] = Address{0, im.segments[i], 0};
    im.in_use = true;
    // The address tables and globals are mapped from the segment addresses, so im.mapped has to be
    // filled before this loop. MapInfo repeats the same two steps when the addresses change.
    for (Section &s : im.sections) {
        impl_->MapAddressTable(im, s);
        impl_->MapGlobals(im, s);
    }
    put32(image_part, number);
    return kOk;
}

// Replaces the link-time addresses with those the host reports, then rebuilds what depends on
// them. It can be called again for the same image.
uint16_t Reader::MapInfo(const uint8_t *image_part, void *client) {
    Image *im = impl_->ImageOf(image_part);
    if (!im) return kBadParameter;
    for (size_t i = 0; i < im->segments.size(); ++i) {
        // Each entry starts again from the link-time segment, so a second mapping does not
        // translate an address that was already translated. Without a host callback the link-time
        // address stays.
        im->mapped[i] = Address{0, im->segments[i], 0};
        if (impl_->host.map_addr) impl_->host.map_addr(impl_->host.ctx, &im->mapped[i], client);
    }
    // A low bound of 0xFFFF with a high bound of 0 is an empty range that holds no value. The two
    // caches are dropped as well, since their answers came from the old addresses; image 0 matches
    // no image because numbers start at 1.
    impl_->shared_low = 0xFFFF;
    impl_->shared_high = 0;
    impl_->addr_cache.image = 0;
    impl_->range_cache.valid = false;
    for (Section &s : im->sections) {
        impl_->MapAddressTable(*im, s);
        impl_->MapGlobals(*im, s);
    }
    return kOk;
}

// A part that names no loaded image is ignored.
void Reader::UnloadInfo(const uint8_t *image_part) {
    Image *im = impl_->ImageOf(image_part);
    if (im) impl_->Unload(im->number);
}

// --- modules -----------------------------------------------------------------

int Reader::WalkModules(const uint8_t *image, ModWalk walk, void *data) {
    Image *im = impl_->ImageOf(image);
    if (!im) return 0;
    // Modules are numbered from 1. The counter is wider than the 16-bit module number, so a list
    // of 65535 modules still ends where a 16-bit counter would wrap to 0. A callback stops the
    // walk with a nonzero low byte; 0x100 lets it go on.
    for (size_t m = 1; m <= im->modules.size(); ++m)
        if (int r = walk(data, static_cast<uint16_t>(m)); (r & 0xFF) != 0) return r;
    return 0;
}

// The name in a module record is a length byte at offset 20 with the text from offset 21, so its
// end comes from the length and not from a terminator. An unknown image or module is answered as
// an empty text.
uint16_t Reader::ModFullName(const uint8_t *image, uint16_t module, char *buf, uint16_t size) {
    Image *im = impl_->ImageOf(image);
    const uint8_t *rec = im ? impl_->ModRecord(*im, module) : nullptr;
    if (!rec) return CopyText("", 0, buf, size);
    return CopyText(reinterpret_cast<const char *>(rec + 21), rec[20], buf, size);
}

// Reduces the full name to a short one. A name ending in a parenthesis gives the text inside the
// last pair unchanged, so "a.lib(main.obj)" becomes "main.obj". Other names lose their directories
// and the last extension, so "C:\src\main.c" becomes "main".
uint16_t Reader::ModName(const uint8_t *image, uint16_t module, char *buf, uint16_t size) {
    Image *im = impl_->ImageOf(image);
    const uint8_t *rec = im ? impl_->ModRecord(*im, module) : nullptr;
    if (!rec) return CopyText("", 0, buf, size);
    const char *name = reinterpret_cast<const char *>(rec + 21);
    size_t n = rec[20];
    size_t start = 0, end = n;
    if (n > 0 && name[n - 1] == ')') {
        const char *open = nullptr;
        // Searches backwards from the character before the closing parenthesis. The decrement sits
        // in the condition so that index 0 is still tested and the unsigned counter does not wrap
        // inside the loop.
        for (size_t i = n - 1; i-- > 0;)
            if (name[i] == '(') {
                open = name + i;
                break;
            }
        if (open) {
            start = static_cast<size_t>(open - name) + 1;
            end = n - 1;
            return CopyText(name + start, end - start, buf, size);
        }
        // No opening parenthesis: the name is read as a plain path.
    }
    for (size_t i = 0; i < n; ++i) {
        char c = name[i];
        if (c == '\\' || c == '/' || c == ':') {
            // A separator also moves the end back to the full length, which forgets dots seen in
            // directory names: "v1.2/main" gives "main". Later dots replace earlier ones, so
            // "a.b.c" gives "a.b".
            start = i + 1;
            end = n;
        } else if (c == '.') {
            end = i;
        }
    }
    if (end < start) end = start;
    return CopyText(name + start, end - start, buf, size);
}

// The first two bytes of a module record are an offset into the image's language names. The result
// points into that table and not to a copy, so it must not be used after the image is unloaded.
const char *Reader::ModSrcLang(const uint8_t *image, uint16_t module) {
    Image *im = impl_->ImageOf(image);
    const uint8_t *rec = im ? impl_->ModRecord(*im, module) : nullptr;
    if (!rec) return "";
    uint16_t off = get16(rec);
    // The offset must lie inside the table and a zero byte must follow before its end, otherwise
    // the caller would read past the table.
    if (off >= im->languages.size() || !std::memchr(im->languages.data() + off, 0, im->languages.size() - off))
        return "";
    return reinterpret_cast<const char *>(im->languages.data() + off);
}

// The answer is a status: 0 when the module has information of that kind, 1 when it has none or
// does not exist. Kind 1 asks for types and 2 for lines; other values ask for locals.
uint16_t Reader::ModInfo(const uint8_t *image, uint16_t module, uint8_t handle_kind) {
    Image *im = impl_->ImageOf(image);
    const ModuleRef *m = im ? impl_->Mod(*im, module) : nullptr;
    if (!m) return 1;
    int kind = handle_kind == 1 ? kTypes : handle_kind == 2 ? kLines : kLocals;
    return m->info[kind].count != 0 ? 0 : 1;
}

uint8_t Reader::AddrMod(const uint8_t *image, Address a, uint16_t *module) {
    Image *im = impl_->ImageOf(image);
    return im ? impl_->AddrMod(im->number, *im, a, module) : kNotFound;
}

// An unknown image gives a default address, with no separate sign of failure.
Address Reader::ModAddr(const uint8_t *image, uint16_t module) {
    Image *im = impl_->ImageOf(image);
    return im ? impl_->ModAddr(*im, module) : Address{};
}

// --- symbols -------------------------------------------------------------------

uint8_t Reader::AddrSym(const uint8_t *image, uint16_t module, Address a, uint8_t *sym) {
    Image *im = impl_->ImageOf(image);
    if (!im) return kNotFound;
    std::memset(sym, 0, kSymbolPartSize);
    // When no module is given, AddrMod fills it in as a side effect of this test. An address that
    // lies in no module can still match a global, so that search is made straight away.
    if (module == 0 && !impl_->AddrMod(im->number, *im, a, &module)) return impl_->GlobalAtAddress(*im, a, sym, true);
    // LocalAtAddress is given the part and not the module, so the number has to be stored before
    // the call.
    put16(sym, module);
    // Whatever the local search finds wins over the globals, even if the match is not exact.
    if (uint8_t r = impl_->LocalAtAddress(*im, sym, a)) return r;
    // The local search may have written into the part, so everything after the module number is
    // cleared before the global search fills it.
    std::memset(sym + 2, 0, kSymbolPartSize - 2);
    return impl_->GlobalAtAddress(*im, a, sym);
}

namespace {

// First byte of a name that is really an encoded symbol part. SymName writes it and LookupSym
// recognises it; the same value introduces an escape inside the text.
constexpr uint8_t kHandleMark = 0xF0;

// Writes the mark and then the bytes of the part, replacing three values by a mark and a code.
// Bytes 01 00 F0 come out as 01, F0 02, F0 01. With zero escaped, the text holds no zero byte that
// would end it early. The local array is sized for a part in which each byte is escaped.
uint16_t EncodeHandleName(const uint8_t *sym, char *buf, uint16_t size) {
    char text[1 + 2 * kSymbolPartSize];
    size_t n = 0;
    text[n++] = static_cast<char>(kHandleMark);
    for (uint16_t i = 0; i < kSymbolPartSize; ++i) {
        uint8_t b = sym[i];
        if (b == 0xF0 || b == 0x00 || b == 0x60) {
            text[n++] = static_cast<char>(kHandleMark);
            text[n++] = static_cast<char>(b == 0xF0 ? 1 : b == 0x00 ? 2 : 3);
        } else {
            text[n++] = static_cast<char>(b);
        }
    }
    return CopyText(text, n, buf, size);
}

// Decodes within the given length; false for a text that is not a whole,
// valid encoding of a symbol part.
bool DecodeHandleName(const char *name, size_t length, uint8_t *sym) {
    // Starts after the leading mark, which the caller has already checked.
    size_t at = 1;
    for (uint16_t i = 0; i < kSymbolPartSize; ++i) {
        if (at >= length) return false;
        uint8_t b = static_cast<uint8_t>(name[at++]);
        if (b == kHandleMark) {
            // A mark as the last byte has lost its code, so the text was cut short.
            if (at >= length) return false;
            uint8_t code = static_cast<uint8_t>(name[at++]);
            if (code == 1) b = 0xF0;
            else if (code == 2) b = 0x00;
            else if (code == 3) b = 0x60;
            else return false;
        }
        sym[i] = b;
    }
    // Extra bytes after the part are refused, and so is a kind outside the known range, because
    // later routines choose their path by byte 11.
    return at == length && sym[11] >= kSymGlobal && sym[11] <= kSymEnumConst;
}

} // namespace

// The name kinds build on each other. Kind 3 demangles what kind 2 returns, and kind 2 falls back
// to kind 1 when no global name can be found for the symbol. Kind 0 is the encoded part itself,
// which LookupSym can turn back into a symbol.
uint16_t Reader::SymName(const uint8_t *image, const uint8_t *sym, const void *context, uint8_t name_kind, char *buf,
                         uint16_t size) {
    Image *im = impl_->ImageOf(image);
    if (!im) return CopyText("", 0, buf, size);
    uint8_t kind = sym[11];
    switch (name_kind) {
    case 0:
        return EncodeHandleName(sym, buf, size);
    case 1:
        switch (kind) {
        case kSymGlobal: return impl_->GlobalNameOf(*im, sym, buf, size, true);
        case kSymLocal: return impl_->LocalName(*im, sym, buf, size);
        case kSymMember:
        case kSymTypeName:
        case kSymEnumConst: return impl_->MemberName(*im, sym, buf, size);
        default: return CopyText("", 0, buf, size);
        }
    case 2:
        if (kind == kSymGlobal) return impl_->GlobalNameOf(*im, sym, buf, size, false);
        // A local part can carry the key of its global at offset 6, with 0 meaning none. A global
        // part is put together from it: same module, key at offset 2, kind in byte 11.
        if (kind == kSymLocal && get32(sym + 6) != 0) {
            uint8_t g[kSymbolPartSize] = {};
            put16(g, get16(sym));
            put32(g + 2, get32(sym + 6));
            g[11] = kSymGlobal;
            return impl_->GlobalNameOf(*im, g, buf, size, false);
        }
        if (kind == kSymLocal) {
            LocationList loc;
            // Without a stored key, the global is found by address. That needs a location in one
            // piece that lies in the program and not in the debugger. The match must be exact, or
            // the name of a neighbouring global would be returned.
            if (impl_->LocalLocation(*im, sym, nullptr, &loc) == kOk && loc.count == 1 &&
                !dip::InDebugger(loc.piece[0])) {
                uint8_t g[kSymbolPartSize] = {};
                put16(g, get16(sym));
                if (impl_->GlobalAtAddress(*im, loc.piece[0].address, g) == kExact)
                    return impl_->GlobalNameOf(*im, g, buf, size, false);
            }
        }
        return SymName(image, sym, context, 1, buf, size);
    case 3: {
        // The first call passes no buffer and asks just for the length. The second fills a buffer
        // with one byte more for the terminator.
        uint16_t n = SymName(image, sym, context, 2, nullptr, 0);
        if (n == 0) return 0;
        std::vector<char> name(n + 1u);
        SymName(image, sym, context, 2, name.data(), static_cast<uint16_t>(n + 1));
        if (demangle::IsMangledName(name.data(), n) == 0) {
            CopyText("", 0, buf, size);
            return 0;
        }
        return demangle::DemangleName(name.data(), n, buf, size);
    }
    default:
        CopyText("", 0, buf, size);
        return 0;
    }
}

// Works in stages: an encoded part is answered without a search, a symbol used as scope is turned
// into a scope name, operators and destructors are tried in source form, and the scope kind then
// decides where to look. The routine calls itself for the alternative spellings.
uint8_t Reader::LookupSym(const uint8_t *image, uint8_t scope_kind, const void *scope, const LookupRequest &request,
                          void *data) {
    Image *im = impl_->ImageOf(image);
    if (!im || request.name == nullptr) return kNotFound;
    if (request.name_length > 0 && static_cast<uint8_t>(request.name[0]) == kHandleMark) {
        uint8_t part[kSymbolPartSize];
        if (!DecodeHandleName(request.name, request.name_length, part)) return kNotFound;
        uint16_t module = get16(part);
        // The decoder checks the form and the kind but does not know the image, so the module
        // number is checked here.
        if (module == 0 || module > im->modules.size()) return kNotFound;
        // The host is asked for a symbol after the checks have passed, so a refused text creates
        // none.
        uint8_t *sym = impl_->host.new_sym ? impl_->host.new_sym(impl_->host.ctx, data) : nullptr;
        if (!sym) return kNotFound;
        std::memcpy(sym, part, kSymbolPartSize);
        return kExact;
    }
    if (request.kind() == 8) return kNotFound;
    // The request belongs to the caller and is constant, while the steps below rewrite its name,
    // scope and flags.
    LookupRequest req = request;
    std::vector<char> scope_text;
    uint16_t scope_module = 0;
    // Here the scope is a symbol part. Its name becomes the scope text, its module the
    // restriction, and the search goes on as a module scope. The text and the module number are
    // declared outside this block because req and scope keep pointing at them.
    if (scope_kind == 4) {
        const uint8_t *s = static_cast<const uint8_t *>(scope);
        uint16_t n = SymName(image, s, nullptr, 1, nullptr, 0);
        scope_text.resize(n + 1u);
        SymName(image, s, nullptr, 1, scope_text.data(), static_cast<uint16_t>(n + 1));
        req.scope = scope_text.data();
        req.scope_length = n;
        req.module = get16(s);
        scope_module = get16(s);
        scope_kind = 0;
        scope = &scope_module;
    }
    // A C++ program's names are written as its source writes them
    // ("Shape::operator+", "Shape::~Shape"): an operator's or destructor's
    // name is looked for in that form first.
    if ((req.kind() == 1 || req.kind() == 2) && req.name_length > 0) {
        std::string token(req.name, req.name_length);
        // A bracket operator can arrive as its opening bracket alone, so "(" is completed and
        // looked up as "operator()".
        if (token == "(") token = "()";
        if (token == "[") token = "[]";
        std::string plain = req.kind() == 1 ? "operator" + token : "~" + token;
        LookupRequest p = req;
        p.name = plain.data();
        p.name_length = static_cast<uint16_t>(plain.size());
        p.search = nullptr;
        p.search_length = 0;
        // Clears the four bits of the kind (mask 0x3C), which makes this an ordinary name.
        // Otherwise the nested call would come back to this branch and never end. The search range
        // is dropped too, since it pointed into the old name.
        p.flags = static_cast<uint16_t>(p.flags & ~(0x0F << 2));
        if (LookupSym(image, scope_kind, scope, p, data) == kExact) return kExact;
    }
    std::vector<char> op_name;
    if (req.kind() == 1) {
        // The operator's text must lie inside the name, because its offset is used below to cut
        // the name in two.
        if (req.search == nullptr || req.search < req.name || req.search + req.search_length > req.name + req.name_length) {
            impl_->Status(kBadOperator);
            return kNotFound;
        }
        char code[3];
        if (demangle::OperatorTokenCode(req.search, req.search_length, code) == 0) {
            impl_->Status(kBadOperator);
            return kNotFound;
        }
        // The operator's text is swapped for its three-character code and the rest of the name is
        // kept. A 5-character name with a 1-character operator at offset 2 becomes 2 + 3 + 2 = 7
        // characters.
        size_t before = static_cast<size_t>(req.search - req.name);
        op_name.assign(req.name, req.name + before);
        op_name.insert(op_name.end(), code, code + 3);
        op_name.insert(op_name.end(), req.search + req.search_length, req.name + req.name_length);
        req.name = op_name.data();
        req.name_length = static_cast<uint16_t>(op_name.size());
        // The code's letter is case-insensitive in a mangled name (the table
        // writes "$oj", names hold "$oJ"), so a lookup with case asks for both.
        if (req.flags & 2) {
            LookupRequest upper = req;
            std::vector<char> other = op_name;
            // The letter is the third character of the code, hence the offset of 2 from where the
            // code starts.
            other[before + 2] = text::AsciiUpper(other[before + 2]);
            upper.name = other.data();
            upper.search = nullptr;
            upper.flags = static_cast<uint16_t>(upper.flags & ~(0x0F << 2));
            LookupRequest lower = upper;
            lower.name = op_name.data();
            // Both searches run before their results are combined, so a hit on the first spelling
            // does not hide symbols with the second.
            uint8_t a = LookupSym(image, scope_kind, scope, lower, data);
            uint8_t b = LookupSym(image, scope_kind, scope, upper, data);
            return (a == kExact || b == kExact) ? kExact : kNotFound;
        }
    }
    // Looks in one module without the globals, which the callers add themselves. A plain name is
    // tried among the locals before the types. Operators and destructors find nothing here and
    // depend on the globals.
    auto in_module = [&](uint16_t module) -> bool {
        if (module == 0) return false;
        uint8_t k = req.kind();
        if (k == 0) {
            if (impl_->LookupModuleLocals(*im, module, req, data)) return true;
            return impl_->LookupModuleTypes(*im, module, req, data, 1);
        }
        if (k == 1 || k == 2) return false;
        return impl_->LookupModuleTypes(*im, module, req, data, 2);
    };
    // The restriction is wider than a module number. A nonzero high half means it matches no
    // module, so 0x00010003 is not taken for module 3.
    uint16_t restriction_low = static_cast<uint16_t>(req.module);
    bool restriction_high = (req.module >> 16) != 0;
    switch (scope_kind) {
    case 0: {
        // No scope counts as module 0, for which in_module answers false, leaving the globals.
        uint16_t module = scope ? *static_cast<const uint16_t *>(scope) : 0;
        bool found = false;
        if (req.module == 0 || (!restriction_high && restriction_low == module)) found = in_module(module);
        if (!found && req.kind() <= 2)
            found = impl_->LookupGlobals(im->number, *im, module, restriction_low, req, data);
        return found ? kExact : kNotFound;
    }
    case 1: {
        // The host asks the images other than the address's own with no
        // address at all: then only the restriction and the globals decide.
        Address a{};
        if (scope) a = *static_cast<const Address *>(scope);
        uint16_t module = 0;
        bool have = scope && impl_->AddrMod(im->number, *im, a, &module) != 0;
        bool agrees = have && (req.module == 0 || (!restriction_high && restriction_low == module));
        // When the address's module is not the one asked for, the search moves to the restriction.
        // With an address in module 5 and a restriction to 3, module 3 is searched.
        if (!agrees) module = req.module ? restriction_low : (have ? module : 0);
        bool found = false;
        // Locals around the address come first, so an inner name hides an outer one. They are
        // skipped if the address lies outside the restriction, if the low flag bit is set, or if
        // the request is not for a plain name.
        if (agrees && !(req.flags & 1) && req.kind() == 0)
            found = impl_->LookupLocalsAtAddress(*im, module, a, req, data);
        if (!found) {
            if (module == 0) {
                found = impl_->LookupGlobals(im->number, *im, 0, restriction_low, req, data);
            } else {
                found = in_module(module);
                if (!found && req.kind() <= 2)
                    found = impl_->LookupGlobals(im->number, *im, module, restriction_low, req, data);
            }
        }
        return found ? kExact : kNotFound;
    }
    case 2:
        // A member search needs the type part as its scope and takes no module restriction. Kinds
        // 3 to 7 have no members to offer.
        if (!scope || req.module != 0 || (req.kind() >= 3 && req.kind() <= 7)) return kNotFound;
        return impl_->LookupMembers(*im, static_cast<const uint8_t *>(scope), req, data) ? kExact : kNotFound;
    default:
        // Address-range scopes are answered by the host itself.
        return kNotFound;
    }
}

// Byte 11 of the part selects the routine. Type names and enumeration constants occupy no storage
// and are refused as a bad parameter.
uint16_t Reader::SymLocation(const uint8_t *image, const uint8_t *sym, const void *context, LocationList *out) {
    Image *im = impl_->ImageOf(image);
    if (!im) return kBadParameter;
    switch (sym[11]) {
    case kSymGlobal: return impl_->GlobalLocation(*im, sym, out);
    case kSymLocal: return impl_->LocalLocation(*im, sym, context, out);
    case kSymMember: return impl_->MemberLocation(*im, sym, context, out);
    default: return kBadParameter;
    }
}

// Only enumeration constants have a value without a location; other symbols have to be read
// through SymLocation.
uint16_t Reader::SymValue(const uint8_t *image, const uint8_t *sym, const void *, void *buf) {
    Image *im = impl_->ImageOf(image);
    if (!im || sym[11] != kSymEnumConst) return kBadParameter;
    return impl_->EnumConstValue(*im, sym, buf);
}

uint16_t Reader::SymType(const uint8_t *image, const uint8_t *sym, uint8_t *type) {
    Image *im = impl_->ImageOf(image);
    if (!im) return kBadParameter;
    switch (sym[11]) {
    case kSymGlobal: {
        uint32_t avail;
        // A global's type part is composed here and not taken from a type record: the module at
        // offset 0, zero at 2 and a flags byte at 4. The flags come from byte 8 of the global's
        // record, and are 0 when the image is v2 or the record cannot be found.
        const uint8_t *rec = impl_->GlobalRecord(*im, get32(sym + 2), &avail);
        uint8_t flags = (rec && !im->v2) ? rec[8] : 0;
        put16(type, get16(sym));
        put16(type + 2, 0);
        put16(type + 4, flags);
        put16(type + 6, 0x20);
        return kOk;
    }
    case kSymLocal: return impl_->LocalType(*im, sym, type);
    case kSymMember:
    case kSymTypeName:
    case kSymEnumConst: return impl_->MemberType(*im, sym, type);
    default: return kBadParameter;
    }
}

uint16_t Reader::SymInfoOf(const uint8_t *image, const uint8_t *sym, const void *context, SymInfo *out) {
    *out = SymInfo{};
    Image *im = impl_->ImageOf(image);
    if (!im) return kBadParameter;
    switch (sym[11]) {
    case kSymGlobal: impl_->GlobalInfo(*im, sym, out); return kOk;
    case kSymLocal: return impl_->LocalInfo(*im, sym, context, out);
    case kSymMember: return impl_->MemberInfo(*im, sym, context, out);
    // Type names and enumeration constants need no record: a code in the first byte is the whole
    // answer, and the other bytes keep their reset values.
    case kSymTypeName: out->bytes[0] = 4; return kOk;
    case kSymEnumConst: out->bytes[0] = 3; return kOk;
    default: return kBadParameter;
    }
}

// Applies to locals alone; other symbols and unknown images are answered with 1.
uint16_t Reader::SymParmLocation(const uint8_t *image, const uint8_t *sym, const void *context, LocationList *out,
                                 uint16_t n) {
    Image *im = impl_->ImageOf(image);
    if (!im || sym[11] != kSymLocal) return 1;
    return impl_->LocalParmLocation(*im, sym, context, out, n);
}

// The caller may pass a null info when it wants just the type part; the plug-in's table routine
// does so.
uint16_t Reader::SymObjType(const uint8_t *image, const uint8_t *sym, uint8_t *type, TypeInfo *info) {
    Image *im = impl_->ImageOf(image);
    if (!im || sym[11] != kSymLocal) return 1;
    return impl_->ObjType(*im, sym, type, info);
}

uint16_t Reader::SymObjLocation(const uint8_t *image, const uint8_t *sym, const void *context, LocationList *out) {
    Image *im = impl_->ImageOf(image);
    if (!im || sym[11] != kSymLocal) return 1;
    return impl_->ObjLocation(*im, sym, context, out);
}

// The scope kind decides what scope points to: a module number for 0, an address for 1, a type
// part for 2 and the reader's own ScopeBlock for 3. A pointer of the wrong type would be misread
// without an error.
int Reader::WalkSymList(const uint8_t *image, uint8_t scope_kind, const void *scope, SymWalk walk, uint8_t *sym,
                        void *data) {
    Image *im = impl_->ImageOf(image);
    if (!im) return 0;
    switch (scope_kind) {
    case 0: {
        uint16_t module = *static_cast<const uint16_t *>(scope);
        if (module != 0) {
            // A module with local information is walked through that alone. The globals serve as
            // the substitute for a module without it.
            if (impl_->Mod(*im, module) && impl_->Mod(*im, module)->info[kLocals].count != 0)
                return impl_->WalkModuleLocals(*im, module, walk, sym, data);
            return impl_->WalkGlobals(im->number, *im, module, walk, sym, data);
        }
        // Module 0 stands for the whole image: the locals module by module, then the globals. A
        // callback that stops the walk has to end it here, or the globals would still be reported.
        for (size_t m = 1; m <= im->modules.size(); ++m)
            if (int r = impl_->WalkModuleLocals(*im, static_cast<uint16_t>(m), walk, sym, data)) return r;
        return impl_->WalkGlobals(im->number, *im, 0, walk, sym, data);
    }
    case 1: return impl_->WalkLocalsAtAddress(*im, *static_cast<const Address *>(scope), walk, sym, data);
    case 2: return impl_->WalkMembers(*im, static_cast<const uint8_t *>(scope), walk, sym, data);
    case 3: {
        const ScopeBlock &b = *static_cast<const ScopeBlock *>(scope);
        uint16_t module = 0;
        // The block's locals belong to a module, so a block whose address lies in none has nothing
        // to walk.
        if (!impl_->AddrMod(im->number, *im, b.address, &module)) return 0;
        return impl_->WalkScopeBlockLocals(*im, module, b, walk, sym, data);
    }
    default:
        return 0; // scope kinds the host answers itself
    }
}

// Orders by module first, then by kind and key: globals and locals come before members. A local
// and the global it is linked to compare as equal, so the host sees one symbol where the image
// describes it twice.
int16_t Reader::SymCmp(const uint8_t *, const uint8_t *a, const uint8_t *b) {
    uint16_t ma = get16(a), mb = get16(b);
    if (ma != mb) return static_cast<int16_t>(ma - mb);
    uint8_t ka = a[11], kb = b[11];
    // The keys have 32 bits and their difference might not fit the 16-bit result, so just the sign
    // is returned.
    auto order = [](uint32_t x, uint32_t y) -> int16_t {
        return x == y ? 0 : (x < y ? -1 : 1);
    };
    if (ka == kSymGlobal) {
        if (kb == kSymGlobal) return order(get32(a + 2), get32(b + 2));
        // The local's link at offset 6 is compared with the global's key at offset 2: 7 against 7
        // gives 0. A local without a link sorts after the global, and the mirrored case below
        // returns the opposite sign.
        if (kb == kSymLocal) return get32(b + 6) ? order(get32(a + 2), get32(b + 6)) : -1;
        return -1;
    }
    if (ka == kSymLocal) {
        if (kb == kSymGlobal) return get32(a + 6) ? order(get32(a + 6), get32(b + 2)) : 1;
        if (kb == kSymLocal) return static_cast<int16_t>(get16(a + 4) - get16(b + 4));
        return -1;
    }
    if (ka >= kSymMember && ka <= kSymEnumConst) {
        if (kb >= kSymMember && kb <= kSymEnumConst) {
            // Members, type names and enumeration constants share one ordering, by the word at
            // offset 2 and then the word at offset 4. The kind itself is not compared.
            if (get16(a + 2) != get16(b + 2)) return static_cast<int16_t>(get16(a + 2) - get16(b + 2));
            return static_cast<int16_t>(get16(a + 4) - get16(b + 4));
        }
        return 1;
    }
    return 0;
}

uint8_t Reader::AddrScope(const uint8_t *image, uint16_t module, Address a, ScopeBlock *out) {
    Image *im = impl_->ImageOf(image);
    return im ? impl_->AddrScope(*im, module, a, out) : kNotFound;
}

// The incoming block should be one that AddrScope or this routine produced, because its record and
// base fields are the reader's own data and not something the host can make up.
uint8_t Reader::ScopeOuter(const uint8_t *image, uint16_t module, const ScopeBlock &in, ScopeBlock *out) {
    Image *im = impl_->ImageOf(image);
    return im ? impl_->ScopeOuter(*im, module, in, out) : kNotFound;
}

} // namespace kelmor
