// The reader-type walks behind the natural print forms: structure members,
// array bounds and enumeration constant names.
#include "dravik/h/expr_natural.h"

#include <cstring>
#include <vector>
#include <string>

#include "hosting/dip_manager.h"

namespace {

// The source form of a symbol's name.
constexpr uint8_t kSourceName = 1;
// Member entries of a structure walk (base-class markers are skipped).
constexpr uint8_t kWalkMember = 0;

struct Collected {
    std::vector<ExprSymbolBytes> *out;
};

// Keeps a copy of the handle's bytes, so the list owns its entries and does not depend on the
// walk's own storage.
DipWalkResult CollectMember(uint8_t walk_info, DipSymHandle *sym, void *data) {
    if (walk_info != kWalkMember || sym == nullptr) return 0;
    const auto *bytes = reinterpret_cast<const uint8_t *>(sym);
    static_cast<Collected *>(data)->out->emplace_back(bytes, bytes + DIPHandleBytes(kHandleSymbol));
    return 0;
}

// Unlike CollectMember, this keeps entries of other kinds with their walk_info, even when they
// have no handle; their symbol is then empty. A member without a handle is dropped.
DipWalkResult CollectPart(uint8_t walk_info, DipSymHandle *sym, void *data) {
    auto *out = static_cast<std::vector<ExprStructPart> *>(data);
    ExprStructPart part{walk_info, {}};
    if (sym != nullptr) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(sym);
        part.symbol.assign(bytes, bytes + DIPHandleBytes(kHandleSymbol));
    }
    if (walk_info != kWalkMember || sym != nullptr) out->push_back(std::move(part));
    return 0;
}

// The handle points into the vector's own bytes, so it is valid only while that vector lives and
// is not resized.
DipSymHandle *AsHandle(const ExprSymbolBytes &bytes) {
    return reinterpret_cast<DipSymHandle *>(const_cast<uint8_t *>(bytes.data()));
}

struct EnumConstant {
    uint64_t value;
    std::string name;
};

// Brings a value of the given width to a full 64 bits. One byte 0xFF becomes 0xFFFFFFFFFFFFFFFF
// when signed and stays 0xFF when unsigned.
uint64_t Extended(uint64_t v, uint32_t bytes, bool is_signed) {
    // Widths of 8 and up must leave here, since the shift by bytes * 8 below would reach 64, which
    // is undefined.
    if (bytes == 0 || bytes >= 8) return v;
    uint64_t mask = (uint64_t{1} << (bytes * 8)) - 1;
    v &= mask;
    if (is_signed && ((v >> (bytes * 8 - 1)) & 1)) v |= ~mask;
    return v;
}

std::vector<EnumConstant> EnumConstants(const ExprStackItem *e) {
    std::vector<EnumConstant> constants;
    for (const ExprSymbolBytes &c : ExprStructMembers(e)) {
        uint8_t raw[8] = {};
        // A member whose value can't be read is left out, so the names are then built from the
        // remaining constants.
        if (DIPSymValue(AsHandle(c), e->context, raw) != 0) continue;
        uint64_t v = 0;
        std::memcpy(&v, raw, sizeof v);
        char name[256];
        ExprMemberName(c, name, sizeof name);
        // Extended by the enumeration's own size and sign, so that bytes beyond its width can't
        // spoil the comparison with the entry's value.
        constants.push_back({Extended(v, e->info.size, !IsUnsignedModifier(e->info.modifier)), name});
    }
    return constants;
}

}  // namespace

std::vector<ExprSymbolBytes> ExprStructMembers(const ExprStackItem *e) {
    std::vector<ExprSymbolBytes> members;
    if (e->type == nullptr) return members;
    Collected c{&members};
    DIPWalkSymList(kScopeType, e->type, CollectMember, &c);
    return members;
}

std::vector<ExprStructPart> ExprStructParts(const ExprStackItem *e) {
    std::vector<ExprStructPart> parts;
    if (e->type != nullptr) DIPWalkSymList(kScopeType, e->type, CollectPart, &parts);
    return parts;
}

bool ExprMemberIsFunction(const ExprSymbolBytes &member, LocationContext *context) {
    std::vector<uint8_t> type(DIPHandleBytes(kHandleType));
    auto *handle = reinterpret_cast<DipTypeHandle *>(type.data());
    TypeInfoRecord info;
    // The order matters: info is filled by the second call and read only after both calls succeed.
    // A failed lookup counts as not a function.
    return DIPSymType(AsHandle(member), handle) == 0 && DIPTypeInfo(handle, context, &info) == 0 &&
           info.kind == kTypeFunction;
}

void ExprMemberName(const ExprSymbolBytes &member, char *buffer, size_t size) {
    if (size == 0) return;
    buffer[0] = '\0';
    uint16_t n = DIPSymName(AsHandle(member), nullptr, kSourceName, buffer, static_cast<uint16_t>(size));
    // The returned length may reach or exceed the buffer, so the closing zero is put at the last
    // byte at the latest.
    buffer[n < size ? n : size - 1] = '\0';
}

// On false, neither low_bound nor count has been written.
bool ExprArrayBounds(const ExprStackItem *e, int32_t *low_bound, uint32_t *count) {
    if (e->type == nullptr || e->info.kind != kTypeArray) return false;
    DipArrayInfo info;
    if (DIPTypeArrayInfo(e->type, e->context, &info, nullptr) != 0) return false;
    *low_bound = info.low_bound;
    *count = info.count;
    return true;
}

// Reads the entry's integer directly, so the entry must already hold a value and not a location.
// On false the buffer holds an empty text, provided size is not 0.
bool ExprEnumNames(const ExprStackItem *e, char *buffer, size_t size) {
    if (size == 0) return false;
    buffer[0] = '\0';
    std::vector<EnumConstant> constants = EnumConstants(e);
    uint64_t value = e->v.integer;
    std::string text;
    for (const EnumConstant &c : constants)
        if (c.value == value) {
            text = c.name;  // the first constant of that value
            break;
        }
    // Otherwise the value taken apart: largest constant whose bits all lie in
    // what remains, until nothing remains.
    uint64_t rest = text.empty() ? value : 0;
    // With constants 1, 2, 4 and 6, the value 7 takes 6 first, leaving 1, then 1, giving the two
    // names joined by "+". Each round clears at least one bit, so the loop ends. Bits that no
    // constant fits make the whole call fail.
    while (rest != 0) {
        const EnumConstant *best = nullptr;
        for (const EnumConstant &c : constants)
            if (c.value != 0 && (c.value & ~rest) == 0 && (best == nullptr || c.value > best->value)) best = &c;
        if (best == nullptr) return false;
        if (!text.empty()) text += "+";
        text += best->name;
        rest &= ~best->value;
    }
    // The text is still empty here for a value of 0 that no constant has. A text too long for the
    // buffer is refused rather than cut.
    if (text.empty() || text.size() + 1 > size) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}
