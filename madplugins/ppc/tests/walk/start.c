/* The stack-walk fixture's program without a C library: rec.c's call chain
   entered from _start, which spins once main returns. */
#include "../../../x86/tests/walk/rec.c"

void _start(void) {
    sink = main();
    for (;;) {
    }
}
