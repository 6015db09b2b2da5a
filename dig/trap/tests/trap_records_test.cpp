// Golden bytes of every request record, and replies parsed from golden bytes,
// so that the debugger, the trap libraries and the servers agree byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dig/trap/trap_entries.h"
#include "dig/trap/trap_records.h"
#include "dig/trap/trap_services.h"

using namespace trap;
using Code = TrapRequestCode;

namespace {

std::string hex(const uint8_t *p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

std::vector<uint8_t> unhex(const std::string &s) {
    std::vector<uint8_t> v;
    for (size_t i = 0; i + 1 < s.size() + 1; i += 3) v.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
    return v;
}

template <class R>
std::string written(const R &record) {
    uint8_t buf[128];
    bytes::ByteWriter w(buf, sizeof buf);
    record.write(w);
    EXPECT_TRUE(w.ok());
    return hex(buf, w.pos());
}

const uint8_t kData[] = {0xde, 0xad, 0xbe};
const TargetAddress kAddr{0x12345678, 0x001b};

}  // namespace

TEST(TrapRecords, RequestBytesForEveryCode) {
    struct Row {
        Code code;
        std::string bytes;
        std::function<std::string()> write;
    };
    const Row rows[] = {
        {Code::TrapReqConnect, "00 11 01 00", [] { return written(ConnectRequest{}); }},
        {Code::TrapReqDisconnect, "01", [] { return written(CodeOnlyRequest{Code::TrapReqDisconnect}); }},
        {Code::TrapReqSuspend, "02", [] { return written(CodeOnlyRequest{Code::TrapReqSuspend}); }},
        {Code::TrapReqResume, "03", [] { return written(CodeOnlyRequest{Code::TrapReqResume}); }},
        {Code::TrapReqFindService, "04 46 69 6c 65 73 00", [] { return written(FindServiceRequest{"Files"}); }},
        {Code::TrapReqCallService, "05 04 03 02 01 09", [] { return written(ServiceHead{0x01020304, 9}); }},
        {Code::TrapReqSystemConfig, "06", [] { return written(CodeOnlyRequest{Code::TrapReqSystemConfig}); }},
        {Code::TrapReqMapAddr, "07 78 56 34 12 1b 00 02 00 00 00", [] { return written(MapAddrRequest{kAddr, 2}); }},
        {Code::TrapReqOldSegmentKind, "08 78 56 34 12 1b 00",
         [] { return written(AddressRequest{Code::TrapReqOldSegmentKind, kAddr}); }},
        {Code::TrapReqChecksumMem, "09 78 56 34 12 1b 00 00 01",
         [] { return written(MemoryRequest{Code::TrapReqChecksumMem, kAddr, 256}); }},
        {Code::TrapReqReadMem, "0a 78 56 34 12 1b 00 00 04",
         [] { return written(MemoryRequest{Code::TrapReqReadMem, kAddr, 1024}); }},
        {Code::TrapReqWriteMem, "0b 78 56 34 12 1b 00 de ad be", [] { return written(WriteMemRequest{kAddr, kData}); }},
        {Code::TrapReqReadPort, "0c f8 03 00 00 01", [] { return written(ReadPortRequest{0x3f8, 1}); }},
        {Code::TrapReqWritePort, "0d f8 03 00 00 de ad", [] {
             return written(WritePortRequest{0x3f8, std::span<const uint8_t>(kData, 2)});
         }},
        {Code::TrapReqOldReadBaseRegs, "0e", [] { return written(CodeOnlyRequest{Code::TrapReqOldReadBaseRegs}); }},
        {Code::TrapReqOldReadFpuRegs, "0f", [] { return written(CodeOnlyRequest{Code::TrapReqOldReadFpuRegs}); }},
        {Code::TrapReqOldWriteBaseRegs, "10 de ad be",
         [] { return written(BlockRequest{Code::TrapReqOldWriteBaseRegs, kData}); }},
        {Code::TrapReqOldWriteFpuRegs, "11 de ad be",
         [] { return written(BlockRequest{Code::TrapReqOldWriteFpuRegs, kData}); }},
        {Code::TrapReqGo, "12", [] { return written(CodeOnlyRequest{Code::TrapReqGo}); }},
        {Code::TrapReqStep, "13", [] { return written(CodeOnlyRequest{Code::TrapReqStep}); }},
        {Code::TrapReqLoadProgram, "14 00 61 00 62 20 63 00", [] { return written(LoadProgramRequest{0, "a", "b c"}); }},
        {Code::TrapReqKillProgram, "15 34 12 00 00", [] { return written(WordRequest{Code::TrapReqKillProgram, 0x1234}); }},
        {Code::TrapReqSetWatch, "16 78 56 34 12 1b 00 04",
         [] { return written(WatchRequest{Code::TrapReqSetWatch, kAddr, 4}); }},
        {Code::TrapReqClearWatch, "17 78 56 34 12 1b 00 02",
         [] { return written(WatchRequest{Code::TrapReqClearWatch, kAddr, 2}); }},
        {Code::TrapReqSetBreak, "18 78 56 34 12 1b 00",
         [] { return written(AddressRequest{Code::TrapReqSetBreak, kAddr}); }},
        {Code::TrapReqClearBreak, "19 78 56 34 12 1b 00 55 89 e5 83",
         [] { return written(ClearBreakRequest{kAddr, 0x83e58955}); }},
        {Code::TrapReqNextAlias, "1a 00 00", [] { return written(ShortRequest{Code::TrapReqNextAlias, 0}); }},
        {Code::TrapReqUserScreen, "1b", [] { return written(CodeOnlyRequest{Code::TrapReqUserScreen}); }},
        {Code::TrapReqDebugScreen, "1c", [] { return written(CodeOnlyRequest{Code::TrapReqDebugScreen}); }},
        {Code::TrapReqReadUserKey, "1d 0a 00", [] { return written(ShortRequest{Code::TrapReqReadUserKey, 10}); }},
        {Code::TrapReqLibraryName, "1e 00 00 00 00", [] { return written(WordRequest{Code::TrapReqLibraryName, 0}); }},
        {Code::TrapReqErrorText, "1f 02 00 00 00", [] { return written(WordRequest{Code::TrapReqErrorText, 2}); }},
        {Code::TrapReqMessageText, "20", [] { return written(CodeOnlyRequest{Code::TrapReqMessageText}); }},
        {Code::TrapReqRedirectInput, "21 69 6e 00", [] { return written(NameRequest{Code::TrapReqRedirectInput, "in"}); }},
        {Code::TrapReqRedirectOutput, "22 6f 00", [] { return written(NameRequest{Code::TrapReqRedirectOutput, "o"}); }},
        {Code::TrapReqSplitCommand, "23 de ad be", [] { return written(BlockRequest{Code::TrapReqSplitCommand, kData}); }},
        {Code::TrapReqReadRegisters, "24", [] { return written(CodeOnlyRequest{Code::TrapReqReadRegisters}); }},
        {Code::TrapReqWriteRegisters, "25 de ad be",
         [] { return written(BlockRequest{Code::TrapReqWriteRegisters, kData}); }},
        {Code::TrapReqMachineData, "26 00 78 56 34 12 1b 00 de",
         [] { return written(MachineDataRequest{0, kAddr, std::span<const uint8_t>(kData, 1)}); }},
    };
    ASSERT_EQ(std::size(rows), kTrapRequestCount);
    for (unsigned i = 0; i < kTrapRequestCount; ++i) {
        SCOPED_TRACE(TrapRequestName(static_cast<uint8_t>(rows[i].code)));
        EXPECT_EQ(static_cast<unsigned>(rows[i].code), i);
        EXPECT_EQ(rows[i].write(), rows[i].bytes);
    }
}

TEST(TrapRecords, RequestsParseBackAndRefuseWrongCode) {
    auto b = unhex("07 78 56 34 12 1b 00 02 00 00 00");
    bytes::ByteReader r(b.data(), b.size());
    MapAddrRequest m;
    m.read(r);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(m.address, kAddr);
    EXPECT_EQ(m.module, 2u);

    bytes::ByteReader wrong(b.data(), b.size());
    AddressRequest set{Code::TrapReqSetBreak, {}};
    set.read(wrong);
    EXPECT_FALSE(wrong.ok());

    auto load = unhex("14 01 61 2e 6f 75 74 00 2d 78");  // arguments without their NUL
    bytes::ByteReader lr(load.data(), load.size());
    LoadProgramRequest lp;
    lp.read(lr);
    ASSERT_TRUE(lr.ok());
    EXPECT_EQ(lp.flag, 1);
    EXPECT_EQ(lp.name, "a.out");
    EXPECT_EQ(lp.arguments, "-x");

    auto nameless = unhex("04 46 69");  // service name without its NUL
    bytes::ByteReader nr(nameless.data(), nameless.size());
    FindServiceRequest fs;
    fs.read(nr);
    EXPECT_FALSE(nr.ok());
}

TEST(TrapRecords, RepliesParseFromGoldenBytes) {
    {
        auto b = unhex("00 04 00");
        bytes::ByteReader r(b.data(), b.size());
        ConnectReply c;
        c.read(r);
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(c.maxMessage, 1024);
        EXPECT_EQ(c.error.text, "");
    }
    {
        auto b = unhex("06 07 04 00 0a 0c 01 00");
        bytes::ByteReader r(b.data(), b.size());
        SystemConfig s;
        s.read(r);
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(s.cpu, 6);
        EXPECT_EQ(s.fpu, 7);
        EXPECT_EQ(s.osMajor, 4);
        EXPECT_EQ(s.os, 10);
        EXPECT_EQ(s.hugeShift, 12);
        EXPECT_EQ(s.arch, kArchX86);
    }
    {
        auto b = unhex("f0 ff ff ff 2b 00 01 80 04 08 23 00 80 00");
        bytes::ByteReader r(b.data(), b.size());
        GoReply g;
        g.read(r);
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(g.stack, (TargetAddress{0xfffffff0, 0x2b}));
        EXPECT_EQ(g.program, (TargetAddress{0x08048001, 0x23}));
        EXPECT_EQ(g.conditions, kCondBreak);
    }
    {
        auto b = unhex("00 00 00 00 e8 03 00 00 01 00 00 00 18");
        bytes::ByteReader r(b.data(), b.size());
        LoadProgramReply l;
        l.read(r);
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(l.taskId, 1000u);
        EXPECT_EQ(l.module, 1u);
        EXPECT_EQ(l.flags, kLoadFlatAddressSpace | kLoadMenuItem);
    }
}

TEST(TrapRecords, MalformedRepliesClampWithoutOverread) {
    // A short reply fails the reader and zero-fills the fields.
    auto shortGo = unhex("f0 ff ff");
    bytes::ByteReader r(shortGo.data(), shortGo.size());
    GoReply g;
    g.read(r);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(g.conditions, 0);

    // An unterminated text is clamped to the reply and marked.
    auto lib = unhex("02 00 00 00 6c 69 62");
    bytes::ByteReader lr(lib.data(), lib.size());
    LibraryNameReply ln;
    ln.read(lr);
    EXPECT_TRUE(lr.ok());
    EXPECT_EQ(ln.next, 2u);
    EXPECT_EQ(ln.name.text, "lib");
    EXPECT_FALSE(ln.name.terminated);

    // An error text longer than its limit stops at the limit.
    std::vector<uint8_t> longText(2 + 300, 'x');
    bytes::ByteReader cr(longText.data(), longText.size());
    ConnectReply c;
    c.read(cr);
    EXPECT_EQ(c.error.text.size(), kErrorTextMax);
    EXPECT_FALSE(c.error.terminated);

    char small[4];
    EXPECT_EQ(copyText("abcdef", small, sizeof small), 6u);
    EXPECT_STREQ(small, "abc");
}

TEST(TrapRecords, ServiceFieldsBytes) {
    EXPECT_EQ(written(FileOpenFields{kFileModeRead | kFileModeWrite, "x"}), "03 78 00");
    EXPECT_EQ(written(FileSeekFields{7, 2, 0x100}), "07 00 00 00 02 00 01 00 00");
    EXPECT_EQ(written(FileReadFields{7, 1012}), "07 00 00 00 f4 03");
    EXPECT_EQ(written(GetEnvFields{64, "HOME"}), "40 00 00 00 48 4f 4d 45 00");
    EXPECT_EQ(written(SetEnvFields{"A", "1"}), "41 00 31 00");
    EXPECT_EQ(written(SetFileDateFields{0x01020304, "f"}), "04 03 02 01 66 00");
    EXPECT_EQ(written(FileSearchFields{kSearchOther, "s"}), "02 73 00");
    EXPECT_EQ(written(RunCommandFields{1, "ls"}), "01 00 6c 73 00");
    EXPECT_EQ(written(RemoteFileConventions{}), "2e 2f 2f 2f 0a 00");
    EXPECT_EQ(written(OverlayWalkReply{1, {0x00050000, 3}}), "01 00 00 05 00 03 00");
}

TEST(TrapRecords, EntryNamesCoverTheOrdinals) {
    unsigned required = 0;
    for (const auto &e : kTrapEntryNames) {
        EXPECT_EQ(std::string(e.symbol), "TrapOrdinal" + std::to_string(e.ordinal));
        required += e.required;
    }
    EXPECT_EQ(std::size(kTrapEntryNames), 9u);
    EXPECT_EQ(required, 7u);
}
