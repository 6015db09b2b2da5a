/* A tight loop of calls for the speed comparison with gdb; with a negative
   count it loops until it is stopped (the interrupt tests). */
#include <stdlib.h>

volatile int counter;

void tick(void) { counter++; }

int main(int argc, char **argv) {
    int n = argc > 1 ? atoi(argv[1]) : 1000;
    while (n < 0) tick();
    for (int i = 0; i < n; i++) tick();
    return 0;
}
