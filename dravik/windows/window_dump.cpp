// Writing a window as text: each piece at the column of its indent, a
// hot-spot piece as the text of its glyph.
#include "dravik/windows/window_dump.h"

#include <cstring>
#include <string>

#include "dravik/h/errors.h"
#include "dravik/h/file_layer.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/debugger_dialogs.h"
#include "dravik/windows/window_classes.h"

namespace {

constexpr size_t kMostTitle = 512;
constexpr char kTitleRule[] = "=======";

// A hot-spot piece carries its glyph number in the first byte of its text, counted from one: byte
// 3 asks for glyph 2. The unsigned cast keeps bytes above 127 from turning negative. Null text, or
// a number without a glyph, yields an empty string.
std::string PieceText(const AUIPiece &p) {
    if ((p.flags & AUIPieceHotSpot) && p.text != nullptr && p.text[0] != '\0') {
        const char *glyph = HotSpotText(static_cast<unsigned char>(p.text[0]) - 1);
        return glyph != nullptr ? glyph : "";
    }
    return p.text != nullptr ? p.text : "";
}

}  // namespace

void DumpWindow(AUIWindow *w, void (*writer)(void *, const char *), void *handle) {
    char title[kMostTitle + 1] = "";
    GUICopyWindowTitle(w->gui, title, sizeof title);
    std::string line = std::string(kTitleRule) + "| " + title + " |" + kTitleRule;
    writer(handle, line.c_str());
    // Indents are divided by this below, so a width of zero or less becomes 1.
    int cell = w->cellWidth > 0 ? w->cellWidth : 1;
    // Title rows have negative numbers: with two of them the dump runs -2, -1, 0 and on.
    for (int row = -w->titleRows;; ++row) {
        line.clear();
        AUIPiece p{};
        int piece = 0;
        for (; AUIWndGetPieceAbs(w, row, piece, &p); ++piece) {
            size_t column = p.indent > 0 ? static_cast<size_t>(p.indent / cell) : 0;
            // With cells 8 wide, indent 40 is column 5, so "abc" gains two spaces first. A line
            // already past the column is not cut; the piece follows directly.
            if (line.size() < column) line.append(column - line.size(), ' ');
            line += PieceText(p);
            p = AUIPiece{};
        }
        if (piece == 0) break;
        writer(handle, line.c_str());
    }
}

void DumpWindowToFile(AUIWindow *w, const char *name) {
    FileHandle file = FileOpen(name, kOpenWrite | kOpenCreate | kOpenCreateNew);
    if (file == kNoFile) ReportError(0, LiteralId::CannotOpenFile, name);
    // The writer is a plain function pointer and cannot capture, so the file handle travels inside
    // the pointer argument.
    DumpWindow(
        w, [](void *h, const char *text) { FileWriteLine(static_cast<FileHandle>(reinterpret_cast<intptr_t>(h)), text, std::strlen(text)); },
        reinterpret_cast<void *>(static_cast<intptr_t>(file)));
    FileClose(file);
}

void DumpWindowToLog(AUIWindow *w) {
    DumpWindow(w, [](void *, const char *text) { Ui().WriteLogLine(text); }, nullptr);
}

void PromptDumpWindowToFile(AUIWindow *w) {
    const char *name = PromptDumpFileName();
    if (name != nullptr && *name != '\0') DumpWindowToFile(w, name);
}
