/*
 * Writes loaded sample files as text, either as a readable dump or as rows of routine counts for
 * other programs. The dump prints a file's images, events and raw samples, and its tree of images,
 * modules, files and routines with their tick counts. A convert first gathers rows that point into
 * that tree and then writes them in the chosen format. Both read the counts as they stand, so they
 * show only what has been attributed by then. Both end in the same close step, which decides
 * whether the output was written in full.
 */
#include "pellor/report.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <vector>

#include "hosting/dip_manager.h"
#include "pellor/executable.h"
#include "pellor/prof_error.h"

namespace {

constexpr size_t kAddressTextBytes = 64;
// Room for the largest 32-bit count, 4294967295, which has ten digits.
constexpr int kCountColumnWidth = 10;

const char *TrueFalse(bool b) { return b ? "TRUE" : "FALSE"; }

// Returns a separate string for each address, so that two results can stand in one fprintf call;
// with a shared buffer both would show the same text.
std::string AddressText(const AddressRecord &a) {
    char text[kAddressTextBytes];
    HexAddressText(a, text, sizeof text);
    return text;
}

std::string AddressText(const TargetAddress &t) { return AddressText(AddrFromTarget(t)); }

void DumpImages(std::FILE *out, SampleFile &file) {
    std::fprintf(out, "\n  Images\n");
    // The list starts with the unknown and gathered entries that OpenSampleFile puts in, so they
    // are printed like loaded images.
    for (auto &image : file.images) {
        std::fprintf(out, "    name = \"%s\"\n", image->name.c_str());
        std::fprintf(out, "    main load = %s\n", TrueFalse(image->flags & kImageMain));
        std::fprintf(out, "    time stamp = %" PRIx32 "\n", image->time_stamp);
        std::fprintf(out, "    overlay table = %s\n", AddressText(image->load).c_str());
        if (!image->overlays.empty()) {
            std::fprintf(out, "\n    Overlay table\n");
            int n = 1;
            for (const OverlayEntry &e : image->overlays) {
                std::fprintf(out, "      section #%d\n", n++);
                std::fprintf(out, "        file containing overlay = '%s'\n", e.file_name.c_str());
                std::fprintf(out, "        separate overlay = %s\n", TrueFalse(e.flags & kOverlaySeparateFile));
                std::fprintf(out, "        disk address %.8" PRIx32 "\n", e.disk_address);
                std::fprintf(out, "        overlay segment = %.4x, mapped value = %.4x\n", e.file_segment, e.running_segment);
            }
        }
        std::fprintf(out, "\n");
        if (!image->maps.empty()) {
            std::fprintf(out, "    Address mappings\n");
            for (const AddressMapEntry &m : image->maps)
                std::fprintf(out, "      %s -> %s (length 0x%8.8" PRIx32 ")\n", AddressText(m.mapped).c_str(),
                             AddressText(m.real).c_str(), m.length);
        }
        std::fprintf(out, "\n");
    }
}

void DumpEvents(std::FILE *out, SampleFile &file) {
    if (!file.overlay_loads.empty()) {
        std::fprintf(out, "  Overlay loads\n");
        for (const OverlayLoad &o : file.overlay_loads) {
            // SectionOfAddress works on a local copy, and both the section number and the address
            // are taken from that copy afterwards; the stored record keeps its form.
            AddressRecord requester = AddrFromTarget(o.requester);
            SectionOfAddress(requester);
            std::fprintf(out, "    tick = %" PRIu32 "\n    section to load = %d\n    requesting section = %d\n", o.tick,
                         o.section, AddrSectionNumber(requester));
            std::fprintf(out, "    requesting address = %s\n    overlay return = %s\n\n", AddressText(requester).c_str(),
                         TrueFalse(o.flags & kOverlayReturn));
        }
    }
    if (!file.remaps.empty()) {
        std::fprintf(out, "  Remaps\n");
        for (const SectionRemap &r : file.remaps)
            std::fprintf(out, "    tick = %" PRIu32 "\n    section = %d\n      -> segment = %.4x\n\n", r.tick, r.section,
                         r.segment);
    }
    if (!file.marks.empty()) {
        std::fprintf(out, "  Marks\n");
        for (const SampleMark &m : file.marks) {
            AddressRecord where = AddrFromTarget(m.where);
            SectionOfAddress(where);
            std::fprintf(out, "    tick = %" PRIu32 "\n    thread = %u\n    section = %d\n", m.tick, m.thread,
                         AddrSectionNumber(where));
            std::fprintf(out, "    address = %s\n    name = <%s>\n\n", AddressText(where).c_str(), m.name.c_str());
        }
    }
}

void DumpSamples(std::FILE *out, SampleFile &file) {
    std::fprintf(out, "  Sample Addresses\n    # of samples = %" PRIu32 "\n", file.total_samples);
    for (auto &t : file.threads) {
        std::fprintf(out, "\n    Thread = %u, start tick = %" PRIu32 ", end tick = %" PRIu32 "\n", t->thread, t->start,
                     t->end);
        for (uint32_t i = 0; i < t->end - t->start; ++i) {
            if (i % 4 == 0) std::fprintf(out, "\n%.10" PRIu32 " ", i);
            const AddressRecord &a = SampleSlot(*t, t->start + i);
            std::fprintf(out, " [%d]%s", AddrSectionNumber(a), AddressText(a).c_str());
        }
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "\n  Sample Aggregates\n\n");
    for (const SampleAggregate &a : file.aggregates)
        std::fprintf(out, "[%d]%s  %8" PRIu32 "\n", AddrSectionNumber(*a.slot), AddressText(*a.slot).c_str(), a.count);
}

// The start of a routine's symbol when it lies in program memory.
bool RoutineAddress(ProfRoutine &r, AddressRecord &at) {
    if (r.symbol.empty()) return false;
    LocationList where;
    // Fails on an error status, an empty list or a first piece marked as debugger memory, and then
    // leaves the output address unset. Further pieces are ignored.
    if (DIPSymLocation(reinterpret_cast<DipSymHandle *>(r.symbol.data()), nullptr, &where) != 0 || where.count == 0 ||
        (where.piece[0].kind_offset & kLocationDebuggerMemory))
        return false;
    at = where.piece[0].address;
    return true;
}

// ---- convert rows

struct ConvertRow {
    // The names are borrowed from the tree, so rows must not outlive the sample file or a change
    // to its entries.
    const std::string *image, *module, *file, *routine;
    uint32_t count;
};

// A routine with samples is a row whatever its flags. Without samples, a real routine still gives
// a row with count 0, while the unknown and gathered entries are left out.
bool IsRow(const ProfRoutine &r) { return r.samples != 0 || (r.flags & (kEntryUnknown | kEntryGathered)) == 0; }

void RowsOfModule(const ProfImage &image, const ProfModule &module, std::vector<ConvertRow> &rows) {
    for (auto &f : module.files)
        for (auto &r : f->routines)
            if (IsRow(*r)) rows.push_back({&image.name, &module.name, &f->name, &r->name, r->samples});
}

void RowsOfImage(const ProfImage &image, std::vector<ConvertRow> &rows) {
    for (auto &m : image.modules) RowsOfModule(image, *m, rows);
}

std::vector<ConvertRow> RowsOfScope(SampleFile &file, ConvertScope scope) {
    std::vector<ConvertRow> rows;
    // With no image shown, the first one stands in; front() needs a non-empty list, which
    // OpenSampleFile provides by adding two entries. The all-images scope does not use this
    // choice.
    ProfImage *image = file.shown_image ? file.shown_image : file.images.front().get();
    if (scope == kConvertAllImages) {
        for (auto &i : file.images) RowsOfImage(*i, rows);
    } else if (scope == kConvertImage) {
        RowsOfImage(*image, rows);
    } else {
        // Any other scope value is treated as the module scope. The shown module wins, then the
        // image's first; an image without modules gives no rows.
        const ProfModule *module = file.shown_module;
        if (module == nullptr && !image->modules.empty()) module = image->modules.front().get();
        if (module != nullptr) RowsOfModule(*image, *module, rows);
    }
    return rows;
}

void WriteDif(std::FILE *out, const std::vector<ConvertRow> &rows) {
    // The column widths go out ahead of the data, so a first pass over the rows finds the longest
    // name of each column; without rows they stay 0.
    size_t widest[4] = {};
    for (const ConvertRow &r : rows) {
        widest[0] = std::max(widest[0], r.image->size());
        widest[1] = std::max(widest[1], r.module->size());
        widest[2] = std::max(widest[2], r.file->size());
        widest[3] = std::max(widest[3], r.routine->size());
    }
    std::fprintf(out, "TABLE\n0,1\n\"Pellor\"\n");
    std::fprintf(out, "VECTORS\n0,5\n\"\"\n");
    std::fprintf(out, "TUPLES\n0,%d\n\"\"\n", static_cast<int>(rows.size()));
    const char *labels[4] = {"Image", "Module", "File", "Routine"};
    // The file's columns count from 1 while the arrays count from 0, so label c belongs to column
    // c + 1; the count takes column 5 with a fixed width.
    for (int c = 0; c < 4; ++c)
        std::fprintf(out, "LABEL\n%d,0\n\"%s\"\nSIZE\n%d,%d\n\"\"\n", c + 1, labels[c], c + 1, static_cast<int>(widest[c]));
    std::fprintf(out, "LABEL\n5,0\n\"Count\"\nSIZE\n5,%d\n\"\"\n", kCountColumnWidth);
    std::fprintf(out, "DATA\n0,0\n\"\"\n");
    // Each row opens with a BOT marker, then gives four text cells (type 1) and one numeric cell
    // (type 0, with the value behind the comma). A count of 42 becomes 0,42 followed by V.
    for (const ConvertRow &r : rows) {
        std::fprintf(out, "-1,0\nBOT\n");
        for (const std::string *name : {r.image, r.module, r.file, r.routine}) std::fprintf(out, "1,0\n\"%s\"\n", name->c_str());
        std::fprintf(out, "0,%" PRIu32 "\nV\n", r.count);
    }
    std::fprintf(out, "-1,0\nEOD\n");
}

void WriteCommaDelimited(std::FILE *out, const std::vector<ConvertRow> &rows) {
    for (const ConvertRow &r : rows)
        std::fprintf(out, "\"%s\",\"%s\",\"%s\",\"%s\",\"%" PRIu32 "\"\n", r.image->c_str(), r.module->c_str(),
                     r.file->c_str(), r.routine->c_str(), r.count);
}

}  // namespace

void DumpFileSection(std::FILE *out, SampleFile &file) {
    std::fprintf(out, "\nSample File \"%s\"\n\n", file.name.c_str());
    std::fprintf(out, "  total samples = %" PRIu32 "\n", file.total_samples);
    std::fprintf(out, "  timer rate    = %" PRIu32 "\n", file.period_us);
    if (!file.images.empty()) DumpImages(out, file);
    DumpEvents(out, file);
    DumpSamples(out, file);
}

void DumpAttributionTree(std::FILE *out, SampleFile &file) {
    // Sums the samples of the routines printed, and only those. With 500 samples in the file and
    // 480 on routines, the last line reports 20 left over.
    uint32_t printed = 0;
    for (auto &image : file.images) {
        std::fprintf(out, "image '%s'\n", image->name.c_str());
        if (image->dip_image != 0) std::fprintf(out, "  is using the '%s' DIP\n", DIPModReaderName(image->dip_image));
        else std::fprintf(out, "  has no dip information\n");
        if (image->samples != 0) std::fprintf(out, "  tick count = %" PRIu32 "\n", image->samples);
        for (auto &module : image->modules) {
            // A module is dropped only when it has neither a handle nor samples, so samples
            // charged to the unknown module stay visible. Files and routines are filtered in the
            // same way below.
            if (module->handle == 0 && module->samples == 0) continue;
            const char *language = module->handle != 0 ? DIPModSrcLang(module->handle) : "";
            std::fprintf(out, "  module name '%s'   (%s language)\n", module->name.c_str(), language ? language : "");
            if (module->samples != 0) std::fprintf(out, "    tick count = %" PRIu32 "\n", module->samples);
            for (auto &f : module->files) {
                if (f->file_id == 0 && f->samples == 0) continue;
                std::fprintf(out, "    source file '%s'\n      tick count = %" PRIu32 "\n", f->name.c_str(), f->samples);
                for (auto &r : f->routines) {
                    if (r->symbol.empty() && r->samples == 0) continue;
                    std::fprintf(out, "      symbol '%s'\n", r->name.c_str());
                    AddressRecord at;
                    if (RoutineAddress(*r, at))
                        std::fprintf(out, "          address = [%d]%s\n", AddrSectionNumber(at), AddressText(at).c_str());
                    if (r->samples != 0) {
                        std::fprintf(out, "          tick count = %" PRIu32 "\n", r->samples);
                        printed += r->samples;
                    }
                }
            }
        }
    }
    std::fprintf(out, "\nticks left over = %" PRIu32 "\n", file.total_samples - printed);
}

namespace {

// Closes a text output; false when anything written to it was lost. A
// plain file that was not written in full goes, so it cannot pass for a
// complete one; a device or anything else stays as it was.
bool CloseOutput(std::FILE *out, const std::string &path) {
    // The flush pushes buffered text out so that a full disk shows up here; ferror brings in
    // failures of earlier writes.
    bool written = std::fflush(out) == 0 && !std::ferror(out);
    // fclose stands before the && so that the stream is closed even when written is already false.
    written = std::fclose(out) == 0 && written;
    if (written) return true;
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) std::filesystem::remove(path, error);
    return false;
}

}  // namespace

DumpResult WriteReportDump(const char *path) {
    // Checked before fopen, whose "w" mode would empty an existing dump.
    if (g_sample_ring == nullptr) return DumpResult::NothingOpen;
    std::FILE *out = std::fopen(path, "w");
    if (out == nullptr) return DumpResult::CannotCreate;
    for (SampleFile *f = g_sample_ring; f != nullptr; f = f->next) {
        for (SampleFile *g = g_sample_ring; g != nullptr; g = g->next) DumpFileSection(out, *g);
        std::fprintf(out, "\f\n");
        DumpAttributionTree(out, *f);
    }
    return CloseOutput(out, path) ? DumpResult::Written : DumpResult::WriteFailed;
}

bool ConvertToFile(SampleFile &file, ConvertScope scope, ConvertFormat format, const std::string &path) {
    // Opening with "w" empties an existing file at once, so its earlier contents are gone even
    // when a later write fails.
    std::FILE *out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        ProfError(kMsgCannotOpenConvert, path.c_str());
        return false;
    }
    std::vector<ConvertRow> rows = RowsOfScope(file, scope);
    if (format == ConvertFormat::Dif) WriteDif(out, rows);
    else WriteCommaDelimited(out, rows);
    if (CloseOutput(out, path)) return true;
    ProfError(kMsgConvertWriteFailed, path.c_str());
    return false;
}
