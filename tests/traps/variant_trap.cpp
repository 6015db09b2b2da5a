// Small trap libraries for the loader's tests, one source built several ways:
//   NO_ORDINAL=<n>         leave out the entry of ordinal n
//   TRAP_MAJOR, TRAP_MINOR the version init reports (default 17, 1)
//   INIT_ERROR="text"      init writes this error text
//   ECHO_PARAMETER         init writes "parameter:<its parameter text>"
//   CONNECT_ERROR="text"   the Connect reply carries this error text
//   BROKEN_LINK            every request after Connect answers 0xFFFF
// Without a switch the trap connects with a maximum message size of 1024
// and answers every other request with nothing.
#include <cstdio>
#include <cstring>

#include "dig/trap/trap_entries.h"

#ifndef TRAP_MAJOR
#define TRAP_MAJOR 17
#endif
#ifndef TRAP_MINOR
#define TRAP_MINOR 1
#endif
#ifndef NO_ORDINAL
#define NO_ORDINAL 0
#endif

extern "C" {

TrapVersion TrapOrdinal2(const char *parameter, char *error256, uint16_t) {
    (void)parameter;
#if defined(INIT_ERROR)
    std::snprintf(error256, 256, "%s", INIT_ERROR);
#elif defined(ECHO_PARAMETER)
    std::snprintf(error256, 256, "parameter:%s", parameter);
#else
    error256[0] = '\0';
#endif
    return TrapVersion{TRAP_MAJOR, TRAP_MINOR, 0};
}

#if NO_ORDINAL != 3
void TrapOrdinal3(void) {}
#endif

uint16_t TrapOrdinal4(uint16_t inCount, const TrapMessagePiece *in, uint16_t outCount, const TrapMessagePiece *out) {
    if (inCount == 0 || in[0].length == 0) return 0;
    if (*static_cast<const uint8_t *>(in[0].data) != 0) {
#ifdef BROKEN_LINK
        return 0xFFFF;
#else
        return 0;
#endif
    }
#ifdef CONNECT_ERROR
    const char error[] = CONNECT_ERROR;
#else
    const char error[] = "";
#endif
    if (outCount < 2 || out[0].length < 2) return 0;
    static_cast<uint8_t *>(out[0].data)[0] = 0x00;
    static_cast<uint8_t *>(out[0].data)[1] = 0x04;
    std::snprintf(static_cast<char *>(out[1].data), out[1].length, "%s", error);
    return static_cast<uint16_t>(2 + std::strlen(error) + 1);
}

#if NO_ORDINAL != 5
void TrapOrdinal5(TrapInputHookRoutine) {}
#endif
#if NO_ORDINAL != 6
void TrapOrdinal6(uint16_t) {}
#endif
#if NO_ORDINAL != 7
uint16_t TrapOrdinal7(void) { return 0; }
#endif
#if NO_ORDINAL != 8
void TrapOrdinal8(void) {}
#endif
#if NO_ORDINAL != 12
void TrapOrdinal12(TrapRunWatchRoutine) {}
#endif
void TrapOrdinal13(void) {}

}  // extern "C"
