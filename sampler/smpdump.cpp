// smpdump: lists a sample file's records and what is wrong with it.
// Usage: smpdump [-samples] [-partial] <file>
// Exit status 0 when the file is sound, 1 when it has problems, 2 on bad use.
#include <cstdio>
#include <cstring>
#include <string>

#include "dig/option_words.h"
#include "sampler/sample_check.h"

int main(int argc, char **argv) {
    bool list_samples = false, partial = false, bad = false;
    const char *name = nullptr;
    for (int i = 1; i < argc; ++i) {
        // Options may stand before or after the file name, and of several names the last one
        // counts. An unknown option sets bad, which stays set, so a name after it still ends in
        // the usage text.
        if (std::strcmp(argv[i], "-samples") == 0) list_samples = true;
        else if (std::strcmp(argv[i], "-partial") == 0) partial = true;
        else if (words::StartsOption(argv[i], std::strlen(argv[i]), nullptr, nullptr)) name = nullptr, bad = true;
        else name = argv[i];
    }
    if (name == nullptr || bad) {
        std::fprintf(stderr, "usage: smpdump [-samples] [-partial] <file>\n");
        return 2;
    }
    std::vector<uint8_t> file;
    if (!ReadWholeFile(name, file)) {
        std::fprintf(stderr, "smpdump: cannot read %s\n", name);
        return 2;
    }
    // The check does all the reading of the format; the rest of main only prints its result.
    // -partial changes what the check is told, not how the result is listed.
    SampleFileCheck c = CheckSampleFile(file, !partial);
    std::printf("period %u us, architecture %u, final tick %u, %s\n", c.period_us, c.architecture, c.final_tick,
                c.has_trailer ? "trailer ok" : "no trailer");
    for (const CheckedRecordHead &h : c.records)
        std::printf("@%-8u kind %u length %u tick %u\n", h.offset, h.kind, h.length, h.tick);
    // Segments print as four hex digits and offsets as eight, so segment 1, offset 4096 shows as
    // 0001:00001000.
    for (const CheckedModule &m : c.modules) {
        std::printf("module kind %u %s (%zu maps)\n", m.kind, m.path.c_str(), m.maps.size());
        for (const CheckedMap &map : m.maps)
            std::printf("  %04x:%08x -> %04x:%08x\n", map.mapped_segment, map.mapped_offset, map.real_segment,
                        map.real_offset);
    }
    for (const CheckedMark &m : c.marks) std::printf("mark tick %u %04x:%08x %s\n", m.tick, m.segment, m.offset, m.name.c_str());
    // The count is printed in either case; -samples adds one line for each sample.
    std::printf("samples %zu\n", c.samples.size());
    if (list_samples)
        for (const CheckedSample &s : c.samples) std::printf("%u %04x:%08x\n", s.tick, s.segment, s.offset);
    // Problems do not cut the listing short: whatever the check could gather is printed first,
    // then the problems, which alone decide between exit status 0 and 1.
    for (const std::string &p : c.problems) std::printf("problem: %s\n", p.c_str());
    return c.problems.empty() ? 0 : 1;
}
