// risc-bench: decode+format instructions per second of the PowerPC, Alpha
// AXP and MIPS decoders beside libopcodes (all three) and capstone
// (PowerPC, MIPS) over the same .text words in the same run. The sides
// alternate in pairs; each pair is repeated and min and median of the
// ratios are printed with the load. Every word is checked to be decoded to
// text on both sides. A benchmark, not a test: run it by hand.
//   risc-bench [ppc-file [alpha-file [mips-file]]]
#include <bfd.h>
#include <capstone/capstone.h>
#include <dis-asm.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "madplugins/alpha/alpha_decode.h"
#include "madplugins/mips/mips_decode.h"
#include "madplugins/ppc/ppc_decode.h"
#include "madplugins/risc/tests/risc_compare.h"
#include "madplugins/risc/tests/test_host_table.h"

namespace {

// Load fills these two and both sides read them: gBytes[0] is the byte at address gVma. They are
// replaced together for each file, so a run must not overlap a Load.
std::vector<uint8_t> gBytes;
uint32_t gVma = 0;

// The host's memory read for our decoders. It returns the number of bytes copied: 0 outside the
// section, and fewer than len near its end, so a 4-byte read with 2 bytes left gives 2. The lower
// bound is tested first because the unsigned subtraction would wrap.
uint16_t Read(AddressRecord a, uint16_t len, void *out) {
    if (a.offset < gVma || a.offset - gVma >= gBytes.size()) return 0;
    size_t at = a.offset - gVma, n = std::min<size_t>(len, gBytes.size() - at);
    std::memcpy(out, gBytes.data() + at, n);
    return static_cast<uint16_t>(n);
}

const MadHostTable kHost = TestHostTable(Read);

// Running total of characters libopcodes has produced. It is not reset between runs; RunOpcodes
// only looks at whether it grew over one word.
size_t gTextBytes = 0;
// Formats the text and then drops it, so that libopcodes pays for formatting as our side does.
// vsnprintf returns the full length even when the text is cut at 127 characters.
int Sink(void *, const char *fmt, ...) {
    char buf[128];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    gTextBytes += n > 0 ? static_cast<size_t>(n) : 0;
    return n;
}
int StyledSink(void *, enum disassembler_style, const char *fmt, ...) {
    char buf[128];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    gTextBytes += n > 0 ? static_cast<size_t>(n) : 0;
    return n;
}
// Prints a bare 32-bit number, so no symbol lookup enters the timing.
void PrintAddress(bfd_vma addr, struct disassemble_info *info) { info->fprintf_func(info->stream, "0x%x", unsigned(addr)); }

// Ours: every word decoded and formatted; the count of words with text.
uint64_t RunOurs(const DisasmHandle *h, unsigned flags) {
    uint64_t texts = 0;
    DisasmData d{};
    d.Radix = 16;
    // A tail of fewer than 4 bytes is left out, which agrees with the size / 4 word count in
    // Compare.
    for (size_t at = 0; at + 4 <= gBytes.size(); at += 4) {
        d.Address = {gVma + static_cast<uint32_t>(at), 0, 0};
        DecodedIns ins;
        DecodeClear(h, &ins);
        // A refused word adds no text, so it shows up in Compare as the gap between texts and
        // words.
        if (DecodeIns(h, &d, &ins) != 0) continue;
        char name[32], ops[160];
        FormatIns(h, &d, &ins, flags, name, sizeof name, ops, sizeof ops);
        texts += name[0] != 0;
    }
    return texts;
}

// The set-up is part of the timed run, but happens once for all words. As in RunOurs, the result
// is the number of words that gave some text.
uint64_t RunOpcodes(int arch, unsigned long mach, bool big, const char *options) {
    disassemble_info info;
    init_disassemble_info(&info, nullptr, Sink, StyledSink);
    info.arch = static_cast<bfd_architecture>(arch);
    info.mach = mach;
    info.endian = info.endian_code = big ? BFD_ENDIAN_BIG : BFD_ENDIAN_LITTLE;
    info.disassembler_options = options;
    // buffer_read_memory serves reads from the buffer, buffer_vma and buffer_length fields, so
    // these must describe the loaded section before the first call of fn.
    info.read_memory_func = buffer_read_memory;
    info.print_address_func = PrintAddress;
    info.buffer = gBytes.data();
    info.buffer_vma = gVma;
    info.buffer_length = gBytes.size();
    // Comes after the architecture, machine and options are set, since the target's set-up depends
    // on them.
    disassemble_init_for_target(&info);
    disassembler_ftype fn = disassembler(info.arch, big, mach, nullptr);
    uint64_t texts = 0;
    for (size_t at = 0; at + 4 <= gBytes.size(); at += 4) {
        size_t before = gTextBytes;
        fn(gVma + at, &info);
        texts += gTextBytes != before;
    }
    return texts;
}

// Gives 0 when capstone cannot be opened for this architecture and mode; Compare then prints 0 as
// the peer's text count.
uint64_t RunCapstone(cs_arch arch, int mode) {
    csh h;
    if (cs_open(arch, static_cast<cs_mode>(mode), &h) != CS_ERR_OK) return 0;
    // Without this, iteration would end at the first word capstone cannot decode and the rest of
    // the section would go untimed.
    cs_option(h, CS_OPT_SKIPDATA, CS_OPT_ON);
    cs_insn *insn = cs_malloc(h);
    uint64_t texts = 0;
    // cs_disasm_iter advances the pointer, the size and the address itself, so it works on local
    // copies and gBytes stays as loaded for the next run.
    const uint8_t *code = gBytes.data();
    size_t size = gBytes.size();
    uint64_t address = gVma;
    while (cs_disasm_iter(h, &code, &size, &address, insn)) texts += insn->mnemonic[0] != 0;
    cs_free(insn, 1);
    cs_close(&h);
    return texts;
}

// Times one whole run. The text count goes out through the reference, before the clock is read
// again.
double Seconds(const std::function<uint64_t()> &run, uint64_t &texts) {
    auto t0 = std::chrono::steady_clock::now();
    texts = run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Each ratio is their time over ours, so above 1 means ours is faster: 0.5 s for ours and 1.0 s
// for the peer gives 2.00.
void Compare(const char *arch, const char *peer, const std::function<uint64_t()> &ours,
             const std::function<uint64_t()> &theirs) {
    // Odd, so that index kPairs / 2 (3 of 0 to 6) is the true median once the values are sorted.
    const int kPairs = 7;
    std::vector<double> ratios, oursRate, theirRate;
    uint64_t words = gBytes.size() / 4, a = 0, b = 0;
    for (int i = 0; i < kPairs; ++i) {
        // The side that goes first alternates: neither always meets a warm cache.
        double so, st;
        if (i % 2 == 0) {
            so = Seconds(ours, a);
            st = Seconds(theirs, b);
        } else {
            st = Seconds(theirs, b);
            so = Seconds(ours, a);
        }
        oursRate.push_back(words / so);
        theirRate.push_back(words / st);
        // Taken within the pair, before the sorting below breaks up the pairs. The median ratio
        // therefore need not equal the quotient of the two median rates.
        ratios.push_back(st / so);
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(oursRate.begin(), oursRate.end());
    std::sort(theirRate.begin(), theirRate.end());
    // Stays 0 where the load file cannot be read.
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    std::printf("%-6s vs %-10s %8llu words: ours %.2fM/s, %s %.2fM/s (medians); ratio min %.2f median %.2f; "
                "texts %llu/%llu; load %.2f\n",
                arch, peer, static_cast<unsigned long long>(words), oursRate[kPairs / 2] / 1e6, peer,
                theirRate[kPairs / 2] / 1e6, ratios.front(), ratios[kPairs / 2], static_cast<unsigned long long>(a),
                static_cast<unsigned long long>(b), load);
    if (a != words) std::printf("  ours left %llu words without text\n", static_cast<unsigned long long>(words - a));
}

// Replaces the shared section with one from the given file. On failure it prints the error and
// leaves the previous section in place, so the caller must skip its comparisons.
bool Load(const std::string &path) {
    std::vector<riscmp::Code> code;
    bool big = false;
    std::string error;
    if (!riscmp::ReadElfCode(path, code, big, error) || code.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    // The largest executable section, as the target holds its bytes.
    auto &c = *std::max_element(code.begin(), code.end(),
                                [](const riscmp::Code &x, const riscmp::Code &y) { return x.words.size() < y.words.size(); });
    gVma = c.vma;
    gBytes.clear();
    // Each word is a host integer; the shifts put its bytes back in file order. 0x38600010 becomes
    // 38 60 00 10 for a big-endian file and 10 00 60 38 for a little-endian one.
    for (uint32_t w : c.words)
        for (int i = 0; i < 4; ++i) gBytes.push_back(static_cast<uint8_t>(w >> (big ? 24 - 8 * i : 8 * i)));
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    risc::SetHost(&kHost);
    // The arguments are positional: to name a MIPS file, the two before it must be given as well.
    const char *ppcFile = argc > 1 ? argv[1] : "/usr/powerpc-linux-gnu/lib/libc.so.6";
    const char *alphaFile = argc > 2 ? argv[2] : "/usr/alpha-linux-gnu/lib/libc.so.6.1";
    const char *mipsFile = argc > 3 ? argv[3] : "/usr/mipsel-linux-gnu/lib/libc.so.6";
    ppc::DisasmStartup();
    alpha::DisasmStartup();
    mips::DisasmStartup();
    // A file that cannot be loaded only skips its own architecture; the others still run and the
    // exit code stays 0.
    if (Load(ppcFile)) {
        auto ours = [] { return RunOurs(ppc::Handle(), ppc::kFormatPseudo); };
        Compare("ppc", "libopcodes", ours, [] { return RunOpcodes(bfd_arch_powerpc, bfd_mach_ppc, true, "601,64"); });
        Compare("ppc", "capstone", ours, [] { return RunCapstone(CS_ARCH_PPC, CS_MODE_32 | CS_MODE_BIG_ENDIAN); });
    }
    if (Load(alphaFile)) {
        auto ours = [] { return RunOurs(alpha::Handle(), alpha::kFormatPseudo | alpha::kFormatSymbolic); };
        Compare("alpha", "libopcodes", ours, [] { return RunOpcodes(bfd_arch_alpha, 0, false, nullptr); });
    }
    if (Load(mipsFile)) {
        auto ours = [] { return RunOurs(mips::Handle(), mips::kFormatPseudo | mips::kFormatSymbolic); };
        Compare("mips", "libopcodes", ours, [] { return RunOpcodes(bfd_arch_mips, bfd_mach_mips4000, false, nullptr); });
        Compare("mips", "capstone", ours, [] { return RunCapstone(CS_ARCH_MIPS, CS_MODE_MIPS32 | CS_MODE_LITTLE_ENDIAN); });
    }
    return 0;
}
