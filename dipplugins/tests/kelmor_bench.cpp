// Benchmark (run by hand, not by CTest): address-to-line lookups per second
// of the reader against addr2line on the same addresses in the same run, and
// the load time of the generated program's information.
//   kelmor_bench [PROGRAM [ADDRESSES]]   (default: $KELMOR/m32/kelmor_big)
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "dipplugins/tests/test_host.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

} // namespace

int main(int argc, char **argv) {
    const char *k = std::getenv("KELMOR");
    std::string program = argc > 1 ? argv[1] : std::string(k ? k : ".") + "/m32/kelmor_big";
    size_t count = argc > 2 ? std::strtoul(argv[2], nullptr, 0) : 200000;
    std::ifstream in(program + ".sym", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        std::fprintf(stderr, "no %s.sym\n", program.c_str());
        return 1;
    }
    // function ranges from nm
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    FILE *nm = popen(("nm -S --defined-only " + program).c_str(), "r");
    char line[1024];
    while (nm && std::fgets(line, sizeof line, nm)) {
        unsigned a, s;
        char t, name[512];
        if (std::sscanf(line, "%x %x %c %511s", &a, &s, &t, name) == 4 && (t == 'T' || t == 't') && s > 0 &&
            (name[0] == 'f' || std::strncmp(name, "entry_", 6) == 0 || std::strcmp(name, "main") == 0))
            ranges.push_back({a, s});
    }
    if (nm) pclose(nm);
    std::vector<uint32_t> addrs;
    uint32_t seed = 99;
    for (size_t i = 0; i < count && !ranges.empty(); ++i) {
        seed = seed * 1103515245u + 12345u;
        auto &r = ranges[(seed >> 4) % ranges.size()];
        seed = seed * 1103515245u + 12345u;
        addrs.push_back(r.first + (seed >> 8) % r.second);
    }

    // load time
    std::string path = testhost::TempFile(bytes);
    const int loads = 20;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < loads; ++i) {
        testhost::Host h;
        kelmor::Host table = h.table();
        kelmor::Reader r(table);
        uint8_t image[24];
        if (r.LoadInfo(h.Open(path), image) != 0) return 1;
        r.MapInfo(image, nullptr);
        r.UnloadInfo(image);
    }
    auto t1 = std::chrono::steady_clock::now();
    std::remove(path.c_str());

    // our lookups: module, function, file and line of each address
    testhost::Loaded l(bytes);
    size_t found = 0, chars = 0;
    const uint16_t segment = testhost::CodeSegmentNumber(program);
    auto t2 = std::chrono::steady_clock::now();
    for (uint32_t a : addrs) {
        AddressRecord at{a, segment, 0};
        uint16_t m;
        uint8_t sym[12], cue[8];
        char name[256], file[512];
        if (!l.reader.AddrMod(l.image, at, &m)) continue;
        if (l.reader.AddrSym(l.image, m, at, sym)) chars += l.reader.SymName(l.image, sym, nullptr, 1, name, sizeof name);
        if (l.reader.AddrCue(l.image, m, at, cue)) {
            chars += l.reader.CueFile(l.image, cue, file, sizeof file);
            found += l.reader.CueLine(l.image, cue) != 0;
        }
    }
    auto t3 = std::chrono::steady_clock::now();

    // addr2line on the same addresses, its own load included
    std::string list = testhost::TempFile({});
    {
        std::ofstream o(list);
        for (uint32_t a : addrs) o << std::hex << "0x" << a << "\n";
    }
    auto t4 = std::chrono::steady_clock::now();
    int rc = std::system(("addr2line -f -e " + program + " < " + list + " > /dev/null").c_str());
    auto t5 = std::chrono::steady_clock::now();
    std::remove(list.c_str());
    if (rc != 0) return 1;

    double ours = Seconds(t2, t3), theirs = Seconds(t4, t5);
    std::printf("program: %s (%zu functions, %zu bytes of debug information)\n", program.c_str(), ranges.size(),
                bytes.size());
    std::printf("load and map: %.3f ms per image\n", 1000 * Seconds(t0, t1) / loads);
    std::printf("kelmor:    %zu lookups in %.3f s = %.0f per second (%zu lines)\n", addrs.size(), ours,
                addrs.size() / ours, found);
    std::printf("addr2line: %zu lookups in %.3f s = %.0f per second\n", addrs.size(), theirs, addrs.size() / theirs);
    std::printf("ratio kelmor/addr2line: %.2f\n", theirs / ours);
    return chars == 0;
}
