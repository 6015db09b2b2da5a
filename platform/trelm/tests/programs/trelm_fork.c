/* Forks a child that runs a routine the debugger may have a break point in,
   then waits for it. */
#include <sys/wait.h>
#include <unistd.h>

volatile int work;

void child_work(void) { work++; }

int main(void) {
    pid_t p = fork();
    if (p == 0) {
        child_work();
        _exit(7);
    }
    int status = 0;
    waitpid(p, &status, 0);
    child_work();
    return WIFEXITED(status) && WEXITSTATUS(status) == 7 ? 0 : 1;
}
