// Classes: single and multiple inheritance, a virtual base shared by two
// paths, virtual functions, and methods that use their members without
// naming the object.
struct A {
    int a;
    int operator+(int k) const { return a + k; }
};
struct B {
    int b;
};
struct C : A, B {
    int c;
};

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

class Shape {
public:
    int w, h;
    int area() { return w * h; }
    int grow(int by) {
        w += by;
        return area();
    }
    virtual int sides() { return 0; }
};
class Square : public Shape {
public:
    int side;
    int sides() override { return 4; }
};

C obj;
D diamond;
Square square;
Shape *shape = &square;

void stop_here() {}

int main() {
    obj.a = 1;
    obj.b = 2;
    obj.c = 3;
    diamond.v = 5;
    diamond.l = 6;
    diamond.r = 7;
    diamond.d = 8;
    square.w = 2;
    square.h = 3;
    square.side = 9;
    stop_here();
    return square.grow(1) + shape->sides() + diamond.v + (obj + 1) > 0 ? 0 : 1;
}
