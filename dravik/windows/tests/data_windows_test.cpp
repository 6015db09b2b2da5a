// The data windows' rows on a live program, against gdb at the same stop:
// a recursive gcc -m32 program stopped three calls deep. The windows run on
// a bare window record (no screen): their callbacks are what is tested.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "hosting/mad_manager.h"
#include "dravik/batch/headless_ui.h"
#include "dravik/engine/exec_eval.h"
#include "dravik/engine/memory_modify.h"
#include "dravik/expr/register_modify.h"
#include "dravik/h/address_ops.h"
#include "dravik/h/errors.h"
#include "dravik/h/mstate.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/ui_services.h"
#include "dravik/tests/debugger_process.h"
#include "dravik/windows/data_window_items.h"
#include "dravik/windows/io_ports_window.h"
#include "dravik/windows/memory_window.h"
#include "dravik/windows/register_window.h"
#include "dravik/windows/tests/bare_window.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/window_openers.h"
#include "dravik/windows/windows.h"
#include "gui/gui_events.h"

namespace {

// The debuggee's environment, the same for gdb's run of the program, so
// that both stacks lie at the same addresses.
std::string g_environment;

// The environment of a process, as words for env(1).
std::string EnvironmentOf(uint32_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::string words;
    for (std::string entry; std::getline(in, entry, '\0');) words += " '" + entry + "'";
    return words;
}

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", v);
    return text;
}

// The next question (drop the steps that were undone?) is answered yes.
void AnswerYes() { HeadlessDirective("#!answer yes"); }

// gdb stopped at the line the first time `level` is 3, then the commands.
std::string GdbAt(const std::vector<std::string> &commands) {
    std::string cmd = "env -i" + g_environment + " gdb -nx -batch -ex 'set startup-with-shell off' "
                      "-ex 'unset environment LINES' -ex 'unset environment COLUMNS' -ex 'break recurse.c:14 if level "
                      "== 3' -ex run";
    for (const std::string &c : commands) cmd += " -ex '" + c + "'";
    return ShellOutput(cmd + " -ex kill " + RunProgramPath("recurse") + " 2>/dev/null");
}

// gdb's "info registers": name -> value.
std::map<std::string, uint32_t> GdbRegisters(const std::string &out) {
    std::map<std::string, uint32_t> regs;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string name, value;
        if (f >> name >> value && value.rfind("0x", 0) == 0) regs[name] = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
    }
    return regs;
}

// The bytes gdb's x/Nxb printed, in order.
std::vector<uint32_t> GdbBytes(const std::string &out) {
    std::vector<uint32_t> bytes;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        size_t colon = line.find(":\t");
        if (line.rfind("0x", 0) != 0 || colon == std::string::npos) continue;
        std::istringstream f(line.substr(colon + 2));
        for (std::string b; f >> b;) bytes.push_back(static_cast<uint32_t>(std::stoul(b, nullptr, 16)));
    }
    return bytes;
}

uint32_t Parse(const std::string &text) { return static_cast<uint32_t>(std::stoul(text, nullptr, 16)); }

class DataWindowsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        StartDebuggerOn("recurse");
        RunTypedCommand("break recurse@14 {} {level == 3}");
        RunTypedCommand("go");
        stop_ = Value("eip");
        g_environment = EnvironmentOf(Value("dbg$pid"));
    }
    static void TearDownTestSuite() { FiniAll(); }
    static uint32_t stop_;
};
uint32_t DataWindowsTest::stop_ = 0;

// The register window's names, relabelled as gdb names them.
std::string GdbName(const std::string &label) { return label == "efl" ? "eflags" : label; }

TEST_F(DataWindowsTest, CpuRegistersEqualGdb) {
    ASSERT_EQ(Value("level"), 3u);
    std::map<std::string, uint32_t> gdb = GdbRegisters(GdbAt({"info registers"}));
    ASSERT_TRUE(gdb.count("eip")) << "gdb did not stop";
    ASSERT_EQ(gdb["eip"], stop_);
    std::unique_ptr<BareWindow> win(OpenRegisters(kRegClassCpu));
    std::map<std::string, std::string> shown = RegisterTexts(*win);
    const std::map<std::string, int> flag_bits = {{"c", 0}, {"p", 2}, {"a", 4}, {"z", 6},
                                                  {"s", 7}, {"i", 9}, {"d", 10}, {"o", 11}};
    ASSERT_EQ(shown.size(), 24u);
    for (const auto &[label, text] : shown) {
        auto bit = flag_bits.find(label);
        uint32_t expected = bit != flag_bits.end() ? (gdb["eflags"] >> bit->second) & 1u : gdb[GdbName(label)];
        ASSERT_TRUE(bit != flag_bits.end() || gdb.count(GdbName(label))) << label;
        EXPECT_EQ(Parse(text), expected) << label << " shows " << text;
    }
    // The title: the architecture's name of the set and its level.
    EXPECT_NE(std::string(static_cast<RegisterWindowData *>(win->w.extra)->title).find('('), std::string::npos);
}

TEST_F(DataWindowsTest, GridFollowsWidthAndHighlightsChanges) {
    std::unique_ptr<BareWindow> wide(OpenRegisters(kRegClassCpu));
    auto *d = static_cast<RegisterWindowData *>(wide->w.extra);
    int wide_columns = d->columns;
    EXPECT_GT(wide_columns, 1);
    EXPECT_EQ(d->rows, (d->pieces + d->columns - 1) / d->columns);
    // Columns stand apart: each column's labels start after the widest
    // value of the column before.
    for (int c = 1; c < d->columns; ++c) EXPECT_GT(d->columnTable[c].labelX, d->columnTable[c - 1].valueX);
    // Narrower, fewer columns.
    wide->w.clientWidth = 30;
    RegisterWindowLayout(&wide->w);
    EXPECT_LT(d->columns, wide_columns);
    EXPECT_GE(d->columns, 1);

    // After a step, a register the instruction changed is drawn in the
    // changed colour, one it left alone plainly (eip moved on to the next
    // instruction, which is no change to show).
    RunTypedCommand("trace/assembly/into");
    std::unique_ptr<BareWindow> win(OpenRegisters(kRegClassCpu));
    auto *r = static_cast<RegisterWindowData *>(win->w.extra);
    auto value_piece = [&](int n) { return win->Piece(n / r->columns, 2 * (n % r->columns) + 1); };
    int changed = 0, plain = 0;
    for (int n = 0; n < r->pieces; ++n) {
        const MadRegInfo *reg = r->pieceTable[n].reg;
        if (reg == nullptr || std::strcmp(reg->name, "eip") == 0) continue;
        uint8_t before[kMostItemBytes], after[kMostItemBytes];
        RegisterValue(reinterpret_cast<const MadRegisterBlock *>(PreviousMachineState().registers), reg, before);
        RegisterValue(CurrentRegisters(), reg, after);
        bool differs = std::memcmp(before, after, (reg->bit_size + 7) / 8) != 0;
        (differs ? changed : plain)++;
        EXPECT_EQ(value_piece(n).colour, differs ? kAUICurrentColour : kAUIPieceColour) << reg->name;
    }
    EXPECT_GT(changed, 0);
    EXPECT_GT(plain, 0);
    RunTypedCommand("undo");
}

TEST_F(DataWindowsTest, ArchitectureGroupingHoldsAtAnyWidth) {
    ASSERT_NE(RegSetOfClass(kRegClassFpu), nullptr);
    for (int width : {120, 30}) {
        std::unique_ptr<BareWindow> win(OpenRegisters(kRegClassFpu));
        win->w.clientWidth = static_cast<int16_t>(width);
        RegisterWindowLayout(&win->w);
        auto *d = static_cast<RegisterWindowData *>(win->w.extra);
        EXPECT_EQ(d->columns, MADRegSetDisplayGrouping(d->set)) << width;
        EXPECT_EQ(d->rows, (d->pieces + d->columns - 1) / d->columns);
    }
}

TEST_F(DataWindowsTest, HighlightGoesWhenTheNextChangeLeavesTheRegisterAlone) {
    std::unique_ptr<BareWindow> win(OpenRegisters(kRegClassCpu));
    auto *r = static_cast<RegisterWindowData *>(win->w.extra);
    auto index_of = [&](const char *name) {
        for (int n = 0; n < r->pieces; ++n)
            if (r->pieceTable[n].reg != nullptr && std::strcmp(r->pieceTable[n].reg->name, name) == 0) return n;
        return -1;
    };
    int esi = index_of("esi"), edi = index_of("edi");
    ASSERT_GE(esi, 0);
    ASSERT_GE(edi, 0);
    auto value_piece = [&](int n) { return win->Piece(n / r->columns, 2 * (n % r->columns) + 1); };
    auto window_row = [&](int n) { return n / r->columns + win->w.titleRows - win->w.topRow; };
    auto repainted = [&](int n) {
        for (int i = 0; i < win->w.repaintCount; ++i)
            if (win->w.repaint[i].row == window_row(n) &&
                (win->w.repaint[i].piece == AUINoPiece || win->w.repaint[i].piece == 2 * (n % r->columns) + 1))
                return true;
        return false;
    };
    uint32_t value = Value("esi") ^ 0x5A5A;
    AnswerYes();
    ASSERT_TRUE(ModifyRegisterRecorded(r->pieceTable[esi].reg, &value));
    win->w.repaintCount = 0;
    win->w.info->refresh(&win->w);
    EXPECT_TRUE(repainted(esi));
    EXPECT_EQ(value_piece(esi).colour, kAUICurrentColour);
    // The next change leaves esi alone: its piece is repainted, plainly.
    value = Value("edi") ^ 0x5A5A;
    ASSERT_TRUE(ModifyRegisterRecorded(r->pieceTable[edi].reg, &value));
    win->w.repaintCount = 0;
    win->w.info->refresh(&win->w);
    EXPECT_TRUE(repainted(esi));
    EXPECT_TRUE(repainted(edi));
    EXPECT_EQ(value_piece(esi).colour, kAUIPieceColour);
    EXPECT_EQ(value_piece(edi).colour, kAUICurrentColour);
    RunTypedCommand("undo");
    RunTypedCommand("undo");
}

TEST_F(DataWindowsTest, TwoValuedFlagFlipsWithoutPromptAndUndoes) {
    std::unique_ptr<BareWindow> win(OpenRegisters(kRegClassCpu));
    auto *r = static_cast<RegisterWindowData *>(win->w.extra);
    int carry = -1;
    for (int n = 0; n < r->pieces; ++n)
        if (r->pieceTable[n].reg != nullptr && std::strcmp(r->pieceTable[n].reg->name, "c") == 0) carry = n;
    ASSERT_GE(carry, 0);
    uint32_t before = Value("efl");
    win->SetCurrent(carry / r->columns, 2 * (carry % r->columns) + 1);
    AnswerYes();
    win->w.info->menuItem(&win->w, 1301, win->w.current.row, win->w.current.piece);
    EXPECT_EQ(Value("efl"), before ^ 1u);
    RunTypedCommand("undo");
    EXPECT_EQ(Value("efl"), before);
}

TEST_F(DataWindowsTest, MemoryRowsEqualGdbBytes) {
    uint32_t esp = Value("esp");
    std::vector<uint32_t> gdb = GdbBytes(GdbAt({"x/32xb $esp"}));
    ASSERT_EQ(gdb.size(), 32u);
    MemoryWindowData *d = NewMemoryWindowData(CurrentSPAddress(), kMadNoType, 0);
    ASSERT_NE(d, nullptr);
    BareWindow win(MemoryWindowInfo(), d, 3, 1);
    ASSERT_EQ(d->itemsPerRow, 16);
    std::vector<uint32_t> shown;
    for (int row = 0; row < 2; ++row) {
        std::vector<std::string> t = win.Row(row);
        ASSERT_EQ(t.size(), 33u) << "label, 16 bytes and their 16 characters";
        EXPECT_EQ(Parse(t[0]), esp + 16u * row) << t[0];
        for (int i = 1; i <= 16; ++i) shown.push_back(Parse(t[i]));
        for (int i = 0; i < 16; ++i) {
            unsigned char c = static_cast<unsigned char>(gdb[16 * row + i]);
            EXPECT_EQ(t[17 + i], std::string(1, std::isprint(c) ? static_cast<char>(c) : '.'));
        }
    }
    EXPECT_EQ(shown, gdb);
    // No third row: the window holds only its visible rows.
    AUIPiece p;
    EXPECT_FALSE(win.w.info->getLine(&win.w, 2, 0, &p));
    // The current byte's twin (character or hex form) stands out; the title
    // shows the current item's address.
    win.SetCurrent(1, 3);
    EXPECT_EQ(win.Piece(1, 19).colour, kAUICurrentColour);
    EXPECT_EQ(win.Piece(1, 4).colour, kAUIPieceColour);
    std::string title = win.Piece(-1, 0).text;
    EXPECT_EQ(Parse(title.substr(title.find(':') + 1)), esp + 18u) << title;
}

TEST_F(DataWindowsTest, RefreshRepaintsOnlyTheRowThatChanged) {
    MemoryWindowData *d = NewMemoryWindowData(CurrentSPAddress(), kMadNoType, 0);
    BareWindow win(MemoryWindowInfo(), d, 4, 1);
    uint8_t byte = static_cast<uint8_t>(d->data[16] ^ 0xFF);
    AnswerYes();
    // Only what the write announces is pending, as in an update pass.
    ClearPendingUpdateFlags();
    ASSERT_TRUE(RecordMemoryModify(AddrAdd(CurrentSPAddress(), 16), &byte, 1));
    win.w.flags[3] = 0;
    win.w.repaintCount = 0;
    win.w.info->refresh(&win.w);
    EXPECT_EQ(win.w.flags[3] & AUIF4FullRepaint, 0);
    ASSERT_EQ(win.w.repaintCount, 1);
    EXPECT_EQ(win.w.repaint[0].row, 1 + win.w.titleRows);
    EXPECT_EQ(Parse(win.Piece(1, 1).text), byte);
    // Nothing changed: nothing repainted.
    win.w.repaintCount = 0;
    win.w.info->refresh(&win.w);
    EXPECT_EQ(win.w.repaintCount, 0);
    EXPECT_EQ(win.w.flags[3] & AUIF4FullRepaint, 0);
    RunTypedCommand("undo");
}

TEST_F(DataWindowsTest, NarrowWindowHasFewerItemsAndScrollMovesTheStart) {
    MemoryWindowData *d = NewMemoryWindowData(CurrentSPAddress(), kMadNoType, 0);
    BareWindow win(MemoryWindowInfo(), d, 4, 1, 40);
    EXPECT_LT(d->itemsPerRow, 16);
    EXPECT_GE(d->itemsPerRow, 1);
    AUIPiece p;
    ASSERT_TRUE(win.w.info->getLine(&win.w, 0, 2 * d->itemsPerRow, &p));
    EXPECT_LE(p.indent + 1, 40);
    AddressRecord start = d->start;
    EXPECT_EQ(win.w.info->scroll(&win.w, 2), 2);
    EXPECT_EQ(d->start.offset, start.offset + 2u * d->itemsPerRow);
    EXPECT_EQ(win.w.info->scroll(&win.w, 32000), 0);
}

TEST_F(DataWindowsTest, StackWindowNamesStackAndFramePointerRows) {
    AddressRecord sp = CurrentSPAddress();
    MemoryWindowData *d =
        NewMemoryWindowData(sp, MADTypeDefault(kMadTypeInteger, 0, CurrentRegisters(), &sp), kMemoryStack);
    int rows = static_cast<int>((Value("ebp") - Value("esp")) / 4) + 2;
    BareWindow win(StackWindowInfo(), d, rows + 1, 1);
    EXPECT_EQ(d->itemsPerRow, 1);
    EXPECT_EQ(d->itemSize, 4);
    EXPECT_EQ(win.Piece(0, 0).text, std::string("esp"));
    EXPECT_EQ(win.Piece(rows - 2, 0).text, std::string("ebp"));
    // The word at the frame pointer is the caller's frame pointer.
    EXPECT_EQ(Parse(win.Piece(rows - 2, 1).text), Value("*(int*)ebp"));
    // Every refresh goes back to the stack pointer.
    win.w.info->scroll(&win.w, 1);
    EXPECT_NE(d->start.offset, sp.offset);
    win.w.info->refresh(&win.w);
    EXPECT_EQ(d->start.offset, sp.offset);
}

TEST_F(DataWindowsTest, FollowChainNoticesCyclesAndHomeUndoesEveryFollow) {
    // A word on the stack that points at itself: following it comes back
    // to where the chain began.
    uint32_t esp = Value("esp");
    AnswerYes();
    RunTypedCommand(("modify/dword esp, " + Hex(esp)).c_str());
    MemoryWindowData *d = NewMemoryWindowData(CurrentSPAddress(), kMadNoType, 0);
    BareWindow win(MemoryWindowInfo(), d, 3, 1);
    win.SetCurrent(0, 1);
    testing::internal::CaptureStdout();
    MemoryWindowAction(&win.w, kMemMenuNearFollow);
    MemoryWindowAction(&win.w, kMemMenuNearFollow);
    MemoryWindowAction(&win.w, kMemMenuNearFollow);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("NOTICE: Cycle detected while following memory pointers"), std::string::npos) << out;
    EXPECT_EQ(d->start.offset, esp);
    int chain = 0;
    for (MemoryFollowEntry *e = d->followChain; e != nullptr; e = e->next) ++chain;
    EXPECT_EQ(chain, 3);
    // Moved away by hand, then home: the chain is gone and the first
    // item of the home address is current.
    MemoryWindowAction(&win.w, kMemMenuRight);
    EXPECT_EQ(d->start.offset, esp + 1);
    MemoryWindowAction(&win.w, kMemMenuHome);
    EXPECT_EQ(d->followChain, nullptr);
    EXPECT_EQ(d->start.offset, esp);
    RunTypedCommand("undo");
}

TEST_F(DataWindowsTest, CursorFollowLimitsTheViewUntilBackedOut) {
    uint32_t esp = Value("esp");
    MemoryWindowData *d = NewMemoryWindowData(CurrentSPAddress(), kMadNoType, 0);
    BareWindow win(MemoryWindowInfo(), d, 3, 1);
    win.SetCurrent(0, 5);  // the byte at offset 4
    MemoryWindowAction(&win.w, kMemMenuCursorFollow);
    EXPECT_EQ(d->start.offset, esp + 4);
    EXPECT_EQ(d->sizeLimit, 4u);
    // Only the bytes before the followed offset show, and the view stays.
    std::vector<std::string> row = win.Row(0);
    ASSERT_EQ(row.size(), 33u);
    EXPECT_NE(row[4], "");
    EXPECT_EQ(row[5], "");
    EXPECT_EQ(win.w.info->scroll(&win.w, 1), 0);
    // Repeat moves by the same offset; Previous backs out one step at a time.
    MemoryWindowAction(&win.w, kMemMenuRepeat);
    EXPECT_EQ(d->start.offset, esp + 8);
    MemoryWindowAction(&win.w, kMemMenuPrevious);
    EXPECT_EQ(d->start.offset, esp + 4);
    MemoryWindowAction(&win.w, kMemMenuPrevious);
    EXPECT_EQ(d->start.offset, esp);
    EXPECT_EQ(d->sizeLimit, 0u);
    EXPECT_EQ(d->followChain, nullptr);
}

TEST_F(DataWindowsTest, FileViewShowsOffsetsAndNeverScrollsBeforeTheStart) {
    char path[] = "/tmp/file_view_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string bytes;
    for (int i = 0; i < 40; ++i) bytes += static_cast<char>('A' + i % 26);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    std::remove(path);
    MemoryWindowData *d = NewMemoryWindowData(AddressRecord{}, kMadNoType, kMemoryFileView);
    d->file.handle = fd;  // the window closes it
    BareWindow win(FileViewWindowInfo(), d, 3, 1);
    EXPECT_EQ(d->file.size, 40u);
    EXPECT_EQ(win.Row(0).front(), "0:");
    EXPECT_EQ(win.Row(1).front(), "16:");
    EXPECT_EQ(win.Row(1)[17], "Q");
    EXPECT_EQ(win.w.info->scroll(&win.w, -1), 0);
    EXPECT_EQ(d->file.offset, 0u);
    EXPECT_EQ(win.w.info->scroll(&win.w, 2), 2);
    EXPECT_EQ(win.Row(0).front(), "32:");
    // The last row holds what is left of the file, and nothing after it.
    std::vector<std::string> last = win.Row(0);
    ASSERT_EQ(last.size(), 33u);
    EXPECT_EQ(last[8], "4E");
    EXPECT_EQ(last[9], "");
    EXPECT_EQ(last[24], "N");
    EXPECT_EQ(last[25], "");
    EXPECT_TRUE(win.Row(1).empty());
    EXPECT_EQ(win.w.info->scroll(&win.w, -5), -2);
    EXPECT_EQ(d->file.offset, 0u);
}

TEST_F(DataWindowsTest, IoPortsShowTheTrapsRefusal) {
    ASSERT_GT(IoTypeCount(), 0) << "the architecture offers I/O types";
    auto *d = static_cast<IoWindowData *>(std::calloc(1, sizeof(IoWindowData)));
    d->ports = static_cast<IoPortEntry *>(std::calloc(1, sizeof(IoPortEntry)));
    d->ports[0].address.offset = 0x80;
    d->count = 1;
    // Opening reads the first port: this trap has no I/O ports, and says so.
    testing::internal::CaptureStdout();
    BareWindow win(IoPortsWindowInfo(), d, 5, 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR: Cannot read from port"), std::string::npos) << out;
    EXPECT_FALSE(d->ports[0].valid);
    EXPECT_EQ(win.Piece(0, kIoPieceRead).text, std::string("[r]"));
    EXPECT_EQ(win.Piece(0, kIoPieceWrite).text, std::string("[w]"));
    EXPECT_EQ(std::string(win.Piece(0, kIoPieceValue).text).find_first_not_of('?'), std::string::npos);
    EXPECT_GT(std::strlen(win.Piece(0, kIoPieceValue).text), 0u);
    // A value never read or entered is not written.
    testing::internal::CaptureStdout();
    SpawnCall([&] { win.w.info->modify(&win.w, 0, kIoPieceWrite); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // An entered value is written, and the trap's refusal shown.
    d->ports[0].valid = true;
    testing::internal::CaptureStdout();
    SpawnCall([&] { win.w.info->modify(&win.w, 0, kIoPieceWrite); });
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ERROR: Cannot write to port"), std::string::npos) << out;
    // The popup: every entry acts on the current port, and is greyed without
    // one, but for New.
    GUIMenuItem popup[6] = {};
    for (int i = 0; i < 6; ++i) popup[i].id = static_cast<uint16_t>(1901 + i);
    win.w.popup = popup;
    win.w.popupCount = 6;
    win.w.current = AUIPosition{AUINoRow, 0, 0};
    win.w.info->menuItem(&win.w, kAUIPopupOpening, AUINoRow, 0);
    for (const GUIMenuItem &item : popup) EXPECT_EQ((item.style & GUIMenuGreyed) != 0, item.id != 1902) << item.id;
    win.SetCurrent(0, kIoPieceValue);
    for (const GUIMenuItem &item : popup) EXPECT_EQ(item.style & GUIMenuGreyed, 0) << item.id;
    win.w.popup = nullptr;
    win.w.popupCount = 0;
}

// The memory and I/O type tables of the architecture active now: names of
// the types of those classes the architecture names, as its type walk gives
// them.
std::vector<std::string> ArchitectureTypeNames(uint16_t classes) {
    std::vector<std::string> names;
    MADTypeWalk(classes, [](MadTypeHandle type, void *data) -> MadWalkResult {
        char name[64] = "";
        if (MADTypeName(type) == 0 || MachineTypeBytes(type) == 0 || MadTypeMaxTextWidth(type) == 0) return 0;
        DebuggerMadHostTable().string(MADTypeName(type), sizeof name, name);
        static_cast<std::vector<std::string> *>(data)->push_back(name);
        return 0;
    }, &names);
    return names;
}
std::vector<std::string> MemoryTableNames() {
    std::vector<std::string> names;
    for (int i = 0; i < MemoryTypeCount(); ++i) names.push_back(MemoryTypeAt(i)->name);
    return names;
}

// Another architecture becomes active (the trap's answer names it): the
// open windows' refresh rebuilds the type tables from its plug-in and the
// windows take a type of the new table; back on x86, the x86 tables again.
TEST_F(DataWindowsTest, TypeTablesAreRebuiltWhenTheArchitectureChanges) {
    constexpr uint16_t kMemoryClasses = 95;
    MemoryWindowData *d = NewMemoryWindowData(CurrentSPAddress(), kMadNoType, 0);
    BareWindow win(MemoryWindowInfo(), d, 3, 1);
    std::vector<std::string> x86 = MemoryTableNames();
    ASSERT_EQ(x86, ArchitectureTypeNames(kMemoryClasses));
    int word = -1;
    for (int i = 0; i < MemoryTypeCount() && word < 0; ++i)
        if (MemoryTypeAt(i)->itemSize == 4 && MemoryTypeAt(i)->radix == 16) word = i;
    ASSERT_GE(word, 0);
    MemoryWindowAction(&win.w, kMemMenuFirstType + word);
    ASSERT_EQ(d->itemSize, 4);
    auto *io = static_cast<IoWindowData *>(std::calloc(1, sizeof(IoWindowData)));
    BareWindow ports(IoPortsWindowInfo(), io, 5, 0);
    int x86_io = IoTypeCount();
    std::unique_ptr<BareWindow> cpu(OpenRegisters(kRegClassCpu));
    auto *r = static_cast<RegisterWindowData *>(cpu->w.extra);
    ASSERT_EQ(cpu->Row(0).front(), "EAX:");

    MadArchCode x86_code = TrapSystemConfig().arch;
    auto select = [](MadArchCode arch) {
        TrapSystemConfig().arch = arch;
        ClearPendingUpdateFlags();
        ASSERT_EQ(SpawnCall([] { SyncActiveMAD(); }), 0);
        ASSERT_EQ(MADActiveArch(), arch);
        ASSERT_NE(PendingUpdateFlags() & kUpdArchitecture, 0u);
    };
    select(kMadArchAxp);
    ASSERT_NE(MemoryWindowInfo()->updateMask & kUpdArchitecture, 0u);
    SpawnCall([&] { win.w.info->refresh(&win.w); });
    SpawnCall([&] { ports.w.info->refresh(&ports.w); });
    std::vector<std::string> alpha = MemoryTableNames();
    EXPECT_EQ(alpha, ArchitectureTypeNames(kMemoryClasses));
    EXPECT_NE(alpha, x86);
    // The window's type is one of the new table (its bytes), not an index
    // into the old one.
    ASSERT_LT(d->typeIndex, MemoryTypeCount());
    EXPECT_EQ(d->typeIndex, ByteTypeIndex());
    EXPECT_EQ(d->itemSize, MemoryTypeAt(ByteTypeIndex())->itemSize);
    // The register window's set and pieces are the new architecture's.
    SpawnCall([&] { cpu->w.info->refresh(&cpu->w); });
    EXPECT_EQ(r->set, RegSetOfClass(kRegClassCpu));
    EXPECT_NE(cpu->Row(0).front(), "EAX:");

    select(x86_code);
    SpawnCall([&] { win.w.info->refresh(&win.w); });
    EXPECT_EQ(MemoryTableNames(), x86);
    EXPECT_EQ(IoTypeCount(), x86_io);
    SpawnCall([&] { cpu->w.info->refresh(&cpu->w); });
    EXPECT_EQ(cpu->Row(0).front(), "EAX:");
    // Rows as before the change: the bytes at the stack pointer.
    std::vector<std::string> row = win.Row(0);
    ASSERT_EQ(row.size(), 33u);
    uint8_t bytes[16];
    ASSERT_EQ(ReadProgramMemory(CurrentSPAddress(), bytes, 16), 16u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Parse(row[1 + i]), bytes[i]) << i;
    ClearPendingUpdateFlags();
}

// The Data menu's FPU, MMX and XMM items (806-808) are offered exactly when
// the active architecture has a register set of that class: Alpha and MIPS
// have floating-point registers but neither MMX nor XMM.
TEST_F(DataWindowsTest, RegisterMenuItemsFollowTheArchitecture) {
    struct Case {
        MadArchCode arch;
        bool fpu, mmx, xmm;
    };
    MadArchCode x86 = TrapSystemConfig().arch;
    const Case cases[] = {{x86, true, true, true},
                          {kMadArchAxp, true, false, false},
                          {kMadArchMips, true, false, false},
                          {x86, true, true, true}};
    for (const Case &c : cases) {
        TrapSystemConfig().arch = c.arch;
        ASSERT_EQ(SpawnCall([] { SyncActiveMAD(); }), 0);
        ASSERT_EQ(MADActiveArch(), c.arch);
        EXPECT_EQ(RegisterMenuItemOffered(806), c.fpu) << c.arch;
        EXPECT_EQ(RegisterMenuItemOffered(807), c.mmx) << c.arch;
        EXPECT_EQ(RegisterMenuItemOffered(808), c.xmm) << c.arch;
    }
    // Items outside the three are never greyed by the architecture.
    EXPECT_TRUE(RegisterMenuItemOffered(805));
    ClearPendingUpdateFlags();
}

}  // namespace
