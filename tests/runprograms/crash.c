/* Writes a line, then faults. */
#include <stdio.h>

int main(void) {
    printf("before the fault\n");
    fflush(stdout);
    *(volatile int *)0 = 1;
    return 0;
}
