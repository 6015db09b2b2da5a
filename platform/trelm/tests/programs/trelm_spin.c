/* A tight loop for the stepping and break-point benchmarks. */
volatile unsigned long hits;

void tick(void) { hits++; }

int main(int argc, char **argv) {
    (void)argv;
    unsigned long n = argc > 1 ? 200000000ul : 100000000ul;
    for (unsigned long i = 0; i < n; ++i) tick();
    return 0;
}
