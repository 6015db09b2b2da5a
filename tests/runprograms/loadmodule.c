/* Tells the debugger where the debug information of a module lies
   ("!LOADMODULE"), stops, drops it again ("!UNLOADMODULE") and stops. */
#include <stdio.h>

#include "tests/programs/debugger_message.h"

int reached(int n) { return n + 1; }
/* The test stops here by address: before the load no name is known. */
void __attribute__((noinline)) stop_here(int n) { __asm__ volatile("" : : "r"(n)); }

int main(int argc, char **argv) {
    char line[600];
    if (argc < 2) return 1;
    snprintf(line, sizeof line, "!LOADMODULE 0x0, %s", argv[1]);
    debugger_message(line);
    stop_here(1);
    snprintf(line, sizeof line, "!UNLOADMODULE %s", argv[1]);
    debugger_message(line);
    stop_here(2);
    return reached(0) - 1;
}
