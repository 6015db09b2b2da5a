/* Replaces itself with the program named by its first argument. */
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    execv(argv[1], argv + 1);
    return 1;
}
