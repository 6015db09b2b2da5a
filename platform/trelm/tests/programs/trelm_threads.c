/* Two worker threads; one writes a global the tests watch. Then libm is
   opened at run time. */
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <unistd.h>

volatile int shared_value;
volatile int ready;

static void *worker(void *arg) {
    (void)arg;
    while (!ready) usleep(1000);
    shared_value = 42;
    return NULL;
}

static void *sleeper(void *arg) {
    (void)arg;
    while (!ready) usleep(1000);
    return NULL;
}

void threads_running(void) {}
void library_opened(void *h) { (void)h; }

int main(void) {
    pthread_t a, b;
    pthread_create(&a, NULL, worker, NULL);
    pthread_create(&b, NULL, sleeper, NULL);
    threads_running();
    ready = 1;
    pthread_join(a, NULL);
    pthread_join(b, NULL);
    void *m = dlopen("libm.so.6", RTLD_NOW);
    library_opened(m);
    if (m) dlclose(m);
    return shared_value == 42 ? 0 : 1;
}
