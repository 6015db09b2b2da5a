/* The demo's program: a few functions, a structure, an array and a loop,
 * enough to break, step, look at the call stack and print variables. */
#include <stdio.h>
#include <string.h>

struct point {
    int x;
    int y;
};

int counter = 0;
static char greeting[32] = "hello";
struct point corner = {3, 4};
int squares[8];

int square(int n) {
    counter++;
    return n * n;
}

int sum_of_squares(int limit) {
    int total = 0;
    for (int i = 0; i < limit; i++) {
        squares[i % 8] = square(i);
        total += squares[i % 8];
    }
    return total;
}

void move(struct point *p, int dx, int dy) {
    p->x += dx;
    p->y += dy;
}

int main(int argc, char **argv) {
    int limit = argc > 1 ? (int)strlen(argv[1]) : 5;
    int total = sum_of_squares(limit);
    move(&corner, 1, -1);
    printf("%s: %d squares sum to %d, corner at (%d,%d)\n", greeting, limit, total, corner.x, corner.y);
    return total == 30 ? 0 : 1;
}
