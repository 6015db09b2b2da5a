// What a host's two callback tables hand the plug-ins alike: the heap and
// the files. A host fills these once and makes both tables from them, so
// the debugger, the profiler and the tests build their tables one way.
#pragma once

#include <cstdint>

#include "dig/dip.h"
#include "dig/mad.h"

struct PluginHostServices {
    void *(*alloc)(uint32_t size);
    void *(*realloc)(void *block, uint32_t size);
    void (*free)(void *block);
    PluginFile (*open)(const char *name, PluginOpenMode mode);
    uint32_t (*seek)(PluginFile file, uint32_t offset, uint8_t method);
    uint32_t (*read)(PluginFile file, void *buf, uint32_t length);
    uint32_t (*write)(PluginFile file, const void *buf, uint32_t length);
    void (*close)(PluginFile file);
    void (*remove)(const char *name, PluginOpenMode mode);
};

// The tables of this host's version with the shared slots filled from the
// services; the caller fills the slots of the tables' own kinds.
DipHostTable DipHostTableWith(const PluginHostServices &services);
MadHostTable MadHostTableWith(const PluginHostServices &services);

// The heap of the C library and the files of the machine the host runs on
// (opened close-on-exec): for a host with no file layer of its own (the
// profiler, the plug-ins' tests).
const PluginHostServices &LocalPluginHostServices();
