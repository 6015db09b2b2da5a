// The Set options, the SHow command and the configuration file.
//
// Every option has a set routine, which parses the rest of a Set command,
// and a configuration routine, which writes the "set" lines that recreate
// its current value. SHow prints those lines to the log; a configuration
// file is the same lines written through the log into a file, read back as
// an ordinary command file.
#pragma once

#include <cstdint>

#include "dravik/h/commands.h"

// The program's wiring table installs each option's routines (option: a
// word number of kSetOptionList). An option with no set routine reports
// that it is not available; one with no configuration routine writes
// nothing.
void SetOptionRoutines(unsigned option, CommandHandler set, CommandHandler config);
// The SHow words' writers (word: a number of kShowWordList).
void SetConfigWriter(unsigned word, CommandHandler writer);

// The commands of this part, and the set and configuration routines of the
// options it answers itself.
void SetCommand();
void ShowCommand();
void ConfigFileCommand();
// The SHow word Set: every set option a full listing includes.
void WriteSetOptions();
void SetAutosave();
void ConfigAutosave();
// INput: the open window of a class becomes the current one; its line is
// the current window's class.
void SetInput();
void ConfigInput();
void SetBell();
void ConfigBell();
void SetImplicit();
void ConfigImplicit();
void SetRecursion();
void ConfigRecursion();
void SetRadix();
void ConfigRadix();
void SetDclick();
void ConfigDclick();
void SetTab();
void ConfigTab();
void SetLevel();
void ConfigLevel();
void SetLanguage();
void ConfigLanguage();
void SetSearch();
void ConfigSearch();
void SetSupportRoutine();
void ConfigSupportRoutine();
void FreeSupportPatterns();
// The window display formats (kSetAssembly, kSetVariable, kSetFunctions,
// kSetGlobals, kSetModules) and the architecture's display options
// (kSetRegister, kSetFpu, kSetMmx, kSetXmm): one pair of routines for each
// kind, and the option's own pair made from it.
void SetFormat(unsigned option);
void ConfigFormat(unsigned option);
void SetArchitectureWords(unsigned option);
void ConfigArchitectureWords(unsigned option);
template <unsigned kOption>
void SetFormatOf() {
    SetFormat(kOption);
}
template <unsigned kOption>
void ConfigFormatOf() {
    ConfigFormat(kOption);
}
template <unsigned kOption>
void SetArchitectureWordsOf() {
    SetArchitectureWords(kOption);
}
template <unsigned kOption>
void ConfigArchitectureWordsOf() {
    ConfigArchitectureWords(kOption);
}

// One line to the log: the prefix (the command being written, for example
// "set tab"), a blank and the text.
void WriteConfigLine(const char *text);
// The on/off convention: reads "on" or "off" and the end of the command.
// A command list as indented lines (break points, hooks, key bindings): a
// '{' ends a line and indents the lines after it, a '}' stands on a line of
// its own, a carriage return (a line break of the list) ends a line.
void WriteConfigBlock(const char *text, unsigned indent);
bool GetOnOff();
void WriteOnOff(bool on);

// Writes the configuration into the file (its name read as a command's
// item), beginning with the line "configfile".
void SaveConfigFile(const char *name);
// Runs the file the text names (as a command's item) as a command file.
void RunConfigFile(const char *text);
// The name of the configuration file last read, or "".
const char *ConfigFileName();

// The Flip setting (on at start-up): runs show the program's screen.
bool ScreenFlipping();
// Shows the program's screen and waits there for a key (wait: the trap's
// wait value); the next refresh brings the debugger's screen back.
void ViewProgramScreen(uint16_t wait);

// Values other parts read.
bool AutosaveEnabled();
bool RecursionEnabled();
unsigned TraceLevelSetting();  // a TraceLevel
unsigned TabInterval();
bool SearchCaseIgnored();
bool SearchRegularExpressions();
const char *SearchSpecialCharacters();
// Whether a routine name matches one of the support-routine patterns (equal
// up to the pattern's first '*').
bool IsSupportRoutine(const char *name);
// The display-format switches of a window option (kSetAssembly,
// kSetVariable, kSetFunctions, kSetGlobals, kSetModules), bit n for the
// n-th pair of its words.
uint32_t DisplayFormatSwitches(unsigned option);
