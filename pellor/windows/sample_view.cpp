// The levels of a sample window and the moves between them.
#include "pellor/windows/sample_view.h"

#include <algorithm>

#include "dig/ascii_case.h"
#include "hosting/dip_manager.h"
#include "hosting/mad_manager.h"
#include "pellor/attribution.h"
#include "pellor/executable.h"
#include "pellor/prof_error.h"
#include "pellor/source_text.h"

namespace {

// An assembly view stops here however large the module is.
constexpr size_t kMaxAssemblyRows = 200000;
constexpr size_t kInstructionWidth = 120;
// A line buffer starts this long and grows by the step while a line fills it.
constexpr size_t kFirstLineBuffer = 100;
constexpr size_t kLineBufferStep = 120;

// A child becomes a row only when neither flag is set. The bits come as arguments because images,
// modules, files and routines do not share one pair of flags.
template <typename Entry>
bool Listed(const Entry &e, uint8_t empty, uint8_t unlisted) {
    return !(e.flags & (empty | unlisted));
}

// Stores positions, not pointers, so a row's number leads through `out` back to `children[n]`.
// Whatever the list held from another level is dropped first.
template <typename Entry>
void ListChildren(std::vector<size_t> &out, const std::vector<std::unique_ptr<Entry>> &children, uint8_t empty,
                  uint8_t unlisted) {
    out.clear();
    for (size_t i = 0; i < children.size(); ++i)
        if (Listed(*children[i], empty, unlisted)) out.push_back(i);
}

// Orders names without regard to ASCII case. Names that differ only in case compare equal, and the
// stable sort then leaves them in child order. The casts keep characters above 127 from becoming
// negative numbers.
bool NameBefore(const std::string &a, const std::string &b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return text::AsciiLower(static_cast<unsigned char>(x)) < text::AsciiLower(static_cast<unsigned char>(y));
    });
}

// The child arrays keep their order (the unknown and gathered entries are
// found by position); the rows are an ordered list of indexes into them.
template <typename Entry>
void SortListed(std::vector<size_t> &listed, const std::vector<std::unique_ptr<Entry>> &children, SampleSort sort) {
    // Larger counts come first and equal counts fall back to the name: b with 5, c with 9 and A
    // with 5 are listed as c, A, b. By name, the counts play no part.
    std::stable_sort(listed.begin(), listed.end(), [&](size_t a, size_t b) {
        const Entry &x = *children[a], &y = *children[b];
        if (sort == kSortByCount && x.samples != y.samples) return x.samples > y.samples;
        return NameBefore(x.name, y.name);
    });
}

// Rebuilds the rows of the current level from its parent entry, so the image, module or file above
// that level must be set before the call. Below the routines there are no child entries and the
// list is left empty; those rows come from the source and assembly views.
void Relist(SampleView &v) {
    SampleFile &f = *v.file;
    f.shown_image = v.image;
    f.shown_module = v.module;
    f.shown_file = v.source_file;
    SampleSort sort = OptionsOf(v, v.level).sort;
    switch (v.level) {
    case kShowImages:
        ListChildren(v.listed, f.images, kImageEmpty, kImageUnlisted);
        SortListed(v.listed, f.images, sort);
        break;
    case kShowModules:
        ListChildren(v.listed, v.image->modules, kEntryEmpty, kParentUnlisted);
        SortListed(v.listed, v.image->modules, sort);
        break;
    case kShowFiles:
        ListChildren(v.listed, v.module->files, kEntryEmpty, kParentUnlisted);
        SortListed(v.listed, v.module->files, sort);
        break;
    case kShowRoutines:
        ListChildren(v.listed, v.source_file->routines, kEntryEmpty, kRoutineUnlisted);
        SortListed(v.listed, v.source_file->routines, sort);
        break;
    default: v.listed.clear(); break;
    }
}

// The keys that share an open source file: the module (with its image, so
// that modules of two images never meet) and the reader's file id.
TextFile *OpenSourceFile(const ProfModule &module, const ProfFile &file) {
    return FileTextOpen(file.name.c_str(), module.handle, file.file_id);
}

// Opens the current file, counts its lines and adds up the samples by line. Null, for the unknown
// entry or a file that cannot be opened, makes ZoomStep try the instructions instead. Once the
// text is handed to the view, the view's destructor closes it.
std::unique_ptr<SourceView> BuildSourceView(SampleView &v) {
    ProfFile *file = v.source_file;
    if (file == nullptr || file == v.module->files[kUnknownEntry].get()) return nullptr;
    TextFile *text = OpenSourceFile(*v.module, *file);
    if (text == nullptr) return nullptr;
    auto view = std::make_unique<SourceView>();
    view->text = text;
    view->buffer.resize(kFirstLineBuffer);
    // The file is read through once just to learn its number of lines, which is the row count of
    // the level. The buffer grown here stays with the view for later reads.
    std::string line;
    while (SourceLineText(text, view->buffer, view->line_count + 1, line)) ++view->line_count;
    g_current_image = v.image;
    uint32_t running = 0;
    for (auto &r : file->routines) {
        // Aggregate indexes count from 1 and 0 means the routine has none, hence the `i - 1`
        // below.
        if (r->samples == 0 || r->first_index == 0) continue;
        uint32_t previous = 0;
        bool first = true;
        for (uint32_t i = r->first_index; i <= r->last_index && i <= v.file->aggregates.size(); ++i) {
            const SampleAggregate &a = v.file->aggregates[i - 1];
            std::string name;
            uint32_t at = 0;
            if (SourceLineOfAddress(*a.slot, name, at) && name == file->name) running = at;
            // A new entry starts with each routine and each change of line; otherwise the count is
            // added to the entry at the back. The first pass of a routine always pushes, so
            // `back()` has an entry to work on.
            if (first || running != previous) view->entries.push_back({running, 0});
            first = false;
            previous = running;
            view->entries.back().samples += a.count;
            view->largest = std::max(view->largest, view->entries.back().samples);
        }
    }
    // The routine's first line: the line of its first sampled address.
    view->first_line = 1;
    if (v.routine && v.routine->first_index != 0) {
        std::string name;
        uint32_t at = 0;
        if (SourceLineOfAddress(*v.file->aggregates[v.routine->first_index - 1].slot, name, at) && name == file->name)
            view->first_line = at;
    }
    return view;
}

// The source files of a module's lines, each opened once while the
// assembly view is built (the source view's own when it is open).
struct ModuleSources {
    ProfModule *module;
    // A failed open is kept here too, as a null text, so the file is not tried again for each of
    // its lines.
    std::vector<std::pair<const ProfFile *, TextFile *>> open;

    // Null means either that the module lists no file of this name or that the file could not be
    // opened; the caller shows the same message for both.
    TextFile *Of(const std::string &name) {
        for (auto &[file, text] : open)
            if (file->name == name) return text;
        for (auto &f : module->files) {
            if (f->name != name || f.get() == module->files[kUnknownEntry].get()) continue;
            TextFile *text = OpenSourceFile(*module, *f);
            open.emplace_back(f.get(), text);
            return text;
        }
        return nullptr;
    }
    // Runs on every way out of BuildAssemblyView. The rows hold copies of the line texts, so they
    // outlive the files closed here.
    ~ModuleSources() {
        for (auto &entry : open) FileTextClose(entry.second);
    }
};

// Decodes the module from its start address and puts a source row before the instruction where the
// line number changes. `line` is the source line the caller came from; the view's `show` becomes
// the row of its first instruction, or stays 0 when the line is not met.
std::unique_ptr<AssemblyView> BuildAssemblyView(SampleView &v, uint32_t line, bool quiet) {
    (void)quiet;
    ProfImage *image = v.image;
    g_current_image = image;
    if (!OpenExecutable(image->name, false)) {
        ProfError(kMsgImageMissing, image->name.c_str());
        return nullptr;
    }
    DipModHandle mod = v.module->handle;
    if (mod == 0) return nullptr;
    auto view = std::make_unique<AssemblyView>();
    // The size of the decoder's data is known only at run time, so plain bytes stand in for the
    // structure.
    std::vector<uint8_t> dd(MADDisasmDataSize() + 1u);
    AddressRecord at = DIPModAddr(mod);
    uint32_t last_line = 0;
    bool placed = false;
    // The module's aggregates in address order, walked beside the code.
    std::vector<const SampleAggregate *> samples;
    // Only aggregates whose address lies in this module are kept, which lets the walk below move
    // forward through them once.
    for (const SampleAggregate &a : v.file->aggregates) {
        DipModHandle m = 0;
        if (DIPAddrMod(*a.slot, &m) != kSearchNone && m == mod) samples.push_back(&a);
    }
    size_t next = 0;
    ModuleSources sources{v.module, {}};
    std::vector<char> line_buffer(kFirstLineBuffer);
    while (view->rows.size() < kMaxAssemblyRows) {
        DipModHandle m = 0;
        // The code ends where an address belongs to no module or to another one.
        if (DIPAddrMod(at, &m) == kSearchNone || m != mod) break;
        // The decoder takes the address by pointer, so it gets a copy: `at` must still name the
        // start of this instruction for the line lookup, the text and the sample match.
        AddressRecord decode = at;
        if (MADDisasm(reinterpret_cast<MadDisasmData *>(dd.data()), &decode, 0) != 0) break;
        uint16_t size = MADDisasmInsSize(reinterpret_cast<MadDisasmData *>(dd.data()));
        // A size of 0 would leave `at` where it is and repeat the same instruction until the row
        // limit.
        if (size == 0) break;
        std::string file_name;
        uint32_t at_line = 0;
        // An instruction without line information, or on the same line as the one before, simply
        // follows under the last source row.
        if (SourceLineOfAddress(at, file_name, at_line) && at_line != last_line) {
            AssemblyRow src;
            src.source = true;
            src.line = at_line;
            src.address = at;
            if (TextFile *text = sources.Of(file_name)) SourceLineText(text, line_buffer, at_line, src.text);
            else src.text = kMsgNoSource;
            view->rows.push_back(src);
            last_line = at_line;
            // The line asked for is the current file's: the same number in
            // another file of the module is another line.
            bool ours = v.source_file == nullptr || file_name == v.source_file->name;
            // The size is taken after the source row was added, so it is the index of the
            // instruction about to follow: with the source row at 7, `show` is 8. `placed` keeps
            // the first match when the line comes up again further on.
            if (!placed && at_line == line && ours) view->show = static_cast<int>(view->rows.size()), placed = true;
        }
        AssemblyRow row;
        row.address = at;
        char text[kInstructionWidth + 1];
        InstructionText(at, text, kInstructionWidth);
        row.text = text;
        // Skips aggregates that lie before this instruction. With instructions at offsets 16 and
        // 19, a sample at 17 is still waiting at 16 and is passed over at 19, so it counts on no
        // row.
        while (next < samples.size() && (samples[next]->slot->segment != at.segment || samples[next]->slot->offset < at.offset))
            ++next;
        // More than one aggregate may carry the same address; their counts are added up in the one
        // row.
        while (next < samples.size() && samples[next]->slot->segment == at.segment && samples[next]->slot->offset == at.offset)
            row.samples += samples[next++]->count;
        view->largest = std::max(view->largest, row.samples);
        view->rows.push_back(row);
        at.offset += size;
    }
    if (view->rows.empty()) return nullptr;
    if (view->show >= static_cast<int>(view->rows.size())) view->show = 0;
    return view;
}

int ListedCount(const SampleView &v) { return static_cast<int>(v.listed.size()); }

// Results other than these two, inexact matches included, count as found.
bool Found(DipSearchResult r) { return r != kSearchNone && r != kSearchFailed; }

// The routine of a line of the current file: the line's cue (line 0's
// when it has none), the symbol at the cue's address, and the file's
// routine of that symbol; null when any of them is missing.
ProfRoutine *RoutineOfLine(SampleView &v, uint32_t line) {
    if (v.module == nullptr || v.source_file == nullptr || v.module->handle == 0) return nullptr;
    // Cue and symbol handles have sizes that the DIP gives at run time, so byte vectors hold them.
    std::vector<uint8_t> cue_bytes(DIPHandleBytes(kHandleCue));
    auto *cue = reinterpret_cast<DipCueHandle *>(cue_bytes.data());
    DipModHandle mod = v.module->handle;
    if (!Found(DIPLineCue(mod, v.source_file->file_id, line, 0, cue)) &&
        !Found(DIPLineCue(mod, v.source_file->file_id, 0, 0, cue)))
        return nullptr;
    std::vector<uint8_t> sym_bytes(DIPHandleBytes(kHandleSymbol));
    auto *sym = reinterpret_cast<DipSymHandle *>(sym_bytes.data());
    if (!Found(DIPAddrSym(mod, DIPCueAddr(cue), sym))) return nullptr;
    for (auto &r : v.source_file->routines) {
        // An entry whose stored handle has another length, such as an empty one, cannot be
        // compared as a symbol and is passed over.
        if (r->symbol.size() != sym_bytes.size()) continue;
        if (DIPSymCmp(reinterpret_cast<DipSymHandle *>(r->symbol.data()), sym) == 0) return r.get();
    }
    return nullptr;
}

}  // namespace

// Turns the row into a source line, then moves the routine and the source view's first line to it.
// Other levels are left untouched.
void SampleFollowRow(SampleView &view, int row) {
    uint32_t line = 0;
    if (view.level == kShowSourceLines) {
        line = static_cast<uint32_t>(row) + 1;
    } else if (view.level == kShowInstructions && view.assembly) {
        for (int r = std::min(row, static_cast<int>(view.assembly->rows.size()) - 1); r >= 0 && line == 0; --r)
            if (view.assembly->rows[static_cast<size_t>(r)].source) line = view.assembly->rows[static_cast<size_t>(r)].line;
    } else {
        return;
    }
    // A line that leads to no routine keeps the previous one.
    if (ProfRoutine *routine = RoutineOfLine(view, line)) view.routine = routine;
    // There is no source view when the instructions were reached straight from the routines.
    if (view.source && line != 0) view.source->first_line = line;
}

// Reads the whole line again with a larger buffer until it fits with room to spare. The caller
// keeps the grown buffer, so later long lines need fewer attempts.
bool SourceLineText(TextFile *text, std::vector<char> &buffer, uint32_t line, std::string &out) {
    if (text == nullptr) return false;
    if (buffer.empty()) buffer.resize(kFirstLineBuffer);
    for (;;) {
        long n = FileTextReadLine(text, line, 0, buffer.data(), buffer.size());
        if (n < 0) return false;
        // A length equal to the buffer's cannot be told from a cut line. A line of 100 characters
        // fills the first buffer of 100, which grows to 220, and the second read returns 100 and
        // is accepted.
        if (static_cast<size_t>(n) < buffer.size()) {
            out.assign(buffer.data(), static_cast<size_t>(n));
            return true;
        }
        // The line filled the buffer: it may go on.
        buffer.resize(buffer.size() + kLineBufferStep);
    }
}

// Level 5 is brought down to 4, since the options array has no element of its own for the
// instructions.
LevelOptions &OptionsOf(SampleView &view, int level) {
    return view.options[std::min(level, static_cast<int>(kShowSourceLines))];
}

// Gathering comes before listing, because the rows are chosen and sorted from the entries as
// gathering leaves them. It is also called with gathering off, so that a setting just switched off
// takes effect.
void SampleApplyLevel(SampleView &view) {
    if (view.level <= kShowRoutines)
        GatherSmallValues(*view.file, static_cast<ProfLevel>(view.level), OptionsOf(view, view.level).gather);
    Relist(view);
}

// Only the current level is applied now. The other entry levels pick up their new options when
// zooming in or backing out applies them.
void SampleSetAllOptions(SampleView &view, const LevelOptions &options) {
    for (LevelOptions &o : view.options) o = options;
    SampleApplyLevel(view);
}

// The images level is set up first and remains the view when the main image cannot be zoomed into.
void StartSampleView(SampleView &view, SampleFile &file) {
    view.file = &file;
    view.level = kShowImages;
    SampleApplyLevel(view);
    // Searches from the last image back. The first one marked as main decides, even when it has no
    // symbols or no real modules. Testing before the decrement keeps the unsigned index from
    // wrapping when there are no images.
    for (size_t i = file.images.size(); i-- > 0;) {
        ProfImage *image = file.images[i].get();
        if (!(image->flags & kImageMain)) continue;
        if (image->dip_image != 0 && image->modules.size() > kFirstRealEntry) {
            view.image = image;
            view.level = kShowModules;
            SampleApplyLevel(view);
        }
        break;
    }
    view.current = 0;
}

int SampleRowCount(const SampleView &view) {
    switch (view.level) {
    case kShowSourceLines: return view.source ? static_cast<int>(view.source->line_count) : 0;
    case kShowInstructions: return view.assembly ? static_cast<int>(view.assembly->rows.size()) : 0;
    default: return ListedCount(view);
    }
}

// Fills `out` in the member order of SampleRow: name, count, parent, largest, highlight. A row out
// of range returns false and leaves `out` as it was.
bool SampleRowAt(SampleView &view, int row, SampleRow &out) {
    if (row < 0 || row >= SampleRowCount(view)) return false;
    SampleFile &f = *view.file;
    // The list is empty at the source lines and instructions, so `n` is 0 there and those cases
    // use `row` itself.
    size_t n = row < ListedCount(view) ? view.listed[static_cast<size_t>(row)] : 0;
    out = SampleRow{};
    switch (view.level) {
    case kShowImages: {
        const ProfImage &i = *f.images[n];
        out = {i.name, i.samples, f.total_samples, f.largest_image, (i.flags & kImageMain) != 0};
        break;
    }
    case kShowModules: {
        const ProfModule &m = *view.image->modules[n];
        out = {m.name, m.samples, view.image->samples, view.image->largest, false};
        break;
    }
    case kShowFiles: {
        const ProfFile &x = *view.module->files[n];
        out = {x.name, x.samples, view.module->samples, view.module->largest, false};
        break;
    }
    case kShowRoutines: {
        const ProfRoutine &r = *view.source_file->routines[n];
        out = {r.name, r.samples, view.source_file->samples, view.source_file->largest, false};
        break;
    }
    case kShowSourceLines: {
        uint32_t line = static_cast<uint32_t>(row) + 1;
        view.source->past_end = !SourceLineText(view.source->text, view.source->buffer, line, out.name);
        // A line without an entry has no samples and keeps the count of 0.
        for (const LineEntry &e : view.source->entries)
            if (e.line == line) {
                out.count = e.samples;
                break;
            }
        out.parent = view.source_file->samples;
        out.largest = view.source->largest;
        break;
    }
    case kShowInstructions: {
        const AssemblyRow &a = view.assembly->rows[static_cast<size_t>(row)];
        // Source rows are highlighted to stand out from the instructions and have a count of 0.
        out = {a.text, a.samples, view.module->samples, view.assembly->largest, a.source};
        break;
    }
    }
    return true;
}

// False only for an index below the current level. An entry that is not set, or the source lines'
// title at 5, gives true with an empty name and a count of 0.
bool SampleTitleEntry(const SampleView &view, int index, std::string &name, uint32_t &count) {
    if (index > view.level) return false;
    name.clear();
    count = 0;
    switch (index) {
    case 0: name = view.file->name, count = view.file->total_samples; break;
    case 1: if (view.image) name = view.image->name, count = view.image->samples; break;
    case 2: if (view.module) name = view.module->name, count = view.module->samples; break;
    case 3: if (view.source_file) name = view.source_file->name, count = view.source_file->samples; break;
    case 4: if (view.routine) name = view.routine->name, count = view.routine->samples; break;
    default: break;
    }
    return true;
}

namespace {

// One zoom step from the current level; false leaves everything as it was.
bool ZoomStep(SampleView &v, int row, bool quiet) {
    // Source lines without a source view still lead to the instructions.
    bool lineless = v.level == kShowSourceLines && !v.source;
    // A missing source view has no rows at all, so the range check would otherwise refuse every
    // row on the way to the instructions.
    if (row < 0 || (row >= SampleRowCount(v) && !lineless)) return false;
    size_t n = row < ListedCount(v) ? v.listed[static_cast<size_t>(row)] : 0;
    switch (v.level) {
    case kShowImages: {
        ProfImage *image = v.file->images[n].get();
        if (image->file_flags & kImageFileMissing) {
            if (!quiet) ProfError(kMsgImageMissing, image->name.c_str());
            return false;
        }
        if (image->dip_image == 0) {
            if (!quiet) ProfError(kMsgNoSymbols, image->name.c_str());
            return false;
        }
        // A changed image is reported but still zoomed into, unlike the two cases above. Clearing
        // the flag keeps later zooms from reporting it again.
        if (image->file_flags & kImageFileChanged) {
            if (!quiet) ProfError(kMsgImageChanged, image->name.c_str());
            image->file_flags &= static_cast<uint8_t>(~kImageFileChanged);
        }
        v.image = image;
        v.level = kShowModules;
        break;
    }
    case kShowModules: {
        ProfModule *m = v.image->modules[n].get();
        // A module with samples is entered even when it has only the reserved entries, since the
        // samples then lie in those.
        if (m->samples == 0 && m->files.size() <= kFirstRealEntry) {
            if (!quiet) ProfError(kMsgNoSymbols, m->name.c_str());
            return false;
        }
        v.module = m;
        v.level = kShowFiles;
        break;
    }
    case kShowFiles: {
        ProfFile *x = v.module->files[n].get();
        bool any = false;
        for (auto &r : x->routines) any = any || !(r->flags & kEntryEmpty);
        if (x->routines.size() <= kFirstRealEntry && !any) {
            if (!quiet) ProfError(kMsgNoRoutines, x->name.c_str());
            return false;
        }
        v.source_file = x;
        v.level = kShowRoutines;
        break;
    }
    case kShowRoutines: {
        // The routine must be set before the source view is built, which takes its first line from
        // it.
        v.routine = v.source_file->routines[n].get();
        v.source = BuildSourceView(v);
        if (v.source) {
            v.level = kShowSourceLines;
            v.current = static_cast<int>(v.source->first_line) - 1;
            return true;
        }
        // Without source, the level is moved on for a moment so that the nested step takes the
        // path for a missing source view and builds the instructions. If that fails too, the level
        // is put back.
        v.level = kShowSourceLines;
        if (!ZoomStep(v, 0, true)) {
            v.level = kShowRoutines;
            return false;
        }
        return true;
    }
    case kShowSourceLines: {
        // Rows count from 0 and lines from 1. The new view replaces the old one only once it has
        // been built.
        auto assembly = BuildAssemblyView(v, static_cast<uint32_t>(row) + 1, quiet);
        if (!assembly) return false;
        v.assembly = std::move(assembly);
        v.level = kShowInstructions;
        v.current = v.assembly->show;
        return true;
    }
    default: return false;
    }
    // Only the steps to modules, files and routines get here; the deeper ones return above with a
    // current row of their own.
    SampleApplyLevel(v);
    v.current = 0;
    return true;
}

// Judges by the new level, so the caller sets that first. The source view survives under the
// instructions and is dropped, closing its file, only above the source lines.
void DropViews(SampleView &v) {
    if (v.level < kShowInstructions) v.assembly.reset();
    if (v.level < kShowSourceLines) v.source.reset();
}

}  // namespace

// The first step may report errors; the automatic ones are quiet, and one that fails just ends the
// zoom where it stands. A module with a single file, for example, opens directly on that file's
// routines.
bool SampleZoomIn(SampleView &view, int row, bool quiet) {
    if (!ZoomStep(view, row, quiet)) return false;
    // A level of one row is passed through at once.
    while (view.level <= kShowRoutines && SampleRowCount(view) == 1 && ZoomStep(view, 0, true)) {
    }
    return true;
}

bool SampleBackTo(SampleView &view, int level) {
    if (level < 0 || level >= view.level) return false;
    // Instructions reached without a source view back out to the routines.
    if (level == kShowSourceLines && !view.source) level = kShowRoutines;
    view.level = level;
    DropViews(view);
    int current = 0;
    if (level <= kShowRoutines) {
        // The list still belongs to the level being left, so it is rebuilt before its indexes are
        // used to search this level.
        SampleApplyLevel(view);
        // The row of the entry that was current at that level.
        const void *entry = level == kShowImages    ? static_cast<const void *>(view.image)
                            : level == kShowModules ? static_cast<const void *>(view.module)
                            : level == kShowFiles   ? static_cast<const void *>(view.source_file)
                                                    : static_cast<const void *>(view.routine);
        // The entry is found by its address, since sorting or gathering may have moved its row. If
        // it is no longer listed, the first row becomes current.
        for (size_t r = 0; r < view.listed.size(); ++r) {
            size_t n = view.listed[r];
            const void *at = level == kShowImages    ? static_cast<const void *>(view.file->images[n].get())
                             : level == kShowModules ? static_cast<const void *>(view.image->modules[n].get())
                             : level == kShowFiles   ? static_cast<const void *>(view.module->files[n].get())
                                                     : static_cast<const void *>(view.source_file->routines[n].get());
            if (at == entry) current = static_cast<int>(r);
        }
    } else if (level == kShowSourceLines && view.source) {
        current = static_cast<int>(view.source->first_line) - 1;
    }
    view.current = std::max(0, current);
    return true;
}

// From the images this asks for level -1, which SampleBackTo refuses.
bool SampleBackOut(SampleView &view) { return SampleBackTo(view, view.level - 1); }

uint32_t SampleShare(uint32_t count, uint32_t of) {
    if (of == 0 || count == 0) return 0;
    // The product needs 64 bits: in 32 it would overflow from a count of 4294968. A count of 1 of
    // 3 gives 333, or 33.3 %; 1 of 5000 gives 0 and is raised to 1.
    uint32_t tenths = static_cast<uint32_t>(uint64_t(count) * 1000 / of);
    return tenths == 0 ? 1 : tenths;
}

// For a count of 30, a total of 300, a parent of 100, a largest of 60 and a graph of 200 pixels,
// the absolute bar is 6000 / 300 = 20 long and the relative one 6000 / 100 = 60. With stretch on,
// the relative bar becomes 6000 / 60 = 100.
SampleBars SampleBarLengths(const SampleRow &row, const LevelOptions &o, uint32_t total, int graph) {
    SampleBars b;
    uint64_t p = uint64_t(graph) * row.count;
    // A divisor of 0 counts as 1, and the result is cut to the graph's width before it is narrowed
    // to int.
    auto length = [&](uint32_t divisor) {
        int n = static_cast<int>(std::min<uint64_t>(p / (divisor == 0 ? 1 : divisor), static_cast<uint64_t>(graph)));
        return row.count != 0 && n < 1 ? 1 : n;
    };
    // Stretch applies to one bar: the relative one when it is on, otherwise the absolute one. With
    // both shown, the absolute bar still measures against the total.
    if (o.absolute) b.absolute = length(o.stretch && !o.relative ? row.largest : total);
    if (o.relative) b.relative = length(o.stretch ? row.largest : row.parent);
    if (b.relative != 0 && b.absolute > b.relative) b.relative = b.absolute;
    return b;
}
