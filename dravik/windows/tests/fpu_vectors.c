/* Known contents in the MMX, SSE and x87 registers, stopped in two
   routines that touch none of them: at_vectors sees mm0-mm7 and xmm0-xmm7
   as loaded (the top of stack 0), at_reals an x87 stack of five values
   (one, pi, -2.5, zero, a NaN; three slots empty, the top at 3) under a
   control word rounding up, beside the same XMM contents. Then a raw fork
   leaves a child with the registers as they are after at_reals (whatever a
   debugger wrote into them there), waiting for another debugger to attach,
   and at_snapshot sees its process id in `child`. */
#include <stdint.h>
#include <string.h>

static uint8_t mm[8][8];
static uint8_t xmm[8][16];
static uint32_t mxcsr = 0x1f80 | 0x4000 | 0x20; /* every mask, rounding up, precision flag */
static uint16_t control = 0x037f | 0x0800;       /* every mask, extended precision, rounding up */
static long double minus_two_and_a_half = -2.5L;
static uint8_t quiet_nan[10] = {0, 0, 0, 0, 0, 0, 0, 0xc0, 0xff, 0x7f};

__attribute__((noinline)) void at_vectors(void) { __asm__ volatile("nop"); }
__attribute__((noinline)) void at_reals(void) { __asm__ volatile("nop"); }
__attribute__((noinline)) void at_snapshot(void) { __asm__ volatile("nop"); }
int child;

int main(void) {
    /* Every byte differs from its neighbours, with signed and unsigned
       halves, and xmm0-xmm2 hold floats, doubles and all ones. */
    const float floats[4] = {-0.75f, 3.0e-5f, 65504.0f, 1.0f / 3.0f};
    const double doubles[2] = {-1.0 / 7.0, 6.02214076e23};
    for (int i = 0; i < 64; ++i) mm[i / 8][i % 8] = (uint8_t)(i * 11 ^ 0xa5);
    for (int i = 0; i < 128; ++i) xmm[i / 16][i % 16] = (uint8_t)(i * 23 + 7);
    memcpy(xmm[0], floats, sizeof floats);
    memcpy(xmm[1], doubles, sizeof doubles);
    memset(xmm[2], 0xff, sizeof xmm[2]);
    __asm__ volatile(
        "movq 0(%0), %%mm0\n movq 8(%0), %%mm1\n movq 16(%0), %%mm2\n movq 24(%0), %%mm3\n"
        "movq 32(%0), %%mm4\n movq 40(%0), %%mm5\n movq 48(%0), %%mm6\n movq 56(%0), %%mm7\n"
        "movdqu 0(%1), %%xmm0\n movdqu 16(%1), %%xmm1\n movdqu 32(%1), %%xmm2\n movdqu 48(%1), %%xmm3\n"
        "movdqu 64(%1), %%xmm4\n movdqu 80(%1), %%xmm5\n movdqu 96(%1), %%xmm6\n movdqu 112(%1), %%xmm7\n"
        "ldmxcsr (%2)\n" ::"r"(mm), "r"(xmm), "r"(&mxcsr)
        : "memory");
    at_vectors();
    __asm__ volatile("emms\n fninit\n fldcw (%0)\n fld1\n fldpi\n fldt (%1)\n fldz\n fldt (%2)\n" ::"r"(&control),
                     "r"(&minus_two_and_a_half), "r"(quiet_nan)
                     : "memory");
    at_reals();
    /* fork, alarm and pause through the system call gate itself: no library
       code runs between the stop and the copy. The child ends at the alarm
       when no one kills it first. */
    __asm__ volatile(
        "movl $2, %%eax\n int $0x80\n testl %%eax, %%eax\n jnz 2f\n"
        "movl $27, %%eax\n movl $30, %%ebx\n int $0x80\n"
        "1: movl $29, %%eax\n int $0x80\n jmp 1b\n"
        "2: movl %%eax, %0\n"
        : "=m"(child)::"eax", "ebx", "memory");
    __asm__ volatile("fninit\n");
    at_snapshot();
    return 0;
}
