// The full-screen debugger's modal dialogs: the confirmations the engine
// asks for, the file-name prompts with their remembered names, the list
// editor, the New Program, command, Options and Window Settings dialogs,
// the break point dialog, the typed value prompts with the quiet
// evaluators behind them, name completion in dialog fields, and help.
// Every dialog is a DIALOG resource run by the application UI library's
// dialog runner, or a one-line prompt built from controls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/address.h"

struct GUIWindow;

// Dialog resources of the debugger.
enum DebuggerDialogId : uint16_t {
    kDlgWindowSettings = 3001,
    kDlgBreakPoint = 3002,
    kDlgOutOfRegisters = 3003,
    kDlgCommand = 3004,
    kDlgStringList = 3005,
    kDlgNewProgram = 3006,
    kDlgOptions = 3007,
    kDlgIndexRange = 3008,
    kDlgPartialRedo = 3011,
};

// Control ids every dialog shares.
inline constexpr uint16_t kIdOk = 100;
inline constexpr uint16_t kIdCancel = 101;

// ---- confirmations
bool ConfirmDiscardRedo(bool some_not_undoable);
bool ConfirmPartialUndo();
// Whether to go on with a replay recorded after an asynchronous entry.
bool ConfirmAsyncReplay();
bool AskOutOfDebugRegisters(uint32_t factor);
bool RewindStackBeforeRun();
// Asked before the debugger closes; agrees at most once per run.
bool ConfirmQuit();

// ---- file names
enum RememberedFileSlot : int {
    kNoFileSlot = -1,
    kSlotProgram = 0,
    kSlotReplay = 1,
    kSlotConfig = 2,
    kSlotBreakPoints = 3,
    kSlotViewed = 4,
    kSlotDump = 5,
    kRememberedFileSlots = 6,
};
// The filter lists of the file dialog: {description, patterns} pairs ended
// by an empty description.
enum FileFilterKind : int { kFilterSource, kFilterDebugger, kFilterPrograms, kFilterProgramsAndLibraries, kFilterAll };
const char *const *FileFilterList(FileFilterKind kind);

void InitFileNames();
void FreeFileNames();
const char *RememberedFileName(int slot);
void RememberProgramFileName(const char *name);
// The remembered configuration name completed as given, in the home folder
// or along the path; empty when the file is nowhere.
void CompleteConfigFileName();
// The file dialog started from the slot's name; a chosen name is left in
// the shared text buffer and remembered in the slot. False when cancelled.
bool PromptForFileName(int slot, const char *title, FileFilterKind filters, bool save);
void SaveOrLoadSetup(bool save);
void SaveOrLoadBreakPoints(bool save);
void SaveOrLoadReplay(bool save);
bool PromptViewFile();
bool PromptSourceFile(char *buffer, size_t size);
bool PromptSymbolFile(int slot);
const char *PromptDumpFileName();

// ---- other dialogs
struct StringListEditor {
    void (*clear)();
    void (*add)(const char *text);
    const void *(*walk)(const void *entry);  // null: the first; null at the end
    const char *(*text)(const void *entry);
};
void EditStringList(const char *title, const StringListEditor &editor);
void EditSourcePath();
void EditImageBreakList();
void PromptForProgram();
void PromptForCommand();
bool OptionsDialog();
bool WindowSettingsDialog();

// ---- typed values
// Each converts a text without disturbing the scanner or showing an error
// (the error text is left in the shared work buffer); true on success.
bool EvalTextAsLong(const char *text, uint32_t *out);
bool EvalTextAsExprValue(const char *text);  // the value is left on the expression stack
bool EvalTextAsExprNoValue(const char *text);
bool EvalCodeAddressText(const char *text, AddressRecord *out);
bool EvalDataAddressText(const char *text, AddressRecord *out);
bool EvalPortAddressText(const char *text, AddressRecord *out);
bool EvalTextAsModule(const char *text, uint32_t *module);

// The one-line prompt with a completion button (module names or symbols).
bool PromptWithCompletion(const char *title, char *buffer, size_t size, bool modules);
bool PromptForText(const char *title, char *buffer, size_t size);
bool PromptForLong(const char *title, uint32_t *number);
bool PromptForExpression(const char *title, char *buffer, size_t size);
bool PromptForCodeAddress(const char *title, AddressRecord *address);
bool PromptForDataAddress(const char *title, AddressRecord *address);
bool PromptForPortAddress(const char *title, AddressRecord *address);
bool PromptForModule(const char *title, uint32_t *module);
bool PromptForPlainText(const char *title, char *buffer, size_t size);
bool PromptForNewValue(const char *title, uint16_t machine_type, uint8_t *value);
void AddressToText(const AddressRecord &address, char *buffer, size_t size);
bool PromptIndexRange(int32_t *start, int32_t *end);

// Dialog fields as typed values.
bool FieldAsLong(GUIWindow *dialog, uint16_t id, uint32_t *out);
bool FieldAsCodeAddress(GUIWindow *dialog, uint16_t id, AddressRecord *out);
bool FieldAsDataAddress(GUIWindow *dialog, uint16_t id, AddressRecord *out);
void SetFieldLong(GUIWindow *dialog, uint16_t id, int32_t number);

// ---- the break point dialog: true when it was accepted.
bool EditBreakPointDialog(const AddressRecord &address);

// ---- name completion and help
// Completes the last word of the control's text with a symbol name or a
// module name; the control becomes the dialog's current field.
void CompleteSymbolInField(GUIWindow *dialog, uint16_t id);
void CompleteModuleInField(GUIWindow *dialog, uint16_t id);
// The last word of the control's text (trailing blanks removed), a heap
// copy (MemFree it); start gets its offset in the text.
char *LastWordOfField(GUIWindow *dialog, uint16_t id, size_t *start);
void InitHelp();
void FiniHelp();
void ShowHelp(int kind);
void ShowHelpContents();

// ---- wiring
// Puts the dialogs into the engine's user-interface services (after the
// windowed services are installed) and installs the Help command.
void InstallDialogServices();
// Runs a main-menu item that opens a dialog; false for other ids.
bool DoDialogMenuCommand(uint16_t id);
