/* Sets marks with its own break instructions (name in EAX, EDX non-zero),
   registers a call-graph block (EDX = 0), and handles a signal of its own. */
#include <signal.h>
#include <stdio.h>
#include <string.h>

static volatile int got_usr1;
static char long_name[301];

static void on_usr1(int sig) { (void)sig; got_usr1 = 1; }

int main(void) {
    signal(SIGUSR1, on_usr1);
    __asm__ volatile(".globl mark_first\nmark_first: int3" : : "a"("first mark"), "d"(1) : "memory");
    __asm__ volatile("int3" : : "a"(0), "b"(0), "c"(0), "d"(0) : "memory");
    memset(long_name, 'x', 300);
    __asm__ volatile(".globl mark_long\nmark_long: int3" : : "a"(long_name), "d"(1) : "memory");
    raise(SIGUSR1);
    printf("usr1 %s\n", got_usr1 ? "handled" : "lost");
    return got_usr1 ? 0 : 3;
}
