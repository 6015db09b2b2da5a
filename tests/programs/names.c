/* Names a debugger must tell apart as C does, values of every size it must
   read whole, and objects whose every change a watch point must see. */
#include <stdlib.h>
#include <sys/mman.h>

#include "names.h"

int count = 1;
int count_ = 2;
struct pair { int i; };
struct pair f_1 = {11};
struct pair F_1 = {22};
double dbl;
short sh;
char ch;
_Float128 q_one = 1.5;
_Float128 q_max = __FLT128_MAX__;
_Float128 q_neg = -0.375;
struct outer {
    int one;
    union { int two; float three; };
    struct { short four; char five; };
} s = {1, {0x40200000}, {4, 5}};
int num_€ = 42;
struct big { char pad[0x10000010]; int member; } big_global;

long long wide_value;
/* a double whose bytes lie on two pages */
char *page_pair;
double *spanning;

long long wide(void) { return 0x123456789ABCDEFLL; }

int step(int x) { return x + 1; }
int step_(int x) { return x + 2; }

static int by_value(const void *a, const void *b)
{
    return *(const int *)a - *(const int *)b;
}

int main(void)
{
    int sorted[3] = {3, 1, 2};
    page_pair = mmap(0, 8192, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    spanning = (double *)(page_pair + 4096 - 4);
    *spanning = 6.25;
    big_global.member = 77;
    int t = step(count) + step_(count_);
    t += twice(t);
    dbl = 2.5;
    dbl = 3.75;
    sh = 7;
    sh = -300;
    ch = 'a';
    ch = 'b';
    wide_value = wide();
    qsort(sorted, 3, sizeof sorted[0], by_value); /* values set */
    munmap(page_pair + 4096, 4096);
    return t > 1000 || sorted[0] != 1; /* one page gone */
}
