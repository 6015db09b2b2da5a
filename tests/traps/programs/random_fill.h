/* Bytes that do not compress, the same on every run: the program under test
 * fills its blocks with them and a benchmark checks what it read against
 * them. Plain C, so that both the 32-bit programs and the C++ side use it. */
#ifndef TESTS_TRAPS_RANDOM_FILL_H
#define TESTS_TRAPS_RANDOM_FILL_H

#define RANDOM_FILL_SEED 0x2545F491u

static inline void random_fill(unsigned char *p, unsigned long n) {
    unsigned int x = RANDOM_FILL_SEED;
    for (unsigned long i = 0; i < n; i++) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        p[i] = (unsigned char)(x >> 24);
    }
}

#endif
