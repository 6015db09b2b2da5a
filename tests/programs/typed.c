/* Values of many C types for the typed-expression tests: each global has a
 * known value, and probe() has parameters and locals to read at its stops. */
#include <stdio.h>

/* Gives expression tests fixed data to read, from bit fields and odd enum values to pointers into
   arrays, while main calls probe on the last element of things so that parameters, locals and a
   hidden global can be read in a live frame. */
typedef unsigned int count_t;

enum colour { RED = -2, GREEN = 0, BLUE = 5 };
/* HUGE exceeds the signed 64-bit range, so a reader that treats it as signed shows a negative
   number. */
enum big { SMALL = 1, HUGE = 0x8000000000000001ULL };

struct inner {
    short a;
    char tag;
};

struct outer {
    int id;
    struct inner in;
    unsigned flags : 3;
    unsigned mode : 5;
    /* Signed four-bit field, range -8 to 7; things holds both ends. */
    int delta : 4;
    double weight;
};

union word {
    unsigned int u;
    unsigned char bytes[4];
};

struct outer thing = {7, {-3, 'q'}, 5, 17, -3, 2.5};
struct outer things[3] = {{1, {10, 'a'}, 1, 2, -1, 0.5}, {2, {20, 'b'}, 2, 3, 7, 1.25}, {3, {30, 'c'}, 3, 4, -8, -8.0}};
/* On a little-endian machine bytes[0] reads 0x44 and bytes[3] reads 0x11. */
union word w = {0x11223344};
enum colour hue = RED;
enum colour hue2 = BLUE;
enum big bigval = HUGE;
char word[8] = "hello";
unsigned char ubytes[4] = {200, 1, 255, 7};
short halves[5] = {-1, 2, -300, 4000, 5};
float floats[3] = {1.5f, -0.25f, 3.0f};
double doubles[3] = {2.5, -1e10, 0.125};
long double longs[2] = {1.5L, -2.25L};
int m[3][4] = {{0, 1, 2, 3}, {10, 11, 12, 13}, {20, 21, 22, 23}};
int ints[4] = {5, 6, 7, 8};
count_t counted = 42;
char *pc = word;
unsigned char *puc = ubytes;
short *ps = halves;
float *pf = floats;
double *pd = doubles;
long double *pld = longs;
int *pi = ints;
/* Points at the middle element, so indexes -1 and 1 are both valid. */
struct outer *pthing = &things[1];
long double ld = 6.5L;
float x = 1.5f;
const char *greeting = "hi there";
int level = 1;
enum mode_bits { READ = 1, WRITE = 2, EXEC = 4 };
enum mode_bits perms = READ | EXEC;
/* Matches no enumerator, alone or combined. */
enum mode_bits beyond = 8;

int other_value(void);

int probe(int n, struct outer *p) {
    int local = n * 3;
    short sl = -7;
    double dl = 0.75;
    struct inner il = {12, 'z'};
    int level = 2; /* hides the global of that name */
    /* With n = 4 and id 3: 12 + 3 + 2 = 17. */
    local += p->id + level;
    return local + sl + (int)dl + il.a + other_value(); /* locals set */
}

int main(int argc, char **argv) {
    int r = probe(4, &things[2]);
    short shorter = (short)-r;
    double half = r * 0.5;
    char first = argv[0][0];
    printf("%d %d %g %c\n", r, shorter, half, first + argc - argc); /* main set */
    return 0;
}
