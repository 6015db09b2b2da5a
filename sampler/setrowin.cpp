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
#include "sampler/sampler_window.h"
#include "sampler/start_window.h"
#include "sampler/sampling_run.h"

namespace {

constexpr int kExitFailure = 1;
constexpr const char *kWindowOption = "-Window";

// Errors go to standard error as the last lines of the message list, and the
// sampler stops.
void ErrorLine(const std::string &line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

bool g_windowed = false;

// In the window the error stays in the Messages list for the user to read.
int Fatal(const std::string &text) {
    std::fflush(stdout);
    if (!g_windowed) SetMessageLineSink(ErrorLine);
    AddMessageLines((text + "\n").c_str());
    return kExitFailure;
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

// The whole sampler after the command line: the options, the program, the
// run and the file. Answers the exit code.
int Sample(const std::vector<std::string> &words, bool *file_finished) {
    SamplerOptions options;
    std::string message;
    switch (ParseCommandLine(words, options, message)) {
    case ParseStatus::Usage:
        ShowUsage();
        return options.program.empty() && !words.empty() && words[0] == "?" ? 0 : kExitFailure;
    case ParseStatus::Error:
        return Fatal(message);
    case ParseStatus::Run:
        break;
    }

    const char *path_env = std::getenv("PATH");
    std::string program;
    if (!FindProgram(options.program, path_env ? path_env : "/usr/local/bin:/usr/bin:/bin", program))
        return Fatal(MessageText(kMsgCantFindProgram) + options.program);
    switch (sampler_device::CheckProgram(program)) {
    case sampler_device::ProgramCheck::Ok:
        break;
    case sampler_device::ProgramCheck::Missing:
        return Fatal(MessageText(kMsgCantFindProgram) + options.program);
    case sampler_device::ProgramCheck::NotExecutable:
        return Fatal(MessageText(kMsgNotExecutable) + program);
    case sampler_device::ProgramCheck::NotX86_32:
        return Fatal(MessageText(kMsgNot32Bit) + program);
    }

    SampleWriterState writer;
    std::string file_name = SampleFileName(options.sample_file, options.program);
    try {
        WriteSampleFileStart(writer, file_name, options.rate_ms * 1000);
    } catch (const std::bad_alloc &) {
        return Fatal(MessageText(kMsgNoSampleBuffer));
    }
    if (writer.write_failed)
        return Fatal(std::string(MessageText(kMsgCantOpenSampleFile)) + ": " + file_name + ": " + writer.failure_text);

    std::vector<std::string> program_argv{options.program};
    program_argv.insert(program_argv.end(), options.arguments.begin(), options.arguments.end());
    std::string error;
    switch (SamplingRun(writer, options.rate_ms, program, program_argv, error)) {
    case RunResult::Finished:
        break;
    case RunResult::StartFailed:
        // Nothing ran, so the file would hold nothing: leave none behind.
        std::remove(file_name.c_str());
        return Fatal(MessageText(kMsgCantStartProgram) + program + ": " + error);
    case RunResult::NeverStarted:
        // As above: the program never ran its own code, so nothing was sampled.
        std::remove(file_name.c_str());
        return Fatal(MessageText(kMsgProgramNeverStarted) + error);
    case RunResult::DiskFull:
        return Fatal(MessageText(kMsgDiskFull));
    case RunResult::Truncated:
        return Fatal(MessageText(kMsgFileTruncated));
    }
    writer.shutdown = true;
    *file_finished = true;
    return 0;
}

int SampleWords(void *words, bool *file_finished) {
    return Sample(*static_cast<const std::vector<std::string> *>(words), file_finished);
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
    // -Window, first, asks for the main window (which needs a display).
    g_windowed = !words.empty() && words[0] == kWindowOption;
    if (g_windowed) words.erase(words.begin());
    if (!g_windowed && words.empty() && !AskForCommandLine(words)) return 0;
    if (g_windowed && words.empty()) {
        std::string line;
        StartChoice choice = RunStartWindow(line);
        if (choice == StartChoice::NoDisplay) {
            ShowMessageBox(MessageText(kMsgNoDisplay));
            return kExitFailure;
        }
        if (choice == StartChoice::Exit) return 0;
        words = SplitCommandLine(line);
    }
    bool file_finished = false;
    int code = g_windowed ? SamplerWindowRun(SampleWords, &words) : Sample(words, &file_finished);
    FreeMessages();
    return code;
}
