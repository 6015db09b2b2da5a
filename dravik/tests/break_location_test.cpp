// Where a break point can be set: an address with no code mapped is refused
// at once (the trap could never write the break), one in the program's code
// is kept and stops there.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "dravik/tests/exec_batch.h"

namespace {

TEST(BreakLocation, UnmappedAddressesAreRefusedMappedOnesStop) {
    std::string bump = RunSymbol("run_loop", "bump");
    ASSERT_FALSE(bump.empty());
    std::string out = RunBatch("run_loop", {"break 23", "break 0x" + bump, "break", "go", "quit"});
    EXPECT_NE(out.find("ERROR: No code is mapped at 0023:00000017: a break point there cannot be set."),
              std::string::npos)
        << out;
    EXPECT_EQ(CountOf(out, "LOG: #"), 1) << out;  // only the mapped one is listed
    std::string upper = bump;  // nm writes eight lower-case digits
    for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(out.find("LOG: Break on execute: 0023:" + upper), std::string::npos) << out;
}

}  // namespace
