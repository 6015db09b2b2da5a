/* Tells whether it runs under the debugger through the flag the debugger
   sets when it loads the program's debug information. */
#include <stdio.h>

volatile char __QZ_Present;

int main(void) {
    printf("present=%d\n", __QZ_Present);
    return 0;
}
