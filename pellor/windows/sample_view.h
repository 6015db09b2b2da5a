// What a sample window shows of one loaded file, apart from any window:
// the level (images, modules, files, routines, source lines, instructions),
// the entries zoomed into, the rows of the level with their counts, the
// source and assembly views, zooming in and backing out, gathering,
// sorting and the bar-graph options of each level.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosting/text_file.h"
#include "pellor/sample_data.h"

enum SampleLevel : int {
    kShowImages = 0,
    kShowModules = 1,
    kShowFiles = 2,
    kShowRoutines = 3,
    kShowSourceLines = 4,
    kShowInstructions = 5,
};
inline constexpr int kSampleLevels = 6;
inline constexpr int kSampleTitleRows = 9;

// What a row of the current level shows.
struct SampleRow {
    std::string name;
    uint32_t count = 0;
    uint32_t parent = 0;   // the divisor of the relative bar
    uint32_t largest = 0;  // the largest count among the row's siblings
    bool highlight = false;
};

struct LineEntry {
    uint32_t line = 0;
    uint32_t samples = 0;
};

// The source file of the current file, open through the shared line
// reader while its lines are shown; its lines are read as they are asked
// for.
struct SourceView {
    TextFile *text = nullptr;
    std::vector<char> buffer;        // grows while a line fills it
    std::vector<LineEntry> entries;  // in routine and address order
    uint32_t largest = 0;
    uint32_t first_line = 0;  // the line to show first
    uint32_t line_count = 0;
    bool past_end = false;  // the last line asked for was beyond the file

    SourceView() = default;
    SourceView(const SourceView &) = delete;
    SourceView &operator=(const SourceView &) = delete;
    ~SourceView() { FileTextClose(text); }
};
// The text of a line of an open file (from 1); false past its end.
bool SourceLineText(TextFile *text, std::vector<char> &buffer, uint32_t line, std::string &out);

struct AssemblyRow {
    bool source = false;  // a source line, not an instruction
    AddressRecord address;
    uint32_t line = 0;
    std::string text;
    uint32_t samples = 0;
};

struct AssemblyView {
    std::vector<AssemblyRow> rows;
    uint32_t largest = 0;
    int show = 0;  // the row to show
};

enum SampleSort : uint8_t { kSortByCount = 0, kSortByName = 1 };

struct LevelOptions {
    bool stretch = false, absolute = true, relative = true, gather = false;
    SampleSort sort = kSortByCount;
};

struct SampleView {
    SampleFile *file = nullptr;
    int level = kShowImages;
    ProfImage *image = nullptr;
    ProfModule *module = nullptr;
    ProfFile *source_file = nullptr;
    ProfRoutine *routine = nullptr;
    std::unique_ptr<SourceView> source;
    std::unique_ptr<AssemblyView> assembly;
    // Levels 4 and 5 share the source-level options.
    LevelOptions options[kSampleLevels - 1];
    std::vector<size_t> listed;  // child indexes of the rows at levels 0-3, in order
    int current = 0;             // the current data row
};

LevelOptions &OptionsOf(SampleView &view, int level);
// The first view: the program's own image when it has debug information
// and real modules, else the images.
void StartSampleView(SampleView &view, SampleFile &file);
int SampleRowCount(const SampleView &view);
bool SampleRowAt(SampleView &view, int row, SampleRow &out);
// The name and count of the entry a title row (0 file .. 5 source) shows.
bool SampleTitleEntry(const SampleView &view, int index, std::string &name, uint32_t &count);

// Zooming: in on a data row (false when nothing changed; messages go
// through ProfError unless quiet), back out one level, or out to the
// level of a title row. The row to show afterwards is in view.current.
bool SampleZoomIn(SampleView &view, int row, bool quiet = false);
bool SampleBackOut(SampleView &view);
bool SampleBackTo(SampleView &view, int level);
// At the source lines and the instructions, the current routine follows
// the row's line, which the source lines show first when they are shown
// again.
void SampleFollowRow(SampleView &view, int row);
// Gathering and sorting of the current level, applied again.
void SampleApplyLevel(SampleView &view);
// Options for every level at once, as the Options dialog sets them.
void SampleSetAllOptions(SampleView &view, const LevelOptions &options);

// A count's share of another in tenths of a percent: 0 when either is 0,
// at least 0.1 % for a count that is not.
uint32_t SampleShare(uint32_t count, uint32_t of);

// The two bars of a row in a graph `graph` pixels wide: the relative bar
// is never shorter than the absolute one; a bar that is off is 0 long and
// a count that is not 0 shows at least one pixel.
struct SampleBars {
    int absolute = 0, relative = 0;
};
SampleBars SampleBarLengths(const SampleRow &row, const LevelOptions &options, uint32_t total, int graph);

inline constexpr char kMsgNoSymbols[] = "'%s' does not have symbol information";
inline constexpr char kMsgNoRoutines[] = "'%s' does not have any routines";
inline constexpr char kMsgNoSource[] = "Unable to open source file";
