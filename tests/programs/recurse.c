/* A routine that calls itself down to a leaf five calls deep, for stepping
 * by line and walking the call stack; it ends with exit status 3. */
#include <stdio.h>

static int depth_reached = 0;

static int leaf(int level) {
    int local = level * 10;
    depth_reached = level;
    return local + 1;
}

int walk(int level) {
    int here = level + 100;
    if (level == 5)
        return leaf(level) + here;
    return walk(level + 1) + here;
}

int main(void) {
    int result = walk(1);
    printf("result %d, depth %d\n", result, depth_reached);
    return result == 0 ? 1 : 3;
}
