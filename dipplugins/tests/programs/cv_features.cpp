// Classes with a virtual base shared by two paths, virtual functions and
// overloaded methods, long double arrays, a two-dimensional array, a 64-bit
// enumeration, bit fields, routines with an 8-byte and a structure result,
// and a template with two instances, for the CodeView reader against gdb.
struct V {
    int v;
};
struct L : virtual V {
    int l;
};
struct R : virtual V {
    int r;
};
struct D : L, R {
    int d;
};

struct Shape {
    int w, h;
    virtual int sides() { return 0; }
    int scaled(int k) { return w * k; }
    int scaled(int k, int j) { return w * k + j; }
};
struct Square : Shape {
    int side;
    int sides() override { return 4; }
};

enum Big : unsigned long long { SMALL = 1, HUGE = 1ULL << 40 };
struct Flags {
    unsigned a : 3;
    unsigned b : 7;
    int c : 5;
};
struct Pair {
    int a, b;
};

D diamond;
Square square;
Shape *shape = &square;
long double longs[3] = {1.5, -2.25, 3.0};
long double fives[5] = {1, 2, 3, 4, 5};
int grid[2][3] = {{1, 2, 3}, {4, 5, 6}};
Big big = HUGE;
Flags flags = {5, 100, -3};

long long widen(long long v) { return v * 3; }
int plain(int v) { return v + 1; }
Pair make_pair(int a, int b) {
    Pair p = {a, b};
    return p;
}
template <typename T>
T twice(T v) {
    return v + v;
}
void stop_here() {}

int main() {
    diamond.v = 5;
    diamond.l = 6;
    diamond.r = 7;
    diamond.d = 8;
    square.w = 2;
    square.h = 3;
    square.side = 9;
    stop_here();
    return square.scaled(1) + square.scaled(1, 2) + shape->sides() + static_cast<int>(widen(1)) + plain(1) +
                   make_pair(1, 2).a + static_cast<int>(longs[0]) + grid[0][0] + (big == HUGE) + flags.a +
                   twice(1) + static_cast<int>(twice(1.5)) >
               0
               ? 0
               : 1;
}
