// Image-relative addresses of a running program: an address in a library
// becomes its offset from the library's load base, the lowest address
// /proc/PID/maps shows for the library, and turns back into the same address.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "dravik/batch/headless_ui.h"
#include "dravik/engine/cmdloop.h"
#include "dravik/h/prog_load.h"
#include "dravik/h/startup.h"
#include "dravik/tests/exec_batch.h"

namespace {

// One running program serves the whole suite. It is stopped at main, when its library is already
// mapped, and the tests convert addresses without running it any further.
class ImageRelative : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InstallHeadlessUi();
        static char arg0[] = "dravik";
        // Static storage keeps the argument strings alive after this function returns, in case the
        // debugger holds on to the pointers.
        static std::string program;
        program = RunProgramPath("imgq");
        char *argv[] = {arg0, program.data(), nullptr};
        DebuggerAppMain(2, argv);
        RunQueuedCommands();
        RunTypedCommand("go main");
    }
    static void TearDownTestSuite() { FiniAll(); }
};

// The program the trap started: our child running the test program.
std::string ChildMaps() {
    std::string program = RunProgramPath("imgq");
    std::istringstream pids(ShellOutput("ls /proc | grep '^[0-9]*$'"));
    // Both the parent and the executable must match, so another copy of the program started by
    // someone else is passed over. A process that ends during the scan leaves ppid empty and does
    // not match.
    for (std::string pid; std::getline(pids, pid);) {
        std::ifstream status("/proc/" + pid + "/status");
        std::string line, ppid;
        while (std::getline(status, line))
            if (line.rfind("PPid:", 0) == 0) ppid = line.substr(line.find_first_not_of(" \t", 5));
        char exe[4096] = {};
        // readlink adds no terminating null and returns -1 on failure, so the length is tested
        // before it is used to build the string.
        ssize_t n = readlink(("/proc/" + pid + "/exe").c_str(), exe, sizeof exe - 1);
        if (ppid == std::to_string(getpid()) && n > 0 && std::string(exe, static_cast<size_t>(n)) == program)
            return ShellOutput("cat /proc/" + pid + "/maps");
    }
    // Empty maps give a base of 0, which the tests assert against.
    return "";
}

// The lowest start address of the file's mappings.
uint32_t MapsBase(const std::string &maps, const std::string &file) {
    std::istringstream lines(maps);
    uint32_t base = 0;
    for (std::string line; std::getline(lines, line);) {
        // The path stands at the end of a maps line, so the file is matched as a suffix. The
        // length test comes first because the unsigned subtraction would wrap on a shorter line.
        if (line.size() < file.size() || line.compare(line.size() - file.size(), file.size(), file) != 0) continue;
        // Parsing stops at the dash of the range: f7d00000-f7d20000 gives 0xf7d00000.
        uint32_t start = static_cast<uint32_t>(std::strtoul(line.c_str(), nullptr, 16));
        if (base == 0 || start < base) base = start;
    }
    return base;
}

TEST_F(ImageRelative, ALibraryAddressIsItsOffsetFromTheLoadBaseAndResolvesBack) {
    std::string library = RunProgramPath("libimgq.so");
    uint32_t base = MapsBase(ChildMaps(), library);
    ASSERT_NE(base, 0u);
    uint32_t read = static_cast<uint32_t>(std::strtoul(RunSymbol("libimgq.so", "shared_read").c_str(), nullptr, 16));
    ASSERT_NE(read, 0u);
    // Offset 0 checks the load base itself, the lowest address that still belongs to the library.
    for (uint32_t offset : {0u, read}) {
        AddressRecord a{base + offset, 0x23, 0};
        ImageEntry *image = MakeImageRelative(&a);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(std::string(image->name), library);
        EXPECT_EQ(a.offset, offset);
        // The same record is converted in place both ways, so this call starts from the offset
        // left by MakeImageRelative.
        ASSERT_TRUE(ResolveInImage(image->name, &a));
        EXPECT_EQ(a.offset, base + offset);
    }
}

TEST_F(ImageRelative, TheProgramsAddressesAreItsOwnAndTheStackIsNoImages) {
    std::string program = RunProgramPath("imgq"), maps = ChildMaps();
    uint32_t base = MapsBase(maps, program);
    ASSERT_NE(base, 0u);
    uint32_t main = static_cast<uint32_t>(std::strtoul(RunSymbol("imgq", "main").c_str(), nullptr, 16));
    AddressRecord a{base + main, 0x23, 0};
    ImageEntry *image = MakeImageRelative(&a);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::string(image->name), program);
    EXPECT_EQ(a.offset, main);
    // A failed lookup must leave the record as it was, still holding the offset of main.
    EXPECT_FALSE(ResolveInImage("no-such-image", &a));
    EXPECT_EQ(a.offset, main);

    // The kernel names this mapping [stack], and it belongs to no image, so the conversion gives
    // null and keeps the address.
    uint32_t stack = MapsBase(maps, "[stack]");
    ASSERT_NE(stack, 0u);
    AddressRecord s{stack, 0x2B, 0};
    EXPECT_EQ(MakeImageRelative(&s), nullptr);
    EXPECT_EQ(s.offset, stack);
}

}  // namespace
