// The library's message box over the layer's: its style flags and answer
// codes are the library's own.
#include "gui/windows/gui_win.h"

namespace {

struct FlagRow {
    uint16_t library;
    uint32_t layer;
};
constexpr FlagRow kFlags[] = {
    {0x0020, MB_OK},           {0x0040, MB_OKCANCEL},       {0x0100, MB_YESNO},
    {0x0200, MB_YESNOCANCEL},  {0x0080, MB_RETRYCANCEL},    {0x0001, MB_ABORTRETRYIGNORE},
    {0x0004, MB_ICONINFORMATION}, {0x0010, MB_ICONSTOP},    {0x0002, MB_ICONEXCLAMATION},
    {0x0008, MB_ICONQUESTION}, {0x0400, MB_SYSTEMMODAL},
};

struct AnswerRow {
    int layer;
    int library;
};
constexpr AnswerRow kAnswers[] = {
    {IDABORT, GUIAnswerAbort}, {IDCANCEL, GUIAnswerCancel}, {IDIGNORE, GUIAnswerIgnore}, {IDNO, GUIAnswerNo},
    {IDOK, GUIAnswerOk},       {IDRETRY, GUIAnswerRetry},   {IDYES, GUIAnswerYes},
};

}  // namespace

int GUIMessageBoxWin(GUIWinRecord *window, const char *text, const char *caption, uint16_t style) {
    // Without a text or a caption no box is shown and the answer is 0.
    if (text == nullptr || caption == nullptr) return 0;
    uint32_t flags = 0;
    // Set bits add up, so 0x0044 becomes MB_OKCANCEL with MB_ICONINFORMATION; bits that have no
    // row are dropped.
    for (const FlagRow &f : kFlags)
        if (style & f.library) flags |= f.layer;
    // A null window is allowed: the box then gets 0 in place of an owner's handle.
    int answer = WlMessageBox(window ? window->client : 0, text, caption, flags);
    for (const AnswerRow &a : kAnswers)
        if (a.layer == answer) return a.library;
    // A layer answer without a row counts as Abort, so the layer's own number never reaches the
    // caller.
    return GUIAnswerAbort;
}
