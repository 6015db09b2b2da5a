// Instruction texts, lengths and memory references through the architecture
// manager.
#include "dravik/engine/instructions.h"

#include <cstring>
#include <vector>

#include "dravik/h/engine_state.h"
#include "dravik/h/format.h"
#include "dravik/h/literals.h"
#include "dravik/h/scanner.h"
#include "hosting/mad_manager.h"

namespace {

// Turns addresses into instruction texts and lengths, and decoded instructions into the values
// their operands refer to, through the active architecture plug-in. The functions that take an
// address decode into one shared scratch record and question the plug-in about it at once, because
// the next decoding overwrites it. MemoryReferencesText works on a record its caller has decoded.
// Registers and memory values come through the service table, whose routines may be null.
InstructionServices g_services{};

// A scratch decoding record of the size the active plug-in states.
MadDisasmData *Scratch() {
    // The size is asked for on each call, as another plug-in may need more; the buffer grows and
    // never shrinks. A size of 0 on a still empty buffer gives null, which Decode takes as
    // failure.
    static std::vector<uint8_t> data;
    size_t size = MADDisasmDataSize();
    if (data.size() < size) data.resize(size);
    return data.empty() ? nullptr : data.data();
}

bool Decode(const AddressRecord &address, int16_t count, MadDisasmData **dd) {
    *dd = Scratch();
    if (*dd == nullptr) return false;
    // MADDisasm gets a pointer, so it works on a copy and the caller's address stays as it was.
    AddressRecord at = address;
    return MADDisasm(*dd, &at, count) == kMadOk;
}

constexpr uint16_t kMnemonicAndOperands = 3;
constexpr uint16_t kImplicitStackReference = 0x04;

struct ReferenceText {
    char *text;
    char *end;
};

MadWalkResult AppendMemoryReference(AddressRecord address, MadTypeHandle type, uint16_t kind, void *data) {
    if (kind & kImplicitStackReference) return 0;
    auto &out = *static_cast<ReferenceText *>(data);
    char *p = out.text + std::strlen(out.text);
    // The blank goes only between pairs; the first one starts the text.
    if (p != out.text) p = FormatString(p, static_cast<size_t>(out.end - p), " ");
    p = FormatString(p, static_cast<size_t>(out.end - p), "%a=", address);
    uint8_t value[64] = {};
    bool read = g_services.ReadValue != nullptr && g_services.ReadValue(address, type, value, sizeof value);
    if (!read) {
        // Memory that cannot be read shows as unknown, not as stale bytes.
        FormatString(p, static_cast<size_t>(out.end - p), "%s", Literal(LiteralId::Id30002));
        return 0;
    }
    uint16_t length = static_cast<uint16_t>(out.end - p);
    // When the conversion fails, the pair ends after its equals sign.
    if (MADTypeHandleToString(CurrentRadix(), type, value, &length, p) != kMadOk) *p = '\0';
    return 0;
}

}  // namespace

InstructionServices &InstructionServiceTable() { return g_services; }

void FormatInstruction(const AddressRecord &address, char *buffer, size_t size) {
    if (size == 0) return;
    buffer[0] = '\0';
    MadDisasmData *dd;
    if (!Decode(address, 0, &dd)) return;
    MADDisasmFormat(dd, kMnemonicAndOperands, CurrentRadix(), buffer, static_cast<uint16_t>(size > 0xFFFF ? 0xFFFF : size));
    // Closes the text at the buffer's end whatever the plug-in wrote, also when the size passed on
    // was capped at 65535.
    buffer[size - 1] = '\0';
    TrimTrailingBlanks(buffer);
}

bool InstructionLengthAt(const AddressRecord &address, uint32_t *length) {
    MadDisasmData *dd;
    if (!Decode(address, 0, &dd)) return false;
    *length = MADDisasmInsSize(dd);
    return true;
}

bool PreviousInstructionLength(const AddressRecord &address, uint32_t *length) {
    MadDisasmData *dd;
    if (!Decode(address, -1, &dd)) return false;
    *length = MADDisasmInsSize(dd);
    return true;
}

bool MemoryReferencesText(MadDisasmData *decoded) {
    char *text = SharedTextBuffer();
    text[0] = '\0';
    // The end is the buffer's last byte, so the sizes worked out from it leave that byte spare.
    ReferenceText out{text, text + kSharedTextSize - 1};
    const MadRegisterBlock *regs = g_services.CurrentRegisters != nullptr ? g_services.CurrentRegisters() : nullptr;
    MADDisasmMemRefWalk(decoded, AppendMemoryReference, regs, &out);
    return text[0] != '\0';
}
