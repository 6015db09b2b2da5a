// Namespaces, classes with base classes, a static member, a method and an
// overloaded function, for the CodeView reader's tests against gdb and nm.
namespace geo {
struct Tag {
    short mark;
};
struct Base {
    int id;
    static int count;
};
struct Point : Tag, Base {
    int x, y;
    int sum() const { return x + y + id; }
};
int scale(int v) { return v * 2; }
int scale(int v, int k) { return v * k; }
} // namespace geo

int geo::Base::count = 7;

int main()
{
    geo::Point p;
    p.mark = 0;
    p.id = 1;
    p.x = 2;
    p.y = 3;
    return geo::scale(p.sum()) + geo::scale(1, 2) + geo::Base::count;
}
