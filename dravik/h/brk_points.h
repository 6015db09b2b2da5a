// Break points and watch points: one list of records, the go-to break point
// of Go and the step break point of tracing, their insertion into the
// program around each run, the check after a stop and the report of hits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dig/address.h"
#include "dig/mad.h"
#include "dravik/h/keywords.h"

struct CountedText;
struct TextListEntry;

// The Break command's option words.
inline constexpr KeywordList kBreakOptionWords =
    "Activate\0Clear\0Deactivate\0Set\0Modify\0Toggle\0Resume\0UNResume\0INdex\0IMage\0Unmapped\0MAPaddress\0SYMaddress\0";
inline constexpr unsigned kBreakOptionClear = 2, kBreakOptionImage = 10;

inline constexpr uint16_t kCodeBreakType = 0xFFFF;

// flags1
enum : uint8_t {
    kBrkActive = 0x01,
    kBrkResume = 0x02,
    kBrkQuiet = 0x04,
    kBrkHit = 0x08,
    kBrkInserted = 0x10,
    kBrkValueValid = 0x20,
    kBrkUnresolved = 0x80,
};
// flags2
enum : uint8_t {
    kBrkCommandsRunning = 0x01,
    kBrkConditionTrue = 0x02,
    kBrkConditionFailed = 0x04,
    kBrkCommandsFailed = 0x08,
    kBrkDeactivatedUnresolved = 0x20,  // its module or line was gone at a reload
    kBrkSavedRelative = 0x40,          // kept relative to its image while saved
    kBrkCountdownUsed = 0x80,
};
// flags3
enum : uint8_t {
    kBrkHasCommands = 0x01,
    kBrkHasCondition = 0x02,
};

struct BreakPointRecord {
    AddressRecord address;
    uint8_t value[20];
    uint16_t watch_type;  // kCodeBreakType for a code break point
    uint16_t arch;
    CountedText *commands;
    uint16_t index;
    uint32_t hits;
    uint32_t countdown;
    BreakPointRecord *next;
    char *condition;
    char *condition_error;
    char *source_text;
    uint8_t flags1, flags2, flags3;
    uint32_t count;
    // Where the break point lies by module and line, so that it is found
    // again when the program is loaded anew (rebuilt): heap texts or null.
    char *image_name;
    char *module_name;
    char *line_text;
    uint32_t line_delta;
    uint32_t address_delta;  // bytes from the start of the line
    // Kept relative to an image (given with /MAPaddress, or while the break
    // points are saved): the image's name (heap text, null when not) and
    // the address in it (segment = the image's section number, offset as
    // linked), found again whenever that image is loaded.
    char *location_image;
    AddressRecord relative;
    // The address last found mapped when the break was written into the
    // program (null: not checked since it was set or the program loaded).
    AddressRecord mapped_at;
};

// A built-in break point (go-to, step): an address and flags-1 bits 0x01
// armed, 0x08 hit, 0x10 inserted (and 0x40 address remembered for go-to).
struct BuiltinBreak {
    AddressRecord address;
    uint8_t flags;
    uint32_t previous;
};
BuiltinBreak &GoToBreak();
// The Break command that makes the break point again (kind Set), or that
// activates, clears, deactivates, resumes or unresumes it (all of them for
// a null record): "break/set /index 1, 0x23:0x5655618D {} {}".
enum BreakTextKind : unsigned {
    kBreakTextActivate = 1, kBreakTextClear = 2, kBreakTextDeactivate = 3, kBreakTextSet = 4,
    kBreakTextResume = 7, kBreakTextUnresume = 8,
};
std::string BreakCommandText(const BreakPointRecord *bp, BreakTextKind kind);
BuiltinBreak &StepBreak();

void InitBreakPoints();
BreakPointRecord *BreakPointList();
BreakPointRecord *NewBreakPoint(const AddressRecord &address, uint16_t watch_type, bool unresolved);
BreakPointRecord *FindBreakPoint(const AddressRecord &address);
BreakPointRecord *FindBreakPointByIndex(unsigned index);
// Break points like the code break point `first` in every other instance
// of its routine in the same module (the routines of its name, template
// arguments aside): at their entries, or at the start of the same source
// line; each is made, recorded and announced as a break point of its own.
void BreakAtOtherInstances(const BreakPointRecord *first);
BreakPointRecord *SetBreakPointAt(const AddressRecord &address);
void ToggleBreakPointAt(const AddressRecord &address);
bool SetWatchPointAt(const AddressRecord &address, uint16_t watch_type, const char *text);
void SetBreakPointActive(BreakPointRecord *bp, bool on);
void EnableBreakPoint(BreakPointRecord *bp, bool on);
void EnableAllBreakPoints(bool on);
void DisableAllBreakPoints();

// Break points by module (module handles of the readers).
struct DipCueHandle;
// A break point at every routine of the module that has none, leaving out
// routines of other source files (headers) when the module names its own.
void BreakOnModuleRoutines(uint32_t module);
// The position of the module's first source file; false when it has none.
bool ModuleFirstCue(uint32_t module, DipCueHandle *cue);
// The first break point in the module on that file's line; null for none.
BreakPointRecord *FindBreakPointAtLine(uint32_t module, uint32_t file, uint32_t line);
void ClearModuleBreakPoints(uint32_t module);
void DeactivateAllForNewProgram();
// Keeps the module and line of a code break point's address (nothing
// without line information there).
void SetSymbolicLocation(BreakPointRecord *bp);
// Moves every break point with a module and line to where that line now
// lies; one whose module or line is gone is deactivated.
void ResolveBreakPointsBySymbol();
// When images are loaded: the break points whose image was not loaded yet,
// found by module and line in the images now there.
void ResolveUnresolvedBreakPoints();
// Break points kept relative to an image (/MAPaddress): the address in the
// program once an image of that name is loaded.
void ResolveImageRelative(BreakPointRecord *bp);
// Keeps a break point relative to the image holding its address; false when
// none does (no section of an image with debug information holds it).
bool MakeImageRelative(BreakPointRecord *bp);
void ClearBreakPointHits();
void RemoveBreakPoint(BreakPointRecord *bp);
bool RemoveBreakPointAt(const AddressRecord &address);
void RemoveAllBreakPoints();
void SetBreakCount(BreakPointRecord *bp, uint32_t count);
// Replaces the condition (null or empty: none) or the command list.
void SetBreakCondition(BreakPointRecord *bp, const char *text, size_t length);
void SetBreakCommands(BreakPointRecord *bp, const char *text, size_t length);
unsigned WatchSize(const BreakPointRecord *bp);

// Every break point as the Break command that makes it again, to the log.
void ListBreakPoints();
// Writes every break point as commands into the file; break points not
// known by line are kept relative to their image for it. Errors as the Log
// command's.
void SaveBreakPoints(const char *name);
// Removes every break point, then runs the file and resolves the break
// points it made.
void LoadBreakPoints(const char *name);

// The images to break on: names kept in upper case, matched anywhere in
// the name of an image the program loads ("*" matches every image).
void InitImageBreaks();
void FiniImageBreaks();
void AddImageBreak(const char *name);
// Adds the name, or with clear removes the first entry equal to it.
void SetImageBreak(const char *name, size_t length, bool clear);
const char *ImageBreakText(const TextListEntry *entry);
// The entry after the one given, the first one for null; null at the end.
const TextListEntry *NextImageBreak(const TextListEntry *entry);
bool ShouldBreakOnImageLoad(const char *image_name);
// "break/image NAME", with "/clear" after "image" when asked.
std::string ImageBreakCommandText(const char *name, bool clear);

// Texts.
void BreakPointDescription(const BreakPointRecord *bp, char *buffer, size_t size);
// Where it is: "Image Not Loaded(image):" while its image is not loaded; a
// watch point's expression; else the symbol holding the address, or the
// address. Ends with ":".
void BreakPointLocationText(const BreakPointRecord *bp, char *buffer, size_t size);
// What is there: a watch point's value, a code break point's source line,
// else its instruction; "????????" without an address.
void BreakPointValueText(const BreakPointRecord *bp, char *buffer, size_t size);
void AppendWatchValue(const char *label, const BreakPointRecord *bp, char *buffer, size_t size);

// Around a run.
bool InsertBreakPoints(bool include_current);
bool RefreshWatchValues();
void InsertWatchPoints();
void RemoveBreakPoints();
uint16_t CheckBreakPoints(uint16_t conditions);
bool ReportBreakPointHits(bool run_commands);
bool IsBreakPointAtIP(const BreakPointRecord *bp);
void MarkBreakCommandsFailed();
// Opens the break point dialog for every break point whose condition or
// command list failed, once for each failure.
void ShowBreakPointErrors();

// A watch point on the item of that size (1, 2, 4 or 8 bytes) at the address.
void WatchLocation(const AddressRecord &address, unsigned size, const char *text);
// The machine type a watch on an object of that type has: a real of its
// size for a real, an integer of its size and sign otherwise; kMadNoType
// for a size the trap cannot watch (not 1, 2, 4 or 8 bytes).
uint16_t WatchTypeOf(const TypeInfoRecord &info);
// A watch point on the whole object at the address, in the object's type.
void WatchObject(const AddressRecord &address, const TypeInfoRecord &info, const char *text);
// A break point at the code address the expression gives, or a watch point
// on the item it names; the classification of the expression (0 code, 1 a
// debugger variable, 2 data). A bare number is in the code segment when
// code is true, else in the data segment.
int BreakOnExpression(bool code, const char *text);
