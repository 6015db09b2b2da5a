/* Replaces itself with the program named by its first argument. */
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc > 1) execv(argv[1], argv + 1);
    return 1;
}
