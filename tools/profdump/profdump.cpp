// profdump: the profiler's core without its windows. Loads one sample file
// with the readers and the architecture plug-in, and writes what is asked:
//   profdump [options] <file.smp>
//     -dip=<name>[,<name>...]   readers to load (default: the built-in list)
//     -dump=<file>              the report dump
//     -dif=<file>, -csv=<file>  the convert files of every image
//     -gather=<level>:<cutoff>  gather the level (0-3) with a cutoff in tenths of a percent
//     -lines                    each distinct sample address: its image, its
//                               address in the image's numbering, its count,
//                               and its file and line
//     -tree                     image, module, file and routine counts as listed
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pellor/attribution.h"
#include "hosting/dip_manager.h"
#include "hosting/mad_manager.h"
#include "pellor/executable.h"
#include "pellor/plugin_clients.h"
#include "pellor/prof_error.h"
#include "pellor/report.h"
#include "pellor/sample_reader.h"
#include "pellor/sample_release.h"
#include "dig/option_words.h"

namespace {

// Everything hangs on main, which turns the command line into an Options, starts the readers and
// the machine interface, and loads the one sample file into g_current_sample. Gathering comes
// next, ahead of the dump, the convert files and the two listings. The listings go to stdout,
// while the dump and convert files go to the paths given. The sample files are released first at
// the end, while the readers and the architecture plug-in are still loaded.
constexpr char kUsage[] =
    "usage: profdump [-dip=a,b] [-dump=F] [-dif=F] [-csv=F] [-gather=L:C] [-lines] [-tree] file.smp\n";

struct Options {
    std::string readers;  // NUL-separated, or empty for the built-in list
    std::string dump, dif, csv, sample;
    bool lines = false, tree = false;
    // -1 means no gathering was asked for; main tests for 0 or more.
    int gather_level = -1;
    int cutoff = kDefaultCutoffTenths;
};

// Matches a prefix that includes its '=' and leaves out untouched when it does not match.
// "-dif=a.txt" gives "a.txt"; "-dump=" gives an empty path, which main takes as not asked for.
bool Value(const char *arg, const char *name, std::string &out) {
    size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0) return false;
    out = arg + n;
    return true;
}

bool ParseOptions(int argc, char **argv, Options &o) {
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        std::string v;
        if (Value(a, "-dip=", v)) {
            for (char &c : v)
                if (c == ',') c = '\0';
            // The list ends with an empty name, so "a,b" becomes a NUL b NUL NUL. An empty "-dip="
            // still gives a non-empty string here, so main passes an empty list and not the null
            // that selects the built-in one.
            o.readers = v + std::string(1, '\0') + std::string(1, '\0');
        } else if (Value(a, "-dump=", o.dump) || Value(a, "-dif=", o.dif) || Value(a, "-csv=", o.csv)) {
        } else if (Value(a, "-gather=", v)) {
            // Both numbers are required: "-gather=2:15" is level 2 with a cutoff of 1.5 percent,
            // while "-gather=2" is refused.
            if (std::sscanf(v.c_str(), "%d:%d", &o.gather_level, &o.cutoff) != 2 || o.gather_level < 0 ||
                o.gather_level > 3)
                return false;
        } else if (std::strcmp(a, "-lines") == 0) {
            o.lines = true;
        } else if (std::strcmp(a, "-tree") == 0) {
            o.tree = true;
        } else if (words::StartsOption(a, std::strlen(a), nullptr, nullptr) || !o.sample.empty()) {
            // An option not matched above or a second sample file name is refused.
            return false;
        } else {
            o.sample = a;
        }
    }
    return !o.sample.empty();
}

// An address that belongs to no image is counted to the first one, so the file must hold at least
// one image.
ProfImage *ImageOfAddress(SampleFile &file, const AddressRecord &a) {
    ProfImage *image = FindImageOfAddress(file, a);
    return image ? image : file.images.front().get();
}

void PrintLines(SampleFile &file) {
    for (const SampleAggregate &a : file.aggregates) {
        ProfImage *image = ImageOfAddress(file, *a.slot);
        // MapToImageAddress takes no image, so the current one has to be set before the call.
        g_current_image = image;
        // The mapping is done on a copy because the source line is looked up with the record as
        // sampled.
        AddressRecord mapped = *a.slot;
        MapToImageAddress(mapped);
        std::string source;
        uint32_t line = 0;
        SourceLineOfAddress(*a.slot, source, line);
        std::printf("%s 0x%08" PRIx32 " %" PRIu32 " %s:%" PRIu32 "\n", image->name.c_str(), mapped.offset, a.count,
                    source.empty() ? "??" : source.c_str(), line);
    }
}

// A skipped entry hides everything below it. Images are tested by their flags alone, the lower
// levels by a zero count as well.
void PrintTree(SampleFile &file) {
    for (auto &image : file.images) {
        if (image->flags & (kImageEmpty | kImageUnlisted)) continue;
        std::printf("image %s %" PRIu32 "\n", image->name.c_str(), image->samples);
        for (auto &m : image->modules) {
            if (m->flags & (kEntryEmpty | kParentUnlisted) || m->samples == 0) continue;
            std::printf(" module %s %" PRIu32 "\n", m->name.c_str(), m->samples);
            for (auto &f : m->files) {
                if (f->flags & (kEntryEmpty | kParentUnlisted) || f->samples == 0) continue;
                std::printf("  file %s %" PRIu32 "\n", f->name.c_str(), f->samples);
                for (auto &r : f->routines)
                    if (!(r->flags & (kEntryEmpty | kRoutineUnlisted)) && r->samples != 0)
                        std::printf("   routine %s %" PRIu32 "\n", r->name.c_str(), r->samples);
            }
        }
    }
}

// The dump asked for by name; a failure is said on stderr.
bool WriteDump(const std::string &path) {
    DumpResult result = WriteReportDump(path.c_str());
    // Saved at once, since later library calls may change errno.
    int error = errno;
    switch (result) {
    case DumpResult::Written: return true;
    case DumpResult::CannotCreate:
        std::fprintf(stderr, "profdump: cannot create the dump file %s: %s\n", path.c_str(), std::strerror(error));
        return false;
    case DumpResult::WriteFailed:
        std::fprintf(stderr, "profdump: cannot write the dump file %s\n", path.c_str());
        return false;
    case DumpResult::NothingOpen: break;
    }
    std::fprintf(stderr, "profdump: no sample file to dump\n");
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-help") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    StartDebugInterfaces(o.readers.empty() ? nullptr : o.readers.c_str());
    InitMachineInterface();
    BuildDirectoryLists();
    g_sample_name = o.sample;
    if (!LoadSampleFile()) return 1;
    SampleFile &file = *g_current_sample;
    if (o.gather_level >= 0) {
        // The cutoff travels in a global, so it is set before the gathering starts.
        g_cutoff_tenths = static_cast<uint16_t>(o.cutoff);
        GatherSmallValues(file, static_cast<ProfLevel>(o.gather_level), true);
    }
    // A failed output sets the exit status to 1 but does not keep the remaining ones from being
    // written.
    int status = 0;
    if (!o.dump.empty() && !WriteDump(o.dump)) status = 1;
    if (!o.dif.empty() && !ConvertToFile(file, kConvertAllImages, ConvertFormat::Dif, o.dif)) status = 1;
    if (!o.csv.empty() && !ConvertToFile(file, kConvertAllImages, ConvertFormat::CommaDelimited, o.csv)) status = 1;
    if (o.lines) PrintLines(file);
    if (o.tree) PrintTree(file);
    ReleaseAllSampleFiles();
    DIPUnloadAll();
    MADFiniAll();
    return status;
}
