// Syntax-file loading and the grammar-program interpreter.
#include "dravik/h/prs_parse.h"

#include <cstring>

#include "dravik/expr/prs_program.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_stack.h"
#include "dravik/h/file_layer.h"
#include "dravik/h/memory.h"
#include "dravik/h/prs_actions.h"
#include "dravik/h/scanner.h"
#include "dravik/h/startup.h"

namespace {

// blocks and tables hold pointers into buffer, so the three must change together. SyntaxTablesInit
// can leave a buffer with no program, so a non-null buffer does not mean that a language is
// loaded.
struct Language {
    uint8_t *buffer = nullptr;  // the three blocks as read
    size_t capacity = 0;
    PrsBlocks blocks;
    SyntaxTables tables;
};

Language g_language;

constexpr size_t kInitialCapacity = 4096;
// Instructions one parse may run. The longest command line takes a small
// part of this; a program that loops without end (a damaged file) stops.
constexpr unsigned long kMaxSteps = 1000000;
// Each of the three blocks has a 2-byte length and at most 65535 bytes, which makes 196611 bytes
// in all.
constexpr size_t kMaxSyntaxFile = 3 * (2 + 0xFFFF);

[[noreturn]] void ParseFileFault() { ExprFail(kErrInternal, LiteralId::InternalErrorInParseFile); }

// The report of a grammar ERROR instruction.
[[noreturn]] void GrammarError(int code) {
    // The codes are operands stored in syntax files, so renumbering a case changes what existing
    // files report.
    switch (code) {
        case 0: ReportError(0, LiteralId::DuplicateTypeSpecifier); break;
        case 1: ReportError(0, LiteralId::IllegalTypeForOperation); break;
        case 2: ReportError(0, LiteralId::InvalidTypeSpecifier); break;
        case 3: ReportError(kErrLocation, LiteralId::ExpectingARegisterName); break;
        case 4: ReportError(kErrLocation, LiteralId::ExpectingAnOperand); break;
        case 5: ReportError(kErrLocation, LiteralId::ExpectingAName); break;
        case 6: ReportError(0, LiteralId::IncorrectVersionOfParseFile); break;
        default: ParseFileFault();
    }
    ExprUnwind();
}

// Runs the grammar program from its first byte until the outermost RETURN.
void RunGrammar() {
    const uint8_t *program = g_language.blocks.program;
    size_t size = g_language.blocks.program_size;
    // Holds the offsets at which callers resume. It is separate from the expression stack, which
    // the actions work on.
    size_t return_stack[kPrsReturnDepth];
    unsigned depth = 0;
    // value is the result register: SETVAL and each action write it, and the value switch tests
    // it. argument keeps its setting across actions until the next SETARG.
    int16_t value = 0;
    int16_t argument = 0;
    // A local copy of the scanner's token. Whatever may move the scanner must read it again, or
    // later matches test a stale token.
    unsigned token = CurrentToken();
    unsigned long steps = 0;
    for (size_t ip = 0;; steps++) {
        if (steps == kMaxSteps) {
            ReportError(kErrLocation, LiteralId::ExpressionTooComplexToEvaluate);
            ExprUnwind();
        }
        PrsInstruction insn;
        // A checked program cannot run off its end except by falling
        // through its last instruction.
        if (!PrsDecode(program, size, ip, &insn)) ParseFileFault();
        size_t next = ip + insn.length;
        switch (insn.opcode) {
            case kPrsMatch:
                // A mismatch ends the parse here; the unwind makes sure of that even if
                // RequireToken returns.
                if (token != static_cast<unsigned>(insn.operand)) {
                    RequireToken(static_cast<uint8_t>(insn.operand));
                    ExprUnwind();
                }
                ScanToken();
                token = CurrentToken();
                break;
            case kPrsNext:
                ScanToken();
                token = CurrentToken();
                break;
            case kPrsNote: break;
            case kPrsError: GrammarError(insn.operand);
            // The offset counts from the first byte of the jump itself, not from the next
            // instruction: a jump at 10 with operand -4 goes to 6.
            case kPrsJump: next = static_cast<size_t>(PrsBranchTarget(insn)); break;
            case kPrsCall:
                if (depth == kPrsReturnDepth) {
                    ReportError(kErrLocation, LiteralId::ExpressionTooComplexToEvaluate);
                    ExprUnwind();
                }
                return_stack[depth++] = next;
                next = static_cast<size_t>(PrsBranchTarget(insn));
                break;
            case kPrsSetVal: value = static_cast<int16_t>(insn.operand); break;
            case kPrsReturn:
                // A RETURN with nothing left on the return stack belongs to the outermost rule, so
                // it ends the whole parse.
                if (depth == 0) return;
                next = return_stack[--depth];
                break;
            case kPrsSwitchToken:
            case kPrsSwitchValue: {
                // The first matching entry wins. With no match, next still points past the table,
                // so the code after the switch serves as the default case.
                for (unsigned i = 0; i < static_cast<unsigned>(insn.operand); i++) {
                    PrsSwitchEntry e = PrsSwitchAt(program, insn, i);
                    bool hit = insn.opcode == kPrsSwitchToken ? token == static_cast<unsigned>(e.key & 0xFFFF)
                                                              : value == static_cast<int16_t>(e.key);
                    if (!hit) continue;
                    // A token switch consumes the token it matched; a value switch leaves the
                    // scanner alone.
                    if (insn.opcode == kPrsSwitchToken) {
                        ScanToken();
                        token = CurrentToken();
                    }
                    // Switch targets are absolute offsets in the program, unlike the relative
                    // operands of jump and call.
                    next = e.target;
                    break;
                }
                break;
            }
            case kPrsSetArg: argument = static_cast<int16_t>(insn.operand); break;
            case kPrsAction:
                // The action receives the old value and its result replaces it. Actions may move
                // the scanner, hence the fresh token below.
                value = static_cast<int16_t>(RunAction(static_cast<uint8_t>(insn.operand), argument, value));
                token = CurrentToken();
                break;
            case kPrsFail: ParseFileFault();
            default: break;  // opcodes above 12 are skipped
        }
        ip = next;
    }
}

}  // namespace

// Only the scanner lets go of the tables. The loaded language stays in g_language, and the next
// ParseExpression installs it again.
void ClearParseTables() { SetSyntaxTables(nullptr); }

namespace {

// On success the caller owns *out and releases it with MemFree. On failure the data is already
// freed and both outputs are unchanged.
bool ReadWholeFile(FileHandle file, uint8_t **out, size_t *size) {
    size_t capacity = kInitialCapacity, used = 0;
    auto *data = static_cast<uint8_t *>(MemAlloc(capacity));
    if (data == nullptr) return false;
    for (;;) {
        if (used == capacity) {
            // Doubling from 4096 first reaches the limit of 196611 at 262144, so the buffer never
            // grows beyond that.
            if (capacity >= kMaxSyntaxFile) break;  // what is beyond the blocks is never read
            auto *bigger = static_cast<uint8_t *>(MemRealloc(data, capacity * 2));
            if (bigger == nullptr) {
                MemFree(data);
                return false;
            }
            data = bigger;
            capacity *= 2;
        }
        // A read may return less than was asked for, so only a result of 0 counts as the end of
        // the file.
        long n = FileRead(file, data + used, capacity - used);
        if (n < 0) {
            MemFree(data);
            return false;
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    *out = data;
    *size = used;
    return true;
}

}  // namespace

void SyntaxTablesInit() {
    if (g_language.buffer != nullptr) return;
    g_language.buffer = static_cast<uint8_t *>(MemAllocOrFail(kInitialCapacity));
    g_language.capacity = kInitialCapacity;
}

// Resetting the whole struct also drops the block and table pointers into the freed buffer, and
// SyntaxTablesLoaded becomes false.
void SyntaxTablesFini() {
    MemFree(g_language.buffer);
    g_language = Language();
}

bool SyntaxTablesLoaded() { return g_language.blocks.program != nullptr; }

// A successful LoadSyntaxImage turns case sensitivity back on, so a caller who wants it off must
// call this after loading.
void SetLanguageCaseSensitive(bool on) {
    if (g_language.tables.case_sensitive == on) return;
    g_language.tables.case_sensitive = on;
    if (CurrentSyntaxTables() == &g_language.tables) SetScanPos(ScanPos());
}

// Searches the keywords first, then the operators, and returns the first entry with this number.
// The text lies inside the language buffer, so it is valid only until the next successful load or
// SyntaxTablesFini. When nothing is found, *length is not written.
const char *LanguageTokenText(uint16_t number, size_t *length) {
    for (const uint8_t *table : {g_language.blocks.keywords, g_language.blocks.operators}) {
        // The tables were checked on loading: every entry ends inside its block.
        for (const uint8_t *p = table; p != nullptr && *p != 0;) {
            size_t n = std::strlen(reinterpret_cast<const char *>(p));
            if ((p[n + 1] | (p[n + 2] << 8)) == number) {
                *length = n;
                return reinterpret_cast<const char *>(p);
            }
            // Steps over the text, its zero byte and the 2-byte number. For "if", n is 2, the
            // number is at p[3] and p[4], and the next entry starts at p + 5.
            p += n + 3;
        }
    }
    return nullptr;
}

// Checks the caller's bytes before anything is replaced, then works on a copy, so the caller keeps
// ownership of data.
bool LoadSyntaxImage(const uint8_t *data, size_t size) {
    PrsBlocks blocks;
    if (!PrsSplitBlocks(data, size, &blocks) || PrsCheck(blocks) != nullptr) return false;
    // A new buffer: a file that fails leaves the language in use untouched.
    size_t used = static_cast<size_t>(blocks.operators + blocks.operators_size - data);
    size_t capacity = used > kInitialCapacity ? used : kInitialCapacity;
    auto *buffer = static_cast<uint8_t *>(MemAlloc(capacity));
    if (buffer == nullptr) return false;
    std::memcpy(buffer, data, used);
    // The first split pointed into data; this one points the blocks into the copy. It cannot fail,
    // because the same bytes have just been split.
    PrsSplitBlocks(buffer, used, &blocks);
    MemFree(g_language.buffer);
    g_language.buffer = buffer;
    g_language.capacity = capacity;
    g_language.blocks = blocks;
    g_language.tables.keywords = blocks.keywords;
    g_language.tables.operators = blocks.operators;
    g_language.tables.case_sensitive = true;
    return true;
}

// Returns false when the file is not found, cannot be read or does not pass the checks; in each
// case the language loaded before stays in use.
bool LoadSyntaxFile(const char *name) {
    char found[512];
    FileHandle file = OpenLocalFileOnPath(name, "prs", found, sizeof found);
    if (file == kNoFile) return false;
    uint8_t *data = nullptr;
    size_t size = 0;
    bool ok = ReadWholeFile(file, &data, &size);
    FileClose(file);
    if (!ok) return false;
    ok = LoadSyntaxImage(data, size);
    MemFree(data);
    return ok;
}

void ParseExpression() {
    if (!SyntaxTablesLoaded()) ParseFileFault();
    // The scanner uses this language's tables only while the expression is parsed; on a normal
    // return the earlier ones are put back. The result is left on top of the expression stack.
    const SyntaxTables *previous = CurrentSyntaxTables();
    SetSyntaxTables(&g_language.tables);
    RunGrammar();
    ExprLoadTop();
    SetSyntaxTables(previous);
}

// Must run before the parse, since it also clears a parse-only count left by ParseExprNoEval.
void SetParseModes(int value_mode) {
    ParseOnlyCounter() = 0;
    ExprValueMode() = value_mode;
}

void ParseWithMode(int value_mode) {
    SetParseModes(value_mode);
    ParseExpression();
}

// The result stays on the expression stack, and the caller has to pop it.
void EvalWithMode(int value_mode) {
    ParseWithMode(value_mode);
    ExprRValue(ExprStackTop());
}

void EvalExpr() { EvalWithMode(1); }

// Does not go through SetParseModes, because that would set the counter back to 0.
void ParseExprNoEval() {
    ParseOnlyCounter() = 1;
    ExprValueMode() = 1;
    ParseExpression();
}

// Leaves no entry of its own behind: the integer is copied out before the pop.
uint64_t EvalU64() {
    EvalExpr();
    // An array takes part as the address of its first element.
    ExprRValueCore(ExprStackTop());
    ConvertEntry(ExprStackTop(), kTypeInteger, kModUnsigned, 8);
    uint64_t v = ExprStackTop()->v.integer;
    PopEntry();
    return v;
}

uint32_t EvalULong() { return static_cast<uint32_t>(EvalU64()); }
// Keeps the low 16 bits without a range check: 0x10005 gives 5.
uint16_t EvalUnsigned() { return static_cast<uint16_t>(EvalU64()); }

// A comma, a left brace or the end of the command means the operand was omitted. The comma or
// brace is left for the caller to handle.
uint16_t EvalOptionalUnsigned(uint16_t default_value) {
    if (CurrentToken() == kTokComma || CurrentToken() == kTokLeftBrace || AtEndOfCommand()) return default_value;
    return EvalUnsigned();
}

// Parses in value mode 0, where EvalExpr uses 1. With pop false the entry stays on the stack for
// the caller.
void EvalAddress(AddressRecord *out, bool pop) {
    uint8_t radix = CurrentRadix();
    SetParseModes(0);
    ParseExpression();
    ExprRValue(ExprStackTop());
    // Undoes a radix change made during the parse, so that it does not outlast this expression.
    SetCurrentRadix(radix);
    ExprTopToAddress(out);
    if (pop) PopEntry();
}

// Reads the top entry without popping it; the integer case also converts that entry in place.
void ExprTopToAddress(AddressRecord *out) {
    ExprStackItem *e = ExprStackTop();
    // The location flag is tested before the kind, because such an entry keeps its address in the
    // first piece. A location without pieces gives NullAddress.
    if (e->flags & kExprIsLocation) {
        *out = e->v.location.count > 0 ? e->v.location.piece[0].address : NullAddress;
    } else if (IsAddressKind(e->info.kind)) {
        *out = e->v.address;
    } else {
        // Other values become a 4-byte unsigned offset, with the other two address fields zero.
        ConvertEntry(e, kTypeInteger, kModUnsigned, 4);
        *out = AddressRecord{static_cast<uint32_t>(e->v.integer), 0, 0};
    }
}
