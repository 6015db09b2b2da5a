// The start-up banner: the program title, notice lines and a text picture,
// centred over the whole screen area while the engine starts.
#include <cstring>
#include <string>

#include "dravik/h/host_screen.h"
#include "dravik/windows/windows.h"
#include "gui/gui_events.h"
#include "gui/gui_message_box.h"
#include "gui/gui_paint.h"
#include "gui/gui_scale.h"
#include "gui/gui_window_list.h"
#include "ui/ui_host.h"

namespace {

GUIWindow *g_banner = nullptr;

// Line 1 is the program title; the picture is ten lines 34 wide.
constexpr int kBannerLines = 15;
const char *const kBannerText[kBannerLines] = {
    nullptr,
    "A debugger for 32-bit x86 programs",
    "on Linux, in a terminal",
    "",
    "",
    "+--------------------------------+",
    "|   ___                          |",
    "|  |   \\  _ _  __ _ __ __ (_) |__|",
    "|  | |) || '_|/ _` |\\ V / | | / /|",
    "|  |___/ |_|  \\__,_| \\_/  |_|_\\_\\|",
    "|                                |",
    "|     break  -  go  -  print     |",
    "|                                |",
    "|                                |",
    "+--------------------------------+",
};

// The About box shows the title and the notice lines.
constexpr int kAboutLines = 4;
constexpr uint16_t kInformationBox = 0x0004;

const char *BannerLine(int n) { return n == 0 ? ProgramTitle() : kBannerText[n]; }

bool BannerEvent(GUIWindow *w, int event, void *) {
    if (event == GUIEventCreated) return true;
    if (event != GUIEventPaint) return false;
    // Centred both ways in the window's rows and columns.
    int top = (w->use.height - kBannerLines) / 2;
    if (top < 0) top = 0;
    for (int n = 0; n < kBannerLines; ++n) {
        const char *text = BannerLine(n);
        int length = static_cast<int>(std::strlen(text));
        int left = (w->use.width - length) / 2;
        GUIDrawText(w, text, length, top + n, ColumnsToUser(left > 0 ? left : 0), kColourText);
    }
    return true;
}

}  // namespace

void OpenBanner() {
    if (g_banner != nullptr) return;
    g_banner = OpenChildWindow("", 0, MainWindowRows(), GUIStyleFramed, BannerEvent);
    if (g_banner == nullptr) return;
    GUIRepaintNow(nullptr);
    UIHostPresent();
}

void CloseBanner() {
    if (g_banner == nullptr) return;
    GUIDestroyWindowFwd(g_banner);
    g_banner = nullptr;
}

void ShowAboutBox() {
    std::string text;
    for (int n = 0; n < kAboutLines; ++n) text += std::string(BannerLine(n)) + "\r";
    GUIMessageBox(text.c_str(), "About Open Kelmor Debugger", kInformationBox);
}
