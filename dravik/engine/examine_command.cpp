// Examine: opens a memory, assembly or source view at an address.
#include <string>

#include "dig/hosting/mad_manager.h"
#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/exec_eval.h"
#include "dravik/h/keywords.h"
#include "dravik/h/literals.h"
#include "dravik/h/mstate.h"
#include "dravik/h/scanner.h"
#include "dravik/h/ui_services.h"

namespace {

constexpr KeywordList kExamineOptions = "Assembly\0Source\0";
enum { kExamineAssembly = 1, kExamineSource };

// An address operand, or the fallback when none is given.
AddressRecord AddressOr(const AddressRecord &fallback, bool code) {
    const char *start;
    size_t length;
    if (AtEndOfCommand() || CurrentToken() == kTokComma || !ScanRunArgument(&start, &length)) return fallback;
    return EvalRunAddress(start, length, code);
}

void OpenView(unsigned option, const AddressRecord &at) {
    RequireEndOfCommand();
    SetCodeAddress(at);
    if (option == kExamineAssembly) {
        if (Ui().OpenAssemblyView != nullptr) Ui().OpenAssemblyView(at);
    } else if (Ui().OpenSourceView != nullptr) {
        Ui().OpenSourceView(at);
    }
}

void ExamineCommand() {
    uint32_t type = MADTypeDefault(kMadTypeInteger, 0, CurrentRegisters(), nullptr);
    if (CurrentToken() == kTokSlash) {
        ScanToken();
        unsigned option = ScanKeyword(kExamineOptions);
        if (option != 0) {
            OpenView(option, AddressOr(GetCodeAddress(), true));
            return;
        }
        const char *start = ScanPos(), *end = start;
        while (*end != '\0' && *end != ' ' && *end != '\t' && *end != ';' && *end != ',') ++end;
        type = LookupMachineType(start, static_cast<size_t>(end - start));
        if (type == kMadNoType) ReportError(kErrLocation, LiteralId::MissingOrInvalidOption, GetCommandName(kCmdExamine));
        SetScanPos(end);
    }
    AddressRecord at = AddressOr(GetDataAddress(), false);
    const char *follow = nullptr;
    size_t follow_length = 0;
    uint64_t count = 0;
    if (CurrentToken() == kTokComma) {
        ScanToken();
        if (CurrentToken() != kTokComma && !AtEndOfCommand()) ScanRunArgument(&follow, &follow_length);
        if (CurrentToken() == kTokComma) {
            ScanToken();
            const char *c;
            size_t n;
            if (ScanRunArgument(&c, &n)) count = EvalRunText(c, n);
        }
    }
    RequireEndOfCommand();
    SetDataAddress(at);
    std::string follow_text = follow != nullptr ? std::string(follow, follow_length) : std::string();
    if (Ui().OpenMemoryView != nullptr)
        Ui().OpenMemoryView(at, type, follow != nullptr ? follow_text.c_str() : nullptr, static_cast<unsigned>(count));
}

struct Registration {
    Registration() { SetCommandHandler(kCmdExamine, ExamineCommand); }
} g_registration;

}  // namespace
