/* Locals, parameters, nested blocks and structure members for the reader's
   tests against gdb. Line numbers matter: the test stops at the marked lines. */
struct pair {
    int first;
    char name[6];
    short last;
};

enum mode { SLOW, FAST = 4 };

int total;

static int inner(int count, struct pair *p)
{
    int sum = count;
    for (int i = 0; i < count; i++) {
        int step = i * p->last;
        sum += step; /* stop: block */
    }
    return sum;
}

int main(void)
{
    struct pair pr = {1, "abc", 3};
    enum mode m = FAST;
    total = inner(3, &pr) + m; /* stop: main */
    return total & 1;
}
