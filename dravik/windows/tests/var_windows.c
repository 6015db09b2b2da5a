/* For the variable and symbol windows: a routine that calls itself three
 * levels deep, each level with a structure and a pointer of its own, a
 * global list of structures that point at each other, and a counter to
 * edit. */
struct point {
    int x, y;
};

struct link {
    int value;
    struct point where;
    struct link *next;
};

struct link chain[3] = {{11, {1, 2}, &chain[1]}, {22, {3, 4}, &chain[2]}, {33, {5, 6}, 0}};
struct link *first = &chain[0];
int counter = 7;

int descend(int depth, struct link *at) {
    struct point here = {depth, depth * 10};
    int total = here.x + here.y;
    if (depth < 3) return descend(depth + 1, at->next) + total;
    counter += total;
    return total + at->value;
}

int main(void) {
    int result = descend(1, first);
    return result == 0;
}
