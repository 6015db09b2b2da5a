// Decoding and checking of syntax-file grammar programs.
#include "dravik/expr/prs_program.h"

#include <cstring>
#include <vector>

namespace {

// Action numbers group by bits 5-7; each group has its own last index.
// Group 7 does nothing for any index.
constexpr uint8_t kGroupLastIndex[8] = {0x1A, 0x1F, 0x09, 0x0A, 0x03, 0x03, 0x0D, 0x1F};

// Serves lookups by name and number only. PrsActionExists goes by kGroupLastIndex, so a new action
// at the end of a group needs a change in both: the last entry of group 6 is 0xCD, which matches
// its limit 0x0D.
constexpr PrsActionName kActions[] = {
    // Parser state.
    {"value_mode", 0x00}, {"register_mode", 0x01}, {"parse_only", 0x02}, {"parse_only_count", 0x03},
    {"nothing", 0x04}, {"save_pos", 0x05}, {"restore_pos", 0x06}, {"drop_pos", 0x07},
    {"quoted", 0x08}, {"rescan", 0x09}, {"append_char", 0x0A}, {"append_escape", 0x0B},
    {"append_code", 0x0C}, {"char_constants", 0x0D}, {"open_call", 0x0E}, {"substring_start", 0x0F},
    {"substring_end", 0x10}, {"substring_flag", 0x11}, {"get_substring_flag", 0x12},
    {"release_call", 0x13}, {"flag_on", 0x14}, {"flag_off", 0x15}, {"test_flag", 0x16},
    {"unread_flag", 0x17}, {"load_top", 0x18}, {"subscript", 0x19}, {"after_subscript", 0x1A},
    // Operators.
    {"assign", 0x20}, {"mul", 0x21}, {"div", 0x22}, {"mod", 0x23}, {"sub", 0x24}, {"shift", 0x25},
    {"and", 0x26}, {"xor", 0x27}, {"or", 0x28}, {"address_of", 0x29}, {"deref_as", 0x2A},
    {"member", 0x2B}, {"call", 0x2C}, {"cast", 0x2D}, {"add", 0x2E}, {"seg_off", 0x2F},
    {"equal", 0x30}, {"less", 0x31}, {"truth", 0x32}, {"defined", 0x33}, {"replace_int", 0x34},
    {"base_type", 0x35}, {"pointer_type", 0x36}, {"type_name", 0x37}, {"complex", 0x38},
    {"concat", 0x39}, {"reinterpret", 0x3A}, {"ptr_add", 0x3B}, {"ptr_sub", 0x3C},
    {"deref", 0x3D}, {"pointer_type_form", 0x3E}, {"scope", 0x3F},
    // Operands.
    {"push_int", 0x40}, {"push_position", 0x41}, {"registers", 0x42}, {"number", 0x43},
    {"push_base_type", 0x44}, {"dup", 0x45}, {"pop", 0x46}, {"push_string", 0x47},
    {"high_byte_one", 0x48}, {"push_type_code", 0x49},
    // Stack entries.
    {"swap", 0x60}, {"move_top", 0x61}, {"shape", 0x62}, {"rvalue", 0x63}, {"load", 0x64},
    {"value_raised", 0x65}, {"value", 0x66}, {"kind", 0x67}, {"sym_kind", 0x68},
    {"resolve", 0x69}, {"entry_state", 0x6A},
    // Counter register.
    {"count_set", 0x80}, {"count_add", 0x81}, {"count_push", 0x82}, {"count_pop", 0x83},
    // Specifier bits.
    {"spec_set", 0xA0}, {"spec_get", 0xA1}, {"spec_test_set", 0xA2}, {"spec_keep", 0xA3},
    // Symbol lookups.
    {"lookup_start", 0xC0}, {"lookup_finish", 0xC1}, {"image_qualifier", 0xC2},
    {"module_qualifier", 0xC3}, {"file_scope_on", 0xC4}, {"file_scope_off", 0xC5},
    {"scope_to_name", 0xC6}, {"lookup_name", 0xC7}, {"operator_name", 0xC8},
    {"line_number", 0xC9}, {"type_lookup", 0xCA}, {"lookup_kind", 0xCB}, {"lookup_found", 0xCC},
    {"extend_scope", 0xCD},
    // Does nothing.
    {"idle", 0xE0},
};

// Indexed by opcode, so the order must follow the opcode values from 0 to kPrsFail.
constexpr const char *kOpcodeNames[] = {"match", "next", "note", "error", "jump", "call", "setval",
                                        "return", "switch", "switchval", "setarg", "action", "fail"};

// The two switch opcodes would pass this test too, but PrsDecode handles them before asking.
// Opcodes above kPrsFail have no operand and take one byte.
bool HasShortOrLongOperand(uint8_t opcode) {
    return opcode != kPrsNext && opcode != kPrsReturn && opcode <= kPrsFail;
}

// Reads an operand of width 1 or 2 at p; false when it does not fit.
bool ReadOperand(const uint8_t *program, size_t size, size_t at, bool long_form, bool is_signed, int32_t *out) {
    // The low byte comes first. Bytes F0 FF give -16 when signed and 65520 when not; a single byte
    // F0 gives -16 or 240.
    if (long_form) {
        if (at + 2 > size) return false;
        *out = static_cast<int16_t>(program[at] | (program[at + 1] << 8));
        // A 2-byte operand is used unchanged: tokens are unsigned words.
        if (!is_signed) *out &= 0xFFFF;
        return true;
    }
    if (at + 1 > size) return false;
    *out = is_signed ? static_cast<int8_t>(program[at]) : program[at];
    return true;
}

// The tables: a series of texts, each followed by 2 bytes, ended by an empty
// text, all inside the block.
bool TableIsClosed(const uint8_t *table, size_t size) {
    // For the bytes of "if", a zero, two number bytes and a final zero, at moves from 0 to 5,
    // finds the empty text and succeeds. Without the final zero, at equals the size 5 and the
    // table is refused. An empty block is refused as well.
    size_t at = 0;
    while (at < size) {
        const void *nul = std::memchr(table + at, 0, size - at);
        if (nul == nullptr) return false;
        size_t n = static_cast<size_t>(static_cast<const uint8_t *>(nul) - (table + at));
        if (n == 0) return true;
        at += n + 3;
    }
    return false;
}

}  // namespace

// Tokens are compared as unsigned numbers. Other operands are signed, which lets jumps and calls
// go backwards.
bool PrsOperandIsSigned(uint8_t opcode) { return opcode != kPrsMatch && opcode != kPrsSwitchToken; }

// Decodes one instruction and writes *out only on success. An offset at or past the end fails,
// which is how RunGrammar notices that it ran off the program.
bool PrsDecode(const uint8_t *program, size_t size, size_t at, PrsInstruction *out) {
    if (at >= size) return false;
    PrsInstruction insn;
    insn.at = at;
    insn.opcode = program[at] & kPrsOpcodeMask;
    insn.long_form = (program[at] & kPrsLongOperands) != 0;
    size_t p = at + 1;
    if (insn.opcode == kPrsSwitchToken || insn.opcode == kPrsSwitchValue) {
        if (p + 1 > size) return false;
        // The entry count takes one byte even in the long form; only the keys get wider.
        insn.operand = program[p++];
        insn.table = p;
        // An entry is a key and a 2-byte target. Three long entries take 3 * 4 = 12 bytes, so the
        // instruction is 14 bytes long; in the short form it is 11.
        size_t entry = (insn.long_form ? 2 : 1) + 2;
        size_t bytes = static_cast<size_t>(insn.operand) * entry;
        // p is at most size here, so the subtraction cannot wrap.
        if (bytes > size - p) return false;
        p += bytes;
    } else if (HasShortOrLongOperand(insn.opcode)) {
        if (!ReadOperand(program, size, p, insn.long_form, PrsOperandIsSigned(insn.opcode), &insn.operand)) return false;
        p += insn.long_form ? 2 : 1;
    }
    insn.length = p - at;
    *out = insn;
    return true;
}

// Does no bounds check of its own: insn must come from PrsDecode on the same program, and i must
// be below its operand. With a short table at 20, entry 2 has its key at 26 and its target at 27
// and 28.
PrsSwitchEntry PrsSwitchAt(const uint8_t *program, const PrsInstruction &insn, unsigned i) {
    size_t width = insn.long_form ? 2 : 1;
    size_t p = insn.table + i * (width + 2);
    PrsSwitchEntry e;
    ReadOperand(program, p + width, p, insn.long_form, insn.opcode == kPrsSwitchValue, &e.key);
    e.target = static_cast<uint16_t>(program[p + width] | (program[p + width + 1] << 8));
    return e;
}

// Signed, so that a target before the program start shows as negative: operand -5 at offset 2
// gives -3, which PrsCheck refuses.
long PrsBranchTarget(const PrsInstruction &insn) { return static_cast<long>(insn.at) + insn.operand; }

// Reads program, keywords and operators in that order, each after a 2-byte length with the low
// byte first. The results point into data, so data must outlive them. Bytes after the third block
// are accepted, and *out is written only on success.
bool PrsSplitBlocks(const uint8_t *data, size_t size, PrsBlocks *out) {
    const uint8_t *blocks[3];
    size_t sizes[3];
    size_t at = 0;
    for (int i = 0; i < 3; i++) {
        // at never exceeds size, so size - at cannot wrap, even for empty input.
        if (size - at < 2) return false;
        size_t n = static_cast<size_t>(data[at] | (data[at + 1] << 8));
        at += 2;
        if (n > size - at) return false;
        blocks[i] = data + at;
        sizes[i] = n;
        at += n;
    }
    *out = {blocks[0], sizes[0], blocks[1], sizes[1], blocks[2], sizes[2]};
    return true;
}

// Returns null for a good program, otherwise a short text with the reason. It does not look for
// endless loops; RunGrammar limits those by counting steps.
const char *PrsCheck(const PrsBlocks &b) {
    if (b.program_size == 0) return "empty program";
    if (!TableIsClosed(b.keywords, b.keywords_size)) return "keyword table not closed";
    if (!TableIsClosed(b.operators, b.operators_size)) return "operator table not closed";
    // Marks the offsets where instructions begin. Branches are checked in a second pass, because a
    // forward target is not yet marked when its branch is decoded.
    std::vector<bool> starts(b.program_size, false);
    std::vector<PrsInstruction> code;
    for (size_t at = 0; at < b.program_size;) {
        PrsInstruction insn;
        if (!PrsDecode(b.program, b.program_size, at, &insn)) return "instruction cut off";
        // Action operands are decoded as signed, so a short 0xE0 arrives as -32; the cast turns it
        // back into 0xE0.
        if (insn.opcode == kPrsAction && !PrsActionExists(static_cast<uint8_t>(insn.operand)))
            return "unknown action";
        starts[at] = true;
        code.push_back(insn);
        at += insn.length;
    }
    // Being inside the program is not enough: a target in the middle of an instruction would make
    // the interpreter run operand bytes as opcodes.
    auto lands = [&](long target) { return target >= 0 && static_cast<size_t>(target) < b.program_size && starts[target]; };
    for (const PrsInstruction &insn : code) {
        if ((insn.opcode == kPrsJump || insn.opcode == kPrsCall) && !lands(PrsBranchTarget(insn)))
            return "branch outside the program";
        if (insn.opcode == kPrsSwitchToken || insn.opcode == kPrsSwitchValue) {
            for (unsigned i = 0; i < static_cast<unsigned>(insn.operand); i++)
                if (!lands(PrsSwitchAt(b.program, insn, i).target)) return "switch target outside the program";
        }
    }
    return nullptr;
}

const PrsActionName *PrsActionNames(size_t *count) {
    *count = sizeof kActions / sizeof kActions[0];
    return kActions;
}

// The top three bits select the group and the low five the index. 0x6A is index 0x0A of group 3,
// the last one there, so 0x6B does not exist.
bool PrsActionExists(uint8_t number) { return (number & 0x1F) <= kGroupLastIndex[number >> 5]; }

// Null does not prove that a number is invalid: 0xE5 passes PrsActionExists but has no name in the
// table.
const char *PrsActionNameOf(uint8_t number) {
    for (const PrsActionName &a : kActions)
        if (a.number == number) return a.name;
    return nullptr;
}

const char *PrsOpcodeName(uint8_t opcode) { return opcode <= kPrsFail ? kOpcodeNames[opcode] : nullptr; }
