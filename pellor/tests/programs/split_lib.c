/* The shared library's part of the split program. */
static volatile unsigned lib_sink;

__attribute__((noinline)) void lib_work(unsigned n) {
    for (unsigned i = 0; i < n; ++i) lib_sink += i;
}
