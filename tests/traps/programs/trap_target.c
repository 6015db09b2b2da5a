/* A small program for the trap client's tests against the Linux trap. */
#include <stdio.h>

#include "random_fill.h"

int calls;
unsigned char blob[1 << 20]; /* a large block for the memory-read benchmarks */

int bump(int n) {
    calls += n;
    return calls;
}

int main(void) {
    int total = 0;
    random_fill(blob, sizeof blob);
    for (int i = 0; i < 3; i++) total += bump(i);
    printf("total %d\n", total);
    return 0;
}
