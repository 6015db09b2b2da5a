// setrowin on real 32-bit programs: the files it writes, checked record by
// record, with nm as the oracle for where the samples and marks fall.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "sampler/sample_check.h"

namespace {

namespace fs = std::filesystem;

std::string Build() {
    const char *k = std::getenv("KELMOR");
    return k ? k : ".";
}
std::string Setrowin() { return Build() + "/binw/setrowin"; }
std::string M32(const char *name) { return Build() + "/m32/" + name; }

struct RunOutput {
    int status = -1;
    std::string out, err;
};

// Runs a shell command line, collecting standard output and error.
RunOutput Shell(const std::string &command) {
    fs::path dir = fs::temp_directory_path();
    std::string out = (dir / ("smp_out" + std::to_string(getpid()))).string();
    std::string err = out + ".err";
    RunOutput r;
    int s = std::system((command + " >" + out + " 2>" + err + " </dev/null").c_str());
    r.status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    std::ifstream o(out), e(err);
    std::stringstream so, se;
    so << o.rdbuf(), se << e.rdbuf();
    r.out = so.str(), r.err = se.str();
    fs::remove(out), fs::remove(err);
    return r;
}

std::string TempSmp(const char *stem) {
    return (fs::temp_directory_path() / (std::string(stem) + std::to_string(getpid()) + ".smp")).string();
}

struct Symbol {
    uint32_t start, size;
};

// Function and label addresses as nm -S gives them (link-time addresses).
std::map<std::string, Symbol> NmSymbols(const std::string &file) {
    std::map<std::string, Symbol> syms;
    RunOutput r = Shell("nm -S " + file);
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        std::string a, b, c, d;
        f >> a >> b >> c;
        if (f >> d) syms[d] = {static_cast<uint32_t>(std::stoul(a, nullptr, 16)), static_cast<uint32_t>(std::stoul(b, nullptr, 16))};
        else if (!c.empty()) syms[c] = {static_cast<uint32_t>(std::stoul(a, nullptr, 16)), 0};
    }
    return syms;
}

const CheckedModule *ModuleNamed(const SampleFileCheck &c, const std::string &suffix) {
    for (const CheckedModule &m : c.modules)
        if (m.path.size() >= suffix.size() && m.path.compare(m.path.size() - suffix.size(), suffix.size(), suffix) == 0)
            return &m;
    return nullptr;
}

// The link-time address of a real address through a module's maps: the entry
// with the highest real offset not above it, as the profiler maps it.
bool LinkAddress(const CheckedModule &m, uint32_t real, uint32_t &link) {
    const CheckedMap *best = nullptr;
    for (const CheckedMap &e : m.maps)
        if (e.real_offset <= real && real - e.real_offset < 0xffff && (!best || e.real_offset > best->real_offset))
            best = &e;
    if (!best) return false;
    link = real - best->real_offset + best->mapped_offset;
    return true;
}

SampleFileCheck CheckFile(const std::string &name, bool complete = true) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(name, bytes)) << name;
    return CheckSampleFile(bytes, complete);
}

TEST(SamplerRun, TwoFunctionsAtThreeToOne) {
    std::string smp = TempSmp("smp_spin");
    RunOutput r = Shell(Setrowin() + " -r=1 -f=" + smp + " " + M32("smp_spin") + " 8");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Timer rate set to 1 ms\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Execution finished, total time="), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(asked for 1 ms)"), std::string::npos) << r.out;
    size_t cpu_at = r.out.find("cpu_ms=");
    ASSERT_NE(cpu_at, std::string::npos) << r.out;
    long cpu_ms = std::stol(r.out.substr(cpu_at + 7));

    SampleFileCheck c = CheckFile(smp);
    ASSERT_TRUE(c.problems.empty()) << c.problems[0];
    EXPECT_EQ(c.period_us, 1000u);
    EXPECT_EQ(c.architecture, 1u);
    EXPECT_EQ(c.final_tick, c.samples.size());
    EXPECT_NEAR(static_cast<double>(c.samples.size()), static_cast<double>(cpu_ms), cpu_ms * 0.15 + 10) << r.out;

    // The loader and the vdso come before the program; every module's maps follow it.
    const CheckedModule *program = ModuleNamed(c, "/smp_spin");
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->kind, 6);
    ASSERT_GE(c.modules.size(), 2u);
    EXPECT_EQ(c.modules[0].kind, 4);
    EXPECT_LT(program->first_record, c.first_sample_record);
    for (const CheckedModule &m : c.modules) EXPECT_FALSE(m.maps.empty()) << m.path;

    std::map<std::string, Symbol> syms = NmSymbols(M32("smp_spin"));
    uint64_t in_a = 0, in_b = 0;
    for (const CheckedSample &s : c.samples) {
        EXPECT_EQ(s.segment, 0x23);
        uint32_t link = 0;
        if (!LinkAddress(*program, s.offset, link)) continue;
        auto in = [&](const char *f) { return link >= syms[f].start && link < syms[f].start + syms[f].size; };
        in_a += in("loop_a"), in_b += in("loop_b");
    }
    ASSERT_GT(in_b, 20u);
    EXPECT_GT(in_a + in_b, c.samples.size() * 8 / 10);
    EXPECT_NEAR(static_cast<double>(in_a) / static_cast<double>(in_b), 3.0, 0.5) << in_a << " / " << in_b;
    fs::remove(smp);
}

TEST(SamplerRun, FileSizeLimitEndsOnAWholeRecord) {
    std::string smp = TempSmp("smp_limit");
    RunOutput r = Shell("bash -c 'ulimit -f 4; exec " + Setrowin() + " -r=1 -f=" + smp + " " + M32("smp_spin") + " 8'");
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("Error: Out of disk space. Sample file truncated"), std::string::npos) << r.err;
    SampleFileCheck c = CheckFile(smp);
    EXPECT_TRUE(c.problems.empty()) << c.problems[0];
    EXPECT_TRUE(c.walk_ends_on_record);
    EXPECT_LE(fs::file_size(smp), 4096u);
    EXPECT_TRUE(c.samples.empty());
    fs::remove(smp);
}

// Each library is recorded when it is loaded, before the samples, with maps
// that place its samples on its symbols; a second library loaded where the
// first was unloaded is recorded too.
TEST(SamplerRun, LibrariesLoadedLaterAreRecordedBeforeTheirSamples) {
    std::string smp = TempSmp("smp_dlopen");
    std::string lib = M32("libsmp_spin.so"), lib2 = M32("libsmp_spin2.so");
    RunOutput r = Shell(Setrowin() + " -r=1 -f=" + smp + " " + M32("smp_dlopen_main") + " " + lib + " " + lib2);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    SampleFileCheck c = CheckFile(smp);
    ASSERT_TRUE(c.problems.empty()) << c.problems[0];
    size_t first_block = c.first_sample_record;
    for (const std::string &path : {lib, lib2}) {
        SCOPED_TRACE(path);
        const CheckedModule *m = ModuleNamed(c, path.substr(path.rfind('/')));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->kind, 4);
        ASSERT_FALSE(m->maps.empty());
        EXPECT_GT(m->first_record, ModuleNamed(c, "/smp_dlopen_main")->first_record);
        std::map<std::string, Symbol> syms = NmSymbols(path);
        uint64_t in_lib = 0;
        for (const CheckedSample &s : c.samples) {
            uint32_t link = 0;
            if (!LinkAddress(*m, s.offset, link)) continue;
            if (link >= syms["lib_spin"].start && link < syms["lib_spin"].start + syms["lib_spin"].size) ++in_lib;
        }
        EXPECT_GT(in_lib, 50u);
    }
    EXPECT_LT(ModuleNamed(c, "/libsmp_spin.so")->first_record, first_block);
    fs::remove(smp);
}

TEST(SamplerRun, MarksComeFromTheProgramsBreakInstructions) {
    std::string smp = TempSmp("smp_marks");
    RunOutput r = Shell(Setrowin() + " -f=" + smp + " " + M32("smp_marks"));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("usr1 handled"), std::string::npos) << r.out;  // its own signal reached it
    SampleFileCheck c = CheckFile(smp);
    ASSERT_TRUE(c.problems.empty()) << c.problems[0];
    ASSERT_EQ(c.marks.size(), 2u);  // the call-graph break (EDX = 0) is no mark
    EXPECT_EQ(c.marks[0].name, "first mark");
    EXPECT_EQ(c.marks[1].name, std::string(256, 'x'));
    const CheckedModule *program = ModuleNamed(c, "/smp_marks");
    ASSERT_NE(program, nullptr);
    std::map<std::string, Symbol> syms = NmSymbols(M32("smp_marks"));
    uint32_t link = 0;
    ASSERT_TRUE(LinkAddress(*program, c.marks[0].offset, link));
    EXPECT_EQ(link, syms["mark_first"].start);
    ASSERT_TRUE(LinkAddress(*program, c.marks[1].offset, link));
    EXPECT_EQ(link, syms["mark_long"].start);
    fs::remove(smp);
}

// The program's end by a fault, a mark from another thread, an interrupt from
// the keyboard (SIGINT to the whole group) and a SIGTERM to the sampler all
// leave a finished file.
// How long a sampled program runs before it is interrupted: long enough for
// a hundred samples at 1 ms even when a loaded machine (or a sanitizer build
// of the sampler) is slow to start it.
constexpr const char *kSettle = "1.5";

TEST(SamplerRun, EveryEndOfTheProgramFinishesTheFile) {
    std::string smp = TempSmp("smp_ends");
    RunOutput crash = Shell(Setrowin() + " -r=1 -f=" + smp + " " + M32("smp_crash"));
    EXPECT_EQ(crash.status, 0) << crash.out << crash.err;
    EXPECT_NE(crash.out.find("Execution finished, total time="), std::string::npos) << crash.out;
    EXPECT_NE(crash.out.find("The program was ended by signal 11 (Segmentation fault)\n"), std::string::npos) << crash.out;
    SampleFileCheck c = CheckFile(smp);
    EXPECT_TRUE(c.problems.empty()) << c.problems[0];
    EXPECT_FALSE(c.samples.empty());

    RunOutput threads = Shell(Setrowin() + " -r=1 -f=" + smp + " " + M32("smp_threads"));
    EXPECT_EQ(threads.status, 0) << threads.out << threads.err;
    EXPECT_NE(threads.out.find("The program exited with status 0\n"), std::string::npos) << threads.out;
    EXPECT_NE(threads.out.find("joined"), std::string::npos);
    c = CheckFile(smp);
    EXPECT_TRUE(c.problems.empty()) << c.problems[0];
    ASSERT_EQ(c.marks.size(), 1u);
    EXPECT_EQ(c.marks[0].name, "from the thread");
    EXPECT_EQ(c.marks[0].thread, 2);
    EXPECT_GT(c.samples.size(), 20u);  // the working thread is sampled, not only the waiting one
    // Each block carries the thread that earned it, the ticks in one sequence.
    size_t worker = 0;
    for (const CheckedSample &s : c.samples) worker += s.thread == 2;
    EXPECT_GT(worker, c.samples.size() / 2);

    RunOutput interrupted = Shell("bash -c 'set -m; " + Setrowin() + " -r=1 -f=" + smp + " " + M32("smp_spin") +
                                  " 100 & p=$!; sleep " + kSettle + "; kill -INT -$p; wait $p'");
    EXPECT_EQ(interrupted.status, 0) << interrupted.out << interrupted.err;
    EXPECT_NE(interrupted.out.find("Execution finished"), std::string::npos);
    c = CheckFile(smp);
    EXPECT_TRUE(c.problems.empty()) << c.problems[0];
    EXPECT_GT(c.samples.size(), 100u);
    EXPECT_LT(c.samples.size(), 5000u);

    // SIGTERM to the sampler alone ends the program, and the file is finished.
    RunOutput terminated = Shell("bash -c '" + Setrowin() + " -r=1 -f=" + smp + " " + M32("smp_spin") +
                                 " 100 & p=$!; sleep " + kSettle + "; kill -TERM $p; wait $p'");
    EXPECT_EQ(terminated.status, 0) << terminated.out << terminated.err;
    c = CheckFile(smp);
    EXPECT_TRUE(c.problems.empty()) << c.problems[0];
    EXPECT_GT(c.samples.size(), 100u);
    fs::remove(smp);
}

// A program that ignores SIGTERM does not hold the sampler: after a few
// seconds' grace it is killed, and the file is finished all the same.
TEST(SamplerRun, ProgramThatIgnoresSigtermIsKilledAndTheFileFinished) {
    std::string smp = TempSmp("smp_stubborn");
    auto start = std::chrono::steady_clock::now();
    RunOutput r = Shell("bash -c '" + Setrowin() + " -r=1 -f=" + smp + " " + M32("stubborn") + " & p=$!; sleep " +
                        kSettle + "; kill -TERM $p; wait $p'");
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("The program was ended by signal 9 (Killed)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Execution finished"), std::string::npos) << r.out;
    EXPECT_LT(seconds, 10.0);
    SampleFileCheck c = CheckFile(smp);
    EXPECT_TRUE(c.problems.empty()) << c.problems[0];
    EXPECT_GT(c.samples.size(), 100u);
    fs::remove(smp);
}

// A thread that stops for something else just as its sample falls due (here
// the main thread creating the next thread) owes that sample at that stop:
// no later stop of its own comes, and waiting for one froze the sampling for
// the rest of the run.
TEST(SamplerRun, SamplingGoesOnWhileThreadsComeAndGo) {
    std::string smp = TempSmp("smp_clones");
    RunOutput r = Shell(Setrowin() + " -r=1 -f=" + smp + " " + M32("smp_clone_loop"));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("joined"), std::string::npos);
    long samples = 0, seconds = 0;
    int thousandths = 0;
    size_t at = r.out.find("Rate achieved: ");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, "Rate achieved: %ld samples in %ld.%d", &samples, &seconds, &thousandths), 3);
    SampleFileCheck c = CheckFile(smp);
    EXPECT_TRUE(c.problems.empty()) << c.problems[0];
    EXPECT_EQ(c.samples.size(), static_cast<size_t>(samples));
    // About one sample in 2.5 ms of processor time is taken here (the threads
    // are too short to earn each of theirs); a frozen run falls far below.
    long cpu_ms = seconds * 1000 + thousandths;
    EXPECT_GE(samples * 6, cpu_ms) << r.out;
    fs::remove(smp);
}

// A program that the sampled program starts in its place is recorded as a
// module, and its samples are placed by its maps.
TEST(SamplerRun, AProgramStartedInItsPlaceIsAModule) {
    std::string smp = TempSmp("smp_exec");
    RunOutput r = Shell(Setrowin() + " -r=1 -f=" + smp + " " + M32("smp_exec_main") + " " + M32("smp_spin") + " 2");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    SampleFileCheck c = CheckFile(smp);
    ASSERT_TRUE(c.problems.empty()) << c.problems[0];
    const CheckedModule *first = ModuleNamed(c, "/smp_exec_main");
    const CheckedModule *second = ModuleNamed(c, "/smp_spin");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->kind, 6);
    EXPECT_EQ(second->kind, 4);
    std::map<std::string, Symbol> syms = NmSymbols(M32("smp_spin"));
    uint64_t in_loops = 0;
    for (const CheckedSample &s : c.samples) {
        uint32_t link = 0;
        if (!LinkAddress(*second, s.offset, link)) continue;
        for (const char *f : {"loop_a", "loop_b"})
            in_loops += link >= syms[f].start && link < syms[f].start + syms[f].size;
    }
    EXPECT_GT(in_loops, c.samples.size() * 8 / 10);
    fs::remove(smp);
}

// A program that ends inside its dynamic loader never ran: the sampler says
// how it ended, fails, and leaves no sample file.
TEST(SamplerRun, AProgramEndingBeforeItsEntryIsAFailureNamedAsSuch) {
    const struct {
        const char *program, *how;
    } cases[] = {
        {"early_gone", "exit status 127"},  // its library is missing
        {"early_segv", "signal 11 (Segmentation fault)"},
        {"early_exit", "exit status 5"},
    };
    for (const auto &c : cases) {
        std::string smp = TempSmp(c.program);
        RunOutput r = Shell("LANG=C " + Setrowin() + " -f=" + smp + " " + M32(c.program));
        EXPECT_EQ(r.status, 1) << c.program << ": " << r.out << r.err;
        EXPECT_NE(r.err.find(std::string("The program ended before reaching its entry point: ") + c.how + "\n"),
                  std::string::npos)
            << c.program << ": " << r.err;
        EXPECT_EQ(r.out.find("Execution finished"), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(smp)) << c.program;
    }
}

// The sample file is written, sought and cut: a FIFO or a device is refused
// at once instead of blocking the open.
TEST(SamplerRun, ASampleFileThatIsNotARegularFileIsRefusedAtOnce) {
    fs::path dir = fs::temp_directory_path() / ("smp_fifo" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string fifo = (dir / "out.smp").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    RunOutput alone = Shell("LANG=C timeout -s KILL 10 " + Setrowin() + " -f=" + fifo + " " + M32("smp_spin"));
    EXPECT_EQ(alone.status, 1) << alone.err;
    EXPECT_NE(alone.err.find("Can't open sample file: " + fifo), std::string::npos) << alone.err;
    int reader = open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // a FIFO that someone reads
    ASSERT_GE(reader, 0);
    RunOutput read = Shell("LANG=C timeout -s KILL 10 " + Setrowin() + " -f=" + fifo + " " + M32("smp_spin"));
    EXPECT_EQ(read.status, 1) << read.err;
    EXPECT_EQ(read.err, "Can't open sample file: " + fifo + ": not a regular file\n");
    close(reader);
    fs::remove_all(dir);
}

TEST(SamplerRun, BadInputIsReportedBeforeAnythingRuns) {
    fs::path dir = fs::temp_directory_path() / ("smp_bad" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string plain = (dir / "plain").string();
    std::ofstream(plain) << "not a program\n";
    const struct {
        std::string args, message;
    } cases[] = {
        {(dir / "missing").string(), "Can't find program: " + (dir / "missing").string()},
        {"no-such-program-anywhere", "Can't find program: no-such-program-anywhere"},
        {plain, "Can't execute program: " + plain},
        {"/bin/true", "Only 32-bit x86 programs can be sampled: /bin/true"},
        {"-f=" + (dir / "none" / "x.smp").string() + " " + M32("smp_spin"),
         "Can't open sample file: " + (dir / "none" / "x.smp").string() + ": No such file or directory"},
        {"-r=0 x", "number is outside of its allowable range"},
    };
    for (const auto &c : cases) {
        RunOutput r = Shell("LANG=C " + Setrowin() + " " + c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.err, c.message + "\n") << c.args;
        EXPECT_EQ(r.out.find("Timer rate"), std::string::npos) << c.args;
    }
    // A file that looks like a 32-bit program but cannot be run: the run
    // ends at once with the system's reason, and leaves no sample file.
    std::string fake = (dir / "fake").string();
    {
        std::ofstream f(fake, std::ios::binary);
        const unsigned char head[20] = {0x7f, 'E', 'L', 'F', 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 3, 0};
        f.write(reinterpret_cast<const char *>(head), sizeof head);
    }
    chmod(fake.c_str(), 0755);
    std::string fake_smp = (dir / "fake.smp").string();
    RunOutput failed = Shell("LANG=C " + Setrowin() + " " + fake);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "Could not start the program: " + fake + ": Exec format error\n");
    EXPECT_FALSE(fs::exists(fake_smp));

    RunOutput usage = Shell(Setrowin() + " -c");
    EXPECT_EQ(usage.status, 1);
    EXPECT_NE(usage.out.find("Usage: setrow [options] program [program arguments]"), std::string::npos);
    RunOutput ja = Shell("QLANG=japanese " + Setrowin() + " " + (dir / "missing").string());
    EXPECT_EQ(ja.err, "プログラムが見つかりません: " + (dir / "missing").string() + "\n");
    fs::remove_all(dir);
}

}  // namespace
