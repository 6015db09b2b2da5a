/* Loads known contents into mm0-mm7, xmm0-xmm7 and mxcsr and stops twice
   (int3): first as the MMX code left them, then after emms and two pushes
   of the floating-point stack, which move the top of stack to 6 and
   overwrite the physical registers 6 and 7. */
#include <stdint.h>
#include <string.h>

static uint8_t mm[8][8];
static uint8_t xmm[8][16];
static uint32_t mxcsr = 0x1f80 | 0x4000 | 0x8000 | 0x40 | 0x20; /* masks, rounding up, fz, daz, pe */

int main(void) {
    const float floats[4] = {1.5f, -2.25f, 1024.0f, 0.1f};
    const double doubles[2] = {3.25, -1e10};
    for (int r = 0; r < 8; ++r)
        for (int i = 0; i < 8; ++i) mm[r][i] = (uint8_t)(r * 37 + i * 29 + (i & 1 ? 0x80 : 0));
    memcpy(mm[1], floats, 8);
    for (int r = 0; r < 8; ++r)
        for (int i = 0; i < 16; ++i) xmm[r][i] = (uint8_t)(r * 53 + i * 17 + (i & 2 ? 0x80 : 0));
    memcpy(xmm[0], floats, 16);
    memcpy(xmm[1], doubles, 16);
    memset(xmm[2], 0xff, 16);
    __asm__ volatile(
        "movq 0(%0), %%mm0\n movq 8(%0), %%mm1\n movq 16(%0), %%mm2\n movq 24(%0), %%mm3\n"
        "movq 32(%0), %%mm4\n movq 40(%0), %%mm5\n movq 48(%0), %%mm6\n movq 56(%0), %%mm7\n"
        "movdqu 0(%1), %%xmm0\n movdqu 16(%1), %%xmm1\n movdqu 32(%1), %%xmm2\n movdqu 48(%1), %%xmm3\n"
        "movdqu 64(%1), %%xmm4\n movdqu 80(%1), %%xmm5\n movdqu 96(%1), %%xmm6\n movdqu 112(%1), %%xmm7\n"
        "ldmxcsr (%2)\n"
        "int3\n"
        "emms\n fld1\n fldpi\n"
        "int3\n"
        "fstp %%st(0)\n fstp %%st(0)\n"
        :: "r"(mm), "r"(xmm), "r"(&mxcsr) : "memory");
    return 0;
}
