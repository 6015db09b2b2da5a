// Feeds arbitrary bytes to the resource reader as a program file: finding the
// block, reading its directory, loading strings and templates and reading
// menu templates must end in a result, never in a crash, an overread or a hang.
#include <cstddef>
#include <cstdint>

#include "gui/gui_menu.h"
#include "gui/resource_format.h"
#include "gui/tests/res_memory_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    resmem::Image().assign(data, data + size);
    ResFileRecord rec;
    rec.io = &resmem::io;
    if (ResOpenFile(rec) != 0) return 0;
    ResFindBlock(rec);
    if (ResReadDirectory(rec) == 0) {
        char text[40];
        for (unsigned id = 0; id < 48; ++id) ResLoadString(rec, id, text, sizeof text);
        for (const ResTypeNode &t : rec.directory->types)
            for (const ResNameNode &n : t.names) {
                void *p = nullptr;
                uint16_t length = 0;
                if (t.id.isName || n.id.isName || ResLoadData(rec, t.id.number, n.id.number, &p, &length) != 0)
                    continue;
                // Every loaded resource is also read as a MENU template.
                GUIMenuItem *items = nullptr;
                int count = 0;
                if (GUIMenuFromTemplate(p, length, &items, &count)) GUIMenuFreeItems(items, count);
                rec.io->free(p);
            }
    }
    ResCloseFile(rec);
    return 0;
}
