// x86 instruction handlers: prefixes, the generic operand decoder driven by
// the table's operand codes, and the few instructions with rules of their own.
#include <array>
#include <cstring>

#include "madplugins/x86/x86_decode.h"
using namespace x86;
#include "madplugins/x86/x86_tables.h"

using namespace x86_tables;

namespace {

// Bytes of the instruction from the current fetch offset; missing bytes are
// 0. Served in place from the read-ahead cache when it holds them all.
struct Bytes {
    static constexpr unsigned kSize = 16;
    // Points either into the read-ahead cache or at this object's own copy, so a copied Bytes
    // would still refer to the buffer of the object it came from.
    const uint8_t *b;
    uint8_t copy[kSize];
};

// Reads from ins->Size, which at this point counts only the prefix bytes already consumed, so b[0]
// is the first opcode byte. The buffer is cleared before the read so that bytes the reader does
// not supply stay 0.
void Fetch(const DisasmHandle *h, DisasmData *data, const DecodedIns *ins, Bytes &out) {
    out.b = CachedInsBytes(data, ins->Size, Bytes::kSize);
    if (out.b) return;
    std::memset(out.copy, 0, sizeof out.copy);
    h->CpuRecord->ReadInsBytes(data, ins->Size, sizeof out.copy, out.copy);
    out.b = out.copy;
}

constexpr uint8_t kByteRegs[8] = {kRegAl, kRegCl, kRegDl, kRegBl, kRegAh, kRegCh, kRegDh, kRegBh};
// Base and index for the 16-bit rm values, used as a pair: rm 2 is BP+SI, rm 7 is BX alone. An
// index of 0 means there is none, and addMemory tests for exactly that. The BP entry for rm 6
// applies only when mod is not 0.
constexpr uint8_t kBase16[8] = {kRegBx, kRegBx, kRegBp, kRegBp, kRegSi, kRegDi, kRegBp, kRegBx};
constexpr uint8_t kIndex16[8] = {kRegSi, kRegDi, kRegSi, kRegDi, 0, 0, 0, 0};

// Decoding state of one instruction: `pos` counts from the fetch offset.
struct Decoder {
    DecodedIns *ins;
    // Held by reference, so the Bytes object has to outlive the decoder; the handlers keep both as
    // locals and declare the Bytes first.
    const Bytes &bytes;
    const Form &form;
    unsigned base;  // ins->Size at the opcode (prefix bytes before it)
    // Begin starts this past the opcode and the ModRM byte. From there each operand moves it over
    // the bytes it uses, so operands must be decoded in the order their bytes are stored.
    unsigned pos;
    uint8_t opcode;  // the last opcode byte (w, d and s bits)
    uint8_t modrm;
    unsigned n = 0;  // operands appended

    bool op32() const { return ins->Flags & kOp32; }
    bool addr32() const { return ins->Flags & kAddr32; }
    unsigned mod() const { return modrm >> 6; }
    unsigned reg() const { return (modrm >> 3) & 7; }
    unsigned rm() const { return modrm & 7; }
    // Positions beyond the window read as 0 instead of running off the buffer.
    uint8_t at(unsigned p) const { return p < Bytes::kSize ? bytes.b[p] : 0; }
    // Little-endian: bytes 34 12 give 0x1234. The position advances even where at() had no byte to
    // give, so the final size still reflects the full encoding.
    uint32_t take(unsigned count) {
        uint32_t v = 0;
        for (unsigned i = 0; i < count; ++i) v |= static_cast<uint32_t>(at(pos + i)) << (8 * i);
        pos += count;
        return v;
    }
    // Offset from the start of the instruction, prefixes included. It has to be read before
    // take(), which moves past the field.
    uint8_t offsetHere() const { return static_cast<uint8_t>(base + pos); }

    DecodedOperand &append() {
        // Once all slots are used, further operands overwrite the last one, so a table record with
        // too many operand codes cannot write past the array.
        DecodedOperand &o = ins->Operands[n < kMaxOperands ? n : kMaxOperands - 1];
        if (n < kMaxOperands) ++n;
        return o;
    }
    void addRegister(uint8_t r, uint8_t ref) {
        DecodedOperand &o = append();
        o.Type = kOpRegister;
        o.Base = r;
        o.RefType = ref;
        o.Scale = 1;
    }
    // Register ids are consecutive within a size, so the field is simply added to the first one. A
    // clear w wins over reg16: field 4 is then AH, while with w set it is the fifth word or dword
    // register.
    uint8_t general(bool w, unsigned field, bool reg16 = false) const {
        if (!w) return kByteRegs[field];
        if (reg16) return static_cast<uint8_t>(kRegAx + field);
        return static_cast<uint8_t>((op32() ? kRegEax : kRegAx) + field);
    }
    void addGeneral(bool w, unsigned field, bool reg16 = false) {
        addRegister(general(w, field, reg16), !w ? kRefByte : (reg16 || !op32()) ? kRefWord : kRefDword);
    }
    void addFixed32(unsigned field) { addRegister(static_cast<uint8_t>(kRegEax + field), kRefDword); }

    // Decodes the memory form of ModRM together with any SIB byte and displacement. The address
    // size selects the layout; the operand size plays no part here, since the caller has already
    // turned it into ref.
    void addMemory(uint8_t ref) {
        DecodedOperand &o = append();
        o.Type = kOpBaseDisp;
        o.Scale = 1;
        o.RefType = ref;
        if (!addr32()) {
            // With 16-bit addressing, mod 0 with rm 6 is a bare 16-bit address, not [BP]. Base
            // stays unset and the value is not sign-extended.
            if (mod() == 0 && rm() == 6) {
                o.FieldOffset = offsetHere();
                o.Value = take(2);
                return;
            }
            o.Base = kBase16[rm()];
            o.IndexReg = kIndex16[rm()];
            if (o.IndexReg) o.Type = kOpBaseIndex;
            o.FieldOffset = offsetHere();
            // Displacements are signed: a byte of 0xfe becomes 0xfffffffe, that is -2. Mod 0 reads
            // nothing.
            if (mod() == 1) o.Value = SignExtendBit(take(1), 7);
            if (mod() == 2) o.Value = SignExtendBit(take(2), 15);
            return;
        }
        unsigned r = rm();
        bool noBase = false;
        // An rm of 4 announces a SIB byte. For example 0x88 splits into scale 2, index 1 and base
        // 0, which is EAX + ECX*4.
        if (r == 4) {
            uint8_t sib = at(pos++);
            unsigned b = sib & 7, x = (sib >> 3) & 7;
            // Index 4 means no index register, so the operand keeps the plain base form and a
            // scale of 1.
            if (x != 4) {
                o.IndexReg = static_cast<uint8_t>(kRegEax + x);
                o.Scale = static_cast<uint8_t>(1u << (sib >> 6));
                o.Type = kOpBaseIndex;
            }
            // Base 5 under mod 0 means no base but a 32-bit displacement. Under mod 1 or 2 the
            // same value is an ordinary base register.
            if (mod() == 0 && b == 5)
                noBase = true;
            else
                o.Base = static_cast<uint8_t>(kRegEax + b);
        } else if (mod() == 0 && r == 5) {
            // Without a SIB byte, rm 5 under mod 0 is likewise a bare 32-bit address.
            noBase = true;
        } else {
            o.Base = static_cast<uint8_t>(kRegEax + r);
        }
        // Taken after the SIB byte, so that it marks the displacement itself.
        o.FieldOffset = offsetHere();
        if (noBase || mod() == 2)
            o.Value = take(4);
        else if (mod() == 1)
            o.Value = SignExtendBit(take(1), 7);
    }
    // The rm operand: a register of the given kind or memory of `ref`.
    void addRm(uint8_t regBase, bool w, uint8_t regRef, uint8_t ref, bool reg16 = false) {
        // A regBase of 0 asks for general registers sized by w and the operand size, and regRef is
        // then ignored. Any other value is the first id of a fixed register file such as MMX or
        // XMM.
        if (mod() == 3) {
            if (regBase == 0)
                addGeneral(w, rm(), reg16);
            else
                addRegister(static_cast<uint8_t>(regBase + rm()), regRef);
        } else {
            addMemory(ref);
        }
    }
    // With s set, one byte is stored and sign-extended to the operand size: 0xff becomes
    // 0xffffffff and is still marked as a word or dword. A full-size immediate is read only when w
    // is set and s is clear.
    void addImmediate(bool s, bool w) {
        DecodedOperand &o = append();
        o.Type = kOpImmediate;
        o.FieldOffset = offsetHere();
        if (w && !s) {
            if (op32()) {
                o.Value = take(4);
                o.RefType = kRefDword;
            } else {
                o.Value = SignExtendBit(take(2), 15);
                o.RefType = kRefWord;
            }
            return;
        }
        o.Value = SignExtendBit(take(1), 7);
        o.RefType = !w ? kRefByte : op32() ? kRefDword : kRefWord;
    }
    // An immediate taken as it stands, without sign extension.
    void addUnsignedImmediate(unsigned bytes, uint8_t refType) {
        DecodedOperand &o = append();
        o.Type = kOpImmediate;
        o.FieldOffset = offsetHere();
        o.Value = take(bytes);
        o.RefType = refType;
    }
    // Stores the target relative to the start of the instruction, not its end. For EB FE the
    // displacement is -2 and base + pos is 2 after the read, so the value is 0, a jump to itself.
    // This holds only if the displacement is the last field of the encoding.
    void addRelative(unsigned bytes) {
        DecodedOperand &o = append();
        o.Type = kOpRelative;
        o.FieldOffset = offsetHere();
        uint32_t d = take(bytes);
        if (bytes == 1) d = SignExtendBit(d, 7);
        if (bytes == 2) d = SignExtendBit(d, 15);
        o.Value = d + base + pos;
        o.RefType = op32() ? kRefDword : kRefWord;
    }
    // No bytes are consumed: the address size picks SI/DI or ESI/EDI, and w with the operand size
    // picks the element width. The destination is marked ES-only because a segment override does
    // not apply to it.
    void addStringOperand(bool dest, bool w) {
        DecodedOperand &o = append();
        o.Type = static_cast<uint8_t>(kOpBaseDisp | (dest ? kOpEsOnly : 0));
        o.Base = dest ? (addr32() ? kRegEdi : kRegDi) : (addr32() ? kRegEsi : kRegSi);
        o.Scale = 1;
        o.RefType = !w ? kRefByte : op32() ? kRefDword : kRefWord;
    }
    // The implicit memory access of a push or pop. It is hidden, so it sits in the operand list
    // for the consumer without being part of the written operands.
    void addStackSlot() {
        DecodedOperand &o = append();
        o.Type = kOpBaseDisp | kOpHidden;
        o.Base = op32() ? kRegEsp : kRegSp;
        o.Scale = 1;
        o.RefType = op32() ? kRefDword : kRefWord;
    }

    // One operand code; false when the encoding is invalid.
    bool operand(uint8_t code) {
        // The low opcode bit is the width bit only for the codes that use w below; the others fix
        // their width or take it from the operand size.
        bool w = opcode & 1;
        bool reg16 = form.Attrs & A_REG16;
        switch (code) {
        case OP_Eb: addRm(0, false, kRefByte, kRefByte); return true;
        case OP_Ew: addRm(kRegAx, true, kRefWord, kRefWord); return true;
        case OP_Ed: addRm(kRegEax, true, kRefDword, kRefDword); return true;
        case OP_Ev: addRm(0, true, 0, op32() ? kRefDword : kRefWord, reg16); return true;
        case OP_Ex: addRm(0, w, 0, !w ? kRefByte : op32() ? kRefDword : kRefWord); return true;
        // The register form follows the operand size, but memory is a word in either case. The
        // next code differs in that its register is always 32-bit.
        case OP_Esw: addRm(0, true, 0, kRefWord); return true;
        case OP_Edw: addRm(kRegEax, true, kRefDword, kRefWord); return true;
        case OP_Gb: addGeneral(false, reg()); return true;
        case OP_Gw: addGeneral(true, reg(), true); return true;
        case OP_Gd: addFixed32(reg()); return true;
        case OP_Gv: addGeneral(true, reg(), reg16); return true;
        case OP_Gx: addGeneral(w, reg()); return true;
        case OP_Mb: addMemory(kRefByte); return true;
        case OP_Mw: addMemory(kRefWord); return true;
        case OP_Md: addMemory(kRefDword); return true;
        case OP_Mq: addMemory(kRefQword); return true;
        case OP_Mv: addMemory(op32() ? kRefDword : kRefWord); return true;
        case OP_Mp: addMemory(op32() ? kRefFar32 : kRefFar16); return true;
        case OP_Ms: addMemory(op32() ? kRefTable32 : kRefTable16); return true;
        case OP_Mr4: addMemory(kRefReal32); return true;
        case OP_Mr8: addMemory(kRefReal64); return true;
        case OP_Mi2: addMemory(kRefWord); return true;
        case OP_Mi4: addMemory(kRefDword); return true;
        case OP_Mi8: addMemory(kRefQword); return true;
        case OP_Mt: addMemory(kRefReal80); return true;
        case OP_Mbcd: addMemory(kRefBcd); return true;
        case OP_Menv: addMemory(op32() ? kRefEnv32 : kRefEnv16); return true;
        case OP_Mst: addMemory(op32() ? kRefState32 : kRefState16); return true;
        case OP_Mfx: addMemory(kRefFxState); return true;
        case OP_Mcl: addMemory(kRefCacheLine); return true;
        case OP_Mcsr: addMemory(kRefSse32); return true;
        case OP_Mx: addMemory(kRefSse128); return true;
        case OP_Mmq: addMemory(kRefXmmHalf); return true;
        case OP_Ib: addUnsignedImmediate(1, kRefByte); return true;
        case OP_Ibs: addImmediate(true, true); return true;
        case OP_Iw: addUnsignedImmediate(2, kRefWord); return true;
        case OP_Iv: addImmediate(false, true); return true;
        // Bit 1 of the opcode is the sign-extension bit here: 0x81 reads a full immediate, 0x83 a
        // single byte that is widened.
        case OP_Ix: addImmediate(opcode & 2, w); return true;
        case OP_Iz: addImmediate(false, w); return true;
        // The count of 1 is implied by the opcode, so no byte is read and FieldOffset is left
        // alone.
        case OP_I1: {
            DecodedOperand &o = append();
            o.Type = kOpImmediate;
            o.Value = 1;
            o.RefType = kRefByte;
            return true;
        }
        case OP_Jb: addRelative(1); return true;
        case OP_Jv: addRelative(op32() ? 4 : 2); return true;
        case OP_Ap: {
            DecodedOperand &o = append();
            o.Type = kOpAbsolute | kOpFar;
            o.FieldOffset = offsetHere();
            // The offset is stored ahead of the selector: with 16-bit operands, 34 12 00 F0 gives
            // Value 0x1234 and Segment 0xF000.
            o.Value = take(op32() ? 4 : 2);
            o.Segment = static_cast<uint16_t>(take(2));
            o.RefType = op32() ? kRefFar32 : kRefFar16;
            return true;
        }
        case OP_Ox: {
            DecodedOperand &o = append();
            o.Type = kOpBaseDisp;
            o.FieldOffset = offsetHere();
            // The width of this direct address follows the address size, while the data it refers
            // to follows w and the operand size.
            o.Value = take(addr32() ? 4 : 2);
            o.RefType = !w ? kRefByte : op32() ? kRefDword : kRefWord;
            return true;
        }
        case OP_Sw:
            // There are six segment registers, so fields 6 and 7 make the encoding invalid.
            if (reg() > 5) return false;
            addRegister(static_cast<uint8_t>(kRegEs + reg()), kRefWord);
            return true;
        case OP_Cd: {
            // Maps the register number to its place among the consecutive ids, with -1 for numbers
            // that are rejected. CR4, for example, is the fourth id, kRegCr0 + 3.
            static constexpr int8_t cr[8] = {0, -1, 1, 2, 3, -1, -1, -1};
            if (cr[reg()] < 0) return false;
            addRegister(static_cast<uint8_t>(kRegCr0 + cr[reg()]), kRefDword);
            return true;
        }
        case OP_Dd: {
            // DR4 and DR5 are rejected, so DR6 and DR7 follow DR3 directly as ids 4 and 5.
            static constexpr int8_t dr[8] = {0, 1, 2, 3, -1, -1, 4, 5};
            if (dr[reg()] < 0) return false;
            addRegister(static_cast<uint8_t>(kRegDr0 + dr[reg()]), kRefDword);
            return true;
        }
        case OP_Td:
            // The ids begin at TR3, hence the subtraction; lower numbers are invalid.
            if (reg() < 3) return false;
            addRegister(static_cast<uint8_t>(kRegTr3 + reg() - 3), kRefWord);
            return true;
        case OP_Rd: addFixed32(rm()); return true;
        case OP_AL: addRegister(kRegAl, kRefByte); return true;
        case OP_CL: addRegister(kRegCl, kRefByte); return true;
        case OP_DX: addRegister(kRegDx, kRefWord); return true;
        case OP_AX: addRegister(kRegAx, kRefWord); return true;
        case OP_eAX: addGeneral(true, 0); return true;
        case OP_Ax: addGeneral(w, 0); return true;
        // This relies on the six operand codes and the six register ids being in the same
        // consecutive order.
        case OP_ES: case OP_CS: case OP_SS: case OP_DS: case OP_FS: case OP_GS:
            addRegister(static_cast<uint8_t>(kRegEs + (code - OP_ES)), kRefWord);
            return true;
        // Here the register is encoded in the low three bits of the opcode rather than in ModRM.
        case OP_Zb: addGeneral(false, opcode & 7); return true;
        case OP_Zv: addGeneral(true, opcode & 7); return true;
        case OP_Zd: addFixed32(opcode & 7); return true;
        case OP_ST: addRegister(kRegSt0, kRefReal80); return true;
        case OP_STi: addRegister(static_cast<uint8_t>(kRegSt0 + rm()), kRefReal80); return true;
        case OP_Pq: addRegister(static_cast<uint8_t>(kRegMm0 + reg()), kRefMmx); return true;
        case OP_Qq: addRm(kRegMm0, true, kRefMmx, kRefMmx); return true;
        case OP_Nq: addRegister(static_cast<uint8_t>(kRegMm0 + rm()), kRefMmx); return true;
        case OP_Vx: addRegister(static_cast<uint8_t>(kRegXmm0 + reg()), kRefSse128); return true;
        case OP_Wx: addRm(kRegXmm0, true, kRefSse128, kRefSse128); return true;
        case OP_Wsd: addRm(kRegXmm0, true, kRefSse128, kRefSse64); return true;
        case OP_Wss: addRm(kRegXmm0, true, kRefSse128, kRefSse32); return true;
        case OP_Wq: addRm(kRegXmm0, true, kRefSse128, kRefXmmHalf); return true;
        case OP_Ux: addRegister(static_cast<uint8_t>(kRegXmm0 + rm()), kRefSse128); return true;
        case OP_Xx: addStringOperand(false, w); return true;
        case OP_Yx: addStringOperand(true, w); return true;
        case OP_XLAT: {
            DecodedOperand &o = append();
            o.Type = kOpBaseDisp;
            o.Base = addr32() ? kRegEbx : kRegBx;
            o.Scale = 1;
            o.RefType = kRefByte;
            return true;
        }
        default:
            // Unlisted codes add no operand and do not make the instruction invalid.
            return true;
        }
    }

    // Decodes the record's operands; false when the encoding is invalid.
    bool run() {
        // The list ends at the first OP_none, so codes placed after a gap are not decoded.
        const unsigned count = form.Ops[0] == OP_none ? 0 : form.Ops[1] == OP_none ? 1 : form.Ops[2] == OP_none ? 2 : form.Ops[3] == OP_none ? 3 : 4;
        // The hidden slot of a push goes in front of the visible operands and that of a pop behind
        // them, which is why the swap below has to start at slot 1 for a push.
        if (form.Attrs & A_PUSH) addStackSlot();
        for (unsigned i = 0; i < count; ++i)
            if (!operand(form.Ops[i])) return false;
        // Bit 1 of the opcode is the direction bit: for 0x89 the order stays as in the table, for
        // 0x8b the first two visible operands trade places. Swapping after decoding keeps the
        // bytes read in their stored order.
        if ((form.Attrs & A_D) && (opcode & 2) && count >= 2) {
            unsigned first = (form.Attrs & A_PUSH) ? 1 : 0;
            DecodedOperand t = ins->Operands[first];
            ins->Operands[first] = ins->Operands[first + 1];
            ins->Operands[first + 1] = t;
        }
        if (form.Attrs & A_POP) addStackSlot();
        return true;
    }
};

Decoder Begin(DecodedIns *ins, const Bytes &bytes) {
    const Form &f = kForms[ins->Index];
    // The opcode used for the w, d and s bits is the last opcode byte. For 0F B6 with ModRM,
    // opcode is 0xb6, the ModRM byte is b[2] and pos ends at 3. Without ModRM the field stays 0.
    Decoder d{ins, bytes, f, ins->Size, f.OpcodeBytes, bytes.b[f.OpcodeBytes ? f.OpcodeBytes - 1 : 0], 0};
    if (f.HasModRM) d.modrm = bytes.b[d.pos++];
    return d;
}

// The size is written only after all operands are read, because Fetch and base both depend on
// ins->Size still being the prefix length.
uint8_t Finish(Decoder &d) {
    d.ins->Size = static_cast<uint8_t>(d.base + d.pos);
    return kHandlerDone;
}

// Switches to the alternative names the record's attributes ask for.
void ApplyAlternatives(DecodedIns *ins, const Form &f) {
    // The tests run in sequence and a later match overrides an earlier one. f stays bound to the
    // record the decoding began with, so changing Index does not affect which Alt is read.
    uint16_t flags = ins->Flags;
    if ((f.Attrs & A_ALT32) && (flags & kOp32)) ins->Index = f.Alt;
    if ((f.Attrs & A_ALTWAIT) && (flags & kWaitFolded)) ins->Index = f.Alt;
    if ((f.Attrs & A_ALTADDR) && (flags & kAddr32)) ins->Index = f.Alt;
    // Alt holds the 16-bit name and Alt + 1 the 32-bit one. They are chosen only if an
    // address-size prefix was present; otherwise the record keeps its own name.
    if ((f.Attrs & A_LOOP) && (flags & kPfxAddrSize)) ins->Index = static_cast<uint16_t>(f.Alt + ((flags & kAddr32) ? 1 : 0));
    if ((f.Attrs & A_OPSZALT) && (flags & kPfxOpSize)) ins->Index = static_cast<uint16_t>(f.Alt + ((flags & kOp32) ? 1 : 0));
}

// The general path: fetch the bytes, decode the operands from the table record, adjust flags and
// name, then fix the size. An invalid encoding returns before Index or Size is touched.
uint8_t HandleOps(const DisasmHandle *h, DisasmData *data, DecodedIns *ins) {
    Bytes bytes;
    Fetch(h, data, ins, bytes);
    Decoder d = Begin(ins, bytes);
    if (!d.run()) return kHandlerInvalid;
    const Form &f = d.form;
    if (f.Attrs & A_X87) ins->Flags |= kFloat;
    // For these records a 66, F2 or F3 served to select the opcode, so it must not remain as a
    // prefix of its own. It is cleared before the alternatives are applied, which therefore no
    // longer see it.
    if (f.Attrs & A_SSE) ins->Flags &= static_cast<uint16_t>(~kMandatoryBits);
    ApplyAlternatives(ins, f);
    return Finish(d);
}

uint8_t HandleFpEnv(const DisasmHandle *h, DisasmData *data, DecodedIns *ins) {
    Bytes bytes;
    Fetch(h, data, ins, bytes);
    Decoder d = Begin(ins, bytes);
    if (!d.run()) return kHandlerInvalid;
    const Form &f = d.form;
    ins->Flags |= kFloat;
    // Alternatives lie in a fixed order from Alt: 0 and 1 are the 16-bit and 32-bit forms with an
    // operand-size prefix, 2 is the form with a folded wait and no such prefix, 3 and 4 are wait
    // plus prefix. With neither, the index stays.
    bool wait = (f.Attrs & A_ALTWAIT) && (ins->Flags & kWaitFolded);
    if (ins->Flags & kPfxOpSize)
        ins->Index = static_cast<uint16_t>(f.Alt + ((ins->Flags & kOp32) ? 1 : 0) + (wait ? 3 : 0));
    else if (wait)
        ins->Index = static_cast<uint16_t>(f.Alt + 2);
    return Finish(d);
}

uint8_t HandleOpSize(const DisasmHandle *, DisasmData *, DecodedIns *ins) {
    // Only the first prefix flips the size. In 32-bit code one 66 clears kOp32, and a repeated 66
    // adds to the length without flipping it back.
    if (!(ins->Flags & kPfxOpSize)) ins->Flags = static_cast<uint16_t>((ins->Flags ^ kOp32) | kPfxOpSize);
    ins->Size += 1;
    return kHandlerPrefix;
}

uint8_t HandleAddrSize(const DisasmHandle *, DisasmData *, DecodedIns *ins) {
    if (!(ins->Flags & kPfxAddrSize)) ins->Flags = static_cast<uint16_t>((ins->Flags ^ kAddr32) | kPfxAddrSize);
    ins->Size += 1;
    return kHandlerPrefix;
}

// Gives the flag of a prefix byte, or 0 for other bytes. The two size prefixes 66 and 67 are not
// covered, since they toggle state and have their own handlers.
uint16_t PrefixBit(uint8_t byte) {
    switch (byte) {
    case 0xf3: return kPfxRepe;
    case 0xf2: return kPfxRepne;
    case 0xf0: return kPfxLock;
    case 0x2e: return kPfxCs;
    case 0x36: return kPfxSs;
    case 0x3e: return kPfxDs;
    case 0x26: return kPfxEs;
    case 0x64: return kPfxFs;
    case 0x65: return kPfxGs;
    default: return 0;
    }
}

uint8_t HandlePrefix(const DisasmHandle *, DisasmData *, DecodedIns *ins) {
    uint16_t bit = PrefixBit(static_cast<uint8_t>(ins->Word));
    // The last segment override is the one the processor uses.
    if (bit & kPfxSegments) ins->Flags &= static_cast<uint16_t>(~kPfxSegments);
    ins->Flags |= bit;
    ins->Size += 1;
    return kHandlerPrefix;
}

uint8_t HandleFwait(const DisasmHandle *h, DisasmData *data, DecodedIns *ins) {
    Bytes bytes;
    Fetch(h, data, ins, bytes);
    // Looks ahead from the byte after 9B for an x87 escape, D8 to DF, skipping segment and size
    // prefixes. If one follows, as in 9B 26 D9, the wait becomes a prefix of that instruction;
    // anything else, including a repeat or lock prefix, leaves it as a one-byte instruction.
    for (unsigned i = 1; i < Bytes::kSize; ++i) {
        uint8_t b = bytes.b[i];
        if ((PrefixBit(b) & kPfxSegments) || b == 0x66 || b == 0x67) continue;
        if (b >= 0xd8 && b <= 0xdf) {
            ins->Flags ^= kWaitFolded;
            ins->Size += 1;
            return kHandlerPrefix;
        }
        break;
    }
    ins->Size += 1;
    return kHandlerDone;
}

uint8_t HandleInt3(const DisasmHandle *, DisasmData *, DecodedIns *ins) {
    // The interrupt number is implied by the one-byte opcode; it is supplied as an operand like
    // that of the two-byte form, but with no FieldOffset.
    DecodedOperand &o = ins->Operands[0];
    o.Type = kOpImmediate;
    o.Value = 3;
    o.RefType = kRefByte;
    ins->Size += 1;
    return kHandlerDone;
}

// Marks that the next fetch is the emulated instruction (rewritten once).
constexpr uint16_t kEmulatorPending = 1;

uint8_t HandleInt(const DisasmHandle *, DisasmData *, DecodedIns *ins) {
    uint8_t n = static_cast<uint8_t>(ins->Word >> 8);
    // Interrupts 34 to 3D stand for floating-point instructions and are treated as prefixes. The
    // flag limits this to one per instruction, so a second one is decoded as an ordinary
    // interrupt.
    if (n >= 0x34 && n <= 0x3d && !(ins->Flags & kEmulatorInt)) {
        // The last slot carries the interrupt number over to PreDecode, with Segment serving as
        // the pending mark.
        DecodedOperand &hidden = ins->Operands[4];
        hidden.Type = kOpImmediate | kOpHidden;
        hidden.Value = n;
        hidden.RefType = kRefByte;
        hidden.Segment = kEmulatorPending;
        ins->Flags |= kEmulatorInt;
        if (n <= 0x3b) ins->Flags ^= kWaitFolded;
        // One byte is consumed so that the number byte takes the place of the escape opcode. For
        // 3C the opcode is in the byte after the number, so both are passed.
        ins->Size += (n == 0x3c) ? 2 : 1;
        return kHandlerPrefix;
    }
    DecodedOperand &o = ins->Operands[0];
    o.Type = kOpImmediate;
    o.Value = n;
    o.RefType = kRefByte;
    o.FieldOffset = static_cast<uint8_t>(ins->Size + 1);
    ins->Size += 2;
    return kHandlerDone;
}

uint8_t HandleNop90(const DisasmHandle *h, DisasmData *data, DecodedIns *ins) {
    // Only 0x90 without an operand-size prefix is a no-op. F3 90 is pause, and its repeat prefix
    // is dropped because it is part of that opcode. The other cases go through the ordinary
    // operand decoder.
    if ((ins->Word & 7) == 0 && !(ins->Flags & kPfxOpSize)) {
        if (ins->Flags & kPfxRepe) {
            ins->Index = R_pause;
            ins->Flags &= static_cast<uint16_t>(~kPfxRepe);
        } else {
            ins->Index = R_nop;
        }
        ins->Size += 1;
        return kHandlerDone;
    }
    return HandleOps(h, data, ins);
}

uint8_t Handle3dnow(const DisasmHandle *h, DisasmData *data, DecodedIns *ins) {
    Bytes bytes;
    Fetch(h, data, ins, bytes);
    Decoder d = Begin(ins, bytes);
    if (!d.run()) return kHandlerInvalid;
    // The byte that selects the operation comes after ModRM, SIB and displacement, so the operands
    // have to be decoded before it can be found. An entry of 0 means no such operation.
    uint8_t suffix = d.at(d.pos++);
    if (kKeyedName[suffix] == 0) return kHandlerInvalid;
    ins->Index = kKeyedName[suffix];
    return Finish(d);
}

// The emulator calls stand for the escape opcodes: rewrite the fetch right
// after the int bytes, and only that one.
void PreDecode(const DisasmHandle *, DisasmData *, DecodedIns *ins) {
    // Only ins->Word is rewritten, for selecting the record; Fetch still returns the bytes as they
    // are stored.
    DecodedOperand &hidden = ins->Operands[4];
    if (!(ins->Flags & kEmulatorInt) || hidden.Segment != kEmulatorPending) return;
    // Cleared at once so that later fetches of the same instruction, for example after a further
    // prefix, are left as they are.
    hidden.Segment = 0;
    uint32_t n = hidden.Value;
    if (n <= 0x3b) {
        // Maps 34 through 3B to D8 through DF: 0x35 + 0xa4 is 0xd9. The upper bytes, which include
        // ModRM, are preserved.
        ins->Word = (ins->Word & ~0xffu) | ((ins->Word + 0xa4) & 0xff);
    } else if (n == 0x3c) {
        static constexpr uint16_t seg[4] = {kPfxDs, kPfxSs, kPfxCs, kPfxEs};
        uint8_t b = static_cast<uint8_t>(ins->Word);
        // The top two bits of the byte name a segment override and are then set to restore the
        // opcode. For 0x1d they are 0, so DS is recorded and the byte becomes 0xdd.
        ins->Flags |= seg[b >> 6];
        ins->Word |= 0xc0;
        // A byte whose low bits name no escape opcode stands for nothing:
        // make the word one that no record accepts (FF /7).
        if ((ins->Word & 0xf8) != 0xd8) ins->Word = 0xffffffff;
    } else {
        // Interrupt 3D is decoded as if its number byte were 0x90.
        ins->Word = (ins->Word & ~0xffu) | 0x90;
    }
}

// Chain 0 always; chain 1 without a mandatory prefix; 2, 3, 4 with exactly 66, F2, F3.
uint8_t RangeFilter(unsigned chain, const DecodedIns *ins) {
    // A nonzero result rejects the chain. The bits are compared as a whole, so with both 66 and F2
    // present none of chains 1 to 4 match and only chain 0 remains.
    uint16_t m = ins->Flags & kMandatoryBits;
    switch (chain) {
    case 0: return 0;
    case 1: return m != 0;
    case 2: return m != kPfxOpSize;
    case 3: return m != kPfxRepne;
    case 4: return m != kPfxRepe;
    default: return 1;
    }
}

constexpr auto MakeHandlers() {
    // Slots are indexed by the H_ constants and start out null, so each handler name the tables
    // refer to needs an assignment here.
    std::array<DisasmHandler, std::size(kHandlerNames)> a{};
    a[H_ops] = HandleOps;
    a[H_fpenv] = HandleFpEnv;
    a[H_opsize] = HandleOpSize;
    a[H_addrsize] = HandleAddrSize;
    a[H_prefix] = HandlePrefix;
    a[H_fwait] = HandleFwait;
    a[H_int3] = HandleInt3;
    a[H_int] = HandleInt;
    a[H_nop90] = HandleNop90;
    a[H_amd3dnow] = Handle3dnow;
    return a;
}
constexpr auto kHandlers = MakeHandlers();

}  // namespace

namespace x86 {

// Defined with the formatter and the byte readers.
uint8_t ReadInsBytes(DisasmData *data, uint32_t offset, unsigned length, uint8_t *buffer);
size_t FormatOperandValue(DisasmData *data, const DecodedIns *ins, unsigned op, char *out, size_t room);
size_t NameHook(const DisasmHandle *, DisasmData *, DecodedIns *, unsigned flags, char *out, size_t room);
size_t OperandHook(const DisasmHandle *, DisasmData *, DecodedIns *, unsigned flags, unsigned op, char *out,
                   size_t room);
size_t TrailerHook(const DisasmHandle *, DisasmData *, DecodedIns *, unsigned flags, char *out, size_t room);

// The fields are initialized by position, so their order has to follow the declaration of
// DisasmCpuRecord.
const DisasmCpuRecord kCpuRecord = {
    kInstructions, kInstructionCount, kRanges, kRangeStarts, kSelectors, kRegisterNames,
    static_cast<uint16_t>(std::size(kRegisterNames)), kPool, kHandlers.data(), PreDecode, RangeFilter, NameHook,
    nullptr, OperandHook, TrailerHook, ReadInsBytes, FormatOperandValue,
    1,   // granularity
    14,  // longest prefix run: with the opcode byte an instruction stays within 15 bytes
};

static DisasmHandle gHandle = {kDisasmCpuX86, &kCpuRecord, 0};

const DisasmHandle *Handle() { return &gHandle; }

// A nonzero result from DisasmInit is reported as 0x4001 whatever its value, and success as 0.
uint16_t DisasmStartup() { return DisasmInit(kDisasmCpuX86, kDisasmCpuX86, &kCpuRecord, &gHandle, 0) ? 0x4001 : 0; }
void DisasmShutdown() { DisasmFini(&gHandle); }

// An index outside the table falls back to record 0, the same record DecodeAt uses for invalid
// instructions.
const Form &FormOf(const DecodedIns &ins) { return kForms[ins.Index < kInstructionCount ? ins.Index : 0]; }
uint16_t NameOf(const DecodedIns &ins) { return kInstructions[ins.Index < kInstructionCount ? ins.Index : 0].Name; }
size_t NameText(uint16_t nameIndex, char *out, size_t room) { return MnemonicText(kPool, nameIndex, out, room, false); }

uint8_t DecodeAt(DisasmData *data, bool code32) {
    DecodeClear(&gHandle, &data->Ins);
    // Sets the default sizes of the code segment, which the 66 and 67 handlers then flip. It
    // follows the clear so that the defaults are in place when decoding starts.
    data->Ins.Flags = code32 ? (kOp32 | kAddr32) : 0;
    uint8_t result = DecodeIns(&gHandle, data, &data->Ins);
    // An instruction longer than the processor takes, or cut short by the
    // end of readable memory, is invalid: its missing bytes are unknown.
    DecodedIns &ins = data->Ins;
    // The length is known only after decoding, so the check comes here. An oversized or truncated
    // instruction is replaced by record 0 with size 1, which lets a caller that steps by Size move
    // on by one byte; the returned result is still 0.
    if (result == 0 && ins.Index != 0 &&
        (ins.Size > kMaxInstructionBytes || ReadableInsBytes(data, ins.Size) < ins.Size)) {
        DecodeClear(&gHandle, &ins);
        ins.Index = 0;
        ins.OperandCount = 0;
        ins.Size = 1;
    }
    return result;
}

}  // namespace x86
