/* Loads liblate.so from its own folder while it runs and calls into it. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
    char path[4096];
    const char *slash = strrchr(argv[0], '/');
    size_t folder = slash != NULL ? (size_t)(slash - argv[0]) + 1 : 0;
    if (argc < 1 || folder + sizeof "liblate.so" > sizeof path) return 2;
    memcpy(path, argv[0], folder);
    strcpy(path + folder, "liblate.so");
    void *library = dlopen(path, RTLD_NOW);
    if (library == NULL) return 2;
    int (*twice)(int) = (int (*)(int))dlsym(library, "lib_twice");
    printf("%d\n", twice(21));
    return 0;
}
