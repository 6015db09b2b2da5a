// The PowerPC instruction set for the disassembler engine: register
// numbers, flag bits, the operand codes of the table source and the
// plug-in's handle.
#pragma once

#include <cstdint>

#include "madplugins/risc/risc.h"

namespace ppc {

using risc::kFormatPseudo;

// Register numbers of the register-name table.
inline constexpr uint8_t kRegR0 = 1;
inline constexpr uint8_t kRegF0 = 33;
inline constexpr uint8_t kRegCr0 = 65;
inline constexpr uint8_t kRegCrb0 = 73;

// DecodedIns::Flags, printed as suffixes in the order o . l a.
enum : uint8_t {
    kFlagOE = 0x01,
    kFlagRc = 0x02,
    kFlagAA = 0x04,
    kFlagLK = 0x08,
};

// Memory access sizes (DecodedOperand::RefType).
enum RefType : uint8_t { kRefByte = 1, kRefHalf = 2, kRefWord = 3, kRefDouble = 4, kRefSingle = 5, kRefReal64 = 6 };

enum Operand : uint8_t {
    OP_none = 0,
    OP_rD, OP_rS, OP_rA, OP_rA0, OP_rB, OP_fD, OP_fS, OP_fA, OP_fB, OP_fC,
    OP_crfD, OP_crfS, OP_crbD, OP_crbA, OP_crbB, OP_SI, OP_UI,
    OP_Db, OP_Dh, OP_Dw, OP_Ds, OP_Dd, OP_DbU, OP_DhU, OP_DwU, OP_DsU, OP_DdU, OP_DSq, OP_DSw, OP_DSqU,
    OP_BO, OP_BI, OP_BD, OP_LI, OP_SH, OP_MB, OP_ME, OP_SH6, OP_MB6, OP_TO, OP_L, OP_SPR, OP_SR, OP_CRM, OP_FM,
    OP_IMM, OP_NB,
    OP_Xb, OP_Xh, OP_Xw, OP_Xq, OP_Xs, OP_Xd, OP_XbU, OP_XhU, OP_XwU, OP_XqU, OP_XsU, OP_XdU, OP_Sw,
};

enum Attr : uint16_t {
    A_OE = 0x0001,
    A_RC = 0x0002,
    A_AA = 0x0004,
    A_LK = 0x0008,
    A_LU = 0x0010,
    A_SU = 0x0020,
    A_BO = 0x0040,
};

using risc::Form;

// The plug-in's handle (cpu 2, the instruction words byte-swapped).
const DisasmHandle *Handle();
uint16_t DisasmStartup();

}  // namespace ppc
