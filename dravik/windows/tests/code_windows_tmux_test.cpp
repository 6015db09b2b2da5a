// The Source and Assembly windows of dravik under a real terminal (a
// private tmux server), at a stop three calls deep in a recursive gcc -m32
// program, each row set checked against its oracle:
//
//   window    oracle                          normaliser
//   Source    addr2line of eip (gdb's $pc)    the text of that line of the file
//   Assembly  objdump -d -M intel             CanonOurs / CanonObjdump
//   both      gdb's $pc after a step          the marked rows move with it
//
// and the break point glyphs, and that the windows are painted again only
// when an update flag they listen to is announced.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dravik/tests/disasm_canon.h"
#include "dravik/tests/exec_batch.h"
#include "tests/support/tmux_session.h"

namespace {

std::string Program() { return RunProgramPath("recurse"); }
std::string Dravik() { return std::string(SUITE_BUILD_DIR) + "/binw/dravik"; }

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", v);
    return text;
}

// The lines of the program's source file.
std::vector<std::string> SourceLines() {
    std::ifstream in(std::string(SUITE_SOURCE_DIR) + "/tests/programs/recurse.c");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

int Addr2lineLine(uint32_t address) {
    std::string out = ShellOutput("addr2line -e " + Program() + " 0x" + Hex(address));
    size_t colon = out.rfind(':');
    return colon == std::string::npos ? -1 : std::atoi(out.c_str() + colon + 1);
}

// gdb at the same stops: walk's body three calls deep, then one line on;
// the program's load base (gdb and the debugger both run it without
// address randomisation).
struct GdbStops {
    uint32_t pc = 0, next_pc = 0, base = 0;
};
GdbStops AskGdb() {
    std::string out = ShellOutput("timeout 60 gdb -batch -nx -ex 'break walk' -ex run -ex c -ex c -ex 'p/x $pc' "
                                  "-ex 'p/x &walk' -ex next -ex 'p/x $pc' -ex kill " +
                                  Program() + " 2>/dev/null");
    std::vector<uint32_t> values = GdbPrintedHex(out);
    GdbStops s;
    if (values.size() != 3) return s;
    s.pc = values[0];
    s.base = values[1] - static_cast<uint32_t>(std::stoul(RunSymbol("recurse", "walk"), nullptr, 16));
    s.next_pc = values[2];
    return s;
}


// A private tmux server with dravik on the program in a 120x50 terminal.
class Terminal : public TmuxSession {
public:
    bool Start(const std::string &program = Program()) {
        TmuxSession::Start("KELMOR=" SUITE_BUILD_DIR " LANG=C.UTF-8 " + Dravik() + " " + program, 120, 50);
        return WaitFor("^ *> ?$");
    }
    // A command typed into the command window and run; true once the prompt
    // is back.
    bool Command(const std::string &text) {
        Type(text);
        Keys("Enter");
        return WaitFor("^ *> ?$");
    }
};

}  // namespace

namespace {

// A screen row as characters (the frame is drawn with UTF-8 box characters).
std::u32string Decode(const std::string &row) {
    std::u32string out;
    for (size_t i = 0; i < row.size();) {
        unsigned char c = static_cast<unsigned char>(row[i]);
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t v = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < n && i + k < row.size(); ++k) v = (v << 6) | (static_cast<unsigned char>(row[i + k]) & 0x3F);
        out += v;
        i += static_cast<size_t>(n);
    }
    return out;
}

// Each row of the screen as ASCII, every other character (frames, scroll
// bars) as a control character that no row text holds.
std::vector<std::string> AsciiRows(const std::vector<std::string> &screen) {
    std::vector<std::string> rows;
    for (const std::string &r : screen) {
        std::string out;
        for (char32_t c : Decode(r)) out += c < 0x80 ? static_cast<char>(c) : '\x01';
        rows.push_back(out);
    }
    return rows;
}

// A margin glyph and what follows it up to the window's edge.
const std::regex kGlyphRow("(\\[[ !.]\\]|=[=!.]>)([^\\x01]*)");
const std::regex kAddressStart("^(0x)?([0-9A-Fa-f]{8}) +(.*)$");

struct SourceRow {
    std::string glyph, text;
};
std::vector<SourceRow> SourceRows(const std::vector<std::string> &screen) {
    std::vector<SourceRow> out;
    for (const std::string &r : AsciiRows(screen)) {
        std::smatch m;
        if (!std::regex_search(r, m, kGlyphRow)) continue;
        std::string text = m[2];
        if (std::regex_match(text, kAddressStart)) continue;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out.push_back({m[1], text});
    }
    return out;
}

struct AsmRowText {
    std::string glyph;
    uint32_t address = 0;
    std::string text;  // name and operands
};
// Instruction rows: glyph, address, then the instruction; the comment of
// memory values ("segment:offset=value" words, perhaps cut at the window's
// edge) is dropped.
std::vector<AsmRowText> AsmRows(const std::vector<std::string> &screen) {
    std::vector<AsmRowText> out;
    static const std::regex comment("^[0-9A-Fa-f]{4}:.*|.*=.*");
    for (const std::string &r : AsciiRows(screen)) {
        std::smatch m, a;
        if (!std::regex_search(r, m, kGlyphRow)) continue;
        std::string rest = m[2];
        if (!std::regex_match(rest, a, kAddressStart)) continue;
        AsmRowText row;
        row.glyph = m[1];
        row.address = static_cast<uint32_t>(std::stoul(a[2], nullptr, 16));
        std::istringstream words(a[3].str());
        std::vector<std::string> parts;
        for (std::string w; words >> w;) parts.push_back(w);
        while (!parts.empty() && std::regex_match(parts.back(), comment)) parts.pop_back();
        if (!parts.empty() && parts.front() == "*") parts.erase(parts.begin());
        for (const std::string &w : parts) row.text += (row.text.empty() ? "" : " ") + w;
        out.push_back(row);
    }
    return out;
}

// The rows of the window titled so, from below its title to its
// horizontal scroll bar, as the text up to the window's right edge.
std::vector<std::string> WindowRows(const std::vector<std::string> &screen, const std::string &title) {
    std::vector<std::string> rows;
    bool inside = false;
    for (const std::string &r : screen) {
        if (!inside) {
            inside = r.find(title) != std::string::npos;
            continue;
        }
        if (r.find("\u25C4") != std::string::npos) break;
        std::string ascii = AsciiRows({r})[0];
        size_t left = ascii.find('\x01');
        size_t right = left == std::string::npos ? std::string::npos : ascii.find('\x01', left + 1);
        if (right == std::string::npos) break;
        rows.push_back(ascii.substr(left + 1, right - left - 1));
    }
    return rows;
}

bool IsExecutionGlyph(const std::string &g) { return g == "==>" || g == "=!>" || g == "=.>"; }

// The file's line as the window shows it: the text as far as the window is wide.
std::string Shown(const std::string &line, size_t width) {
    std::string text = line.substr(0, std::min(line.size(), width));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string ScreenText(const std::vector<std::string> &screen) {
    std::string all;
    for (const std::string &r : screen) all += r + "\n";
    return all;
}

// One code window opened before the program runs, then the stop three calls
// deep: walk's first instruction the third time, and one line on.
class CodeWindowsTmux : public ::testing::Test {
protected:
    void SetUp() override {
        gdb_ = AskGdb();
        ASSERT_NE(gdb_.pc, 0u) << "gdb gave no stop";
        objdump_ = ObjdumpInstructions(Program(), "");
        lines_ = SourceLines();
        setenv("DRAVIK_REPAINT_TRACE", (term_.Work() + "/repaints").c_str(), 1);
        ASSERT_TRUE(term_.Start()) << "dravik did not start";
        unsetenv("DRAVIK_REPAINT_TRACE");
    }

    // Opens the window from the Code menu by its letter, then runs to the stop.
    void OpenAndStop(const char *letter, const std::string &title) {
        ASSERT_TRUE(term_.Command("set assembly hexadecimal"));
        term_.Keys("M-c");
        ASSERT_TRUE(term_.WaitFor("Assembly")) << "no Code menu";
        term_.Keys(letter);
        ASSERT_TRUE(term_.WaitFor("■.*" + title)) << "no window " << title;
        // Back to the command window (File, Command).
        term_.Keys("M-f");
        ASSERT_TRUE(term_.WaitFor("Command\\.\\.\\.")) << "no File menu";
        term_.Keys("c");
        ASSERT_TRUE(term_.Command("break walk"));
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(term_.Command("go"));
        ASSERT_TRUE(term_.Command("trace/source/over"));
    }
    std::string Repaints() {
        std::ifstream in(term_.Work() + "/repaints");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Waits until the check holds for the screen (at most 5 s); the last screen.
    template <class Check>
    std::vector<std::string> Until(Check check) {
        std::vector<std::string> screen;
        for (int i = 0; i < 100; ++i) {
            screen = term_.Screen();
            if (check(screen)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return screen;
    }
    // The source row with the execution glyph, or null.
    static const SourceRow *SourceExecution(const std::vector<SourceRow> &rows) {
        for (const SourceRow &r : rows)
            if (IsExecutionGlyph(r.glyph)) return &r;
        return nullptr;
    }
    static int CountGlyph(const std::vector<std::string> &glyphs, const char *glyph) {
        int n = 0;
        for (const std::string &g : glyphs) n += g == glyph;
        return n;
    }

    void ExpectSourceAt(uint32_t pc, const char *when) {
        int line = Addr2lineLine(pc - gdb_.base);
        ASSERT_GT(line, 0) << when;
        const std::string &want = lines_[static_cast<size_t>(line - 1)];
        auto screen = Until([&](const std::vector<std::string> &s) {
            auto rows = SourceRows(s);
            const SourceRow *r = SourceExecution(rows);
            return r != nullptr && r->text == Shown(want, r->text.size()) && !r->text.empty();
        });
        auto rows = SourceRows(screen);
        const SourceRow *r = SourceExecution(rows);
        ASSERT_NE(r, nullptr) << when << "\n" << ScreenText(screen);
        EXPECT_EQ(r->text, Shown(want, r->text.size())) << when << ": addr2line says line " << line;
        EXPECT_FALSE(r->text.empty()) << when;
        EXPECT_GE(rows.size(), 10u) << when << "\n" << ScreenText(screen);
    }

    void ExpectAssemblyAt(uint32_t pc, const char *when) {
        auto screen = Until([&](const std::vector<std::string> &s) {
            for (const AsmRowText &a : AsmRows(s))
                if (IsExecutionGlyph(a.glyph)) return a.address == pc;
            return false;
        });
        bool found = false;
        int compared = 0;
        for (const AsmRowText &a : AsmRows(screen)) {
            if (IsExecutionGlyph(a.glyph)) found = a.address == pc;
            auto it = objdump_.find(a.address - gdb_.base);
            if (it == objdump_.end()) {
                ADD_FAILURE() << when << ": 0x" << Hex(a.address) << " is no instruction of objdump's";
                continue;
            }
            EXPECT_EQ(CanonOurs(a.text, gdb_.base, "recurse"), CanonObjdump(it->second))
                << when << " at 0x" << Hex(a.address) << ": ours \"" << a.text << "\"";
            ++compared;
        }
        EXPECT_TRUE(found) << when << ": no execution row at 0x" << Hex(pc) << "\n" << ScreenText(screen);
        EXPECT_GT(compared, 10) << when << "\n" << ScreenText(screen);
    }

    // Break points at walk's first line and at the next line's first
    // instruction show as active, then as inactive, in the window's glyphs.
    template <class Glyphs>
    void ExpectBreakGlyphs(Glyphs glyphs, int active) {
        ASSERT_TRUE(term_.Command("break 0x" + Hex(gdb_.next_pc)));
        auto screen = Until([&](const std::vector<std::string> &s) { return CountGlyph(glyphs(s), "[!]") == active; });
        EXPECT_EQ(CountGlyph(glyphs(screen), "[!]"), active) << ScreenText(screen);
        ASSERT_TRUE(term_.Command("break/deactivate *"));
        screen = Until([&](const std::vector<std::string> &s) { return CountGlyph(glyphs(s), "[.]") == active; });
        EXPECT_EQ(CountGlyph(glyphs(screen), "[.]"), active) << ScreenText(screen);
        EXPECT_EQ(CountGlyph(glyphs(screen), "[!]"), 0) << ScreenText(screen);
    }

    // A command that changes nothing the window shows does not refresh it;
    // a step does, and the window follows it.
    void ExpectRefreshOnlyOnItsFlags(const char *cls) {
        std::string before = Repaints();
        ASSERT_TRUE(term_.Command("print 1"));
        std::string after = Repaints().substr(before.size());
        EXPECT_EQ(after.find(cls), std::string::npos) << after;
        before = Repaints();
        ASSERT_TRUE(term_.Command("trace/source/over"));
        after = Repaints().substr(before.size());
        EXPECT_NE(after.find(cls), std::string::npos) << after;
    }

    GdbStops gdb_;
    std::map<uint32_t, std::string> objdump_;
    std::vector<std::string> lines_;
    Terminal term_;
};

TEST_F(CodeWindowsTmux, SourceShowsAddr2linesLineAndMovesWithAStep) {
    OpenAndStop("s", "Source");
    ExpectSourceAt(gdb_.pc, "three calls deep");
    ExpectBreakGlyphs(
        [](const std::vector<std::string> &s) {
            std::vector<std::string> g;
            for (const SourceRow &r : SourceRows(s)) g.push_back(r.glyph);
            return g;
        },
        2);
    ExpectRefreshOnlyOnItsFlags("SOurce");
    ExpectSourceAt(gdb_.next_pc, "one line on");

    // View by file name: a file view of the module's file, titled by the file
    // alone; a name that opens nothing is refused.
    // (the new window may cover the command window's prompt)
    term_.Type("view recurse.c");
    term_.Keys("Enter");
    EXPECT_TRUE(term_.WaitFor("■\\W+recurse\\.c\\W")) << ScreenText(term_.Screen());
    term_.Keys("M-f");
    ASSERT_TRUE(term_.WaitFor("Command\\.\\.\\.")) << "no File menu";
    term_.Keys("c");
    ASSERT_TRUE(term_.Command("view nosuch.c"));
    EXPECT_TRUE(term_.WaitFor("Cannot open file 'nosuch\\.c'")) << ScreenText(term_.Screen());
}

TEST_F(CodeWindowsTmux, AssemblyShowsObjdumpsInstructionsAndMovesWithAStep) {
    OpenAndStop("a", "Assembly");
    ExpectAssemblyAt(gdb_.pc, "three calls deep");
    ExpectBreakGlyphs(
        [](const std::vector<std::string> &s) {
            std::vector<std::string> g;
            for (const AsmRowText &a : AsmRows(s)) g.push_back(a.glyph);
            return g;
        },
        2);
    ExpectRefreshOnlyOnItsFlags("ASsembly");
    ExpectAssemblyAt(gdb_.next_pc, "one line on");
}

TEST_F(CodeWindowsTmux, AssemblyShowsEachSourceLineAboveTheInstructionItStartsAt) {
    ASSERT_TRUE(term_.Command("set assembly source"));
    OpenAndStop("a", "Assembly");
    ExpectAssemblyAt(gdb_.pc, "three calls deep, with source lines");
    std::vector<std::string> rows;
    auto ready = [&](const std::vector<std::string> &s) {
        rows = WindowRows(s, "Assembly: recurse");
        return rows.size() > 10;
    };
    std::vector<std::string> screen = Until(ready);
    ready(screen);
    int lines = 0;
    // Row 0 is the window's heading (its address and symbol).
    for (size_t i = 1; i + 1 < rows.size(); ++i) {
        std::smatch m;
        if (std::regex_search(rows[i], m, kGlyphRow) || rows[i].find_first_not_of(' ') == std::string::npos) continue;
        // A line row: the instruction row below it lies on that line, and
        // addr2line puts its address there.
        std::smatch next;
        std::string below = rows[i + 1];
        ASSERT_TRUE(std::regex_search(below, next, kGlyphRow)) << "row " << i << "\n" << ScreenText(screen);
        std::smatch a;
        std::string rest = next[2];
        ASSERT_TRUE(std::regex_match(rest, a, kAddressStart)) << below;
        uint32_t address = static_cast<uint32_t>(std::stoul(a[2], nullptr, 16));
        int line = Addr2lineLine(address - gdb_.base);
        ASSERT_GT(line, 0);
        std::string text = rows[i].substr(3);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        EXPECT_EQ(text, Shown(lines_[static_cast<size_t>(line - 1)], text.size())) << "above 0x" << Hex(address);
        EXPECT_FALSE(text.empty());
        ++lines;
    }
    EXPECT_GE(lines, 3) << ScreenText(screen);
}

TEST_F(CodeWindowsTmux, AssemblyPagesBackOverObjdumpsInstructionBoundaries) {
    // The window stays active: the program runs from the main menu.
    ASSERT_TRUE(term_.Command("set assembly hexadecimal"));
    ASSERT_TRUE(term_.Command("break walk"));
    term_.Keys("M-c");
    ASSERT_TRUE(term_.WaitFor("Assembly"));
    term_.Keys("a");
    uint32_t walk = gdb_.base + static_cast<uint32_t>(std::stoul(RunSymbol("recurse", "walk"), nullptr, 16));
    auto at_walk = [&](const std::vector<std::string> &s) {
        for (const AsmRowText &a : AsmRows(s))
            if (IsExecutionGlyph(a.glyph)) return a.address == walk;
        return false;
    };
    term_.Keys("M-r");
    ASSERT_TRUE(term_.WaitFor("Step Over"));
    term_.Keys("g");
    std::vector<std::string> screen = Until(at_walk);
    ASSERT_TRUE(at_walk(screen)) << ScreenText(screen);
    std::vector<AsmRowText> before = AsmRows(screen);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.front().address, walk) << "the rows begin at the execution point";

    term_.Keys("PPage");
    std::vector<AsmRowText> after;
    screen = Until([&](const std::vector<std::string> &s) {
        after = AsmRows(s);
        return !after.empty() && after.front().address < walk;
    });
    ASSERT_FALSE(after.empty());
    ASSERT_LT(after.front().address, walk) << ScreenText(screen);
    // Every row is the instruction objdump has at that address, and each
    // follows the one before without a gap, down to walk's first one.
    bool reached_walk = false;
    for (size_t i = 0; i < after.size(); ++i) {
        auto it = objdump_.find(after[i].address - gdb_.base);
        ASSERT_NE(it, objdump_.end()) << "0x" << Hex(after[i].address) << "\n" << ScreenText(screen);
        EXPECT_EQ(CanonOurs(after[i].text, gdb_.base, "recurse"), CanonObjdump(it->second)) << "0x" << Hex(after[i].address);
        if (i + 1 < after.size()) {
            auto next = std::next(it);
            ASSERT_NE(next, objdump_.end());
            EXPECT_EQ(after[i + 1].address - gdb_.base, next->first) << "after 0x" << Hex(after[i].address);
        }
        reached_walk = reached_walk || after[i].address == walk;
    }
    EXPECT_TRUE(reached_walk) << ScreenText(screen);
}

// A program whose source file is gone: each line with its number and the
// notice, the break point and execution glyphs on the lines addr2line
// names, and the rows end at the last line of the line table.
TEST(CodeWindowsTmuxNoSource, RowsOfAModuleWithoutItsFileEndAtItsLastLine) {
    Terminal term;
    std::string dir = term.Work(), copy = dir + "/gone.c", program = dir + "/gone";
    ASSERT_EQ(std::system(("cp " + std::string(SUITE_SOURCE_DIR) + "/tests/programs/recurse.c " + copy + " && gcc -m32 -g -O0 -o " +
                           program + " " + copy + " && " + SUITE_BUILD_DIR + "/binw/dwarf2dbg --append -o " + program + " " + program +
                           " && rm " + copy).c_str()),
              0);
    uint32_t walk = static_cast<uint32_t>(std::stoul(
        ShellOutput("nm " + program + " | awk '$3 == \"walk\" { print $1 }'"), nullptr, 16));
    std::string where = ShellOutput("addr2line -e " + program + " 0x" + Hex(walk));
    int walk_line = std::atoi(where.c_str() + where.rfind(':') + 1);
    int last = 0;
    std::istringstream table(ShellOutput("objdump --dwarf=decodedline " + program));
    for (std::string line; std::getline(table, line);) {
        char file[128];
        int number;
        unsigned address;
        if (std::sscanf(line.c_str(), "%127s %d %x", file, &number, &address) == 3 && std::string(file) == "gone.c")
            last = std::max(last, number);
    }
    ASSERT_GT(walk_line, 0);
    ASSERT_GT(last, walk_line);

    ASSERT_TRUE(term.Start(program));
    term.Keys("M-c");
    ASSERT_TRUE(term.WaitFor("Assembly"));
    term.Keys("s");
    term.Keys("M-f");
    ASSERT_TRUE(term.WaitFor("Command\\.\\.\\."));
    term.Keys("c");
    ASSERT_TRUE(term.Command("break walk"));
    ASSERT_TRUE(term.Command("go"));
    std::string notice = ": Unable to open source file.";
    std::vector<std::string> screen;
    std::vector<SourceRow> rows;
    for (int i = 0; i < 100; ++i) {
        screen = term.Screen();
        rows = SourceRows(screen);
        bool stopped = false;
        for (const SourceRow &r : rows) stopped = stopped || IsExecutionGlyph(r.glyph);
        if (stopped) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Rows with a glyph: the lines with code; the break point stops the
    // program on its line, so that row has the execution glyph with the
    // active break point.
    ASSERT_FALSE(rows.empty()) << ScreenText(screen);
    const SourceRow *execution = nullptr;
    for (const SourceRow &r : rows)
        if (IsExecutionGlyph(r.glyph)) execution = &r;
    ASSERT_NE(execution, nullptr) << ScreenText(screen);
    EXPECT_EQ(execution->glyph, "=!>") << ScreenText(screen);
    EXPECT_EQ(execution->text, std::to_string(walk_line) + notice) << ScreenText(screen);
    EXPECT_EQ(rows.back().text, std::to_string(last) + notice) << ScreenText(screen);
    bool past_last = false;
    for (const std::string &r : AsciiRows(screen))
        past_last = past_last || r.find(std::to_string(last + 1) + notice) != std::string::npos;
    EXPECT_FALSE(past_last) << ScreenText(screen);
}

}  // namespace
