// Regular expressions for window searches: a compiler that turns an
// expression into a compact node program and a backtracking matcher over a
// zero-terminated line. Which characters are special is the user's choice
// (RegExpSetMagic); "~" and "@" switch between ignoring and respecting case.
//
// The matcher is bounded: a try that takes more than kRegExpStepLimit node
// steps, or nests deeper than kRegExpDepthLimit, gives up with
// RegExpErrTooComplex instead of running for ever or overflowing the stack.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int kRegExpGroups = 21;  // the whole match, then groups 1-20
inline constexpr uint8_t kRegExpMagicByte = 0x9C;
inline constexpr uint32_t kRegExpStepLimit = 2000000;
inline constexpr int kRegExpDepthLimit = 4000;

// The error numbers; RegExpErrorText gives their texts.
enum RegExpErrorNumber : int {
    RegExpOk = 0,
    RegExpErrInternal1 = 1,  // a program without its magic byte
    RegExpErrInternal2 = 2,  // fell off the node list
    RegExpErrInternal3 = 3,  // unknown opcode
    RegExpErrTrailingBackslash = 4,
    RegExpErrFollowsNothing = 5,
    RegExpErrUnmatchedBracket = 6,
    RegExpErrBadRange = 7,
    RegExpErrNestedRepeat = 8,
    RegExpErrEmptyOperand = 9,
    RegExpErrUnmatchedParen = 10,
    RegExpErrTooManyParens = 11,
    RegExpErrNullArgument = 12,
    RegExpErrBadCaseToggle = 13,
    RegExpErrTooComplex = 14,
    RegExpErrTooBig = 15,
    RegExpErrLast = 15,
};

// Node opcodes.
enum RegExpOp : uint8_t {
    RegExpEnd = 0,
    RegExpBol = 1,
    RegExpEol = 2,
    RegExpAny = 3,
    RegExpAnyOf = 4,
    RegExpAnyBut = 5,
    RegExpBranch = 6,
    RegExpBack = 7,
    RegExpExactly = 8,
    RegExpNothing = 9,
    RegExpStar = 10,
    RegExpPlus = 11,
    RegExpIgnoreCaseOp = 12,
    RegExpRespectCaseOp = 13,
    RegExpOpen = 20,   // + group number 1-20
    RegExpClose = 40,  // + group number 1-20
};

struct RegExpProgram {
    const char* start[kRegExpGroups];  // after a successful match
    const char* end[kRegExpGroups];    // one past the last character
    uint8_t first;      // a literal every match begins with (0: none)
    uint8_t anchored;   // 1: the expression begins with ^
    const char* must;   // the longest literal every match contains, in code
    uint16_t must_length;
    uint8_t toggles;    // the program switches case itself
    uint32_t size;      // bytes of code
    uint8_t* code;      // the magic byte, then the nodes (same allocation)
};

// Compiles with the current special characters; null with the error set.
// The program is one allocation, freed with RegExpFree.
RegExpProgram* RegExpCompile(const char* text);
void RegExpFree(RegExpProgram* program);

// Searches the line from text on; at_text_start says that text is the start
// of the line (only then can ^ match). On success start[0]/end[0] give the
// match. A false answer with RegExpLastError() != 0 is a failure, not "no".
bool RegExpMatch(RegExpProgram* program, const char* text, bool at_text_start);

void RegExpError(int number);
int RegExpLastError();
const char* RegExpErrorText(int number);

// The characters that stay special; every other one of "^$\.[()|?+*~@" is
// literal unless escaped (and an escape makes it special). Null or all of
// them: every one is special.
void RegExpSetMagic(const char* magic);
// The case rule a match begins with (initially: ignore case).
void RegExpSetIgnoreCase(bool on);
bool RegExpIgnoreCase();
