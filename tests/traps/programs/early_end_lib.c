/* A shared library whose constructor ends the program while the dynamic
   loader still runs, before the program reaches its entry point. */
#include <unistd.h>

__attribute__((constructor)) static void EndEarly(void) {
#if defined(EARLY_SEGV)
    *(volatile int *)0 = 0;
#else
    _exit(5);
#endif
}
