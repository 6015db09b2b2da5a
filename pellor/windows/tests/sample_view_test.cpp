// The sample window's levels over the real split program and its debug
// information: the first view, zooming through one-row levels, the rows'
// counts and order at every level down to the instructions, backing out,
// gathering; an image without debug information; the bar lengths and
// shares.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "pellor/tests/prof_fixture.h"
#include "pellor/tests/prog_oracles.h"
#include "pellor/source_text.h"
#include "pellor/tests/sample_builder.h"
#include "pellor/windows/sample_view.h"

namespace {

[[maybe_unused]] ::testing::Environment *const kPlugins =
    ::testing::AddGlobalTestEnvironment(new prof_test::PluginEnvironment);

using namespace prof_test;

constexpr uint16_t kSelector = 0x23;
constexpr uint32_t kProgramBase = 0x56555000;

class SampleViewTest : public ProfTest {
protected:
    // n samples at the first instruction of each named routine of `program`.
    std::string Write(const std::string &program, const std::vector<std::pair<std::string, uint32_t>> &routines) {
        auto syms = NmCode(program);
        std::vector<TargetAddress> samples;
        for (auto &[name, n] : routines)
            for (uint32_t i = 0; i < n; ++i) samples.push_back({kProgramBase + syms[name].start, kSelector});
        sample_builder::Builder b;
        b.Info(1000);
        b.CodeLoad(true, program);
        b.Map({0, CodeSegmentNumber(program)}, {kProgramBase, kSelector});
        if (!samples.empty()) b.Samples(0, 1, samples);
        b.Finish();
        std::string path = Path("view.smp");
        EXPECT_TRUE(b.WriteTo(path));
        return path;
    }
    SampleFile &LoadFile(const std::string &path) {
        std::string printed;
        EXPECT_TRUE(Load(path, printed)) << printed;
        return *g_current_sample;
    }
    static std::vector<std::pair<std::string, uint32_t>> Rows(SampleView &v) {
        std::vector<std::pair<std::string, uint32_t>> out;
        SampleRow r;
        for (int i = 0; SampleRowAt(v, i, r); ++i) out.push_back({r.name, r.count});
        return out;
    }
};

std::string Split() { return BuildDir() + "/m32/pel_split"; }

TEST_F(SampleViewTest, ZoomsFromTheModulesDownToTheInstructionsAndBack) {
    SampleFile &f = LoadFile(Write(Split(), {{"work_a", 30}, {"work_b", 10}, {"main", 2}}));
    SampleView v;
    StartSampleView(v, f);
    // The program has debug information: the first view is its modules.
    ASSERT_EQ(v.level, kShowModules);
    EXPECT_EQ(Rows(v), (std::vector<std::pair<std::string, uint32_t>>{{"split", 42}}));
    // One module with one file: straight to the routines, by count.
    ASSERT_TRUE(SampleZoomIn(v, 0));
    ASSERT_EQ(v.level, kShowRoutines);
    using Rowset = std::vector<std::pair<std::string, uint32_t>>;
    EXPECT_EQ(Rows(v), (Rowset{{"work_a", 30}, {"work_b", 10}, {"main", 2}}));
    OptionsOf(v, v.level).sort = kSortByName;
    SampleApplyLevel(v);
    EXPECT_EQ(Rows(v), (Rowset{{"main", 2}, {"work_a", 30}, {"work_b", 10}}));
    // Source lines: the current row is work_a's line as addr2line gives it,
    // and the lines hold every sample of the file.
    ASSERT_TRUE(SampleZoomIn(v, 1));
    ASSERT_EQ(v.level, kShowSourceLines);
    auto lines = Addr2Line(Split(), {NmCode(Split())["work_a"].start});
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(static_cast<uint32_t>(v.current) + 1, lines.begin()->second.second);
    Rowset source = Rows(v);
    EXPECT_EQ(std::accumulate(source.begin(), source.end(), 0u, [](uint32_t s, auto &r) { return s + r.second; }), 42u);
    EXPECT_EQ(source[static_cast<size_t>(v.current)].second, 30u);
    // Instructions of the module: every sample once, the current row the
    // first instruction of the line.
    ASSERT_TRUE(SampleZoomIn(v, v.current));
    ASSERT_EQ(v.level, kShowInstructions);
    Rowset code = Rows(v);
    EXPECT_EQ(std::accumulate(code.begin(), code.end(), 0u, [](uint32_t s, auto &r) { return s + r.second; }), 42u);
    EXPECT_EQ(code[static_cast<size_t>(v.current)].second, 30u);
    EXPECT_FALSE(SampleZoomIn(v, v.current));
    ASSERT_TRUE(SampleBackOut(v));
    EXPECT_EQ(v.level, kShowSourceLines);
    EXPECT_EQ(v.assembly, nullptr);
    // Out to the images: the program's row is current again.
    ASSERT_TRUE(SampleBackTo(v, kShowImages));
    EXPECT_EQ(v.source, nullptr);
    SampleRow row;
    ASSERT_TRUE(SampleRowAt(v, v.current, row));
    EXPECT_EQ(row.name, Split());
    EXPECT_TRUE(row.highlight);
    EXPECT_FALSE(SampleBackOut(v));
    EXPECT_FALSE(SampleZoomIn(v, SampleRowCount(v)));
}

TEST_F(SampleViewTest, GatheringListsOneRowForTheSmallRoutines) {
    // main's 3 of 403 samples are below the cutoff of 1 %.
    SampleFile &f = LoadFile(Write(Split(), {{"work_a", 300}, {"work_b", 100}, {"main", 3}}));
    SampleView v;
    StartSampleView(v, f);
    ASSERT_TRUE(SampleZoomIn(v, 0));
    OptionsOf(v, v.level).gather = true;
    SampleApplyLevel(v);
    std::vector<std::pair<std::string, uint32_t>> rows = Rows(v);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.back(), (std::pair<std::string, uint32_t>{kGatheredRoutinesName, 3}));
    OptionsOf(v, v.level).gather = false;
    SampleApplyLevel(v);
    EXPECT_EQ(Rows(v).back().first, "main");
}

TEST_F(SampleViewTest, AnImageWithoutDebugInformationOpensAtTheImages) {
    // A copy of the program without its symbol file beside it.
    std::string bare = Path("bare");
    std::filesystem::copy_file(Split(), bare);
    SampleFile &f = LoadFile(Write(bare, {{"work_a", 4}}));
    SampleView v;
    StartSampleView(v, f);
    ASSERT_EQ(v.level, kShowImages);
    int row = 0;
    SampleRow r;
    while (SampleRowAt(v, row, r) && r.name != bare) ++row;
    ASSERT_EQ(r.name, bare);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(SampleZoomIn(v, row));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "'" + bare + "' does not have symbol information\n");
    EXPECT_EQ(v.level, kShowImages);
}

TEST_F(SampleViewTest, ARoutineWithoutItsSourceFileOpensTheInstructions) {
    // A program whose source file is gone once it is built.
    std::string source = Path("gone.c"), program = Path("gone");
    {
        std::ofstream(source) << "int main(void) { volatile int i = 0; while (i < 3) ++i; return 0; }\n";
    }
    ASSERT_EQ(std::system(("gcc -m32 -g -O0 -o " + program + " " + source).c_str()), 0);
    ASSERT_EQ(std::system((BuildDir() + "/binw/dwarf2dbg -o " + program + ".sym " + program).c_str()), 0);
    std::filesystem::remove(source);
    SampleFile &f = LoadFile(Write(program, {{"main", 6}}));
    SampleView v;
    StartSampleView(v, f);
    int row = -1;
    SampleRow r;
    for (int i = 0; SampleRowAt(v, i, r); ++i)
        if (r.count == 6) row = i;
    ASSERT_GE(row, 0);
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(SampleZoomIn(v, row));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(v.level, kShowInstructions);
    EXPECT_EQ(v.source, nullptr);
    ASSERT_TRUE(SampleRowAt(v, v.current, r));
    EXPECT_EQ(r.count, 6u);
    // Its source-line rows say why they show no text.
    size_t lines = 0;
    for (const AssemblyRow &row : v.assembly->rows)
        if (row.source) {
            ++lines;
            EXPECT_EQ(row.text, "Unable to open source file");
        }
    EXPECT_GT(lines, 0u);
    // Backing out skips the source lines there are none of.
    ASSERT_TRUE(SampleBackOut(v));
    EXPECT_EQ(v.level, kShowRoutines);
}

TEST_F(SampleViewTest, SourceLinesComeThroughTheSharedReader) {
    // A program with a line longer than the line buffer's first sizes.
    std::string source = Path("long.c"), program = Path("long");
    std::string comment = "/* " + std::string(400, 'x') + " */";
    std::vector<std::string> text = {"int work(int n) {", "    volatile int s = 0; " + comment,
                                     "    for (int i = 0; i < n; ++i) s += i;", "    return s;", "}",
                                     "int main(void) { return work(3) > 9; }"};
    {
        std::ofstream out(source);
        for (const std::string &line : text) out << line << "\n";
    }
    ASSERT_EQ(std::system(("gcc -m32 -g -O0 -o " + program + " " + source).c_str()), 0);
    ASSERT_EQ(std::system((BuildDir() + "/binw/dwarf2dbg -o " + program + ".sym " + program).c_str()), 0);
    SampleFile &f = LoadFile(Write(program, {{"work", 5}, {"main", 1}}));
    SampleView v;
    StartSampleView(v, f);
    // The module's one file leads straight to its routines; work's lines.
    ASSERT_TRUE(SampleZoomIn(v, 0));
    ASSERT_EQ(v.level, kShowRoutines);
    ASSERT_EQ(Rows(v).front().first, "work");
    ASSERT_TRUE(SampleZoomIn(v, 0));
    ASSERT_EQ(v.level, kShowSourceLines);
    ASSERT_NE(v.source, nullptr);
    // Every line of the file, the long one whole, and no more.
    std::vector<std::string> rows;
    for (auto &row : Rows(v)) rows.push_back(row.first);
    EXPECT_EQ(rows, text);
    // The routine follows the current line: main's line, then work's.
    SampleFollowRow(v, 5);
    ASSERT_NE(v.routine, nullptr);
    EXPECT_EQ(v.routine->name, "main");
    EXPECT_EQ(v.source->first_line, 6u);
    SampleFollowRow(v, 2);
    EXPECT_EQ(v.routine->name, "work");
    // The file opened for the module and file is the one shown.
    TextFile *again = FileTextOpen(v.source_file->name.c_str(), v.module->handle, v.source_file->file_id);
    EXPECT_EQ(again, v.source->text);
    FileTextClose(again);
    // The instructions' source-line rows read the same file.
    ASSERT_TRUE(SampleZoomIn(v, v.current));
    ASSERT_EQ(v.level, kShowInstructions);
    bool any = false;
    for (const AssemblyRow &row : v.assembly->rows) {
        if (!row.source) continue;
        any = true;
        ASSERT_GE(row.line, 1u);
        ASSERT_LE(row.line, text.size());
        EXPECT_EQ(row.text, text[row.line - 1]);
    }
    EXPECT_TRUE(any);
}

TEST(SampleBars, LengthsAndShares) {
    struct Case {
        uint32_t count, parent, largest, total;
        bool stretch, absolute, relative;
        int abs, rel;
    };
    constexpr int kGraph = 200;
    for (const Case &c : {
             Case{50, 100, 50, 200, false, true, true, 50, 100},
             Case{50, 100, 50, 200, true, true, false, 200, 0},  // stretched, the largest fills the graph
             Case{50, 100, 80, 200, true, true, true, 50, 125},
             Case{1, 1000000, 1000000, 1000000, false, true, true, 1, 1},  // tiny but not 0
             Case{0, 100, 50, 200, false, true, true, 0, 0},
             Case{0, 0, 0, 0, false, true, true, 0, 0},  // an empty file
             Case{50, 0, 0, 100, false, true, true, 100, kGraph},  // a divisor of 0 counts as 1
             Case{50, 100, 50, 200, false, false, false, 0, 0},
         }) {
        SampleRow row;
        row.count = c.count, row.parent = c.parent, row.largest = c.largest;
        LevelOptions o;
        o.stretch = c.stretch, o.absolute = c.absolute, o.relative = c.relative;
        SampleBars b = SampleBarLengths(row, o, c.total, kGraph);
        EXPECT_EQ(b.absolute, c.abs) << c.count << "/" << c.total;
        EXPECT_EQ(b.relative, c.rel) << c.count << "/" << c.parent;
    }
    EXPECT_EQ(SampleShare(300, 508), 590u);
    EXPECT_EQ(SampleShare(1, 100000), 1u);
    EXPECT_EQ(SampleShare(0, 100), 0u);
    EXPECT_EQ(SampleShare(5, 0), 0u);
}

}  // namespace
