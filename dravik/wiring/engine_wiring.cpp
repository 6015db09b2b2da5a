// The engine's wiring table: the one place that says which part answers
// each command word, set option and SHow word, and which part fills each
// slot of the engine's hook tables. A word without a row here answers "not
// available"; a slot left null here is skipped where it is called.
#include "dravik/wiring/engine_wiring.h"

#include "dravik/engine/cmdloop.h"
#include "dravik/engine/code_view.h"
#include "dravik/engine/control_commands.h"
#include "dravik/engine/examine_command.h"
#include "dravik/engine/exec_loop.h"
#include "dravik/engine/hooks.h"
#include "dravik/engine/host_screen.h"
#include "dravik/engine/instructions.h"
#include "dravik/engine/key_bindings.h"
#include "dravik/engine/log_file.h"
#include "dravik/engine/overlays.h"
#include "dravik/engine/system_command.h"
#include "dravik/expr/symlookup_patterns.h"
#include "dravik/expr/type_display.h"
#include "dravik/h/address_ops.h"
#include "dravik/h/arch_display_options.h"
#include "dravik/h/brk_points.h"
#include "dravik/h/call_chain.h"
#include "dravik/h/code_position.h"
#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/expr_stack.h"
#include "dravik/h/expr_texts.h"
#include "dravik/h/file_layer.h"
#include "dravik/h/format.h"
#include "dravik/h/go_trace.h"
#include "dravik/h/input.h"
#include "dravik/h/mstate.h"
#include "dravik/h/name_lists.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/print_command.h"
#include "dravik/h/prog_load.h"
#include "dravik/h/program_call.h"
#include "dravik/h/prs_actions.h"
#include "dravik/h/prs_parse.h"
#include "dravik/h/replay.h"
#include "dravik/h/set_options.h"
#include "dravik/h/source_files.h"
#include "dravik/h/stack_position.h"
#include "dravik/h/startup.h"
#include "dravik/h/symlookup_names.h"
#include "dravik/h/threads.h"
#include "dravik/h/trap_link.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/ui_services.h"
#include "hosting/dip_manager.h"

namespace {

constexpr WordKind kCommand = WordKind::kCommand;
constexpr WordKind kSet = WordKind::kSetOption;
constexpr WordKind kShow = WordKind::kShowWord;

// Every word of the command language the engine answers, with its owner.
// The words of the user interface (Display, PAint, FOnt, Help, View,
// WIndow and their SHow words) are in the windows' own table.
const WordWiring kEngineWords[] = {
    // The commands, in the order of the main command table.
    {kCommand, kCmdBreak, BreakCommand, nullptr, "engine/exec_commands"},
    {kCommand, kCmdCall, CallCommand, nullptr, "engine/program_call"},
    {kCommand, kCmdCapture, CaptureCommand, nullptr, "engine/command_files"},
    {kCommand, kCmdDo, DoExpressionCommand, nullptr, "engine/control_commands"},
    {kCommand, kCmdError, ErrorCommand, nullptr, "engine/control_commands"},
    {kCommand, kCmdExamine, ExamineCommand, nullptr, "engine/examine_command"},
    {kCommand, kCmdFlip, FlipCommand, nullptr, "engine/control_commands"},
    {kCommand, kCmdGo, GoCommand, nullptr, "engine/go_trace"},
    {kCommand, kCmdHook, HookCommand, nullptr, "engine/hooks"},
    {kCommand, kCmdIf, IfCommand, nullptr, "engine/control_commands"},
    {kCommand, kCmdInvoke, InvokeCommand, nullptr, "engine/command_files"},
    {kCommand, kCmdLog, LogCommand, nullptr, "engine/log_file"},
    {kCommand, kCmdNew, NewCommand, nullptr, "engine/prog_load"},
    {kCommand, kCmdPrint, PrintCommand, nullptr, "engine/print_command"},
    {kCommand, kCmdQuit, QuitCommand, nullptr, "engine/commands"},
    {kCommand, kCmdRegister, RegisterCommand, nullptr, "engine/exec_commands"},
    {kCommand, kCmdRemark, RemarkCommand, nullptr, "engine/commands"},
    {kCommand, kCmdSet, SetCommand, nullptr, "engine/set_options"},
    {kCommand, kCmdShow, ShowCommand, nullptr, "engine/set_options"},
    {kCommand, kCmdSystem, SystemCommand, nullptr, "engine/system_command"},
    {kCommand, kCmdThread, ThreadCommand, nullptr, "engine/threads"},
    {kCommand, kCmdTrace, TraceCommand, nullptr, "engine/go_trace"},
    {kCommand, kCmdWhile, WhileCommand, nullptr, "engine/control_commands"},
    {kCommand, kCmdConfigfile, ConfigFileCommand, nullptr, "engine/set_options"},
    {kCommand, kCmdStackpos, StackposCommand, nullptr, "engine/stack_position"},
    {kCommand, kCmdUndo, UndoCommand, nullptr, "engine/exec_commands"},
    {kCommand, kCmdSkip, SkipCommand, nullptr, "engine/go_trace"},
    {kCommand, kCmdRecord, RecordCommandHandler, nullptr, "engine/replay"},
    {kCommand, kCmdAssign, AssignCommand, nullptr, "engine/control_commands"},
    {kCommand, kCmdModify, ModifyCommand, nullptr, "engine/exec_commands"},

    // The set options, in the order of the option table.
    {kSet, kSetAutosave, SetAutosave, ConfigAutosave, "engine/set_options"},
    {kSet, kSetAssembly, SetFormatOf<kSetAssembly>, ConfigFormatOf<kSetAssembly>, "engine/set_options"},
    {kSet, kSetVariable, SetFormatOf<kSetVariable>, ConfigFormatOf<kSetVariable>, "engine/set_options"},
    {kSet, kSetFunctions, SetFormatOf<kSetFunctions>, ConfigFormatOf<kSetFunctions>, "engine/set_options"},
    {kSet, kSetGlobals, SetFormatOf<kSetGlobals>, ConfigFormatOf<kSetGlobals>, "engine/set_options"},
    {kSet, kSetModules, SetFormatOf<kSetModules>, ConfigFormatOf<kSetModules>, "engine/set_options"},
    {kSet, kSetRegister, SetArchitectureWordsOf<kSetRegister>, ConfigArchitectureWordsOf<kSetRegister>,
     "engine/set_options"},
    {kSet, kSetFpu, SetArchitectureWordsOf<kSetFpu>, ConfigArchitectureWordsOf<kSetFpu>, "engine/set_options"},
    {kSet, kSetMmx, SetArchitectureWordsOf<kSetMmx>, ConfigArchitectureWordsOf<kSetMmx>, "engine/set_options"},
    {kSet, kSetXmm, SetArchitectureWordsOf<kSetXmm>, ConfigArchitectureWordsOf<kSetXmm>, "engine/set_options"},
    {kSet, kSetBell, SetBell, ConfigBell, "engine/set_options"},
    {kSet, kSetCall, SetCallOption, WriteCallConfig, "engine/program_call"},
    {kSet, kSetDclick, SetDclick, ConfigDclick, "engine/set_options"},
    {kSet, kSetImplicit, SetImplicit, ConfigImplicit, "engine/set_options"},
    {kSet, kSetInput, SetInput, ConfigInput, "engine/set_options"},
    {kSet, kSetRadix, SetRadix, ConfigRadix, "engine/set_options"},
    {kSet, kSetRecursion, SetRecursion, ConfigRecursion, "engine/set_options"},
    {kSet, kSetSearch, SetSearch, ConfigSearch, "engine/set_options"},
    {kSet, kSetSource, SourceSetOption, SourceOptionConfig, "expr/source_files"},
    {kSet, kSetSymbol, SymbolSetOption, ConfigSymbolOption, "expr/symlookup_patterns"},
    {kSet, kSetTab, SetTab, ConfigTab, "engine/set_options"},
    {kSet, kSetTypes, ParseTypeDisplayOption, SaveTypeDisplayOption, "expr/type_display"},
    {kSet, kSetLevel, SetLevel, ConfigLevel, "engine/set_options"},
    {kSet, kSetLanguage, SetLanguage, ConfigLanguage, "engine/set_options"},
    {kSet, kSetMacro, SetMacro, ConfigMacro, "engine/key_bindings"},
    {kSet, kSetSupportroutine, SetSupportRoutine, ConfigSupportRoutine, "engine/set_options"},

    // The SHow words (SHow Set with more words lists those options only).
    {kShow, kShowSet, WriteSetOptions, nullptr, "engine/set_options"},
    {kShow, kShowFlip, WriteFlip, nullptr, "engine/control_commands"},
    {kShow, kShowHook, WriteHookConfig, nullptr, "engine/hooks"},
    {kShow, kShowEvent, ShowEvents, nullptr, "engine/replay"},
    {kShow, kShowCalls, ShowCalls, nullptr, "engine/call_chain"},
};

// ---- Steps of several parts that share one slot, in the order they run.

void LoadTrapOrDefault(const char *text) { StartTrap(text != nullptr && *text != '\0' ? text : kDefaultTrapName); }

bool LoadDefaultSyntaxFile() {
    SyntaxTablesInit();
    return LoadSyntaxFile("cpp");
}

void InitHooksAndImageBreaks() {
    InitHooks();
    InitImageBreaks();
}

void FreeTypeDisplayAndHooks() {
    VarTypeDisplayFini();
    FreeHooks();
    FiniImageBreaks();
}

// The stop's source file goes while the trap that may serve it is there.
void KillProgramAndCloseSources() {
    CloseStopSourceFile();
    KillAtShutdown();
}

void FreeSetOptionState() {
    FreeSupportPatterns();
    FreeAccelerators();
    FreeDeferredMADOptions();
}

void FiniStateAndReaders() {
    FreeReplay();
    FiniMachineStates();
    DestroySymbolProcess();
    FiniDIPs();
}

void GiveTrapTheInputHook() { TrapSetInputHook(Ui().InputEventHook); }

void ResetExpressionState() {
    ExprStackReset();
    ResetParseState();
}

// A program the trap loaded as flat compares addresses by offset alone:
// its code and data selectors name one linear space.
bool ProgramIsFlat() { return TrapProgram().flatAddressSpace; }

void SectionFormAgainstTrap(AddressRecord *address) { AddrFindSection(address, kOverlayTrapState); }
const MadRegisterBlock *CurrentRegisterBlock() { return static_cast<const MadRegisterBlock *>(CurrentRegisters()); }

// The start-up and shutdown steps, in the orders InitAll and FiniAll run
// them, and who takes each.
const EngineParts kEngineParts = {
    .InitReplayAndLog = nullptr,  // the replay list starts empty
    .InitLog = CloseLogQuietly,   // log_file: a debugger starts with no log file, also when restarted in one process
    .InitArchitecture = InitMADs,                  // expr/plugin_startup
    .InitMachineState = InitMachineStates,         // engine/mstate_history
    .InitPathList = LoadPathList,                  // engine/file_layer
    .InitReaders = InitDIPs,                       // expr/plugin_startup
    .LoadTrap = LoadTrapOrDefault,                 // engine/trap_load
    .LoadDefaultSyntaxFile = LoadDefaultSyntaxFile,  // expr/prs_interp
    .SplitProgramCommand = SplitStartupCommandLine,  // engine/prog_load
    .DisconnectTrap = StopTrap,                    // engine/trap_load
    .InitLateParts = InitBreakPoints,              // engine/brk_points
    .InitScreen = InitHostScreen,                  // engine/host_screen
    .InitHooks = InitHooksAndImageBreaks,          // engine/hooks, engine/brk_image_loads
    .InitTypeDisplay = nullptr,                    // the type display starts from its defaults
    .LoadProgram = LoadStartupProgram,             // engine/prog_load
    .FreeBreakPoints = RemoveAllBreakPoints,       // engine/brk_points
    .KillProgram = KillProgramAndCloseSources,     // expr/code_position, engine/prog_load
    .FreeTypeDisplayAndHooks = FreeTypeDisplayAndHooks,  // expr/type_display, engine/hooks
    .CloseLog = CloseLogQuietly,                   // engine/log_file
    .FreeSetOptions = FreeSetOptionState,          // engine/set_options, engine/key_bindings
    .UnloadTrap = StopTrap,                        // engine/trap_load
    .FiniStateAndReaders = FiniStateAndReaders,    // engine/replay, engine/mstate_history, expr/plugin_startup
    .FiniScreen = FiniHostScreen,                  // engine/host_screen
    .UnloadArchitectures = FiniMADs,               // expr/plugin_startup
    .TrapSetInputHook = GiveTrapTheInputHook,      // engine/host_screen
    .TrapDropInputWindow = TrapInputWindowNone,    // engine/trap_load
};

void WireHooks() {
    EnginePartTable() = kEngineParts;

    // What an error resets on its way to the frame that catches it.
    ErrorResetHooks &reset = ErrorResetHookTable();
    reset.RestoreCallState = RestoreCallAfterError;          // engine/program_call
    reset.ClearSyntaxTables = ClearParseTables;               // expr/prs_interp
    reset.ExprStackReset = ResetExpressionState;              // expr/expr_stack, expr/prs_actions
    reset.CancelReaders = DIPCancel;                          // hosting: an error abandons a half-loaded image
    reset.MarkBreakCommandsFailed = MarkBreakCommandsFailed;  // engine/brk_points: its dialog opens afterwards

    // What the engine does on the update flags it raises.
    EngineUpdateReactions &react = UpdateReactions();
    react.RefreshBreakPoints = ResolveUnresolvedBreakPoints;  // engine/brk_symbolic
    // New registers (a run, an undo, a moved instruction pointer) make
    // another call stack: the innermost level is viewed again.
    react.RebuildLocationContext = ResetStackPosition;        // engine/stack_position
    react.ResetStackPosition = ResetStackPosition;            // engine/stack_position
    react.FreeCompletionLists = FreeCompletionLists;          // expr/name_lists
    react.RecomputeCurrentModule = RecomputeCurrentModule;    // engine/hooks

    // The services the engine's parts take from each other.
    CallChainServices &chain = CallChainServiceTable();
    chain.WalkCallStack = WalkForCallChain;     // engine/stack_position
    chain.SourceLineText = SourceLineTextAt;    // expr/code_position
    chain.RoutineText = RoutineTextAt;          // expr/code_position
    chain.SetStackPosition = SetStackPosition;  // engine/stack_position
    // A level without a source line shows its instruction; levels are the
    // same when their addresses compare equal as the debugger compares them.
    chain.FormatInstruction = [](const AddressRecord &at, char *buffer, unsigned size) {
        FormatInstruction(at, buffer, size);  // engine/instructions
    };
    chain.SameAddress = [](const AddressRecord &a, const AddressRecord &b) { return AddrComp(a, b) == 0; };
    InstructionServices &instructions = InstructionServiceTable();
    instructions.CurrentRegisters = CurrentRegisterBlock;  // engine/mstate_history
    instructions.ReadValue = ReadReferencedValue;          // engine/code_view
    FormatConversions &format = FormatConversionHooks();
    format.AddressText = AddressDirectiveText;  // expr/expr_texts
    format.SymbolName = SymbolDirectiveText;    // expr/expr_texts
    CommandLoopHookTable().RunPendingHook = RunPendingHook;       // engine/hooks
    TrapLoadHookTable().AfterLoad = ResizeMachineStates;          // engine/mstate_history
    CaptureAccessTable().RemoveFile = FileRemove;                 // engine/file_layer
    // A capture file is named by the program's task id, with the extension
    // separator of the program's machine.
    CaptureAccessTable().TaskId = [] { return static_cast<uint32_t>(TrapProgram().taskId); };  // engine/trap_requests
    CaptureAccessTable().ExtensionSeparator = [] { return FileConventionsOf("@r", 0).extensionSeparator; };
    ProgramSymbolLookupTable().FindData = FindProgramData;        // engine/prog_symbols
    // Addresses in an overlay section compare by where the section lies now.
    SetAddressHooks({ProgramIsFlat, AddrSectionToReal});          // engine/address_ops, engine/overlays
    // What the plug-ins' callbacks ask of the engine.
    PluginEngineHookTable() = {SectionFormAgainstTrap,            // engine/overlays
                               SetEngineRunningFlag,              // engine/exec_loop
                               SetEngineFreeRunFlag};             // engine/exec_loop
    SetLogFileWriter(LogWriteLines);                              // engine/log_file
    SetValuePrinter(PrintNaturalValues);                          // engine/expr_print
    InstallDebuggerVariables();                                   // expr/dbgvar_values

    // The start-up options whose effect lies in another part.
    StartupOptionTakerTable().no_exports = true;  // engine/prog_symbols: the symbol search stops below the exports reader
    StartupOptionTakerTable().download = true;    // engine/prog_load: the program file is copied to the program's machine first
}

}  // namespace

void WireEngine() {
    WireWords(kEngineWords);
    WireHooks();
}

const WordWiring *EngineWordRows(size_t *count) {
    *count = sizeof kEngineWords / sizeof kEngineWords[0];
    return kEngineWords;
}
