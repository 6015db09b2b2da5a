// Benchmark (run by hand, not by CTest): source-level steps per second and
// break point hits per second of dravik-batch against gdb's next and
// continue on the same program and the same work, in the same run.
//   source_step_bench [STEPS [REPEATS]]   (programs from SUITE_BUILD_DIR/m32)
// Each side runs once with the work and once without it (start-up only); the
// difference is the work's time. The sides alternate in pairs; min and median
// of the rates and the load average are printed, and the place where each
// side ended is checked to be the same.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/traps/shell_output.h"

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

void Measure(const Work &w, int steps, int repeats) {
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
    std::vector<double> ours_rate, gdb_rate;
    std::string ours_place, gdb_place;
    bool same = true;
    for (int r = 0; r < repeats; ++r) {
        std::string out;
        // Pairs in alternating order, so a drift of the machine's load hits both.
        double a_full, a_empty, b_full, b_empty;
        if (r % 2 == 0) {
            a_full = ours(ours_full, &out), ours_place = LastPlace(out, false);
            b_full = gdb(gdb_full, &out), gdb_place = LastPlace(out, true);
        } else {
            b_full = gdb(gdb_full, &out), gdb_place = LastPlace(out, true);
            a_full = ours(ours_full, &out), ours_place = LastPlace(out, false);
        }
        a_empty = ours(ours_empty, &out);
        b_empty = gdb(gdb_empty, &out);
        same = same && ours_place == gdb_place && !ours_place.empty();
        ours_rate.push_back(steps / std::max(a_full - a_empty, 1e-6));
        gdb_rate.push_back(steps / std::max(b_full - b_empty, 1e-6));
    }
    std::sort(ours_rate.begin(), ours_rate.end());
    std::sort(gdb_rate.begin(), gdb_rate.end());
    double load = 0;
    if (FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0;
        std::fclose(f);
    }
    std::printf("%s: %d steps x %d: ours min %.0f median %.0f /s, gdb min %.0f median %.0f /s, ratio (median) %.2f, "
                "load %.2f, ended at %s / %s%s\n",
                w.what, steps, repeats, ours_rate.front(), ours_rate[ours_rate.size() / 2], gdb_rate.front(),
                gdb_rate[gdb_rate.size() / 2], ours_rate[ours_rate.size() / 2] / gdb_rate[gdb_rate.size() / 2], load,
                ours_place.c_str(), gdb_place.c_str(), same ? "" : "  MISMATCH");
    for (const std::string &s : {ours_full, ours_empty, gdb_full, gdb_empty}) std::remove(s.c_str());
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
    Measure({"source steps (trace/source/over vs next)", "trace/source/over\n", "next\ninfo line *$pc\n",
             "go " + start + "\n", gdb_start},
            steps, repeats);
    Measure({"break point hits (go vs continue)", "go\n", "continue\ninfo line *$pc\n",
             "break square\ngo\n", "set pagination off\nbreak *square\nrun\n"},
            steps, repeats);
    return 0;
}
