// Memory changed from a data window, recorded for replay.
#include "dravik/engine/memory_modify.h"

#include <cstdio>
#include <string>

#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/scanner.h"

bool RecordMemoryModify(const AddressRecord &address, const uint8_t *bytes, size_t length) {
    if (length == 0) return true;
    // The bytes one by one, whatever the item's type: a real or an address
    // written through a text of its value could come back rounded.
    char text[32];
    std::snprintf(text, sizeof text, "/byte 0x%X:0x%X", address.segment, address.offset);
    std::string arguments = text;
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(text, sizeof text, ", 0x%02X", bytes[i]);
        arguments += text;
    }
    // The MOdify command opens the history step, writes, records the line
    // and announces the change.
    return SpawnCall([&] {
        ScanTextScope scope(arguments.c_str());
        GetCommandHandler(kCmdModify)();
    }) == 0;
}
