// Help files: the list of files one run of the help viewer keeps, finding a
// topic (through the file's search index, or by bisection over its sorted
// text), reading lines, and the file hooks all access goes through.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/help_format.h"

using HelpHandle = int16_t;  // 0: not opened yet, -1: opening failed
inline constexpr HelpHandle kHelpNotOpened = 0;
inline constexpr HelpHandle kHelpOpenFailed = -1;
inline constexpr int kHelpOpenRead = 65;
inline constexpr int kHelpMaxFiles = 9;
inline constexpr size_t kHelpNameSize = 144;

// The file hooks; the defaults work on the host's files, tests may replace
// them (an in-memory file). Seek answers the new position or -1.
enum HelpSeekOrigin : int { HelpSeekStart = 0, HelpSeekCurrent = 1, HelpSeekEnd = 2 };
struct HelpFileHooks {
    HelpHandle (*open)(const char* name, int mode, int extra);
    int (*close)(HelpHandle handle);
    int (*read)(HelpHandle handle, size_t length, void* buffer);  // count, 0 at the end, -1
    int32_t (*seek)(HelpHandle handle, int origin, int32_t offset);
};
extern HelpFileHooks helpFs;
extern const HelpFileHooks kHelpHostFiles;
int32_t HelpFsTell(HelpHandle handle);
int32_t HelpFsLength(HelpHandle handle);
bool HelpFsExists(const char* name);

struct HelpIndex {
    HelpHandle handle;
    uint8_t header[helpfmt::kHeaderSizeV2];
    uint16_t version, first_leaf, leaf_count, text_size;
    uint32_t topics;
    size_t header_size;
    uint16_t* leaf_start;  // leaf_count words
    char* contents;
    char* second;  // may be null
};

struct HelpFileEntry {
    char* name;  // null ends the table
    HelpHandle handle;
    HelpIndex* index;
};

enum HelpSearchKind : uint8_t { HelpSearchNothing = 0, HelpSearchPrefix = 1, HelpSearchEnd = 2 };
struct HelpSearchPathEntry {
    uint8_t kind;
    const char* text;
};

// The one instance of the help-file state.
struct HelpFileState {
    HelpFileEntry files[kHelpMaxFiles + 1];
    HelpSearchPathEntry* path;  // own copy, ended by a HelpSearchEnd entry
    char line[helpfmt::kLineBuffer];
    HelpHandle current;  // the file HelpNextLine reads
};
extern HelpFileState helpFiles;

// The file list.
int HelpInit(const char* const* names, const HelpSearchPathEntry* path);
int HelpOpenFiles(const char* const* names, const HelpSearchPathEntry* path);
bool HelpFindFile(char* out, size_t size, const char* name, const HelpSearchPathEntry* path);
int HelpSetFile(char* name, size_t size);  // appends ".ihp" to a name without extension
void HelpFini();
void HelpCloseFiles();

// Lines: one read ends after the first line feed; a line too long for the
// buffer comes in pieces, nothing lost between them.
char* HelpReadLine(char* buffer, size_t size, HelpHandle handle);
bool HelpNextLine();  // into helpFiles.line from helpFiles.current, without CR LF
// The name of a header line ("::::" line): start and end, or null.
const char* HelpHeaderName(const char* line, const char** end);
// The five numbers after the name (0 where missing).
void HelpHeaderNumbers(const char* line, int numbers[helpfmt::kHeaderNumbers]);

// Topics. An empty wanted name becomes the first opened file's contents
// topic. The answer's file is positioned after the header line, which is in
// line.
HelpFileEntry* HelpFindTopic(std::string* name, char* line);
bool HelpFindTopicInFile(HelpFileEntry* entry, const char* name, char* line);
// The offset of the topic's header line by bisection over the text, or -1.
int32_t HelpBisectTopic(HelpHandle handle, const char* name);

// The search index.
HelpIndex* HelpIndexOpen(HelpHandle handle);
void HelpIndexFree(HelpIndex* index);
int32_t HelpIndexLookup(HelpIndex* index, const char* name);
uint32_t HelpIndexOrdinal(HelpIndex* index, const char* text);
const char* HelpIndexNameAt(HelpIndex* index, uint32_t ordinal);  // valid until the next page load
const char* HelpIndexContentsName(const HelpIndex* index);
const char* HelpIndexSecondText(const HelpIndex* index);
