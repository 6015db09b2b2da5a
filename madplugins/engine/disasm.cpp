/*
 * Decodes and formats instructions from tables, with the processor's own behaviour supplied
 * through hooks and handlers in a DisasmCpuRecord. DecodeIns reads a word, searches the selector
 * chains for a matching instruction record and lets that record's handler fill in the DecodedIns.
 * FormatIns then turns the DecodedIns into name and operand text, using hooks first and pool names
 * and default operand forms otherwise. DisasmInit must have succeeded before, because the other
 * steps reach their tables through the handle's CpuRecord.
 */
#include "madplugins/engine/disasm.h"

#include <cstring>

// A processor mismatch returns 1 with CpuRecord left unset, so such a handle must not be used for
// decoding.
uint8_t DisasmInit(uint16_t cpu, uint16_t ownCpu, const DisasmCpuRecord *record, DisasmHandle *handle, uint8_t swap) {
    handle->Cpu = cpu;
    handle->SwapBytes = swap;
    if (cpu != ownCpu) return 1;
    handle->CpuRecord = record;
    return 0;
}

void DisasmFini(DisasmHandle *) {}

// kOperandsUncounted asks DecodeIns to count the operands itself. With a granularity of 1 the size
// starts at 0, so a handler has to supply it.
void DecodeClear(const DisasmHandle *handle, DecodedIns *ins) {
    std::memset(ins, 0, sizeof *ins);
    ins->OperandCount = kOperandsUncounted;
    ins->Size = handle->CpuRecord->Granularity == 1 ? 0 : 4;
}

// The argument bit is the position of the sign: 0x8000 with bit 15 becomes 0xffff8000, while
// 0x7fff stays. Higher bits are not cleared for a positive value, so the caller must have masked
// the field.
uint32_t SignExtendBit(uint32_t value, unsigned bit) {
    if (bit >= 31) return value;
    uint32_t top = 1u << bit;
    return (value & top) ? (value | ~(top - 1)) : value;
}

// The clear also wipes Word and any prefix state. The size becomes one granule, which lets a
// caller step past the bad bytes.
static void MakeInvalid(const DisasmHandle *handle, DecodedIns *ins) {
    DecodeClear(handle, ins);
    ins->Index = 0;
    ins->OperandCount = 0;
    ins->Size = handle->CpuRecord->Granularity;
}

// Walks chain `start` for `word`; returns the record index whose mask test
// passes, or -1 when the chain's choice does not accept the word.
static int WalkChain(const DisasmCpuRecord *cpu, uint16_t start, uint32_t word) {
    // k counts from the chain's start, not from the current range: a selector of -3 leads to
    // Ranges[start + 3], while zero or more is an instruction index.
    unsigned k = 0;
    for (;;) {
        const DisasmRange &r = cpu->Ranges[start + k];
        int s = cpu->Selectors[r.Base + ((word >> r.Shift) & r.Mask)];
        if (s >= 0) {
            const DisasmInsRecord &rec = cpu->Instructions[s];
            // The selectors looked at only some bits of the word; this test checks all the fixed
            // ones.
            return (word & rec.Mask) == rec.Opcode ? s : -1;
        }
        k = static_cast<unsigned>(-s);
    }
}

// Returns 1 only when the very first read fails; an invalid instruction still returns 0. Only the
// invalid paths clear ins here, so otherwise fields that no hook or handler sets keep the caller's
// values.
uint8_t DecodeIns(const DisasmHandle *handle, DisasmData *data, DecodedIns *ins) {
    const DisasmCpuRecord *cpu = handle->CpuRecord;
    uint32_t offset = 0;
    for (;;) {
        // A partial read leaves the missing bytes zero, never stale.
        uint8_t bytes[4] = {0, 0, 0, 0};
        if (cpu->ReadInsBytes(data, offset, 4, bytes) != 0) {
            if (offset == 0) {
                ins->OperandCount = 0;
                return 1;
            }
            MakeInvalid(handle, ins);  // prefixes with nothing after them
            return 0;
        }
        ins->Word = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                    static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
        // Runs before the search because the chains are walked with ins->Word, which the hook may
        // change.
        if (cpu->PreDecodeHook) cpu->PreDecodeHook(handle, data, ins);

        int found = -1;
        // Chains are tried in table order and the first match wins, so their order sets the
        // priority.
        for (unsigned chain = 0; cpu->RangeStarts[chain] != kRangeListEnd; ++chain) {
            if (cpu->RangeFilterHook && cpu->RangeFilterHook(chain, ins)) continue;
            found = WalkChain(cpu, cpu->RangeStarts[chain], ins->Word);
            if (found >= 0) break;
        }
        if (found < 0) {
            MakeInvalid(handle, ins);
            break;
        }
        ins->Index = static_cast<uint16_t>(found);
        uint32_t h = cpu->Instructions[found].Handler;
        // Handler number 0 means the record has none, and the word counts as invalid.
        uint8_t result = h ? cpu->Handlers[h](handle, data, ins) : static_cast<uint8_t>(kHandlerInvalid);
        if (result == kHandlerDone) break;
        if (result == kHandlerInvalid) {
            MakeInvalid(handle, ins);
            break;
        }
        // A prefix: decode again after it. The size is a byte, so an endless
        // run of prefixes must be cut off before it wraps.
        if (ins->Size <= offset || ins->Size > cpu->MaxPrefixBytes) {
            // A prefix that did not increase Size also ends here, since the loop would otherwise
            // read the same bytes again.
            MakeInvalid(handle, ins);
            break;
        }
        offset = ins->Size;
    }
    // Counting stops at the first operand of type 0, so handlers relying on it must fill the
    // operands without gaps.
    if (ins->OperandCount >= kOperandsUncounted) {
        uint8_t n = 0;
        while (n < kMaxOperands && ins->Operands[n].Type != 0) ++n;
        ins->OperandCount = n;
    }
    return 0;
}

size_t PoolTextLength(const uint8_t *pool, uint16_t nameIndex) { return pool[nameIndex + 1] & 0x7f; }

// Texts can share characters: in 83 'a' 82 'b' 'c' the first length byte gives "abc" and the
// second "bc", because bytes with the high bit are skipped uncounted. The returned length is what
// was written, which may be cut short by room.
size_t MnemonicText(const uint8_t *pool, uint16_t nameIndex, char *out, size_t room, bool upper) {
    const uint8_t *p = pool + nameIndex + 1;
    size_t len = *p++ & 0x7f;
    size_t n = 0;
    while (len) {
        uint8_t c = *p++;
        if (c & 0x80) continue;  // another text's length byte
        --len;
        if (n + 1 < room) out[n++] = static_cast<char>(upper && c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    if (room) out[n] = 0;
    return n;
}

size_t RegisterNameText(const DisasmCpuRecord *record, unsigned reg, unsigned flags, char *out, size_t room) {
    if (reg >= record->RegisterCount) {
        if (room) *out = 0;
        return 0;
    }
    return MnemonicText(record->Pool, record->RegisterNames[reg], out, room, (flags & kFormatUpperRegs) != 0);
}

uint8_t DisasmNameMax(const DisasmHandle *handle) { return handle->CpuRecord->Pool[0]; }
uint8_t DisasmGranularity(const DisasmHandle *handle) { return handle->CpuRecord->Granularity; }

static void Upcase(char *s) {
    for (; *s; ++s)
        if (*s >= 'a' && *s <= 'z') *s = static_cast<char>(*s - 32);
}

static size_t DefaultOperand(const DisasmCpuRecord *cpu, DisasmData *data, const DecodedIns *ins, unsigned flags,
                             unsigned i, char *out, size_t room) {
    const DecodedOperand &op = ins->Operands[i];
    size_t n = cpu->FormatOperandValue ? cpu->FormatOperandValue(data, ins, i, out, room) : 0;
    switch (op.Type & kOpKindMask) {
    case kOpRegister:
        n += RegisterNameText(cpu, op.Base, flags, out + n, room - n);
        break;
    case kOpAbsolute:
    case kOpRelative:
    case kOpBaseDisp:
    case kOpBaseIndex: {
        // Both fields zero mean no register part, leaving just the value written before.
        if (!op.Base && !op.IndexReg) break;
        auto put = [&](char c) {
            if (n + 1 < room) out[n++] = c;
        };
        put('(');
        n += RegisterNameText(cpu, op.Base, flags, out + n, room - n);
        if (op.IndexReg) {
            put(',');
            n += RegisterNameText(cpu, op.IndexReg, flags, out + n, room - n);
            if (op.Scale != 1) {
                put(',');
                put(static_cast<char>('0' + op.Scale % 10));
            }
        }
        put(')');
        out[n] = 0;
        break;
    }
    default:
        break;
    }
    return n;
}

size_t FormatIns(const DisasmHandle *handle, DisasmData *data, const DecodedIns *original, unsigned flags,
               char *name, size_t nameSize, char *operands, size_t operandsSize) {
    const DisasmCpuRecord *cpu = handle->CpuRecord;
    DecodedIns ins = *original;  // hooks may change their copy
    if (name && nameSize) *name = 0;
    // Called even without a name buffer, because its changes to ins also affect the operands
    // below.
    size_t n = cpu->NameHook ? cpu->NameHook(handle, data, &ins, flags, name, name ? nameSize : 0) : 0;
    if (name && nameSize) {
        if (n == 0) n = MnemonicText(cpu->Pool, cpu->Instructions[ins.Index].Name, name, nameSize, false);
        if (cpu->NameSuffixHook) cpu->NameSuffixHook(handle, data, &ins, flags, name + n, nameSize - n);
        if (flags & kFormatUpperName) Upcase(name);
    }
    if (!operands || operandsSize < 2) return 0;
    // Keep one character for the closing blank and one for the NUL.
    size_t room = operandsSize - 1, len = 0;
    operands[0] = 0;
    for (unsigned i = 0; i < ins.OperandCount && i < kMaxOperands; ++i) {
        if (ins.Operands[i].Type & kOpHidden) continue;
        // The comma depends on text already written, so a hidden first operand leaves no stray
        // one.
        if (len && len + 1 < room) operands[len++] = ',';
        size_t w = cpu->OperandHook ? cpu->OperandHook(handle, data, &ins, flags, i, operands + len, room - len) : 0;
        // A hook result of 0 selects the default form.
        if (w == 0) w = DefaultOperand(cpu, data, &ins, flags, i, operands + len, room - len);
        len += w;
    }
    if (len) operands[len++] = ' ';
    operands[len] = 0;
    if (cpu->TrailerHook) len += cpu->TrailerHook(handle, data, &ins, flags, operands + len, operandsSize - len);
    // The trailer hook's returned length is clamped so that the final NUL stays inside the buffer.
    if (len >= operandsSize) len = operandsSize - 1;
    operands[len] = 0;
    return len;
}
