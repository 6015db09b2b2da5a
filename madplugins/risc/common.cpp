/*
 * Gives the RISC plug-ins their access to the host and the text and byte-order helpers of the
 * disassembler. SetHost stores the one shared pointer, and the functions that call the host first
 * ask HostHas whether its table reaches the entry they need. Before SetHost, or with a shorter
 * table, memory reads return no bytes and numbers are formatted locally. ReadMemory is the common
 * path for instruction bytes and stack words, while FormatOperandValue sends each operand to
 * SignedText or AddressText by its kind.
 */
#include "madplugins/risc/risc.h"

#include <cstdio>
#include <cstring>

#include "dig/plugin_frame.h"

namespace risc {

namespace {
// Borrowed, not owned: nothing here copies or frees the table, so it must outlive its use.
const MadHostTable *gHost = nullptr;
}

void SetHost(const MadHostTable *host) { gHost = host; }
const MadHostTable *Host() { return gHost; }
bool HostHas(uint16_t offset) { return gHost && HostTableHas(gHost->size, offset); }

void Store(const DecodedIns &in, StoredIns &out) {
    out.Word = in.Word;
    // Flags and Index are cut to one byte here and Load cannot bring the rest back, so both must
    // stay below 256.
    out.Flags = static_cast<uint8_t>(in.Flags);
    out.Index = static_cast<uint8_t>(in.Index);
    out.Size = in.Size;
    out.OperandCount = in.OperandCount;
    std::memcpy(out.Operands, in.Operands, sizeof out.Operands);
}

void Load(const StoredIns &in, DecodedIns &out) {
    out.Word = in.Word;
    out.Flags = in.Flags;
    out.Index = in.Index;
    out.Size = in.Size;
    out.OperandCount = in.OperandCount;
    std::memcpy(out.Operands, in.Operands, sizeof out.Operands);
}

unsigned ReadMemory(const AddressRecord &address, unsigned length, void *buffer) {
    if (!HostHas(32) || !gHost->read_mem) return 0;
    // Longer requests are cut to 65535 bytes, so a caller has to compare the returned count with
    // what it asked for.
    return gHost->read_mem(address, static_cast<uint16_t>(length > 0xffff ? 0xffff : length), buffer);
}

bool ReadWord(uint32_t offset, bool bigEndian, uint32_t &value) {
    uint8_t b[4];
    // A short read fails and leaves the value untouched. The segment is given as 0.
    if (ReadMemory({offset, 0, 0}, 4, b) != 4) return false;
    value = bigEndian ? (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3])
                      : (uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0]);
    return true;
}

void Notify(uint8_t kind) {
    if (HostHas(52) && gHost->notify) gHost->notify(kind, nullptr);
}

namespace {

size_t Copy(const char *text, char *out, size_t room) {
    size_t n = std::strlen(text);
    if (room) {
        // Room for the terminator is set aside first. The result counts the characters written,
        // not the length of the full text.
        size_t k = n < room - 1 ? n : room - 1;
        std::memcpy(out, text, k);
        out[k] = 0;
        return k;
    }
    return 0;
}

}  // namespace

size_t SignedText(int32_t value, unsigned radix, char *out, size_t room) {
    if (HostHas(88) && gHost->type_info && gHost->type_to_string) {
        MadTypeInfoRecord rec;
        if (gHost->type_info(kMadTypeInteger, -4, &rec) == 0) {
            uint32_t u = static_cast<uint32_t>(value);
            // The value is passed to the host with its low byte first.
            uint8_t v[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
            char text[41];
            uint16_t len = sizeof text - 1;
            if (gHost->type_to_string(static_cast<uint16_t>(radix), &rec, v, &len, text) == 0) {
                text[len < sizeof text ? len : sizeof text - 1] = 0;
                return Copy(text, out, room);
            }
        }
    }
    char text[24];
    // Subtracting as unsigned also covers the lowest int32 value, whose magnitude 0x80000000 does
    // not fit an int32. -16 is printed as -0x10.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    if (radix == 10)
        std::snprintf(text, sizeof text, "%s%u", value < 0 ? "-" : "", magnitude);
    else
        std::snprintf(text, sizeof text, "%s0x%x", value < 0 ? "-" : "", magnitude);
    return Copy(text, out, room);
}

size_t AddressText(uint32_t offset, uint16_t segment, unsigned radix, char *out, size_t room) {
    if (HostHas(60) && gHost->addr_to_string && room) {
        // Type 12 is the flat 32-bit pointer of every RISC type table.
        gHost->addr_to_string({offset, segment, 0}, 12, 1, out, static_cast<uint16_t>(room > 0xffff ? 0xffff : room));
        out[room - 1] = 0;
        // An empty answer from the host falls through to the plain hexadecimal form.
        if (out[0]) return std::strlen(out);
    }
    (void)radix;
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", offset);
    return Copy(text, out, room);
}

// An instruction word is read whole or not at all: the bytes of a word cut
// short by unreadable memory, filled out with zeros, would decode as some
// other instruction.
uint8_t ReadInsBytes(DisasmData *data, uint32_t offset, unsigned length, uint8_t *buffer) {
    // Works on a copy, so the instruction's own address stays in place for relative operands.
    AddressRecord at = data->Address;
    at.offset += offset;
    return ReadMemory(at, length, buffer) == length ? 0 : 1;
}

size_t FormatOperandValue(DisasmData *data, const DecodedIns *ins, unsigned i, char *out, size_t room) {
    if (room) *out = 0;
    const DecodedOperand &op = ins->Operands[i];
    // A radix of 0 means 16.
    unsigned radix = data->Radix ? data->Radix : 16;
    switch (op.Type & kOpKindMask) {
    case kOpImmediate:
    case kOpBaseDisp:
        return SignedText(static_cast<int32_t>(op.Value), radix, out, room);
    case kOpRelative:
        return AddressText(data->Address.offset + op.Value, data->Address.segment, radix, out, room);
    case kOpAbsolute:
        return AddressText(op.Value, data->Address.segment, radix, out, room);
    default:
        // Operands without a number to print give 0 and leave the text empty.
        return 0;
    }
}

void SwapHook(const DisasmHandle *h, DisasmData *, DecodedIns *ins) {
    // The bytes 4e 80 00 20 loaded low byte first give 0x2000804e; the swap makes that 0x4e800020,
    // the blr the tables expect.
    if (h->SwapBytes) ins->Word = __builtin_bswap32(ins->Word);
}

uint8_t NoFilter(unsigned, const DecodedIns *) { return 0; }

size_t NoTrailer(const DisasmHandle *, DisasmData *, DecodedIns *, unsigned, char *, size_t) { return 0; }

}  // namespace risc
