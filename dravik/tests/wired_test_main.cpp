// The main of the tests that run the engine in their own process: the
// engine is wired as in the debugger's programs before any test runs.
#include <gtest/gtest.h>

#include "dravik/wiring/engine_wiring.h"

int main(int argc, char **argv) {
    WireEngine();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
