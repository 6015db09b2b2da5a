// Syntax files: the grammar program's instruction set, the file's three
// blocks and the checks a program passes before the interpreter runs it.
//
// A syntax file is three blocks, each a little-endian 16-bit length and that
// many bytes: the grammar program, the keyword table and the operator table
// (entries of a zero-terminated text and a 16-bit token number, ended by an
// empty text). An opcode byte's low 7 bits select the instruction; bit 7
// makes its short-or-long operands 2 bytes instead of 1.
//
// This unit depends on nothing but the standard library: the syntax-file
// assembler and its dumper (tools/prs) decode with the same code that checks
// a file before the debugger runs it.
#pragma once

#include <cstddef>
#include <cstdint>

enum PrsOpcode : uint8_t {
    kPrsMatch = 0,
    kPrsNext = 1,
    kPrsNote = 2,
    kPrsError = 3,
    kPrsJump = 4,
    kPrsCall = 5,
    kPrsSetVal = 6,
    kPrsReturn = 7,
    kPrsSwitchToken = 8,
    kPrsSwitchValue = 9,
    kPrsSetArg = 10,
    kPrsAction = 11,
    kPrsFail = 12,
};
inline constexpr uint8_t kPrsLongOperands = 0x80;
inline constexpr uint8_t kPrsOpcodeMask = 0x7f;
inline constexpr unsigned kPrsReturnDepth = 128;

// One decoded instruction. For the two switches, `operand` is the entry
// count and `table` the offset of the first entry.
struct PrsInstruction {
    size_t at = 0;      // offset of the opcode byte
    size_t length = 0;  // bytes including the operands and a switch table
    uint8_t opcode = 0; // low 7 bits of the opcode byte
    bool long_form = false;
    int32_t operand = 0;
    size_t table = 0;
};

// One switch entry: the token or value compared and the absolute target.
struct PrsSwitchEntry {
    int32_t key = 0;
    uint16_t target = 0;
};

// Whether a short operand of the instruction is read as a signed byte:
// jump and call displacements, values, arguments, codes and action numbers
// are; tokens (MATCH, SWITCH_TOKEN keys) are not.
bool PrsOperandIsSigned(uint8_t opcode);
// Decodes the instruction at `at`; false when it does not fit in the program.
bool PrsDecode(const uint8_t *program, size_t size, size_t at, PrsInstruction *out);
// Entry i of a decoded switch (the caller keeps i below the count).
PrsSwitchEntry PrsSwitchAt(const uint8_t *program, const PrsInstruction &insn, unsigned i);
// The target of a JUMP or CALL (may lie outside the program).
long PrsBranchTarget(const PrsInstruction &insn);

struct PrsBlocks {
    const uint8_t *program = nullptr;
    size_t program_size = 0;
    const uint8_t *keywords = nullptr;
    size_t keywords_size = 0;
    const uint8_t *operators = nullptr;
    size_t operators_size = 0;
};

// Splits a whole file image into its blocks; false when a block is cut off.
bool PrsSplitBlocks(const uint8_t *data, size_t size, PrsBlocks *out);

// Checks a program and its tables: every instruction decodes within the
// program, every jump, call and switch target is the start of an
// instruction, every action number names an action, and each table's last
// entry is its empty text. Returns null when sound, else a short reason
// (for the dumper and the tests; the debugger shows its own message).
const char *PrsCheck(const PrsBlocks &blocks);

// The semantic actions by name: the one list that the assembler reads names
// from, the checker tests numbers against, and the dumper prints.
struct PrsActionName {
    const char *name;
    uint8_t number;
};
const PrsActionName *PrsActionNames(size_t *count);
bool PrsActionExists(uint8_t number);
const char *PrsActionNameOf(uint8_t number);
const char *PrsOpcodeName(uint8_t opcode);
