// The trap through its entry table and request bytes, as the debugger and
// the servers drive it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <algorithm>
#include <functional>
#include <random>

#include "dig/trap/trap_records.h"
#include "dig/trap/trap_services.h"
#include "platform/trelm/errors.h"
#include "platform/trelm/processor.h"
#include "platform/trelm/trap_session.h"
#include "platform/trelm/tests/oracle.h"

using namespace trelm;
using namespace trelm_test;
using trap::TrapRequestCode;

namespace {

// Lets a record write itself into an oversized buffer and then trims the buffer to the writer's
// position, so the request is exactly as long as the fields written. An encoded record has to fit
// in the 5000 bytes.
template <typename Record>
std::vector<uint8_t> Encode(const Record &rec) {
    std::vector<uint8_t> buf(5000);
    bytes::ByteWriter w(buf.data(), buf.size());
    rec.write(w);
    buf.resize(w.pos());
    return buf;
}

// Builds a threads-service request: the service head, then one 32-bit word. The length is fixed at
// ten bytes and not trimmed as in Encode, so it suits only sub-requests whose sole field is such a
// word.
std::vector<uint8_t> ServiceRequest(uint32_t id, trap::ThreadsSub sub, uint32_t word) {
    std::vector<uint8_t> b(10);
    bytes::ByteWriter w(b.data(), b.size());
    trap::writeServiceHead(w, id, static_cast<uint8_t>(sub));
    w.u32(word);
    return b;
}

// Gives each test a fresh session and drives it with encoded request bytes. Load, Run and
// FindService build on Send and decode its reply; tests go to the inferior directly only to
// compare its state with what the replies claim.
class SessionTest : public ::testing::Test {
protected:
    SessionTest() : session(Settings()) {}
    static TrapSettings Settings() { return {}; }
    void TearDown() override {
        // Kill has to come before the check, because many tests end with the program still stopped
        // and it would be counted as stray. gtest runs TearDown even when an ASSERT has left the
        // test body early.
        session.inferior().Kill();
        EXPECT_TRUE(StrayProcesses().empty());
    }
    // Trims the reply to the count Request returns, so size() tells how much was answered and an
    // empty vector means no reply.
    std::vector<uint8_t> Send(const std::vector<uint8_t> &req, size_t reply_room = 4096) {
        std::vector<uint8_t> reply(reply_room);
        uint16_t n = session.Request(req.data(), req.size(), reply.data(), reply.size());
        reply.resize(n);
        return reply;
    }
    trap::LoadProgramReply Load(const std::string &name, const std::string &args = "") {
        trap::LoadProgramRequest q;
        q.name = name;
        q.arguments = args;
        std::vector<uint8_t> reply = Send(Encode(q));
        // A function that returns a value cannot use ASSERT, so a wrong size is recorded as a
        // failure and decoding still goes on.
        EXPECT_EQ(reply.size(), trap::kLoadProgramReplySize);
        bytes::ByteReader r(reply.data(), reply.size());
        trap::LoadProgramReply a;
        a.read(r);
        return a;
    }
    // Resumes the program with a request that is nothing but its code, such as go or step, and
    // returns the decoded stop report. On return the program has stopped again or ended.
    trap::GoReply Run(TrapRequestCode code) {
        std::vector<uint8_t> reply = Send(Encode(trap::CodeOnlyRequest{code}));
        EXPECT_EQ(reply.size(), trap::kGoReplySize);
        bytes::ByteReader r(reply.data(), reply.size());
        trap::GoReply g;
        g.read(r);
        return g;
    }
    // Folds an error reply into 0, so callers can treat 0 as "no such service" and any other value
    // as an id to put in service requests.
    uint32_t FindService(const char *name) {
        std::vector<uint8_t> reply = Send(Encode(trap::FindServiceRequest{name}));
        bytes::ByteReader r(reply.data(), reply.size());
        trap::FindServiceReply a;
        a.read(r);
        return a.error == 0 ? a.serviceId : 0;
    }
    TrapSession session;
};

// Goes through the built shared library and its exported symbols instead of the TrapSession class,
// so it also covers the export names and the calling interface.
TEST(TrapLibrary, EntryTableVersionAndConnect) {
    std::string lib = BuildDir() + "/binw/trelm.so";
    // RTLD_NOW makes an unresolved symbol fail here, where dlerror can explain it, and not at a
    // later call. RTLD_LOCAL keeps the library's symbols from being used to resolve those of
    // libraries loaded afterwards.
    void *h = ::dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << ::dlerror();
    for (const trap::TrapEntryName &e : trap::kTrapEntryNames) EXPECT_NE(::dlsym(h, e.symbol), nullptr) << e.symbol;
    auto init = reinterpret_cast<TrapInitEntryFn>(::dlsym(h, "TrapOrdinal2"));
    auto fini = reinterpret_cast<TrapFiniEntryFn>(::dlsym(h, "TrapOrdinal3"));
    auto request = reinterpret_cast<TrapRequestEntryFn>(::dlsym(h, "TrapOrdinal4"));
    char error[256] = "x";
    TrapVersion v = init("nonsense", error, 0);
    EXPECT_STREQ(error, "Unknown trap parameter 'nonsense'");
    v = init("allowcommands", error, 0);
    // The buffer still held the message of the refused parameter, so an empty string here shows
    // that a successful init clears it.
    EXPECT_EQ(error[0], 0);
    EXPECT_EQ(v.major, 17);
    EXPECT_EQ(v.minor, 1);
    EXPECT_EQ(v.remote, 0);
    // Connect, with the reply scattered over two pieces as the debugger asks.
    uint8_t req[4] = {0, 17, 1, 0};
    // The reply is three bytes, a 16-bit message size and an empty string's NUL. The first piece
    // takes two of them and the third must land at the start of the second piece.
    uint8_t size[2], text[256];
    TrapMessagePiece in{req, 4};
    TrapMessagePiece out[2] = {{size, 2}, {text, 256}};
    EXPECT_EQ(request(1, &in, 2, out), 3);
    EXPECT_EQ(bytes::get16(size), kMaxMessage);
    EXPECT_EQ(text[0], 0);
    // Must come before dlclose, since the three function pointers point into the library.
    fini();
    ::dlclose(h);
}

TEST_F(SessionTest, LoadBreakGoAndReadThroughRequestBytes) {
    std::string prog = M32("trelm_loop");
    uint32_t main_addr = NmValue(prog, "main");
    std::vector<Insn> insns = ObjdumpFunction(prog, "main");
    std::vector<uint8_t> code;
    // Joined in listing order, the instruction bytes form the image of main that memory reads are
    // compared with.
    for (const Insn &i : insns) code.insert(code.end(), i.bytes.begin(), i.bytes.end());

    trap::LoadProgramReply load = Load(prog, "x y");
    ASSERT_EQ(load.error, 0u);
    EXPECT_EQ(load.module, kProgramModule);
    EXPECT_EQ(load.flags, trap::kLoadFlatAddressSpace | trap::kLoadMenuItem);
    EXPECT_EQ(static_cast<pid_t>(load.taskId), session.inferior().pid());

    std::vector<uint8_t> prev = Send(Encode(trap::AddressRequest{TrapRequestCode::TrapReqSetBreak, {main_addr, 0x23}}));
    ASSERT_EQ(prev.size(), 4u);
    // The reply to setting a break is the four bytes that stood at the address. They are kept
    // because clearing the break hands them back.
    EXPECT_EQ(0, std::memcmp(prev.data(), code.data(), 4));
    trap::GoReply g = Run(TrapRequestCode::TrapReqGo);
    EXPECT_TRUE(g.conditions & trap::kCondBreak);
    // The stop has to be reported at the break address itself, not at the byte after it.
    EXPECT_EQ(g.program.offset, main_addr);
    EXPECT_EQ(g.program.segment, 0x23);
    // The break is cleared before main is read, so that the comparison below sees the program's
    // own bytes. The request carries no answer, hence the size of 0.
    EXPECT_EQ(Send(Encode(trap::ClearBreakRequest{{main_addr, 0x23}, bytes::get32(prev.data())})).size(), 0u);

    std::vector<uint8_t> mem =
        Send(Encode(trap::MemoryRequest{TrapRequestCode::TrapReqReadMem, {main_addr, 0x23}, static_cast<uint16_t>(code.size())}));
    EXPECT_EQ(mem, code);
    std::vector<uint8_t> regs = Send(Encode(trap::CodeOnlyRequest{TrapRequestCode::TrapReqReadRegisters}));
    ASSERT_EQ(regs.size(), 304u);
    // In the register block the stack pointer is at offset 28 and eip at offset 32. Both must
    // agree with the stop report of the go request.
    EXPECT_EQ(bytes::get32(regs.data() + 32), main_addr);
    EXPECT_EQ(bytes::get32(regs.data() + 28), g.stack.offset);

    // Map a link-time address of the program's first (text) segment.
    std::vector<uint8_t> map = Send(Encode(trap::MapAddrRequest{{main_addr, 0}, kProgramModule}));
    ASSERT_EQ(map.size(), trap::kMapAddrReplySize);
    bytes::ByteReader mr(map.data(), map.size());
    trap::MapAddrReply m;
    m.read(mr);
    // The address comes back unchanged because the program runs where it was linked; the reply
    // adds the segment and a range that has to contain the address.
    EXPECT_EQ(m.address.offset, main_addr);
    EXPECT_EQ(m.address.segment, 0x23);
    EXPECT_LE(m.low, main_addr);
    EXPECT_GE(m.high, main_addr);

    g = Run(TrapRequestCode::TrapReqStep);
    EXPECT_EQ(g.conditions & trap::kCondTrace, trap::kCondTrace);
    // Expecting the second listed instruction relies on the first one of main not being a branch.
    EXPECT_EQ(g.program.offset, insns[1].addr);

    // The task id from the load reply names the program to kill. Four zero bytes mean success, and
    // the session then holds no program.
    std::vector<uint8_t> kill = Send(Encode(trap::WordRequest{TrapRequestCode::TrapReqKillProgram, load.taskId}));
    EXPECT_EQ(kill, std::vector<uint8_t>(4, 0));
    EXPECT_FALSE(session.inferior().loaded());
}

// No program is loaded here: these requests have to be answered from the machine and fixed values
// alone.
TEST_F(SessionTest, FixedAnswersOfAFlatLinuxMachine) {
    std::vector<uint8_t> cfg = Send(Encode(trap::CodeOnlyRequest{TrapRequestCode::TrapReqSystemConfig}));
    ASSERT_EQ(cfg.size(), trap::kSystemConfigSize);
    bytes::ByteReader cr(cfg.data(), cfg.size());
    trap::SystemConfig c;
    c.read(cr);
    EXPECT_EQ(c.arch, trap::kArchX86);
    // The processor as the kernel describes it: its family (6 stands for
    // every later one) and the features the register windows depend on.
    std::ifstream info("/proc/cpuinfo");
    std::string line, flags;
    int family = -1;
    // Stops as soon as both lines have been seen, so the values come from the first processor
    // listed.
    while (std::getline(info, line) && (family < 0 || flags.empty())) {
        if (line.rfind("cpu family", 0) == 0) family = std::atoi(line.c_str() + line.find(':') + 1);
        if (line.rfind("flags", 0) == 0) flags = line.substr(line.find(':') + 1) + " ";
    }
    ASSERT_GE(family, 0);
    // The spaces on both sides force a whole-word match: " sse " is not found in " sse2 ". The
    // space added at the end of flags lets the last word match too.
    auto has = [&](const char *flag) { return flags.find(std::string(" ") + flag + " ") != std::string::npos; };
    // The low four bits hold the family, capped at 6, so family 15 is expected as 6. Bits 0x10 and
    // 0x20 above them stand for MMX and SSE.
    EXPECT_EQ(c.cpu & 0x0F, family > 6 ? 6 : family);
    EXPECT_EQ((c.cpu & 0x10) != 0, has("mmx")) << flags;
    EXPECT_EQ((c.cpu & 0x20) != 0, has("sse")) << flags;
    // The FPU value repeats the capped family, or is 0 when the processor reports no FPU.
    EXPECT_EQ(c.fpu, has("fpu") ? (c.cpu & 0x0F) : 0);
    // What the processor says decides, not a fixed model: a 486 without
    // cpuid's MMX or FPU bits is reported as such.
    trelm::ProcessorBytes old486 = trelm::ProcessorFromCpuid(0x0400, 0);
    // Bits 8 to 11 of the signature are the family: 0x0400 gives 4. With no feature bits set,
    // neither the MMX bit nor an FPU appears.
    EXPECT_EQ(old486.cpu, 4);
    EXPECT_EQ(old486.fpu, 0);
    trelm::ProcessorBytes later = trelm::ProcessorFromCpuid(0x0F00, 1u | 1u << 23);
    // 0x0F00 is family 15 and is capped to 6. Feature bit 23 is MMX and adds 0x10, giving 0x16;
    // feature bit 0 is the FPU and makes fpu 6.
    EXPECT_EQ(later.cpu, 6 | 0x10);
    EXPECT_EQ(later.fpu, 6);

    std::vector<uint8_t> md = Send(Encode(trap::MachineDataRequest{0, {0x8049000, 0x23}, {}}));
    EXPECT_EQ(md, (std::vector<uint8_t>{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));  // a 32-bit segment everywhere
    EXPECT_EQ(Send(Encode(trap::ShortRequest{TrapRequestCode::TrapReqNextAlias, 0})), std::vector<uint8_t>(4, 0));
    EXPECT_TRUE(Send(Encode(trap::ReadPortRequest{0x60, 1})).empty());
    EXPECT_EQ(FindService("NoSuchService"), 0u);
    EXPECT_EQ(FindService(trap::kServiceOverlays), 0u);
}

// The older requests must return slices of the full block: the base registers from offset 0, the
// FPU state from offset 64. The program stays stopped between the three reads, so the bytes can be
// compared directly.
TEST_F(SessionTest, OlderRegisterRequestsCoverTheBlock) {
    ASSERT_EQ(Load(M32("trelm_loop")).error, 0u);
    std::vector<uint8_t> full = Send(Encode(trap::CodeOnlyRequest{TrapRequestCode::TrapReqReadRegisters}));
    std::vector<uint8_t> base = Send(Encode(trap::CodeOnlyRequest{TrapRequestCode::TrapReqOldReadBaseRegs}));
    std::vector<uint8_t> fpu = Send(Encode(trap::CodeOnlyRequest{TrapRequestCode::TrapReqOldReadFpuRegs}));
    ASSERT_EQ(base.size(), trap::kOldBaseRegsSize);
    ASSERT_EQ(fpu.size(), trap::kOldFpuRegsSize);
    EXPECT_TRUE(std::equal(base.begin(), base.end(), full.begin()));
    EXPECT_TRUE(std::equal(fpu.begin(), fpu.end(), full.begin() + 64));
    // The checksum is the byte sum of what ReadMem gives.
    uint32_t eip = bytes::get32(full.data() + 32);
    // The current eip is used because code is certain to be mapped there.
    std::vector<uint8_t> mem = Send(Encode(trap::MemoryRequest{TrapRequestCode::TrapReqReadMem, {eip, 0x23}, 100}));
    uint32_t sum = 0;
    // The sum is kept in 32 bits: bytes 1, 2 and 255 give 258, not 2. A hundred bytes reach 25500
    // at most, so it cannot overflow.
    for (uint8_t b : mem) sum += b;
    std::vector<uint8_t> ck = Send(Encode(trap::MemoryRequest{TrapRequestCode::TrapReqChecksumMem, {eip, 0x23}, 100}));
    ASSERT_EQ(ck.size(), 4u);
    EXPECT_EQ(bytes::get32(ck.data()), sum);
}

// Each name must fail with its own error code, and that code, sent back in an error-text request,
// must yield a text that tells the reason.
TEST_F(SessionTest, RefusedProgramsNameTheirReason) {
    // A file that exists and can be read but is C source, which separates "not an ELF" from "not
    // found".
    std::string src = std::string(TRELM_TEST_PROGRAMS) + "/trelm_loop.c";
    const struct {
        std::string name;
        uint32_t error;
        const char *text_part;
    } cases[] = {
        {"/no/such/program", kErrFileNotFound, "not found"},
        {"/bin/true", kErr64Bit, "64-bit"},
        {src, kErrNotElf, "not an ELF"},
        {"no-such-program-anywhere", kErrFileNotFound, "not found"},
    };
    for (const auto &c : cases) {
        trap::LoadProgramReply a = Load(c.name);
        EXPECT_EQ(a.error, c.error) << c.name;
        std::vector<uint8_t> text = Send(Encode(trap::WordRequest{TrapRequestCode::TrapReqErrorText, a.error}));
        ASSERT_FALSE(text.empty());
        // The next check builds a string from a bare pointer and so depends on this closing NUL.
        EXPECT_EQ(text.back(), 0);
        EXPECT_NE(std::string(reinterpret_cast<char *>(text.data())).find(c.text_part), std::string::npos) << c.name;
    }
    // The empty command text leaves the trap without a program.
    EXPECT_EQ(Load("").error, 0u);
    // Error 0 alone does not prove that a program is present, as this load shows.
    EXPECT_FALSE(session.inferior().loaded());
}

// Two ways to end are tried in one session, and the second program is loaded without an explicit
// kill after the first has terminated.
TEST_F(SessionTest, ProgramsThatDieOrForkEndCleanly) {
    ASSERT_EQ(Load(M32("trelm_crash")).error, 0u);
    trap::GoReply g = Run(TrapRequestCode::TrapReqGo);
    // The first go stops at the fault with the program still there, so the signal can be asked
    // for; only the second go lets the signal end it.
    ASSERT_TRUE(g.conditions & trap::kCondException);
    std::vector<uint8_t> msg = Send(Encode(trap::CodeOnlyRequest{TrapRequestCode::TrapReqMessageText}));
    ASSERT_GE(msg.size(), 2u);
    // Byte 0 of the reply holds flags; the text starts at byte 1.
    EXPECT_NE(std::string(reinterpret_cast<char *>(msg.data() + 1)).find("SIGSEGV"), std::string::npos);
    EXPECT_TRUE(Run(TrapRequestCode::TrapReqGo).conditions & trap::kCondTerminate);

    ASSERT_EQ(Load(M32("trelm_fork")).error, 0u);
    EXPECT_TRUE(Run(TrapRequestCode::TrapReqGo).conditions & trap::kCondTerminate);
    // The program returns 0 only if its child exited with 7, so this also shows that the child ran
    // to its end undisturbed.
    EXPECT_EQ(session.inferior().exit_status(), 0);
}

TEST_F(SessionTest, MessageMarkerTextArrivesThroughMessageText) {
    ASSERT_EQ(Load(M32("trelm_message")).error, 0u);
    trap::GoReply g = Run(TrapRequestCode::TrapReqGo);
    // Both bits are masked and only the message bit may remain: a marker stop must not look like
    // an ordinary break as well.
    ASSERT_EQ(g.conditions & (trap::kCondMessage | trap::kCondBreak), trap::kCondMessage);
    std::vector<uint8_t> msg = Send(Encode(trap::CodeOnlyRequest{TrapRequestCode::TrapReqMessageText}));
    ASSERT_GE(msg.size(), 2u);
    // A clear bit means that the whole text fitted into this one reply.
    EXPECT_EQ(msg[0] & trap::kMessageMoreText, 0);
    EXPECT_STREQ(reinterpret_cast<char *>(msg.data() + 1), "!MESSAGE hello from the program");
    // One flag byte, the 31 characters and the closing NUL make 33 bytes.
    EXPECT_EQ(msg.size(), 2 + std::strlen("!MESSAGE hello from the program"));
}

TEST_F(SessionTest, ThreadsServiceListsCurrentThreadFirst) {
    std::string prog = M32("trelm_threads");
    ASSERT_EQ(Load(prog).error, 0u);
    uint32_t threads = FindService(trap::kServiceThreads);
    ASSERT_NE(threads, 0u);
    EXPECT_EQ(FindService(trap::kServiceOverlays), 0u);  // no overlays here
    uint32_t where = NmValue(prog, "shared_value");
    // Watches the four bytes of the int that the worker alone writes. The reply is an error word
    // followed by a word whose flag tells that hardware does the watching.
    std::vector<uint8_t> watch = Send(Encode(trap::WatchRequest{TrapRequestCode::TrapReqSetWatch, {where, 0x2B}, 4}));
    ASSERT_EQ(watch.size(), 8u);
    EXPECT_EQ(bytes::get32(watch.data()), 0u);
    EXPECT_TRUE(bytes::get32(watch.data() + 4) & trap::kWatchInHardware);
    trap::GoReply g = Run(TrapRequestCode::TrapReqGo);
    // The worker's store of 42 causes this stop, which makes the worker the current thread for the
    // checks below.
    ASSERT_TRUE(g.conditions & trap::kCondWatch) << std::hex << g.conditions;

    std::vector<uint32_t> ids;
    // Walks the list by sending back the last id received: 0 asks for the first thread, and a 0 in
    // the reply ends the walk.
    for (uint32_t id = 0;;) {
        std::vector<uint8_t> reply = Send(ServiceRequest(threads, trap::ThreadsSub::Next, id));
        ASSERT_EQ(reply.size(), 5u);
        id = bytes::get32(reply.data());
        if (id == 0) break;
        ids.push_back(id);
    }
    // Two and not three, because the sleeper may already have finished. The main thread is sure to
    // be there, as it waits to join the worker.
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids[0], static_cast<uint32_t>(session.inferior().current_thread()));
    // On Linux the main thread's id equals the process id, so a different id means another thread.
    EXPECT_NE(ids[0], static_cast<uint32_t>(session.inferior().pid()));  // the worker wrote it
    // Make the main thread current, then ask.
    std::vector<uint8_t> set = Send(ServiceRequest(threads, trap::ThreadsSub::Set, session.inferior().pid()));
    ASSERT_EQ(set.size(), 8u);
    EXPECT_EQ(bytes::get32(set.data()), 0u);
    // The second word is the thread just chosen. The worker was current until now, so a reply
    // naming the previous thread would fail here.
    EXPECT_EQ(bytes::get32(set.data() + 4), static_cast<uint32_t>(session.inferior().pid()));
    // An id far above what Linux hands out, so no live thread can have it; the request must report
    // an error.
    set = Send(ServiceRequest(threads, trap::ThreadsSub::Set, 0x7FFFFFF0));
    EXPECT_NE(bytes::get32(set.data()), 0u);
    // Asks by id for the worker, which is no longer the current thread.
    std::vector<uint8_t> text = Send(ServiceRequest(threads, trap::ThreadsSub::ExtraText, ids[0]));
    EXPECT_STREQ(reinterpret_cast<char *>(text.data()), "trelm_threads");
}

// The first function gives offsets into the command text, the second the argument strings
// themselves.
TEST(TrapText, SplitCommandAndArguments) {
    const struct {
        const char *text;
        uint16_t name_end, params;
    } split[] = {
        {"prog a b", 4, 5}, {"\"my prog\" x", 9, 10}, {"prog", 4, 4}, {"", 0, 0}, {"p \t args", 1, 4},
    };
    for (const auto &c : split) {
        // The first offset is one past the name, quotes included, and the second is where the
        // arguments start. In `"my prog" x` the quoted name fills 0 to 8, giving 9 and 10; in the
        // last case the blanks at 1 to 3 are skipped, giving 1 and 4. Without arguments both equal
        // the length.
        uint16_t e = 0, p = 0;
        SplitCommandText(c.text, e, p);
        EXPECT_EQ(e, c.name_end) << c.text;
        EXPECT_EQ(p, c.params) << c.text;
    }
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitArguments("a  b\tc"), (V{"a", "b", "c"}));
    EXPECT_EQ(SplitArguments("\"a b\" c"), (V{"a b", "c"}));
    EXPECT_EQ(SplitArguments("say \\\"hi\\\""), (V{"say", "\"hi\""}));
    // Quotes inside a word only join its parts, while a pair standing alone makes an empty
    // argument.
    EXPECT_EQ(SplitArguments("x\"\"y \"\""), (V{"xy", ""}));
    EXPECT_EQ(SplitArguments("   "), V{});
    // Within single quotes a double quote is plain text. The star and $HOME come through as
    // written: there is no file matching or variable expansion.
    EXPECT_EQ(SplitArguments("'a \"b' '' 'it'\\''s' * $HOME"), (V{"a \"b", "", "it's", "*", "$HOME"}));
    // Between double quotes a doubled backslash becomes one, but a backslash before n is kept.
    // Outside quotes a backslash holds the blank in "c d". An unclosed quote runs to the end of
    // the text.
    EXPECT_EQ(SplitArguments("\"a\\\\b\\n\" c\\ d 'x"), (V{"a\\b\\n", "c d", "x"}));
}

// The callback writes the fields after the service head, since they differ from one sub-request to
// the next. As in Encode, the buffer is trimmed to what was written, here at most 600 bytes.
std::vector<uint8_t> FilesRequest(uint32_t id, trap::FilesSub sub, const std::function<void(bytes::ByteWriter &)> &fields) {
    std::vector<uint8_t> b(600);
    bytes::ByteWriter w(b.data(), b.size());
    trap::writeServiceHead(w, id, static_cast<uint8_t>(sub));
    fields(w);
    b.resize(w.pos());
    return b;
}

TEST_F(SessionTest, FilesServiceRoundTripAndRefusesCommands) {
    uint32_t files = FindService(trap::kServiceFiles);
    ASSERT_NE(files, 0u);
    // The process id in the name keeps test runs at the same time from sharing the file.
    std::string path = "/tmp/trelm_files_" + std::to_string(::getpid());
    std::vector<uint8_t> r = Send(FilesRequest(files, trap::FilesSub::Open, [&](bytes::ByteWriter &w) {
        trap::FileOpenFields{trap::kFileModeRead | trap::kFileModeWrite | trap::kFileModeCreate, path}.write(w);
    }));
    ASSERT_EQ(r.size(), 8u);
    ASSERT_EQ(bytes::get32(r.data()), 0u);
    // The open reply is an error word and then the handle that the later file requests must carry.
    uint32_t h = bytes::get32(r.data() + 4);
    const uint8_t data[] = {'h', 'e', 'l', 'l', 'o'};
    r = Send(FilesRequest(files, trap::FilesSub::Write, [&](bytes::ByteWriter &w) { w.u32(h), w.bytes(data, 5); }));
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(bytes::get16(r.data() + 4), 5);
    r = Send(FilesRequest(files, trap::FilesSub::Seek, [&](bytes::ByteWriter &w) { trap::FileSeekFields{h, 0, 1}.write(w); }));
    // The write left the position at 5, so a result of 1 shows that the offset counts from the
    // start of the file; counted from the current position it would be 6.
    EXPECT_EQ(bytes::get32(r.data() + 4), 1u);
    r = Send(FilesRequest(files, trap::FilesSub::Read, [&](bytes::ByteWriter &w) { trap::FileReadFields{h, 100}.write(w); }));
    ASSERT_EQ(r.size(), 4u + 4u);  // short read: four bytes were left
    EXPECT_EQ(std::string(r.begin() + 4, r.end()), "ello");
    r = Send(FilesRequest(files, trap::FilesSub::Close, [&](bytes::ByteWriter &w) { w.u32(h); }));
    EXPECT_EQ(bytes::get32(r.data()), 0u);

    // Handles the service did not open are refused: standard input stays open.
    r = Send(FilesRequest(files, trap::FilesSub::Close, [&](bytes::ByteWriter &w) { w.u32(0); }));
    EXPECT_EQ(bytes::get32(r.data()), kErrBadHandle);
    // Holds only if the test itself was started with standard input open.
    EXPECT_NE(::fcntl(0, F_GETFD), -1);

    std::string made = path + ".cmd";
    r = Send(FilesRequest(files, trap::FilesSub::RunCommand, [&](bytes::ByteWriter &w) {
        trap::RunCommandFields{0, "touch " + made}.write(w);
    }));
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(bytes::get32(r.data()), kErrCommandsRefused);
    // The error code could be right and the command still have run; the absence of the file shows
    // that it did not.
    EXPECT_NE(::access(made.c_str(), F_OK), 0);

    // The same command goes to a second session whose settings permit it. It reuses the service id
    // found through the fixture's session, so the id has to be the same in every session.
    TrapSession allowing(TrapSettings{true});
    std::vector<uint8_t> req = FilesRequest(files, trap::FilesSub::RunCommand, [&](bytes::ByteWriter &w) {
        trap::RunCommandFields{0, "touch " + made}.write(w);
    });
    uint8_t reply[8];
    ASSERT_EQ(allowing.Request(req.data(), req.size(), reply, sizeof reply), 4);
    EXPECT_EQ(bytes::get32(reply), 0u);
    EXPECT_EQ(::access(made.c_str(), F_OK), 0);

    r = Send(FilesRequest(files, trap::FilesSub::Erase, [&](bytes::ByteWriter &w) { w.cstr(path); }));
    EXPECT_EQ(bytes::get32(r.data()), 0u);
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
    ::unlink(made.c_str());
}

TEST_F(SessionTest, EnvironmentServiceFeedsTheNextProgram) {
    uint32_t env = FindService(trap::kServiceEnvironment);
    ASSERT_NE(env, 0u);
    // Sends an environment-service request with the given sub-code, 1 to set a variable and 0 to
    // get one, and the fields the callback writes after the head.
    auto request = [&](uint8_t sub, const std::function<void(bytes::ByteWriter &)> &f) {
        std::vector<uint8_t> b(300);
        bytes::ByteWriter w(b.data(), b.size());
        trap::writeServiceHead(w, env, sub);
        f(w);
        b.resize(w.pos());
        return Send(b);
    };
    std::vector<uint8_t> r = request(1, [](bytes::ByteWriter &w) { trap::SetEnvFields{"TRELM_X", "value"}.write(w); });
    EXPECT_EQ(bytes::get32(r.data()), 0u);
    r = request(0, [](bytes::ByteWriter &w) { trap::GetEnvFields{4, "TRELM_X"}.write(w); });
    ASSERT_EQ(r.size(), 8u);  // cut to the buffer size: three characters and the NUL
    EXPECT_STREQ(reinterpret_cast<char *>(r.data() + 4), "val");
    r = request(0, [](bytes::ByteWriter &w) { trap::GetEnvFields{100, "TRELM_NOT_SET"}.write(w); });
    // A variable that is not set must give an error, not an empty value.
    EXPECT_NE(bytes::get32(r.data()), 0u);
}

// Truncated and random requests of every code get a bounded reply or none,
// never a crash, a hang or a stray process.
TEST_F(SessionTest, MalformedRequestsAreHarmless) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    // Deliberately small: the full register block alone is 304 bytes, so replies have to respect
    // the room they are given.
    std::vector<uint8_t> reply(64);
    for (int code = 0; code < 40; ++code) {
        if (code == static_cast<int>(TrapRequestCode::TrapReqGo) || code == static_cast<int>(TrapRequestCode::TrapReqStep))
            continue;  // without a program these report the end; covered elsewhere
        // Lengths from 1 to 23 cut requests off in the middle of their fields as well as leaving
        // some with bytes to spare.
        for (size_t len = 1; len < 24; ++len) {
            std::vector<uint8_t> req(len);
            for (uint8_t &b : req) b = static_cast<uint8_t>(rng());
            // Set after the random fill, so that each code is really reached with junk behind it.
            req[0] = static_cast<uint8_t>(code);
            if (code == static_cast<int>(TrapRequestCode::TrapReqLoadProgram) && len > 2) req[2] = '/';  // no PATH search of junk
            // Redirection and the services create, erase and run files by
            // design: keep junk away from them (their parsing is shared).
            if (code == static_cast<int>(TrapRequestCode::TrapReqRedirectInput) ||
                code == static_cast<int>(TrapRequestCode::TrapReqRedirectOutput))
                req.resize(1);
            // Byte 4 is part of the service id that follows the code byte; shorter requests do not
            // reach that far.
            if (code == static_cast<int>(TrapRequestCode::TrapReqCallService) && len > 4) req[4] = 0xEE;  // no such service
            uint16_t n = session.Request(req.data(), req.size(), reply.data(), reply.size());
            EXPECT_LE(n, reply.size());
        }
    }
    // After all the junk no program may be loaded, and go must then report termination and no
    // other condition.
    EXPECT_EQ(Run(TrapRequestCode::TrapReqGo).conditions, trap::kCondTerminate);
}

TEST(TrapTool, DrivesTheTrapLibrary) {
    std::string prog = M32("trelm_loop");
    uint32_t add = NmValue(prog, "add");
    char script[512];
    // The order matters: the break is cleared before readmem so that the original byte is shown,
    // and the step and the last go need the program still alive at add.
    std::snprintf(script, sizeof script, "load %s;break %x;go;clear %x;regs;readmem %x 1;threads;libs;step;go;kill",
                  prog.c_str(), add, add, add);
    // The tool is given the same build directory through KELMOR. The single quotes keep the shell
    // from splitting the script at its semicolons.
    std::string out = ShellOutput("KELMOR=" + BuildDir() + " " + BuildDir() + "/binw/trelmtool -c '" + script + "'");
    char expect[64];
    // Addresses are padded to eight digits, so 0x8049196 is looked for as 08049196.
    std::snprintf(expect, sizeof expect, "stop eip=%08x", add);
    EXPECT_NE(out.find(expect), std::string::npos) << out;
    EXPECT_NE(out.find(" break\n"), std::string::npos) << out;
    std::snprintf(expect, sizeof expect, "eip    %08x", add);
    EXPECT_NE(out.find(expect), std::string::npos) << out;
    std::vector<Insn> insns = ObjdumpFunction(prog, "add");
    // Should objdump have listed nothing, at() throws and the test fails instead of reading past
    // the end.
    std::snprintf(expect, sizeof expect, "%08x: %02x\n", add, insns.at(0).bytes.at(0));
    EXPECT_NE(out.find(expect), std::string::npos) << out;
    // By the time add is reached main is running, so the C library must already be in the list.
    EXPECT_NE(out.find("libc.so"), std::string::npos) << out;
    EXPECT_NE(out.find("trace"), std::string::npos) << out;
    EXPECT_NE(out.find("terminated"), std::string::npos) << out;
    EXPECT_TRUE(StrayProcesses().empty());
}

}  // namespace
