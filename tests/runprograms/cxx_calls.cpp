// Calls of routines from the debugger: reference parameters and results, a
// structure returned through the hidden pointer, an 8-byte result in a
// register pair, a member function, and one that faults.
struct Pair {
    int a, b;
};
struct Counter {
    int n;
    int add(int k) {
        n += k;
        return n;
    }
};

int counter = 41;
int values[3] = {7, 8, 9};
Counter tally = {5};

Pair make_pair(int a, int b) {
    Pair p = {a, b};
    return p;
}
int bump(int &x) {
    x += 1;
    return x;
}
int &pick(int *v, int i) { return v[i]; }
long long widen(long long v) { return v * 3; }
int crash(int *p) { return *p; }
// Three locals in the frame: the last lies at [ebp-0xc].
int sum3(int a) {
    int first = a, second = a + 1, local = a + 2;
    return first + second + local;
}

void stop_here() {}

int main() {
    int local = 3;
    bump(local);
    Pair q = make_pair(1, 2);
    local += sum3(local);
    stop_here();
    return local + q.a + pick(values, 1) + tally.add(1) + static_cast<int>(widen(2)) > 0 ? 0 : 1;
}
