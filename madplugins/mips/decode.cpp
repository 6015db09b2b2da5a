// MIPS instruction handler and text hooks: the operands come from the word's
// fields as the table's operand codes say; the hooks add the floating
// format, the pseudo instructions and the symbolic register names.
#include <cstring>

#include "madplugins/mips/mips_decode.h"
using namespace mips;
#include "madplugins/mips/mips_tables.h"

using namespace mips_tables;
using risc::Field;
using risc::AddImmediate;
using risc::AddRegister;
using risc::Append;
using risc::Hide;
using risc::IsReg;

namespace {

// The displacement is signed: a field of 0xfff0 becomes 0xfffffff0, which is -16 from the base.
// The base is stored as a register number even for $0, and ref records the access size, which the
// word's fields don't give on their own.
void AddMemory(DecodedIns *ins, unsigned &n, uint8_t ref) {
    DecodedOperand &o = Append(ins, n);
    o.Type = kOpBaseDisp;
    o.Value = SignExtendBit(Field(ins->Word, 0, 16), 15);
    o.Base = static_cast<uint8_t>(kRegR0 + Field(ins->Word, 21, 5));
    o.Scale = 1;
    o.RefType = ref;
}

// For 0x46220032 the five bits from bit 21 are 0x11, so the flag is kFmtD and SuffixHook later
// appends ".d". Other values set no flag and leave the name without a suffix.
uint8_t FormatFlag(uint32_t word) {
    switch (Field(word, 21, 5)) {
    case 0x10: return kFmtS;
    case 0x11: return kFmtD;
    case 0x14: return kFmtW;
    case 0x15: return kFmtL;
    case 0x16: return kFmtPs;
    default: return 0;
    }
}

// Operands are appended in the order of the form's codes, and that order is a contract: PseudoName
// tests and hides them by position. A code field that is zero appends nothing, so OperandCount can
// be smaller than the number of codes in the form.
uint8_t Operands(const DisasmHandle *, DisasmData *data, DecodedIns *ins) {
    const Form &form = kForms[ins->Index];
    uint32_t w = ins->Word;
    unsigned n = 0;
    if (form.Attrs & A_LINK) ins->Flags |= kFlagLink;
    if (form.Attrs & A_FMT) ins->Flags |= FormatFlag(w);
    for (uint8_t code : form.Ops) {
        switch (code) {
        case OP_rd: AddRegister(ins, n, kRegR0 + Field(w, 11, 5)); break;
        case OP_rs: AddRegister(ins, n, kRegR0 + Field(w, 21, 5)); break;
        case OP_rt: AddRegister(ins, n, kRegR0 + Field(w, 16, 5)); break;
        case OP_fd: AddRegister(ins, n, kRegF0 + Field(w, 6, 5)); break;
        case OP_fs: AddRegister(ins, n, kRegF0 + Field(w, 11, 5)); break;
        case OP_ft: AddRegister(ins, n, kRegF0 + Field(w, 16, 5)); break;
        // Control registers borrow the integer register numbers, and the kOpNotInteger mark stops
        // OperandHook from renaming them: cfc1 prints "v1,$31", not "v1,ra".
        case OP_fcr:
        case OP_c0: AddRegister(ins, n, kRegR0 + Field(w, 11, 5), risc::kOpNotInteger); break;
        case OP_sa: AddImmediate(ins, n, Field(w, 6, 5)); break;
        case OP_si: AddImmediate(ins, n, SignExtendBit(Field(w, 0, 16), 15)); break;
        case OP_ui: AddImmediate(ins, n, Field(w, 0, 16)); break;
        case OP_mb: AddMemory(ins, n, kRefByte); break;
        case OP_mh: AddMemory(ins, n, kRefHalf); break;
        case OP_mw: AddMemory(ins, n, kRefWord); break;
        case OP_md: AddMemory(ins, n, kRefDouble); break;
        case OP_ms: AddMemory(ins, n, kRefSingle); break;
        case OP_mf: AddMemory(ins, n, kRefReal64); break;
        case OP_mwp: AddMemory(ins, n, kRefWordHolding); break;
        case OP_mdp: AddMemory(ins, n, kRefDoubleHolding); break;
        case OP_rel: {
            // Counted from the delay slot, the instruction after the branch.
            DecodedOperand &o = Append(ins, n);
            o.Type = kOpRelative;
            // The value stays relative to the branch's own address, which is added later. A field
            // of 0xfffe gives (-2 + 1) * 4 = -4, so a branch at 0x400000 goes to 0x3ffffc.
            o.Value = (SignExtendBit(Field(w, 0, 16), 15) + 1) * 4;
            break;
        }
        case OP_abs: {
            DecodedOperand &o = Append(ins, n);
            o.Type = kOpAbsolute;
            // A jump replaces only the low 28 bits; the top four come from the delay slot's
            // address. At 0x0ffffffc the slot is 0x10000000, so the target lies in the 0x1 region.
            o.Value = ((data->Address.offset + 4) & 0xf0000000u) | (Field(w, 0, 26) << 2);
            break;
        }
        // Code fields print only when set, as the assemblers write them.
        case OP_brk1:
            // The test covers all 20 code bits although only the upper ten print. A code set only
            // in the lower ten therefore still yields a leading 0, which keeps OP_brk2's value
            // from being read as the first.
            if (Field(w, 6, 20)) AddImmediate(ins, n, Field(w, 16, 10));
            break;
        case OP_brk2:
            if (Field(w, 6, 10)) AddImmediate(ins, n, Field(w, 6, 10));
            break;
        case OP_sys:
            if (Field(w, 6, 20)) AddImmediate(ins, n, Field(w, 6, 20));
            break;
        case OP_tc:
            if (Field(w, 6, 10)) AddImmediate(ins, n, Field(w, 6, 10));
            break;
        case OP_op: AddImmediate(ins, n, Field(w, 16, 5)); break;
        default: break;
        }
    }
    ins->OperandCount = static_cast<uint8_t>(n);
    return kHandlerDone;
}

// Slot 0 is null because a Handler value of 0 in an instruction record means none.
const DisasmHandler kHandlers[] = {nullptr, Operands};
static_assert(sizeof kHandlers / sizeof kHandlers[0] == sizeof kHandlerNames / sizeof kHandlerNames[0]);


// The pseudo instruction the raw form reads as, hiding the folded operands;
// 0 when it keeps its own name.
uint16_t PseudoName(DecodedIns *ins) {
    const DecodedOperand *op = ins->Operands;
    const uint32_t zero = kRegR0;
    switch (ins->Index) {
    case R_add:
    case R_addu:
    case R_or:
        // Floating registers are numbered below kRegR0, so an addition with a floating destination
        // keeps its name.
        if (ins->OperandCount != 3 || (op[0].Type & kOpKindMask) != kOpRegister || op[0].Base < kRegR0) return 0;
        if (IsReg(op[2], zero)) {
            Hide(ins, 2);
            return N_move;
        }
        if (IsReg(op[1], zero)) {
            Hide(ins, 1);
            return N_move;
        }
        return 0;
    case R_addiu:
    case R_ori:
        if (!IsReg(op[1], zero)) return 0;
        Hide(ins, 1);
        return N_li;
    // Both registers must be $0: 0x1000fffe reads as "b", while beq $2,$0 keeps its name and
    // operands.
    case R_beq:
        if (!IsReg(op[0], zero) || !IsReg(op[1], zero)) return 0;
        Hide(ins, 0);
        Hide(ins, 1);
        return N_b;
    case R_jalr:
        // The link register is dropped when it is the usual $31, but the name stays jalr, hence
        // the 0 after hiding.
        if (!IsReg(op[0], kRegRa)) return 0;
        Hide(ins, 0);
        return 0;
    case R_sll:
        // Writes to $0 are discarded, so the destination alone decides, whatever the source and
        // shift.
        if (!IsReg(op[0], zero)) return 0;
        for (unsigned i = 0; i < ins->OperandCount; ++i) Hide(ins, i);
        return N_nop;
    default:
        return 0;
    }
}

size_t SuffixHook(const DisasmHandle *, DisasmData *, DecodedIns *ins, unsigned, char *out, size_t room) {
    static const struct {
        uint8_t flag;
        const char *text;
    } kSuffixes[] = {{kFmtS, ".s"}, {kFmtD, ".d"}, {kFmtW, ".w"}, {kFmtL, ".l"}, {kFmtPs, ".ps"}};
    // One character is held back for the NUL; with no room at all, nothing is stored, not even the
    // NUL.
    TextOut t{out, room ? room - 1 : 0, 0};
    for (auto &s : kSuffixes)
        if (ins->Flags & s.flag) t.puts(s.text);
    if (room) t.end();
    return t.len;
}

// Writes no text itself: it moves integer registers 32 entries up to their symbolic names, so $31
// goes from 64 to 96, "ra". The upper bound keeps an already moved number from moving again, and
// floating registers lie below the range.
size_t OperandHook(const DisasmHandle *, DisasmData *, DecodedIns *ins, unsigned flags, unsigned i, char *, size_t) {
    DecodedOperand &o = ins->Operands[i];
    if ((flags & kFormatSymbolic) && !(o.Type & risc::kOpNotInteger)) {
        if (o.Base >= kRegR0 && o.Base < kRegSymbolic) o.Base = static_cast<uint8_t>(o.Base + 32);
        if (o.IndexReg >= kRegR0 && o.IndexReg < kRegSymbolic) o.IndexReg = static_cast<uint8_t>(o.IndexReg + 32);
    }
    return 0;
}

const DisasmCpuRecord kCpuRecord =
    risc::CpuRecord(kInstructions, kInstructionCount, kRanges, kRangeStarts, kSelectors, kRegisterNames, kPool,
                    kHandlers, risc::PseudoNameHook<PseudoName>, SuffixHook, OperandHook);

// Both handles share one cpu record and differ only in SwapBytes, so a table or hook change
// affects both byte orders.
DisasmHandle gHandle = {kDisasmCpuMips, &kCpuRecord, 0};
DisasmHandle gBigHandle = {kDisasmCpuMips, &kCpuRecord, 1};

}  // namespace

namespace mips {

const DisasmHandle *Handle() { return &gHandle; }
const DisasmHandle *BigEndianHandle() { return &gBigHandle; }
// Only gHandle passes through DisasmInit; gBigHandle keeps the values of its initializer.
uint16_t DisasmStartup() {
    return DisasmInit(kDisasmCpuMips, kDisasmCpuMips, &kCpuRecord, &gHandle, 0) ? 0x4001 : 0;
}

}  // namespace mips
