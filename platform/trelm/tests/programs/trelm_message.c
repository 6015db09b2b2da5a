/* Sends a request line to the debugger through the break marker. */
#include "tests/programs/debugger_message.h"

volatile int after_message;

int main(void) {
    debugger_message("!MESSAGE hello from the program");
    after_message = 1;
    __asm__ volatile("int3");  /* a break of its own, without a marker */
    after_message = 2;
    return 0;
}
