/* Two loops doing 3:1 work; prints its own processor time at the end.
   An argument scales the work (default 1). */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static volatile unsigned sink;

__attribute__((noinline)) void loop_a(unsigned n) {
    for (unsigned i = 0; i < n; ++i) sink += i;
}

__attribute__((noinline)) void loop_b(unsigned n) {
    for (unsigned i = 0; i < n; ++i) sink += i;
}

int main(int argc, char **argv) {
    double scale = argc > 1 ? atof(argv[1]) : 1.0;
    unsigned unit = (unsigned)(40000000 * scale);
    for (int round = 0; round < 10; ++round) {
        loop_a(3 * unit / 10);
        loop_b(unit / 10);
    }
    printf("cpu_ms=%ld\n", (long)(clock() / (CLOCKS_PER_SEC / 1000)));
    return 0;
}
