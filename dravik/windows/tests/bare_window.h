// The data windows on a live program without a screen: the window classes'
// services the modules call, answered here, and a bare window record whose
// callbacks the tests drive. Included by one source of each test program.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "aui/aui.h"
#include "dig/ascii_case.h"
#include "dravik/engine/exec_eval.h"
#include "dravik/h/errors.h"
#include "dravik/windows/register_window.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/window_openers.h"
#include "gui/gui_events.h"

AUIWindow *CreateDebuggerWindow(const char *, const AUIWindowInfo *, WindowClassId, void *, const WindowIcon *,
                                uint16_t, bool) {
    return nullptr;
}
AUIWindow *CreateClassWindow(const char *, const AUIWindowInfo *, WindowClassId, void *, const WindowIcon *) {
    return nullptr;
}
const WindowIcon *WindowIconOf(WindowClassId) { return nullptr; }
std::vector<std::string> g_shown;
AUIWindow *ShowAddressInAssembly(const AddressRecord &) { return nullptr; }
void InspectExpression(const char *text) { g_shown.push_back(text); }

// The value of an expression in the debugger, as the command line reads it.
inline uint32_t Value(const char *expression) {
    uint32_t v = 0;
    SpawnCall([&] { v = static_cast<uint32_t>(EvalRunText(expression, std::strlen(expression))); });
    return v;
}

// A window record without a screen: cells one user unit wide.
struct BareWindow {
    AUIWindow w{};
    explicit BareWindow(const AUIWindowInfo *info, void *extra, int rows, int title_rows, int width = 80) {
        w.info = info;
        w.extra = extra;
        w.cellWidth = 1;
        w.cellHeight = 1;
        w.clientWidth = static_cast<int16_t>(width);
        w.visibleRows = rows;
        w.titleRows = title_rows;
        w.current = AUIPosition{AUINoRow, 0, 0};
        // As the library does, every event runs under an error frame.
        SpawnCall([&] { info->event(&w, GUIEventCreated, nullptr); });
    }
    ~BareWindow() {
        w.info->event(&w, GUIEventDestroyed, nullptr);
        std::free(w.extra);
    }
    std::vector<std::string> Row(int row) {
        std::vector<std::string> texts;
        AUIPiece p;
        for (int piece = 0; piece < 64 && w.info->getLine(&w, row, piece, &p); ++piece) texts.push_back(p.text);
        return texts;
    }
    AUIPiece Piece(int row, int piece) {
        AUIPiece p{};
        EXPECT_TRUE(w.info->getLine(&w, row, piece, &p)) << row << " " << piece;
        return p;
    }
    void SetCurrent(int row, int piece) {
        w.current = AUIPosition{row, piece, 0};
        w.info->event(&w, AUIEventCurrentMoved, nullptr);
    }
};

inline BareWindow *OpenRegisters(uint8_t register_class, int width = 80) {
    auto *d = static_cast<RegisterWindowData *>(std::calloc(1, sizeof(RegisterWindowData)));
    d->registerClass = register_class;
    return new BareWindow(RegisterWindowInfo(), d, 12, 0, width);
}

// Label (in lower case, without its colon) -> value text of every register
// piece.
inline std::map<std::string, std::string> RegisterTexts(BareWindow &win) {
    std::map<std::string, std::string> out;
    for (int row = 0; row < win.w.info->numRows(&win.w); ++row) {
        std::vector<std::string> t = win.Row(row);
        for (size_t i = 0; i + 1 < t.size(); i += 2) {
            std::string label = t[i];
            if (!label.empty() && label.back() == ':') label.pop_back();
            for (char &c : label) c = text::AsciiLower(c);
            out[label] = t[i + 1];
        }
    }
    return out;
}

