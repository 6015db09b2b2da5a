// The layer check against a copy of the tree's sources with its real rules:
// the copy passes as the tree does, and each planted break of a rule fails
// with a line that names the file and the rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "tests/support/shell.h"

namespace fs = std::filesystem;

namespace {

// The real tree is only read through this path; every plant goes into the copy.
const fs::path kSource = SUITE_SOURCE_DIR;

// All tests share one copy, built once for the suite, so a test must leave it as it found it. The
// Planted objects do that when they go out of scope.
class LayerCheck : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test runs going on at the same time out of each other's copy. A
        // leftover folder of the same name is cleared first, since the plain copy_file below fails
        // on a file that already exists.
        copy_ = new fs::path(fs::temp_directory_path() / ("layercheck_" + std::to_string(getpid())));
        fs::remove_all(*copy_);
        // The sources only: what the check reads, not the fixtures beside them.
        for (const auto &top : fs::directory_iterator(kSource)) {
            if (!top.is_directory() || !fs::exists(top.path() / "CMakeLists.txt")) continue;
            for (const auto &e : fs::recursive_directory_iterator(top.path())) {
                std::string ext = e.path().extension().string();
                if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c" && ext != ".def")) continue;
                // Keeping the path relative to the root matters because the layer patterns match
                // on it: dig/dip.h must still be dig/dip.h in the copy.
                fs::path to = *copy_ / e.path().lexically_relative(kSource);
                fs::create_directories(to.parent_path());
                fs::copy_file(e.path(), to);
            }
            // The loop above skips this file for its .txt extension, yet the checker looks for it
            // to find project folders that no layer names.
            fs::copy_file(top.path() / "CMakeLists.txt", *copy_ / top.path().filename() / "CMakeLists.txt",
                          fs::copy_options::overwrite_existing);
        }
        // The rules are copied too, so that a test can plant a directive in them without touching
        // the real ones.
        fs::copy_file(kSource / "tools/layercheck/layers.txt", *copy_ / "layers.txt");
    }
    static void TearDownTestSuite() {
        fs::remove_all(*copy_);
        delete copy_;
    }

    // The echo puts the checker's exit status behind its report, so a test can look for both in
    // one string, such as "exit=1" for a broken rule.
    static std::string Check() {
        return ShellOutput(std::string(LAYERCHECK_PROGRAM) + " " + (*copy_ / "layers.txt").string() + " " +
                           copy_->string() + "; echo exit=$?");
    }

    static fs::path *copy_;
};
fs::path *LayerCheck::copy_ = nullptr;

// Appends a line to a file of the copy for one check, then takes it out.
class Planted {
public:
    // Whether the file exists has to be settled before the append below, which would create it.
    Planted(const fs::path &file, const std::string &line) : file_(file), created_(!fs::exists(file)) {
        if (!created_) {
            std::ifstream in(file, std::ios::binary);
            saved_.assign(std::istreambuf_iterator<char>(in), {});
        }
        fs::create_directories(file.parent_path());
        // The leading newline keeps the plant off an unfinished last line, and in the rules file
        // it makes the directive start a line of its own. The temporary stream closes at the end
        // of the statement, so the text is on disk before the checker runs.
        std::ofstream(file, std::ios::app) << "\n" << line << "\n";
    }
    // Restores the saved bytes or removes the new file, but leaves any folder the constructor
    // created.
    ~Planted() {
        if (created_) {
            fs::remove(file_);
        } else {
            std::ofstream(file_, std::ios::binary | std::ios::trunc) << saved_;
        }
    }

private:
    fs::path file_;
    bool created_;
    std::string saved_;
};

TEST_F(LayerCheck, TheTreeHoldsEveryRule) {
    std::string out = Check();
    EXPECT_NE(out.find("every rule holds"), std::string::npos) << out;
    EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
}

// The rule text only labels a failure; expect is a part of the checker's output.
struct PlantedCase {
    const char *rule;
    const char *file;  // in the copy
    const char *line;  // appended to it
    const char *expect;
};

// An included path need not exist: with no such file beside the includer, the checker judges the
// path as written. For dig/dip.h, dig/dravik/h/scanner.h is not found, so the target stays
// dravik/h/scanner.h and its layer is compared with dig's. The last case plants a new header,
// which fails because no owner directive names it.
const PlantedCase kPlanted[] = {
    {"dig knows neither program", "dig/dip.h", "#include \"dravik/h/scanner.h\"",
     "layer dig may not include layer dshared"},
    {"dig below the platform", "dig/mad.h", "#include \"hosting/mad_manager.h\"",
     "layer dig may not include layer hosting"},
    {"plug-ins know only dig", "madplugins/x86/decode.cpp", "#include \"hosting/mad_manager.h\"",
     "layer plugins may not include layer hosting"},
    {"platform below the hosting", "platform/task/task.h", "#include \"hosting/plugin_start.h\"",
     "layer platform may not include layer hosting"},
    {"engine and expressions apart", "dravik/engine/commands.cpp", "#include \"dravik/expr/var_tree.h\"",
     "layer engine may not include layer expr"},
    {"expressions and engine apart", "dravik/expr/var_tree.cpp", "#include \"dravik/engine/cmdloop.h\"",
     "layer expr may not include layer engine"},
    {"the engine touches no window", "dravik/engine/commands.cpp", "#include \"aui/aui.h\"",
     "layer engine may not include layer aui"},
    {"the application UI does not skip the GUI library", "aui/aui_window.cpp", "#include \"ui/ui_host.h\"",
     "layer aui may not include layer ui"},
    {"the windows do not skip the libraries", "dravik/windows/main_window.cpp", "#include \"ui/ui_screen.h\"",
     "layer dwindows may not include layer ui"},
    {"nothing lower includes anything higher", "gui/gui_menu.cpp", "#include \"aui/aui.h\"",
     "layer gui may not include layer aui"},
    {"the sampler knows no profiler", "sampler/sample_file.h", "#include \"pellor/attribution.h\"",
     "layer sampler may not include layer pellor"},
    {"the profiler knows no sampler", "pellor/attribution.h", "#include \"sampler/sample_file.h\"",
     "layer pellor may not include layer sampler"},
    {"only tests use the test support", "servers/common/server_trap.cpp", "#include \"tests/support/shell.h\"",
     "layer servers may not include layer testing"},
    {"an include the rules do not place", "ui/ui_host.cpp", "#include \"nowhere/thing.h\"",
     "\"nowhere/thing.h\", which is in no layer"},
    {"a shared header names its owner", "dravik/h/planted_shared.h", "#pragma once",
     "dravik/h/planted_shared.h: a header that engine and expr share names its owner"},
};

TEST_F(LayerCheck, EachPlantedBreakFailsNamingTheRule) {
    for (const PlantedCase &c : kPlanted) {
        SCOPED_TRACE(c.rule);
        std::string out;
        {
            // The inner block ends the plant before the next case, so each run sees one break
            // only.
            Planted p(*copy_ / c.file, c.line);
            out = Check();
        }
        EXPECT_NE(out.find(c.expect), std::string::npos) << out;
        EXPECT_NE(out.find(c.file), std::string::npos) << out;
        EXPECT_NE(out.find("exit=1"), std::string::npos) << out;
    }
    // Every plant was taken out again.
    EXPECT_NE(Check().find("exit=0"), std::string::npos);
}

// A new folder of the project (it has a CMakeLists.txt) needs a layer.
TEST_F(LayerCheck, AFolderTheRulesDoNotPlaceFails) {
    std::string out;
    {
        // This makes the checker walk newfolder at all; without it part.cpp would go unseen, as no
        // layer names the folder.
        Planted folder(*copy_ / "newfolder/CMakeLists.txt", "");
        Planted source(*copy_ / "newfolder/part.cpp", "int part;");
        out = Check();
    }
    // The plants removed their files, but the folder itself is still there.
    fs::remove_all(*copy_ / "newfolder");
    EXPECT_NE(out.find("newfolder/part.cpp: is in no layer"), std::string::npos) << out;
    EXPECT_NE(out.find("exit=1"), std::string::npos) << out;
}

// A shared header only its owner's side includes belongs beside it.
TEST_F(LayerCheck, ASharedHeaderOnlyItsOwnerIncludesFails) {
    std::string out;
    {
        Planted header(*copy_ / "dravik/h/planted_engine_only.h", "#pragma once");
        Planted user(*copy_ / "dravik/engine/commands.cpp", "#include \"dravik/h/planted_engine_only.h\"");
        // Without an owner the checker would report that instead and go on to the next header.
        // With engine as owner it looks for an include from expr or from another shared header,
        // and the one planted in commands.cpp is neither.
        Planted rule(*copy_ / "layers.txt", "owner engine dravik/h/planted_engine_only.h");
        out = Check();
    }
    EXPECT_NE(out.find("dravik/h/planted_engine_only.h: only engine includes it: it belongs in dravik/engine/"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("exit=1"), std::string::npos) << out;
}

}  // namespace
