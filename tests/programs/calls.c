/* Routines for calls made by the debugger: values of each result kind, a
 * recursive routine, one that changes a global, one taking a pointer and
 * one that faults. */
#include <stddef.h>

int calls_made = 0;
int table[4] = {10, 20, 30, 40};

int square(int n) {
    calls_made++;
    return n * n;
}

int fact(int n) { return n <= 1 ? 1 : n * fact(n - 1); }

long long wide(int a, int b) { return (long long)a * 1000000000LL + b; }

double half(double x) { return x / 2; }

float scale(float x, int by) { return x * (float)by; }

char letter(int i) { return (char)('a' + i); }

unsigned short low_half(unsigned int v) { return (unsigned short)v; }

int sum_at(const int *p, int n) {
    int s = 0;
    for (int i = 0; i < n; i++) s += p[i];
    return s;
}

void bump(int by) { calls_made += by; }

int mix(char c, short s, long l, signed char sc) { return c + s + (int)l + sc; }

int crash(int *p) { return *p + 1; }

struct pair {
    int first, second;
};

struct pair make_pair(int a, int b) {
    struct pair p = {a, b};
    return p;
}

int stop_here(int v) { return v + 1; /* the tests' stop */ }

int main(void) {
    int local = 5;
    struct pair p = make_pair(1, 2);
    local = stop_here(local + p.first);
    return local == 7 ? 0 : 1;
}
