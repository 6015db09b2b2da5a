// Record and replay: every command the user types is kept with the
// execution address and the radix of that moment, so that a debugging run
// can be rebuilt by running the commands again in order. The record is
// saved as a file of RECord commands and read back from one.
#pragma once

#include <cstdint>
#include <string>

#include "dig/address.h"

struct CountedText;

struct ReplayEntry {
    ReplayEntry *next;
    AddressRecord address;  // the execution point when the command was recorded
    CountedText *command;
    uint8_t radix;
    uint8_t async;  // recorded after an asynchronous entry into the debugger
    char *window_texts[2];  // the Replay window's, freed with the entry
};

// The oldest entry (the record in recording order).
ReplayEntry *ReplayList();

// The undone steps and the viewed stack level a command was typed in.
struct ReplayPrefix {
    int redo;
    int level;
};
ReplayPrefix ReplayPrefixNow();
// Appends a command typed by the user, after the undo and stack-position
// commands that put the program where it stood.
void RecordCommand(const char *text);
// The same with the prefix taken when the command began: a command that
// changes the program has dropped its redo steps and stack level by the
// time it is recorded.
void RecordCommandAfter(const char *text, const ReplayPrefix &prefix);
// For the execution commands (ExecProgramRecorded): the asynchronous mark
// holds for one run only.
void RecordExecCommandAfter(const char *text, const ReplayPrefix &prefix);
// The command word and the command's text from start to the scanner.
void RecordCommandText(const char *start, unsigned command, const ReplayPrefix &prefix);
void MarkAsyncEntry();
// False when the record was made after an asynchronous entry and the user
// declines to replay it.
bool CheckAsyncReplay();

// Runs the record again from its beginning up to and including the entry
// (all of it for null).
void ReplayUpTo(ReplayEntry *entry);
// Writes one RECord line per entry into the file (its name read as a
// command's item, as the configuration save does).
void SaveReplayFile(const char *name);
// Rebuilds the record from a file of RECord lines and replays all of it.
void ReplayFromFile(const char *name);
// After a replay that stopped short of the record's end: drops the entries
// that were not replayed (a command of the user's own does it).
void TruncateReplay();
// Whether entries wait after the replay position.
bool ReplayInsideRecord();
// A program was loaded: the record starts again with the break points.
void ResetReplayForProgram();
// The load itself, as the NEW command that repeats it.
void RecordProgramLoad();
void FreeReplay();

// The Replay window's label of an entry: its address and ":", in a shared
// buffer.
const char *ReplayEntryLabel(const ReplayEntry *entry);
// SHow Event: the record as RECord lines in the log.
void ShowEvents();
// The RECord command: "RECord radix {command}" appends an entry.
void RecordCommandHandler();

// Go: recorded as "go" with the go-to break's address when it is armed;
// then the run.
uint16_t RecordAndGo(bool flip);
// A Trace step's record, "trace/level/kind" (a TraceLevel and a TraceKind);
// empty for a level or kind out of range.
std::string TraceStepText(unsigned kind, unsigned level);
// SKip: recorded with the address, then the instruction pointer moved.
void SetIPRecorded(const AddressRecord &address);
