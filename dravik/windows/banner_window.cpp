// The start-up banner: the program title, notice lines and a text picture,
// centred over the whole screen area while the engine starts. It is a list
// window of no class: its rows are the lines, each one piece.
#include <cstring>
#include <string>

#include "aui/aui.h"
#include "dravik/engine/host_screen.h"
#include "dravik/windows/display_paint_font.h"
#include "dravik/windows/windows.h"
#include "gui/gui_events.h"
#include "gui/gui_message_box.h"
#include "gui/gui_terminal.h"

namespace {

AUIWindow *g_banner = nullptr;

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

// Blank rows above the lines, so that they stand in the middle.
int TopMargin(AUIWindow *w) {
    int margin = (w->visibleRows - w->titleRows - kBannerLines) / 2;
    return margin > 0 ? margin : 0;
}

bool BannerLinePiece(AUIWindow *w, int row, int piece, AUIPiece *out) {
    int n = row - TopMargin(w);
    if (piece != 0 || row < 0 || n >= kBannerLines) return false;
    if (n < 0) {
        *out = AUIPiece{"", kColourText, 0, 0, 0, 0, nullptr};
        return true;
    }
    const char *text = BannerLine(n);
    int indent = (w->clientWidth - AUIStrWidth(text)) / 2;
    *out = AUIPiece{text, kColourText, static_cast<int16_t>(indent > 0 ? indent : 0), 0, 0,
                    static_cast<uint16_t>(std::strlen(text)), nullptr};
    return true;
}

int BannerRows(AUIWindow *w) { return TopMargin(w) + kBannerLines; }

// However the banner goes, it is forgotten with it.
bool BannerEvent(AUIWindow *w, int event, void *param) {
    if (event == GUIEventDestroyed && w == g_banner) g_banner = nullptr;
    return AUIBasicEvent(w, event, param);
}

const AUIWindowInfo kBannerInfo = {
    BannerEvent, AUIDefaultRefresh, BannerLinePiece, AUIDefaultMenuItem, AUIDefaultScroll, AUINoPaint, AUINoPaint,
    AUIDefaultModify, BannerRows, AUIDefaultNextRow, AUINoNotify, 0, 0, nullptr,
};

}  // namespace

void OpenBanner() {
    if (g_banner != nullptr) return;
    AUIWindowCreate c;
    AUIWndInitCreate(&c);
    c.info = &kBannerInfo;
    c.title = "";
    // In a terminal the banner covers the whole screen area.
    c.area = GUIRect{0, 0, AUIUserExtent, AUIUserExtent};
    g_banner = AUIWndCreate(c);
    if (g_banner == nullptr) return;
    AUIWndSetColours(g_banner, kWindowColourCount, ClassColourSet(AUINoClass));
    AUIWndRepaintNow(g_banner);
    GUIPresentScreen();
}

void CloseBanner() {
    if (g_banner == nullptr) return;
    AUIWndClose(g_banner);
    g_banner = nullptr;
}

void ShowAboutBox() {
    std::string text;
    for (int n = 0; n < kAboutLines; ++n) text += std::string(BannerLine(n)) + "\r";
    GUIMessageBox(text.c_str(), "About Open Kelmor Debugger", kInformationBox);
}
