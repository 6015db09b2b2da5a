// Benchmark (run by hand, not by CTest): source-level steps per second and
// break point hits per second of dravik-batch against gdb's next and
// continue on the same program and the same work, in the same run.
//   source_step_bench [STEPS [REPEATS]]   (programs from SUITE_BUILD_DIR/m32)
// Each side runs once with the work and once without it (start-up only); the
// difference is the work's time. The sides alternate in pairs (at least
// five); min and median of the ratio, each side's rate and the load average
// are printed, and the place where each side ended must be the same on
// both sides in every pair, or the measure FAILED.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/bench/paired_runs.h"
#include "tests/support/shell.h"

namespace {

const std::string kBuild = SUITE_BUILD_DIR;

std::string WriteScript(const std::string &name, const std::string &text) {
    std::string path = "/tmp/source_step_bench_" + std::to_string(getpid()) + "_" + name;
    std::ofstream(path) << text;
    return path;
}

double Timed(const std::string &command, std::string *out) {
    auto start = std::chrono::steady_clock::now();
    *out = ShellOutput(command);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The last "file:line" a side reports.
std::string LastPlace(const std::string &out, bool gdb) {
    std::string last;
    size_t at = 0;
    const std::string tag = gdb ? "Line " : "SOURCE: ";
    while ((at = out.find(tag, at)) != std::string::npos) {
        size_t end = out.find('\n', at);
        std::string line = out.substr(at, end - at);
        at = end;
        unsigned number = 0;
        if (gdb) {
            char file[512];
            if (std::sscanf(line.c_str(), "Line %u of \"%511[^\"]\"", &number, file) == 2) last = file;
        } else {
            size_t file = line.find(' ', 8), colon = line.find(':', file);
            if (file == std::string::npos || colon == std::string::npos) continue;
            last = line.substr(file + 1, colon - file - 1);
            number = static_cast<unsigned>(std::strtoul(line.c_str() + colon + 1, nullptr, 10));
        }
        last = last.substr(last.find_last_of('/') + 1) + ":" + std::to_string(number);
    }
    return last;
}

struct Work {
    const char *what;
    std::string ours, gdb;  // one step of the work
    std::string setup_ours, setup_gdb;
};

std::string Repeat(const std::string &line, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += line;
    return s;
}

bool Measure(const Work &w, int steps, int repeats) {
    std::string program = kBuild + "/m32/sample";
    std::string argument(steps + 2, 'x');  // the program loops once per character
    std::string ours_full = WriteScript("ours_full", w.setup_ours + Repeat(w.ours, steps) + "quit\n");
    std::string ours_empty = WriteScript("ours_empty", w.setup_ours + "quit\n");
    std::string gdb_full = WriteScript("gdb_full", w.setup_gdb + Repeat(w.gdb, steps));
    std::string gdb_empty = WriteScript("gdb_empty", w.setup_gdb);
    std::string batch = kBuild + "/binw/dravik-batch";
    auto ours = [&](const std::string &script, std::string *out) {
        return Timed("KELMOR='" + kBuild + "' '" + batch + "' '" + program + "' " + argument + " < " + script + " 2>&1",
                     out);
    };
    auto gdb = [&](const std::string &script, std::string *out) {
        return Timed("gdb -batch -nx -x " + script + " --args '" + program + "' " + argument + " 2>&1", out);
    };
    // Each side's time for the work, with the place it ended at; a side
    // that reports no place did not do the work.
    std::vector<std::string> ours_places, gdb_places;
    auto side = [&](auto run, const std::string &full, const std::string &empty, bool is_gdb,
                    std::vector<std::string> &places) -> double {
        std::string out;
        double with = run(full, &out);
        places.push_back(LastPlace(out, is_gdb));
        double without = run(empty, &out);
        return places.back().empty() ? -1 : std::max(with - without, 1e-6);
    };
    bench::PrintLoad("before");
    bench::PairedTimes t = bench::RunPairs(
        repeats, [&] { return side(ours, ours_full, ours_empty, false, ours_places); },
        [&] { return side(gdb, gdb_full, gdb_empty, true, gdb_places); });
    bench::PrintLoad("after");
    for (const std::string &f : {ours_full, ours_empty, gdb_full, gdb_empty}) std::remove(f.c_str());
    bool same = !ours_places.empty() && ours_places == gdb_places;
    std::string what = std::string(w.what) + ", " + std::to_string(steps) + " of them";
    if (!same) {
        std::printf("%s: FAILED, the two sides ended at different places:\n", what.c_str());
        for (size_t i = 0; i < ours_places.size() || i < gdb_places.size(); ++i)
            std::printf("  pair %zu: ours %s, gdb %s\n", i + 1, i < ours_places.size() ? ours_places[i].c_str() : "-",
                        i < gdb_places.size() ? gdb_places[i].c_str() : "-");
        return false;
    }
    std::printf("%s: both sides end at %s; ours median %.0f /s, gdb median %.0f /s\n", what.c_str(),
                ours_places[0].c_str(), steps / bench::Median(t.ours), steps / bench::Median(t.peer));
    bench::PrintPairs(what.c_str(), "dravik-batch", "gdb", t);
    return t.ok;
}

}  // namespace

int main(int argc, char **argv) {
    int steps = argc > 1 ? std::atoi(argv[1]) : 300;
    int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
    std::string gdb_start = "set pagination off\ntbreak sum_of_squares\nrun\n";
    // Both sides start on the same instruction: gdb's break after the prologue.
    std::string start = ShellOutput("gdb -batch -nx -ex 'break sum_of_squares' -ex run -ex 'p/x $pc' '" + kBuild +
                               "/m32/sample' 2>/dev/null | sed -n 's/^\\$1 = //p'");
    start = start.substr(0, start.find('\n'));
    bool ok = Measure({"source steps (trace/source/over vs next)", "trace/source/over\n", "next\ninfo line *$pc\n",
             "go " + start + "\n", gdb_start},
            steps, repeats);
    ok = Measure({"break point hits (go vs continue)", "go\n", "continue\ninfo line *$pc\n",
             "break square\ngo\n", "set pagination off\nbreak *square\nrun\n"},
            steps, repeats) && ok;
    return ok ? 0 : 1;
}
