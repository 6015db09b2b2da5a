/* Runs until it is killed: it ignores SIGTERM and SIGHUP, the polite ways
   of asking a program to end, and spins counting. */
#include <signal.h>

volatile unsigned long spins;

void spin(void) { spins++; }

int main(void) {
    signal(SIGTERM, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    for (;;) spin();
}
