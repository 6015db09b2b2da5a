// The trap client against the real Linux trap (binw/trelm.so) on a small
// gcc -m32 program; nm and objdump say where things are and what bytes lie
// there.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dravik/h/file_layer.h"
#include "dravik/tests/trap_fixture.h"
#include "tests/support/shell.h"

namespace {

// The environment must set KELMOR: getenv gives null otherwise, and no std::string can be made
// from that.
std::string Program() { return std::string(std::getenv("KELMOR")) + "/m32/trap_target"; }

// nm prints address, type and name, so the name is matched whole in the third column. An unknown
// name leaves the line empty and strtoul turns that into 0, which callers can test for.
uint32_t SymbolAddress(const char *name) {
    std::string line = ShellOutput("nm " + Program() + " | awk '$3 == \"" + name + "\" { print $1 }'");
    return static_cast<uint32_t>(std::strtoul(line.c_str(), nullptr, 16));
}

// The bytes of the program's text at an address: objdump says where .text
// lies in memory and in the file.
std::vector<uint8_t> CodeBytes(uint32_t address, unsigned count) {
    // Fields 4 and 6 of the section line are the memory address and the file offset, both in
    // hexadecimal.
    std::string line = ShellOutput("objdump -h " + Program() + " | awk '$2 == \".text\" { print $4, $6 }'");
    unsigned long vma = 0, offset = 0;
    std::vector<uint8_t> bytes(count);
    if (std::sscanf(line.c_str(), "%lx %lx", &vma, &offset) != 2 || address < vma) return {};
    FILE *f = std::fopen(Program().c_str(), "rb");
    if (f == nullptr) return {};
    // With .text at 0x1000 in memory and 0x400 in the file, address 0x1010 is read from 0x410.
    std::fseek(f, static_cast<long>(offset + (address - vma)), SEEK_SET);
    // A short read shrinks the vector, so the caller's size check notices it.
    bytes.resize(std::fread(bytes.data(), 1, count, f));
    std::fclose(f);
    return bytes;
}

struct TrapOnTrelm : TrapTest {
    void SetUp() override {
        TrapTest::SetUp();
        char error[256];
        const char *e = StartTrapOrError("trelm", error);
        // The message is only built when the check fails, and then e is not null.
        ASSERT_EQ(e, nullptr) << e;
    }
    void Load() {
        // Adding single characters keeps the NULs in the string, where a "\0" literal would add
        // nothing. The request gets a pointer and no length, so these bytes have to mark the end
        // themselves.
        std::string command = Program() + '\0' + '\0' + '\xff';
        uint32_t module = 0;
        // A failed ASSERT leaves only Load, not the test that called it.
        ASSERT_EQ(TrapReqLoadProgram(command.data(), false, &module), 0);
        ASSERT_TRUE(TrapProgram().programLoaded);
    }
};

}  // namespace

TEST_F(TrapOnTrelm, ConnectsAndFindsItsServices) {
    EXPECT_EQ(TrapLink().version.major, 17);
    EXPECT_FALSE(TrapLink().remote);
    EXPECT_GT(TrapLink().maxMessage, 16);
    EXPECT_NE(TrapServices().files, 0u);
    EXPECT_NE(TrapServices().threads, 0u);
    EXPECT_EQ(TrapSystemConfig().arch, trap::kArchX86);
}

TEST_F(TrapOnTrelm, MemoryBreakAndRunAgainstNmAndObjdump) {
    Load();
    uint32_t main = SymbolAddress("main");
    uint32_t bump = SymbolAddress("bump");
    ASSERT_NE(main, 0u);
    std::vector<uint8_t> expected = CodeBytes(main, 16);
    ASSERT_EQ(expected.size(), 16u);
    uint8_t code[16] = {};
    ASSERT_EQ(TrapReqReadMem({main, 0x23}, code, sizeof code), sizeof code);
    EXPECT_EQ(std::vector<uint8_t>(code, code + 16), expected);

    // A read split into many parts gives the same bytes as one.
    uint16_t saved = TrapLink().maxMessage;
    TrapLink().maxMessage = 5;
    uint8_t split[16] = {};
    EXPECT_EQ(TrapReqReadMem({main, 0x23}, split, sizeof split), sizeof split);
    // The limit belongs to the link that all later requests use, so it is put back before the
    // break and the run. The check above is an EXPECT, which does not return, so this line is
    // reached.
    TrapLink().maxMessage = saved;
    EXPECT_EQ(std::memcmp(split, code, 16), 0);

    uint32_t previous = TrapReqSetBreak({bump, 0x23});
    // The low byte of the answer is the program's own byte that the break replaced; the file on
    // disk says what it must be.
    EXPECT_EQ(previous & 0xFF, CodeBytes(bump, 1).at(0));
    trap::GoReply stop = TrapReqGoStep(false);
    EXPECT_TRUE(stop.conditions & trap::kCondBreak) << std::hex << stop.conditions;
    // The stop is reported at the break's own address, not one byte past it.
    EXPECT_EQ(stop.program.offset, bump);
    // The answer of the set is handed back whole, so that the original instruction is there when
    // the program goes on.
    TrapReqClearBreak({bump, 0x23}, previous);

    uint8_t after[16] = {};
    TrapReqReadMem({main, 0x23}, after, sizeof after);
    EXPECT_EQ(std::memcmp(after, code, 16), 0);  // the break byte is gone again

    trap::GoReply end{};
    // A go may stop for other reasons before the program ends, so it is repeated, at most ten
    // times to keep the test finite.
    for (int i = 0; i < 10 && !(end.conditions & trap::kCondTerminate); ++i) end = TrapReqGoStep(false);
    EXPECT_TRUE(end.conditions & trap::kCondTerminate);
    EXPECT_TRUE(TrapReqKillProgram());
}

TEST_F(TrapOnTrelm, LibrariesAndThreadsOfTheProgram) {
    Load();
    uint32_t bump = SymbolAddress("bump");
    // Once bump is reached the program is past its start-up, and its shared libraries are loaded.
    uint32_t previous = TrapReqSetBreak({bump, 0x23});
    TrapReqGoStep(false);
    TrapReqClearBreak({bump, 0x23}, previous);
    std::string names;
    char name[512];
    uint32_t handle = 0;
    for (int i = 0; i < 64; ++i) {
        // Each handle is the cursor for the next call: 0 starts the walk and 0 ends it.
        handle = TrapReqLibraryName(handle, name, sizeof name);
        if (handle == 0) break;
        names += std::string(name) + "\n";
    }
    EXPECT_NE(names.find("libc.so"), std::string::npos) << names;
    uint8_t state = 9;
    uint32_t thread = TrapNextThread(0, &state);
    EXPECT_NE(thread, 0u);
    EXPECT_EQ(state, trap::kThreadRunnable);
    EXPECT_EQ(TrapNextThread(thread, &state), 0u);  // one thread
    TrapReqKillProgram();
}

TEST_F(TrapOnTrelm, RemoteFilesThroughTheFilesService) {
    char name[] = "/tmp/trap_remote_XXXXXX";
    // mkstemp fills in the name and creates the file; only the name is needed, so the descriptor
    // is closed at once.
    close(mkstemp(name));
    std::string remote = std::string("@r") + name;
    FileHandle h = FileOpen(remote.c_str(), kOpenWrite | kOpenCreate | kOpenCreateNew);
    ASSERT_NE(h, kNoFile);
    EXPECT_EQ(FileLocFlag(h), kFileRemote);
    std::string text(3000, 'q');
    EXPECT_EQ(FileWrite(h, text.data(), text.size()), 3000);
    EXPECT_EQ(FileClose(h), 0);
    h = FileOpen(remote.c_str(), kOpenRead);
    ASSERT_NE(h, kNoFile);
    // Offset 0 from origin 2 is the end of the file, so the answer is its size.
    EXPECT_EQ(FileSeek(h, 0, 2), 3000u);
    FileClose(h);
    EXPECT_EQ(FileRemove(remote.c_str(), 0), 0);
    // The name without its prefix is looked up directly, past the file layer, to see that the file
    // is really gone.
    EXPECT_NE(access(name, F_OK), 0);
}
