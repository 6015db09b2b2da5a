// Golden bytes of every request record, written, parsed back and answered,
// so that the debugger, the trap libraries and the servers agree byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dig/trap/trap_entries.h"
#include "dig/trap/trap_records.h"
#include "dig/trap/trap_services.h"
#include "dig/trap/tests/trap_wire_rows.h"

using namespace trap;
using Code = TrapRequestCode;

namespace {

using trap_wire::Hex;
using trap_wire::Unhex;

// Gives the record's bytes as lower-case hex pairs with single spaces, the form of the golden
// strings, so a mismatch shows which byte differs. A record that outgrows the 128 bytes fails the
// test here, before its text is compared.
template <class R>
std::string written(const R &record) {
    uint8_t buf[128];
    bytes::ByteWriter w(buf, sizeof buf);
    record.write(w);
    EXPECT_TRUE(w.ok());
    return Hex(buf, w.pos());
}

// The block records take spans over these arrays, so the bytes live at namespace scope and outlast
// every lambda that uses them.
const uint8_t kData[] = {0xde, 0xad, 0xbe};
const uint8_t kNopInt3[] = {0x90, 0xcc};
const uint8_t kA[] = {'A'};
const uint8_t kProgA[] = {'p', 'r', 'o', 'g', ' ', 'a'};
const uint8_t k123[] = {1, 2, 3};
const uint8_t kAa[] = {0xaa};
// All bytes of the offset differ, so a wrong byte order or a swapped offset and segment shows at
// once: the address goes out as 78 56 34 12 23 00.
const TargetAddress kAddr{0x12345678, 0x0023};

}  // namespace

// The writers are positional: entry i must build the request whose code is i, as LoadProgram, the
// 21st entry, has code 0x14. A new code needs its writer and its row at the same place.
TEST(TrapRecords, EveryRequestCodeWrittenParsedAndAnswered) {
    // The request of each row written from its values, then parsed back and
    // written again; the reply decoded into the row's fields.
    const std::function<std::string()> writers[] = {
        [] { return written(ConnectRequest{}); },
        [] { return written(CodeOnlyRequest{Code::TrapReqDisconnect}); },
        [] { return written(CodeOnlyRequest{Code::TrapReqSuspend}); },
        [] { return written(CodeOnlyRequest{Code::TrapReqResume}); },
        [] { return written(FindServiceRequest{"FileInfo"}); },
        [] { return written(trap_wire::ServiceRequest<ServiceName>{ServiceHead{2, 0}, ServiceName{"a"}}); },
        [] { return written(CodeOnlyRequest{Code::TrapReqSystemConfig}); },
        [] { return written(MapAddrRequest{{0x1000, 1}, 2}); },
        [] { return written(AddressRequest{Code::TrapReqOldSegmentKind, kAddr}); },
        [] { return written(MemoryRequest{Code::TrapReqChecksumMem, kAddr, 16}); },
        [] { return written(MemoryRequest{Code::TrapReqReadMem, kAddr, 3}); },
        [] { return written(WriteMemRequest{kAddr, std::span<const uint8_t>(kNopInt3, 2)}); },
        [] { return written(ReadPortRequest{0x3f8, 1}); },
        [] { return written(WritePortRequest{0x3f8, std::span<const uint8_t>(kA, 1)}); },
        [] { return written(CodeOnlyRequest{Code::TrapReqOldReadBaseRegs}); },
        [] { return written(CodeOnlyRequest{Code::TrapReqOldReadFpuRegs}); },
        [] { return written(BlockRequest{Code::TrapReqOldWriteBaseRegs, kData}); },
        [] { return written(BlockRequest{Code::TrapReqOldWriteFpuRegs, kData}); },
        [] { return written(CodeOnlyRequest{Code::TrapReqGo}); },
        [] { return written(CodeOnlyRequest{Code::TrapReqStep}); },
        [] { return written(LoadProgramRequest{1, "a.out", "-x"}); },
        [] { return written(WordRequest{Code::TrapReqKillProgram, 0x1234}); },
        [] { return written(WatchRequest{Code::TrapReqSetWatch, kAddr, 4}); },
        [] { return written(WatchRequest{Code::TrapReqClearWatch, kAddr, 4}); },
        [] { return written(AddressRequest{Code::TrapReqSetBreak, kAddr}); },
        [] { return written(ClearBreakRequest{kAddr, 0x83e58955}); },
        [] { return written(ShortRequest{Code::TrapReqNextAlias, 0}); },
        [] { return written(CodeOnlyRequest{Code::TrapReqUserScreen}); },
        [] { return written(CodeOnlyRequest{Code::TrapReqDebugScreen}); },
        [] { return written(ShortRequest{Code::TrapReqReadUserKey, 5}); },
        [] { return written(WordRequest{Code::TrapReqLibraryName, 2}); },
        [] { return written(WordRequest{Code::TrapReqErrorText, 2}); },
        [] { return written(CodeOnlyRequest{Code::TrapReqMessageText}); },
        [] { return written(NameRequest{Code::TrapReqRedirectInput, "in"}); },
        [] { return written(NameRequest{Code::TrapReqRedirectOutput, "o"}); },
        [] { return written(BlockRequest{Code::TrapReqSplitCommand, std::span<const uint8_t>(kProgA, 6)}); },
        [] { return written(CodeOnlyRequest{Code::TrapReqReadRegisters}); },
        [] { return written(BlockRequest{Code::TrapReqWriteRegisters, std::span<const uint8_t>(k123, 3)}); },
        [] { return written(MachineDataRequest{0, kAddr, std::span<const uint8_t>(kAa, 1)}); },
    };
    // Both sizes are asserted rather than expected, because the loop indexes both tables up to
    // kTrapRequestCount and would run past the end of a shorter one.
    ASSERT_EQ(std::size(trap_wire::kRows), kTrapRequestCount);
    ASSERT_EQ(std::size(writers), kTrapRequestCount);
    for (unsigned i = 0; i < kTrapRequestCount; ++i) {
        const trap_wire::Row &row = trap_wire::kRows[i];
        SCOPED_TRACE(TrapRequestName(static_cast<uint8_t>(row.code)));
        EXPECT_EQ(static_cast<unsigned>(row.code), i);
        EXPECT_EQ(writers[i](), row.request);
        // Independent of the writer above: the golden bytes are parsed and written back. A refused
        // code or bytes left over give "unparsed", which can never equal a hex string.
        EXPECT_EQ(row.roundTrip(trap_wire::Unhex(row.request)), row.request);
        // A null decode marks a request without a reply, and such a row must leave its reply text
        // empty too.
        if (row.decode) EXPECT_EQ(row.decode(trap_wire::Unhex(row.reply)), row.fields);
        else EXPECT_STREQ(row.reply, "");
    }
}

TEST(TrapRecords, RequestsParseBackAndRefuseWrongCode) {
    // Code 07, offset 0x12345678 and segment 0x0023 low byte first, then the module as four bytes.
    auto b = Unhex("07 78 56 34 12 23 00 02 00 00 00");
    bytes::ByteReader r(b.data(), b.size());
    MapAddrRequest m;
    m.read(r);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(m.address, kAddr);
    EXPECT_EQ(m.module, 2u);

    // The same bytes offered to a record preset to SetBreak, code 0x18: the leading 07 does not
    // match, so the reader must end up failed.
    bytes::ByteReader wrong(b.data(), b.size());
    AddressRequest set{Code::TrapReqSetBreak, {}};
    set.read(wrong);
    EXPECT_FALSE(wrong.ok());

    // Code 14, flag 01, "a.out" with its NUL, then "-x" running to the end of the message. The end
    // of the input closes the arguments, so this parse succeeds.
    auto load = Unhex("14 01 61 2e 6f 75 74 00 2d 78");  // arguments without their NUL
    bytes::ByteReader lr(load.data(), load.size());
    LoadProgramRequest lp;
    lp.read(lr);
    ASSERT_TRUE(lr.ok());
    EXPECT_EQ(lp.flag, 1);
    EXPECT_EQ(lp.name, "a.out");
    EXPECT_EQ(lp.arguments, "-x");

    // Unlike the arguments above, a service name has to carry its NUL; "Fi" cut off by the end of
    // the input fails the reader.
    auto nameless = Unhex("04 46 69");  // service name without its NUL
    bytes::ByteReader nr(nameless.data(), nameless.size());
    FindServiceRequest fs;
    fs.read(nr);
    EXPECT_FALSE(nr.ok());
}

TEST(TrapRecords, MalformedRepliesClampWithoutOverread) {
    // A short reply fails the reader and zero-fills the fields.
    auto shortGo = Unhex("f0 ff ff");
    // Three bytes are fewer than a single address takes, so the read fails, and conditions must
    // come out as zero rather than as a leftover value.
    bytes::ByteReader r(shortGo.data(), shortGo.size());
    GoReply g;
    g.read(r);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(g.conditions, 0);

    // An unterminated text is clamped to the reply and marked.
    auto lib = Unhex("02 00 00 00 6c 69 62");
    // The first four bytes are next = 2 and "lib" follows with no NUL. A missing terminator is not
    // a failure: the reader stays ok and only the terminated flag tells.
    bytes::ByteReader lr(lib.data(), lib.size());
    LibraryNameReply ln;
    ln.read(lr);
    EXPECT_TRUE(lr.ok());
    EXPECT_EQ(ln.next, 2u);
    EXPECT_EQ(ln.name.text, "lib");
    EXPECT_FALSE(ln.name.terminated);

    // An error text longer than its limit stops at the limit.
    std::vector<uint8_t> longText(2 + 300, 'x');
    // Two bytes for the field ahead of the text, then 300 characters without a NUL. The 300 must
    // exceed kErrorTextMax, or the end of the input would stop the text instead of the limit.
    bytes::ByteReader cr(longText.data(), longText.size());
    ConnectReply c;
    c.read(cr);
    EXPECT_EQ(c.error.text.size(), kErrorTextMax);
    EXPECT_FALSE(c.error.terminated);

    char small[4];
    // The return value is the full length, 6, although only three characters and the NUL fit into
    // the four bytes; a caller sees the cut by comparing the two.
    EXPECT_EQ(copyText("abcdef", small, sizeof small), 6u);
    EXPECT_STREQ(small, "abc");
}

// These are the fields alone, without the ServiceHead that goes before them in a CallService
// request, so no string here starts with a request code.
TEST(TrapRecords, ServiceFieldsBytes) {
    EXPECT_EQ(written(FileOpenFields{kFileModeRead | kFileModeWrite, "x"}), "03 78 00");
    // Widths differ within one record: 7 takes four bytes, 2 takes one, and 0x100 takes four as 00
    // 01 00 00.
    EXPECT_EQ(written(FileSeekFields{7, 2, 0x100}), "07 00 00 00 02 00 01 00 00");
    // The length is a two-byte value: 1012 is 0x03f4, sent as f4 03.
    EXPECT_EQ(written(FileReadFields{7, 1012}), "07 00 00 00 f4 03");
    EXPECT_EQ(written(GetEnvFields{64, "HOME"}), "40 00 00 00 48 4f 4d 45 00");
    EXPECT_EQ(written(SetEnvFields{"A", "1"}), "41 00 31 00");
    EXPECT_EQ(written(SetFileDateFields{0x01020304, "f"}), "04 03 02 01 66 00");
    EXPECT_EQ(written(FileSearchFields{kSearchOther, "s"}), "02 73 00");
    EXPECT_EQ(written(RunCommandFields{1, "ls"}), "01 00 6c 73 00");
    // Built with no arguments, so this pins the record's default values as well as its layout.
    EXPECT_EQ(written(RemoteFileConventions{}), "2e 2f 2f 2f 0a 00");
    // One byte for the 1, four for 0x00050000 as 00 00 05 00, and two for the 3.
    EXPECT_EQ(written(OverlayWalkReply{1, {0x00050000, 3}}), "01 00 00 05 00 03 00");
}

// Binding looks a symbol up by its text but picks the slot by its ordinal, so a row whose two
// halves disagree would put a function into the wrong slot. Rebuilding the name from the number
// catches that.
TEST(TrapRecords, EntryNamesCoverTheOrdinals) {
    unsigned required = 0;
    for (const auto &e : kTrapEntryNames) {
        EXPECT_EQ(std::string(e.symbol), "TrapOrdinal" + std::to_string(e.ordinal));
        // A bool adds as 0 or 1, so this counts the required rows.
        required += e.required;
    }
    EXPECT_EQ(std::size(kTrapEntryNames), 9u);
    // Nine entries less the two optional ones, ordinals 6 and 7.
    EXPECT_EQ(required, 7u);
}
