// What the profiler's tests share: the plug-ins started once per program,
// a temporary folder per test, and loading a file with what it printed.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "hosting/dip_manager.h"
#include "hosting/mad_manager.h"
#include "pellor/plugin_clients.h"
#include "pellor/prof_error.h"
#include "pellor/sample_reader.h"
#include "pellor/sample_release.h"

namespace prof_test {

inline std::string BuildDir() {
    const char *k = std::getenv("KELMOR");
    return k ? k : SUITE_BUILD_DIR;
}

class PluginEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        StartDebugInterfaces(nullptr);
        InitMachineInterface();
    }
    void TearDown() override {
        ReleaseAllSampleFiles();
        DIPUnloadAll();
        MADFiniAll();
    }
};

class ProfTest : public ::testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "pellor_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        ReleaseAllSampleFiles();
        std::filesystem::remove_all(dir);
    }
    std::string Path(const std::string &name) const { return (dir / name).string(); }

    // Loads a file; `printed` gets what the profiler reported meanwhile.
    bool Load(const std::string &path, std::string &printed) {
        g_sample_name = path;
        ::testing::internal::CaptureStdout();
        bool ok = LoadSampleFile();
        printed = ::testing::internal::GetCapturedStdout();
        return ok;
    }
};

}  // namespace prof_test
