// kivvet-bench: decoding with Intel text over the executable sections of an
// ELF32 file (default /lib32/libc.so.6), our decoder beside libopcodes and
// capstone on the same bytes in the same run, in alternating pairs; every
// instruction must come out as text on each side. Our decoder alone is
// printed too. A benchmark, not a test: run it by hand.
//   kivvet-bench [elf32 file [--ours-only | pairs]]
#include <capstone/capstone.h>
#include <dis-asm.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "madplugins/x86/tests/x86_compare.h"
#include "madplugins/x86/x86_decode.h"
#include "tests/bench/paired_runs.h"

namespace {

// The section that Read serves. It has to be set before each section is decoded, because the
// decoder passes only an address.
const x86cmp::Section *gSec;

unsigned Read(void *, const AddressRecord &a, unsigned len, void *out) {
    if (a.offset < gSec->vma || a.offset - gSec->vma >= gSec->bytes.size()) return 0;
    size_t at = a.offset - gSec->vma, n = std::min<size_t>(len, gSec->bytes.size() - at);
    std::memcpy(out, gSec->bytes.data() + at, n);
    return static_cast<unsigned>(n);
}

// One pass of a side over every section: the instruction count, or 0 when
// an instruction gave no text (the pass then measured nothing).
using Pass = std::function<uint64_t()>;

// A pass as a timed side of a pair; `count` keeps the instructions it saw.
bench::Side Timed(const Pass &run, uint64_t &count) {
    // Both are captured by reference, so the pass and the counter must outlive the returned side.
    // The passes in main are therefore named Pass variables and not temporaries, which would be
    // gone at the end of their statement.
    return [&run, &count]() -> double {
        auto t0 = std::chrono::steady_clock::now();
        count = run();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // A count of 0 gives -1 instead of the time, so a pass that broke off early does not look
        // like a very fast one.
        return count ? s : -1;
    };
}

char gSink[256];
size_t gSinkLen;
// Every piece overwrites the last one in gSink; only the summed length matters, as proof that an
// instruction produced text. The formatting itself is still done, so its cost stays in the
// measured time.
int Sink(const char *fmt, va_list ap) {
    int n = vsnprintf(gSink, sizeof gSink, fmt, ap);
    gSinkLen += n > 0 ? static_cast<size_t>(n) : 0;
    return n;
}
int Sprintf(void *, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = Sink(fmt, ap);
    va_end(ap);
    return n;
}
int StyledSprintf(void *, enum disassembler_style, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = Sink(fmt, ap);
    va_end(ap);
    return n;
}
// bfd_vma can be wider than int, so the cast is what makes the argument match %x.
void PrintAddress(bfd_vma addr, struct disassemble_info *info) { info->fprintf_func(info->stream, "0x%x", unsigned(addr)); }

}  // namespace

int main(int argc, char **argv) {
    std::string path = argc > 1 ? argv[1] : "/lib32/libc.so.6";
    std::vector<x86cmp::Section> secs;
    std::string err;
    if (!x86cmp::ReadElfText(path, secs, err)) {
        fprintf(stderr, "kivvet-bench: %s\n", err.c_str());
        return 2;
    }
    x86::DisasmStartup();
    x86::HostSeam seam = x86::GetHostSeam();
    seam.ReadMem = Read;
    x86::SetHostSeam(seam);

    auto ours = [&](bool format) {
        // The format flag is copied because it ends with the outer call, while secs lives in main
        // and may be held by reference.
        return [&secs, format]() -> uint64_t {
            uint64_t n = 0;
            char text[128];
            for (auto &s : secs) {
                gSec = &s;
                // Read answers from gSec, so bytes cached from the previous section must not
                // survive the switch to this one.
                x86::InvalidateReadCache();
                DisasmData d{};
                d.Radix = 16;
                uint32_t end = s.vma + static_cast<uint32_t>(s.bytes.size());
                for (uint32_t at = s.vma; at < end; ++n) {
                    // Only the offset is set: the segment stays 0 and Read does not look at it.
                    d.Address.offset = at;
                    x86::DecodeAt(&d, true);
                    if (format) {
                        text[0] = '\0';
                        x86::FormatText(&d, 3, x86::kFormatSizes | x86::kFormatInside, text, sizeof text);
                        if (text[0] == '\0') return uint64_t{0};
                    }
                    // A size of 0 still moves one byte on, otherwise the loop would stay at this
                    // address for good.
                    at += d.Ins.Size ? d.Ins.Size : 1;
                }
            }
            return n;
        };
    };
    Pass decodeOnly = ours(false), decodeFormat = ours(true);
    // Millions of instructions per second: 3,000,000 instructions with a median of 0.5 s give 6.0.
    auto rate = [](const std::vector<double> &times, uint64_t n) { return n / bench::Median(times) / 1e6; };
    uint64_t onlyCount = 0, oursCount = 0;
    {
        bench::Side alone = Timed(decodeOnly, onlyCount);
        std::vector<double> times;
        for (int i = 0; i < bench::kMinPairs; ++i) times.push_back(alone());
        printf("ours decode only %.2f M insn/s (median of %d passes)\n", rate(times, onlyCount), bench::kMinPairs);
    }
    if (argc > 2 && std::string(argv[2]) == "--ours-only") return 0;
    int pairs = argc > 2 ? std::atoi(argv[2]) : 7;

    disassemble_info info;
    init_disassemble_info(&info, nullptr, Sprintf, StyledSprintf);
    // The architecture has to be filled in before disassemble_init_for_target, which chooses its
    // setup by it.
    info.arch = bfd_arch_i386;
    info.mach = bfd_mach_i386_i386;
    info.disassembler_options = "intel";
    info.read_memory_func = buffer_read_memory;
    info.print_address_func = PrintAddress;
    disassemble_init_for_target(&info);
    disassembler_ftype dis = disassembler(bfd_arch_i386, false, bfd_mach_i386_i386, nullptr);
    Pass opcodes = [&]() -> uint64_t {
        uint64_t n = 0;
        for (auto &s : secs) {
            info.buffer = const_cast<bfd_byte *>(s.bytes.data());
            info.buffer_vma = s.vma;
            info.buffer_length = s.bytes.size();
            for (size_t off = 0; off < s.bytes.size(); ++n) {
                // Cleared for each instruction, so a 0 after the call means that this one printed
                // nothing and the whole pass is void.
                gSinkLen = 0;
                int len = dis(s.vma + off, &info);
                if (gSinkLen == 0) return uint64_t{0};
                // An error comes back as a negative length; one byte is skipped then, and the step
                // is counted as an instruction.
                off += len > 0 ? static_cast<size_t>(len) : 1;
            }
        }
        return n;
    };

    csh cs;
    cs_open(CS_ARCH_X86, CS_MODE_32, &cs);
    cs_option(cs, CS_OPT_SYNTAX, CS_OPT_SYNTAX_INTEL);
    // One record is allocated up front and reused by cs_disasm_iter, which keeps allocation per
    // instruction out of the timing.
    cs_insn *insn = cs_malloc(cs);
    // capstone gives no text for bytes it cannot decode: those count as a
    // one-byte step, as the other two sides show them as data.
    Pass capstone = [&]() -> uint64_t {
        uint64_t n = 0;
        for (auto &s : secs) {
            const uint8_t *code = s.bytes.data();
            size_t size = s.bytes.size();
            uint64_t addr = s.vma;
            while (size) {
                // On success the call itself moves code, size and addr past the instruction. On
                // failure it leaves them alone, so all three have to be moved by hand and by the
                // same amount.
                if (!cs_disasm_iter(cs, &code, &size, &addr, insn)) {
                    ++code;
                    --size;
                    ++addr;
                } else if (insn->mnemonic[0] == '\0') {
                    return uint64_t{0};
                }
                ++n;
            }
        }
        return n;
    };

    uint64_t opcodesCount = 0, capstoneCount = 0;
    bench::PrintLoad("before");
    bench::PairedTimes withOpcodes = bench::RunPairs(pairs, Timed(decodeFormat, oursCount), Timed(opcodes, opcodesCount));
    // Our side runs again for this peer, so that each ratio comes from runs taken next to each
    // other. oursCount is written again with the count over the same bytes.
    bench::PairedTimes withCapstone =
        bench::RunPairs(pairs, Timed(decodeFormat, oursCount), Timed(capstone, capstoneCount));
    bench::PrintLoad("after");
    // The passes use insn and cs by reference, so both are released only after the last pair.
    cs_free(insn, 1);
    cs_close(&cs);

    printf("%s: instructions ours %llu, libopcodes %llu, capstone %llu\n", path.c_str(),
           static_cast<unsigned long long>(oursCount), static_cast<unsigned long long>(opcodesCount),
           static_cast<unsigned long long>(capstoneCount));
    // Our rate here is taken from the pairs with libopcodes; those with capstone have their own
    // times and show up in the second PrintPairs.
    if (withOpcodes.ok && withCapstone.ok)
        printf("decode + format M insn/s (medians): ours %.2f, libopcodes %.2f, capstone %.2f\n",
               rate(withOpcodes.ours, oursCount), rate(withOpcodes.peer, opcodesCount),
               rate(withCapstone.peer, capstoneCount));
    bench::PrintPairs("decode + Intel text", "kivvet", "libopcodes", withOpcodes);
    bench::PrintPairs("decode + Intel text", "kivvet", "capstone", withCapstone);
    // The exit status is 1 when either set of pairs is not ok; 2 was used above for a file that
    // could not be read.
    return withOpcodes.ok && withCapstone.ok ? 0 : 1;
}
