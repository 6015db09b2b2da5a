/* Four threads: the main thread and three workers. Workers 1 and 3 spin,
   counting (once at least), once main lets them; worker 2 waits for main,
   names itself to the debugger, then writes its own thread id and the
   watched word. Worker 3 also runs a routine that main runs once. At the
   end libm is opened and closed, then libstdc++ opened. When main reaches
   all_started every worker is blocked in its read, so that where each one
   stands is the same in every run (and under every debugger). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "tests/programs/debugger_message.h"

volatile int program_pid;
volatile int counters[4];
volatile int writer_tid;
volatile int written;
volatile int stop;
volatile int shared_steps;
static int spin_pipe[2], watch_pipe[2];
static pthread_barrier_t started;
static volatile int worker_tids[4];

void leaf(int us) { usleep(us); }

/* Run by main once, slowly, and by worker 3 again and again, quickly. */
void shared_step(int us) {
    leaf(us);
    shared_steps++;
}

static void *worker(void *arg) {
    int n = (int)(long)arg;
    char c;
    worker_tids[n] = (int)gettid();
    pthread_barrier_wait(&started);
    if (n == 2) {
        char name[64];
        if (read(watch_pipe[0], &c, 1) != 1) return NULL;
        snprintf(name, sizeof name, "!THREADID %x=writer", (unsigned)gettid());
        debugger_message(name);
        writer_tid = (int)gettid();
        written = 1;
        return NULL;
    }
    if (read(spin_pipe[0], &c, 1) != 1) return NULL;
    do {
        counters[n]++;
        if (n == 3) shared_step(100);
    } while (!stop);
    return NULL;
}

void all_started(void) {}

/* The number of read(2) among the i386 system calls. */
enum { kSysRead = 3 };

/* Waits until the thread is blocked in read(2), as the kernel shows it. */
static void wait_blocked_in_read(int tid) {
    char path[64], line[64];
    snprintf(path, sizeof path, "/proc/self/task/%d/syscall", tid);
    for (;;) {
        FILE *f = fopen(path, "r");
        int number = -1;
        if (f) {
            if (fgets(line, sizeof line, f)) number = atoi(line);
            fclose(f);
        }
        if (number == kSysRead) return;
        usleep(1000);
    }
}
void main_done(void) {}
void library_opened(void *handle) { (void)handle; }

int main(void) {
    pthread_t t[4];
    program_pid = getpid();
    if (pipe(spin_pipe) != 0 || pipe(watch_pipe) != 0) return 2;
    pthread_barrier_init(&started, NULL, 4);
    for (long n = 1; n <= 3; n++) pthread_create(&t[n], NULL, worker, (void *)n);
    pthread_barrier_wait(&started);
    for (int n = 1; n <= 3; n++) wait_blocked_in_read(worker_tids[n]);
    all_started();
    /* The spinners start; main waits a while, then stops. */
    if (write(spin_pipe[1], "ab", 2) != 2) return 2;
    usleep(200000);
    shared_step(50000);
    main_done();
    if (write(watch_pipe[1], "w", 1) != 1) return 2;
    pthread_join(t[2], NULL);
    stop = 1;
    pthread_join(t[1], NULL);
    pthread_join(t[3], NULL);
    void *m = dlopen("libm.so.6", RTLD_NOW);
    library_opened(m);
    if (m) dlclose(m);
    /* A library that brings another with it (libgcc_s). */
    library_opened(dlopen("libstdc++.so.6", RTLD_NOW));
    printf("counters %d %d\n", counters[1], counters[3]);
    return written == 1 ? 0 : 1;
}
