/* Ordinary C for the differential test: compiled as 16-bit code, with x87
   and with SSE3 or 3DNow! code generation, so the compiler picks the forms. */
typedef unsigned long size_t;

struct item {
    int key;
    short weight;
    unsigned char tag;
    double value;
    float scale;
    long long big;
};

/* Orders by key, then by value. If either value is a NaN both comparisons are false, and equal
   keys then give 0. */
static int compare_items(const struct item *a, const struct item *b) {
    if (a->key != b->key) return a->key < b->key ? -1 : 1;
    if (a->value < b->value) return -1;
    return a->value > b->value;
}

void sort_items(struct item *v, int n) {
    for (int i = 1; i < n; ++i) {
        /* Copied out because the shifting below overwrites v[i]. Only strictly greater items move,
           so equal ones keep their order. */
        struct item t = v[i];
        int j = i - 1;
        while (j >= 0 && compare_items(&v[j], &t) > 0) {
            v[j + 1] = v[j];
            --j;
        }
        v[j + 1] = t;
    }
}

double weighted_sum(const struct item *v, int n) {
    double s = 0;
    for (int i = 0; i < n; ++i) s += v[i].value * v[i].weight / (v[i].scale + 1.0f);
    return s;
}

long long mix(long long a, long long b, unsigned shift) {
    /* The mask keeps the shift count within 0 to 31. */
    long long r = (a << (shift & 31)) ^ (b >> 3);
    r += a * b;
    /* Setting bit 0 makes the divisor odd, so it cannot be zero. */
    r /= (b | 1);
    return r % 1000003;
}

void copy_bytes(unsigned char *d, const unsigned char *s, size_t n) {
    while (n--) *d++ = *s++;
}

void fill_words(unsigned short *d, unsigned short v, int n) {
    /* The cast wraps at 16 bits: v 65535 with i 1 stores 2. */
    for (int i = 0; i < n; ++i) d[i] = (unsigned short)(v + i * 3);
}

int count_bits(unsigned x) {
    int c = 0;
    while (x) {
        /* Clears the lowest set bit, so the loop runs once per set bit: 12 becomes 8, then 0,
           giving 2. */
        x &= x - 1;
        ++c;
    }
    return c;
}

float dot(const float *a, const float *b, int n) {
    float s = 0;
    for (int i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
}

void scale_doubles(double *v, double k, int n) {
    for (int i = 0; i < n; ++i) v[i] = v[i] * k + (double)i / (k + 2.0);
}

int to_int(double d) { return (int)d; }
unsigned char clamp_byte(int x) { return x < 0 ? 0 : x > 255 ? 255 : (unsigned char)x; }

int switch_table(int x) {
    switch (x) {
    case 0: return 7;
    case 1: return 13;
    case 2: return 21;
    case 3: return 34;
    case 4: return 55;
    case 5: return 89;
    default: return -1;
    }
}

long divide_mod(long a, long b, long *rem) {
    *rem = a % b;
    /* Division truncates toward zero, so -7 by 2 gives -3 with remainder -1; b must not be zero. */
    return a / b;
}
