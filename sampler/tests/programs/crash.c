/* Works for a while, then dies of a fault. */
static volatile unsigned sink;

int main(void) {
    for (unsigned i = 0; i < 100000000u; ++i) sink += i;
    *(volatile int *)0 = 1;
    return 0;
}
