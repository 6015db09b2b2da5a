/* The main thread starts and joins short-lived threads one after another, so
   that it is often inside the thread-creating call when a sample falls due. */
#include <pthread.h>
#include <stdio.h>

static volatile unsigned sink;

static void *worker(void *arg) {
    (void)arg;
    for (unsigned i = 0; i < 20000u; ++i) sink += i;
    return NULL;
}

int main(void) {
    for (int n = 0; n < 6000; ++n) {
        pthread_t t;
        if (pthread_create(&t, NULL, worker, NULL) != 0) return 1;
        pthread_join(t, NULL);
    }
    puts("joined");
    return 0;
}
