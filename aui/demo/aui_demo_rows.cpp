// The list demos' rows and event log.
#include "aui/demo/aui_demo_rows.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace demo_rows {

int count = 0;
int special = -1;

namespace {

FILE *event_log = nullptr;
const char *const kNames[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet"};
char number_text[16];
char name_text[32];

}  // namespace

bool ReadArguments(int argc, char **argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rows") == 0) count = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--events") == 0 && (event_log = std::fopen(argv[i + 1], "w")) == nullptr) {
            std::perror(argv[i + 1]);
            return false;
        }
    }
    return true;
}

void Log(const std::string &line) {
    if (event_log == nullptr) return;
    std::fprintf(event_log, "%s\n", line.c_str());
    std::fflush(event_log);
}

void CloseLog() {
    if (event_log != nullptr) std::fclose(event_log);
    event_log = nullptr;
}

bool GetLine(AUIWindow *w, int row, int piece, AUIPiece *out) {
    int16_t cell = w->cellWidth;
    if (row < 0) {
        if (piece > 0) return false;
        out->text = "  Row   Name";
        out->flags = 0;
        return true;
    }
    if (row >= count) return false;
    if (piece == 0) {
        std::snprintf(number_text, sizeof number_text, "%06d", row);
        out->text = number_text;
        out->indent = cell;
        return true;
    }
    if (piece == kNamePiece) {
        if (row == special) std::snprintf(name_text, sizeof name_text, "zulu");
        else std::snprintf(name_text, sizeof name_text, "%s-%d", kNames[row % 10], row / 10 % 1000);
        out->text = name_text;
        out->indent = static_cast<int16_t>(cell * 9);
        return true;
    }
    return false;
}

int NumRows(AUIWindow *) { return count; }

}  // namespace demo_rows
