// libFuzzer target: names for the demangler and byte strings for the
// location-expression evaluator, both of which come from files.
#include <cstring>
#include <vector>

#include "dipplugins/common/demangle.h"
#include "dipplugins/common/location.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0 || size > 0xFFFF) return 0;
    std::vector<char> name(data, data + size);
    name.push_back(0);
    uint16_t n = static_cast<uint16_t>(size);
    char buf[256];
    for (uint16_t s : {uint16_t(0), uint16_t(1), uint16_t(7), uint16_t(sizeof buf)})
        demangle::DemangleName(name.data(), n, s ? buf : nullptr, s);
    demangle::DemangleName(name.data(), n, buf, 5);
    const char *t;
    uint16_t len;
    for (uint16_t i = 0; i < 4; ++i) demangle::MangledScopePart(name.data(), n, i, &t, &len);
    demangle::MangledBaseName(name.data(), n, &t, &len);
    demangle::MangledNameKind(name.data(), n);
    char code[3];
    demangle::OperatorTokenCode(name.data(), n, code);

    static uint32_t regs[32];
    static uint8_t memory[64];
    dip::LocationHost h;
    h.item_location = [](void *, const void *, uint16_t item, LocationList *out) -> uint16_t {
        if (item >= 5 && item < 37) dip::LocationMake(out, true, AddressRecord{}, &regs[item - 5]);
        else dip::LocationMake(out, false, AddressRecord{0x10, 1, 0});
        return 0;
    };
    h.assign_location = [](void *, LocationList *dst, const LocationList *src, uint32_t bytes) -> uint16_t {
        uint32_t at = dip::InDebugger(src->piece[0]) ? 0 : src->piece[0].address.offset;
        if (bytes > 8 || at > sizeof memory - bytes) return 0x4016;
        std::memcpy(dst->piece[0].memory, memory + at, bytes);
        return 0;
    };
    LocationList out, pushed;
    dip::LocationMake(&pushed, false, AddressRecord{0x20, 1, 0});
    dip::EvalLocationExpr(h, nullptr, data, size, nullptr, &out);
    dip::EvalLocationExpr(h, nullptr, data, size, &pushed, &out);
    dip::ExprProperties(data, size);
    dip::ExprLength(data, size);
    return 0;
}
