#include "dravik/engine/instructions.h"
#include "engine_fixture.h"

namespace {

class InstructionsTest : public EngineTest {};

// With no architecture plug-in active the manager's fallback answers: an
// instruction it cannot decode shows as "????" and refers to no memory.
TEST_F(InstructionsTest, FallbackArchitecture) {
    char text[64];
    FormatInstruction({0x1000, 0x23, 0}, text, sizeof text);
    EXPECT_STREQ(text, "????");
    char tiny[3];
    FormatInstruction({0x1000, 0x23, 0}, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "??");
    uint8_t scratch[256] = {};
    EXPECT_FALSE(MemoryReferencesText(scratch));
}

}  // namespace
