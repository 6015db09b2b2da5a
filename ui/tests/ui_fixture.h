// A ui on a fake terminal with a fake clock: bytes typed by the test, time
// that passes only when the ui waits.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/terminal/term_port.h"
#include "ui/ui_events.h"
#include "ui/ui_host.h"
#include "ui/ui_screen.h"

struct FakeTerminal {
    static inline std::string input;
    static inline std::string output;
    static inline uint32_t ticks = 1000;
    static int Read(void*, uint8_t* buf, int n, int timeout_ms) {
        if (input.empty()) {
            // Waiting: the clock runs on by the time the ui would sleep.
            ticks += timeout_ms < 0 ? 100 : uint32_t(timeout_ms / 55 + 1);
            return 0;
        }
        int k = std::min<int>(n, int(input.size()));
        std::memcpy(buf, input.data(), size_t(k));
        input.erase(0, size_t(k));
        return k;
    }
    static bool Write(void*, const uint8_t* b, size_t n) {
        output.append(reinterpret_cast<const char*>(b), n);
        return true;
    }
    static bool Size(void*, int* r, int* c) {
        *r = 25;
        *c = 80;
        return true;
    }
    static void Screen(void*, bool) {}
    static inline TermPort port{nullptr, Read, Write, Size, Screen};
};

class UITest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeTerminal::input.clear();
        FakeTerminal::output.clear();
        FakeTerminal::ticks = 1000;
        uiClockHook = [] { return FakeTerminal::ticks; };
        *uiData = UIData{};
        uiData->height = 25;
        uiData->width = 80;
        uiGuiHooks = UIGuiHooks{};
        UIHostSetPort(&FakeTerminal::port);
        UIHostSetColour(3);
        UIHostInit();
        UIHostDrainKeys();
        UIHostSetShiftState(0);
        uiData->flags_b |= UIFlagNoZoom;
    }
    void TearDown() override { UIHostFini(); }
    static void Type(const std::string& bytes) { FakeTerminal::input += bytes; }
    // The next raw event that is not an idle code.
    static int NextInput() {
        for (int i = 0; i < 50; ++i) {
            int e = UIGetRawEvent(false);
            if (e != UIEventIdle && e != UIEventAfterInput && e != UIEventIdleNow) return e;
        }
        return -1;
    }
    static UICell ScreenCell(int r, int c) { return *UIBufferCell(&uiData->screen, r, c); }
};
