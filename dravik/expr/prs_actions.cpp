// The semantic actions of the grammar program, by group: parser state,
// operators, operands, stack entries, the counter register, the specifier
// bits and symbol lookups.
#include "dravik/h/prs_actions.h"

#include <cstring>

#include "dig/ascii_case.h"
#include "dravik/expr/expr_typed.h"
#include "dravik/expr/symlookup_patterns.h"
#include "dravik/h/code_position.h"
#include "dravik/h/errors.h"
#include "dravik/h/file_layer.h"
#include "dravik/h/expr_call.h"
#include "dravik/h/expr_stack.h"
#include "dravik/h/mstate.h"
#include "dravik/h/opers_ops.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/program_call.h"
#include "dravik/h/prs_parse.h"
#include "dravik/h/scanner.h"
#include "dravik/h/symlookup_names.h"
#include "hosting/dip_manager.h"

namespace {

constexpr unsigned kMaxSavedPositions = 20;
constexpr int kMaxCallLevels = 9;
// LookupItem qualifiers bit 0: a module or image qualifier was written.
constexpr uint8_t kLookupQualified = 0x01;
// LookupItem qualifiers bit 1: "_anyimage" named every image.
constexpr uint8_t kLookupAllImages = 0x02;
constexpr char kAnyImage[] = "_anyimage";
// LookupItem item kind of a line number (0 name, 1 operator name).
constexpr uint8_t kItemLine = 2;
// Lines are kept in the item's 16-bit name length.
constexpr uint32_t kMaxLineNumber = 0xFFFF;
constexpr size_t kCueStorage = 256;

struct ParseState {
    int parse_only = 0;
    bool register_switch = false;
    const char *saved[kMaxSavedPositions] = {};
    unsigned saved_count = 0;
    LookupItem lookup;
    int16_t counter = 0;
    int16_t specifiers = 0;
    bool substring = false;
    bool case_flag = true;
    bool grammar_flag = false;
    int call_levels = 0;
    uint32_t image = 0;  // the image an image qualifier named; 0 every image
    CountedChars line_file{};  // the source file a line number names (module@file@line)
};

ParseState g;

[[noreturn]] void Internal(LiteralId id) { ExprFail(kErrInternal, id); }

// ---- group 0: parser state

int32_t PopSigned32() {
    ExprStackItem *e = ExprStackTop();
    ExprRValue(e);
    ConvertEntry(e, kTypeInteger, kModSigned, 4);
    int32_t v = static_cast<int32_t>(e->v.integer);
    PopEntry();
    return v;
}

ExprStackItem *TopString() {
    ExprStackItem *e = ExprStackTop();
    ExprRValue(e);
    if (e->info.kind != kTypeString) ReportError(0, LiteralId::IllegalTypeForOperation);
    return e;
}

void SubstringStart() {
    int32_t i = PopSigned32();
    ExprStackItem *s = TopString();
    if (i - 1 < 0 || static_cast<uint32_t>(i - 1) >= s->info.size) ReportError(0, LiteralId::CharacterSubstringIndexIsOutOf);
    uint32_t skip = static_cast<uint32_t>(i - 1);
    if (s->v.location.count > 0 && (s->v.location.piece[0].kind_offset & kLocationDebuggerMemory))
        s->v.location.piece[0].memory = static_cast<char *>(s->v.location.piece[0].memory) + skip;
    s->string_start += skip;
    s->info.size -= skip;
}

void SubstringEnd() {
    int32_t j = PopSigned32();
    ExprStackItem *s = TopString();
    // j counts from the whole string's first character, 1-based.
    int64_t last = static_cast<int64_t>(j) - 1 - s->string_start;
    if (last < 0 || last >= static_cast<int64_t>(s->info.size)) ReportError(0, LiteralId::CharacterSubstringIndexIsOutOf);
    s->info.size = static_cast<uint32_t>(last + 1);
}

int ParserState(unsigned index, int16_t arg, int value) {
    switch (index) {
        case 0x00: return ExprValueMode() += arg;
        case 0x01: return g.register_switch && ExprValueMode() == 0 ? 1 : 0;
        case 0x02: g.parse_only += arg; return value;
        case 0x03: return g.parse_only;
        case 0x05:
            if (g.saved_count == kMaxSavedPositions) Internal(LiteralId::InternalError1);
            g.saved[g.saved_count++] = ScanPos();
            return value;
        case 0x06:
            if (g.saved_count == 0) Internal(LiteralId::InternalError2);
            SetScanPos(g.saved[--g.saved_count]);
            return value;
        case 0x07:
            if (g.saved_count == 0) Internal(LiteralId::InternalError2);
            g.saved_count--;
            return value;
        case 0x08:
            // On: the current token is the opening quote; off: the closing one.
            if (arg != 0) {
                SetQuotedMode(true);
                QuotedSkipToken();
            } else {
                QuotedSkipToken();
                SetQuotedMode(false);
            }
            return value;
        case 0x09: SetScanPos(ScanPos()); return value;
        case 0x0A: QuotedAppendCurrent(); return value;
        case 0x0B: QuotedAppendEscape(); return value;
        case 0x0D: SetCharConstantSwitch(arg != 0); return value;
        case 0x0E:
            if (g.call_levels >= kMaxCallLevels) ReportError(0, LiteralId::TooManyNestedSubroutineCalls);
            g.call_levels++;
            OpenTargetStackLevel();
            return value;
        case 0x0F: SubstringStart(); return value;
        case 0x10: SubstringEnd(); return value;
        case 0x11:
            g.substring = arg != 0;
            if (g.substring) ExprStackTop()->string_start = 0;
            return value;
        case 0x12: return g.substring ? 1 : 0;
        case 0x13:
            if (g.call_levels > 0) g.call_levels--;
            CloseTargetStackLevel();
            return value;
        case 0x14:
            if (arg == 1) SetLanguageCaseSensitive(g.case_flag = true);
            if (arg == 2) g.grammar_flag = true;
            return value;
        case 0x15:
            if (arg == 1) SetLanguageCaseSensitive(g.case_flag = false);
            if (arg == 2) g.grammar_flag = false;
            return value;
        case 0x16:
            if (arg == 1) return g.case_flag ? 1 : 0;
            if (arg == 2) return g.grammar_flag ? 1 : 0;
            if (arg == 4) return DefaultIntegerSize() >= 4 ? 1 : 0;
            return value;
        case 0x18: ExprLoadTop(); return value;
        case 0x19: OpSubscript(); return value;
        default: return value;  // 0x04, 0x0C, 0x17, 0x1A: nothing to do here
    }
}

// ---- group 1: operators

void DerefByCode(int16_t code) {
    switch (static_cast<uint16_t>(code)) {
        case 6: OpDeref(kTypePointer, kModFar, 4); break;
        case 7: OpDeref(kTypeAddress, kModFar, 4); break;
        case 10: OpDeref(kTypeArray, 0, 0); break;
        case 11: OpDeref(kTypeFunction, 0, 0); break;
        case 0x10: OpDeref(kTypeString, 0, 0); break;
        case 0x104: OpDeref(kTypeInteger, kModUnsigned, 2); break;
        case 0x206: OpDeref(kTypePointer, kModFar, 6); break;
        case 0x207: OpDeref(kTypeAddress, kModFar, 6); break;
        case 0x304: OpDeref(kTypeInteger, kModUnsigned, 4); break;
        default: OpDeref(0, 0, 0); break;
    }
}

// left :: right: the right name is looked up in the scope the left one
// names, its scope text running from the left's own scope to the end of the
// left's name (both lie in the one command text). The left entry goes.
void ScopeOperator() {
    ExprStackItem *left = ExprStackEntry(1), *right = ExprStackEntry(0);
    if (!(left->flags & kExprIsName) || !(right->flags & kExprIsName)) ReportError(0, LiteralId::ExpectingAName);
    const LookupItem &outer = left->v.lookup;
    const char *start = outer.scope != nullptr && outer.scope < outer.name ? outer.scope : outer.name;
    size_t length = static_cast<size_t>(outer.name + outer.name_length - start);
    if (start == nullptr || length == 0 || length > 0xFFFF) ReportError(0, LiteralId::ExpectingAName);
    right->v.lookup.scope = start;
    right->v.lookup.scope_length = static_cast<uint16_t>(length);
    right->flags |= kExprNameQualified;
    ExprSwapTop(1);
    PopEntry();
}

int Operator(unsigned index, int16_t arg, int value) {
    uint16_t truth = static_cast<uint16_t>(arg);
    switch (index + 0x20) {
        case 0x20: OpAssign(); break;
        case 0x21: OpMul(); break;
        case 0x22: OpDiv(); break;
        case 0x23: OpMod(); break;
        case 0x24: OpSub(); break;
        case 0x25: OpShift(); break;
        case 0x26: OpAnd(); break;
        case 0x27: OpXor(); break;
        case 0x28: OpOr(); break;
        case 0x29: OpAddressOf(); break;
        case 0x2A: DerefByCode(arg); break;
        case 0x2C: ExprCallFunction(static_cast<uint16_t>(g.counter), (arg & 0xFF) != 0); break;
        case 0x2D: OpCast(); break;
        case 0x2E: OpAdd(); break;
        case 0x2F: OpSegOff(); break;
        case 0x30: return OpEqual(truth);
        case 0x31: return OpLess(truth);
        case 0x32: return OpTruth(truth);
        case 0x33: return OpDefined(truth);
        case 0x34: {
            PopEntry();
            PushI64(arg);
            break;
        }
        case 0x35: ExprBaseTypeOfTop(); break;
        case 0x36: ExprPointerType(); break;
        case 0x37: return ExprTypeName() ? 1 : 0;
        case 0x38: OpComplex(); break;
        case 0x39: OpConcat(); break;
        case 0x3A: OpReinterpret(); break;
        case 0x3B: OpPtrAdd(); break;
        case 0x3C: OpPtrSub(); break;
        case 0x3D: OpDeref(0, 0, 0); break;
        case 0x3E: {
            uint16_t form = static_cast<uint16_t>(arg);
            ExprPointerTypeForm(static_cast<uint8_t>((form >> 8) & 0x0F), static_cast<uint16_t>(form & 0xFF));
            break;
        }
        case 0x2B: ExprQualifyMember(); break;
        case 0x3F: {
            if (arg == 0) {
                ScopeOperator();
                break;
            }
            ExprStackItem *top = ExprStackTop();
            if (!(top->flags & kExprIsName)) ReportError(0, LiteralId::ExpectingAName);
            top->v.lookup.flags |= kLookupFileScope;
            break;
        }
        default: ReportError(0, LiteralId::IllegalTypeForOperation); break;
    }
    return value;
}

// ---- group 2: operands

void PushBaseType(int16_t index) {
    static const TypeInfoRecord kBaseTypes[] = {
        {0, kTypeVoid, 0},    {1, kTypeInteger, kModUnsigned}, {1, kTypeInteger, kModSigned},
        {2, kTypeInteger, kModUnsigned}, {2, kTypeInteger, kModSigned}, {4, kTypeInteger, kModUnsigned},
        {4, kTypeInteger, kModSigned}, {4, kTypeReal, 0}, {8, kTypeReal, 0},
        {8, kTypeComplex, 0}, {16, kTypeComplex, 0},
    };
    if (index < 0 || index >= static_cast<int16_t>(sizeof kBaseTypes / sizeof kBaseTypes[0])) Internal(LiteralId::InternalErrorInParseFile);
    PushTypeInfo(kBaseTypes[index]);
}

void PushTypeCode(uint16_t code) {
    TypeInfoRecord t{static_cast<uint32_t>(code & 0xFF), static_cast<uint8_t>(code >> 12), static_cast<uint8_t>((code >> 8) & 0x0F)};
    if (t.size == 0) {
        if (IsIntegerKind(t.kind)) t.size = DefaultIntegerSize();
        else if (IsAddressKind(t.kind)) t.size = 6;
        else if (t.kind == kTypeReal) t.size = 8;
    }
    PushTypeInfo(t);
}

int Operand(unsigned index, int16_t arg) {
    switch (index + 0x40) {
        case 0x40: PushI64(arg); break;
        case 0x41: PushAddr(GetDataOrCodeAddress()); break;
        case 0x43:
            if (CurrentToken() == kTokInteger) PushLiteral64(TokenInteger());
            else if (CurrentToken() == kTokReal) PushReal(RealFromBytes(TokenReal()));
            else return 0;
            ScanToken();
            return 1;
        case 0x44: PushBaseType(arg); break;
        case 0x45: ExprDupTop(); break;
        case 0x46: PopEntry(); break;
        case 0x47: PushString(); break;
        case 0x48: return (static_cast<uint16_t>(arg) >> 8) == 1 ? 1 : 0;
        case 0x49: PushTypeCode(static_cast<uint16_t>(arg)); break;
        case 0x42: {
            LocationList where;
            TypeInfoRecord type;
            if (!ScanRegisterList(static_cast<uint16_t>(arg), g.case_flag, &where, &type)) return 0;
            if (type.kind == 0) ReportError(0, LiteralId::IllegalTypeForOperation);
            PushLocation(&type, where);
            return 1;
        }
        default: break;
    }
    return 0;
}

// ---- group 3: stack entries

int Shape(ExprStackItem *e) {
    ExprLoad(e);
    const TypeInfoRecord &t = e->info;
    switch (t.kind) {
        case kTypeAddress: return t.size == 6 ? 0x207 : 7;
        case kTypePointer: return t.size == 6 ? 0x206 : 6;
        case kTypeString: return 0x10;
        case kTypeArray: return 10;
        case kTypeFunction: return 11;
        default:
            if (!IsIntegerKind(t.kind)) return 0;
            return 4 | (IsUnsignedModifier(t.modifier) ? 0x100 : 0) | (t.size == 4 ? 0x200 : 0);
    }
}

int EntryState(ExprStackItem *e) {
    if (e->flags & kExprIsName) return 0;
    if (e->flags & kExprHasSymbol) return 1;
    if (e->flags & kExprIsLocation) return 2;
    return 3;
}

int StackEntry(unsigned index, int16_t n, int value) {
    ExprStackItem *e = ExprStackEntry(n);
    switch (index + 0x60) {
        case 0x60: ExprSwapTop(n); return value;
        case 0x61: ExprMoveTop(n); return value;
        case 0x62: return Shape(e);
        case 0x63: ExprRValue(e); return value;
        case 0x64: ExprLoad(e); return value;
        case 0x65: {
            ExprValueMode()++;
            struct Lower {
                ~Lower() { ExprValueMode()--; }
            } lower;
            ExprRValue(e);
            return value;
        }
        case 0x66: ExprRValueCore(e); return value;
        case 0x67: ExprLoad(e); return e->info.kind << 12;
        case 0x68: return ExprResolveName(e) ? 0 : value;
        case 0x69: return ExprResolveName(e) ? 1 : 0;
        case 0x6A: return EntryState(e);
        default: return value;
    }
}

// ---- group 6: lookups

void PushNameEntry() {
    ExprStackItem *e = PushEmpty();
    e->flags = kExprIsName;
    e->v.lookup = g.lookup;
    if (g.lookup.scope != nullptr) e->flags |= kExprNameQualified;
}

// A name token followed by the delimiter token: true with both taken, the
// name and where it began kept; otherwise the scanner is put back.
bool NameThenDelimiter(int16_t delimiter, CountedChars *name, const char **at) {
    if (CurrentToken() != kTokName) return false;
    *at = ScanPos();
    *name = CountedChars{NameTokenStart(), NameTokenLength()};
    ScanToken();
    if (CurrentToken() != static_cast<unsigned>(delimiter)) {
        SetScanPos(*at);
        return false;
    }
    ScanToken();
    return true;
}

// module@file@line: a line of another source file of the module (a
// header's). The file is the text up to the next '@' when it holds a '.' or
// a '/' (so that image@module@line keeps its meaning) and a line number
// follows the '@'.
void TakeLineFile() {
    const char *p = ScanPos(), *end = p;
    bool file_like = false;
    while (*end != '\0' && *end != '@' && *end != ' ' && *end != '\t' && *end != ';' && *end != '{' && *end != '}') {
        file_like = file_like || *end == '.' || *end == '/';
        ++end;
    }
    if (!file_like || *end != '@' || end[1] < '0' || end[1] > '9') return;
    g.line_file = {p, static_cast<size_t>(end - p)};
    SetScanPos(end + 1);
}

// A name followed by the qualifier's delimiter token names a module: the
// lookup is then made in that module alone. Without one the scanner is put
// back and the current module is used.
// True when a qualifier was taken.
bool ModuleQualifier(int16_t delimiter) {
    const char *at = nullptr;
    CountedChars name{};
    g.line_file = {};
    if (!NameThenDelimiter(delimiter, &name, &at)) return false;
    uint32_t module = FindModuleByName(g.image, name.text, name.length);
    if (module == 0) ReportError(0, LiteralId::IsNotAModule, name);
    g.lookup.module = module;
    g.lookup.qualifiers |= kLookupQualified;
    TakeLineFile();
    return true;
}

// image@module@... and image@name: a name followed by the delimiter names
// an image when a module qualifier follows it, or when no module has that
// name, so that module@name keeps its meaning. "_anyimage" names every
// image. Without one the scanner is put back.
// True when a qualifier was taken.
bool ImageQualifier(int16_t delimiter) {
    const char *at = nullptr;
    CountedChars name{};
    if (!NameThenDelimiter(delimiter, &name, &at)) return false;
    bool module_follows = false;
    if (CurrentToken() == kTokName) {
        ScanToken();
        module_follows = CurrentToken() == static_cast<unsigned>(delimiter);
    }
    SetScanPos(at);
    bool every = name.length == sizeof kAnyImage - 1 && text::SameChars(name.text, kAnyImage, name.length, false);
    uint32_t image = every ? 0 : FindImageByName(name.text, name.length);
    if (!every && !module_follows && (image == 0 || FindModuleByName(0, name.text, name.length) != 0)) return false;
    if (!every && image == 0) ReportError(0, LiteralId::IsNotAnExecutableImageName, name);
    // Past the image's name and its delimiter.
    ScanToken();
    ScanToken();
    g.image = image;
    g.lookup.image = image;
    if (every) g.lookup.qualifiers |= kLookupAllImages;
    g.lookup.qualifiers |= kLookupQualified;
    return true;
}

// A line number: the number token read again in radix 10 (whatever the
// radix in effect), kept in the item's name length. True when one was there.
bool LineNumber() {
    if (CurrentToken() == kTokLeftBrace) {
        const char *group;
        size_t length;
        ScanBraceGroup(&group, &length);
    }
    if (CurrentToken() != kTokInteger) return false;
    const char *p = ScanPos();
    uint32_t line = 0;
    while (*p >= '0' && *p <= '9' && line <= kMaxLineNumber) line = line * 10 + static_cast<uint32_t>(*p++ - '0');
    if (p == ScanPos() || line > kMaxLineNumber) return false;
    g.lookup.item_kind = kItemLine;
    g.lookup.name_length = static_cast<uint16_t>(line);
    SetScanPos(p);
    return true;
}

// The reader's id of the module's source file that the text names: its whole
// name, else its name without folders, compared exactly and then without
// case; two files that match alike are ambiguous.
uint32_t SourceFileNamed(uint32_t module, CountedChars name) {
    std::vector<SourceFileName> files = ModuleSourceFiles(module);
    for (bool base : {false, true})
        for (bool with_case : {true, false}) {
            uint32_t found = 0;
            int matches = 0;
            for (const auto &[id, file] : files) {
                const char *text = base ? PathBaseName(file.c_str(), 0) : file.c_str();
                if (std::strlen(text) == name.length && text::SameChars(text, name.text, name.length, with_case)) {
                    found = id;
                    ++matches;
                }
            }
            if (matches > 1) ReportError(0, LiteralId::IsAnAmbiguousSourceFileName, name);
            if (matches == 1) return found;
        }
    ReportError(0, LiteralId::IsNotASourceFileName, name);
    return 0;
}

// The code address of the item's line in its module (the module of the
// execution address without a qualifier), in the source file it names or
// the module's own; only a line that has code itself.
void PushLineAddress() {
    uint32_t module = g.lookup.module;
    if (module == 0 && AddrToMod(CurrentIPAddress(), &module) == kSearchNone) ExprFail(0, LiteralId::ExpectingAModuleName);
    uint8_t storage[kCueStorage] = {};
    if (DIPHandleBytes(kHandleCue) > sizeof storage) ExprFail(0, LiteralId::ExpectingAModuleName);
    auto *cue = reinterpret_cast<DipCueHandle *>(storage);
    unsigned line = g.lookup.name_length;
    uint32_t file = g.line_file.length != 0 ? SourceFileNamed(module, g.line_file) : 0;
    if (DIPLineCue(module, file, line, 0, cue) != kSearchExact || DIPCueLine(cue) != line)
        ReportError(0, LiteralId::ThereIsNoExecutableCodeAt, line);
    PushAddr(DIPCueAddr(cue));
}

// A name token that names a type in the execution scope (a class's or a
// typedef's name): its type is pushed as a type entry and the scanner goes
// past it. Otherwise nothing is pushed or scanned.
bool TypeLookup() {
    if (CurrentToken() != kTokName) return false;
    LookupItem item;
    item.name = NameTokenStart();
    item.name_length = static_cast<uint16_t>(NameTokenLength());
    item.flags = static_cast<uint16_t>((g.case_flag ? kLookupCaseSensitive : 0) | (kLookupType << kLookupKindShift));
    ExprStackItem *e = PushEmpty();
    e->flags = kExprIsName;
    e->v.lookup = item;
    if (!ExprTypeName()) {
        PopEntry();
        return false;
    }
    ScanToken();
    return true;
}

int Lookup(unsigned index, int16_t arg, int value) {
    switch (index + 0xC0) {
        case 0xC0:
            g.lookup = LookupItem();
            g.image = 0;
            g.line_file = {};
            if (g.case_flag) g.lookup.flags |= kLookupCaseSensitive;
            return value;
        case 0xC1:
            if (g.lookup.item_kind == kItemLine) PushLineAddress();
            else PushNameEntry();
            return value;
        case 0xC2: return ImageQualifier(arg) ? 1 : 0;
        case 0xC3: return ModuleQualifier(arg) ? 1 : 0;
        case 0xC4: g.lookup.flags |= kLookupFileScope; return value;
        case 0xC5: g.lookup.flags &= static_cast<uint16_t>(~kLookupFileScope); return value;
        case 0xC6:
            g.lookup.name = g.lookup.scope;
            g.lookup.name_length = g.lookup.scope_length;
            return value;
        case 0xC7:
            if (CurrentToken() != kTokName) return 0;
            g.lookup.item_kind = 0;
            g.lookup.name = NameTokenStart();
            g.lookup.name_length = static_cast<uint16_t>(NameTokenLength());
            ScanToken();
            return 1;
        case 0xC8: {
            CountedChars t = CurrentTokenText();
            g.lookup.item_kind = 1;
            g.lookup.name = t.text;
            g.lookup.name_length = static_cast<uint16_t>(t.length);
            ScanToken();
            return value;
        }
        case 0xC9: return LineNumber() ? 1 : 0;
        case 0xCA: return TypeLookup() ? 1 : 0;
        case 0xCB:
            g.lookup.flags = static_cast<uint16_t>((g.lookup.flags & ~kLookupKindMask) | ((arg & 0x0F) << kLookupKindShift));
            return value;
        case 0xCC: {
            PushNameEntry();
            bool found = ExprResolveName(ExprStackTop());
            PopEntry();
            return found ? 1 : 0;
        }
        case 0xCD:
            if (g.lookup.scope == nullptr) g.lookup.scope = NameTokenStart();
            g.lookup.scope_length = static_cast<uint16_t>(NameTokenStart() + NameTokenLength() - g.lookup.scope);
            return value;
        default: return value;
    }
}

}  // namespace

int &ParseOnlyCounter() { return g.parse_only; }

void ResetParseState() {
    bool case_flag = g.case_flag;
    g = ParseState();
    g.case_flag = case_flag;
    // A grammar that turned character constants off for its strings.
    SetCharConstantSwitch(true);
}

void SetRegisterOperandSwitch(bool on) { g.register_switch = on; }

int RunAction(uint8_t number, int16_t arg, int16_t value) {
    unsigned index = number & 0x1F;
    switch (number >> 5) {
        case 0: return ParserState(index, arg, value);
        case 1: return Operator(index, arg, value);
        case 2: return Operand(index, arg);
        case 3: return StackEntry(index, arg, value);
        case 4:
            switch (index) {
                case 0: g.counter = arg; break;
                case 1: g.counter = static_cast<int16_t>(g.counter + arg); break;
                case 2: PushI64(g.counter); break;
                case 3: {
                    ExprStackItem *e = ExprStackTop();
                    ExprRValue(e);
                    g.counter = static_cast<int16_t>(e->v.integer);
                    PopEntry();
                    break;
                }
            }
            return 0;
        case 5:
            switch (index) {
                case 0: g.specifiers = arg; return value;
                case 1: return g.specifiers;
                case 2: {
                    bool any = (g.specifiers & arg) != 0;
                    g.specifiers = static_cast<int16_t>(g.specifiers | arg);
                    return any ? 1 : 0;
                }
                case 3:
                    g.specifiers = static_cast<int16_t>(g.specifiers & arg);
                    return g.specifiers != 0 ? 0 : 1;
            }
            return value;
        case 6: return Lookup(index, arg, value);
        default: return CurrentToken();
    }
}
