// The scroll bars' messages as the window's scroll events: the code picks
// the event; the thumb's events carry the distance moved, in the axis's
// unit, and come only when the window asked for them.
#include "gui/windows/gui_win.h"

namespace {

// The window record's scroll flags.
constexpr uint8_t kHThumbEvents = 0x04, kVThumbEvents = 0x08, kHTracking = 0x10, kVTracking = 0x20,
                  kHUnitColumn = 0x40, kVUnitRow = 0x80;

struct Axis {
    int line_back, page_back, to_start, line_on, page_on, to_end, thumb;  // events
    uint8_t thumb_flag, tracking_flag, unit_flag;
};

constexpr Axis kVertical{GUIEventLineUp, GUIEventPageUp, GUIEventToTop, GUIEventLineDown, GUIEventPageDown,
                         GUIEventToBottom, GUIEventVThumbMoved, kVThumbEvents, kVTracking, kVUnitRow};
constexpr Axis kHorizontal{GUIEventColumnLeft, GUIEventPageLeft, GUIEventToLeftEnd, GUIEventColumnRight,
                           GUIEventPageRight, GUIEventToRightEnd, GUIEventHThumbMoved, kHThumbEvents, kHTracking,
                           kHUnitColumn};

}  // namespace

void GUIWinScrollMessage(GUIWinRecord *w, WlHandle window, bool vertical, WlParam wparam) {
    const Axis &a = vertical ? kVertical : kHorizontal;
    int axis = vertical ? SB_VERT : SB_HORZ;
    int position = WlGetScrollPos(window, axis), minimum = 0, maximum = 0;
    WlGetScrollRange(window, axis, &minimum, &maximum);
    int cw = 1, ch = 1;
    WlTextMetrics(&cw, &ch);
    int unit = (w->scroll & a.unit_flag) ? (vertical ? ch : cw) : 1;
    int thumb = WlHighWord(wparam) & 0xFFFF;
    int event = 0, amount = 0;
    switch (wparam & 0xFFFF) {
    case SB_LINEUP: event = a.line_back; amount = -1; break;
    case SB_LINEDOWN: event = a.line_on; amount = 1; break;
    case SB_PAGEUP: event = a.page_back; amount = -1; break;
    case SB_PAGEDOWN: event = a.page_on; amount = 1; break;
    case SB_TOP: event = a.to_start; amount = -position; break;
    case SB_BOTTOM: event = a.to_end; amount = maximum - minimum - position; break;
    case SB_THUMBPOSITION:
        if (w->scroll & a.thumb_flag) event = a.thumb, amount = thumb - position;
        break;
    case SB_THUMBTRACK:
        if ((w->scroll & a.thumb_flag) && (w->scroll & a.tracking_flag)) event = a.thumb, amount = thumb - position;
        break;
    default: break;  // the end of a press: the layer redraws the bar itself
    }
    if (event == 0 || amount == 0) return;
    if (event != a.thumb) {
        GUISendEventWin(w, event, nullptr);
        return;
    }
    int16_t moved = static_cast<int16_t>(amount / unit);
    GUISendEventWin(w, event, &moved);
}
