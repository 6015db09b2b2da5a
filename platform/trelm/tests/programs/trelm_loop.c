/* A small program with plain arithmetic, a call and a loop. */
#include <fcntl.h>
#include <stdio.h>

volatile int counter;

int add(int a, int b) { return a + b; }

/* Straight-line code: no branch, so single steps follow the listing. */
int straight(int x) {
    int a = x + 1;
    int b = a * 3;
    int c = b - x;
    a = c ^ b;
    b = a + c;
    c = b << 2;
    a = c | x;
    b = a & 0xff;
    c = b + a;
    a = c - 7;
    return a + b + c;
}

int main(int argc, char **argv) {
    int total = 0;
    for (int i = 0; i < 10; ++i) {
        total = add(total, i);
        counter = total;
    }
    total += straight(total);
    int inherited = 0; /* descriptors beyond the standard three */
    for (int fd = 3; fd < 256; ++fd) inherited += fcntl(fd, F_GETFD) != -1;
    if (argc > 1) printf("%s %d %d\n", argv[1], total, inherited);
    return argc > 2 ? 3 : 0;
}
