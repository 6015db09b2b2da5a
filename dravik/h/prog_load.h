// The program being debugged: its command text, its images (the executable
// and the libraries it loads), loading, killing and restarting it, and the
// NEW command.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/address.h"

// One remembered mapping of an image's section: image-relative addresses of
// the key segment within [low, high] map to the mapped segment, offset plus
// displacement.
struct SectionMapEntry {
    SectionMapEntry *next;
    uint32_t low, high;
    TargetAddress key;     // offset 0: only the segment counts
    TargetAddress mapped;  // the offset field holds the displacement
    uint8_t first_use_pending;
};

struct ImageEntry {
    ImageEntry *next;
    SectionMapEntry *sections;
    char *symbol_file;
    uint32_t module_handle;  // the trap's handle of the image
    uint32_t dip_image;      // the readers' handle of its debug information; 0 none
    AddressRecord data_base;
    uint8_t flags;
    char name[1];  // the image's name, NUL-terminated, allocated with the record
};
// ImageEntry flags.
inline constexpr uint8_t kImageInfoDropped = 0x01;      // debug information dropped, handle remembered
inline constexpr uint8_t kImageSymbolsDeferred = 0x02;  // DEfersymbols kept the last search back
inline constexpr uint8_t kImageAddedSymbols = 0x04;     // NEW/SYmbol: mapped by its address list only
ImageEntry *ImageList();
// The list in a new order (its entries unchanged).
void SetImageList(ImageEntry *head);

// Builds the program command text (name, NUL, arguments, NUL, 0xFF) from
// the words after the debugger's options; false only when memory runs out.
bool SplitStartupCommandLine();
// Replaces the command text: name and argument text.
void SetProgramCommand(const char *name, const char *arguments);
void LoadStartupProgram();
// The NEW command: restart, a new program, the program's standard streams,
// or a further symbol image.
void NewCommand();
// At shutdown: the program killed, the readers' process and the images
// dropped.
void KillAtShutdown();
// The load of start-up (at_startup: no report when no program is named)
// and of every restart.
void ReloadProgram(bool at_startup);
// 0 no program, 1 load failed (error word in *error), 2 loaded.
int LoadProgramImage(const char *command_text, const char *symbol_file, uint16_t *error);
// The steps once an image's debug information is there: its data base
// ("__nullarea", else the stack segment), the present flag, the windows.
void ImageSymbolsLoaded(ImageEntry *entry);
// An image of debug information only (NEW/SYmbol, "!LOADMODULE"): its
// sections 1, 2, ... placed at the addresses in order, its file found by the
// symbol-file search. Nothing is reported here.
enum { kImageAdded, kImageNoMemory, kImageNoReader };
int AddImageAt(const char *name, const char *symbol_file, const AddressRecord *places, size_t count);
// Drops the debug information of the images of that name (the entries stay).
bool DropImageSymbolsNamed(const char *name);
void KillProgram(bool forget_symbol_file);
void RestartProgram();
void NewProgram(const char *name, const char *arguments);
size_t GetProgramName(char *buffer, size_t size);
size_t GetProgramArgs(char *buffer, size_t size);
bool SetGoOnLoad(bool on);
void ReportLoadResult(int kind, uint16_t error);
// Asks the trap for every library loaded or unloaded since the last walk;
// true when one was loaded. *stop_asked is set when the user interface or
// the images to break on ask to stop for a library loaded.
bool WalkLibraries(bool stopping, bool *stop_asked = nullptr);
// The name of the library whose load asked for the last such stop.
const char *LibraryStopName();
ImageEntry *AddImageEntry(const char *name, const char *symbol_file);
// Turns an image-relative address (segment = the image's n-th section) into
// the program's address, asking the trap once per section.
void MapImageAddress(ImageEntry *entry, AddressRecord *address);
void DeleteImageEntry(ImageEntry *entry);
// Image-relative addresses are offsets from the image's load base, the
// lowest address of its loaded segments. MakeImageRelative turns an address
// into one and returns its image (null, the address unchanged, when no image
// holds it); ResolveInImage turns one back through the image of that name.
bool ImageLoadBase(const ImageEntry *image, uint32_t *base);
ImageEntry *MakeImageRelative(AddressRecord *address);
bool ResolveInImage(const char *image_name, AddressRecord *address);
bool ProgramLoaded();

// Looks for the image's debug information: the remembered symbol files, the
// named symbol file, else the image's own file, then its name with the
// extension "sym" beside it or along the path; true when a reader took one.
bool LoadImageSymbols(ImageEntry *entry);
// The symbol files looked at first (LOcalinfo), emptied at start-up.
void RememberSymbolFile(const char *name);
void ForgetRememberedSymbolFiles();
void UnloadImageSymbols(ImageEntry *entry);
// The readers' process of the program: created at each load, destroyed at
// each kill.
void CreateSymbolProcess();
void DestroySymbolProcess();

// Where the program's "present" flag lies, when the debug information
// knows it: a reader fills this seam (the default finds nothing).
struct ProgramSymbolLookup {
    bool (*FindData)(const char *name, ImageEntry *image, AddressRecord *out);
};
ProgramSymbolLookup &ProgramSymbolLookupTable();
// The readers' answer: a data symbol of the image by its name.
bool FindProgramData(const char *name, ImageEntry *image, AddressRecord *out);
// Writes the byte 1 into the program's present flag, when it has one.
void MarkProgramPresent(ImageEntry *image);
