// Namespaces, overloads and a template: names the debugger finds by their
// scopes, the overload a call's arguments choose, and a line that every
// instance of the template has code for.
namespace geo {
int origin = 10;
int scale(int v) { return v * 2; }
int scale(int v, int k) { return v * k; }
namespace deep {
int level = 3;
int depth(int v) { return v + level; }
}  // namespace deep
}  // namespace geo

template <typename T>
T twice(T v) {
    T r = v + v;
    return r;
}

int total;

int main() {
    total = geo::scale(3) + geo::scale(2, 5) + geo::deep::depth(1);
    total += twice(4) + static_cast<int>(twice(1.25));
    return total > 0 ? 0 : 1;
}
