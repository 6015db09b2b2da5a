/* Executes a break instruction of its own, with no message for the
   debugger, between two lines of output. */
#include <stdio.h>

int main(void) {
    puts("before");
    fflush(stdout);
    __asm__ volatile("int3");
    puts("after");
    fflush(stdout);
    return 0;
}
