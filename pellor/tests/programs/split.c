/* Three loops of known weight: work_a does three times the work of work_b,
   and lib_work in the shared library as much as work_b. An argument scales
   the work (default 1). */
#include <stdlib.h>

void lib_work(unsigned n);

static volatile unsigned sink;

__attribute__((noinline)) void work_a(unsigned n) {
    for (unsigned i = 0; i < n; ++i) sink += i;
}

__attribute__((noinline)) void work_b(unsigned n) {
    for (unsigned i = 0; i < n; ++i) sink += i;
}

int main(int argc, char **argv) {
    double scale = argc > 1 ? atof(argv[1]) : 1.0;
    unsigned unit = (unsigned)(10000000 * scale);
    for (int round = 0; round < 10; ++round) {
        work_a(3 * unit);
        work_b(unit);
        lib_work(unit);
    }
    return 0;
}
