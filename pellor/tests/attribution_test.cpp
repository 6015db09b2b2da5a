// Attribution over the real split program and its converted debug
// information, with samples placed at addresses nm gives: the counts of
// every level, the line of every address against addr2line, the gathering,
// the convert files against golden files, and the report dump.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>

#include "pellor/attribution.h"
#include "pellor/executable.h"
#include "pellor/report.h"
#include "pellor/tests/prof_fixture.h"
#include "pellor/tests/prog_oracles.h"
#include "pellor/tests/sample_builder.h"

namespace {

[[maybe_unused]] ::testing::Environment *const kPlugins =
    ::testing::AddGlobalTestEnvironment(new prof_test::PluginEnvironment);

using namespace prof_test;
using sample_builder::Builder;

constexpr uint16_t kSelector = 0x23;
constexpr uint32_t kProgramBase = 0x56555000;
constexpr uint32_t kLibraryBase = 0xf7f00000;
constexpr uint32_t kNowhere = 0x10;

std::string Program() { return BuildDir() + "/m32/pel_split"; }
std::string Library() { return BuildDir() + "/m32/libpel_work.so"; }

struct Placed {
    std::string routine;
    uint32_t samples;
};

class Attribution : public ProfTest {
protected:
    std::map<std::string, NmSymbol> program_syms = NmCode(Program());
    std::map<std::string, NmSymbol> library_syms = NmCode(Library());
    std::vector<TargetAddress> samples;

    // Spreads n samples over the first bytes of a routine.
    void Place(const std::map<std::string, NmSymbol> &syms, uint32_t base, const std::string &name, uint32_t n) {
        auto it = syms.find(name);
        ASSERT_NE(it, syms.end()) << name;
        for (uint32_t i = 0; i < n; ++i)
            samples.push_back({base + it->second.start + (i % 6) * (it->second.size / 8), kSelector});
    }

    // The split program's file: 300 samples in work_a, 100 in work_b and in
    // lib_work, 5 in main and 3 at an address no image covers.
    std::string WriteSplitFile() {
        Place(program_syms, kProgramBase, "work_a", 300);
        Place(program_syms, kProgramBase, "work_b", 100);
        Place(library_syms, kLibraryBase, "lib_work", 100);
        Place(program_syms, kProgramBase, "main", 5);
        for (int i = 0; i < 3; ++i) samples.push_back({kNowhere, kSelector});
        Builder b;
        b.Info(1000);
        b.CodeLoad(true, Program());
        b.Map({0, CodeSegmentNumber(Program())}, {kProgramBase, kSelector});
        b.CodeLoad(false, Library());
        b.Map({0, CodeSegmentNumber(Library())}, {kLibraryBase, kSelector});
        b.Samples(0, 1, samples);
        b.Finish();
        std::string path = Path("split.smp");
        EXPECT_TRUE(b.WriteTo(path));
        return path;
    }

    SampleFile &LoadSplit() {
        std::string printed;
        EXPECT_TRUE(Load(WriteSplitFile(), printed)) << printed;
        EXPECT_EQ(printed, "");
        return *g_current_sample;
    }
};

ProfImage *ImageNamed(SampleFile &f, const std::string &name) {
    for (auto &i : f.images)
        if (i->name == name) return i.get();
    return nullptr;
}

ProfRoutine *RoutineNamed(ProfImage &image, const std::string &name, ProfFile **file_out = nullptr) {
    for (auto &m : image.modules)
        for (auto &f : m->files)
            for (auto &r : f->routines)
                if (r->name == name) {
                    if (file_out) *file_out = f.get();
                    return r.get();
                }
    return nullptr;
}

TEST_F(Attribution, ChargesEverySampleToItsRoutine) {
    SampleFile &f = LoadSplit();
    ProfImage *program = ImageNamed(f, Program());
    ProfImage *library = ImageNamed(f, Library());
    ASSERT_NE(program, nullptr);
    ASSERT_NE(library, nullptr);
    EXPECT_NE(program->dip_image, 0u);
    EXPECT_EQ(program->symbol_file, Program() + ".sym");
    for (const Placed &p : {Placed{"work_a", 300}, Placed{"work_b", 100}, Placed{"main", 5}}) {
        ProfRoutine *r = RoutineNamed(*program, p.routine);
        ASSERT_NE(r, nullptr) << p.routine;
        EXPECT_EQ(r->samples, p.samples) << p.routine;
        EXPECT_NE(r->first_index, 0u);
        EXPECT_LE(r->first_index, r->last_index);
    }
    ProfRoutine *lib = RoutineNamed(*library, "lib_work");
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->samples, 100u);
    EXPECT_EQ(program->samples, 405u);
    EXPECT_EQ(library->samples, 100u);
    EXPECT_EQ(f.images[kUnknownEntry]->samples, 3u);
    EXPECT_EQ(f.images[kUnknownEntry]->modules[kUnknownEntry]->files[kUnknownEntry]->routines[kUnknownEntry]->samples, 3u);
    EXPECT_EQ(f.largest_image, 405u);
    // Ten distinct addresses per routine at most: all samples at one address
    // are one aggregate.
    uint32_t counted = 0;
    for (const SampleAggregate &a : f.aggregates) counted += a.count;
    EXPECT_EQ(counted, f.total_samples);
    EXPECT_EQ(f.aggregates.size(), 6u + 6 + 6 + 5 + 1);
}

TEST_F(Attribution, EveryAddressIsOnTheLineAddr2LineGives) {
    SampleFile &f = LoadSplit();
    std::map<std::string, std::vector<uint32_t>> by_image;
    for (const SampleAggregate &a : f.aggregates) {
        ProfImage *image = FindImageOfAddress(f, *a.slot);
        if (image == nullptr) continue;
        uint32_t base = image->name == Program() ? kProgramBase : kLibraryBase;
        by_image[image->name].push_back(a.slot->offset - base);
    }
    ASSERT_EQ(by_image.size(), 2u);
    int checked = 0;
    for (auto &[image, links] : by_image) {
        auto oracle = Addr2Line(image, links);
        uint32_t base = image == Program() ? kProgramBase : kLibraryBase;
        for (uint32_t link : links) {
            std::string file;
            uint32_t line = 0;
            ASSERT_TRUE(SourceLineOfAddress({base + link, kSelector, 0}, file, line)) << std::hex << link;
            EXPECT_EQ(line, oracle[link].second) << std::hex << link;
            EXPECT_EQ(file, oracle[link].first) << std::hex << link;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 23);
}

TEST_F(Attribution, GathersWhatLiesBelowTheCutoff) {
    SampleFile &f = LoadSplit();
    ProfImage *program = ImageNamed(f, Program());
    ProfFile *source = nullptr;
    ASSERT_NE(RoutineNamed(*program, "main", &source), nullptr);
    f.shown_file = source;
    g_cutoff_tenths = 25;  // 2.5 % of 508 samples: 12
    GatherSmallValues(f, kLevelRoutines, true);
    ProfRoutine &gathered = *source->routines[kGatheredEntry];
    EXPECT_EQ(gathered.samples, 5u);
    EXPECT_EQ(gathered.flags & kRoutineUnlisted, 0);
    EXPECT_EQ(source->gathered, 1);
    EXPECT_EQ(source->flags & kParentGatherOn, kParentGatherOn);
    EXPECT_EQ(RoutineNamed(*program, "main")->flags & kRoutineUnlisted, kRoutineUnlisted);
    EXPECT_EQ(RoutineNamed(*program, "work_b")->flags & kRoutineUnlisted, 0);
    GatherSmallValues(f, kLevelImages, true);
    EXPECT_EQ(f.images[kUnknownEntry]->flags & kImageUnlisted, kImageUnlisted);
    EXPECT_EQ(f.images[kGatheredEntry]->samples, 3u);
    EXPECT_EQ(f.images[kGatheredEntry]->flags & kImageUnlisted, 0);
    // Off again: everything is listed and the gathered entry is not.
    GatherSmallValues(f, kLevelRoutines, false);
    EXPECT_EQ(RoutineNamed(*program, "main")->flags & kRoutineUnlisted, 0);
    EXPECT_EQ(gathered.flags & kRoutineUnlisted, kRoutineUnlisted);
    EXPECT_EQ(source->flags & kParentGatherOn, 0);
    // Nothing at or below the threshold: the gathered entry stays unlisted.
    g_cutoff_tenths = 5;  // 2 samples
    GatherSmallValues(f, kLevelRoutines, true);
    EXPECT_EQ(gathered.flags & kRoutineUnlisted, kRoutineUnlisted);
    EXPECT_EQ(source->flags & kParentGatherOn, 0);
    g_cutoff_tenths = kDefaultCutoffTenths;
}

// The program's time stamp against its file: one second off is the same
// file, two seconds is a changed one.
TEST_F(Attribution, AChangedProgramIsReportedFromTwoSecondsOn) {
    auto when = std::filesystem::last_write_time(Program());
    uint32_t seconds = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                                 std::chrono::file_clock::to_sys(when).time_since_epoch())
                                                 .count());
    for (uint32_t off : {0u, 1u, 2u}) {
        Builder b;
        b.Info(1000);
        b.CodeLoad(true, Program(), seconds - off);
        b.Finish();
        std::string path = Path("stamp.smp");
        ASSERT_TRUE(b.WriteTo(path));
        std::string printed;
        ASSERT_TRUE(Load(path, printed));
        bool changed = off > 1;
        EXPECT_EQ(printed, changed ? "'" + Program() + "' has changed since the sample was taken\n" : "") << off;
        EXPECT_EQ((ImageNamed(*g_current_sample, Program())->file_flags & kImageFileChanged) != 0, changed) << off;
        ReleaseAllSampleFiles();
    }
}

std::string ReadText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The paths of this build and source tree stand as @M32@ and @SRC@.
std::string Normalised(std::string text) {
    // The widths of the image and file columns are the lengths of paths.
    for (const char *column : {"SIZE\n1,", "SIZE\n3,"}) {
        size_t at = text.find(column);
        if (at == std::string::npos) continue;
        at += std::strlen(column);
        text.replace(at, text.find('\n', at) - at, "@WIDTH@");
    }
    for (auto [from, to] : {std::pair<std::string, std::string>{BuildDir() + "/m32", "@M32@"},
                            {std::string(SUITE_SOURCE_DIR), "@SRC@"}}) {
        for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    }
    return text;
}

TEST_F(Attribution, ConvertFilesMatchTheGoldenFiles) {
    SampleFile &f = LoadSplit();
    std::string golden = std::string(SUITE_SOURCE_DIR) + "/pellor/tests/golden/";
    ASSERT_TRUE(ConvertToFile(f, kConvertAllImages, ConvertFormat::Dif, Path("split.dif")));
    ASSERT_TRUE(ConvertToFile(f, kConvertAllImages, ConvertFormat::CommaDelimited, Path("split.csv")));
    std::string dif = ReadText(Path("split.dif"));
    std::string source = std::string(SUITE_SOURCE_DIR) + "/pellor/tests/programs/split_lib.c";
    EXPECT_NE(dif.find("SIZE\n1," + std::to_string(Library().size()) + "\n"), std::string::npos);
    EXPECT_NE(dif.find("SIZE\n3," + std::to_string(source.size()) + "\n"), std::string::npos);
    EXPECT_EQ(Normalised(dif), ReadText(golden + "split.dif"));
    EXPECT_EQ(Normalised(ReadText(Path("split.csv"))), ReadText(golden + "split.csv"));
    // A module without routines gives no rows.
    f.shown_image = f.images[kUnknownEntry].get();
    f.shown_module = f.shown_image->modules[kGatheredEntry].get();
    ASSERT_TRUE(ConvertToFile(f, kConvertModule, ConvertFormat::Dif, Path("empty.dif")));
    EXPECT_NE(ReadText(Path("empty.dif")).find("TUPLES\n0,0\n"), std::string::npos);
}

TEST_F(Attribution, AConvertFileThatCannotBeWrittenIsReportedAndRemoved) {
    SampleFile &f = LoadSplit();
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(ConvertToFile(f, kConvertAllImages, ConvertFormat::CommaDelimited, "/dev/full"));
    EXPECT_FALSE(ConvertToFile(f, kConvertAllImages, ConvertFormat::Dif, Path("no/such/dir.dif")));
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Cannot write the convert file /dev/full"), std::string::npos);
    EXPECT_NE(printed.find("Cannot open the convert file " + Path("no/such/dir.dif")), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));  // a device is never removed
    // A plain file cut short (a file-size limit stands in for a full disk)
    // is removed, so no partial file passes for a complete one.
    std::string cut = Path("cut.csv");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        bool refused = !ConvertToFile(f, kConvertAllImages, ConvertFormat::CommaDelimited, cut);
        _exit(refused && !std::filesystem::exists(cut) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(Attribution, TheDumpListsEveryImageModuleAndRoutine) {
    LoadSplit();
    WriteReportDump(Path("report.dmp").c_str());
    std::string dump = ReadText(Path("report.dmp"));
    for (const char *text : {"  total samples = 508\n", "  timer rate    = 1000\n", "    main load = TRUE\n",
                             "  Sample Aggregates\n", "image '***Unknown_Image'\n", "  is using the 'KELMOR' DIP\n",
                             "  module name 'split'   (c language)\n", "      symbol 'work_a'\n",
                             "          tick count = 300\n", "      symbol 'lib_work'\n", "\nticks left over = 0\n"})
        EXPECT_NE(dump.find(text), std::string::npos) << text;
    EXPECT_NE(dump.find("image '" + Program() + "'\n  is using the 'KELMOR' DIP\n  tick count = 405\n"),
              std::string::npos);
    // Addresses are written in full: the 32-bit code of the image decides the form.
    char address[64];
    std::snprintf(address, sizeof address, "      symbol 'work_a'\n          address = [0]%X\n",
                  kProgramBase + program_syms["work_a"].start);
    EXPECT_NE(dump.find(address), std::string::npos) << address;
    EXPECT_NE(dump.find("\n0000000000 "), std::string::npos);
    EXPECT_NE(dump.find("\n0000000004 "), std::string::npos);
    ReleaseAllSampleFiles();
    std::filesystem::remove(Path("none.dmp"));
    WriteReportDump(Path("none.dmp").c_str());  // nothing open: no dump
    EXPECT_FALSE(std::filesystem::exists(Path("none.dmp")));
}

// The samples are sorted on their bits, the architecture decides which
// distinct addresses are one and in what order: the MIPS plug-in compares
// offsets alone, so two segments at one offset are one aggregate, and the
// aggregates follow the offsets whatever the segments say.
TEST_F(Attribution, TheArchitectureDecidesWhichAddressesAreOne) {
    Builder b;
    b.Info(1000, kMadArchMips);
    std::vector<TargetAddress> at;
    for (int i = 0; i < 5000; ++i) at.push_back({0x2000, 0x23});
    for (int i = 0; i < 3000; ++i) at.push_back({0x1000, 0x2b});
    for (int i = 0; i < 4000; ++i) at.push_back({0x1000, 0x23});
    at.push_back({0x3000, 0x01});
    constexpr size_t kPerRecord = 5000;  // a record's length is 16 bits
    for (size_t i = 0; i < at.size(); i += kPerRecord)
        b.Samples(static_cast<uint32_t>(i), 1,
                  {at.begin() + static_cast<long>(i), at.begin() + static_cast<long>(std::min(at.size(), i + kPerRecord))});
    b.Finish();
    ASSERT_TRUE(b.WriteTo(Path("mips.smp")));
    std::string printed;
    ASSERT_TRUE(Load(Path("mips.smp"), printed)) << printed;
    SampleFile &f = *g_current_sample;
    ASSERT_EQ(f.aggregates.size(), 3u);
    EXPECT_EQ(f.aggregates[0].slot->offset, 0x1000u);
    EXPECT_EQ(f.aggregates[0].count, 7000u);
    EXPECT_EQ(f.aggregates[1].slot->offset, 0x2000u);
    EXPECT_EQ(f.aggregates[1].count, 5000u);
    EXPECT_EQ(f.aggregates[2].slot->offset, 0x3000u);
    EXPECT_EQ(f.aggregates[2].count, 1u);
}

// The image of an address through the sorted table against the rule read
// plainly (of the ranges of the address's segment that cover it, the one
// with the highest start, the first image on a tie), over overlapping maps
// of several images and segments, also after an image is added.
TEST_F(Attribution, TheImageOfAnAddressFollowsTheMapRule) {
    SampleFile f;
    auto add = [&f](std::vector<std::pair<TargetAddress, uint32_t>> maps) {
        f.images.push_back(std::make_unique<ProfImage>());
        for (auto [real, length] : maps) f.images.back()->maps.push_back({{0, 1}, real, length});
    };
    add({});
    add({{{0x1000, 0x23}, 0x800}, {{0x4000, 0x23}, 0x10000}});
    add({{{0x1000, 0x23}, 0x2000}, {{0x1200, 0x23}, 0x100}, {{0x9000, 0x2b}, 0xFFFF}});
    add({{{0x1200, 0x23}, 0x100}, {{0x0, 0x2b}, 0x9100}});
    auto plain = [&f](const AddressRecord &a) -> ProfImage * {
        ProfImage *best = nullptr;
        uint32_t best_offset = 0;
        for (auto &image : f.images)
            for (const AddressMapEntry &e : image->maps)
                if (e.real.segment == a.segment && a.offset >= e.real.offset && a.offset - e.real.offset < e.length &&
                    (best == nullptr || e.real.offset > best_offset))
                    best = image.get(), best_offset = e.real.offset;
        return best;
    };
    auto check = [&] {
        for (uint16_t segment : {0x23, 0x2b, 0x1})
            for (uint32_t offset = 0; offset < 0x16000; offset += 0x40)
                for (uint32_t nudge : {0u, 1u, 0x3Fu}) {
                    AddressRecord a{offset + nudge, segment, 0};
                    ASSERT_EQ(FindImageOfAddress(f, a), plain(a)) << std::hex << segment << ":" << a.offset;
                }
    };
    check();
    add({{{0x1100, 0x23}, 0x10}, {{0x14000, 0x23}, 0x1000}});
    check();
}

}  // namespace
