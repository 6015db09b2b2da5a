// libFuzzer target: program memory and the register block are outside
// input. Every word of it is decoded by the PowerPC, Alpha AXP and MIPS
// plug-ins' routine tables, formatted raw and with pseudo instructions,
// classified, walked for its memory references and traced, and the stack
// walk runs over it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "madplugins/alpha/alpha_machine.h"
#include "madplugins/mips/mips_machine.h"
#include "madplugins/ppc/ppc_machine.h"
#include "madplugins/risc/tests/test_host_table.h"

namespace {

const uint8_t *gData;
size_t gSize;

uint16_t Read(AddressRecord a, uint16_t length, void *out) {
    if (a.offset >= gSize) return 0;
    size_t n = length < gSize - a.offset ? length : gSize - a.offset;
    std::memcpy(out, gData + a.offset, n);
    return static_cast<uint16_t>(n);
}

const MadHostTable kHost = TestHostTable(Read);

MadWalkResult CountReference(AddressRecord, MadTypeHandle, uint16_t, void *data) {
    ++*static_cast<unsigned *>(data);
    return 0;
}

void Exercise(const MadRoutineTable *t) {
    if (t->init() != 0) return;
    uint16_t state[3];
    t->state_init(state);
    t->state_set(state);
    // The register block: the input again, from its start.
    std::vector<uint8_t> block(t->registers_size());
    for (size_t i = 0; i < block.size() && gSize; ++i) block[i] = gData[i % gSize];
    auto *regs = reinterpret_cast<MadRegisterBlock *>(block.data());
    std::vector<uint8_t> dd(t->disasm_data_size()), after(block.size());
    char text[96];
    for (uint32_t at = 0; at < gSize; at += 4) {
        AddressRecord a{at, 0, 0};
        if (t->disasm(dd.data(), &a, 0) != 0) continue;
        for (uint16_t toggles : {0, 1, 3}) {
            t->disasm_toggle(toggles, static_cast<uint16_t>(~toggles));
            t->disasm_format(dd.data(), 3, 16, text, sizeof text);
        }
        t->disasm_control(dd.data(), regs);
        AddressRecord next;
        t->disasm_ins_next(dd.data(), regs, &next);
        unsigned refs = 0;
        t->disasm_mem_ref_walk(dd.data(), CountReference, regs, &refs);
        uint32_t trace = 0;
        AddressRecord out;
        for (uint16_t type : {kTraceInto, kTraceOver, kTraceOut}) t->trace_one(&trace, dd.data(), type, regs, &out);
        t->trace_simulate(&trace, dd.data(), regs, reinterpret_cast<MadRegisterBlock *>(after.data()));
    }
    std::vector<uint8_t> walk(t->call_up_stack_size());
    if (t->call_up_stack_init(walk.data(), regs) == 0) {
        AddressRecord start{0, 0, 0}, exec{static_cast<uint32_t>(gSize), 0, 0}, frame{}, stack{};
        const MadRegisterBlock *out = nullptr;
        for (int level = 0; level < 8; ++level)
            if (t->call_up_stack_level(walk.data(), &start, 0, -1, regs, &exec, &frame, &stack, &out) != 0) break;
    }
    t->fini();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    risc::SetHost(&kHost);
    gData = data;
    gSize = size;
    Exercise(risc::RoutineTable(&ppc::MachineDescription(), &ppc::InstructionSet()));
    Exercise(risc::RoutineTable(&alpha::MachineDescription(), &alpha::InstructionSet()));
    Exercise(risc::RoutineTable(&mips::MachineDescription(), &mips::InstructionSet()));
    return 0;
}
