// Alpha AXP instruction handler and text hooks: the operands come from the
// word's fields as the table's operand codes say, the floating-point
// qualifiers from the function field; the hooks add the qualifiers, the
// pseudo instructions and the symbolic register names.
#include <cstring>

#include "madplugins/alpha/alpha_decode.h"
using namespace alpha;
#include "madplugins/alpha/alpha_tables.h"

using namespace alpha_tables;
using risc::Field;
using risc::AddImmediate;
using risc::AddRegister;
using risc::Append;
using risc::Hide;
using risc::IsReg;

namespace {

// The base is the field at bit 16 in the engine's numbering, so field 30 (sp) becomes 63. The
// caller passes disp already sign-extended, and a ref of 0 marks an operand without an access
// size.
void AddMemory(DecodedIns *ins, unsigned &n, uint32_t disp, uint8_t ref) {
    DecodedOperand &o = Append(ins, n);
    o.Type = kOpBaseDisp;
    o.Value = disp;
    o.Base = static_cast<uint8_t>(kRegR0 + Field(ins->Word, 16, 5));
    o.Scale = 1;
    o.RefType = ref;
}

// Value becomes the byte distance from the instruction itself, which TargetOf later adds to the
// instruction's address. The sum wraps in 32 bits: displacement 0 gives 4, the next instruction,
// and 0xffffffff gives 0, a branch to itself.
void AddRelative(DecodedIns *ins, unsigned &n, uint32_t displacement) {
    DecodedOperand &o = Append(ins, n);
    o.Type = kOpRelative;
    o.Value = (displacement + 1) * 4;  // counted from the next instruction
}

// The IEEE qualifiers of bits 11-15: rounding in the low two bits (0
// chopped, 1 minus infinity, 2 normal, 3 dynamic), the trap modes above.
bool IeeeQualifiers(uint16_t group, uint32_t q, uint8_t &flags) {
    static const uint8_t kRounding[4] = {kQualC, kQualM, 0, kQualD};
    // Bit 0 of trap is word bit 13 and bit 2 is word bit 15; with all three bits set /i joins
    // them.
    uint32_t trap = q >> 2;
    bool allowed;
    switch (group) {
    // 22 is trap mode 5 with normal rounding, so a compare reads as plain or /su and takes no
    // other rounding.
    case A_QCMP: allowed = q == 2 || q == 22; break;
    case A_QCVTQ: allowed = trap == 0 || trap == 7; break;
    default: allowed = trap == 0 || trap == 1 || trap == 5 || trap == 7; break;
    }
    if (!allowed) return false;
    // cvttq's integer overflow is /v where the others trap underflow (/u).
    uint8_t underflow = group == A_QCVTTQ ? kQualV : kQualU;
    // With q 0x1c the rounding is 0 and trap is 7, which sets C, I, S and U: flags 0x35, printed
    // as /cisu.
    flags = static_cast<uint8_t>(kRounding[q & 3] | (trap & 1 ? underflow : 0) | (trap & 4 ? kQualS : 0) |
                                 (trap == 7 ? kQualI : 0));
    return true;
}

// The VAX qualifiers: bit 12 clear chopped, bit 13 underflow (overflow for
// cvtgq), bit 15 software completion.
bool VaxQualifiers(uint16_t group, uint32_t w, uint8_t &flags) {
    bool normal = w & 0x1000, under = w & 0x2000, software = w & 0x8000;
    if (group == A_VCMP && (!normal || under)) return false;
    if (group == A_VCVTQ && (under || software)) return false;
    flags = static_cast<uint8_t>((normal ? 0 : kQualC) | (under ? (group == A_VCVTGQ ? kQualV : kQualU) : 0) |
                                 (software ? kQualS : 0));
    if (group == A_VCMP) flags = software ? kQualS : 0;
    return true;
}

// cvtql: /v and /sv besides no qualifier.
bool CvtqlQualifiers(uint32_t w, uint8_t &flags) {
    // 0x04 is word bit 13 and 0x14 adds bit 15. The low two bits are no rounding mode here, so 0
    // does not mean chopped as it does in IeeeQualifiers.
    switch (Field(w, 11, 5)) {
    case 0x00: flags = 0; return true;
    case 0x04: flags = kQualV; return true;
    case 0x14: flags = kQualS | kQualV; return true;
    default: return false;
    }
}

// Qualifiers are checked before operands are appended, so a refused word leaves before Flags, the
// operands or their count are set. The order of the row's operand codes becomes the operand order
// that PseudoName and the control-flow code index.
uint8_t Operands(const DisasmHandle *, DisasmData *, DecodedIns *ins) {
    // The reference stays on the row first chosen: when Index changes to R_cvtst below, the
    // operands still come from the cvtts row.
    const Form &form = kForms[ins->Index];
    uint32_t w = ins->Word;
    uint8_t flags = 0;
    uint16_t a = form.Attrs;
    // cvtst shares cvtts's function code under qualifiers cvtts has not.
    constexpr uint32_t kCvtst = 0x0a, kCvtstS = 0x1a;
    // 0x0a is trap mode 2 and 0x1a is mode 6, both refused by IeeeQualifiers, so this test has to
    // come first and then clear the attributes to skip that check.
    if ((a & A_CVTST) && (Field(w, 11, 5) == kCvtst || Field(w, 11, 5) == kCvtstS)) {
        ins->Index = R_cvtst;
        flags = Field(w, 11, 5) == kCvtstS ? kQualS : 0;
        a = 0;
    }
    // The masked value is compared as a whole inside, so a row may carry just one of these group
    // bits.
    if (a & (A_QARITH | A_QCMP | A_QCVTQ | A_QCVTTQ)) {
        if (!IeeeQualifiers(a & (A_QARITH | A_QCMP | A_QCVTQ | A_QCVTTQ), Field(w, 11, 5), flags)) return kHandlerInvalid;
    } else if (a & (A_VARITH | A_VCMP | A_VCVTQ | A_VCVTGQ)) {
        if (!VaxQualifiers(a & (A_VARITH | A_VCMP | A_VCVTQ | A_VCVTGQ), w, flags)) return kHandlerInvalid;
    } else if (a & A_QCVTQL) {
        if (!CvtqlQualifiers(w, flags)) return kHandlerInvalid;
    } else if (a & A_QV) {
        flags = kQualV;
    }
    if ((a & A_SAME) && !(Field(w, 21, 5) == Field(w, 16, 5) && Field(w, 16, 5) == Field(w, 0, 5))) return kHandlerInvalid;
    ins->Flags = flags;
    unsigned n = 0;
    // 0xfff8 becomes 0xfffffff8, that is -8.
    uint32_t d16 = SignExtendBit(Field(w, 0, 16), 15);
    for (uint8_t code : form.Ops) {
        switch (code) {
        case OP_ra: AddRegister(ins, n, kRegR0 + Field(w, 21, 5)); break;
        case OP_rb: AddRegister(ins, n, kRegR0 + Field(w, 16, 5)); break;
        case OP_rc: AddRegister(ins, n, kRegR0 + Field(w, 0, 5)); break;
        case OP_rbl:
            // Bit 12 selects the literal, 0 to 255 without a sign. It lies in bits 13-20 and
            // covers the rb field at 16-20, so one or the other is read.
            if (w & 0x1000) AddImmediate(ins, n, Field(w, 13, 8));
            else AddRegister(ins, n, kRegR0 + Field(w, 16, 5));
            break;
        case OP_fa: AddRegister(ins, n, kRegF0 + Field(w, 21, 5)); break;
        case OP_fb: AddRegister(ins, n, kRegF0 + Field(w, 16, 5)); break;
        case OP_fc: AddRegister(ins, n, kRegF0 + Field(w, 0, 5)); break;
        case OP_ml: AddMemory(ins, n, d16, kRefLong); break;
        case OP_mq: case OP_ad: AddMemory(ins, n, d16, kRefQuad); break;
        case OP_mu: AddMemory(ins, n, d16, kRefQuadHolding); break;
        case OP_mf: AddMemory(ins, n, d16, kRefVaxF); break;
        case OP_mg: AddMemory(ins, n, d16, kRefVaxG); break;
        case OP_ms: AddMemory(ins, n, d16, kRefSingle); break;
        case OP_mt: AddMemory(ins, n, d16, kRefDouble); break;
        // A jump through a register has no displacement: its low bits are a hint, which OP_jh or
        // OP_jn turns into a separate operand.
        case OP_mz: case OP_jr: AddMemory(ins, n, 0, 0); break;
        case OP_bd: AddRelative(ins, n, SignExtendBit(Field(w, 0, 21), 20)); break;
        case OP_jh: AddRelative(ins, n, SignExtendBit(Field(w, 0, 14), 13)); break;
        case OP_jn: AddImmediate(ins, n, Field(w, 0, 14)); break;
        case OP_pal: AddImmediate(ins, n, Field(w, 0, 26)); break;
        default: break;
        }
    }
    ins->OperandCount = static_cast<uint8_t>(n);
    return kHandlerDone;
}

const DisasmHandler kHandlers[] = {nullptr, Operands};
static_assert(sizeof kHandlers / sizeof kHandlers[0] == sizeof kHandlerNames / sizeof kHandlerNames[0]);

// The kinds are checked first because Base does not name a plain register operand in an immediate
// or a memory reference.
bool SameReg(const DecodedOperand &a, const DecodedOperand &b) {
    return (a.Type & kOpKindMask) == kOpRegister && (b.Type & kOpKindMask) == kOpRegister && a.Base == b.Base;
}

// The pseudo instruction the raw form reads as, hiding the operands it
// folds; 0 when it keeps its own name.
uint16_t PseudoName(DecodedIns *ins) {
    // Hide leaves an operand in its slot, so the later tests go on using the original indexes.
    DecodedOperand *op = ins->Operands;
    switch (ins->Index) {
    case R_bis:
        // bis zero, 5, t0 becomes mov 5, t0; bis zero, zero, t0 becomes clr t0; zero in all three
        // places is nop.
        if (IsReg(op[0], kRegZero)) {
            Hide(ins, 0);
            if (IsReg(op[1], kRegZero)) {
                Hide(ins, 1);
                if (IsReg(op[2], kRegZero)) {
                    Hide(ins, 2);
                    return N_nop;
                }
                return N_clr;
            }
            return N_mov;
        }
        if (SameReg(op[0], op[1])) {
            Hide(ins, 1);
            return N_mov;
        }
        return 0;
    case R_ornot: if (!IsReg(op[0], kRegZero)) return 0; Hide(ins, 0); return N_not;
    case R_subl: if (!IsReg(op[0], kRegZero)) return 0; Hide(ins, 0); return N_negl;
    case R_subq: if (!IsReg(op[0], kRegZero)) return 0; Hide(ins, 0); return N_negq;
    case R_addl: if (!IsReg(op[0], kRegZero)) return 0; Hide(ins, 0); return N_sextl;
    case R_lda:
        if (op[1].Base != kRegZero) return 0;
        // mov of the displacement: the operands swap places.
        std::swap(op[0], op[1]);
        // After the swap this is the old memory operand: lda t0, 16(zero) reads as mov 16, t0.
        // OperandHook tests Base without looking at the kind, so Base is cleared too.
        op[0].Type = kOpImmediate;
        op[0].Base = 0;
        return N_mov;
    case R_cpys:
        // The test for two zero sources has to precede the one for fabs, which would match as
        // well. cpys f31, f1, f2 is fabs f1, f2, while cpys f1, f1, f2 is fmov f1, f2.
        if (IsReg(op[0], kRegFZero) && IsReg(op[1], kRegFZero)) {
            Hide(ins, 0);
            Hide(ins, 1);
            if (IsReg(op[2], kRegFZero)) {
                Hide(ins, 2);
                return N_fnop;
            }
            return N_fclr;
        }
        if (IsReg(op[0], kRegFZero)) {
            Hide(ins, 0);
            return N_fabs;
        }
        if (SameReg(op[0], op[1])) {
            Hide(ins, 1);
            return N_fmov;
        }
        return 0;
    case R_cpysn:
        if (!SameReg(op[0], op[1])) return 0;
        Hide(ins, 1);
        return N_fneg;
    case R_subs:
    case R_subt: {
        uint8_t q = ins->Flags;
        // A subtraction from f31 reads as a negation with no qualifier, /su or /isu; with a
        // rounding letter or /u alone the raw name stays.
        if (!IsReg(op[0], kRegFZero) || !(q == 0 || q == (kQualS | kQualU) || q == (kQualS | kQualU | kQualI))) return 0;
        Hide(ins, 0);
        return ins->Index == R_subs ? N_negs : N_negt;
    }
    case R_ret:
    case R_br:
        if (IsReg(op[0], kRegZero)) Hide(ins, 0);
        return 0;
    case R_mf_fpcr:
    case R_mt_fpcr:
        Hide(ins, 1);
        Hide(ins, 2);
        return 0;
    default:
        return 0;
    }
}

size_t SuffixHook(const DisasmHandle *, DisasmData *, DecodedIns *ins, unsigned, char *out, size_t room) {
    static const char kLetters[] = "cdimsuv";
    // One byte is kept for the terminator. Letter i belongs to flag bit i, so kLetters must follow
    // the order of the kQual values: 0x34 prints /isu.
    TextOut t{out, room ? room - 1 : 0, 0};
    if (ins->Flags) t.put('/');
    for (unsigned i = 0; i < 7; ++i)
        if (ins->Flags & (1u << i)) t.put(kLetters[i]);
    if (room) t.end();
    return t.len;
}

size_t OperandHook(const DisasmHandle *, DisasmData *, DecodedIns *ins, unsigned flags, unsigned i, char *, size_t) {
    DecodedOperand &o = ins->Operands[i];
    if (flags & kFormatSymbolic) {
        // Moves r0-r31 (33 to 64) to their symbolic names (65 to 96) in the operand itself. A
        // second pass changes nothing, but Integer and Simulate need the number from before the
        // move.
        if (o.Base >= kRegR0 && o.Base < kRegSymbolic) o.Base = static_cast<uint8_t>(o.Base + 32);
    }
    return 0;
}

const DisasmCpuRecord kCpuRecord =
    risc::CpuRecord(kInstructions, kInstructionCount, kRanges, kRangeStarts, kSelectors, kRegisterNames, kPool,
                    kHandlers, risc::PseudoNameHook<PseudoName>, SuffixHook, OperandHook);

DisasmHandle gHandle = {kDisasmCpuAxp, &kCpuRecord, 0};

}  // namespace

namespace alpha {

const DisasmHandle *Handle() { return &gHandle; }
uint16_t DisasmStartup() { return DisasmInit(kDisasmCpuAxp, kDisasmCpuAxp, &kCpuRecord, &gHandle, 0) ? 0x4001 : 0; }

}  // namespace alpha
