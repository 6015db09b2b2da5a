// The command handlers of the run commands: Break (set, clear, list,
// activate, watch points), MOdify, Undo and Register.
#include <cstdio>
#include <cstring>
#include <string>

#include "hosting/mad_manager.h"
#include "dravik/engine/exec_eval.h"
#include "dravik/engine/exec_loop.h"
#include "dravik/engine/hooks.h"
#include "dravik/engine/machine_words.h"
#include "dravik/h/brk_points.h"
#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_location.h"
#include "dravik/h/expr_stack.h"
#include "dravik/h/go_trace.h"
#include "dravik/h/input.h"
#include "dravik/h/keywords.h"
#include "dravik/h/literals.h"
#include "dravik/h/memory.h"
#include "dravik/h/mstate.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/print_command.h"
#include "dravik/h/prs_parse.h"
#include "dravik/h/prog_load.h"
#include "dravik/h/replay.h"
#include "dravik/h/scanner.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/ui_services.h"

namespace {

constexpr KeywordList kBreakOptions = kBreakOptionWords;
enum {
    kBrkActivate = 1, kBrkClear, kBrkDeactivate, kBrkSet, kBrkModify, kBrkToggle, kBrkResumeOpt, kBrkUnresume,
    kBrkIndex, kBrkImage, kBrkUnmapped, kBrkMapaddress, kBrkSymaddress,
};

void InvalidOption(unsigned command) {
    ReportError(kErrLocation, LiteralId::MissingOrInvalidOption, GetCommandName(command));
}

}  // namespace

uint16_t ScanTypeOption(unsigned command) {
    const char *start = ScanPos();
    const char *p = start;
    while (*p != '\0' && *p != ' ' && *p != '\t' && *p != ';' && *p != ',' && *p != '/' && *p != '\r') ++p;
    uint16_t type = LookupMachineType(start, static_cast<size_t>(p - start));
    if (type == kMadNoType) InvalidOption(command);
    SetScanPos(p);
    return type;
}

namespace {

uint16_t DefaultIntegerType() {
    return MADTypeDefault(kMadTypeInteger, 0, CurrentRegisters(), nullptr);
}

// "#n" or an address expression.
BreakPointRecord *ScanBreakReference() {
    if (CurrentToken() == kTokHash) {
        ScanToken();
        uint8_t old = SetCurrentRadix(10);
        const char *start;
        size_t length;
        ScanRunArgument(&start, &length);
        uint64_t n = EvalRunText(start, length);
        SetCurrentRadix(old);
        return FindBreakPointByIndex(static_cast<unsigned>(n));
    }
    const char *start;
    size_t length;
    if (!ScanRunArgument(&start, &length)) return nullptr;
    return FindBreakPoint(EvalRunAddress(start, length, true));
}

std::string OptionWord(unsigned option) {
    char word[32];
    GetKeywordName(kBreakOptions, option, word);
    return std::string("/") + word;
}

// A number in radix 16, with the radix prefix unless 16 is in effect, so
// that the text reads back as it was written.
std::string HexText(uint32_t value) {
    char text[40];
    char *p = AppendHexPrefix(text, text + sizeof text);
    std::snprintf(p, sizeof text - static_cast<size_t>(p - text), "%X", static_cast<unsigned>(value));
    return text;
}

// The plain address, segment and offset each in radix 16 and prefixed the
// same way: a plain "0023:5655618D" would not read back in radix 10.
std::string AddressText(const AddressRecord &at) { return HexText(at.segment) + ":" + HexText(at.offset); }

// A break point's place by image, module and line, with the lines and bytes
// it lies past that line: the texts point into the command.
struct SymbolicPlace {
    const char *image = nullptr, *module = nullptr, *line = nullptr;
    size_t image_length = 0, module_length = 0, line_length = 0;
    uint32_t line_delta = 0, address_delta = 0;
};

// "/SYMaddress image module line line-delta address-delta ,".
bool ScanSymbolicLocation(SymbolicPlace *place) {
    if (!ScanItem(true, &place->image, &place->image_length) || !ScanItem(true, &place->module, &place->module_length) ||
        !ScanItem(true, &place->line, &place->line_length))
        return false;
    // The first number ends at a blank, the second at the ",".
    const char *text;
    size_t length;
    if (!ScanItem(true, &text, &length)) return false;
    place->line_delta = static_cast<uint32_t>(EvalRunText(text, length));
    if (!ScanRunArgument(&text, &length)) return false;
    place->address_delta = static_cast<uint32_t>(EvalRunText(text, length));
    if (CurrentToken() != kTokComma) return false;
    ScanToken();
    return true;
}

// "/MAPaddress image segment offset ,": an address in the image.
struct ImagePlace {
    const char *image = nullptr;
    size_t image_length = 0;
    AddressRecord relative{};
};

bool ScanImagePlace(ImagePlace *place) {
    const char *text;
    size_t length;
    if (!ScanItem(true, &place->image, &place->image_length) || !ScanItem(true, &text, &length)) return false;
    place->relative.segment = static_cast<uint16_t>(EvalRunText(text, length));
    if (!ScanRunArgument(&text, &length)) return false;
    place->relative.offset = static_cast<uint32_t>(EvalRunText(text, length));
    if (CurrentToken() != kTokComma) return false;
    ScanToken();
    return true;
}

// A code break point known by its module and line only: found in the
// images loaded now, or held inactive and unresolved until an image holding
// the module is loaded (a library the program loads later).
void SetPlaceToResolve(BreakPointRecord *bp, const SymbolicPlace &place) {
    if (place.module != nullptr) {
        bp->image_name = DupStringN(place.image, place.image_length);
        bp->module_name = DupStringN(place.module, place.module_length);
        bp->line_text = DupStringN(place.line, place.line_length);
    }
    bp->line_delta = place.line_delta;
    bp->address_delta = place.address_delta;
    if (bp->flags1 & kBrkActive) bp->flags2 |= kBrkDeactivatedUnresolved;
    bp->flags1 &= static_cast<uint8_t>(~kBrkActive);
    ResolveUnresolvedBreakPoints();
}

// The watch type of Break/Modify on the text: the object it names, whole and
// in its own type, or the default integer for a value that is no object.
uint16_t ObjectWatchType(const char *start, size_t length) {
    std::string text(start, length);
    TypeInfoRecord object{};
    bool is_object = false;
    {
        ScanTextScope scope(text.c_str());
        ParseWithMode(0);
        ExprStackItem *e = ExprStackTop();
        is_object = (e->flags & kExprIsLocation) != 0;
        object = e->info;
        PopEntry();
    }
    if (!is_object) return DefaultIntegerType();
    uint16_t type = WatchTypeOf(object);
    if (type == kMadNoType) ReportError(0, LiteralId::BreakPointsMayOnlyBeSet);
    return type;
}

void SetBreak(uint16_t watch_type, bool of_object = false) {
    bool active = true, resume = false;
    uint16_t index = 0;
    SymbolicPlace symbolic;
    ImagePlace in_image;
    bool unmapped = false;
    while (CurrentToken() == kTokSlash) {
        ScanToken();
        switch (ScanKeyword(kBreakOptions)) {
        case kBrkActivate: active = true; break;
        case kBrkDeactivate: active = false; break;
        case kBrkResumeOpt: resume = true; break;
        case kBrkUnresume: resume = false; break;
        case kBrkIndex: {
            uint8_t old = SetCurrentRadix(10);
            const char *n;
            size_t n_length;
            bool read = ScanRunArgument(&n, &n_length);
            index = read ? static_cast<uint16_t>(EvalRunText(n, n_length)) : 0;
            SetCurrentRadix(old);
            if (!read || CurrentToken() != kTokComma) InvalidOption(kCmdBreak);
            ScanToken();
            break;
        }
        case kBrkUnmapped: unmapped = true; break;
        case kBrkSymaddress:
            if (!ScanSymbolicLocation(&symbolic)) InvalidOption(kCmdBreak);
            break;
        case kBrkMapaddress:
            if (!ScanImagePlace(&in_image)) InvalidOption(kCmdBreak);
            break;
        default: InvalidOption(kCmdBreak); return;
        }
    }
    // Without a place to find it by, an unmapped break point could never be
    // resolved; a place by module and line is for code break points.
    bool by_place = symbolic.module != nullptr || in_image.image != nullptr;
    if ((unmapped && !by_place) || (by_place && watch_type != kCodeBreakType)) InvalidOption(kCmdBreak);
    const char *start = nullptr;
    size_t length = 0;
    AddressRecord at = NullAddress;
    bool by_name = false;
    if (!by_place) {
        if (!ScanRunArgument(&start, &length)) {
            ReportError(kErrLocation, LiteralId::ExpectingEndOfCommand);
            return;
        }
        // A symbol or a line names every instance; a number, one address.
        // (Seen now: the command's text is gone once the command ended.)
        by_name = length > 0 && !(start[0] >= '0' && start[0] <= '9');
        at = EvalRunAddress(start, length, watch_type == kCodeBreakType);
        if (of_object) watch_type = ObjectWatchType(start, length);
        if (FindBreakPoint(at) != nullptr) ReportError(0, LiteralId::BreakPointWithThatAddressAlready);
        // A break the trap could never write would silently never stop.
        uint8_t code = 0;
        if (watch_type == kCodeBreakType && ProgramLoaded() && TrapReqReadMem(AddrToTarget(at), &code, 1) != 1)
            ReportError(0, LiteralId::NoCodeIsMappedAtA, at);
    }
    const char *commands = nullptr, *condition = nullptr;
    size_t commands_length = 0, condition_length = 0;
    if (CurrentToken() == kTokLeftBrace) ScanBraceGroup(&commands, &commands_length);
    if (CurrentToken() == kTokLeftBrace) ScanBraceGroup(&condition, &condition_length);
    uint64_t count = 0;
    if (!AtEndOfCommand()) {
        const char *c;
        size_t n;
        ScanRunArgument(&c, &n);
        count = EvalRunText(c, n) & 0xFFFF;
    }
    RequireEndOfCommand();
    if (watch_type != kCodeBreakType) {
        unsigned size = 0;
        MadTypeInfoRecord info;
        MADTypeInfo(watch_type, &info);
        size = info.bits / 8u;
        if (size != 1 && size != 2 && size != 4 && size != 8) ReportError(0, LiteralId::BreakPointsMayOnlyBeSet);
    }
    // Two break points with one index: "#n" could name only the first.
    if (index != 0 && FindBreakPointByIndex(index) != nullptr) ReportError(0, LiteralId::BreakPointIsInUseChoose, index);
    BreakPointRecord *bp = NewBreakPoint(at, watch_type, by_place);
    if (bp == nullptr) return;
    if (!by_place) SetSymbolicLocation(bp);
    if (watch_type != kCodeBreakType) bp->source_text = DupStringN(start, length);
    SetBreakCommands(bp, commands, commands_length);
    SetBreakCondition(bp, condition, condition_length);
    SetBreakCount(bp, static_cast<uint32_t>(count));
    if (resume) bp->flags1 |= kBrkResume;
    if (!active) bp->flags1 &= static_cast<uint8_t>(~kBrkActive);
    if (index != 0) bp->index = index;
    if (in_image.image != nullptr) {
        bp->location_image = DupStringN(in_image.image, in_image.image_length);
        bp->relative = in_image.relative;
        SetPlaceToResolve(bp, SymbolicPlace{});
    } else if (by_place) {
        SetPlaceToResolve(bp, symbolic);
    }
    RecordCommand(BreakCommandText(bp, kBreakTextSet).c_str());
    if (!by_place && watch_type == kCodeBreakType && index == 0 && by_name) BreakAtOtherInstances(bp);
}

// A break point named by "#n" or its address, or all of them ("*"); the
// change is recorded as the command of its kind with the break point's
// address (its text taken first: a cleared break point is gone after).
void ForReference(unsigned kind, void (*action)(BreakPointRecord *bp), void (*all)()) {
    if (CurrentToken() == kTokStar) {
        ScanToken();
        RequireEndOfCommand();
        all();
        RecordCommand(BreakCommandText(nullptr, static_cast<BreakTextKind>(kind)).c_str());
        return;
    }
    BreakPointRecord *bp = ScanBreakReference();
    RequireEndOfCommand();
    if (bp == nullptr) ReportError(0, LiteralId::BreakPointAtThatAddressDoes);
    std::string text = BreakCommandText(bp, static_cast<BreakTextKind>(kind));
    action(bp);
    RecordCommand(text.c_str());
}

}  // namespace

void BreakCommand() {
    if (CurrentToken() != kTokSlash) {
        if (AtEndOfCommand()) ListBreakPoints();
        else SetBreak(kCodeBreakType);
        return;
    }
    ScanToken();
    unsigned option = ScanKeyword(kBreakOptions);
    switch (option) {
    case 0: SetBreak(ScanTypeOption(kCmdBreak)); break;
    case kBrkActivate: ForReference(kBrkActivate, [](BreakPointRecord *bp) { EnableBreakPoint(bp, true); }, [] { EnableAllBreakPoints(true); }); break;
    case kBrkDeactivate: ForReference(kBrkDeactivate, [](BreakPointRecord *bp) { EnableBreakPoint(bp, false); }, [] { EnableAllBreakPoints(false); }); break;
    case kBrkResumeOpt:
        ForReference(kBrkResumeOpt, [](BreakPointRecord *bp) { bp->flags1 |= kBrkResume; },
                     [] { for (BreakPointRecord *bp = BreakPointList(); bp; bp = bp->next) bp->flags1 |= kBrkResume; });
        break;
    case kBrkUnresume:
        ForReference(kBrkUnresume, [](BreakPointRecord *bp) { bp->flags1 &= static_cast<uint8_t>(~kBrkResume); },
                     [] { for (BreakPointRecord *bp = BreakPointList(); bp; bp = bp->next) bp->flags1 &= static_cast<uint8_t>(~kBrkResume); });
        break;
    case kBrkClear: ForReference(kBrkClear, RemoveBreakPoint, RemoveAllBreakPoints); break;
    case kBrkSet: SetBreak(kCodeBreakType); break;
    case kBrkModify: SetBreak(DefaultIntegerType(), true); break;
    case kBrkImage: {
        bool clear = false;
        while (CurrentToken() == kTokSlash) {
            ScanToken();
            if (ScanKeyword(kBreakOptions) != kBrkClear) InvalidOption(kCmdBreak);
            clear = true;
        }
        const char *name;
        size_t length;
        if (!ScanItem(true, &name, &length) || length == 0) ReportError(kErrLocation, LiteralId::ExpectingAFileName);
        std::string copy(name, length);
        RequireEndOfCommand();
        SetImageBreak(copy.c_str(), copy.size(), clear);
        // In the listing's form, so that a replay makes the same list.
        RecordCommand(ImageBreakCommandText(copy.c_str(), clear).c_str());
        break;
    }
    case kBrkToggle: {
        const char *start;
        size_t length;
        AddressRecord at = NullAddress;
        if (CurrentToken() == kTokHash) {
            BreakPointRecord *bp = ScanBreakReference();
            if (bp != nullptr) at = bp->address;
        } else if (ScanRunArgument(&start, &length)) {
            at = EvalRunAddress(start, length, true);
        }
        RequireEndOfCommand();
        if (AddrIsNull(at)) ReportError(0, LiteralId::BreakPointAtThatAddressDoes);
        // Recorded as what it did: a new break point set, an active one
        // deactivated, an inactive one cleared.
        BreakPointRecord *before = FindBreakPoint(at);
        std::string cleared = before != nullptr ? BreakCommandText(before, kBreakTextClear) : std::string();
        ToggleBreakPointAt(at);
        BreakPointRecord *after = FindBreakPoint(at);
        if (before == nullptr && after != nullptr) RecordCommand(BreakCommandText(after, kBreakTextSet).c_str());
        else if (after != nullptr) RecordCommand(BreakCommandText(after, kBreakTextDeactivate).c_str());
        else if (before != nullptr) RecordCommand(cleared.c_str());
        break;
    }
    default: InvalidOption(kCmdBreak);
    }
}

namespace {

// The largest machine type an item can have: the 10-byte real.
constexpr unsigned kMaxModifyItemBytes = 10;

// The type option's kinds: machine types of memory, and after "io" those of
// the I/O ports.

}  // namespace

void ModifyCommand() {
    ReplayPrefix prefix = ReplayPrefixNow();
    if (!BeginStateChange(kStepMemory)) {
        SkipToEndOfCommand();
        return;
    }
    const char *arguments = ScanPos();
    uint16_t type = MADTypeDefault(kMadTypeInteger, 0, CurrentRegisters(), nullptr);
    bool port = false;
    if (CurrentToken() == kTokSlash) {
        ScanToken();
        uint8_t kind = 0;
        type = ScanMachineTypeName(kIoTypeKinds, &kind);
        port = type != kMadNoType && kind == kIoTypeKind;
        if (!port) type = ScanTypeOption(kCmdModify);
    }
    MadTypeInfoRecord info;
    MADTypeInfo(type, &info);
    unsigned size = info.bits / 8u;
    if (size == 0 || size > kMaxModifyItemBytes) InvalidOption(kCmdModify);
    const char *start;
    size_t length;
    if (!ScanRunArgument(&start, &length)) ReportError(kErrLocation, LiteralId::ExpectingEndOfCommand);
    AddressRecord at{};
    // A port is a number in the I/O space; memory takes the missing parts of
    // the address from the current data address.
    if (port) at.offset = static_cast<uint32_t>(EvalRunText(start, length));
    else at = EvalRunAddress(start, length, false);
    if (!port) SetDataAddress(at);
    while (CurrentToken() == kTokComma) {
        ScanToken();
        if (CurrentToken() != kTokComma && !AtEndOfCommand()) {
            ScanRunArgument(&start, &length);
            // The value is converted to the item's type: a real to a
            // real's bytes, not an integer cut to the size.
            uint8_t bytes[16] = {};
            EvalRunToMachineType(start, length, info, bytes);
            if (port) MemItemPut(type, kMemItemPort | kMemItemReport, &at, bytes);
            else WriteMemoryUndoable(at, bytes, size);
        }
        at.offset += size;
    }
    RequireEndOfCommand();
    CollapseUnchangedState();
    if (!port) NotifyUpdate(kUpdMemoryWritten | kUpdRegisters | kUpdCodePosition);
    RecordCommandText(arguments, kCmdModify, prefix);
}

namespace {

void MoveHistory(int sign) {
    uint8_t old = SetCurrentRadix(10);
    const char *start;
    size_t length;
    uint64_t n = ScanRunArgument(&start, &length) ? EvalRunText(start, length) : 1;
    SetCurrentRadix(old);
    RequireEndOfCommand();
    if (n != 0) MoveUndoPosition(sign * static_cast<int>(n & 0xFFFF));
}

}  // namespace

void UndoCommand() { MoveHistory(-1); }
void RegisterCommand() { MoveHistory(1); }

void ListBreakPoints() {
    for (BreakPointRecord *bp = BreakPointList(); bp != nullptr; bp = bp->next)
        Ui().WriteLogLine(BreakCommandText(bp, kBreakTextSet).c_str());
    for (const TextListEntry *e = NextImageBreak(nullptr); e != nullptr; e = NextImageBreak(e))
        Ui().WriteLogLine(ImageBreakCommandText(ImageBreakText(e), false).c_str());
}

std::string BreakCommandText(const BreakPointRecord *bp, BreakTextKind kind) {
    std::string text = GetCommandName(kCmdBreak);
    if (kind != kBreakTextSet) {
        if (kind != kBreakTextActivate && kind != kBreakTextClear && kind != kBreakTextDeactivate &&
            kind != kBreakTextResume && kind != kBreakTextUnresume)
            return "";
        return text + OptionWord(kind) + (bp != nullptr ? AddressText(bp->address) : std::string("*"));
    }
    if (bp == nullptr) return "";
    if (bp->watch_type == kCodeBreakType) {
        text += OptionWord(kBrkSet);
    } else {
        char type[64] = "";
        MADNameAsWord(bp->watch_type, sizeof type, type);
        text += std::string("/") + type + " ";
    }
    if (bp->flags1 & kBrkResume) text += OptionWord(kBrkResumeOpt);
    // An unresolved break point is held inactive until its image comes; it
    // is listed as what it will be then.
    if (!(bp->flags1 & kBrkActive) && !(bp->flags2 & kBrkDeactivatedUnresolved)) text += OptionWord(kBrkDeactivate);
    text += " " + OptionWord(kBrkIndex) + " " + std::to_string(bp->index) + ", ";
    // By image, module and line where they are known, so that the listing
    // finds the same places in a rebuilt program or a library loaded later.
    if (bp->location_image != nullptr)
        text += OptionWord(kBrkUnmapped) + " " + OptionWord(kBrkMapaddress) + " " + bp->location_image + " " +
                HexText(bp->relative.segment) + " " + HexText(bp->relative.offset) + ",";
    else if (bp->image_name != nullptr && bp->module_name != nullptr && bp->line_text != nullptr)
        text += OptionWord(kBrkUnmapped) + " " + OptionWord(kBrkSymaddress) + " " + bp->image_name + " " +
                bp->module_name + " " + bp->line_text + " " + HexText(bp->line_delta) + " " + HexText(bp->address_delta) +
                ",";
    else
        text += AddressText(bp->address);
    text += std::string(" {") + (bp->commands != nullptr ? CountedTextChars(bp->commands) : "") + "} {" +
            (bp->condition != nullptr ? bp->condition : "") + "}";
    if (bp->count != 0) text += " " + HexText(bp->count);
    return text;
}

