// A capturing user interface for engine unit tests: errors, log lines and
// notices are collected as texts instead of being shown.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dravik/engine/cmdloop.h"
#include "dravik/h/errors.h"
#include "dravik/h/input.h"
#include "dravik/h/literals.h"
#include "dravik/h/scanner.h"
#include "dravik/h/ui_services.h"

struct Shown {
    std::vector<std::string> errors;
    std::vector<std::string> log;
};

inline Shown &TestShown() {
    static Shown shown;
    return shown;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiServices s{};
        s.ShowErrorBox = [](const char *text) { TestShown().errors.push_back(text); };
        s.WriteLogLine = [](const char *text) { TestShown().log.push_back(text); };
        s.FatalStartupError = [](const char *text) { FAIL() << "fatal: " << text; };
        InstallUiServices(s);
        InitLiterals();
        InitScanner();
        TestShown() = {};
        SetCurrentRadix(10);
        SetDefaultRadix(10);
        PopAllInput();
        PushInputBarrier();
    }
    void TearDown() override { PopAllInput(); }

    // Runs one typed command line; returns whether an error ended it.
    static bool Run(const std::string &line) { return RunTypedCommand(line.c_str()); }
    static const std::vector<std::string> &Errors() { return TestShown().errors; }
};

// The build's binw first on PATH while it lives, so that the suite's
// plug-ins are found by name; false from Set when KELMOR is not set.
class BinwOnPath {
public:
    bool Set() {
        const char *kelmor = std::getenv("KELMOR");
        if (kelmor == nullptr) return false;
        saved_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (std::string(kelmor) + "/binw:" + saved_).c_str(), 1);
        set_ = true;
        return true;
    }
    ~BinwOnPath() {
        if (set_) setenv("PATH", saved_.c_str(), 1);
    }

private:
    std::string saved_;
    bool set_ = false;
};
