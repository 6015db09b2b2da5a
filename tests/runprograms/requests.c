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
    /* Lines that would reach the user's files or a shell: all refused. */
    debugger_message("!EXECUTE system echo from-the-shell");
    debugger_message("!EXECUTE if 1 {sys echo nested-shell}");
    debugger_message("!EXECUTE invoke evil.dbg");
    debugger_message("!EXECUTE < evil.dbg");
    debugger_message("!EXECUTE log victim");
    debugger_message("!EXECUTE >> victim");
    debugger_message("!EXECUTE print 1; configfile victim; print 2");
    debugger_message("!EXECUTE capture {print 3}");
    debugger_message("!EXECUTE new /stdout victim");
    debugger_message("!EXECUTE set implicit on");
    debugger_message("!EXECUTE evil");
    debugger_message("!EXECUTE hook progend {system touch hook-ran}");
    printf("done\n");
    fflush(stdout);
    return 0;
}
