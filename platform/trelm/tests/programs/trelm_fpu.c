/* Leaves two values on the x87 stack and a value in xmm1, then calls a
   function the tests break in. */
void fpu_loaded(void) {}

int main(void) {
    static const float lanes[4] = {1.5f, -2.0f, 0.25f, 8.0f};
    __asm__ volatile("movups %0, %%xmm1" : : "m"(lanes) : "memory");
    __asm__ volatile("fld1\n\tfldz\n\tfldpi" ::: "memory");
    fpu_loaded();
    __asm__ volatile("fstp %%st(0)\n\tfstp %%st(0)\n\tfstp %%st(0)" ::: "memory");
    return 0;
}
