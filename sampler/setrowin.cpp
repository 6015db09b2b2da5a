// setrowin: runs a program, samples where it spends its processor time, and
// writes what it found to a sample file for the profiler.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "platform/sampler/program_image.h"
#include "sampler/messages.h"
#include "sampler/options.h"
#include "sampler/sample_file.h"
#include "sampler/sampling_run.h"

namespace {

constexpr int kExitFailure = 1;

// Errors go to standard error as the last lines of the message list, and the
// sampler stops.
void ErrorLine(const std::string &line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

[[noreturn]] void Fatal(const std::string &text) {
    std::fflush(stdout);
    SetMessageLineSink(ErrorLine);
    AddMessageLines((text + "\n").c_str());
    FreeMessages();
    std::exit(kExitFailure);
}

// Without a command line the start window asks for one.
bool AskForCommandLine(std::vector<std::string> &words) {
    std::printf("%s\nSampler Options: ", kSamplerTitle);
    std::fflush(stdout);
    std::string line;
    if (!std::getline(std::cin, line)) {
        std::printf("\n");
        return false;
    }
    words = SplitCommandLine(line);
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    // The file must still be finished when the user interrupts the program,
    // and a file-size limit must show as a short write, not end the sampler.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    if (!LoadMessages(ChooseMessageLanguage())) {
        ShowMessageBox("Error loading sampler!");
        return kExitFailure;
    }
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.empty() && !AskForCommandLine(words)) return 0;

    SamplerOptions options;
    std::string message;
    switch (ParseCommandLine(words, options, message)) {
    case ParseStatus::Usage:
        ShowUsage();
        return options.program.empty() && !words.empty() && words[0] == "?" ? 0 : kExitFailure;
    case ParseStatus::Error:
        Fatal(message);
    case ParseStatus::Run:
        break;
    }

    const char *path_env = std::getenv("PATH");
    std::string program;
    if (!FindProgram(options.program, path_env ? path_env : "/usr/local/bin:/usr/bin:/bin", program))
        Fatal(MessageText(kMsgCantFindProgram) + options.program);
    switch (sampler_device::CheckProgram(program)) {
    case sampler_device::ProgramCheck::Ok:
        break;
    case sampler_device::ProgramCheck::Missing:
        Fatal(MessageText(kMsgCantFindProgram) + options.program);
    case sampler_device::ProgramCheck::NotExecutable:
        Fatal(MessageText(kMsgNotExecutable) + program);
    case sampler_device::ProgramCheck::NotX86_32:
        Fatal(MessageText(kMsgNot32Bit) + program);
    }

    SampleWriterState writer;
    std::string file_name = SampleFileName(options.sample_file, options.program);
    try {
        WriteSampleFileStart(writer, file_name, options.rate_ms * 1000);
    } catch (const std::bad_alloc &) {
        Fatal(MessageText(kMsgNoSampleBuffer));
    }
    if (writer.write_failed)
        Fatal(std::string(MessageText(kMsgCantOpenSampleFile)) + ": " + file_name + ": " + writer.failure_text);

    std::vector<std::string> program_argv{options.program};
    program_argv.insert(program_argv.end(), options.arguments.begin(), options.arguments.end());
    std::string error;
    switch (SamplingRun(writer, options.rate_ms, program, program_argv, error)) {
    case RunResult::Finished:
        break;
    case RunResult::StartFailed:
        // Nothing ran, so the file would hold nothing: leave none behind.
        std::remove(file_name.c_str());
        Fatal(MessageText(kMsgCantStartProgram) + program + ": " + error);
    case RunResult::NeverStarted:
        // As above: the program never ran its own code, so nothing was sampled.
        std::remove(file_name.c_str());
        Fatal(MessageText(kMsgProgramNeverStarted) + error);
    case RunResult::DiskFull:
        Fatal(MessageText(kMsgDiskFull));
    case RunResult::Truncated:
        Fatal(MessageText(kMsgFileTruncated));
    }
    writer.shutdown = true;
    FreeMessages();
    return 0;
}
