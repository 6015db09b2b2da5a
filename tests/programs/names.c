/* Names a debugger must tell apart as C does, values of every size it must
   read whole, and objects whose every change a watch point must see. */
#include <stdlib.h>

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

int step(int x) { return x + 1; }
int step_(int x) { return x + 2; }

static int by_value(const void *a, const void *b)
{
    return *(const int *)a - *(const int *)b;
}

int main(void)
{
    int sorted[3] = {3, 1, 2};
    big_global.member = 77;
    int t = step(count) + step_(count_);
    t += twice(t);
    dbl = 2.5;
    dbl = 3.75;
    sh = 7;
    sh = -300;
    ch = 'a';
    ch = 'b';
    qsort(sorted, 3, sizeof sorted[0], by_value); /* values set */
    return t > 1000 || sorted[0] != 1;
}
