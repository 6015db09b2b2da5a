// The help viewer: runs one help file after another (cross-file links and
// Back across files), one topic page after another inside a file, one
// event after another on a page.
#include "ui/help_viewer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ui/help_file.h"
#include "ui/ui_controls.h"
#include "ui/ui_dialog.h"
#include "ui/ui_events.h"
#include "ui/ui_screen.h"

using namespace helpfmt;

namespace {

// Events of the viewer beyond the ui's named ones.
enum : uint16_t {
    EvAltB = 304, EvAltS = 287, EvF4 = 318, EvF7 = 321, EvF8 = 322, EvF9 = 323, EvRightRelease = 542,
    // HelpNavEvent answers EvNavChanged when another link became current, and EvNavUp or EvNavDown
    // when no further row that way has a link; the page then scrolls by one line.
    EvNavChanged = 520, EvNavUp = 551, EvNavDown = 552, EvGadgetUp = 1024, EvGadgetDown = 1025, EvAltF4 = 396,
};

// Attribute table indexes of the viewer.
constexpr int kAttrText = UIAttrNormal, kAttrEmphasis = 8, kAttrLink = UIAttrField, kAttrCurrent = UIAttrFieldCurrent;
// Rows below the text that belong to the buttons: added to the height a topic header asks for,
// taken off again for the body region.
constexpr int kButtonRows = 3;
constexpr size_t kTitleMax = 80;
constexpr size_t kSearchAnswerMax = 99;
constexpr size_t kSearchTextMax = 143;
constexpr int kMinWidth = 63;
constexpr int kSearchListHeight = 8;

const uint16_t kViewerEvents[] = {0, EvAltB, 'b', 'B', EvAltS, 's', 'S', UIEventLeft, UIEventRight, UIEventTab,
                                  UIEventShiftTab, UIEventEnter, UIEventEscape, UIEventF1, UIEventPgUp, UIEventPgDn,
                                  '-', '+', EvF4, EvF9, UIEventF10, UIEventUp, UIEventDown, EvNavUp, EvNavDown,
                                  UIEventGadgetThumb, UIEventLeftPress, UIEventLeftRepeat, UIEventLeftRelease,
                                  EvRightRelease, EvNavChanged, EvGadgetUp, EvGadgetDown, 0};
const uint16_t kWaitEvents[] = {0, EvAltF4, UIEventShiftPress, UIEventShiftRelease, UIEventLeftRelease,
                                UIEventLeftDrag, UIEventIns, UIEventDel, UIEventLeftDouble, 0};
const uint16_t kSearchEvents[] = {0, UIEventEnter, UIEventEscape, UIEventLeftPress, UIEventListDouble,
                                  UIEventIdle, UIEventIdleNow, UIEventAfterInput, 0};

// A stack of pages, the shown one on top. A record's link and top line are stored when another
// page is pushed over it, so Back finds the page as it was left. A link_index of 0xFFFF stands for
// no link.
struct HelpHistoryRecord {
    HelpHistoryRecord* previous;
    uint16_t link_index;
    uint16_t top_line;
    uint16_t zero;
    char file[kHelpNameSize];
    std::string topic;
};

// Row and column count from the window's corner and cover the label without its brackets. The
// width is what fits on the page, so it can be 0.
struct HelpLink {
    uint8_t row, col, height, width;
    std::string topic, file;  // file empty: a link inside the same file
};

// Moves a current link through the page's links by keys and mouse.
struct HelpLinkNavigator {
    int under = -1;     // the link under the mouse
    int current = -1;
    int previous = -1;
    // The column Up and Down aim for. Sideways moves and the mouse set it; a vertical move leaves
    // it, so passing a row with a far-off link does not lose the column.
    uint8_t column = 0;
    uint8_t flags = 0;  // 0x01 Up/Down wrap around, 0x02 Enter acts as Down
};
enum : uint8_t { NavWrap = 0x01, NavEnterDown = 0x02 };

// One instance serves the whole viewer. The links, offsets and region describe the open page,
// while the history, file and dir outlive it.
struct Viewer {
    HelpHistoryRecord* history = nullptr;
    std::vector<HelpLink> links;
    int current = -1;          // the current link
    bool return_link = false;  // the current link is Back's way into another file
    bool leaving = false;      // the current link leads into another file now
    HelpLinkNavigator nav;
    // The page.
    int top = 0;
    // Entry i is where body line i starts; entry 0 is 0 while a page is open, so back() has a
    // value. The last entry may be the end of the topic, not a line.
    std::vector<uint32_t> offsets;  // of body lines from the body start
    bool count_known = false;
    // The header's line count at first, which need not be right; the real number once count_known
    // is set.
    int count = 0;
    int32_t body_start = 0;
    HelpHandle handle = 0;
    HelpIndex* index = nullptr;
    std::string rendered;
    int emphasis = 0;
    uint8_t attr = kAttrText;
    // The Up or Down that found no link and made the page scroll. It is played once more after the
    // redraw, to reach a link that has just come into view.
    int pending = 0;
    // Set until the left button is pressed on this page: a release without such a press follows no
    // link.
    bool page_start = false;
    HelpEventHook hook = nullptr;
    char file[kHelpNameSize] = "";
    std::string dir;  // where the first file was found
    int last_event = 0;
    std::string search_text;
    // The window.
    UIVScreen vs{};
    // The window keeps a pointer into this string, so it must not change while the window is open.
    std::string title;
    UIArea region{};
    UIGadget gadget{};
    UIButton back{"&Back", EvF4, -1, 1, 15, 0};
    UIButton cancel{"Cancel", UIEventEscape, -1, -2, 15, 0};
    UIButton search{"&Search", EvAltS, -1, 0, 15, 0};
    UIField buttons[4]{};
    // The Search dialog while it runs.
    UIDialog* search_dialog = nullptr;
    UIField* search_fields = nullptr;
} v;

bool StartsWith(const char* line, const char* mark) { return std::strncmp(line, mark, std::strlen(mark)) == 0; }

// Just the ESC byte goes; the character it protected stays. The limit counts the bytes kept.
std::string WithoutEsc(const std::string& s, size_t max) {
    std::string out;
    for (char c : s)
        if (uint8_t(c) != kEsc && out.size() < max) out += c;
    return out;
}

// ---- history ----

void FreeLinks() {
    v.links.clear();
    v.current = -1;
    v.return_link = false;
    v.leaving = false;
    v.nav = HelpLinkNavigator{};
}

// The topic may be a reference into v.links, as it is when Follow calls. The new record therefore
// copies it before FreeLinks destroys the links; the other order would read a freed string.
void HelpPushTopic(const std::string& topic) {
    if (v.history) {
        v.history->link_index = uint16_t(v.current < 0 ? 0xFFFF : v.current);
        v.history->top_line = uint16_t(v.top);
    }
    // Zeros for link and top line: a page reached by going forward opens at its first line with
    // the first link current.
    auto* r = new HelpHistoryRecord{v.history, 0, 0, 0, {}, topic};
    std::snprintf(r->file, sizeof r->file, "%s", v.file);
    v.history = r;
    FreeLinks();
}

void HelpPopTopic() {
    // The lowest record stays, so Back on the first page shows that page again and the history is
    // not left empty.
    if (v.history && v.history->previous) {
        HelpHistoryRecord* r = v.history;
        v.history = r->previous;
        delete r;
    }
    FreeLinks();
}

void ClearHistory() {
    while (v.history) {
        HelpHistoryRecord* r = v.history;
        v.history = r->previous;
        delete r;
    }
}

// Turns a caller's plain topic name into the escaped spelling of the help text: a<b becomes a,
// ESC, <, b. Names taken from links have their escapes already and must not come through here
// again.
std::string HelpEscapeTopic(const char* topic) {
    std::string out;
    for (const char* p = topic; p && *p; ++p) {
        if (std::strchr("<>\"{}", *p)) out += char(kEsc);
        out += *p;
    }
    return out;
}

// ---- rendering ----

bool IsDoubled(const char* p) { return std::strchr("<>{}", *p) && *p && p[1] == *p; }
// These codes switch attributes and fill no cell, so the column counts leave them out.
bool IsEmphasis(uint8_t c) { return c == kEmph2On || c == kEmph2Off || c == kEmph1On || c == kEmph1Off; }

// A link at p ("<" or E0h): its label into the rendered line, its target
// into the link list. Answers the bytes used, closing byte included.
size_t HelpParseLink(const char* p, int row, int* col) {
    uint8_t open = uint8_t(*p), close = open == '<' ? '>' : kPlainLink;
    const char* q = p + 1;
    // The bracket is shown but is not part of the link, so the label of a link at column 10 starts
    // at 11; with E0h it starts at 10.
    int label_col = *col + (open == '<' ? 1 : 0);
    if (open == '<') v.rendered += '<';
    int width = 0;
    // The label.
    while (*q && uint8_t(*q) != kLinkSplit) {
        if (uint8_t(*q) == kEsc && q[1]) {
            // The pair is copied whole because HelpDrawLine resolves it. It also keeps an escaped
            // closing byte from ending the label.
            v.rendered.append(q, 2);
            width += IsEmphasis(uint8_t(q[1])) ? 0 : 1;
            q += 2;
        } else if (IsDoubled(q)) {
            // A doubled bracket is one shown character. This test comes before the one for the
            // closing byte, so >> inside a label is a > and does not end the link.
            v.rendered += char(kEsc);
            v.rendered += *q;
            ++width;
            q += 2;
        } else if (uint8_t(*q) == close) {
            break;
        } else {
            v.rendered += *q++;
            ++width;
        }
    }
    std::string topic, file;
    const char* label_end = q;
    // Collects a topic or file name up to the next split or closing byte. Escapes stay in the
    // name, and the byte after an ESC is taken whatever it is, so an escaped > can be part of it.
    auto target = [&](std::string* out) {
        while (*q && uint8_t(*q) != close && uint8_t(*q) != kLinkSplit) {
            if (uint8_t(*q) == kEsc && q[1]) *out += *q++;
            *out += *q++;
        }
    };
    if (uint8_t(*q) == kLinkSplit) {
        ++q;
        target(&topic);
        if (uint8_t(*q) == kLinkSplit) {
            ++q;
            target(&file);
        }
    } else {
        // Without a split byte the label is also the topic, in its raw bytes, not in the rendered
        // form.
        topic.assign(p + 1, label_end);
    }
    // A link that is never closed ends at the line's terminator. Stepping over that would send the
    // caller's loop past the string.
    if (*q) ++q;  // the closing byte
    if (open == '<') v.rendered += '>';
    int page_width = v.vs.area.width;
    // The part of the label inside the page: at column 70 of a page 78 wide, a label of 20 gets 8.
    // One that starts beyond the edge gets 0 instead of a negative width.
    int shown = std::max(0, std::min(width, page_width - label_col));
    HelpLink link{uint8_t(row), uint8_t(std::min(label_col, 255)), 1, uint8_t(std::min(shown, 255)), topic, file};
    // The list stays sorted by row, then column, whatever order the lines are rendered in: header
    // and footer come before the body. HelpNavEvent relies on this order for every move.
    auto at = std::find_if(v.links.begin(), v.links.end(), [&](const HelpLink& l) {
        return l.row > link.row || (l.row == link.row && l.col > link.col);
    });
    v.links.insert(at, link);
    *col = label_col + width + (open == '<' ? 1 : 0);
    return size_t(q - p);
}

// The line with its markup resolved into the rendered line (escape pairs
// kept for the drawing) and its links into the list.
void HelpRenderLine(const char* line, int row) {
    // col counts shown cells, not bytes, since the links' positions come from it: a<<b is stored
    // as a, ESC, <, b and takes three cells.
    v.rendered.clear();
    int col = 0;
    for (const char* p = line; *p;) {
        uint8_t c = uint8_t(*p);
        if (c == kEsc) {
            // An ESC with nothing after it is dropped; taking it as a pair would step over the end
            // of the line.
            if (!p[1]) break;
            v.rendered.append(p, 2);
            col += IsEmphasis(uint8_t(p[1])) ? 0 : 1;
            p += 2;
        } else if (IsDoubled(p)) {
            v.rendered += char(kEsc);
            v.rendered += *p;
            ++col;
            p += 2;
        } else if (c == '<' || c == kPlainLink) {
            p += HelpParseLink(p, row, &col);
        } else if (c == kShowsEsc) {
            // An escaped ESC draws the ESC character itself.
            v.rendered += char(kEsc);
            v.rendered += char(kEsc);
            ++col;
            ++p;
        } else if (c == kShowsEof) {
            v.rendered += '\x1a';
            ++col;
            ++p;
        } else {
            v.rendered += *p++;
            ++col;
        }
    }
}

// Emphasis is not reset here, so one opened on a line goes on in the next line drawn. Callers
// clear v.emphasis and v.attr where a new block or a redraw begins.
void HelpDrawLine(int row) {
    UIVScreenFill(&v.vs, row, 0, 1, v.vs.area.width, UIAttr(v.attr), ' ');
    int col = 0;
    const std::string& r = v.rendered;
    for (size_t i = 0; i < r.size() && col < v.vs.area.width; ++i) {
        uint8_t c = uint8_t(r[i]);
        if (c == kEsc && i + 1 < r.size()) {
            uint8_t e = uint8_t(r[i + 1]);
            // The two kinds have a bit each, so ending one leaves the other on. Both show in the
            // same attribute.
            if (e == kEmph2On) v.emphasis |= 2;
            else if (e == kEmph2Off) v.emphasis &= ~2;
            else if (e == kEmph1On) v.emphasis |= 1;
            else if (e == kEmph1Off) v.emphasis &= ~1;
            if (IsEmphasis(e)) ++i;
            v.attr = uint8_t(v.emphasis ? kAttrEmphasis : kAttrText);
            if (IsEmphasis(e)) continue;
            // Any other escaped byte is drawn as it is, which is how a literal bracket or ESC gets
            // to the screen.
            c = uint8_t(r[++i]);
        }
        UIVScreenPutCell(&v.vs, row, col++, UIAttr(v.attr), c == kShowsBlank ? ' ' : c);
    }
}

void PaintLink(int i, int attr) {
    // The index may be -1 for no current link, so callers need not test it. Only attributes change
    // below; the text drawn before stays.
    if (i < 0 || size_t(i) >= v.links.size()) return;
    const HelpLink& l = v.links[size_t(i)];
    int w = std::min<int>(l.width, v.vs.area.width - l.col);
    if (w <= 0 || l.row >= v.vs.area.height) return;
    UIBufferSetAttr(&v.vs.buffer, l.row, l.col, UIAttr(attr), w);
    UIVScreenDirtyArea(&v.vs, UIArea{l.row, l.col, 1, uint8_t(w)});
}

void PaintLinks() {
    for (size_t i = 0; i < v.links.size(); ++i) PaintLink(int(i), kAttrLink);
}

// ---- the page's lines ----

bool ReadBodyLine() { return HelpNextLine() && !StartsWith(helpFiles.line, kTopicMark); }

// Positions the file at body line n, recording the offsets of the lines on
// the way; the end of the topic fixes the line count.
void HelpSeekLine(int n) {
    while (int(v.offsets.size()) <= n && !v.count_known) {
        helpFs.seek(v.handle, HelpSeekStart, v.body_start + int32_t(v.offsets.back()));
        if (!ReadBodyLine()) {
            v.count_known = true;
            // The last offset is where the failed read began, so it belongs to no line: 12 offsets
            // mean 11 lines.
            v.count = int(v.offsets.size()) - 1;
            break;
        }
        v.offsets.push_back(uint32_t(HelpFsTell(v.handle) - v.body_start));
    }
    // A line past the end puts the file at the last offset known, where the next body read fails.
    size_t at = std::min(size_t(n), v.offsets.size() - 1);
    helpFs.seek(v.handle, HelpSeekStart, v.body_start + int32_t(v.offsets[at]));
}

void LayoutButtons() {
    int n = 0;
    v.search.col = int16_t((v.vs.area.width - 15) / 2);
    for (UIButton* b : {&v.back, &v.cancel, &v.search}) {
        // Without a search index there is nothing to search, so the button is left out and the end
        // entry moves up.
        if (b == &v.search && !v.index) continue;
        v.buttons[n++] = UIField{0, 0, 0, 0, UIFieldButton, b};
    }
    v.buttons[n] = UIField{0, 0, 0, 0, UIFieldEnd, nullptr};
    UIButtonLayout(&v.vs, v.buttons);
}

// The body region from the top line on, its links, the buttons and the
// scroll bar. Links that stay in view keep their identity, so the current
// and the saved link follow a scroll.
void HelpDrawPage(int old_top) {
    // A line at row r before the scroll is now at r - d: from top 10 to 12, a link in row 7 goes
    // to row 5. The links are rebuilt below, so they are matched by this new row and their column,
    // not by index.
    int d = v.top - old_top;
    auto in_region = [&](const HelpLink& l) { return l.row >= v.region.row && l.row < v.region.row + v.region.height; };
    auto key_of = [&](int i) -> std::pair<int, int> {
        if (i < 0 || size_t(i) >= v.links.size() || !in_region(v.links[size_t(i)])) return {-1, -1};
        return {v.links[size_t(i)].row - d, v.links[size_t(i)].col};
    };
    // On the first draw the list has no body links yet, so a link number restored by Back gets no
    // key and passes through unchanged to HelpPageEvents.
    int saved = v.history ? v.history->link_index : -1;
    auto saved_key = key_of(saved), current_key = key_of(v.current);
    // Links of the header and footer blocks stay; their rows are not drawn again.
    v.links.erase(std::remove_if(v.links.begin(), v.links.end(), in_region), v.links.end());
    UIVScreenFill(&v.vs, v.region.row, 0, v.region.height, v.vs.area.width, UIAttr(kAttrText), ' ');
    HelpSeekLine(v.top);
    for (int line = v.top; line < v.top + v.region.height; ++line) {
        if (v.count_known && line >= v.count) break;
        if (!ReadBodyLine()) {
            v.count_known = true;
            // The read for this line failed, so there are exactly as many lines as its number.
            v.count = line;
            break;
        }
        if (int(v.offsets.size()) == line + 1) v.offsets.push_back(uint32_t(HelpFsTell(v.handle) - v.body_start));
        HelpRenderLine(helpFiles.line, v.region.row + line - v.top);
        HelpDrawLine(v.region.row + line - v.top);
    }
    auto find = [&](std::pair<int, int> key, int fallback) {
        for (size_t i = 0; i < v.links.size(); ++i)
            if (v.links[i].row == key.first && v.links[i].col == key.second) return int(i);
        return fallback;
    };
    if (v.history && saved_key.first >= 0) v.history->link_index = uint16_t(find(saved_key, 0xFFFF));
    if (current_key.first >= 0) v.current = find(current_key, -1);
    // The current link gets the plain attribute here too; HelpPageEvents highlights it before it
    // waits.
    PaintLinks();
    LayoutButtons();
    UIButtonsDraw(&v.vs, v.buttons);
    UIGadgetSetPosition(&v.gadget, v.top, true);
    UIFlushScreen();
}

// ---- the window ----

void HelpLayoutWindow(const std::string& topic, const char* header) {
    v.title = WithoutEsc(topic, kTitleMax);
    int numbers[kHeaderNumbers];
    HelpHeaderNumbers(header, numbers);
    int sh = uiData->height, sw = uiData->width;
    // The header's rows do not include the buttons, so those are added. A number of 0 means not
    // given and takes nearly the whole screen.
    int height = numbers[0] ? numbers[0] + kButtonRows : sh - 3;
    int width = numbers[1] ? numbers[1] : sw - 2;
    v.count = numbers[4];
    height = std::min(height, sh - 2);
    // At least 63 columns, but never more than the screen less two. On an 80-column screen 40
    // becomes 63 and 90 becomes 78; on a 60-column screen both become 58.
    width = width > sw - 2 ? sw - 2 : std::min(std::max(width, kMinWidth), sw - 2);
    if (int(v.title.size()) > width) v.title.resize(size_t(width));
    // Places a span by a header number: 0 centres it, a positive number counts from the near edge,
    // a negative one from the far edge. With 10 cells free, 3 gives 2, -1 gives 10 and -3 gives 8.
    // Numbers too large stop at the edge.
    auto place = [](int available, int wanted, int p) {
        int free = available - wanted;
        if (free <= 0) return 0;
        if (p == 0) return free / 2;
        if (p > 0) return std::min(p - 1, free);
        return free - std::min(free, -p - 1);
    };
    int row = 1 + place(sh - 2, height, numbers[2]), col = 1 + place(sw - 2, width, numbers[3]);
    v.vs = UIVScreen{};
    v.vs.title = v.title.c_str();
    v.vs.flags = UIVPopup | UIVNoZoom;
    // One row more than the buttons take at the least, so the text area starts with a row of its
    // own.
    v.vs.area = UIArea{uint8_t(row), uint8_t(col), uint8_t(std::max(height, kButtonRows + 1)), uint8_t(width)};
}

void DrawSeparator(int row) {
    UIVScreenFill(&v.vs, row, 0, 1, v.vs.area.width, UIAttr(kAttrText), uiGraphics[UIGSepLine]);
}

int HelpPageEvents();

// Needs the file right after the topic's header line and helpFiles.current set to it. The header
// and footer blocks are drawn once; the body region between them is drawn again for each scroll
// until some other event ends the page.
int HelpShowPage(const std::string& topic, const char* header_line) {
    v.page_start = true;
    v.count_known = false;
    HelpLayoutWindow(topic, header_line);
    int header_count = v.count;
    if (!UIVScreenOpen(&v.vs)) return HelpShowNoWindow;
    UIVScreenFill(&v.vs, 0, 0, v.vs.area.height, v.vs.area.width, UIAttr(kAttrText), ' ');
    v.region = UIArea{0, 0, uint8_t(v.vs.area.height - kButtonRows), v.vs.area.width};
    v.emphasis = 0;
    v.attr = kAttrText;
    // Each line read is remembered with its offset; the first one no block
    // takes is the first body line.
    int32_t at = 0;
    auto next = [&] {
        at = HelpFsTell(v.handle);
        return HelpNextLine();
    };
    bool have = next();
    if (have && StartsWith(helpFiles.line, kHeaderStart)) {
        int row = 0;
        // A topic mark ends the block too, so a header without its end line does not run on into
        // the next topic.
        while ((have = next()) && !StartsWith(helpFiles.line, kFooterStart) && !StartsWith(helpFiles.line, kHeaderEnd) &&
               !StartsWith(helpFiles.line, kTopicMark)) {
            // Lines too many are still read, to get past the block, but one row is kept for the
            // separator.
            if (row >= v.region.height - 1) continue;
            HelpRenderLine(helpFiles.line, row);
            HelpDrawLine(row++);
        }
        DrawSeparator(row);
        // With 17 rows and a header of two lines, the separator is in row 2 and the body gets 14
        // rows from row 3.
        v.region.row = uint8_t(row + 1);
        v.region.height = uint8_t(std::max(0, v.region.height - row - 1));
        if (have && StartsWith(helpFiles.line, kHeaderEnd)) have = next();
    }
    if (have && StartsWith(helpFiles.line, kFooterStart)) {
        // The footer comes before the body in the file but is drawn at the bottom. Its first row
        // depends on its length, so the lines are collected first.
        std::vector<std::string> lines;
        while ((have = next()) && !StartsWith(helpFiles.line, kFooterEnd) && !StartsWith(helpFiles.line, kTopicMark))
            lines.push_back(helpFiles.line);
        // Two rows are held back, for the separator and one line of body. From row 3 with 14 rows,
        // a footer of two lines takes rows 15 and 16, the separator row 14, and the body keeps 11
        // rows.
        int n = std::min<int>(int(lines.size()), std::max(0, v.region.height - 2));
        int first = v.region.row + v.region.height - n;
        // An emphasis left open in the header must not colour the footer.
        v.emphasis = 0;
        v.attr = kAttrText;
        for (int i = 0; i < n; ++i) {
            HelpRenderLine(lines[size_t(i)].c_str(), first + i);
            HelpDrawLine(first + i);
        }
        v.region.height = uint8_t(v.region.height - n - 1);
        DrawSeparator(v.region.row + v.region.height);
        if (have && StartsWith(helpFiles.line, kFooterEnd)) have = next();
    }
    (void)have;
    // The line at this offset has been read already. HelpDrawPage seeks back to it, so it is not
    // lost.
    v.body_start = at;
    // The gadget over the body region, along the right frame column.
    v.gadget = UIGadget{};
    v.gadget.vs = &v.vs;
    v.gadget.vertical = 1;
    v.gadget.fixed = v.vs.area.width;
    v.gadget.first = v.region.row;
    v.gadget.last = int16_t(v.region.row + std::max(1, int(v.region.height)) - 1);
    const uint16_t codes[5] = {EvGadgetDown, EvGadgetUp, UIEventPgDn, UIEventPgUp, UIEventGadgetThumb};
    std::memcpy(v.gadget.codes, codes, sizeof codes);
    // The header's number serves as the length of the scroll bar, as the real count is not known
    // before the end is reached; a missing one counts as one full region.
    v.gadget.total = uint16_t(std::clamp(header_count, int(v.region.height), 0xFFFF));
    v.gadget.page = v.region.height;
    v.offsets.assign(1, 0);
    v.offsets.reserve(size_t(std::min(header_count, 0xFFFF)) + 1);
    v.top = v.history->top_line;
    // A value no top line can have, so the first pass draws.
    int drawn = -0x10000;
    int result = HelpShowLeft;
    for (;;) {
        v.emphasis = 0;
        v.attr = kAttrText;
        // A scroll stopped at either end leaves top as it was, and the page goes back to its
        // events without a redraw.
        if (v.top != drawn) {
            HelpDrawPage(drawn);
            drawn = v.top;
        }
        int e = HelpPageEvents();
        int h = v.region.height;
        if (e == EvNavUp || e == EvGadgetUp || e == UIEventUp) {
            if (v.top >= 1) --v.top;
        } else if (e == UIEventPgUp) {
            v.top = std::max(0, v.top - h);
        } else if (e == EvNavDown || e == EvGadgetDown || e == UIEventDown) {
            // Stops once the last line is in view: with 30 lines and 10 rows, top goes from 19 to
            // 20 and no further. While the end is unknown it moves on.
            if (!(v.count_known && v.count < v.top + 1 + h)) ++v.top;
        } else if (e == UIEventPgDn) {
            // Measuring ahead may find the end, which the next test needs. With 25 lines known and
            // 10 rows, a page down at top 20 stays there.
            HelpSeekLine(v.top + h);
            if (!(v.count_known && v.top + h >= v.count)) v.top += h;
        } else if (e == UIEventGadgetThumb) {
            v.top = v.gadget.position;
        } else {
            break;
        }
    }
    UIVScreenClose(&v.vs);
    v.offsets.clear();
    return result;
}

// ---- events ----

int HelpNavEvent(int e) {
    // Answers the event unchanged when it moves nothing, 0 when it is used up, or one of the EvNav
    // events. It changes v.nav alone; HelpPageEvents copies the result to v.current.
    int n = int(v.links.size());
    if (n == 0) return e;
    HelpLinkNavigator& nav = v.nav;
    if (nav.current < 0 || nav.current >= n) {
        nav.current = 0;
        nav.column = v.links[0].col;
    }
    int old = nav.current, cur = old;
    bool vertical = false;
    switch (e) {
    // Both directions wrap: of three links, Tab goes from 2 to 0 and Shift-Tab from 0 to 2.
    case UIEventTab: case UIEventRight: cur = (cur + 1) % n; break;
    case UIEventShiftTab: case UIEventLeft: cur = (cur + n - 1) % n; break;
    case UIEventHome: cur = 0; break;
    case UIEventEnd: cur = n - 1; break;
    case UIEventEnter:
        if (!(nav.flags & NavEnterDown)) return e;
        nav.column = 0;
        [[fallthrough]];
    case UIEventUp:
    case UIEventDown: {
        vertical = true;
        int dir = e == UIEventUp ? -1 : 1, cand = -1;
        auto dist = [&](int i) { return std::abs(int(v.links[size_t(i)].col) - int(nav.column)); };
        // Skips the links in the old row, takes the first one in the next row that has any, then
        // goes on along that row while the distance to the wanted column shrinks. For column 30
        // and links at 5, 28 and 50 the distances are 25, 2 and 20, so 28 wins.
        for (int i = cur, steps = 0; steps < n - 1; ++steps) {
            i += dir;
            if (i < 0 || i >= n) {
                if (!(nav.flags & NavWrap)) break;
                i = (i + n) % n;
            }
            if (v.links[size_t(i)].row == v.links[size_t(old)].row) {
                if (cand < 0) continue;
                break;
            }
            if (cand < 0) {
                cand = i;
            } else if (v.links[size_t(i)].row != v.links[size_t(cand)].row || dist(i) >= dist(cand)) {
                break;
            } else {
                cand = i;
            }
        }
        if (cand < 0) return e == UIEventUp ? EvNavUp : EvNavDown;
        cur = cand;
        break;
    }
    case UIEventLeftPress:
    case UIEventLeftDrag:
    case UIEventLeftRelease: {
        int r, c;
        UIVScreen* over = UIGetMousePosition(&v.vs, &r, &c);
        if (over != &v.vs || r < 0 || c < 0 || r >= v.vs.area.height || c >= v.vs.area.width) return 0;
        nav.under = -1;
        for (int i = 0; i < n; ++i) {
            const HelpLink& l = v.links[size_t(i)];
            if (l.row == r && c >= l.col && c < l.col + l.width) nav.under = i;
        }
        // A press makes the link current and the release follows it. The link under the mouse is
        // therefore noted before this return, as HelpPageEvents looks at it on the release.
        if (e == UIEventLeftRelease || nav.under < 0) return e;
        cur = nav.under;
        break;
    }
    default: return e;
    }
    if (cur == old) return e;
    nav.previous = old;
    nav.current = cur;
    if (!vertical) nav.column = v.links[size_t(cur)].col;
    return EvNavChanged;
}

std::string HelpSearchDialog();

bool IsBack(int e) {
    return e == '-' || e == 'B' || e == 'b' || e == EvAltB || e == EvF4 || e == EvF8 || e == EvRightRelease;
}
// Each of these has a branch in the loop of HelpShowPage, and the two must agree: an event named
// here alone would close the window and show the topic anew.
bool IsScroll(int e) {
    return e == UIEventUp || e == UIEventPgUp || e == UIEventDown || e == UIEventPgDn || e == EvNavUp ||
           e == EvNavDown || e == UIEventGadgetThumb || e == EvGadgetUp || e == EvGadgetDown;
}

void Back() {
    HelpPopTopic();
    if (v.history && std::strcmp(v.history->file, v.file) != 0) {
        // Carries the way back in the same form as a link into another file, so HelpRunFile needs
        // one path for both. The pop has just emptied the list, so this link is number 0. Its
        // width of 0 keeps it from being painted.
        v.links.push_back(HelpLink{0, 0, 1, 0, v.history->topic, v.history->file});
        v.current = 0;
        v.return_link = true;
        v.leaving = true;
    }
}

// Follows the current link: false when there is none. A link into another
// file ends the page with the link kept; one inside the file pushes its topic.
bool Follow() {
    if (v.current < 0 || size_t(v.current) >= v.links.size()) return false;
    if (v.links[size_t(v.current)].file.empty()) HelpPushTopic(v.links[size_t(v.current)].topic);
    else v.leaving = true;
    return true;
}

int HelpPageEvents() {
    int saved = v.history->link_index;
    // A saved number beyond the list, 0xFFFF included, falls back to the first link.
    v.current = saved < int(v.links.size()) ? saved : (v.links.empty() ? -1 : 0);
    v.nav.current = v.nav.previous = v.current;
    v.nav.column = v.current >= 0 ? v.links[size_t(v.current)].col : 0;
    UIPushEventList(kViewerEvents);
    if (v.pending) {
        // The answer is dropped on purpose: if there is still no link that way, the page has
        // scrolled its one line and must not scroll again.
        HelpNavEvent(v.pending);
        v.pending = 0;
        v.current = v.nav.current;
    }
    int e;
    for (;;) {
        PaintLink(v.current, kAttrCurrent);
        UIFlushScreen();
        do {
            UIPushEventList(kWaitEvents);
            e = UIGetEvent(&v.vs);
            if (e == UIEventLeftPress) v.page_start = false;
            UIPopEventList();
            // The scroll bar sees an event before the links do. Either may use it up by answering
            // 0, and the wait goes on.
            if (e) e = UIGadgetEvent(e, &v.gadget);
            if (e) e = HelpNavEvent(e);
        } while (e == 0);
        if (v.hook) e = v.hook(e);
        e = UIDialogButtons(&v.vs, v.buttons, e);
        // The highlight comes off before the event is handled, since v.current may be another link
        // afterwards; the top of the loop paints the new one.
        PaintLink(v.current, kAttrLink);
        if (e == 0) continue;
        if (IsBack(e)) {
            Back();
            break;
        }
        if (e == 'S' || e == 's' || e == EvAltS) {
            if (!v.index) continue;
            // The dialog runs without the viewer's event list. It is pushed again before either
            // way on, so the one pop after the loop stays matched.
            UIPopEventList();
            std::string chosen = HelpSearchDialog();
            UIPushEventList(kViewerEvents);
            if (chosen.empty()) continue;
            HelpPushTopic(chosen);
            break;
        }
        if (e == UIEventEscape) break;
        if (e == UIEventF1) {
            HelpPushTopic("HELP");
            break;
        }
        if (IsScroll(e)) {
            if (e == EvNavDown) v.pending = UIEventDown;
            if (e == EvNavUp) v.pending = UIEventUp;
            // HelpDrawPage moves this number along with the scroll, and the next call here starts
            // from it, so the current link stays current while it is in view.
            v.history->link_index = uint16_t(v.current < 0 ? 0xFFFF : v.current);
            break;
        }
        if (e == UIEventLeftRelease) {
            if (v.nav.under < 0 || v.page_start) {
                v.page_start = false;
                continue;
            }
            if (Follow()) break;
            continue;
        }
        if (e == '+' || e == UIEventEnter || e == EvF7) {
            if (Follow()) break;
            continue;
        }
        if (e == EvNavChanged) {
            v.current = v.nav.current;
            continue;
        }
        if (e == UIEventShutdown) {
            // Put back into the queue, so that whoever runs the viewer gets the shutdown as well.
            UIPushEvent(UIEventShutdown);
            break;
        }
    }
    UIPopEventList();
    v.last_event = e;
    return e;
}

// ---- search ----

struct SearchState {
    UIEditRecord edit{};
    UIList list{};
};

bool SearchItem(void* data, int index, char* buffer, int size) {
    HelpIndex* x = static_cast<HelpIndex*>(data);
    // Seven blank entries follow the last topic, so that even this one can stand in the top row of
    // the eight-row list. With 100 topics, indexes 0 to 106 are valid.
    if (index < 0 || uint32_t(index) >= x->topics + kSearchListHeight - 1) return false;
    if (size <= 0) return true;
    const char* name = uint32_t(index) < x->topics ? HelpIndexNameAt(x, uint32_t(index)) : "";
    std::string shown = WithoutEsc(name ? name : "", size_t(size - 1));
    std::memcpy(buffer, shown.c_str(), shown.size() + 1);
    return true;
}

std::string NameAt(uint32_t n, bool keep_esc) {
    // The pointer lasts until the next index page is loaded, so the name is copied at once.
    const char* name = HelpIndexNameAt(v.index, n);
    std::string s = name ? name : "";
    return keep_esc ? s.substr(0, kSearchAnswerMax) : WithoutEsc(s, kSearchAnswerMax);
}

// Answers the chosen topic in its escaped spelling, or an empty string when the dialog was left
// without a choice. The text searched for stays in v.search_text, and the next search in this file
// starts from it.
std::string HelpSearchDialog() {
    SearchState s;
    UIStringDup(v.search_text.c_str(), &s.edit.text);
    s.edit.length = uint16_t(v.search_text.size());
    s.list = UIList{uint16_t(HelpIndexOrdinal(v.index, v.search_text.c_str())), v.index, SearchItem, nullptr};
    UIButton ok{"OK", UIEventEnter, 1, -1, 11, UIButtonDefault}, cancel{"Cancel", UIEventEscape, 3, -1, 11, 0};
    UIField fields[] = {
        {1, 4, 1, 40, UIFieldEdit, &s.edit},
        {3, 4, kSearchListHeight, 40, UIFieldList, &s.list},
        {0, 0, 0, 0, UIFieldButton, &ok},
        {0, 0, 0, 0, UIFieldButton, &cancel},
        {0, 0, 0, 0, UIFieldEnd, nullptr},
    };
    std::string answer;
    UIPushEventList(nullptr);
    UIPushEventList(kSearchEvents);
    UIDialog* d = UIDialogCreate("Search", fields, 12, 60, nullptr);
    auto old_hook = uiGuiHooks.dialog_search;
    if (d) {
        v.search_dialog = d;
        // Points to an array on this stack frame, so it has to be cleared, and the old hook
        // restored, before the function returns.
        v.search_fields = fields;
        uiGuiHooks.dialog_search = HelpSearchHook;
        for (;;) {
            int e = UIDialogProcessEvent(d);
            if (e == UIEventEnter || e == UIEventListDouble) {
                // The choice may be one of the blank entries at the end; it is then cut to the
                // last topic: 103 of 100 topics gives 99.
                if (v.index->topics) answer = NameAt(std::min<uint32_t>(s.list.choice, v.index->topics - 1), true);
                break;
            }
            if (e == UIEventEscape) break;
            if (e == UIEventShutdown) {
                UIPushEvent(UIEventShutdown);
                break;
            }
            if (e == UIEventLeftPress && d->current == &fields[1]) {
                // A click copies the name into the edit field, as if it had been typed and so
                // without escapes.
                v.search_text = NameAt(s.list.choice, false);
                UIStringReplace(&s.edit.text, v.search_text.c_str());
                s.edit.length = uint16_t(v.search_text.size());
                UIDialogDrawField(d, &fields[0], false);
            }
        }
        uiGuiHooks.dialog_search = old_hook;
        v.search_dialog = nullptr;
        v.search_fields = nullptr;
        UIDialogClose(d);
    }
    UIPopEventList();
    UIPopEventList();
    std::free(s.edit.text);
    return answer;
}

// ---- files ----

// The file part of a path, and the folder it is in.
std::string FilePart(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// A help file by name as given, else beside the first help file: help
// files name each other without a folder.
int SetFileNear(char* name) {
    char buf[kHelpNameSize];
    // HelpSetFile may append the extension, so it works on a copy and the caller's name stays as
    // the link gave it.
    std::snprintf(buf, sizeof buf, "%s", name);
    int n = HelpSetFile(buf, sizeof buf);
    std::string near = v.dir + "/" + name;
    if (n == 0 && !v.dir.empty() && name[0] != '/' && near.size() < sizeof buf) {
        std::memcpy(buf, near.c_str(), near.size() + 1);
        n = HelpSetFile(buf, sizeof buf);
    }
    return n;
}

int ShowTopTopic() {
    std::string name = v.history->topic;
    char line[kLineBuffer];
    HelpFileEntry* e = HelpFindTopic(&name, line);
    if (!e) return HelpShowTopicMissing;
    // Keeping the name found gives the page its title and lets Back return to it by name.
    if (v.history->topic.empty()) v.history->topic = name;  // the contents topic
    v.handle = e->handle;
    v.index = e->index;
    helpFiles.current = e->handle;
    int result = HelpShowPage(v.history->topic, line);
    // The page is over but the file is too; Escape makes the loop in HelpRunFile stop.
    if (v.leaving) v.last_event = UIEventEscape;
    return result;
}

// On entry topic and file say what to show, on return where to go next; an empty file means the
// viewer is done. Pages only change the history, and each pass of the loop shows its top record: a
// push goes forward, a pop goes back.
int HelpRunFile(std::string* topic, char* file, HelpEventHook hook, bool first) {
    FreeLinks();
    v.hook = hook;
    std::snprintf(v.file, sizeof v.file, "%s", file);
    HelpPushTopic(first ? HelpEscapeTopic(topic->c_str()) : *topic);
    v.last_event = 0;
    int result;
    do {
        result = ShowTopTopic();
    } while (result == HelpShowLeft && v.last_event != UIEventEscape && v.last_event != UIEventShutdown);
    v.search_text.clear();
    HelpCloseFiles();
    // The index came from an entry of the file list just closed, so the pointer must go with it.
    v.index = nullptr;
    if (result != HelpShowTopicMissing) {
        topic->clear();
        file[0] = '\0';
    }
    if (v.leaving && v.current >= 0 && size_t(v.current) < v.links.size()) {
        const HelpLink& l = v.links[size_t(v.current)];
        *topic = l.topic;
        std::snprintf(file, kHelpNameSize, "%s", l.file.c_str());
        // The next run pushes this topic again, so its record is taken off unless it is the
        // lowest. The pop also frees the links, and l with them; both strings had to be copied
        // first.
        if (v.return_link) HelpPopTopic();
    } else {
        ClearHistory();
    }
    FreeLinks();
    return result;
}

}  // namespace

int HelpSearchHook(UIDialog* dialog, int event) {
    if (!dialog || dialog != v.search_dialog || dialog->current != &v.search_fields[0] || !dialog->edit) return event;
    UIEditLine* line = dialog->edit;
    // The flag is cleared once seen, so the list follows a change of the text once and not on
    // every event.
    if (!(line->view.flags & UIViewChanged)) return event;
    line->view.flags &= uint8_t(~UIViewChanged);
    std::string text(line->view.buffer, std::min<size_t>(line->view.size, kSearchTextMax));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    v.search_text = text;
    UIList* list = static_cast<UIList*>(v.search_fields[1].data);
    list->choice = uint16_t(HelpIndexOrdinal(v.index, text.c_str()));
    // The best match goes to the top row, with the names after it below.
    if (list->box) list->box->top = list->choice;
    UIListUpdate(list);
    return event;
}

int HelpShowTopic(const char* topic, HelpEventHook hook, int /*labels*/) {
    ClearHistory();
    FreeLinks();
    v.emphasis = 0;
    v.attr = kAttrText;
    v.pending = 0;
    if (!helpFiles.files[0].name) return HelpShowNoFile;
    std::string first = helpFiles.files[0].name;
    char file[kHelpNameSize];
    // The history stores this bare name and Back compares it with the file now shown, so the
    // folder is kept apart in v.dir.
    std::snprintf(file, sizeof file, "%s", FilePart(first.c_str()).c_str());
    size_t slash = first.rfind('/');
    v.dir = slash == std::string::npos ? "" : first.substr(0, slash);
    std::string cell = topic ? topic : "";
    int result = HelpRunFile(&cell, file, hook, true);
    while (result != HelpShowTopicMissing && file[0]) {
        if (SetFileNear(file)) {
            result = HelpRunFile(&cell, file, hook, false);
            continue;
        }
        // A file that will not open leads back to the page the link was on. Its record is copied
        // and popped, because HelpRunFile pushes it again.
        char message[kHelpNameSize + 40];
        std::snprintf(message, sizeof message, "Unable to open helpfile \"%s\".", file);
        UIMessageBox("Error", message);
        if (!v.history) break;
        cell = v.history->topic;
        std::snprintf(file, sizeof file, "%s", v.history->file);
        HelpPopTopic();
    }
    ClearHistory();
    return result;
}
