// The regular-expression compiler and matcher. A program is a chain of
// nodes: opcode byte, 16-bit offset to the next node (low byte first; a
// back link counts backwards), then the operand. The compiler runs twice
// over the prepared text, first only counting bytes, then emitting them.
#include "aui/regex.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "dig/ascii_case.h"

namespace {

// The thirteen characters that RegExpSetMagic can make literal. ']' is not among them: outside a
// set it is an ordinary character anyway.
constexpr char kToggleable[] = "^$\\.[()|?+*~@";
// Characters that end a run of literal text. Atom has a case for each of them, so its default case
// starts on an ordinary character and finds a run of at least one.
constexpr char kMeta[] = "^$.[()|?+*\\~@";
constexpr size_t kNodeHeader = 3;
// Largest program in bytes. Staying within it keeps the distance between two nodes inside the
// 16-bit link.
constexpr size_t kMaxCode = 0xFFFF;

// Parse flags of a piece.
enum : int { HasWidth = 1, Simple = 2, SpStart = 4 };

// Indexed by error number, so the order must follow RegExpErrorNumber.
const char* const kErrorTexts[] = {
    "",
    "Internal err #1 in regular expression",
    "Internal err #2 in regular expression",
    "Internal err #3 in regular expression",
    "Trailing \\ in regular expression",
    "?+* follows nothing in regular expression",
    "Unmatched [] in regular expression",
    "Invalid [] range in regular expression",
    "Nested *?+ in regular expression",
    "*+ operand could be empty in regular expression",
    "Unmatched () in regular expression",
    "Too many () in regular expression",
    "NULL argument in regular expression",
    "Invalid case toggle in regular expression",
    "Regular expression too complex to match",
    "Regular expression too big",
};

int g_error = 0;
bool g_ignore_case = true;
// The characters that are literal at present, with room for all of kToggleable and its terminator.
// Only Prepare consults them, so a change affects later compilations and not programs already
// built.
char g_toggles[sizeof kToggleable] = "";

// The zero test is needed because strchr also finds the terminator, which would make the end of
// the text count as toggled.
bool IsToggled(char c) { return c != '\0' && std::strchr(g_toggles, c) != nullptr; }
bool IsMult(char c) { return c == '*' || c == '+' || c == '?'; }

// The text with the user's choice of special characters applied: a
// toggled character gets a backslash (literal), a backslash before one is
// dropped (special). Any other escape is kept with the character it escapes.
std::string Prepare(const char* text) {
    // With '*' toggled, a*b\* becomes a\*b*: the bare star gains a backslash and turns literal,
    // the escaped one loses its backslash and repeats the b.
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '\\' && IsToggled(p[1])) {
            out += *++p;
        } else if (*p == '\\' && p[1] != '\0') {
            // Both characters are copied at once so that the second is not examined again;
            // otherwise the second backslash of a pair would escape whatever follows. A backslash
            // that ends the text does not come here, which keeps the loop from stepping past the
            // terminator.
            out += *p;
            out += *++p;
        } else if (IsToggled(*p)) {
            out += '\\';
            out += *p;
        } else {
            out += *p;
        }
    }
    return out;
}

char Escaped(char c) { return c == 't' ? '\t' : c; }

// ---- the compiler ----

struct Compiler {
    const char* parse;
    uint8_t* code;  // null in the counting pass
    // Nodes are named by their offset, so the same calls work in both passes. The magic byte
    // occupies offset 0, which leaves 0 free to mean "no node" or "no link".
    size_t at;      // bytes emitted or counted
    int groups;     // next group number
    bool toggles;
    int error;

    // Keeps the first error, since callers unwinding from it may report others. The 0 it returns
    // is only a filler; callers test error.
    size_t Fail(int number) {
        if (!error) error = number;
        return 0;
    }
    uint8_t Op(size_t node) const { return code[node]; }
    // Reads the code, so it may run only in the emitting pass.
    size_t Next(size_t node) const {
        size_t offset = code[node + 1] | size_t(code[node + 2]) << 8;
        if (offset == 0) return 0;
        return Op(node) == RegExpBack ? node - offset : node + offset;
    }
    void Byte(uint8_t b) {
        // Counting goes on past the limit although storing stops, so CompilePass can see from the
        // total that the program is too big.
        if (code && at <= kMaxCode) code[at] = b;
        ++at;
    }
    size_t Node(uint8_t op) {
        size_t node = at;
        Byte(op);
        Byte(0);
        Byte(0);
        return node;
    }
    // Puts a node in front of the operand that starts at opnd.
    void Insert(uint8_t op, size_t opnd) {
        // Moving the operand leaves its inner links valid, because they are relative and both ends
        // shift by three bytes. It must be the last thing emitted, with no link yet leading out of
        // it or to a node inside it.
        if (code && at + kNodeHeader <= kMaxCode + 1) {
            std::memmove(code + opnd + kNodeHeader, code + opnd, at - opnd);
            code[opnd] = op;
            code[opnd + 1] = code[opnd + 2] = 0;
        }
        at += kNodeHeader;
    }
    // Sets the next link of the last node of the chain at p to val.
    void Tail(size_t p, size_t val) {
        // Links do not change the size, so the counting pass skips them. The walk below would also
        // read code that does not exist then.
        if (!code || error || at > kMaxCode) return;
        size_t scan = p;
        for (size_t n; (n = Next(scan)) != 0;) scan = n;
        size_t offset = Op(scan) == RegExpBack ? scan - val : val - scan;
        code[scan + 1] = uint8_t(offset);
        code[scan + 2] = uint8_t(offset >> 8);
    }
    // Tail on the operand of a branch node; nothing for other nodes.
    void OpTail(size_t p, size_t val) {
        if (!code || error || at > kMaxCode || Op(p) != RegExpBranch) return;
        Tail(p + kNodeHeader, val);
    }

    size_t Reg(bool paren, int* flags);
    size_t Branch(int* flags);
    size_t Piece(int* flags);
    size_t Atom(int* flags);
    size_t Set();
    bool SetChar(char* out);
};

size_t Compiler::Reg(bool paren, int* flags) {
    *flags = HasWidth;
    // Layout: for a group an open node, then the branches linked one to the next, then a close or
    // end node. The operand chain of each branch is also linked to that last node, so whichever
    // alternative matches continues at the same place.
    size_t ret = 0;
    int group = 0;
    if (paren) {
        // Numbers start at 1 and the array holds 21 entries, so a twenty-first group is refused
        // here. The number is taken before the contents are parsed, which numbers groups by their
        // opening parenthesis.
        if (groups >= kRegExpGroups) return Fail(RegExpErrTooManyParens);
        group = groups++;
        ret = Node(uint8_t(RegExpOpen + group));
    }
    bool first = true;
    for (;;) {
        int bflags;
        size_t br = Branch(&bflags);
        if (error) return 0;
        if (first && !paren) ret = br;
        else Tail(ret, br);
        first = false;
        // One alternative that can match nothing is enough to make the whole expression possibly
        // empty.
        if (!(bflags & HasWidth)) *flags &= ~HasWidth;
        *flags |= bflags & SpStart;
        if (*parse != '|') break;
        ++parse;
    }
    size_t ender = Node(paren ? uint8_t(RegExpClose + group) : uint8_t(RegExpEnd));
    Tail(ret, ender);
    if (code && at <= kMaxCode)
        for (size_t br = ret; br != 0; br = Next(br)) OpTail(br, ender);
    if (paren) {
        if (*parse != ')') return Fail(RegExpErrUnmatchedParen);
        ++parse;
    } else if (*parse != '\0') {
        return Fail(*parse == ')' ? RegExpErrUnmatchedParen : RegExpErrInternal1);
    }
    return ret;
}

size_t Compiler::Branch(int* flags) {
    *flags = 0;
    size_t ret = Node(RegExpBranch);
    // The piece before, whose loose end is linked to the next one. 0 means none yet.
    size_t chain = 0;
    while (*parse != '\0' && *parse != '|' && *parse != ')') {
        int pflags;
        size_t latest = Piece(&pflags);
        if (error) return 0;
        *flags |= pflags & HasWidth;
        // Only the first piece decides whether the branch starts with a repetition.
        if (chain == 0) *flags |= pflags & SpStart;
        else Tail(chain, latest);
        chain = latest;
    }
    // An empty alternative, as in (a|), still needs a node for the branch to run and for its end
    // to be linked.
    if (chain == 0) Node(RegExpNothing);
    return ret;
}

size_t Compiler::Piece(int* flags) {
    int aflags;
    size_t ret = Atom(&aflags);
    if (error) return 0;
    char op = *parse;
    if (!IsMult(op)) {
        *flags = aflags;
        return ret;
    }
    // Repeating something that can match nothing would loop without consuming input. So (a*)* is
    // refused here: the inner star clears HasWidth, and the group passes that on.
    if (!(aflags & HasWidth) && op != '?') return Fail(RegExpErrEmptyOperand);
    *flags = op != '+' ? SpStart : HasWidth;
    if (op == '*' && (aflags & Simple)) {
        Insert(RegExpStar, ret);
    } else if (op == '*') {
        // x* as (x&|), where & loops back to the branch.
        Insert(RegExpBranch, ret);
        // The order matters: the back node first becomes the end of x, then the second OpTail
        // walks to it and links it to the branch. The empty alternative is emitted last, so that
        // the nothing node lies directly behind its branch header and serves as its operand.
        OpTail(ret, Node(RegExpBack));
        OpTail(ret, ret);
        Tail(ret, Node(RegExpBranch));
        Tail(ret, Node(RegExpNothing));
    } else if (op == '+' && (aflags & Simple)) {
        Insert(RegExpPlus, ret);
    } else if (op == '+') {
        // x+ as x(&|).
        size_t next = Node(RegExpBranch);
        Tail(ret, next);
        Tail(Node(RegExpBack), ret);
        Tail(next, Node(RegExpBranch));
        Tail(ret, Node(RegExpNothing));
    } else {
        // x? as (x|).
        Insert(RegExpBranch, ret);
        Tail(ret, Node(RegExpBranch));
        // Both the skipped and the taken path end at this node, so a later Tail from the start of
        // the piece reaches the loose end of both.
        size_t next = Node(RegExpNothing);
        Tail(ret, next);
        OpTail(ret, next);
    }
    ++parse;
    if (IsMult(*parse)) return Fail(RegExpErrNestedRepeat);
    return ret;
}

// One character of a set: \t is a tab, \c is c.
bool Compiler::SetChar(char* out) {
    // An escape lets ']' or '-' stand in a set anywhere. Before the end of the text a backslash
    // counts as itself, and Set then reports the missing bracket.
    if (*parse == '\\' && parse[1] != '\0') {
        *out = Escaped(parse[1]);
        parse += 2;
    } else {
        *out = *parse++;
    }
    return true;
}

size_t Compiler::Set() {
    size_t ret;
    if (*parse == '^') {
        ret = Node(RegExpAnyBut);
        ++parse;
    } else {
        ret = Node(RegExpAnyOf);
    }
    char prev = 0;
    // In first place these two are ordinary members. Taking them here also means that prev is set
    // before a range can use it.
    if (*parse == ']' || *parse == '-') {
        prev = *parse++;
        Byte(uint8_t(prev));
    }
    while (*parse != '\0' && *parse != ']') {
        if (*parse == '-') {
            ++parse;
            // A hyphen just before the bracket is a member, not a range.
            if (*parse == ']' || *parse == '\0') {
                Byte('-');
                prev = '-';
                continue;
            }
            char last;
            SetChar(&last);
            // The lower end was emitted when it was read, so a range starts one above it: a-e adds
            // b, c, d and e. For a-a, from is one more than to, which passes the test and adds
            // nothing; e-a fails. The unsigned casts order characters above 127 correctly.
            int from = uint8_t(prev) + 1, to = uint8_t(last);
            if (from > to + 1) return Fail(RegExpErrBadRange);
            for (int c = from; c <= to; ++c) Byte(uint8_t(c));
            prev = last;
        } else {
            SetChar(&prev);
            Byte(uint8_t(prev));
        }
    }
    // The set is stored as a zero-terminated string. Members are never zero, so the matcher can
    // stop at the first zero.
    Byte(0);
    if (*parse != ']') return Fail(RegExpErrUnmatchedBracket);
    ++parse;
    return ret;
}

size_t Compiler::Atom(int* flags) {
    *flags = 0;
    size_t ret;
    switch (*parse++) {
    case '^': ret = Node(RegExpBol); break;
    case '$': ret = Node(RegExpEol); break;
    case '.':
        ret = Node(RegExpAny);
        *flags |= HasWidth | Simple;
        break;
    case '[':
        ret = Set();
        *flags |= HasWidth | Simple;
        break;
    case '(': {
        int rflags;
        // Simple is not passed on: Repeat handles one-character nodes only, so a repeated group
        // needs the branch loop.
        ret = Reg(true, &rflags);
        *flags |= rflags & (HasWidth | SpStart);
        break;
    }
    case '~':
    case '@':
        if (*parse == '\0') return Fail(RegExpErrBadCaseToggle);
        ret = Node(parse[-1] == '~' ? RegExpIgnoreCaseOp : RegExpRespectCaseOp);
        toggles = true;
        break;
    case '\0':
    case '|':
    case ')':
        return Fail(RegExpErrInternal2);  // the branch loop stops before these
    case '?':
    case '+':
    case '*': return Fail(RegExpErrFollowsNothing);
    case '\\':
        if (*parse == '\0') return Fail(RegExpErrTrailingBackslash);
        ret = Node(RegExpExactly);
        Byte(uint8_t(Escaped(*parse++)));
        Byte(0);
        *flags |= HasWidth | Simple;
        break;
    default: {
        --parse;
        size_t len = std::strcspn(parse, kMeta);
        // Leave the last character of a run to a repetition that follows.
        if (len > 1 && IsMult(parse[len])) --len;
        *flags |= HasWidth;
        // In abc* the run is cut to ab, and the next call gets c alone, so the star applies to c
        // only.
        if (len == 1) *flags |= Simple;
        ret = Node(RegExpExactly);
        while (len-- > 0) Byte(uint8_t(*parse++));
        Byte(0);
        break;
    }
    }
    return ret;
}

// One pass over the prepared text; false with c->error set on failure.
bool CompilePass(Compiler* c, const char* text, int* flags) {
    c->parse = text;
    c->at = 0;
    c->groups = 1;
    c->toggles = false;
    c->error = 0;
    // Occupies offset 0, so the first branch is always at offset 1, where Optimise and Try expect
    // it.
    c->Byte(kRegExpMagicByte);
    c->Reg(false, flags);
    if (!c->error && c->at > kMaxCode) c->error = RegExpErrTooBig;
    return c->error == 0;
}

// First character, anchoring and required literal of a compiled program.
void Optimise(RegExpProgram* r, const Compiler& c, int flags) {
    // With a single top branch, its next link leads straight to the end node. With several, no one
    // start or literal is common to them all, so nothing is recorded.
    size_t scan = 1;
    size_t after = c.Next(scan);
    if (after == 0 || c.Op(after) != RegExpEnd) return;  // more than one top branch
    scan += kNodeHeader;
    if (c.Op(scan) == RegExpExactly) r->first = c.code[scan + kNodeHeader];
    else if (c.Op(scan) == RegExpBol) r->anchored = 1;
    // The literal is sought only when the expression opens with a repetition, as such an
    // expression has neither a first character nor an anchor to narrow the search.
    if (!(flags & SpStart)) return;
    const char* longest = nullptr;
    size_t len = 0;
    // Follows the top chain only. Literals inside groups or optional parts are branch operands and
    // are not visited, so what is found must occur in every match. Of equally long literals the
    // later one wins.
    for (; scan != 0; scan = c.Next(scan)) {
        if (c.Op(scan) != RegExpExactly) continue;
        const char* lit = reinterpret_cast<const char*>(c.code + scan + kNodeHeader);
        if (std::strlen(lit) >= len) {
            longest = lit;
            len = std::strlen(lit);
        }
    }
    r->must = longest;
    r->must_length = uint16_t(len);
}

// ---- the matcher ----

struct Matcher {
    RegExpProgram* prog;
    const char* bol;  // null: ^ matches nowhere
    const char* input;
    bool icase;
    // Not reset between start positions, so the limit covers a whole RegExpMatch call.
    uint32_t steps;
    int depth;
    int error;

    bool Same(char a, char b) const { return icase ? text::AsciiLower(a) == text::AsciiLower(b) : a == b; }
    bool InSet(const char* set, char c) const {
        for (; *set; ++set)
            if (Same(*set, c)) return true;
        return false;
    }
    const uint8_t* Next(const uint8_t* node) const {
        size_t offset = node[1] | size_t(node[2]) << 8;
        if (offset == 0) return nullptr;
        return node[0] == RegExpBack ? node - offset : node + offset;
    }
    static const char* Operand(const uint8_t* node) { return reinterpret_cast<const char*>(node + kNodeHeader); }
    // The error stays set and ends the search: callers check it before they try another
    // alternative, because a plain false means only "no match here".
    bool GiveUp(int number) {
        if (!error) error = number;
        return false;
    }
    size_t Repeat(const uint8_t* node);
    bool Run(const uint8_t* scan);
    bool Try(const char* at);
};

// How many characters from the input the one-character node takes.
size_t Matcher::Repeat(const uint8_t* node) {
    // Takes as many as possible and moves input past them; Run then gives them back one at a time.
    const char* s = input;
    const char* opnd = Operand(node);
    switch (node[0]) {
    case RegExpAny: s += std::strlen(s); break;
    case RegExpExactly:
        while (*s && Same(*opnd, *s)) ++s;
        break;
    case RegExpAnyOf:
        while (*s && InSet(opnd, *s)) ++s;
        break;
    case RegExpAnyBut:
        while (*s && !InSet(opnd, *s)) ++s;
        break;
    default: GiveUp(RegExpErrInternal3); return 0;
    }
    size_t n = size_t(s - input);
    input = s;
    steps += uint32_t(n);
    return n;
}

bool Matcher::Run(const uint8_t* scan) {
    // Recursion happens where the matcher may have to return: choices, repetitions, groups and
    // case toggles. For (ab)* each round adds three levels, so a depth of 4000 allows about 1,300
    // rounds.
    if (++depth > kRegExpDepthLimit) {
        --depth;
        return GiveUp(RegExpErrTooComplex);
    }
    // Lowers the depth on each way out of the function.
    struct Leave {
        int& d;
        ~Leave() { --d; }
    } leave{depth};
    while (scan) {
        if (error) return false;
        if (++steps > kRegExpStepLimit) return GiveUp(RegExpErrTooComplex);
        const uint8_t* next = Next(scan);
        uint8_t op = scan[0];
        switch (op) {
        case RegExpBol:
            if (input != bol) return false;
            break;
        case RegExpEol:
            if (*input != '\0') return false;
            break;
        case RegExpAny:
            if (*input == '\0') return false;
            ++input;
            break;
        case RegExpExactly: {
            const char* opnd = Operand(scan);
            size_t len = std::strlen(opnd);
            for (size_t i = 0; i < len; ++i)
                if (input[i] == '\0' || !Same(opnd[i], input[i])) return false;
            input += len;
            break;
        }
        case RegExpAnyOf:
            if (*input == '\0' || !InSet(Operand(scan), *input)) return false;
            ++input;
            break;
        case RegExpAnyBut:
            if (*input == '\0' || InSet(Operand(scan), *input)) return false;
            ++input;
            break;
        case RegExpNothing:
        case RegExpBack: break;
        case RegExpIgnoreCaseOp:
        case RegExpRespectCaseOp: {
            // The rule holds for the rest of this path; backtracking past
            // the toggle restores the rule that was in force before it.
            bool saved = icase;
            icase = op == RegExpIgnoreCaseOp;
            if (Run(next)) return true;
            icase = saved;
            return false;
        }
        case RegExpBranch: {
            if (!next || next[0] != RegExpBranch) {
                next = scan + kNodeHeader;  // no choice: no recursion
                break;
            }
            // Alternatives are tried in written order and the first that lets the rest of the
            // program match wins, even if a later one would match more. Input is put back before
            // the next try.
            do {
                const char* save = input;
                if (Run(scan + kNodeHeader)) return true;
                if (error) return false;
                input = save;
                scan = Next(scan);
            } while (scan && scan[0] == RegExpBranch);
            return false;
        }
        case RegExpStar:
        case RegExpPlus: {
            // When a literal follows, its first character rules out most positions without
            // recursion. For .*c on "abcab" the dot takes all five characters, then gives back
            // three until c is next, and only there is Run called.
            char nextch = next && next[0] == RegExpExactly ? *Operand(next) : '\0';
            size_t min = op == RegExpStar ? 0 : 1;
            const char* save = input;
            size_t n = Repeat(scan + kNodeHeader);
            for (;;) {
                if (n < min) return false;
                if (nextch == '\0' || Same(*input, nextch)) {
                    if (Run(next)) return true;
                    if (error) return false;
                }
                if (n == 0) return false;
                --n;
                input = save + n;
            }
        }
        case RegExpEnd: return true;
        default:
            // The start is stored only once the rest has matched, so failed paths leave nothing to
            // undo. Later rounds of a repeated group return first, and the test for an empty slot
            // keeps theirs: (a|b)* on "ab" gives b as group 1. Ends work the same way.
            if (op > RegExpOpen && op <= RegExpOpen + 20) {
                const char* save = input;
                if (!Run(next)) return false;
                if (!prog->start[op - RegExpOpen]) prog->start[op - RegExpOpen] = save;
                return true;
            }
            if (op > RegExpClose && op <= RegExpClose + 20) {
                const char* save = input;
                if (!Run(next)) return false;
                if (!prog->end[op - RegExpClose]) prog->end[op - RegExpClose] = save;
                return true;
            }
            return GiveUp(RegExpErrInternal3);
        }
        scan = next;
    }
    return GiveUp(RegExpErrInternal2);
}

bool Matcher::Try(const char* at) {
    // Positions are kept in the program itself, so each try overwrites those of the match before,
    // and one program cannot serve two matches at the same time.
    for (int i = 0; i < kRegExpGroups; ++i) prog->start[i] = prog->end[i] = nullptr;
    input = at;
    if (!Run(prog->code + 1)) return false;
    prog->start[0] = at;
    prog->end[0] = input;
    return true;
}

// Whether the text contains the literal, with or without regard to case.
bool Contains(const char* text, const char* lit, size_t len, bool icase) {
    size_t n = std::strlen(text);
    // Adding on the left avoids an unsigned wrap when the literal is longer than the text.
    for (size_t i = 0; i + len <= n; ++i)
        if (text::SameChars(text + i, lit, len, !icase)) return true;
    return false;
}

}  // namespace

RegExpProgram* RegExpCompile(const char* text) {
    g_error = 0;
    if (!text) {
        RegExpError(RegExpErrNullArgument);
        return nullptr;
    }
    std::string prepared = Prepare(text);
    // The code pointer starts null, which makes the first pass the counting one.
    Compiler c{};
    int flags = 0;
    if (!CompilePass(&c, prepared.c_str(), &flags)) {
        RegExpError(c.error);
        return nullptr;
    }
    size_t size = c.at;
    void* block = std::malloc(sizeof(RegExpProgram) + size);
    if (!block) return nullptr;
    auto* r = static_cast<RegExpProgram*>(block);
    *r = RegExpProgram{};
    // code and must point into this same block, so the program must not be copied bytewise and one
    // free releases everything.
    r->code = static_cast<uint8_t*>(block) + sizeof(RegExpProgram);
    r->size = uint32_t(size);
    c.code = r->code;
    // The block has exactly the counted size, so both passes have to produce the same number of
    // bytes from the same text.
    if (!CompilePass(&c, prepared.c_str(), &flags) || c.at != size) {
        RegExpError(c.error ? c.error : RegExpErrInternal1);
        std::free(block);
        return nullptr;
    }
    r->toggles = c.toggles;
    Optimise(r, c, flags);
    return r;
}

void RegExpFree(RegExpProgram* program) { std::free(program); }

bool RegExpMatch(RegExpProgram* prog, const char* text, bool at_text_start) {
    g_error = 0;
    if (!prog || !text) {
        RegExpError(RegExpErrNullArgument);
        return false;
    }
    if (prog->code[0] != kRegExpMagicByte) {
        RegExpError(RegExpErrInternal1);
        return false;
    }
    // A literal under a case toggle compares by the toggle's rule, which
    // this quick check cannot know: with toggles it ignores case.
    if (prog->must && !Contains(text, prog->must, prog->must_length, g_ignore_case || prog->toggles)) return false;
    // Without the start of the line bol is null, which input never equals. The case rule is read
    // here and not at compile time, so changing it also affects existing programs.
    Matcher m{prog, at_text_start ? text : nullptr, text, g_ignore_case, 0, 0, 0};
    bool found = false;
    if (prog->anchored) {
        found = m.Try(text);
    } else if (prog->first) {
        // A match needs at least this one character, so the terminator is not tried.
        for (const char* s = text; *s && !found && !m.error; ++s)
            if (m.Same(*s, char(prog->first))) found = m.Try(s);
    } else {
        const char* s = text;
        // Also tries the position of the terminator, where expressions such as $ or a* can still
        // match.
        do {
            found = m.Try(s);
        } while (!found && !m.error && *s++ != '\0');
    }
    if (m.error) {
        RegExpError(m.error);
        return false;
    }
    return found;
}

void RegExpError(int number) { g_error = number; }
int RegExpLastError() { return g_error; }

const char* RegExpErrorText(int number) {
    if (number < 1 || number > RegExpErrLast) return "";
    return kErrorTexts[number];
}

void RegExpSetMagic(const char* magic) {
    size_t n = 0;
    // Collects the characters missing from magic. A null magic collects none, so every one stays
    // special.
    for (const char* p = kToggleable; *p; ++p)
        if (magic && !std::strchr(magic, *p)) g_toggles[n++] = *p;
    g_toggles[n] = '\0';
}

void RegExpSetIgnoreCase(bool on) { g_ignore_case = on; }
bool RegExpIgnoreCase() { return g_ignore_case; }
