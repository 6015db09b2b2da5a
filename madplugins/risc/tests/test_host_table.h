// The host table the RISC plug-in tests load a plug-in with: version 1.1,
// memory read through the test's own routine; each test adds what else it
// answers.
#pragma once

#include "dig/mad.h"

inline MadHostTable TestHostTable(decltype(MadHostTable::read_mem) read = nullptr) {
    MadHostTable t{};
    t.major = 1;
    t.minor = 1;
    t.size = kMadHostTableSize;
    t.read_mem = read;
    return t;
}
