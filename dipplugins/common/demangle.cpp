// Demangling works by insertion: a mangled name lists the innermost name
// first and types after names, so every step inserts its piece at a position
// counted from the start of the text (front) or from its end (back). Those
// positions stay valid while other pieces go in before them.
#include "dipplugins/common/demangle.h"

#include <cstring>
#include <string_view>

#include "dig/text_copy.h"

namespace demangle {
namespace {

// Rows are found by position, as letter minus 'A', and the letter given in the table source is
// dropped, so the entries must stay in order from A to Z with none left out.
struct TypeLetter {
    const char *text;
    // Parser::Type branches on this class: modifiers (3) are read in a loop, a declarator (2)
    // recurses for the type it applies to, and a basic type (1) ends the type. A letter of class 0
    // makes the parse fail.
    uint8_t cls; // 1 basic type, 2 declarator, 3 modifier, 0 none
};

constexpr TypeLetter kTypeLetters[26] = {
#define TYPE_LETTER(letter, text, cls) {text, cls},
#include "dipplugins/common/demangle_tables.def"
};

// Operators in groups ('o' general, 'r' relational, 'a' assignment); within a
// group the n-th entry has the code letter 'A' + n.
struct OperatorRow {
    char group;
    const char *text;
};
constexpr OperatorRow kOperators[] = {
#define OPERATOR(group, text) {group, text},
#include "dipplugins/common/demangle_tables.def"
};

struct SpecialName {
    const char *code;
    const char *text;
};
// Row 0 doubles as the fallback text: SpecialNameStep uses it for a code starting with A and for a
// code pair that no later row matches.
constexpr SpecialName kSpecialNames[] = {
#define SPECIAL_NAME(code, text) {code, text},
#include "dipplugins/common/demangle_tables.def"
};
constexpr int kSpecialNameCount = sizeof kSpecialNames / sizeof kSpecialNames[0];

// The special names that only insert their text.
struct FixedSpecial {
    const char *code;
    const char *text;
};
constexpr FixedSpecial kFixedSpecials[] = {
#define FIXED_SPECIAL(code, text) {code, text},
#include "dipplugins/common/demangle_tables.def"
};

// The text of operator <letter> in <group>, or null when there is none.
const char *OperatorText(char group, char letter) {
    int index = 0;
    for (const auto &op : kOperators) {
        if (op.group != group) continue;
        if (index == letter - 'A') return op.text;
        index++;
    }
    return nullptr;
}

// A back reference is one digit, 0 to 9, so no more than ten names can be reached. Names after the
// tenth are still placed but not stored.
constexpr int kMaxRemembered = 10;
constexpr uint16_t kNestedArea = 80;

// The texts point into the mangled input and carry no NUL of their own, hence the lengths. The
// input must outlive the parse. The outer parser and its nested ones share one object, so the
// digits keep one numbering.
struct Remembered {
    const char *text[kMaxRemembered];
    uint16_t length[kMaxRemembered];
    int count = 0;
};

// The span in which a type is built: front counts from the start of the text, back from its end.
// pointer_pending says that a declarator was written which a following array or parameter list
// must enclose in parentheses.
struct Anchors {
    uint16_t front = 0;
    uint16_t back = 0;
    bool pointer_pending = false;
};

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A length of 0 means that the name is NUL-terminated and must be measured; a null name counts as
// empty.
size_t LengthOf(const char *name, uint16_t length) {
    if (name == nullptr) return 0;
    return length != 0 ? length : std::strlen(name);
}

struct Parser {
    // input
    const char *p;
    const char *end;
    // output
    char *buf;
    // Capacity of buf, NUL included. count below is the length of the whole text, including
    // characters that did not fit, so it may exceed size.
    uint16_t size;
    uint16_t count = 0;
    uint16_t insert_at = 0;
    // Set when a constructor or destructor code is read: the distance from the end of the text at
    // which the class name, still unread, has to be repeated. PlaceName uses it once and clears
    // class_name_pending.
    uint16_t pending_distance = 0;
    bool class_name_pending = false;
    bool conversion = false;
    // Depth of parameter lists. FunctionType raises it inside each list and InsertChar drops
    // characters above 2, so the parameters of the outer function show, while those of a function
    // type inside them are parsed but not written.
    int16_t level = 1;
    bool failed = false;
    // scope-part search
    bool part_search = false;
    // Number of ':' steps still to pass before a name is taken as the wanted scope part; 0 takes
    // the next plain or remembered name.
    uint16_t part_countdown = 0;
    const char *part_text = nullptr;
    uint16_t part_length = 0;
    Remembered *remembered;

    // --- scanner ---
    char Peek() const { return (p >= end || *p == 0) ? 0 : Upper(*p); }
    // Checks every position up to k, because a NUL may come before end and nothing behind it may
    // be read.
    char PeekAt(size_t k) const {
        for (size_t i = 0; i <= k; ++i)
            if (p + i >= end || p[i] == 0) return 0;
        return Upper(p[k]);
    }
    void Advance() {
        if (p < end && *p != 0) ++p;
    }
    bool Fail() {
        failed = true;
        return false;
    }
    bool Expect(char c) {
        if (Peek() != c) return Fail();
        Advance();
        return true;
    }

    // --- text building ---
    uint16_t Stored() const { return count < size ? count : size; }
    // Opens a gap at insert_at; what no longer fits falls off the end, but count still grows so
    // that distances from the end stay right. With size 4 and "abc", inserting x at 0 stores
    // "xabc" and count becomes 4; Finish then cuts it to "xab". Without a buffer only count
    // changes, not insert_at.
    void InsertChar(char c) {
        if (level > 2) return;
        if (buf == nullptr) {
            ++count;
            return;
        }
        if (insert_at < size) {
            uint16_t stored = Stored();
            uint16_t last = stored < size ? stored : static_cast<uint16_t>(size - 1);
            if (last > insert_at) std::memmove(buf + insert_at + 1, buf + insert_at, last - insert_at);
            buf[insert_at] = c;
            ++insert_at;
        }
        ++count;
    }
    void InsertText(const char *t) {
        if (t == nullptr) return;
        while (*t) InsertChar(*t++);
    }
    void InsertSpan(const char *t, size_t n) {
        for (size_t i = 0; i < n; ++i) InsertChar(t[i]);
    }
    void MoveFront(uint16_t pos) { insert_at = pos; }
    void MoveBack(uint16_t distance) {
        uint16_t pos = static_cast<uint16_t>(count - distance);
        // In a cut text the wanted place can lie past the buffer. It is then moved to the last
        // slot, which Finish leaves outside the returned text, so later insertions cannot disturb
        // the visible part.
        insert_at = (buf != nullptr && pos >= size) ? static_cast<uint16_t>(size - 1) : pos;
    }
    // Removes one blank directly before the insertion point and leaves everything else alone. It
    // does nothing without a buffer, so a length measured that way can include blanks that a
    // buffered run drops.
    void DropBlank() {
        if (buf == nullptr || insert_at == 0 || insert_at > size) return;
        uint16_t stored = Stored();
        if (insert_at > stored || buf[insert_at - 1] != ' ') return;
        std::memmove(buf + insert_at - 1, buf + insert_at, stored - insert_at);
        --count;
        --insert_at;
    }
    // Ends the text with a NUL and drops one trailing blank. The result is the stored length, at
    // most size - 1, or the plain count when there is no buffer.
    uint16_t Finish() {
        if (buf == nullptr) return count;
        if (size == 0) return 0;
        uint16_t n = count < size - 1 ? count : static_cast<uint16_t>(size - 1);
        if (n > 0 && buf[n - 1] == ' ') --n;
        buf[n] = 0;
        return n;
    }
    void InsertDecimal(int32_t v) {
        char digits[12];
        int n = 0;
        bool negative = v < 0;
        // Negating in 64 bits keeps the smallest int32_t from overflowing. The digits come out
        // lowest first, so the last loop inserts them in reverse.
        uint32_t u = negative ? static_cast<uint32_t>(-static_cast<int64_t>(v)) : static_cast<uint32_t>(v);
        do {
            digits[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (negative) InsertChar('-');
        while (n > 0) InsertChar(digits[--n]);
    }

    // --- numbers ---
    uint16_t Decimal() {
        uint16_t v = 0;
        while (Peek() >= '0' && Peek() <= '9') {
            v = static_cast<uint16_t>(v * 10 + (Peek() - '0'));
            Advance();
        }
        return v;
    }
    // Digits are 0-9 and A-V; the first other character ends the number, which leaves W to Z free
    // as end marks. "1AZ" gives 1 * 32 + 10 = 42 and stops at Z, which TemplateArguments reads as
    // the sign. Larger values wrap at 16 bits.
    uint16_t Base32() {
        uint16_t v = 0;
        for (;;) {
            char c = Peek();
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'A' && c <= 'V') d = c - 'A' + 10;
            else break;
            v = static_cast<uint16_t>(v * 32 + d);
            Advance();
        }
        return v;
    }
    // Exactly two digits from 0-9 and A-Z, so there is no end mark: "1A" is 1 * 36 + 10 = 46 and
    // the largest value is 1295. A missing digit fails the parse and leaves out unset.
    bool Base36Pair(uint16_t *out) {
        int v = 0;
        for (int i = 0; i < 2; ++i) {
            char c = Peek();
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'A' && c <= 'Z') d = c - 'A' + 10;
            else return Fail();
            v = v * 36 + d;
            Advance();
        }
        *out = static_cast<uint16_t>(v);
        return true;
    }

    // --- names ---
    void ScopeStepStarts() {
        if (part_search && part_countdown != 0) --part_countdown;
    }
    void PartReached(const char *t, uint16_t n) {
        if (part_search && part_countdown == 0) {
            part_text = t;
            part_length = n;
            part_search = false;
        }
    }
    // Places an identifier or remembered name; returns the end of its text
    // from the front anchor.
    uint16_t PlaceName(const Anchors &a, const char *t, uint16_t n) {
        // A constructor or destructor has no name of its own, so the class name goes in twice.
        // After "$ct" and the scope step the text is "::"; Foo is first put at the remembered
        // distance, giving "::Foo", then at the front, giving "Foo ::Foo". QualifiedName drops the
        // blank.
        if (class_name_pending) {
            MoveBack(pending_distance);
            InsertSpan(t, n);
            class_name_pending = false;
        }
        MoveFront(a.front);
        InsertSpan(t, n);
        InsertChar(' ');
        return n;
    }
    bool IsIdentChar(char c) const {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    }
    bool Name(const Anchors &a, uint16_t *keep) {
        char c = Peek();
        // A special name is neither remembered nor offered to the scope part search, so it takes
        // up no back reference digit. keep leaves out a trailing blank, since template arguments
        // must follow the name directly.
        if (c == '$') {
            Advance();
            MoveFront(a.front);
            if (!SpecialNameStep()) return false;
            *keep = static_cast<uint16_t>(insert_at - a.front - (last_inserted_blank ? 1 : 0));
            return true;
        }
        if (c >= '0' && c <= '9') {
            Advance();
            int d = c - '0';
            // A digit for a name not yet remembered does not fail the parse; "@" stands in its
            // place.
            const char *t = "@";
            uint16_t n = 1;
            if (d < remembered->count) {
                t = remembered->text[d];
                n = remembered->length[d];
            }
            PartReached(t, n);
            *keep = PlaceName(a, t, n);
            return true;
        }
        // The text is recorded by pointer, so the name keeps its own case although Peek compares
        // in upper case. It is remembered only once its closing '$' has been seen.
        const char *start = p;
        while (IsIdentChar(Peek())) Advance();
        uint16_t n = static_cast<uint16_t>(p - start);
        PartReached(start, n);
        if (Peek() != '$') return Fail();
        Advance();
        if (remembered->count < kMaxRemembered) {
            remembered->text[remembered->count] = start;
            remembered->length[remembered->count] = n;
            ++remembered->count;
        }
        *keep = PlaceName(a, start, n);
        return true;
    }
    bool last_inserted_blank = false;

    bool OperatorEntry(char group) {
        char letter = Peek();
        if (group == 'o' || group == 'r' || group == 'a') {
            const char *text = letter >= 'A' ? OperatorText(group, letter) : nullptr;
            if (text == nullptr) return Fail();
            Advance();
            InsertText("operator ");
            InsertText(text);
            last_inserted_blank = false;
            return true;
        }
        return Fail();
    }
    bool SpecialNameStep() {
        char c = Peek();
        last_inserted_blank = false;
        switch (c) {
        case 'A':
        case 'O':
        case 'R':
            Advance();
            return OperatorEntry(static_cast<char>(c - 'A' + 'a'));
        case 'N':
        case 'D': {
            char d = PeekAt(1);
            // The fixed codes are tried before the destructor code, so a table row always wins
            // over the "DT" handling below.
            for (const FixedSpecial &f : kFixedSpecials) {
                if (f.code[0] == c && f.code[1] == d) {
                    Advance();
                    Advance();
                    InsertText(f.text);
                    return true;
                }
            }
            if (c != 'D' || d != 'T') return Fail();
            Advance();
            Advance();
            InsertChar('~');
            // Measured after '~' was inserted, so the class name lands right behind it, as in
            // "Foo::~Foo".
            pending_distance = static_cast<uint16_t>(count - insert_at);
            class_name_pending = true;
            return true;
        }
        case 'C': {
            Advance();
            char d = Peek();
            if (d == 'T') {
                Advance();
                pending_distance = static_cast<uint16_t>(count - insert_at);
                class_name_pending = true;
            } else if (d == 'V') {
                Advance();
                InsertText("operator ");
                last_inserted_blank = true;
                // The target type of a conversion operator is not known yet: it is coded as the
                // return type, and FunctionType places it behind "operator" when this flag is set.
                conversion = true;
            } else {
                return Fail();
            }
            return true;
        }
        case 'T': {
            Advance();
            if (Peek() != 'E') return Fail();
            Advance();
            InsertText("__anonymous_enum ");
            last_inserted_blank = true;
            // The characters up to the closing '$' are consumed but not shown; a name that ends
            // before the '$' fails.
            for (;;) {
                char e = Peek();
                if (e == 0) return Fail();
                Advance();
                if (e == '$') return true;
            }
        }
        case 'W': {
            Advance();
            const char *text = kSpecialNames[0].text;
            char c1 = Peek();
            if (c1 == 'A') {
                Advance();
                Advance();
            } else {
                char c2 = PeekAt(1);
                Advance();
                Advance();
                for (int i = 1; i < kSpecialNameCount; ++i)
                    if (kSpecialNames[i].code[0] == c1 && kSpecialNames[i].code[1] == c2) text = kSpecialNames[i].text;
            }
            InsertText(text);
            uint16_t skip;
            // Two base 36 digits tell how many characters to pass over without showing them; a '$'
            // must follow them.
            if (!Base36Pair(&skip)) return false;
            for (uint16_t i = 0; i < skip; ++i) {
                if (Peek() == 0) return Fail();
                Advance();
            }
            return Expect('$');
        }
        default:
            return Fail();
        }
    }

    bool QualifiedName(const Anchors &a) {
        uint16_t keep = 0;
        if (!Name(a, &keep)) return false;
        // Scopes come from the inside out, so each goes in front of what is there: "bar$:Foo$"
        // gives "bar ", then "::bar ", then "Foo ::bar ", and DropBlank makes it "Foo::bar ". A
        // double ':' starts template arguments instead, which need no "::" in the text.
        while (Peek() == ':') {
            MoveFront(a.front);
            if (PeekAt(1) != ':') InsertText("::");
            Advance();
            ScopeStepStarts();
            char c = Peek();
            if (c == '?') {
                Advance();
                if (!NestedName(a.front)) return false;
            } else if (c == ':') {
                Advance();
                // Turns the end of the latest name into a distance from the end of the text, which
                // stays valid while arguments are inserted before it. For "Foo " keep is 3 and
                // count 4, so the distance is 1, just before the blank.
                uint16_t distance = static_cast<uint16_t>(count - (a.front + keep));
                if (!TemplateArguments(a, distance)) return false;
            } else {
                if (!Name(a, &keep)) return false;
            }
            DropBlank();
        }
        return true;
    }

    bool NestedName(uint16_t front);
    bool Declaration() {
        Anchors a;
        if (!QualifiedName(a)) return false;
        MoveBack(0);
        DropBlank();
        return Type(a);
    }

    bool TemplateArguments(const Anchors &outer, uint16_t distance) {
        MoveBack(distance);
        InsertChar('<');
        Anchors a = outer;
        a.back = distance;
        bool any = false;
        for (;;) {
            char c = Peek();
            // The list has no end mark: any character other than 0 (number), 1 (type) or ? (nested
            // name) closes it and is left for the caller.
            if (c != '0' && c != '1' && c != '?') break;
            if (any) {
                MoveBack(distance);
                DropBlank();
                InsertChar(',');
            }
            any = true;
            // Each argument gets its own front and keeps the common back, so its type is built
            // between the previous comma and the text behind the list.
            a.front = insert_at;
            Advance();
            if (c == '0') {
                uint16_t n = Base32();
                char sign = Peek();
                if (sign == 'Z') {
                    Advance();
                    InsertDecimal(static_cast<int16_t>(n));
                } else if (sign == 'Y') {
                    Advance();
                    InsertDecimal(static_cast<int16_t>(-static_cast<int16_t>(n)));
                } else {
                    return Fail();
                }
            } else if (c == '1') {
                if (!Type(a)) return false;
            } else {
                if (!NestedName(a.front)) return false;
            }
        }
        MoveBack(distance);
        if (!any) DropBlank();
        InsertChar('>');
        return true;
    }

    // Reads what follows the J modifier and writes it at the current insertion point, directly
    // behind the text of J. Each accepted form ends with ") ", so the caller must not move the
    // insertion point in between.
    bool Based() {
        char c = Peek();
        if (c == 'A' || c == 'F') {
            Advance();
            if (!Expect('$')) return false;
            Anchors b;
            b.front = insert_at;
            b.back = static_cast<uint16_t>(count - insert_at);
            if (!QualifiedName(b)) return false;
            MoveBack(b.back);
            DropBlank();
            InsertText(") ");
            return true;
        }
        if (c == 'L') {
            Advance();
            uint16_t n;
            if (!Base36Pair(&n)) return false;
            InsertChar('"');
            for (uint16_t i = 0; i < n; ++i) {
                // Peek would turn the quoted text into upper case, so the characters are read
                // directly.
                if (p >= end || *p == 0) return Fail();
                InsertChar(*p);
                Advance();
            }
            InsertChar('"');
            InsertText(") ");
            return true;
        }
        if (c == 'S') {
            Advance();
            InsertText("__self) ");
            return true;
        }
        if (c == 'V') {
            Advance();
            InsertText("void) ");
            return true;
        }
        return Fail();
    }

    // Reads a type from its outermost modifier or declarator down to the basic type. Every piece
    // is inserted at the front anchor, so pieces read later stand further left. Arrays and
    // functions also write at the back anchor. The caller's Anchors are changed when a declarator
    // sets pointer_pending.
    bool Type(Anchors &a) {
        for (;;) {
            char c = Peek();
            if (c < 'A' || c > 'Z' || kTypeLetters[c - 'A'].cls != 3) break;
            Advance();
            // A U directly before A adds no text; the A is then handled as the next letter.
            if (c == 'U' && Peek() == 'A') continue;
            MoveFront(a.front);
            InsertText(kTypeLetters[c - 'A'].text);
            if (c == 'J' && !Based()) return false;
        }
        char c = Peek();
        if (c == '$') {
            Advance();
            if (!QualifiedName(a)) return false;
            return Expect('$');
        }
        if (c == '(') {
            Advance();
            return FunctionType(a);
        }
        if (c == '.') {
            Advance();
            return QualifiedFunctionType(a);
        }
        if (c == '[') return ArrayType(a);
        if (c >= 'A' && c <= 'Z' && kTypeLetters[c - 'A'].cls == 2) {
            Advance();
            MoveFront(a.front);
            InsertText(kTypeLetters[c - 'A'].text);
            if (c == 'M' && Peek() == '$') {
                Advance();
                if (!QualifiedName(a)) return false;
                if (!Expect('$')) return false;
                DropBlank();
            }
            a.pointer_pending = true;
            return Type(a);
        }
        if (c >= 'A' && c <= 'Z' && kTypeLetters[c - 'A'].cls == 1) {
            // The look back finds a U directly before the C, which suppresses "signed". start
            // stops it from reading before the name; nested parsers inherit the same start because
            // they begin in the middle of the input.
            if (c == 'C' && !(p > start && Upper(p[-1]) == 'U')) {
                MoveFront(a.front);
                InsertText("signed ");
            }
            Advance();
            MoveFront(a.front);
            InsertText(kTypeLetters[c - 'A'].text);
            return true;
        }
        return Fail();
    }
    const char *start = nullptr;

    // A pointer to an array or a function binds tighter than the array or
    // the parameter list that follows: put what stands so far in parentheses.
    void ParenthesizePendingPointer(Anchors &a) {
        if (!a.pointer_pending) return;
        MoveFront(a.front);
        InsertChar('(');
        MoveBack(a.back);
        InsertChar(')');
        a.pointer_pending = false;
    }

    bool ArrayType(Anchors &a) {
        MoveBack(a.back);
        DropBlank();
        ParenthesizePendingPointer(a);
        while (Peek() == '[') {
            Advance();
            MoveBack(a.back);
            InsertChar('[');
            // No digits give 0, and then the brackets stay empty.
            uint16_t n = Decimal();
            if (n != 0) InsertDecimal(n);
            if (!Expect(']')) return false;
            InsertChar(']');
        }
        return Type(a);
    }

    bool FunctionType(Anchors &a) {
        MoveBack(a.back);
        uint16_t conversion_at = 0;
        if (conversion) {
            // Declaration has already dropped the blank after "operator", so it is put back, and
            // the place behind it is kept for the target type. The parameter list goes in after
            // that place and does not move it.
            InsertChar(' ');
            conversion_at = insert_at;
        } else {
            DropBlank();
        }
        ParenthesizePendingPointer(a);
        InsertText("( ");
        if (level != 0) ++level;
        // copy walks over the parameters by moving its front, while a keeps the front of the whole
        // declaration, where the return type goes at the end.
        Anchors copy = a;
        bool any = false;
        for (;;) {
            char c = Peek();
            if (c == ')') break;
            if (c == 0) return Fail();
            if (any) {
                MoveBack(a.back);
                DropBlank();
                InsertText(", ");
            }
            any = true;
            copy.front = insert_at;
            if (!Type(copy)) return false;
        }
        Advance();
        MoveBack(a.back);
        if (!any) DropBlank();
        if (level != 0) --level;
        InsertChar(')');
        if (conversion) {
            MoveFront(conversion_at);
            copy.front = conversion_at;
            bool ok = Type(copy);
            conversion = false;
            return ok;
        }
        // The return type is coded after the parameters but written before the name. copy still
        // has the back anchor, so if the return type is itself an array or function pointer, its
        // brackets land behind this parameter list.
        MoveFront(a.front);
        copy.front = a.front;
        return Type(copy);
    }

    bool QualifiedFunctionType(Anchors &a) {
        char letters[16];
        int n = 0;
        for (;;) {
            char c = Peek();
            if (c < 'A' || c > 'Z' || kTypeLetters[c - 'A'].cls != 3) break;
            // The modifiers are coded before the parameter list but written after its closing
            // parenthesis, so they have to wait here. Beyond 16 they are still consumed but not
            // shown.
            if (n < 16) letters[n++] = c;
            Advance();
        }
        if (!Expect('(')) return false;
        if (!FunctionType(a)) return false;
        MoveBack(a.back);
        if (n > 0) {
            InsertChar(' ');
            for (int i = 0; i < n; ++i) InsertText(kTypeLetters[letters[i] - 'A'].text);
            DropBlank();
        }
        return true;
    }

    // Skips the outer prefix; false when the name ends inside or right after it.
    bool Prefix() {
        if (end - p >= 6 && std::strncmp(p, "__imp_", 6) == 0) p += 6;
        char c = Peek();
        if (c == 'W') {
            Advance();
            if (!Expect('?')) return false;
        } else if (c == 'T') {
            Advance();
            if (!Expect('?')) return false;
            // A "T?" name carries four more characters before the name proper; together with the
            // two of the prefix they make the 6 that IsMangledName returns.
            for (int i = 0; i < 4; ++i) {
                if (Peek() == 0) return Fail();
                Advance();
            }
        } else {
            return Fail();
        }
        return Peek() != 0 || Fail();
    }
};

// Parses a complete inner declaration in a separate buffer and inserts the result at front as one
// piece, at most 79 characters. The inner parser starts with its own depth and takes no part in a
// scope part search.
bool Parser::NestedName(uint16_t front) {
    char area[kNestedArea];
    Parser nested{};
    nested.p = p;
    nested.end = end;
    nested.start = start;
    nested.buf = area;
    nested.size = kNestedArea;
    nested.remembered = remembered;
    // The result is ignored on purpose of the flow here: whatever text was built is used, and the
    // outer parse goes on from where the inner one stopped.
    nested.Declaration();
    uint16_t n = nested.Finish();
    p = nested.p;
    MoveFront(front);
    InsertSpan(area, n);
    return true;
}

Parser MakeParser(const char *name, uint16_t length, char *buffer, uint16_t size, Remembered *r) {
    Parser s{};
    s.p = name;
    s.start = name;
    s.end = name + LengthOf(name, length);
    s.buf = buffer;
    s.size = buffer != nullptr ? size : 0;
    s.remembered = r;
    return s;
}

bool StartsWith(const char *name, size_t n, const char *prefix) {
    size_t k = std::strlen(prefix);
    return n >= k && std::memcmp(name, prefix, k) == 0;
}

} // namespace

// Returns the offset of the name proper, or 0 when the name is not mangled: 2 for "W?", 6 for
// "T?", and 6 more behind "__imp_". Only the prefix is checked, so the offset can exceed the
// length of a short "T?" name.
uint16_t IsMangledName(const char *name, uint16_t length) {
    size_t n = LengthOf(name, length);
    uint16_t extra = 0;
    if (StartsWith(name, n, "__imp_")) {
        name += 6;
        n -= 6;
        extra = 6;
    }
    if (StartsWith(name, n, "W?")) return static_cast<uint16_t>(2 + extra);
    if (StartsWith(name, n, "T?")) return static_cast<uint16_t>(6 + extra);
    return 0;
}

// A name that is not mangled is copied as it is, cut to fit. Without a buffer only the length is
// returned.
uint16_t DemangleName(const char *name, uint16_t length, char *buffer, uint16_t size) {
    if (buffer != nullptr && size == 0) return 0;
    size_t n = LengthOf(name, length);
    if (IsMangledName(name, length) == 0) {
        if (buffer == nullptr) return static_cast<uint16_t>(n);
        return static_cast<uint16_t>(text::StoredLength(text::CopyText(name, n, buffer, size), size));
    }
    Remembered r;
    Parser s = MakeParser(name, length, buffer, size, &r);
    // A parse error is not reported: the caller gets the text built up to that point, which may be
    // empty.
    if (s.Prefix()) s.Declaration();
    return s.Finish();
}

// Gives 2 for names starting with '.' or "$W", 3 for a constructor, 4 for a destructor and 1 for
// all others. available bounds every read, so a cut name falls back to 1.
uint16_t SourceNameKind(const char *text, size_t available) {
    if (available >= 1 && text[0] == '.') return 2;
    if (available >= 2 && text[0] == '$') {
        char a = Upper(text[1]);
        if (a == 'W') return 2;
        if (available >= 3) {
            char b = Upper(text[2]);
            if (a == 'C' && b == 'T') return 3;
            if (a == 'D' && b == 'T') return 4;
        }
    }
    return 1;
}

// Returns 0 for a name that is not mangled. Unlike IsMangledName it does not pass over "__imp_",
// so a name with that prefix also gives 0.
uint16_t MangledNameKind(const char *name, uint16_t length) {
    size_t n = LengthOf(name, length);
    if (StartsWith(name, n, "W?")) return SourceNameKind(name + 2, n - 2);
    if (StartsWith(name, n, "T?")) {
        if (n < 6) return 1;
        return SourceNameKind(name + 6, n - 6);
    }
    return 0;
}

uint16_t MangledBaseName(const char *name, uint16_t length, const char **text, uint16_t *text_length) {
    size_t n = LengthOf(name, length);
    uint16_t skip = IsMangledName(name, length);
    if (skip == 0) {
        *text = name;
        *text_length = static_cast<uint16_t>(n);
        return 0;
    }
    // A short "T?" name can end before the offset, so the start is held at the end of the name and
    // the base name is then empty.
    const char *t = name + (skip < n ? skip : n);
    size_t left = n - static_cast<size_t>(t - name);
    size_t k;
    if (left > 0 && t[0] == '$') {
        // Special names have no closing '$' to search for; they are taken by size: '$' and two
        // letters, or '$', W and two more characters.
        k = (left > 1 && Upper(t[1]) == 'W') ? 4 : 3;
        if (k > left) k = left;
    } else {
        const void *dollar = std::memchr(t, '$', left);
        k = dollar ? static_cast<size_t>(static_cast<const char *>(dollar) - t) : left;
    }
    *text = t;
    *text_length = static_cast<uint16_t>(k);
    return 1;
}

// Finds a part by running the normal parser without a buffer and letting Name record the match;
// index 0 starts at the innermost name. The result points into name, or to a constant "@" for an
// unknown back reference, and is not NUL-terminated.
uint16_t MangledScopePart(const char *name, uint16_t length, uint16_t index, const char **text,
                          uint16_t *text_length) {
    *text = nullptr;
    *text_length = 0;
    if (IsMangledName(name, length) == 0) return 0;
    Remembered r;
    Parser s = MakeParser(name, length, nullptr, 0, &r);
    s.part_search = true;
    s.part_countdown = index;
    if (s.Prefix()) s.Declaration();
    if (s.part_text == nullptr || s.part_length == 0) return 0;
    *text = s.part_text;
    *text_length = s.part_length;
    return 1;
}

// The reverse of OperatorText: the position within the group becomes the letter, so the third
// entry of group o gives "$oc". Three characters are written without a NUL, and out is untouched
// when 0 is returned.
uint16_t OperatorTokenCode(const char *token, uint16_t length, char out[3]) {
    size_t n = LengthOf(token, length);
    for (char group : std::string_view("ora")) {
        int index = 0;
        for (const auto &op : kOperators) {
            if (op.group != group) continue;
            if (std::strlen(op.text) == n && std::memcmp(op.text, token, n) == 0) {
                out[0] = '$';
                out[1] = group;
                out[2] = static_cast<char>('a' + index);
                return 3;
            }
            index++;
        }
    }
    return 0;
}

} // namespace demangle
