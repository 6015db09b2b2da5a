/* Hands request lines to the debugger through the break marker and prints
   what the debugger did to it. */
#include <stdio.h>
#include <string.h>

#include "tests/programs/debugger_message.h"

volatile unsigned char flag;
char lookup[16] = "xxxxxxxxxxxxxxx";

int main(void) {
    char line[128];
    debugger_message("!MESSAGE hello from the program");
    snprintf(line, sizeof line, "!SETTRUE %x", (unsigned)&flag);
    debugger_message(line);
    printf("flag=%d\n", flag);
    snprintf(line, sizeof line, "!SYMLOOKUP 0x%x, 0x%x, 4", (unsigned)&main, (unsigned)lookup);
    debugger_message(line);
    printf("lookup=%s len=%d\n", lookup, (int)strlen(lookup));
    debugger_message("a plain line");
    debugger_message("!EXECUTE print 6 * 7");
    debugger_message("!EXECUTE system echo from-the-shell");
    debugger_message("!EXECUTE if 1 {sys echo nested-shell}");
    printf("done\n");
    fflush(stdout);
    return 0;
}
