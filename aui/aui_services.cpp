// The service table and the allocation wrappers that report running out.
#include "aui/aui_services.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps the one table of program services and wraps its memory and bell slots. The table starts
// with the C library's defaults, so allocation works before the program calls AUISetServices. The
// wrappers call noMemory on a null result and rely on its not returning.
void NoMemory() {
    std::fputs("Not enough memory to open window\n", stderr);
    std::exit(1);
}

bool RunPlain(void (*routine)(void *), void *data) {
    routine(data);
    return true;
}

AUIServices Defaults() {
    AUIServices s{};
    s.alloc = std::malloc;
    s.realloc = std::realloc;
    s.free = std::free;
    s.noMemory = NoMemory;
    s.spawn = RunPlain;
    return s;
}

AUIServices services = Defaults();

}  // namespace

void AUISetServices(const AUIServices &given) {
    AUIServices d = Defaults();
    services = given;
    // The three memory slots are replaced together, since a block from one heap must not be
    // resized or freed by another.
    if (services.alloc == nullptr || services.realloc == nullptr || services.free == nullptr) {
        services.alloc = d.alloc;
        services.realloc = d.realloc;
        services.free = d.free;
    }
    if (services.noMemory == nullptr) services.noMemory = d.noMemory;
    if (services.spawn == nullptr) services.spawn = d.spawn;
}

const AUIServices &AUIServicesInUse() { return services; }

void *AUIAlloc(size_t size) {
    // malloc(0) may answer null, which would look like running out of memory, so an empty request
    // asks for one byte.
    void *p = services.alloc(size == 0 ? 1 : size);
    if (p == nullptr) services.noMemory();
    return p;
}

void *AUIRealloc(void *block, size_t size) {
    void *p = services.realloc(block, size == 0 ? 1 : size);
    if (p == nullptr) services.noMemory();
    return p;
}

void AUIFree(void *block) {
    if (block != nullptr) services.free(block);
}

char *AUIStrDup(const char *text) {
    if (text == nullptr) text = "";
    size_t n = std::strlen(text) + 1;
    char *copy = static_cast<char *>(AUIAlloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

void AUIRingBell() {
    if (services.bell != nullptr) services.bell();
}
