// libFuzzer target: any bytes as a syntax file. Splitting and checking never
// read outside the input, and a program that passes the check decodes
// everywhere the interpreter can go: every instruction, switch entry and
// branch target lies inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "dravik/expr/prs_program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    PrsBlocks blocks;
    if (!PrsSplitBlocks(data, size, &blocks) || PrsCheck(blocks) != nullptr) return 0;
    for (size_t at = 0; at < blocks.program_size;) {
        PrsInstruction insn;
        if (!PrsDecode(blocks.program, blocks.program_size, at, &insn)) std::abort();
        if (insn.opcode == kPrsJump || insn.opcode == kPrsCall) {
            long target = PrsBranchTarget(insn);
            if (target < 0 || static_cast<size_t>(target) >= blocks.program_size) std::abort();
        }
        if (insn.opcode == kPrsSwitchToken || insn.opcode == kPrsSwitchValue)
            for (unsigned i = 0; i < static_cast<unsigned>(insn.operand); i++)
                if (PrsSwitchAt(blocks.program, insn, i).target >= blocks.program_size) std::abort();
        at += insn.length;
    }
    return 0;
}
