// Helpers for the trap tests: the test trap libraries are real shared
// objects in <build>/tests/traps, found through PATH.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "dravik/h/literals.h"
#include "dravik/h/trap_link.h"
#include "dravik/h/trap_requests.h"
#include "dravik/h/trap_service_calls.h"
#include "dravik/h/ui_services.h"
#include "platform/module/module.h"

class TrapTest : public ::testing::Test {
protected:
    std::string scriptFile;

    void SetUp() override {
        InstallUiServices(UiServices{});
        InitLiterals();
        const char *kelmor = std::getenv("KELMOR");
        ASSERT_NE(kelmor, nullptr) << "tests run with KELMOR set to the build tree";
        std::string path = std::string(kelmor) + "/tests/traps:" + (std::getenv("PATH") ? std::getenv("PATH") : "");
        setenv("PATH", path.c_str(), 1);
        char name[] = "/tmp/trap_script_XXXXXX";
        int fd = mkstemp(name);
        close(fd);
        scriptFile = name;
    }
    void TearDown() override {
        StopTrap();
        unlink(scriptFile.c_str());
        // A test's log, if it asked for one: the trap writes to it up to the stop.
        unlink((scriptFile + ".log").c_str());
    }

    // Starts the scripted trap with the given script; fails the test on an error.
    void StartScripted(const std::string &script) {
        std::ofstream(scriptFile) << script;
        char error[256];
        const char *e = StartTrapOrError(("scripted;" + scriptFile).c_str(), error);
        ASSERT_EQ(e, nullptr) << e;
        ClearTranscript();
    }
    // What the scripted trap received and answered since the last clear.
    static std::string Transcript() {
        auto f = reinterpret_cast<const char *(*)()>(platform::GetProcAddress(TrapLink().library, "ScriptedTrapTranscript"));
        return f ? f() : "";
    }
    static void ClearTranscript() {
        auto f = reinterpret_cast<void (*)()>(platform::GetProcAddress(TrapLink().library, "ScriptedTrapClearTranscript"));
        if (f) f();
    }
    // The request lines of the transcript, without the replies.
    static std::string Requests() {
        std::string all = Transcript(), out;
        size_t start = 0;
        while (start < all.size()) {
            size_t end = all.find('\n', start);
            std::string line = all.substr(start, end - start);
            if (line.rfind("> ", 0) == 0) out += line.substr(2) + "\n";
            start = end + 1;
        }
        return out;
    }
};
