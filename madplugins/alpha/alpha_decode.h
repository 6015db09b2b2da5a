// The Alpha AXP instruction set for the disassembler engine: register
// numbers, the floating-point qualifier flags, the operand codes of the
// table source and the plug-in's handle.
#pragma once

#include <cstdint>

#include "madplugins/risc/risc.h"

namespace alpha {

using risc::kFormatPseudo;
using risc::kFormatSymbolic;

// Register numbers of the register-name table.
inline constexpr uint8_t kRegF0 = 1;
inline constexpr uint8_t kRegR0 = 33;
inline constexpr uint8_t kRegSymbolic = 65;  // v0, t0 ... zero
inline constexpr uint8_t kRegZero = kRegR0 + 31;
inline constexpr uint8_t kRegFZero = kRegF0 + 31;

// DecodedIns::Flags: the qualifiers, printed after "/" in this order.
enum : uint8_t {
    kQualC = 0x01,
    kQualD = 0x02,
    kQualI = 0x04,
    kQualM = 0x08,
    kQualS = 0x10,
    kQualU = 0x20,
    kQualV = 0x40,
};

// Memory access sizes (DecodedOperand::RefType).
enum RefType : uint8_t {
    kRefLong = 1, kRefQuad = 2, kRefSingle = 3, kRefDouble = 4,
    kRefQuadHolding = 5,  // the aligned quadword that holds the address (ldq_u, stq_u)
    kRefVaxF = 6, kRefVaxG = 7,
};

enum Operand : uint8_t {
    OP_none = 0,
    OP_ra, OP_rb, OP_rc, OP_rbl, OP_fa, OP_fb, OP_fc,
    OP_ml, OP_mq, OP_ms, OP_mt, OP_ad, OP_mz, OP_bd, OP_jr, OP_jh, OP_jn, OP_pal, OP_mu, OP_mf, OP_mg,
};

enum Attr : uint16_t {
    A_QARITH = 0x0001,
    A_QCMP = 0x0002,
    A_QCVTQ = 0x0004,
    A_QCVTTQ = 0x0008,
    A_QCVTQL = 0x0010,
    A_VARITH = 0x0020,
    A_VCMP = 0x0040,
    A_VCVTQ = 0x0080,
    A_VCVTGQ = 0x0100,
    A_QV = 0x0200,
    A_SAME = 0x0400,
    A_CVTST = 0x0800,
};

using risc::Form;

// The plug-in's handle (cpu 1).
const DisasmHandle *Handle();
uint16_t DisasmStartup();

}  // namespace alpha
