// The Examine command: opens a memory, assembly or source view at an
// address.
#include <string>

#include "hosting/mad_manager.h"
#include "dravik/engine/exec_eval.h"
#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/keywords.h"
#include "dravik/h/literals.h"
#include "dravik/h/mstate.h"
#include "dravik/h/scanner.h"
#include "dravik/h/ui_services.h"

namespace {

constexpr KeywordList kExamineOptions = "Assembly\0Source\0";
enum { kExamineAssembly = 1, kExamineSource = 2 };

void OpenCodeView(unsigned view) {
    const char *start;
    size_t length;
    AddressRecord at = ScanRunArgument(&start, &length) ? EvalRunAddress(start, length, true) : GetCodeAddress();
    RequireEndOfCommand();
    SetCodeAddress(at);
    if (view == kExamineAssembly) {
        if (Ui().OpenAssemblyView != nullptr) Ui().OpenAssemblyView(at);
    } else if (Ui().OpenSourceView != nullptr) {
        Ui().OpenSourceView(at);
    }
}

void ExamineCommand() {
    uint16_t type = MADTypeDefault(kMadTypeInteger, 0, CurrentRegisters(), nullptr);
    if (CurrentToken() == kTokSlash) {
        ScanToken();
        if (unsigned view = ScanKeyword(kExamineOptions)) {
            OpenCodeView(view);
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
    unsigned count = 0;
    if (CurrentToken() == kTokComma) {
        ScanToken();
        if (ScanRunArgument(&start, &length)) follow.assign(start, length);
        if (CurrentToken() == kTokComma) {
            ScanToken();
            if (ScanRunArgument(&start, &length)) count = static_cast<unsigned>(EvalRunText(start, length));
        }
    }
    RequireEndOfCommand();
    SetDataAddress(at);
    if (Ui().OpenMemoryView != nullptr) Ui().OpenMemoryView(at, type, follow.c_str(), count);
}

struct Registration {
    Registration() { SetCommandHandler(kCmdExamine, ExamineCommand); }
} g_registration;

}  // namespace
