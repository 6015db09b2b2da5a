// PowerPC instruction handler and text hooks: the operands come from the
// word's fields as the table's operand codes say; the hooks add the o . l a
// suffixes, the simplified mnemonics and the branch fields' text forms.
#include <cstring>

#include "madplugins/ppc/ppc_decode.h"
using namespace ppc;
#include "madplugins/ppc/ppc_tables.h"

using namespace ppc_tables;
using risc::Field;
using risc::AddImmediate;
using risc::AddRegister;
using risc::Append;
using risc::Hide;

namespace {

// Operand Type flag of a branch's condition bit shown as "cr1+eq".
constexpr uint8_t kOpCondBit = 0x10;

// The caller passes disp already sign-extended; the base comes from the word's rA field. Append
// takes n by reference, so successive calls fill successive operands.
void AddMemory(DecodedIns *ins, unsigned &n, uint32_t disp, uint8_t ref, bool update) {
    DecodedOperand &o = Append(ins, n);
    o.Type = static_cast<uint8_t>(kOpBaseDisp | (update ? risc::kOpUpdate : 0));
    o.Value = disp;
    o.Base = static_cast<uint8_t>(kRegR0 + Field(ins->Word, 16, 5));
    o.Scale = 1;
    o.RefType = ref;
}

// An indexed form's rA and rB (or a string move's rA alone) as the memory
// operand they address; the text keeps them two registers.
void AddIndexed(DecodedIns *ins, unsigned &n, uint8_t ref, bool update, bool index = true) {
    // Without an index, IndexReg is 0, which OperandHook reads as no second register and prints
    // the base alone.
    DecodedOperand &o = Append(ins, n);
    o.Type = static_cast<uint8_t>(kOpBaseIndex | (update ? risc::kOpUpdate : 0));
    o.Base = static_cast<uint8_t>(kRegR0 + Field(ins->Word, 16, 5));
    o.IndexReg = index ? static_cast<uint8_t>(kRegR0 + Field(ins->Word, 11, 5)) : 0;
    o.Scale = 1;
    o.RefType = ref;
}

// Relies on kFlagAA being set already, which is why Operands works out the flags before its
// operand loop. Value is the displacement from the word; the instruction's own address is not
// added here.
void AddTarget(DecodedIns *ins, unsigned &n, uint32_t disp) {
    DecodedOperand &o = Append(ins, n);
    o.Type = (ins->Flags & kFlagAA) ? kOpAbsolute : kOpRelative;
    o.Value = disp;
}

// The BO forms the architecture defines; the others, with reserved bits
// set, are invalid.
bool DefinedBranchOptions(unsigned bo) {
    // The bits 0x10 and 0x04 say whether the condition and the counter are ignored. Among values
    // with just 0x04 set, 4 and 12 pass while 6 and 14 fail; with just 0x10, 16 passes and 24
    // fails; with both, 20 alone is accepted.
    switch (bo & 0x14) {
    case 0x04: return (bo & 0x02) == 0;
    case 0x10: return (bo & 0x08) == 0;
    case 0x14: return bo == 0x14;
    default: return true;
    }
}

// Update forms write rA back: a load may not name rA 0 or its own target,
// another update form may not name rA 0.
bool ValidForm(const Form &form, uint32_t w) {
    // The field at bit 21 is the target register in a load but BO in a conditional branch, so the
    // form's attributes decide how rd is read. As an example, lwzu r3,4(r3) is refused because the
    // loaded value and the new address would both go to r3.
    unsigned rd = Field(w, 21, 5), ra = Field(w, 16, 5);
    if ((form.Attrs & A_LU) && (ra == 0 || ra == rd)) return false;
    if ((form.Attrs & A_SU) && ra == 0) return false;
    if ((form.Attrs & A_BO) && !DefinedBranchOptions(rd)) return false;
    return true;
}

// Picks the form by ins->Index, so kForms has to keep the order of the instruction indexes. The
// form is checked first, and an invalid one leaves the flags and operands untouched. Operands are
// added in the order of form.Ops, and the hooks below rely on those positions.
uint8_t Operands(const DisasmHandle *, DisasmData *, DecodedIns *ins) {
    const Form &form = kForms[ins->Index];
    uint32_t w = ins->Word;
    if (!ValidForm(form, w)) return kHandlerInvalid;
    unsigned n = 0;
    // Rc and LK are both bit 0 of the word, so the bit alone does not tell a record form from a
    // linking branch; the attribute does.
    if ((form.Attrs & A_OE) && (w & 0x400)) ins->Flags |= kFlagOE;
    if ((form.Attrs & A_RC) && (w & 1)) ins->Flags |= kFlagRc;
    if ((form.Attrs & A_AA) && (w & 2)) ins->Flags |= kFlagAA;
    if ((form.Attrs & A_LK) && (w & 1)) ins->Flags |= kFlagLK;
    // In the DS forms the low two bits belong to the opcode and are masked off before sign
    // extension: a low half of 0xfff9 gives 0xfff8, a displacement of -8.
    uint32_t d16 = SignExtendBit(Field(w, 0, 16), 15), ds = SignExtendBit(w & 0xfffc, 15);
    for (uint8_t code : form.Ops) {
        switch (code) {
        case OP_rD: case OP_rS: AddRegister(ins, n, kRegR0 + Field(w, 21, 5)); break;
        // Both codes give a plain register operand. That rA 0 means the value zero in addi and
        // addis is left to NameHook, which tests for kRegR0.
        case OP_rA: case OP_rA0: AddRegister(ins, n, kRegR0 + Field(w, 16, 5)); break;
        case OP_rB: AddRegister(ins, n, kRegR0 + Field(w, 11, 5)); break;
        case OP_fD: case OP_fS: AddRegister(ins, n, kRegF0 + Field(w, 21, 5)); break;
        case OP_fA: AddRegister(ins, n, kRegF0 + Field(w, 16, 5)); break;
        case OP_fB: AddRegister(ins, n, kRegF0 + Field(w, 11, 5)); break;
        case OP_fC: AddRegister(ins, n, kRegF0 + Field(w, 6, 5)); break;
        // A condition register field takes the upper three bits of the five-bit field at 21, while
        // a single condition bit, as in crbD, takes all five.
        case OP_crfD: AddRegister(ins, n, kRegCr0 + Field(w, 23, 3)); break;
        case OP_crfS: AddRegister(ins, n, kRegCr0 + Field(w, 18, 3)); break;
        case OP_crbD: AddRegister(ins, n, kRegCrb0 + Field(w, 21, 5)); break;
        case OP_crbA: AddRegister(ins, n, kRegCrb0 + Field(w, 16, 5)); break;
        case OP_crbB: AddRegister(ins, n, kRegCrb0 + Field(w, 11, 5)); break;
        case OP_SI: AddImmediate(ins, n, d16); break;
        case OP_UI: AddImmediate(ins, n, Field(w, 0, 16)); break;
        case OP_Db: AddMemory(ins, n, d16, kRefByte, false); break;
        case OP_Dh: AddMemory(ins, n, d16, kRefHalf, false); break;
        case OP_Dw: AddMemory(ins, n, d16, kRefWord, false); break;
        case OP_Ds: AddMemory(ins, n, d16, kRefSingle, false); break;
        case OP_Dd: AddMemory(ins, n, d16, kRefReal64, false); break;
        case OP_DbU: AddMemory(ins, n, d16, kRefByte, true); break;
        case OP_DhU: AddMemory(ins, n, d16, kRefHalf, true); break;
        case OP_DwU: AddMemory(ins, n, d16, kRefWord, true); break;
        case OP_DsU: AddMemory(ins, n, d16, kRefSingle, true); break;
        case OP_DdU: AddMemory(ins, n, d16, kRefReal64, true); break;
        case OP_DSq: AddMemory(ins, n, ds, kRefDouble, false); break;
        case OP_DSw: AddMemory(ins, n, ds, kRefWord, false); break;
        case OP_DSqU: AddMemory(ins, n, ds, kRefDouble, true); break;
        case OP_Xb: AddIndexed(ins, n, kRefByte, false); break;
        case OP_Xh: AddIndexed(ins, n, kRefHalf, false); break;
        case OP_Xw: AddIndexed(ins, n, kRefWord, false); break;
        case OP_Xq: AddIndexed(ins, n, kRefDouble, false); break;
        case OP_Xs: AddIndexed(ins, n, kRefSingle, false); break;
        case OP_Xd: AddIndexed(ins, n, kRefReal64, false); break;
        case OP_XbU: AddIndexed(ins, n, kRefByte, true); break;
        case OP_XhU: AddIndexed(ins, n, kRefHalf, true); break;
        case OP_XwU: AddIndexed(ins, n, kRefWord, true); break;
        case OP_XqU: AddIndexed(ins, n, kRefDouble, true); break;
        case OP_XsU: AddIndexed(ins, n, kRefSingle, true); break;
        case OP_XdU: AddIndexed(ins, n, kRefReal64, true); break;
        case OP_Sw: AddIndexed(ins, n, kRefWord, false, false); break;
        case OP_BO: case OP_TO: AddImmediate(ins, n, Field(w, 21, 5)); break;
        case OP_BI: AddImmediate(ins, n, Field(w, 16, 5)); break;
        // The low two bits are AA and LK, not part of the distance. A low half of 0xfffc gives -4,
        // a branch to the instruction before.
        case OP_BD: AddTarget(ins, n, SignExtendBit(w & 0xfffc, 15)); break;
        case OP_LI: AddTarget(ins, n, SignExtendBit(w & 0x03fffffc, 25)); break;
        case OP_SH: AddImmediate(ins, n, Field(w, 11, 5)); break;
        // A byte count of 0 moves 32 bytes.
        case OP_NB: AddImmediate(ins, n, Field(w, 11, 5) ? Field(w, 11, 5) : 32); break;
        case OP_MB: AddImmediate(ins, n, Field(w, 6, 5)); break;
        case OP_ME: AddImmediate(ins, n, Field(w, 1, 5)); break;
        // The sixth bit of a 64-bit shift is kept apart, at bit 1 of the word. A shift of 33 is
        // stored as 1 in the five-bit field and 1 in that bit. The mask below does the same with
        // bit 5.
        case OP_SH6: AddImmediate(ins, n, Field(w, 11, 5) | Field(w, 1, 1) << 5); break;
        case OP_MB6: AddImmediate(ins, n, Field(w, 6, 5) | Field(w, 5, 1) << 5); break;
        case OP_L: AddImmediate(ins, n, Field(w, 21, 1)); break;
        // The special-register number's two halves are stored exchanged.
        case OP_SPR: AddImmediate(ins, n, Field(w, 16, 5) | Field(w, 11, 5) << 5); break;
        case OP_SR: AddImmediate(ins, n, Field(w, 16, 4)); break;
        case OP_CRM: AddImmediate(ins, n, Field(w, 12, 8)); break;
        case OP_FM: AddImmediate(ins, n, Field(w, 17, 8)); break;
        case OP_IMM: AddImmediate(ins, n, Field(w, 12, 4)); break;
        // Codes without a case add no operand, so they do not count towards OperandCount.
        default: break;
        }
    }
    ins->OperandCount = static_cast<uint8_t>(n);
    return kHandlerDone;
}

// An instruction's handler number indexes this array, with slot 0 left empty. The assertion below
// compares the lengths of this array and kHandlerNames, not their order, so a new handler has to
// go at the same position in both.
const DisasmHandler kHandlers[] = {nullptr, Operands};
static_assert(sizeof kHandlers / sizeof kHandlers[0] == sizeof kHandlerNames / sizeof kHandlerNames[0]);

// PowerPC stores its instruction words big-endian.
bool IsBranchToRegister(unsigned index) { return index == R_bclr || index == R_bcctr; }
bool IsCompare(unsigned index) { return index == R_cmp || index == R_cmpi || index == R_cmpl || index == R_cmpli; }

// Hidden operands stay in the instruction with their values; they are just left out of the text.
// BranchName depends on this when it shows a branch target again.
void HideAll(DecodedIns *ins) {
    for (unsigned i = 0; i < ins->OperandCount; ++i) Hide(ins, i);
}

struct SprName {
    uint16_t number;
    const char *name;
    bool readOnly;  // mfspr only
};
// The sprg and ibat registers are missing here because NameHook names them by range and keeps
// their number as an operand.
const SprName kSprNames[] = {{1, "xer", false},  {8, "lr", false},   {9, "ctr", false},   {18, "dsisr", false},
                             {19, "dar", false}, {22, "dec", false}, {25, "sdr1", false}, {26, "srr0", false},
                             {27, "srr1", false}, {282, "ear", false}, {287, "pvr", true}};

// The trap names by TO (1 lgt, 2 llt, 4 eq, 5 lge, 6 lle, 8 gt, 12 ge, 16 lt, 20 le, 24 ne).
uint16_t TrapName(unsigned to, bool immediate) {
    static const struct {
        uint8_t to;
        uint16_t reg, imm;
    } kTraps[] = {{1, N_twlgt, N_twlgti}, {2, N_twllt, N_twllti}, {4, N_tweq, N_tweqi},  {5, N_twlge, N_twlgei},
                  {6, N_twlle, N_twllei}, {8, N_twgt, N_twgti},   {12, N_twge, N_twgei}, {16, N_twlt, N_twlti},
                  {20, N_twle, N_twlei},  {24, N_twne, N_twnei}};
    // A TO value without a name, such as 3, gives 0, which NameHook takes as no simplified form.
    for (auto &t : kTraps)
        if (t.to == to) return immediate ? t.imm : t.reg;
    return 0;
}

// The branch's pseudo name (into `out`) by its BO and BI; false for a raw form.
bool BranchName(const DisasmHandle *h, DecodedIns *ins, TextOut &t) {
    // Expects BO and BI as the first two operands, with the target third for bc. Every path that
    // returns false does so before hiding an operand or writing text, so the raw form is left
    // whole and the caller can ignore the result.
    DecodedOperand *op = ins->Operands;
    unsigned bo = op[0].Value, bi = op[1].Value;
    const char *tail = ins->Index == R_bclr ? "lr" : ins->Index == R_bcctr ? "ctr" : "";
    // Holds tail by reference, so clearing tail further down affects later calls. For bclr a
    // conditional name gets its ending here: beq and lr make beqlr.
    auto name = [&](uint16_t n) {
        char text[16];
        MnemonicText(h->CpuRecord->Pool, n, text, sizeof text, false);
        t.puts(text);
        t.puts(tail);
    };
    if ((bo & 0x14) == 0x14) {  // branch always
        HideAll(ins);
        // HideAll has hidden the target along with BO and BI, so for bc its flag is cleared again.
        // The other two branch to a register and have no target to show.
        if (ins->Index == R_bc) {
            ins->Operands[2].Type &= static_cast<uint8_t>(~kOpHidden);
            name(N_b);
            return true;
        }
        // The names blr and bctr already carry their ending.
        tail = "";
        name(ins->Index == R_bclr ? N_blr : N_bctr);
        return true;
    }
    // Both lists are indexed by the bit within a condition field, in the order lt, gt, eq, so;
    // kIfFalse holds the opposite tests.
    static const uint16_t kIfFalse[4] = {N_bge, N_ble, N_bne, N_bns}, kIfTrue[4] = {N_blt, N_bgt, N_beq, N_bso};
    // Halving BO drops its lowest bit, the prediction hint, so 12 and 13 both reach case 6 and get
    // the same name.
    switch (bo / 2) {
    case 0: case 1: case 4: case 5:
        // These forms count down CTR, which bcctr also uses as its target, so no simplified name
        // is given.
        if (ins->Index == R_bcctr) return false;
        Hide(ins, 0);
        // The flag is added to the operand's type and makes OperandHook print BI as a condition,
        // such as cr1+eq for 6.
        op[1].Type |= kOpCondBit;
        name(bo / 2 == 0 ? N_bdnzf : bo / 2 == 1 ? N_bdzf : bo / 2 == 4 ? N_bdnzt : N_bdzt);
        return true;
    case 8: case 9:
        if (ins->Index == R_bcctr) return false;
        Hide(ins, 0);
        Hide(ins, 1);
        name(bo / 2 == 8 ? N_bdnz : N_bdz);
        return true;
    case 2: case 3: case 6: case 7: {
        bool ifTrue = bo / 2 >= 6;
        Hide(ins, 0);
        // BI turns from a bit number into the register of its condition field: 6 becomes cr1, and
        // 6 % 4 = 2 picks beq or bne. Field 0 is implied and hidden. That has to follow the
        // assignment to Type, which would otherwise wipe out the hidden flag.
        op[1].Type = kOpRegister;
        op[1].Base = static_cast<uint8_t>(kRegCr0 + bi / 4);
        if (bi / 4 == 0) Hide(ins, 1);
        name(ifTrue ? kIfTrue[bi % 4] : kIfFalse[bi % 4]);
        return true;
    }
    default:
        return false;
    }
}

// Returns the length of the simplified name, or 0 if it wrote none. Operands are changed in place,
// so a second call on the same instruction would start from the changed values: an addi of -16,
// once turned into subi with 16, would no longer look negative.
size_t NameHook(const DisasmHandle *h, DisasmData *, DecodedIns *ins, unsigned flags, char *out, size_t room) {
    if (!(flags & kFormatPseudo)) return 0;
    // The hook also runs without a name text, for the operands it folds.
    char scratch[24];
    char *text = out ? out : scratch;
    size_t size = out ? room : sizeof scratch;
    // One byte is kept for the terminator, and a size of 0 stays 0 rather than wrapping.
    TextOut t{text, size ? size - 1 : 0, 0};
    DecodedOperand *op = ins->Operands;
    uint16_t name = 0;
    switch (ins->Index) {
    case R_addi:
        // An rA of 0 stands for the value zero here, so the instruction just loads a constant.
        // This test comes before the sign test, so addi r3,0,-1 becomes li with -1 and not subi.
        if (op[1].Base == kRegR0) {
            Hide(ins, 1);
            name = N_li;
        } else if (static_cast<int32_t>(op[2].Value) < 0) {
            // The negation is unsigned and so defined for every value: 0xfffffff0 becomes 0x10.
            op[2].Value = 0u - op[2].Value;
            name = N_subi;
        }
        break;
    case R_addis:
        if (op[1].Base == kRegR0) {
            Hide(ins, 1);
            name = N_lis;
        }
        break;
    case R_or:
    case R_nor:
        // Operands 1 and 2 are the two sources. When they are the same register, or merely copies
        // it and nor inverts it, so one of them is enough in the text.
        if (op[1].Base == op[2].Base) {
            Hide(ins, 2);
            name = ins->Index == R_or ? N_mr : N_not;
        }
        break;
    case R_ori:
        // Compares the whole word, so an ori with a zero immediate but other registers keeps its
        // own name.
        if (ins->Word == 0x60000000) {
            HideAll(ins);
            name = N_nop;
        }
        break;
    case R_cmp: case R_cmpi: case R_cmpl: case R_cmpli:
        // Operand 1 is the L bit. When it is 0 the compare is 32 bits wide, which the w in the
        // name already says; otherwise the general name stays and OperandHook prints the digit.
        if (op[1].Value == 0) {
            Hide(ins, 1);
            name = ins->Index == R_cmp ? N_cmpw : ins->Index == R_cmpi ? N_cmpwi : ins->Index == R_cmpl ? N_cmplw : N_cmplwi;
        }
        break;
    case R_tw:
    case R_twi:
        // With TO 31 tw traps whatever its registers hold, so all operands go. For twi, 31 is not
        // in the trap table and the raw form is kept.
        if (op[0].Value == 31 && ins->Index == R_tw) {
            HideAll(ins);
            name = N_trap;
        } else if ((name = TrapName(op[0].Value, ins->Index == R_twi)) != 0) {
            Hide(ins, 0);
        }
        break;
    case R_mfspr:
    case R_mtspr: {
        bool from = ins->Index == R_mfspr;
        DecodedOperand &spr = op[from ? 1 : 0];
        // The numbers in the table differ, so at most one entry matches. Text in t then also tells
        // the range tests below that a name was found. A write to 287 matches nothing because that
        // entry is read-only.
        for (const SprName &s : kSprNames)
            if (s.number == spr.Value && (from || !s.readOnly)) {
                Hide(ins, from ? 1 : 0);
                t.puts(from ? "mf" : "mt");
                t.puts(s.name);
            }
        if (!t.len && spr.Value >= 272 && spr.Value <= 275) {
            // The register's index stays visible as the operand: 273 reads as mfsprg with operand
            // 1.
            spr.Value -= 272;
            t.puts(from ? "mfsprg" : "mtsprg");
        } else if (!t.len && spr.Value >= 528 && spr.Value <= 535) {
            t.puts(from ? "mf" : "mt");
            // Odd numbers are the lower halves and even ones the upper. The parity has to be read
            // before Value is reduced to the pair's index: 531 gives ibatl and then (531 - 528) /
            // 2 = 1.
            t.puts(spr.Value % 2 ? "ibatl" : "ibatu");
            spr.Value = (spr.Value - 528) / 2;
        }
        break;
    }
    case R_bc: case R_bclr: case R_bcctr:
        // BranchName writes straight into t, so name stays 0 and the lookup below is skipped.
        BranchName(h, ins, t);
        break;
    default:
        break;
    }
    if (name) {
        char text[16];
        MnemonicText(h->CpuRecord->Pool, name, text, sizeof text, false);
        t.puts(text);
    }
    if (size) t.end();
    // Without an output buffer the text went to scratch, so the length is reported as 0; the
    // operand changes remain.
    return out ? t.len : 0;
}

// The order of the tests is the order of the letters: add with OE and Rc ends in "o.", and b with
// LK and AA becomes bla. Operands sets a flag just for forms that have it, so no instruction check
// is needed here.
size_t SuffixHook(const DisasmHandle *, DisasmData *, DecodedIns *ins, unsigned, char *out, size_t room) {
    TextOut t{out, room ? room - 1 : 0, 0};
    if (ins->Flags & kFlagOE) t.put('o');
    if (ins->Flags & kFlagRc) t.put('.');
    if (ins->Flags & kFlagLK) t.put('l');
    if (ins->Flags & kFlagAA) t.put('a');
    if (room) t.end();
    return t.len;
}

// Returns 0 for an operand that needs no special text. The condition form depends on the flag
// BranchName sets, so NameHook has to run before this one. The flag is tested ahead of the
// immediate kind, or BI would come out as a hexadecimal number.
size_t OperandHook(const DisasmHandle *h, DisasmData *, DecodedIns *ins, unsigned flags, unsigned i, char *out,
                   size_t room) {
    const DecodedOperand &o = ins->Operands[i];
    TextOut t{out, room ? room - 1 : 0, 0};
    if ((o.Type & kOpKindMask) == kOpBaseIndex) {
        char reg[8];
        RegisterNameText(h->CpuRecord, o.Base, flags, reg, sizeof reg);
        t.puts(reg);
        if (o.IndexReg) {
            RegisterNameText(h->CpuRecord, o.IndexReg, flags, reg, sizeof reg);
            t.put(',');
            t.puts(reg);
        }
    } else if (o.Type & kOpCondBit) {
        // The value is field * 4 + bit: 6 prints cr1+eq, and 2 prints just eq because field 0 is
        // left out.
        static const char *const kBits[4] = {"lt", "gt", "eq", "so"};
        if (o.Value / 4) {
            char reg[8];
            RegisterNameText(h->CpuRecord, kRegCr0 + o.Value / 4, 0, reg, sizeof reg);
            t.puts(reg);
            t.put('+');
        }
        t.puts(kBits[o.Value % 4]);
    } else if ((o.Type & kOpKindMask) == kOpImmediate && (ins->Index == R_bc || IsBranchToRegister(ins->Index))) {
        // BO and BI of a raw branch print as two hexadecimal digits, so 12 reads 0x0c.
        static const char kHex[] = "0123456789abcdef";
        t.puts("0x");
        t.put(kHex[(o.Value >> 4) & 0xf]);
        t.put(kHex[o.Value & 0xf]);
    } else if (IsCompare(ins->Index) && i == 1) {
        // This is the L operand, which Operands takes from one bit, so a single digit is enough.
        t.put(static_cast<char>('0' + o.Value % 10));
    } else {
        return 0;
    }
    if (room) t.end();
    return t.len;
}

// Ties the instruction tables to the handler and the three hooks, through which the shared decoder
// reaches the PowerPC code above.
const DisasmCpuRecord kCpuRecord =
    risc::CpuRecord(kInstructions, kInstructionCount, kRanges, kRangeStarts, kSelectors, kRegisterNames, kPool,
                    kHandlers, NameHook, SuffixHook, OperandHook);

DisasmHandle gHandle = {kDisasmCpuPpc, &kCpuRecord, 1};

}  // namespace

namespace ppc {

const DisasmHandle *Handle() { return &gHandle; }
// Any nonzero result from DisasmInit is reported as the one code 0x4001, and 0 means success. It
// is given the same gHandle that Handle returns.
uint16_t DisasmStartup() { return DisasmInit(kDisasmCpuPpc, kDisasmCpuPpc, &kCpuRecord, &gHandle, 1) ? 0x4001 : 0; }

}  // namespace ppc
