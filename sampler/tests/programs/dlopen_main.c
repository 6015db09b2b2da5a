/* Loads each library named by its arguments in turn, spends its time in it,
   and unloads it again, so that a later one may land where an earlier was. */
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        void *lib = dlopen(argv[i], RTLD_NOW);
        if (!lib) {
            fprintf(stderr, "%s\n", dlerror());
            return 1;
        }
        void (*spin)(unsigned) = (void (*)(unsigned))dlsym(lib, "lib_spin");
        if (!spin) return 1;
        spin(100000000u);
        printf("%s at %p\n", argv[i], (void *)spin);
        dlclose(lib);
    }
    return argc > 1 ? 0 : 2;
}
