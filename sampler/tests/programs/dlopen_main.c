/* Loads the library named by its argument and spends its time in it. */
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    void *lib = dlopen(argv[1], RTLD_NOW);
    if (!lib) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    void (*spin)(unsigned) = (void (*)(unsigned))dlsym(lib, "lib_spin");
    if (!spin) return 1;
    spin(100000000u);
    return 0;
}
