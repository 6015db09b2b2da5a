/* A second thread sets a mark and does the work; the main thread waits. */
#include <pthread.h>
#include <stdio.h>

static volatile unsigned sink;

static void *worker(void *arg) {
    (void)arg;
    __asm__ volatile("int3" : : "a"("from the thread"), "d"(1) : "memory");
    for (unsigned i = 0; i < 150000000u; ++i) sink += i;
    return NULL;
}

int main(void) {
    pthread_t t;
    if (pthread_create(&t, NULL, worker, NULL) != 0) return 1;
    pthread_join(t, NULL);
    puts("joined");
    return 0;
}
