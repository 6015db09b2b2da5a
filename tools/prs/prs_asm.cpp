// prsasm: the syntax-file assembler and dumper.
//
//   prsasm <grammar.grm> <out.prs>    assemble
//   prsasm --dump <file.prs>          check and list a syntax file
//
// Grammar source, one statement a line ('#' starts a comment):
//   operator NAME NUMBER "text"   an operator-table entry; NAME stands for NUMBER
//   keyword NAME NUMBER "text"    a keyword-table entry
//   const NAME VALUE              a symbolic number
//   label:                        a position in the program
//   match TOKEN | next | note V | error V | fail V | setval V | setarg V
//   jump LABEL | call LABEL | return | action A
//   do A [ARG]                    setarg ARG (when given), then action A
//   switch TOKEN LABEL, ...       SWITCH_TOKEN
//   switchval VALUE LABEL, ...    SWITCH_VALUE
// Token classes of the scanner and action names are predefined. Operands take
// the 1-byte form when they fit and the 2-byte form otherwise; branches are
// widened until every displacement fits. Operator texts are written longest
// first, so that the scanner's first match is the longest one.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dravik/expr/prs_program.h"

namespace {

// Assembling runs in passes over one Assembly: ReadLine turns source lines into statements, labels
// and table entries, ResolveSymbols replaces names by numbers, Layout settles operand widths and
// byte positions, and Emit writes the program bytes. Names and labels may therefore be used before
// they are defined. Errors are reported through Fail, which only sets a flag, so reading goes on
// and one run can show several of them; Assemble tests the flag between passes. The finished
// blocks must pass PrsCheck before the output file is opened, and Dump puts a file through the
// same check before listing it.
struct Entry {
    std::string text;
    uint16_t number;
};

// A word that parses as a number is resolved at once. A label operand is never marked resolved;
// LabelAt looks it up by its symbol whenever a position is needed.
struct Operand {
    std::string symbol;  // a label or a name to resolve after reading
    long value = 0;
    bool resolved = false;
};

// One width serves the whole statement: a single switch key that needs 2 bytes widens all keys of
// that switch. The field at is the byte offset of the opcode and is valid only after Layout.
struct Statement {
    int line = 0;
    uint8_t opcode = 0;
    std::vector<Operand> operands;  // switches: key, label pairs
    bool long_form = false;
    size_t at = 0;
};

struct Assembly {
    std::string file;
    std::map<std::string, long> symbols;
    // A label holds a statement index because byte positions move while branches are widened. A
    // label after the last statement holds code.size(), which LabelAt reports as -1.
    std::map<std::string, size_t> labels;  // label -> statement index
    std::vector<Statement> code;
    std::vector<Entry> keywords, operators;
    bool failed = false;

    void Fail(int line, const std::string &why) {
        std::cerr << file << ":" << line << ": " << why << "\n";
        failed = true;
    }
};

// The position in the array is the token's number, so LESS is 0 and NAME is 20. The null entries
// keep the numbers of the names after them in place and define no symbol.
const char *const kTokenNames[] = {"LESS", "GREATER", "STAR", "SLASH", "LPAREN", "RPAREN", "COMMA", "LBRACE",
                                   "RBRACE", "BANG", "QUESTION", "SEMICOLON", "LBRACKET", "RBRACKET", "TILDE",
                                   "HASH", "EOL", "INTEGER", "REAL", nullptr, "NAME", nullptr, "OTHER"};

// Runs before the source is read, so a const, operator or keyword line with the same name replaces
// the predefined number.
void Predefine(Assembly &a) {
    for (long i = 0; i < static_cast<long>(sizeof kTokenNames / sizeof kTokenNames[0]); i++)
        if (kTokenNames[i] != nullptr) a.symbols[kTokenNames[i]] = i;
    size_t count = 0;
    const PrsActionName *names = PrsActionNames(&count);
    for (size_t i = 0; i < count; i++) a.symbols[names[i].name] = names[i].number;
}

// Base 0 takes C prefixes: 0x10 is 16 and 010 is 8. The whole word must be used up, so "12ab" is
// not a number, and a value too large for a long is refused through the exception.
bool ParseNumber(const std::string &s, long *out) {
    if (s.empty()) return false;
    size_t used = 0;
    try {
        *out = std::stol(s, &used, 0);
    } catch (...) {
        return false;
    }
    return used == s.size();
}

Operand MakeOperand(const std::string &word) {
    Operand o;
    if (ParseNumber(word, &o.value)) o.resolved = true;
    else o.symbol = word;
    return o;
}

// Reads a quoted text with C escapes \\ \" \t \n and \xHH.
bool ParseQuoted(const std::string &line, size_t from, std::string *out) {
    size_t q = line.find('"', from);
    if (q == std::string::npos) return false;
    out->clear();
    for (size_t i = q + 1; i < line.size(); i++) {
        char c = line[i];
        // An empty text is refused because a zero byte where a text would start marks the end of a
        // table.
        if (c == '"') return !out->empty();
        if (c == '\\' && i + 1 < line.size()) {
            char e = line[++i];
            if (e == 'n') c = '\n';
            else if (e == 't') c = '\t';
            else if (e == 'x' && i + 2 < line.size()) {
                c = static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else c = e;
        }
        out->push_back(c);
    }
    return false;
}

// A comma separates words just as a blank does, so the commas in a switch list are optional.
// Quoted texts are split too, which is why ReadTableEntry takes the text from the raw line.
std::vector<std::string> Words(const std::string &text) {
    std::vector<std::string> words;
    std::string w;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == ',') {
            if (!w.empty()) words.push_back(w);
            w.clear();
        } else {
            w.push_back(c);
        }
    }
    if (!w.empty()) words.push_back(w);
    return words;
}

// PrsOpcodeName must return a name for each number up to kPrsFail, as a string cannot be compared
// with null.
bool OpcodeOf(const std::string &word, uint8_t *out) {
    for (uint8_t op = 0; op <= kPrsFail; op++)
        if (word == PrsOpcodeName(op)) {
            *out = op;
            return true;
        }
    return false;
}

void ReadTableEntry(Assembly &a, int line_no, const std::string &line, const std::vector<std::string> &w) {
    std::string text;
    long number = 0;
    // The search for the quote starts after the number, and anything behind the closing quote is
    // ignored. The number must fit the 2 bytes it gets in the table.
    if (w.size() < 4 || !ParseNumber(w[2], &number) || number < 0 || number > 0xFFFF ||
        !ParseQuoted(line, line.find(w[2]) + w[2].size(), &text)) {
        a.Fail(line_no, "expected: " + w[0] + " NAME NUMBER \"text\"");
        return;
    }
    // The last definition of a name wins for the whole program, including statements above it,
    // since names are resolved after reading.
    a.symbols[w[1]] = number;
    (w[0] == "operator" ? a.operators : a.keywords).push_back({text, static_cast<uint16_t>(number)});
}

void ReadLine(Assembly &a, int line_no, std::string line) {
    size_t hash = line.find('#');
    // A '#' inside a quoted text is part of the text.
    size_t quote = line.find('"');
    if (hash != std::string::npos && (quote == std::string::npos || hash < quote)) line.resize(hash);
    std::vector<std::string> w = Words(line);
    if (w.empty()) return;
    if (w[0] == "operator" || w[0] == "keyword") return ReadTableEntry(a, line_no, line, w);
    if (w[0] == "const") {
        long v = 0;
        if (w.size() != 3 || !ParseNumber(w[2], &v)) return a.Fail(line_no, "expected: const NAME VALUE");
        a.symbols[w[1]] = v;
        return;
    }
    if (w.size() == 1 && w[0].back() == ':') {
        std::string label = w[0].substr(0, w[0].size() - 1);
        if (a.labels.count(label)) return a.Fail(line_no, "label defined twice: " + label);
        // The label names the next statement to be added. Before a "do A ARG" that is the setarg,
        // so a jump there sets the argument as well.
        a.labels[label] = a.code.size();
        return;
    }
    Statement s;
    s.line = line_no;
    if (w[0] == "do") {
        if (w.size() < 2 || w.size() > 3) return a.Fail(line_no, "expected: do ACTION [ARG]");
        if (w.size() == 3) {
            // The copy carries the line number over, so an error in the argument is reported at
            // the right line.
            Statement arg = s;
            arg.opcode = kPrsSetArg;
            arg.operands.push_back(MakeOperand(w[2]));
            a.code.push_back(arg);
        }
        s.opcode = kPrsAction;
        s.operands.push_back(MakeOperand(w[1]));
        a.code.push_back(s);
        return;
    }
    if (!OpcodeOf(w[0], &s.opcode)) return a.Fail(line_no, "unknown instruction: " + w[0]);
    for (size_t i = 1; i < w.size(); i++) s.operands.push_back(MakeOperand(w[i]));
    bool is_switch = s.opcode == kPrsSwitchToken || s.opcode == kPrsSwitchValue;
    size_t want = (s.opcode == kPrsNext || s.opcode == kPrsReturn) ? 0 : 1;
    // A switch needs complete key and label pairs, at least one and at most 255, because the
    // number of pairs is stored in one byte.
    if (is_switch ? (s.operands.empty() || s.operands.size() % 2 != 0 || s.operands.size() / 2 > 255)
                  : s.operands.size() != want)
        return a.Fail(line_no, "wrong operands for " + w[0]);
    a.code.push_back(s);
}

// In a switch the odd operands are labels and the even ones keys. Labels are looked up in their
// own map, so a label and a constant may share a name.
bool IsLabelOperand(const Statement &s, size_t i) {
    if (s.opcode == kPrsJump || s.opcode == kPrsCall) return true;
    return (s.opcode == kPrsSwitchToken || s.opcode == kPrsSwitchValue) && i % 2 == 1;
}

void ResolveSymbols(Assembly &a) {
    for (Statement &s : a.code) {
        for (size_t i = 0; i < s.operands.size(); i++) {
            Operand &o = s.operands[i];
            if (o.resolved || IsLabelOperand(s, i)) continue;
            auto it = a.symbols.find(o.symbol);
            if (it == a.symbols.end()) {
                a.Fail(s.line, "unknown name: " + o.symbol);
                continue;
            }
            o.value = it->second;
            o.resolved = true;
        }
    }
}

// Signedness decides the width: 200 fits one byte as an unsigned operand but needs two as a signed
// one.
bool FitsShort(long v, bool is_signed) { return is_signed ? (v >= -128 && v <= 127) : (v >= 0 && v <= 255); }
// Takes the signed and the unsigned 16-bit range together, whichever way the opcode reads its
// operand.
bool FitsLong(long v) { return v >= -32768 && v <= 65535; }

// Must agree byte for byte with what Emit writes, or branches miss their targets. A switch has an
// opcode, a count and, per pair, a key and a 2-byte target: three pairs take 2 + 3 * 3 = 11 bytes,
// or 14 with long keys.
size_t SizeOf(const Statement &s) {
    size_t width = s.long_form ? 2 : 1;
    switch (s.opcode) {
        case kPrsNext:
        case kPrsReturn: return 1;
        case kPrsSwitchToken:
        case kPrsSwitchValue: return 2 + (s.operands.size() / 2) * (width + 2);
        default: return 1 + width;
    }
}

// Returns the byte position of the labelled statement as of the latest layout pass, or -1 when no
// statement follows the label. An unknown label returns 0 but also sets the failure flag, so the 0
// never reaches an output file.
long LabelAt(Assembly &a, const Statement &s, const Operand &o) {
    auto it = a.labels.find(o.symbol);
    if (it == a.labels.end()) {
        a.Fail(s.line, "unknown label: " + o.symbol);
        return 0;
    }
    return it->second < a.code.size() ? static_cast<long>(a.code[it->second].at) : -1;
}

void Layout(Assembly &a) {
    // Operand widths of values and keys are fixed by the values themselves.
    for (Statement &s : a.code) {
        for (size_t i = 0; i < s.operands.size(); i++) {
            // Switch targets are skipped since they take 2 bytes in either form; branch
            // displacements are judged in the loop below.
            if (IsLabelOperand(s, i)) continue;
            long v = s.operands[i].value;
            if (!FitsLong(v)) a.Fail(s.line, "operand too large");
            if (!FitsShort(v, PrsOperandIsSigned(s.opcode))) s.long_form = true;
        }
    }
    // Widening one branch moves what follows it and can push another out of range, so positions
    // are computed again until a pass changes nothing. A statement never goes back to the short
    // form, so the loop ends. The last pass leaves every position matching the final sizes.
    for (bool changed = true; changed && !a.failed;) {
        size_t at = 0;
        for (Statement &s : a.code) {
            s.at = at;
            at += SizeOf(s);
        }
        if (at > 0xFFFF) return a.Fail(0, "program larger than 65535 bytes");
        changed = false;
        for (Statement &s : a.code) {
            if (s.opcode != kPrsJump && s.opcode != kPrsCall) continue;
            long target = LabelAt(a, s, s.operands[0]);
            if (target < 0) return a.Fail(s.line, "label at the end of the program: " + s.operands[0].symbol);
            // The displacement counts from the branch's own opcode byte. A target 130 bytes ahead
            // is over 127, so the jump grows from 2 to 3 bytes.
            long disp = target - static_cast<long>(s.at);
            if (!s.long_form && !FitsShort(disp, true)) s.long_form = changed = true;
        }
    }
}

// Low byte first; a negative value goes out as two's complement, so -2 becomes FE FF.
void Put16(std::vector<uint8_t> &out, long v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutOperand(std::vector<uint8_t> &out, const Statement &s, long v) {
    if (s.long_form) Put16(out, v);
    else out.push_back(static_cast<uint8_t>(v));
}

// Needs the positions and widths from Layout. It can still fail, on a switch label that is unknown
// or at the end of the program, so Assemble tests the flag again afterwards.
std::vector<uint8_t> Emit(Assembly &a) {
    std::vector<uint8_t> program;
    for (const Statement &s : a.code) {
        program.push_back(static_cast<uint8_t>(s.opcode | (s.long_form ? kPrsLongOperands : 0)));
        if (s.opcode == kPrsSwitchToken || s.opcode == kPrsSwitchValue) {
            program.push_back(static_cast<uint8_t>(s.operands.size() / 2));
            for (size_t i = 0; i < s.operands.size(); i += 2) {
                PutOperand(program, s, s.operands[i].value);
                long target = LabelAt(a, s, s.operands[i + 1]);
                if (target < 0) a.Fail(s.line, "label at the end of the program");
                // Switch targets are absolute positions in the program, unlike the relative
                // displacements of jump and call.
                Put16(program, target);
            }
        } else if (s.opcode == kPrsJump || s.opcode == kPrsCall) {
            PutOperand(program, s, LabelAt(a, s, s.operands[0]) - static_cast<long>(s.at));
        } else if (!s.operands.empty()) {
            PutOperand(program, s, s.operands[0].value);
        }
    }
    return program;
}

// Each entry is its text, a zero byte and the number in 2 bytes, and one more zero byte ends the
// table. "if" with number 5 gives 69 66 00 05 00. The sort is stable, so texts of equal length
// keep their source order.
std::vector<uint8_t> TableBytes(std::vector<Entry> entries, bool longest_first) {
    if (longest_first)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry &x, const Entry &y) { return x.text.size() > y.text.size(); });
    std::vector<uint8_t> out;
    for (const Entry &e : entries) {
        out.insert(out.end(), e.text.begin(), e.text.end());
        out.push_back(0);
        Put16(out, e.number);
    }
    out.push_back(0);
    return out;
}

int Assemble(const char *in_name, const char *out_name) {
    Assembly a;
    a.file = in_name;
    Predefine(a);
    std::ifstream in(in_name);
    if (!in) {
        std::cerr << in_name << ": cannot open\n";
        return 1;
    }
    std::string line;
    for (int n = 1; std::getline(in, line); n++) ReadLine(a, n, line);
    ResolveSymbols(a);
    if (!a.failed) Layout(a);
    std::vector<uint8_t> program = a.failed ? std::vector<uint8_t>() : Emit(a);
    if (a.failed) return 1;
    // The order is fixed by the file format: program, keywords, operators, each behind a 2-byte
    // length, which is why no block may exceed 65535 bytes.
    std::vector<uint8_t> blocks[3] = {program, TableBytes(a.keywords, false), TableBytes(a.operators, true)};
    std::vector<uint8_t> file;
    for (const auto &b : blocks) {
        if (b.size() > 0xFFFF) {
            std::cerr << in_name << ": block larger than 65535 bytes\n";
            return 1;
        }
        Put16(file, static_cast<long>(b.size()));
        file.insert(file.end(), b.begin(), b.end());
    }
    PrsBlocks check;
    const char *why = PrsSplitBlocks(file.data(), file.size(), &check) ? PrsCheck(check) : "blocks";
    if (why != nullptr) {
        std::cerr << in_name << ": assembled file fails its check: " << why << "\n";
        return 1;
    }
    std::ofstream out(out_name, std::ios::binary);
    out.write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
    return out ? 0 : 1;
}

void DumpTable(const char *title, const uint8_t *table, size_t size) {
    std::printf("%s\n", title);
    for (size_t at = 0; at < size && table[at] != 0;) {
        const char *text = reinterpret_cast<const char *>(table + at);
        size_t n = std::char_traits<char>::length(text);
        std::printf("  %-12s %u\n", text, table[at + n + 1] | (table[at + n + 2] << 8));
        // Steps over the text, its zero byte and the 2-byte number: "if" takes 2 + 3 = 5 bytes.
        at += n + 3;
    }
}

int Dump(const char *name) {
    std::ifstream in(name, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PrsBlocks b;
    if (!PrsSplitBlocks(data.data(), data.size(), &b)) {
        std::printf("error: blocks cut off\n");
        return 1;
    }
    if (const char *why = PrsCheck(b)) {
        std::printf("error: %s\n", why);
        return 1;
    }
    std::printf("program %zu bytes\n", b.program_size);
    for (size_t at = 0; at < b.program_size;) {
        PrsInstruction insn;
        PrsDecode(b.program, b.program_size, at, &insn);
        const char *op = PrsOpcodeName(insn.opcode);
        // An opcode without a name is listed as "skip" and gets no operand; ".l" marks the 2-byte
        // form.
        std::printf("%04zx %s%s", at, op != nullptr ? op : "skip", insn.long_form ? ".l" : "");
        if (insn.opcode == kPrsSwitchToken || insn.opcode == kPrsSwitchValue) {
            // For a switch the decoded operand is the number of pairs.
            for (unsigned i = 0; i < static_cast<unsigned>(insn.operand); i++) {
                PrsSwitchEntry e = PrsSwitchAt(b.program, insn, i);
                std::printf(" %d:%04x", e.key, e.target);
            }
        } else if (insn.opcode == kPrsJump || insn.opcode == kPrsCall) {
            // Prints the target's position and not the stored displacement, so it can be matched
            // with the offsets at the start of the lines.
            std::printf(" %04lx", PrsBranchTarget(insn));
        } else if (insn.opcode == kPrsAction) {
            const char *an = PrsActionNameOf(static_cast<uint8_t>(insn.operand));
            std::printf(" %s", an != nullptr ? an : "?");
        } else if (insn.opcode != kPrsNext && insn.opcode != kPrsReturn && insn.opcode <= kPrsFail) {
            std::printf(" %d", insn.operand);
        }
        std::printf("\n");
        at += insn.length;
    }
    DumpTable("keywords", b.keywords, b.keywords_size);
    DumpTable("operators", b.operators, b.operators_size);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::string(argv[1]) == "--dump") return Dump(argv[2]);
    if (argc == 3) return Assemble(argv[1], argv[2]);
    std::cerr << "usage: prsasm <grammar.grm> <out.prs> | prsasm --dump <file.prs>\n";
    return 2;
}
