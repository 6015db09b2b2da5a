// The list demos' rows and event log.
#include "aui/demo/aui_demo_rows.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "aui/aui_dialogs.h"
#include "aui/aui_services.h"
#include "aui/aui_status.h"

namespace demo_rows {

// Makes up list rows on demand and records events as lines of text, with the row count, special
// row and log file as shared state. ReadArguments should run first, since it may replace the count
// and opens the log; without an open log, Log drops its lines. GetLine formats a row from its
// number alone, so no row data is stored however large the count.
int count = 0;
int special = -1;

namespace {

FILE *event_log = nullptr;
const char *const kNames[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet"};
// GetLine hands out pointers into these buffers, so a text lasts only until the next call for the
// same piece. Having two lets a row's number and name be held together.
char number_text[16];
char name_text[32];

}  // namespace

bool ReadArguments(int argc, char **argv) {
    // Stops before the last argument so that a flag always has a value after it; a flag at the
    // very end is ignored.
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
    // Flushed per line, so a reader sees each event at once and a crash loses none already logged.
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
        // Row 12345 gives "foxtrot-234": 12345 % 10 picks the name, 1234 % 1000 the suffix.
        // Ordinary names repeat every 10000 rows.
        if (row == special) std::snprintf(name_text, sizeof name_text, "zulu");
        else std::snprintf(name_text, sizeof name_text, "%s-%d", kNames[row % 10], row / 10 % 1000);
        out->text = name_text;
        out->indent = static_cast<int16_t>(cell * 9);
        return true;
    }
    return false;
}

int NumRows(AUIWindow *) { return count; }

void LogCurrent(AUIWindow *w, const char *what, bool with_column) {
    int row, piece;
    std::string line = what;
    if (AUIWndGetCurrent(w, &row, &piece)) {
        line += " row " + std::to_string(row) + " piece " + std::to_string(piece);
        if (with_column) line += " column " + std::to_string(w->current.column);
    }
    line += " top " + std::to_string(w->topRow) + " status \"" + AUIStatusText() + "\"";
    Log(line);
}

void GoToRow(AUIWindow *w, bool with_column) {
    char text[16] = "";
    if (!AUIDlgPrompt("Go to row", text, sizeof text)) {
        Log("go to cancelled");
        return;
    }
    // Empty or non-numeric text becomes 0 and so asks for the first row.
    AUIWndMoveCurrent(w, std::atoi(text), 0);
    LogCurrent(w, "went to", with_column);
}

bool StartMain(bool (*menu_command)(AUIWindow *, int), const GUIMenuItem *menu, int menu_items) {
    AUIServices services{};
    services.bell = [] { Log("bell"); };
    services.mainMenuCommand = menu_command;
    AUISetServices(services);
    if (!AUIStart("AUI demo", menu, menu_items)) return false;
    AUICreateStatusWindow("");
    return true;
}

}  // namespace demo_rows
