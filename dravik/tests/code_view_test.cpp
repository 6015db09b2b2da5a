// What the code windows show, worked out in the debugger's own process on a
// recursive gcc -m32 program stopped three calls deep, against binutils:
// the lines with code are those of the program's line table and each one's
// address is where addr2line puts that line; the decoded instructions of a
// routine are objdump's, and stepping back from each one lands on the one
// before; plus the glyph rule, the row text cut and the scroll that follows
// the execution point.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hosting/dip_manager.h"
#include "dravik/engine/code_view.h"
#include "dravik/engine/instructions.h"
#include "dravik/h/brk_points.h"
#include "dravik/h/engine_state.h"
#include "dravik/h/mstate.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/source_files.h"
#include "dravik/tests/debugger_process.h"
#include "dravik/tests/disasm_canon.h"
#include "dravik/tests/exec_batch.h"
#include "hosting/mad_manager.h"

namespace {

std::string Program() { return RunProgramPath("recurse"); }

std::string Command(const std::string &line) {
    testing::internal::CaptureStdout();
    RunTypedCommand(line.c_str());
    return testing::internal::GetCapturedStdout();
}

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", v);
    return text;
}


// addr2line's line of an address of the program.
int Addr2lineLine(uint32_t address) {
    std::string out = ShellOutput("addr2line -e " + Program() + " 0x" + Hex(address));
    size_t colon = out.rfind(':');
    return colon == std::string::npos ? -1 : std::atoi(out.c_str() + colon + 1);
}

// The lines of recurse.c that the program's line table names.
std::set<int> LineTableLines() {
    std::string out = ShellOutput("objdump --dwarf=decodedline " + Program());
    std::set<int> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        char file[128];
        int number;
        unsigned address;
        if (std::sscanf(line.c_str(), "%127s %d %x", file, &number, &address) == 3 && std::string(file) == "recurse.c")
            lines.insert(number);
    }
    return lines;
}

class CodeView : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        StartDebuggerOn("recurse");
        // walk's first instruction, three times: main, walk(1), walk(2) lie
        // below; one line on, its locals are readable.
        Command("break walk");
        for (int i = 0; i < 3; ++i) Command("go");
        // The program is position independent: binutils see it unloaded.
        base_ = CurrentIPAddress().offset - static_cast<uint32_t>(std::stoul(RunSymbol("recurse", "walk"), nullptr, 16));
        Command("break/clear *");
        Command("trace/source/over");
    }
    static uint32_t base_;
    static void TearDownTestSuite() { FiniAll(); }
    struct Where {
        DipModHandle module = 0;
        uint32_t file = 0;
        uint32_t line = 0;
    };
    static Where AtEip() {
        alignas(8) uint8_t storage[64] = {};
        auto *cue = reinterpret_cast<DipCueHandle *>(storage);
        Where w;
        if (AddrToCue(CurrentIPAddress(), cue) == kSearchNone) return w;
        w.module = DIPCueMod(cue);
        w.file = DIPCueFileId(cue);
        w.line = DIPCueLine(cue);
        return w;
    }
};

uint32_t CodeView::base_ = 0;

TEST_F(CodeView, TheStopIsThreeCallsDeepOnTheLineAddr2lineGives) {
    EXPECT_NE(Command("print level").find("LOG: 3"), std::string::npos);
    Where w = AtEip();
    ASSERT_NE(w.module, 0u);
    EXPECT_EQ(static_cast<int>(w.line), Addr2lineLine(CurrentIPAddress().offset - base_));
}

TEST_F(CodeView, LinesWithCodeAreTheLineTableLinesAtAddr2linesAddresses) {
    Where w = AtEip();
    ASSERT_NE(w.module, 0u);
    std::set<int> ours;
    for (int row = 0; row < 40; ++row) {
        AddressRecord exact = SourceLineAddress(w.module, w.file, row, true);
        AddressRecord nearest = SourceLineAddress(w.module, w.file, row, false);
        if (AddrIsNull(exact)) continue;
        ours.insert(row + 1);
        EXPECT_EQ(Addr2lineLine(exact.offset - base_), row + 1) << "row " << row;
        EXPECT_EQ(nearest, exact) << "row " << row;
    }
    EXPECT_EQ(ours, LineTableLines());
    EXPECT_EQ(static_cast<int>(LastLineWithCode(w.module, w.file)), *LineTableLines().rbegin());
    EXPECT_EQ(LastLineWithCode(0, w.file), 0u);
    // No module, a negative row: no address.
    EXPECT_TRUE(AddrIsNull(SourceLineAddress(0, w.file, 12, true)));
    EXPECT_TRUE(AddrIsNull(SourceLineAddress(w.module, w.file, -1, false)));
}

TEST_F(CodeView, DecodedRowsAreObjdumpsAndStepBackLandsOnThePreviousOne) {
    std::map<uint32_t, std::string> oracle = ObjdumpInstructions(Program(), "walk");
    ASSERT_GT(oracle.size(), 10u);
    std::vector<uint8_t> decode(MADDisasmDataSize() + 1);
    AddressRecord at = CurrentIPAddress();
    uint32_t previous = 0;
    for (const auto &[address, text] : oracle) {
        at.offset = address + base_;
        InstructionRow row;
        ASSERT_TRUE(DecodeInstructionRow(at, decode.data(), 16, &row)) << Hex(address);
        std::string ours = std::string(row.name) + (row.operands[0] ? " " : "") + row.operands;
        EXPECT_EQ(CanonOurs(ours, base_, "recurse"), CanonObjdump(text)) << Hex(address) << ": ours \"" << ours << "\", objdump \"" << text << "\"";
        auto next = oracle.upper_bound(address);
        if (next != oracle.end()) {
            EXPECT_EQ(address + row.length, next->first) << Hex(address);
        }
        if (previous != 0) {
            AddressRecord back = at;
            EXPECT_TRUE(PreviousInstructionStart(&back)) << Hex(address);
            EXPECT_EQ(back.offset, previous + base_) << Hex(address);
        }
        previous = address;
    }
    // Memory that cannot be read decodes to nothing.
    InstructionRow row;
    EXPECT_FALSE(DecodeInstructionRow(AddressRecord{0x10, at.segment, 0}, decode.data(), 16, &row));
}

TEST_F(CodeView, AnInstructionsMemoryReferenceShowsTheValueThere) {
    // At "int here = level + 100": mov eax,[ebp+8] reads level, 3 here.
    std::vector<uint8_t> decode(MADDisasmDataSize() + 1);
    InstructionRow row;
    ASSERT_TRUE(DecodeInstructionRow(CurrentIPAddress(), decode.data(), 16, &row));
    ASSERT_TRUE(MemoryReferencesText(decode.data()));
    std::string text = SharedTextBuffer();
    EXPECT_TRUE(std::regex_search(text, std::regex("^[0-9A-F]{4}:[0-9A-F]{8}=0*3$"))) << text;
}

TEST_F(CodeView, LineStartingAtNamesOnlyTheFirstByteOfALine) {
    Where w = AtEip();
    AddressRecord start = SourceLineAddress(w.module, w.file, static_cast<int>(w.line) - 1, true);
    ASSERT_FALSE(AddrIsNull(start));
    DipModHandle mod = 0;
    uint32_t file = 0;
    EXPECT_EQ(LineStartingAt(start, &mod, &file), w.line);
    EXPECT_EQ(mod, w.module);
    EXPECT_EQ(file, w.file);
    AddressRecord inside = start;
    inside.offset += 1;
    EXPECT_EQ(LineStartingAt(inside, nullptr, nullptr), 0u);
    EXPECT_EQ(LineStartingAt(NullAddress, nullptr, nullptr), 0u);
}

TEST(CodeViewRules, MarginGlyphByExecutionAndBreakPointState) {
    BreakPointRecord active{}, inactive{}, watch{};
    active.watch_type = inactive.watch_type = kCodeBreakType;
    active.flags1 = kBrkActive;
    watch.watch_type = 4;
    watch.flags1 = kBrkActive;
    struct Case {
        bool execution;
        const BreakPointRecord *bp;
        int glyph;
    } const cases[] = {
        {false, nullptr, kGlyphLine},       {false, &active, kGlyphLineActive},
        {false, &inactive, kGlyphLineInactive}, {true, nullptr, kGlyphExecution},
        {true, &active, kGlyphExecutionActive}, {true, &inactive, kGlyphExecutionInactive},
        {false, &watch, kGlyphLine},        // a watch point marks no line
    };
    for (const Case &c : cases) EXPECT_EQ(CodeMarginGlyph(c.execution, c.bp), c.glyph);
}

TEST(CodeViewRules, ContextLinesAndTheScrollThatFollowsTheExecutionPoint) {
    struct Context {
        int rows, lines;
    } const contexts[] = {{3, 0}, {4, 1}, {7, 1}, {8, 2}, {40, 2}};
    for (const Context &c : contexts) EXPECT_EQ(CodeContextLines(c.rows), c.lines) << c.rows;
    struct Case {
        int old_row, new_row, top, rows;
        ExecutionScroll expect;
    } const cases[] = {
        {10, 11, 0, 20, {0, false}},   // one row down inside the view: nothing scrolls
        {-1, 11, 0, 20, {9, true}},    // no execution row before: whole window, context above
        {10, 30, 0, 20, {28, true}},   // past the bottom: whole window
        {10, 18, 0, 20, {16, false}},  // into the last context lines: down by rows - 2 context
        {30, 5, 10, 20, {3, false}},   // above the top: the row and its context at the top
        {2, 0, 0, 3, {0, false}},      // a tiny window keeps no context
        {-1, 1, 0, 20, {0, true}},     // the top never goes negative
    };
    for (const Case &c : cases) {
        ExecutionScroll s = ScrollForExecution(c.old_row, c.new_row, c.top, c.rows);
        EXPECT_EQ(s.top, c.expect.top) << c.old_row << "->" << c.new_row;
        EXPECT_EQ(s.whole, c.expect.whole) << c.old_row << "->" << c.new_row;
    }
}

TEST(CodeViewRules, LongLinesAreCutAt255CharactersWithAnEllipsis) {
    char dir[] = "/tmp/code_view_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/long.c";
    std::ofstream(path) << std::string(254, 'a') << "\n" << std::string(255, 'b') << "\n" << std::string(600, 'c') << "\n";
    TextFile *file = FileTextOpen(path.c_str(), 0, 0);
    ASSERT_NE(file, nullptr);
    char buffer[kSourceRowBuffer];
    EXPECT_EQ(SourceRowText(file, 0, buffer), 254);
    EXPECT_EQ(std::string(buffer), std::string(254, 'a'));
    EXPECT_EQ(SourceRowText(file, 1, buffer), 259);
    EXPECT_EQ(std::string(buffer), std::string(255, 'b') + " ...");
    EXPECT_EQ(SourceRowText(file, 2, buffer), 259);
    EXPECT_EQ(std::string(buffer), std::string(255, 'c') + " ...");
    EXPECT_EQ(SourceRowText(file, 3, buffer), -1);
    EXPECT_EQ(SourceRowText(file, -1, buffer), -1);
    EXPECT_EQ(SourceRowText(nullptr, 0, buffer), -1);
    FileTextClose(file);
    std::remove(path.c_str());
    rmdir(dir);
}

}  // namespace
