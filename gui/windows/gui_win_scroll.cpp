// The scroll bars' messages as the window's scroll events: the code picks
// the event and the amount, in rows or columns of the bar. An axis the
// application scrolls itself gets the event (the thumb's with the distance
// moved, only when the window asked for it); on any other the library
// moves the bar, repaints the window and tells it that it scrolled.
#include "gui/windows/gui_win.h"

#include <algorithm>

namespace {

// The window record's scroll flags.
constexpr uint8_t kHThumbEvents = 0x04, kVThumbEvents = 0x08, kHTracking = 0x10, kVTracking = 0x20;

struct Axis {
    int line_back, page_back, to_start, line_on, page_on, to_end, thumb, scrolled;  // events
    uint8_t bar_flag, thumb_flag, tracking_flag;
    uint16_t own_style;
};

constexpr Axis kVertical{GUIEventLineUp,     GUIEventPageUp,      GUIEventToTop,
                         GUIEventLineDown,   GUIEventPageDown,    GUIEventToBottom,
                         GUIEventVThumbMoved, GUIEventScrolledVertically, kGUIWinVBar,
                         kVThumbEvents,      kVTracking,          GUIWinOwnVScroll};
constexpr Axis kHorizontal{GUIEventColumnLeft,  GUIEventPageLeft,    GUIEventToLeftEnd,
                           GUIEventColumnRight, GUIEventPageRight,   GUIEventToRightEnd,
                           GUIEventHThumbMoved, GUIEventScrolledHorizontally, kGUIWinHBar,
                           kHThumbEvents,       kHTracking,          GUIWinOwnHScroll};

}  // namespace

bool GUIWinHasBar(const GUIWinRecord *w, bool vertical) {
    return w != nullptr && (w->scroll & (vertical ? kGUIWinVBar : kGUIWinHBar)) != 0;
}

void GUIWinScrollMessage(GUIWinRecord *w, WlHandle window, bool vertical, WlParam wparam) {
    const Axis &a = vertical ? kVertical : kHorizontal;
    int axis = vertical ? SB_VERT : SB_HORZ;
    int position = WlGetScrollPos(window, axis), minimum = 0, maximum = 0;
    WlGetScrollRange(window, axis, &minimum, &maximum);
    int page = std::max(1, vertical ? w->rows : w->columns);
    int thumb = WlHighWord(wparam) & 0xFFFF;
    int event = 0, amount = 0;
    switch (wparam & 0xFFFF) {
    case SB_LINEUP: event = a.line_back; amount = -1; break;
    case SB_LINEDOWN: event = a.line_on; amount = 1; break;
    case SB_PAGEUP: event = a.page_back; amount = -page; break;
    case SB_PAGEDOWN: event = a.page_on; amount = page; break;
    case SB_TOP: event = a.to_start; amount = minimum - position; break;
    case SB_BOTTOM: event = a.to_end; amount = maximum - position; break;
    case SB_THUMBPOSITION:
        if (w->scroll & a.thumb_flag) event = a.thumb, amount = thumb - position;
        break;
    case SB_THUMBTRACK:
        if ((w->scroll & a.thumb_flag) && (w->scroll & a.tracking_flag)) event = a.thumb, amount = thumb - position;
        break;
    default: break;  // the end of a press: the layer redraws the bar itself
    }
    if (event == 0 || amount == 0) return;
    if ((w->scroll & a.bar_flag) && !(w->style & a.own_style)) {
        int moved = std::clamp(position + amount, minimum, std::max(minimum, maximum));
        if (moved == position) return;
        WlSetScrollPos(window, axis, moved);
        WlInvalidateRect(w->client, nullptr);
        GUISendEventWin(w, a.scrolled, nullptr);
        return;
    }
    if (event != a.thumb) {
        GUISendEventWin(w, event, nullptr);
        return;
    }
    int16_t moved = static_cast<int16_t>(amount);
    GUISendEventWin(w, event, &moved);
}
