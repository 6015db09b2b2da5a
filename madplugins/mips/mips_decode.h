// The MIPS instruction set for the disassembler engine: register numbers,
// flag bits, the operand codes of the table source and the plug-in's handle.
#pragma once

#include <cstdint>

#include "madplugins/risc/risc.h"

namespace mips {

using risc::kFormatPseudo;
using risc::kFormatSymbolic;

// Register numbers of the register-name table.
inline constexpr uint8_t kRegF0 = 1;
inline constexpr uint8_t kRegR0 = 33;
inline constexpr uint8_t kRegSymbolic = 65;  // zero, at, v0 ... ra
inline constexpr uint8_t kRegRa = kRegR0 + 31;

// DecodedIns::Flags
enum : uint8_t {
    kFlagLink = 0x02,  // an and-link form
    kFmtS = 0x08,
    kFmtD = 0x10,
    kFmtW = 0x20,
    kFmtL = 0x40,
    kFmtPs = 0x80,
};

// Memory access sizes (DecodedOperand::RefType).
enum RefType : uint8_t {
    kRefByte = 1, kRefHalf = 2, kRefWord = 3, kRefDouble = 4, kRefSingle = 5, kRefReal64 = 6,
    // The aligned word and doubleword that hold the address (lwl, sdr, ...).
    kRefWordHolding = 7, kRefDoubleHolding = 8,
};

enum Operand : uint8_t {
    OP_none = 0,
    OP_rd, OP_rs, OP_rt, OP_fd, OP_fs, OP_ft, OP_fcr, OP_c0, OP_sa, OP_si, OP_ui,
    OP_mb, OP_mh, OP_mw, OP_md, OP_ms, OP_mf, OP_mwp, OP_mdp, OP_rel, OP_abs, OP_brk1, OP_brk2, OP_sys, OP_tc, OP_op,
};

enum Attr : uint16_t {
    A_LINK = 0x0001,
    A_FMT = 0x0002,
};

using risc::Form;

// The plug-in's handle (cpu 0x20), filled by DisasmStartup: 0 or 0x4001.
const DisasmHandle *Handle();
// The same tables with the bytes of each word reversed (big-endian code).
const DisasmHandle *BigEndianHandle();
uint16_t DisasmStartup();

}  // namespace mips
