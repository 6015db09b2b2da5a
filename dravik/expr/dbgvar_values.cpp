// The built-in debugger variables, whose names begin "dbg$": values computed
// when read, never assigned.
#include <cstring>

#include "dravik/expr/plugin_internal_reader.h"

#include "dig/ascii_case.h"
#include "dravik/h/expr_stack.h"
#include "dravik/h/mstate.h"
#include "dravik/h/go_trace.h"
#include "dravik/h/prog_load.h"
#include "dravik/h/set_options.h"
#include "dravik/h/scanner.h"
#include "dravik/h/symlookup_names.h"
#include "dravik/h/threads.h"
#include "dravik/h/trap_link.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/ui_services.h"

namespace {

// Process and thread ids are Linux ids, which exceed 16 bits: those
// variables are four bytes wide so that their values are never cut.
enum VarType : uint8_t { kWord, kLong, kFarAddress };

// A row's index in kVariables is the variable's number, on which WordValue and AddressValue
// switch. Adding a row anywhere but at the end shifts the numbers after it, and their cases must
// move along.
struct BuiltinVariable {
    const char *name;
    VarType type;
};

// In variable-number order.
constexpr BuiltinVariable kVariables[] = {
    {"dbg$radix", kWord},  {"dbg$monitor", kWord}, {"dbg$top", kWord},    {"dbg$bottom", kWord},
    {"dbg$psp", kLong},    {"dbg$pid", kLong},     {"dbg$remote", kWord}, {"dbg$code", kFarAddress},
    {"dbg$data", kFarAddress}, {"dbg$machine", kWord}, {"dbg$cpu", kWord}, {"dbg$fpu", kWord},
    {"dbg$os", kWord},     {"dbg$32", kWord},      {"dbg$left", kWord},   {"dbg$right", kWord},
    {"dbg$etid", kLong},   {"dbg$ctid", kLong},    {"dbg$ntid", kLong},   {"dbg$ip", kFarAddress},
    {"dbg$sp", kFarAddress}, {"dbg$bp", kFarAddress}, {"dbg$loaded", kWord}, {"dbg$DRAVIK_TNG", kWord},
    {"dbg$NIL", kFarAddress}, {"dbg$src", kWord},  {"dbg$kanji", kWord},
};
constexpr int kVariableCount = sizeof kVariables / sizeof kVariables[0];

// The first name comes with a length and need not be terminated. Comparing lengths first keeps a
// mere prefix from matching: "dbg$r" is not "dbg$radix".
bool SameName(const char *a, size_t n, const char *b, bool with_case) {
    return std::strlen(b) == n && text::SameChars(a, b, n, with_case);
}

// The numbers are positions in kVariables: 3 is dbg$bottom, 15 is dbg$right. dbg$top and dbg$left
// have no case and get 0 from the default, which is the screen's upper left corner.
uint32_t WordValue(int number) {
    switch (number) {
        case 0: return CurrentRadix();
        case 1: return Ui().IsColourScreen() ? 1 : 0;
        case 3: return static_cast<uint16_t>(Ui().LogicalScreenHeight());
        case 4:
        // dbg$psp and dbg$pid share one value, the process id, and read 0 while no program is
        // loaded.
        case 5: return ProgramLoaded() ? TrapProgram().processId : 0;
        case 6: return TrapLink().remote ? 1 : 0;
        case 9: return TrapSystemConfig().arch;
        case 10: return TrapSystemConfig().cpu;
        case 11: return TrapSystemConfig().fpu;
        case 12: return TrapSystemConfig().os;
        // Follows the current integer size, so dbg$32 is 1 whenever default integers are at least
        // four bytes wide.
        case 13: return DefaultIntegerSize() >= 4 ? 1 : 0;
        case 15: return static_cast<uint16_t>(Ui().LogicalScreenWidth());
        case 16: return ExecutionThreadId();
        case 17: return CurrentMachineState().thread;
        case 18: return NextThreadId();
        case 22: return ProgramLoaded() ? 1 : 0;
        case 23: return 1;
        case 25: return TraceLevelSetting() == kLevelSource ? 1 : 0;
        case 26: return Ui().IsDBCSEnabled() ? 1 : 0;
        default: return 0;
    }
}

AddressRecord AddressValue(int number) {
    switch (number) {
        case 7: return GetCodeAddress();
        case 8: return GetDataAddress();
        case 19: return CurrentIPAddress();
        case 20: return CurrentSPAddress();
        case 21: return CurrentFPAddress();
        default: return NullAddress;  // dbg$NIL
    }
}

}  // namespace

size_t DebuggerVariableCount() { return kVariableCount; }
// Null for a number out of range, so a caller may also list the names by counting up from 0 until
// null comes back.
const char *DebuggerVariableName(int number) { return number >= 0 && number < kVariableCount ? kVariables[number].name : nullptr; }

// A name with a scope or qualifiers is refused at once, as the built-in variables belong to no
// module or routine. Returns the variable's number, or -1.
int FindDebuggerVariable(const LookupItem &item) {
    if (item.scope != nullptr || item.qualifiers != 0) return -1;
    bool with_case = (item.flags & kLookupCaseSensitive) != 0;
    for (int i = 0; i < kVariableCount; i++)
        if (SameName(item.name, item.name_length, kVariables[i].name, with_case)) return i;
    return -1;
}

// Any number is accepted: one out of range yields an unsigned two-byte 0. The size and type set
// here must agree with those InstallDebuggerVariables puts in the variable's record.
void DebuggerVariableValue(int number, ExprStackItem *out) {
    out->flags = 0;
    out->type = nullptr;
    if (number >= 0 && number < kVariableCount && kVariables[number].type == kFarAddress) {
        out->info = {6, kTypeAddress, kModFar};
        out->v.address = AddressValue(number);
        return;
    }
    bool wide = number >= 0 && number < kVariableCount && kVariables[number].type == kLong;
    out->info = {static_cast<uint16_t>(wide ? 4 : 2), kTypeInteger, kModUnsigned};
    uint32_t value = number >= 0 && number < kVariableCount ? WordValue(number) : 0;
    // Word variables are cut to 16 bits to match their stated size, so 0x12345 would read as
    // 0x2345. The process and thread ids are kLong and keep the whole value.
    out->v.integer = wide ? value : static_cast<uint16_t>(value);
}

namespace {

// The variables as records of the debugger's own symbol table, which
// answers lookups of their names: type, storage class 1 (computed when
// read), the variable's number, and the name from offset 27.
constexpr size_t kRecordNameAt = 27;
// Each record has 16 bytes for its name. The longest now, dbg$DRAVIK_TNG, takes 14, and the zeroed
// storage leaves a terminator after it. A name of more than 16 characters would run into the next
// record.
uint8_t g_records[kVariableCount][kRecordNameAt + 16];
// The extra element is not assigned and stays null as static storage, which marks the end of the
// list.
const uint8_t *g_record_list[kVariableCount + 1];

// Recovers the variable's number from bytes 6 and 7, low byte first, and computes the value at
// that moment. The output buffer needs room for the size in the record, up to 6 bytes.
bool RecordValue(const uint8_t *record, void *out) {
    ExprStackItem value;
    DebuggerVariableValue(record[6] | (record[7] << 8), &value);
    ValueToRaw(&value, static_cast<uint8_t *>(out));
    return true;
}

}  // namespace

// The variables become records of the debugger's own symbol table.
void InstallDebuggerVariables() {
    for (int i = 0; i < kVariableCount; i++) {
        uint8_t *r = g_records[i];
        bool address = kVariables[i].type == kFarAddress;
        r[0] = address ? kTypeAddress : kTypeInteger;
        r[1] = address ? kModFar : kModUnsigned;
        // Far addresses take 6 bytes, process and thread ids 4, the rest 2. RecordValue produces
        // its raw value from a separately computed size, so change both places together.
        r[2] = address ? 6 : kVariables[i].type == kLong ? 4 : 2;
        r[4] = 1;
        // Only the low byte of the number is written and byte 7 stays 0, which is enough up to
        // number 255.
        r[6] = static_cast<uint8_t>(i);
        size_t n = std::strlen(kVariables[i].name);
        r[26] = static_cast<uint8_t>(n);
        std::memcpy(r + kRecordNameAt, kVariables[i].name, n);
        g_record_list[i] = r;
    }
    InternalVariables variables;
    variables.builtin = g_record_list;
    variables.value = RecordValue;
    // The local structure carries pointers to static arrays, so the records stay valid after this
    // function returns.
    SetInternalVariables(variables);
}
