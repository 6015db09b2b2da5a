/* A loop that calls a routine, writes a global three times and talks to the
   debugger through its request lines. */
#include <stdio.h>

volatile int counter;
volatile int watched;

int bump(int i) {
    counter += i;
    return counter;
}

int main(void) {
    for (int i = 1; i <= 5; i++) bump(i);
    for (int i = 1; i <= 3; i++) {
        watched = i * 10;
        printf("watched=%d\n", watched);
    }
    fflush(stdout);
    return 0;
}
