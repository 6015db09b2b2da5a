// C++ names: a class in a namespace, a member function, a static member, a
// function with internal linkage.
namespace shapes {
class Box {
public:
    int w, h;
    int area() const;
    static int made;
};
int Box::made = 2;
int Box::area() const { return w * h; }
}  // namespace shapes

static int helper(int x) { return x + 1; }
shapes::Box box = {2, 3};

int main() { return box.area() + helper(1) + shapes::Box::made; }
