// x86 text: instruction bytes through the read-ahead cache, operand values
// through the host's number and address texts, and the Intel-syntax hooks.
#include <cstring>

#include "madplugins/x86/x86_decode.h"
using namespace x86;
#include "madplugins/x86/x86_tables.h"

using namespace x86_tables;

namespace x86 {

namespace {

// Reads nothing, so until a host seam is set every decode finds no bytes.
unsigned NoMemory(void *, const AddressRecord &, unsigned, void *) { return 0; }

// Ignores the radix. Digits are collected lowest first and written in reverse, and the do loop
// makes zero print as 0x0. The mask is skipped at 4 bytes because a shift by 32 is undefined; with
// bytes 1, 0x1FF prints as 0xFF. The n + 3 leaves space for the prefix and the terminator.
size_t HexNumber(void *, uint32_t value, unsigned bytes, unsigned, char *out, size_t room) {
    static const char digits[] = "0123456789ABCDEF";
    if (bytes < 4) value &= (1u << (8 * bytes)) - 1;
    char tmp[12];
    unsigned n = 0;
    do {
        tmp[n++] = digits[value & 15];
        value >>= 4;
    } while (value);
    if (room < n + 3) {  // does not fit: as much as fits
        TextOut t{out, room ? room - 1 : 0, 0};
        t.puts("0x");
        while (n) t.put(tmp[--n]);
        if (room) t.end();
        return t.len < room ? t.len : (room ? room - 1 : 0);
    }
    size_t len = n + 2;
    *out++ = '0';
    *out++ = 'x';
    while (n) *out++ = tmp[--n];
    *out = 0;
    return len;
}

// Types 19 and 21 carry a segment, and 18 and 19 a 16-bit offset: type 19 with segment 0x1234 and
// offset 0x10 gives 0x1234:0x10. The colon overwrites the first text's terminator, and the second
// number supplies a new one.
size_t HexAddress(void *ctx, unsigned type, uint16_t segment, uint32_t offset, unsigned radix, char *out,
                  size_t room) {
    size_t n = 0;
    if (type == 19 || type == 21) {
        n = HexNumber(ctx, segment, 2, radix, out, room);
        if (n + 1 < room) out[n++] = ':';
    }
    return n + HexNumber(ctx, offset, (type == 18 || type == 19) ? 2 : 4, radix, out + n, room - n);
}

// The seam starts with the plain hexadecimal texts, so formatting works before a host is bound.
// The optional callbacks are null until then, which is why SystemConfigByte and AddrClassOf test
// theirs before calling.
HostSeam gSeam = {NoMemory, HexNumber, HexAddress, nullptr};

}  // namespace

uint8_t SystemConfigByte(unsigned index) {
    const uint8_t *c = gSeam.SystemConfig ? gSeam.SystemConfig(gSeam.Context) : nullptr;
    return c && index < 8 ? c[index] : 0;
}

uint8_t AddrClassOf(const AddressRecord &address) {
    return gSeam.AddrClass ? gSeam.AddrClass(gSeam.Context, address) : kClass32;
}

namespace {

// Read-ahead cache of instruction bytes.
struct ReadCache {
    AddressRecord address;
    // Number of valid bytes from address on; 0 marks the cache as empty, whatever address holds.
    unsigned count = 0;
    uint8_t bytes[128];
};
ReadCache gCache;

// The top bit of the segment does not count, so 0x0017 and 0x8017 share cached bytes; the section
// must match exactly.
bool SameSegment(const AddressRecord &a, const AddressRecord &b) {
    return ((a.segment ^ b.segment) & 0x7fff) == 0 && a.section == b.section;
}

}  // namespace

// Cached bytes came through the old seam's reader, so they are dropped with it.
void SetHostSeam(const HostSeam &seam) {
    gSeam = seam;
    InvalidateReadCache();
}
const HostSeam &GetHostSeam() { return gSeam; }

void InvalidateReadCache() { gCache.count = 0; }

void FillReadCache(const AddressRecord &address, unsigned length) {
    if (length > sizeof gCache.bytes) length = sizeof gCache.bytes;
    gCache.address = address;
    gCache.count = gSeam.ReadMem(gSeam.Context, address, length, gCache.bytes);
}

// rel is unsigned, so an address below the cached start wraps to a huge value and fails the rel <
// count test; that test must stay ahead of count - rel. With 128 bytes cached at 0x1000, asking
// for 4 at 0x107E gives rel 126 with 2 left, so the cache is refilled from 0x107E. The answer 0
// means at least one byte was copied, possibly fewer than length; ReadableInsBytes gives the
// count.
uint8_t ReadInsBytes(DisasmData *data, uint32_t offset, unsigned length, uint8_t *buffer) {
    AddressRecord at = data->Address;
    at.offset += offset;
    uint32_t rel = at.offset - gCache.address.offset;
    if (!(gCache.count && SameSegment(at, gCache.address) && rel < gCache.count && length <= gCache.count - rel))
        FillReadCache(at, sizeof gCache.bytes);
    rel = at.offset - gCache.address.offset;
    if (!gCache.count || rel >= gCache.count) return 1;
    unsigned n = gCache.count - rel < length ? gCache.count - rel : length;
    std::memcpy(buffer, gCache.bytes + rel, n);
    return 0;
}

unsigned ReadableInsBytes(DisasmData *data, unsigned length) {
    AddressRecord at = data->Address;
    uint32_t rel = at.offset - gCache.address.offset;
    if (!(gCache.count && SameSegment(at, gCache.address) && rel < gCache.count && length <= gCache.count - rel))
        FillReadCache(at, sizeof gCache.bytes);
    rel = at.offset - gCache.address.offset;
    if (!gCache.count || !SameSegment(at, gCache.address) || rel >= gCache.count) return 0;
    return gCache.count - rel < length ? gCache.count - rel : length;
}

// Never reads the target. The pointer leads into the shared cache, so it is good only until the
// next fill; null means the whole range is not cached.
const uint8_t *CachedInsBytes(const DisasmData *data, uint32_t offset, unsigned length) {
    AddressRecord at = data->Address;
    at.offset += offset;
    uint32_t rel = at.offset - gCache.address.offset;
    if (gCache.count && SameSegment(at, gCache.address) && rel < gCache.count && length <= gCache.count - rel)
        return gCache.bytes + rel;
    return nullptr;
}

namespace {

unsigned SignificantBytes(uint32_t v) { return v <= 0xff ? 1 : v <= 0xffff ? 2 : v <= 0xffffff ? 3 : 4; }

}  // namespace

// Gives just the number or address of an operand; OperandHook adds brackets, registers and
// keywords. An empty text is a valid result: a zero displacement beside a register prints nothing,
// while an address without registers is printed even when it is 0.
size_t FormatOperandValue(DisasmData *data, const DecodedIns *ins, unsigned i, char *out, size_t room) {
    if (room) *out = 0;
    const DecodedOperand &op = ins->Operands[i];
    bool op32 = ins->Flags & kOp32;
    unsigned radix = data->Radix ? data->Radix : 16;
    switch (op.Type & kOpKindMask) {
    case kOpImmediate: {
        unsigned bytes = op.RefType == kRefByte ? 1 : op.RefType == kRefWord ? 2
                       : (op.RefType == kRefDword || op.RefType == kRefReal32) ? 4 : op32 ? 4 : 2;
        return gSeam.NumberText(gSeam.Context, op.Value, bytes, radix, out, room);
    }
    case kOpRelative: {
        uint32_t target = data->Address.offset + op.Value;
        if (!op32) target &= 0xffff;
        return gSeam.AddressText(gSeam.Context, op32 ? 20 : 18, data->Address.segment, target, radix, out, room);
    }
    case kOpAbsolute:
        if (op.Type & kOpFar)
            return gSeam.AddressText(gSeam.Context, op32 ? 21 : 19, op.Segment, op.Value, radix, out, room);
        [[fallthrough]];
    case kOpBaseDisp:
    case kOpBaseIndex: {
        if (!op.Base && !op.IndexReg)
            return gSeam.NumberText(gSeam.Context, op.Value, (ins->Flags & kAddr32) ? 4 : 2, radix, out, room);
        if (op.Value == 0) return 0;
        int32_t v = static_cast<int32_t>(op.Value);
        // Negation is done unsigned so that 0x80000000 does not overflow. A displacement of
        // 0xFFFFFFFC gives the magnitude 4, printed as -0x4 by the plain texts.
        uint32_t mag = v < 0 ? 0u - op.Value : op.Value;
        size_t n = 0;
        if (v < 0 && room > 1) out[n++] = '-';
        return n + gSeam.NumberText(gSeam.Context, mag, SignificantBytes(mag), radix, out + n, room - n);
    }
    default:
        return 0;
    }
}

namespace {

bool IsString(const DecodedIns &ins) { return FormOf(ins).Attrs & A_STR; }

bool IsMemory(const DecodedOperand &op) {
    unsigned k = op.Type & kOpKindMask;
    return k == kOpBaseDisp || k == kOpBaseIndex || (k == kOpAbsolute && !(op.Type & kOpFar));
}

void PutUpper(TextOut &t, const char *s, bool upper) {
    if (!upper) {
        t.puts(s);
        return;
    }
    for (; *s; ++s) t.put(*s >= 'a' && *s <= 'z' ? static_cast<char>(*s - 32) : *s);
}

// A register name or size keyword straight from the pool.
void PutRegister(TextOut &t, unsigned reg, unsigned flags) {
    if (reg >= kRegisterCount) return;
    // MnemonicText writes into the buffer directly, so the cursor, room and length are advanced by
    // hand. The extra 1 is the terminator's place, which TextOut keeps out of room.
    size_t n = MnemonicText(kPool, kRegisterNames[reg], t.p, t.room + 1, (flags & kFormatUpperRegs) != 0);
    t.p += n;
    t.room -= n;
    t.len += n;
}

// t.len also counts characters that did not fit; the hooks return the length actually stored.
size_t Finish(TextOut &t, size_t room) {
    if (room) t.end();
    return t.len < room ? t.len : (room ? room - 1 : 0);
}

}  // namespace

// Prefixes, the table name, and the short string forms.
size_t NameHook(const DisasmHandle *, DisasmData *, DecodedIns *ins, unsigned, char *out, size_t room) {
    bool str = IsString(*ins);
    bool shortForm = str && !(ins->Flags & (kPfxSegments | kPfxAddrSize));
    // Marking the operands comes before the buffer test, so a call that wants no name still hides
    // them. A segment or address-size prefix rules out the short form, because the operands are
    // then needed to show it.
    if (shortForm) {
        for (unsigned i = 0; i < kMaxOperands; ++i)
            if (ins->Operands[i].Type) ins->Operands[i].Type |= kOpHidden;
    }
    if (!out || !room) return 0;
    TextOut t{out, room - 1, 0};
    if (ins->Flags & kPfxLock) t.puts("lock ");
    if (ins->Flags & kPfxRepne) t.puts("repne ");
    if (ins->Flags & kPfxRepe) {
        uint16_t name = NameOf(*ins);
        t.puts(name == N_cmps || name == N_scas ? "repe " : "rep ");
    }
    {
        size_t n = MnemonicText(kPool, NameOf(*ins), t.p, t.room + 1, false);
        t.p += n;
        t.room -= n;
        t.len += n;
    }
    if (shortForm) {
        // The size letter comes from the first memory operand, so movs on dwords reads movsd. The
        // hidden mark set above does not disturb IsMemory, which looks at the kind bits and
        // kOpFar.
        uint8_t ref = kRefByte;
        for (unsigned i = 0; i < kMaxOperands; ++i) {
            const DecodedOperand &op = ins->Operands[i];
            if (IsMemory(op)) {
                ref = op.RefType;
                break;
            }
        }
        t.put(ref == kRefByte ? 'b' : ref == kRefWord ? 'w' : 'd');
    }
    return Finish(t, room);
}

// One operand in Intel syntax.
size_t OperandHook(const DisasmHandle *, DisasmData *data, DecodedIns *ins, unsigned flags, unsigned i, char *out,
                   size_t room) {
    if (!room) return 0;
    const DecodedOperand &op = ins->Operands[i];
    const Form &form = FormOf(*ins);
    TextOut t{out, room - 1, 0};
    bool upperRegs = flags & kFormatUpperRegs;
    char value[48];
    unsigned kind = op.Type & kOpKindMask;
    if (kind == kOpRegister) {
        PutRegister(t, op.Base, flags);
        return Finish(t, room);
    }
    if (form.Attrs & A_NEARPTR) PutUpper(t, "near ptr ", flags & kFormatUpperName);
    if (form.Attrs & A_FARPTR) PutUpper(t, "far ptr ", flags & kFormatUpperName);
    size_t valueLen = FormatOperandValue(data, ins, i, value, sizeof value);
    if (!IsMemory(op)) {
        t.write(value, valueLen);
        return Finish(t, room);
    }
    // A string instruction's operands reach here only in the long form
    // (the short one hides them), where each keeps its size keyword.
    bool sized = (flags & kFormatSizes) && PoolTextLength(kPool, kRegisterNames[kRegSizeKeywords + op.RefType]);
    if (sized) {
        PutRegister(t, kRegSizeKeywords + op.RefType, flags);
        if (upperRegs) PutUpper(t, " ptr ", true);
        else t.write(" ptr ", 5);
    }
    if ((ins->Flags & kPfxSegments) && !(op.Type & kOpEsOnly)) {
        static constexpr struct { uint16_t bit; uint8_t reg; } segs[] = {
            {kPfxCs, kRegCs}, {kPfxDs, kRegDs}, {kPfxEs, kRegEs}, {kPfxFs, kRegFs}, {kPfxGs, kRegGs}, {kPfxSs, kRegSs}};
        for (auto &s : segs) {
            if (ins->Flags & s.bit) {
                PutRegister(t, s.reg, flags);
                t.put(':');
                break;
            }
        }
        // The override belongs to one operand, so its bits are cleared in *ins once it is handled
        // and a later operand does not repeat it. An operand tied to es is passed over and leaves
        // the bits for the next one.
        ins->Flags &= static_cast<uint16_t>(~kPfxSegments);
    }
    if (!op.Base && !op.IndexReg) {
        // Without a size keyword the brackets keep an absolute offset from
        // reading as an immediate.
        if (!sized) t.put('[');
        t.write(value, valueLen);
        if (!sized) t.put(']');
        return Finish(t, room);
    }
    // The option moves the displacement: -4 on ebp reads [ebp-0x4] inside and -0x4[ebp] outside. A
    // negative value brings its own sign, so only the others get a plus.
    bool inside = flags & kFormatInside;
    if (!inside) t.write(value, valueLen);
    t.put('[');
    if (op.Base) PutRegister(t, op.Base, flags);
    if (op.IndexReg) {
        if (op.Base) t.put('+');
        PutRegister(t, op.IndexReg, flags);
        // An index without a base keeps its scale of 1: "[eax]" would read
        // back as a base, another encoding.
        if (op.Scale != 1 || !op.Base) {
            t.put('*');
            t.put(static_cast<char>('0' + op.Scale % 10));
        }
    }
    if (inside && valueLen) {
        if (value[0] != '-') t.put('+');
        t.write(value, valueLen);
    }
    t.put(']');
    return Finish(t, room);
}

size_t TrailerHook(const DisasmHandle *, DisasmData *data, DecodedIns *ins, unsigned flags, char *out,
                   size_t room) {
    if (!(ins->Flags & kEmulatorInt) || !room) return 0;
    TextOut t{out, room - 1, 0};
    PutUpper(t, "; int ", flags & kFormatUpperName);
    char value[24];
    gSeam.NumberText(gSeam.Context, ins->Operands[4].Value, 1, data->Radix ? data->Radix : 16, value, sizeof value);
    t.puts(value);
    return Finish(t, room);
}

// Bit 0 of parts asks for the name and bit 1 for the operands. Unlike the hooks, this returns the
// full length wanted, which may be size or more when the buffer was too small.
size_t FormatText(DisasmData *data, unsigned parts, unsigned flags, char *buffer, size_t size) {
    char name[64];
    char operands[256];
    size_t n = FormatIns(Handle(), data, &data->Ins, flags, (parts & 1) ? name : nullptr, sizeof name,
                         (parts & 2) ? operands : nullptr, sizeof operands);
    size_t nameLen = (parts & 1) ? std::strlen(name) : 0;
    // The engine ends the operand list with a blank; the caller trims it.
    while (n && operands[n - 1] == ' ') --n;
    TextOut t{buffer, size ? size - 1 : 0, 0};
    t.write(name, nameLen);
    if (nameLen && n) t.put(' ');
    t.write(operands, n);
    if (size) t.end();
    return t.len;
}

}  // namespace x86
