/* The library that dlopen_main loads. */
static volatile unsigned sink;

void lib_spin(unsigned n) {
    for (unsigned i = 0; i < n; ++i) sink += i;
}
