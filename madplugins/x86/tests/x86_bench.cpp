// kivvet-bench: instructions per second over the executable sections of an
// ELF32 file (default /lib32/libc.so.6): our decoder alone and with Intel
// text, beside libopcodes and capstone on the same bytes in the same run.
// A benchmark, not a test: run it by hand.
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

namespace {

const x86cmp::Section *gSec;

unsigned Read(void *, const AddressRecord &a, unsigned len, void *out) {
    if (a.offset < gSec->vma || a.offset - gSec->vma >= gSec->bytes.size()) return 0;
    size_t at = a.offset - gSec->vma, n = std::min<size_t>(len, gSec->bytes.size() - at);
    std::memcpy(out, gSec->bytes.data() + at, n);
    return static_cast<unsigned>(n);
}

// Best of seven runs: instructions per second (the machine may be busy).
double Rate(const std::function<uint64_t()> &run) {
    double best = 0;
    for (int i = 0; i < 7; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        uint64_t n = run();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = std::max(best, n / s);
    }
    return best;
}

char gSink[256];
size_t gSinkLen;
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
        return [&secs, format]() -> uint64_t {
            uint64_t n = 0;
            char text[128];
            for (auto &s : secs) {
                gSec = &s;
                x86::InvalidateReadCache();
                DisasmData d{};
                d.Radix = 16;
                uint32_t end = s.vma + static_cast<uint32_t>(s.bytes.size());
                for (uint32_t at = s.vma; at < end; ++n) {
                    d.Address.offset = at;
                    x86::DecodeAt(&d, true);
                    if (format) x86::FormatText(&d, 3, x86::kFormatSizes | x86::kFormatInside, text, sizeof text);
                    at += d.Ins.Size ? d.Ins.Size : 1;
                }
            }
            return n;
        };
    };
    double decodeOnly = Rate(ours(false));
    double decodeFormat = Rate(ours(true));
    if (argc > 2 && std::string(argv[2]) == "--ours-only") {
        printf("ours decode only %.2f M/s, decode + format %.2f M/s\n", decodeOnly / 1e6, decodeFormat / 1e6);
        return 0;
    }

    disassemble_info info;
    init_disassemble_info(&info, nullptr, Sprintf, StyledSprintf);
    info.arch = bfd_arch_i386;
    info.mach = bfd_mach_i386_i386;
    info.disassembler_options = "intel";
    info.read_memory_func = buffer_read_memory;
    info.print_address_func = PrintAddress;
    disassemble_init_for_target(&info);
    disassembler_ftype dis = disassembler(bfd_arch_i386, false, bfd_mach_i386_i386, nullptr);
    double opcodes = Rate([&]() -> uint64_t {
        uint64_t n = 0;
        for (auto &s : secs) {
            info.buffer = const_cast<bfd_byte *>(s.bytes.data());
            info.buffer_vma = s.vma;
            info.buffer_length = s.bytes.size();
            for (size_t off = 0; off < s.bytes.size(); ++n) {
                int len = dis(s.vma + off, &info);
                off += len > 0 ? static_cast<size_t>(len) : 1;
            }
        }
        return n;
    });

    csh cs;
    cs_open(CS_ARCH_X86, CS_MODE_32, &cs);
    cs_option(cs, CS_OPT_SYNTAX, CS_OPT_SYNTAX_INTEL);
    cs_insn *insn = cs_malloc(cs);
    double capstone = Rate([&]() -> uint64_t {
        uint64_t n = 0;
        for (auto &s : secs) {
            const uint8_t *code = s.bytes.data();
            size_t size = s.bytes.size();
            uint64_t addr = s.vma;
            while (size) {
                if (!cs_disasm_iter(cs, &code, &size, &addr, insn)) {
                    ++code;
                    --size;
                    ++addr;
                }
                ++n;
            }
        }
        return n;
    });
    cs_free(insn, 1);
    cs_close(&cs);

    double peer = std::max(opcodes, capstone);
    printf("%s\n", path.c_str());
    printf("  ours decode only      %8.2f M insn/s\n", decodeOnly / 1e6);
    printf("  ours decode + format  %8.2f M insn/s\n", decodeFormat / 1e6);
    printf("  libopcodes (Intel)    %8.2f M insn/s\n", opcodes / 1e6);
    printf("  capstone 4 (Intel)    %8.2f M insn/s\n", capstone / 1e6);
    printf("  ratio decode+format / faster peer: %.2f  (decode only / faster peer: %.2f)\n", decodeFormat / peer,
           decodeOnly / peer);
    return 0;
}
