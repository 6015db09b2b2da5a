// The Examine command: opens a memory, assembly or source view at an
// address.
#include "dravik/engine/examine_command.h"

#include <string>

#include "dravik/engine/exec_eval.h"
#include "dravik/engine/machine_words.h"
#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/keywords.h"
#include "dravik/h/literals.h"
#include "dravik/h/mstate.h"
#include "dravik/h/scanner.h"
#include "dravik/h/ui_services.h"
#include "hosting/mad_manager.h"

namespace {

// Parses an optional view or type option, then an address, and opens the matching view through the
// UI table. A view keyword leads to OpenCodeView, an I/O type to OpenPortView, and everything else
// to the memory view. Each path requires the end of the command before it opens a view or moves
// the current code or data address.
constexpr KeywordList kExamineOptions = "Assembly\0Source\0";
enum { kExamineAssembly = 1, kExamineSource = 2 };

void OpenCodeView(unsigned view) {
    const char *start;
    size_t length;
    // Without an argument the view opens at the current code address.
    AddressRecord at = ScanRunArgument(&start, &length) ? EvalRunAddress(start, length, true) : GetCodeAddress();
    RequireEndOfCommand();
    SetCodeAddress(at);
    if (view == kExamineAssembly) {
        if (Ui().OpenAssemblyView != nullptr) Ui().OpenAssemblyView(at);
    } else if (Ui().OpenSourceView != nullptr) {
        Ui().OpenSourceView(at);
    }
}

// "examine/iobyte 0x60": the port is a number in the I/O space.
void OpenPortView(MadTypeHandle type) {
    const char *start;
    size_t length;
    // Only the offset is filled in; with no argument the port stays 0.
    AddressRecord port{};
    if (ScanRunArgument(&start, &length)) port.offset = static_cast<uint32_t>(EvalRunText(start, length));
    RequireEndOfCommand();
    Ui().OpenIoPortView(port, type);
}

}  // namespace

void ExamineCommand() {
    uint16_t type = MADTypeDefault(kMadTypeInteger, 0, CurrentRegisters(), nullptr);
    if (CurrentToken() == kTokSlash) {
        ScanToken();
        if (unsigned view = ScanKeyword(kExamineOptions)) {
            OpenCodeView(view);
            return;
        }
        uint8_t kind = 0;
        // A type of another kind is not used here: the word goes on to ScanTypeOption, which
        // reports one it cannot match.
        MadTypeHandle io = ScanMachineTypeName(kIoTypeKinds, &kind);
        if (io != kMadNoType && kind == kIoTypeKind) {
            OpenPortView(io);
            return;
        }
        type = ScanTypeOption(kCmdExamine);
    }
    const char *start;
    size_t length;
    AddressRecord at = ScanRunArgument(&start, &length) ? EvalRunAddress(start, length, false) : GetDataAddress();
    // The follow expression is kept as text: the view evaluates it again
    // each time to follow a pointer.
    std::string follow;
    // Zero when the command gives no count.
    unsigned count = 0;
    if (CurrentToken() == kTokComma) {
        ScanToken();
        if (ScanRunArgument(&start, &length)) follow.assign(start, length);
        // Tested whether or not a follow expression was read, so that one can be left out and a
        // count still given.
        if (CurrentToken() == kTokComma) {
            ScanToken();
            if (ScanRunArgument(&start, &length)) count = static_cast<unsigned>(EvalRunText(start, length));
        }
    }
    RequireEndOfCommand();
    SetDataAddress(at);
    // The follow pointer is valid only during this call, since the string ends with the command.
    // The data address has moved even when no memory view is installed.
    if (Ui().OpenMemoryView != nullptr) Ui().OpenMemoryView(at, type, follow.c_str(), count);
}

