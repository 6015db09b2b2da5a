/* A small call chain for the stack-walk fixture: main -> top -> mid ->
   (recursion) -> leaf, with locals, arguments and a frame of each shape. */
volatile int sink;

int leaf(int x) {
    int local = x * 3;
    sink = local;
    return local + 1;
}

int mid(int depth, int x) {
    char buffer[40];
    buffer[depth % 40] = (char)x;
    if (depth > 0) return mid(depth - 1, x + buffer[0]) + 1;
    return leaf(x);
}

static int top(int a, int b) {
    int r = mid(2, a + b);
    return r * 2;
}

int main(void) {
    return top(3, 4) & 0x7f;
}
