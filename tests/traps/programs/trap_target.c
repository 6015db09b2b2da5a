/* A small program for the trap client's tests against the Linux trap. */
#include <stdio.h>

int calls;
char blob[1 << 20]; /* a large block for the memory-read benchmark */

int bump(int n) {
    calls += n;
    return calls;
}

int main(void) {
    int total = 0;
    blob[0] = 1;
    for (int i = 0; i < 3; i++) total += bump(i);
    printf("total %d\n", total);
    return 0;
}
