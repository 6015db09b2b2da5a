// libFuzzer target: arbitrary request records, as a hostile link peer could
// send them, against a trap session without a program. Requests that would
// start programs or create, erase or run files are left out: they act on the
// machine by design, and their parsing is the same as the others'.
#include <cstddef>
#include <cstdint>

#include "dig/trap/trap_records.h"
#include "dig/trap/trap_services.h"
#include "platform/trelm/trap_session.h"

namespace {

bool ActsOnTheMachine(const uint8_t *data, size_t size) {
    using trap::TrapRequestCode;
    auto code = static_cast<TrapRequestCode>(data[0]);
    if (code == TrapRequestCode::TrapReqLoadProgram || code == TrapRequestCode::TrapReqRedirectInput ||
        code == TrapRequestCode::TrapReqRedirectOutput || code == TrapRequestCode::TrapReqReadUserKey)
        return true;
    if (code != TrapRequestCode::TrapReqCallService) return false;
    if (size < trap::ServiceHead::kSize) return false;
    uint32_t id = bytes::get32(data + 1);
    uint8_t sub = data[5];
    // Service ids as the session numbers them: 1 Files, 2 FileInfo.
    return (id == 1 && sub != 0 && sub != 2 && sub != 3 && sub != 6 && sub != 8) || (id == 2 && sub == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static trelm::TrapSession session{trelm::TrapSettings{}};
    static uint8_t reply[trelm::kMaxMessage + 64];
    if (size == 0 || ActsOnTheMachine(data, size)) return 0;
    uint16_t n = session.Request(data, size, reply, size % sizeof reply);
    if (n > size % sizeof reply) __builtin_trap();
    return 0;
}
