/* A tight loop of calls for the speed comparison with gdb. */
#include <stdlib.h>

volatile int counter;

void tick(void) { counter++; }

int main(int argc, char **argv) {
    int n = argc > 1 ? atoi(argv[1]) : 1000;
    for (int i = 0; i < n; i++) tick();
    return 0;
}
