// The common file dialog: one top-level window of the layer, its controls
// painted in character cells, run in a loop of its own until a name is
// chosen or the dialog is cancelled.
#include "platform/wl/wl_file_dialog.h"

#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/wl/wl_modal.h"
#include "platform/wl/wl_typed.h"

namespace {

namespace fs = std::filesystem;

// Runs a modal dialog that lets the user browse folders and writes the chosen path, or a folder
// and several names, into the caller's buffer. WlGetOpenFileName builds a Dialog on its stack,
// lets Start and Fill load it, and publishes it in g_running, where DialogProc finds it. Mouse and
// key messages change that state through Click and Key, and Paint redraws the controls from it.
// Names end up in Choose or ChooseMarked, which browse on, beep, or fill the buffer and set the
// answer. The modal loop runs until the answer is no longer kOpen.
constexpr const char *kClass = "WlFileDialog";
constexpr int kColumns = 60, kRows = 18;
constexpr int kMargin = 8, kRowGap = 4;
constexpr size_t kNameLimit = 255;
constexpr int kVkBack = 8, kVkTab = 9, kVkReturn = 13, kVkShift = 16, kVkControl = 17, kVkEscape = 27, kVkUp = 38, kVkDown = 40;
constexpr WlColour kFace = WlRGB(0xC0, 0xC0, 0xC0), kInk = WlRGB(0, 0, 0), kPaper = WlRGB(0xFF, 0xFF, 0xFF);
constexpr WlColour kShade = WlRGB(0x80, 0x80, 0x80), kSelected = WlRGB(0, 0, 0x80);

// The controls in the order Tab visits them.
enum Control { kName, kFiles, kOk, kCancel, kTypes, kControlCount };
enum Answer { kOpen, kChosen, kCancelled };

// Measured in character cells, not pixels; Place turns it into a window rectangle.
struct Cell {
    int column, row, width, height;
};
// Indexed by Control, so the order must follow that enum. The cells end at column 60 (12 + 48 and
// 46 + 14) and row 18 (15 + 3), which are the kColumns and kRows the window is sized from.
constexpr Cell kPlace[kControlCount] = {{12, 0, 48, 1}, {0, 2, 42, 12}, {46, 2, 14, 1}, {46, 4, 14, 1}, {0, 15, 42, 3}};
constexpr Cell kNameLabel{0, 0, 12, 1}, kFolderLine{0, 1, 60, 1}, kTypesLabel{0, 14, 30, 1};

// Lines are referred to by index throughout, so selected, top, marked and anchor hold good only
// for the present lines; Fill therefore replaces the file list as a whole.
struct List {
    std::vector<std::string> lines;
    int selected = -1, top = 0;
    // The file lines chosen together (ascending), and the line a Shift
    // range starts from.
    std::vector<int> marked;
    // -1 after each fill: a Shift pick then acts as if Shift were up, and sets the anchor.
    int anchor = -1;
};

// A thumb being dragged: its list, and from the thumb's top to the pointer.
struct Drag {
    // -1 while no thumb is held; DragThumb then ignores pointer moves.
    int control = -1;
    int grab = 0;
};

struct Filter {
    std::string description, patterns;
};

struct Dialog {
    WlOpenFileName *ofn = nullptr;
    std::vector<Filter> filters;
    fs::path folder;
    std::string name;
    List files, types;
    int focus = kName;
    // Handlers end the dialog by setting this, not by closing the window; the modal loop tests it.
    Answer answer = kOpen;
    WlHandle window = 0;
    Drag drag;
    int heldList = -1;  // the list whose arrow or page area is held, repeating
    WlHeldBar held;
};

// The dialog whose messages are handled now. WlGetOpenFileName saves the previous value and puts
// it back, so that one dialog may run inside another.
Dialog *g_running = nullptr;

void Cells(int *cw, int *rh) {
    int ch;
    WlTextMetrics(cw, &ch);
    *rh = ch + kRowGap;
}

// Right and bottom are the first pixels outside the cell, as the hit test in Click expects. With
// cells 8 wide, columns 46 to 60 run from 8 + 368 = 376 up to 488.
WlRect Place(const Cell &c) {
    int cw, rh;
    Cells(&cw, &rh);
    return WlRect{kMargin + c.column * cw, kMargin + c.row * rh, kMargin + (c.column + c.width) * cw,
                  kMargin + (c.row + c.height) * rh};
}

List &ListOf(Dialog &d, int control) { return control == kFiles ? d.files : d.types; }
bool IsList(int control) { return control == kFiles || control == kTypes; }

// A list shows a scroll bar along its right edge, inside its border, once
// it holds more lines than it shows; its position is the first line shown.
bool Scrolls(const List &l, int control) { return static_cast<int>(l.lines.size()) > kPlace[control].height; }

WlRect BarOf(int control) {
    WlRect r = Place(kPlace[control]);
    return WlRect{r.right - 2 - kWlScrollBarSize, r.top + 2, r.right - 2, r.bottom - 2};
}

// The greatest position is the one that shows the last line at the bottom: 20 lines in the 12-row
// file list give 8. A list that fits gives 0.
WlScrollState ScrollOf(const List &l, int control) {
    return WlScrollState{0, std::max(0, static_cast<int>(l.lines.size()) - kPlace[control].height), l.top};
}

// Walks the block pair by pair: the pattern starts just after the description's NUL, the next pair
// just after the pattern's. A null or empty block gives no filters, and Fill then lists by "*".
std::vector<Filter> ParseFilters(const char *block) {
    std::vector<Filter> out;
    while (block != nullptr && *block != '\0') {
        const char *pattern = block + std::strlen(block) + 1;
        out.push_back(Filter{block, pattern});
        // An empty pattern may be the block's closing NUL, so stepping past it could read beyond
        // the block. The pair is kept, though its empty pattern matches no name.
        if (*pattern == '\0') break;
        block = pattern + std::strlen(pattern) + 1;
    }
    return out;
}

// Tries the pieces between semicolons in turn: "*.c;*.h" gives "*.c", then "*.h" from index 4.
// Empty pieces, as after a trailing ';', match nothing. Matching heeds case, as fnmatch does
// without flags.
bool Matches(const std::string &patterns, const std::string &name) {
    size_t start = 0;
    while (start <= patterns.size()) {
        size_t end = patterns.find(';', start);
        std::string one = patterns.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // To fnmatch "*.*" demands a dot, which would drop names such as "Makefile"; here it
        // stands for all names.
        if (one == "*.*" || (!one.empty() && fnmatch(one.c_str(), name.c_str(), 0) == 0)) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// A file marked read-only: no one may write it (whoever may override the
// marks, as the superuser may).
bool ReadOnly(const fs::directory_entry &e) {
    std::error_code ec;
    fs::perms p = e.status(ec).permissions();
    // A file whose status cannot be read is not taken for read-only, so it stays listed.
    return !ec && (p & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) == fs::perms::none;
}

// The folder's parent, its subfolders, then the files of the filter.
void Fill(Dialog &d) {
    std::string patterns = "*";
    // With no filter selected the pattern remains "*", which lets all names through.
    if (d.types.selected >= 0 && static_cast<size_t>(d.types.selected) < d.filters.size())
        patterns = d.filters[static_cast<size_t>(d.types.selected)].patterns;
    bool executables = (d.ofn->flags & kWlOfnExecutables) != 0;
    bool hide_read_only = (d.ofn->flags & kWlOfnHideReadOnly) != 0;
    std::vector<std::string> dirs, names;
    std::error_code ec;
    // A folder that cannot be opened yields no entries instead of an exception, leaving a list
    // with at most "../" to go back by.
    for (const fs::directory_entry &e : fs::directory_iterator(d.folder, ec)) {
        std::string name = e.path().filename().string();
        // The added slash is what FolderLine and PickFile tell a folder by. Folders skip the
        // pattern and both flags, so that browsing works under each filter.
        if (e.is_directory(ec)) dirs.push_back(name + "/");
        else if (Matches(patterns, name) && (!executables || (e.is_regular_file(ec) && access(e.path().c_str(), X_OK) == 0)) &&
                 (!hide_read_only || !ReadOnly(e)))
            names.push_back(name);
    }
    std::sort(dirs.begin(), dirs.end());
    std::sort(names.begin(), names.end());
    // Starting from a new List also drops the selection, the marks and the anchor, whose indexes
    // belonged to the old lines. The name field is left to the caller.
    d.files = List{};
    // The root has no parent to go to, so it gets no such line.
    if (d.folder != d.folder.root_path()) d.files.lines.push_back("../");
    d.files.lines.insert(d.files.lines.end(), dirs.begin(), dirs.end());
    d.files.lines.insert(d.files.lines.end(), names.begin(), names.end());
}

// A typed or chosen name: a folder is browsed into, a file ends the dialog
// when its path fits the caller's buffer.
void Choose(Dialog &d, const std::string &typed) {
    if (typed.empty()) return;
    // This must come before the changes below: typed may refer to d.name or to a line of d.files,
    // which browsing clears or replaces. Normalizing also resolves the parent line: "../" in
    // /home/a becomes "/home/".
    fs::path p = (fs::path(typed).is_absolute() ? fs::path(typed) : d.folder / typed).lexically_normal();
    std::error_code ec;
    if (fs::is_directory(p, ec)) {
        // A path ending in a slash has no file name, and its parent is the same folder without the
        // slash: "/home/" gives "/home". The root stays "/".
        d.folder = p.has_filename() ? p : p.parent_path();
        d.name.clear();
        Fill(d);
        return;
    }
    std::string path = p.string();
    // The extra byte is for the NUL. The refusals come before the question about replacing, so the
    // user is not asked about a name that would then be turned down.
    if (path.size() + 1 > d.ofn->maxFile) return WlMessageBeep();
    uint32_t flags = d.ofn->flags;
    bool exists = fs::exists(p, ec);
    if ((flags & kWlOfnPathMustExist) && !fs::is_directory(p.parent_path(), ec)) return WlMessageBeep();
    if ((flags & kWlOfnFileMustExist) && !exists) return WlMessageBeep();
    if ((flags & kWlOfnOverwritePrompt) && exists) {
        std::string ask = path + " already exists.\nDo you want to replace it?";
        if (WlMessageBox(d.window, ask.c_str(), d.ofn->title ? d.ofn->title : "Save As", MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return;
    }
    std::memcpy(d.ofn->file, path.c_str(), path.size() + 1);
    // Just past the last slash: for "/home/a/x.txt" that slash is at 7 and the offset is 8.
    d.ofn->fileOffset = path.rfind('/') + 1;
    d.answer = kChosen;
}

bool FolderLine(const std::string &line) { return !line.empty() && line.back() == '/'; }

// Several files chosen together end the dialog as the folder and their
// names, each ended by a NUL, and one more NUL.
void ChooseMarked(Dialog &d) {
    // The folder "/tmp" with "a" and "b" gives 5 + 2 + 2 bytes and the closing NUL, 10 in all. The
    // size of the block already counts its NULs, so the check against maxFile adds nothing.
    std::string block = d.folder.string();
    block.push_back('\0');
    for (int n : d.files.marked) block.append(d.files.lines[static_cast<size_t>(n)]).push_back('\0');
    block.push_back('\0');
    if (block.size() > d.ofn->maxFile) return WlMessageBeep();
    std::memcpy(d.ofn->file, block.data(), block.size());
    d.ofn->fileOffset = d.folder.string().size() + 1;
    d.answer = kChosen;
}

// With several files allowed, a plain pick marks only its line, Ctrl
// adds or removes it, Shift marks the files from the anchor to it; the
// field shows the marked names.
void Mark(Dialog &d, int line, bool ctrl, bool shift) {
    List &l = d.files;
    if (!(d.ofn->flags & kWlOfnAllowMultiSelect)) return;
    auto file = [&](int n) { return !FolderLine(l.lines[static_cast<size_t>(n)]); };
    if (shift && l.anchor >= 0) {
        l.marked.clear();
        for (int n = std::min(l.anchor, line); n <= std::max(l.anchor, line); ++n)
            if (file(n)) l.marked.push_back(n);
    } else {
        // Clearing the marks invalidates this iterator; it is used below only with Ctrl, when
        // nothing was cleared. The insertion keeps marked ascending, which the binary search in
        // PaintList relies on.
        auto at = std::find(l.marked.begin(), l.marked.end(), line);
        if (!ctrl) l.marked.clear();
        if (ctrl && at != l.marked.end()) l.marked.erase(at);
        else if (file(line)) l.marked.insert(std::lower_bound(l.marked.begin(), l.marked.end(), line), line);
        l.anchor = line;
    }
    if (l.marked.size() == 1) d.name = l.lines[static_cast<size_t>(l.marked[0])];
    // With no marks the field keeps what it had. The joined names are for show: ChooseMarked takes
    // its names from the marks, not from this text.
    if (l.marked.size() < 2) return;
    d.name.clear();
    for (int n : l.marked) d.name += (d.name.empty() ? "" : " ") + l.lines[static_cast<size_t>(n)];
}

bool Marking(const Dialog &d) { return d.files.marked.size() > 1; }

// The file list's line was picked: a file's name goes to the field; twice
// (a double click, Enter) chooses it.
void PickFile(Dialog &d, bool twice) {
    if (d.files.selected < 0) return;
    if (twice && Marking(d)) return ChooseMarked(d);
    // Enter on a line Ctrl took away chooses the one file still marked.
    if (twice && d.files.marked.size() == 1) return Choose(d, d.files.lines[static_cast<size_t>(d.files.marked[0])]);
    // A copy, since choosing a folder refills d.files while the name is still in use.
    std::string line = d.files.lines[static_cast<size_t>(d.files.selected)];
    bool folder = !line.empty() && line.back() == '/';
    if (!folder) d.name = line;
    if (twice) Choose(d, line);
}

// Selecting another filter refills the file list at once, which also drops its marks and
// selection.
void Picked(Dialog &d, int control, bool twice) {
    if (control == kFiles) PickFile(d, twice);
    else if (control == kTypes) Fill(d);
}

void Step(Dialog &d, int control, int step) {
    List &l = control == kFiles ? d.files : d.types;
    if (l.lines.empty()) return;
    int visible = kPlace[control].height;
    l.selected = std::clamp(l.selected + step, 0, static_cast<int>(l.lines.size()) - 1);
    l.top = std::clamp(l.top, l.selected - visible + 1, l.selected);
    Picked(d, control, false);
}

// Reached with kOk or kCancel only. Marks are looked at before the field, because the field then
// holds several names joined by spaces.
void Press(Dialog &d, int control) {
    if (control == kCancel) d.answer = kCancelled;
    else if (Marking(d)) ChooseMarked(d);
    else Choose(d, d.name);
}

void Key(Dialog &d, int vk) {
    bool shift = (WlGetKeyState(kVkShift) & kWlKeyDown) != 0;
    bool ctrl = (WlGetKeyState(kVkControl) & kWlKeyDown) != 0;
    // Adding kControlCount - 1 steps back without going negative: from kName, (0 + 4) % 5 is 4,
    // kTypes.
    if (vk == kVkTab) d.focus = (d.focus + (shift ? kControlCount - 1 : 1)) % kControlCount;
    else if (vk == kVkEscape) d.answer = kCancelled;
    else if ((d.focus == kFiles || d.focus == kTypes) && (vk == kVkUp || vk == kVkDown)) {
        // Step must come first: it moves the selection that Mark then works on.
        Step(d, d.focus, vk == kVkUp ? -1 : 1);
        if (d.focus == kFiles && d.files.selected >= 0) Mark(d, d.files.selected, ctrl, shift);
    }
    else if (vk == kVkReturn && d.focus == kFiles && d.files.selected >= 0) PickFile(d, true);
    else if (vk == kVkReturn) Press(d, d.focus == kCancel ? kCancel : kOk);
    else if (d.focus == kName && vk == kVkBack && !d.name.empty()) d.name.pop_back(), d.files.marked.clear();
    else if (char c = d.focus == kName ? WlTypedChar(vk) : 0; c != 0 && d.name.size() < kNameLimit)
        d.name += c, d.files.marked.clear();
    WlInvalidateRect(d.window, nullptr);
}

// A press on a list's bar moves the lines shown by one or a page, or takes
// the thumb; the selection stays.
void ScrollList(Dialog &d, int control, int x, int y, bool repeat = false) {
    List &l = ListOf(d, control);
    WlRect bar = BarOf(control);
    WlScrollState s = ScrollOf(l, control);
    int page = kPlace[control].height;
    unsigned code = WlScrollBarHit(bar, s, y);
    if (!repeat) {
        d.heldList = control;
        WlHoldBar(&d.held, d.window, code, x, y);
    }
    switch (code) {
    case SB_LINEUP: l.top -= 1; break;
    case SB_LINEDOWN: l.top += 1; break;
    case SB_PAGEUP: l.top -= page; break;
    case SB_PAGEDOWN: l.top += page; break;
    case SB_THUMBTRACK: d.drag = Drag{control, WlScrollThumbOffset(bar, s, y)}; break;
    default: break;
    }
    // Steps and pages may overshoot either end; this brings the position back between 0 and the
    // last full view.
    l.top = std::clamp(l.top, 0, s.maximum);
}

void DragThumb(Dialog &d, int y) {
    if (d.drag.control < 0) return;
    List &l = ListOf(d, d.drag.control);
    // Taking off the grab offset keeps the thumb at the same place under the pointer instead of
    // jumping its top there.
    int top = WlScrollThumbPosition(BarOf(d.drag.control), ScrollOf(l, d.drag.control), y - d.drag.grab);
    if (top == l.top) return;
    l.top = top;
    WlInvalidateRect(d.window, nullptr);
}

void Click(Dialog &d, int x, int y, bool twice) {
    for (int control = 0; control < kControlCount; ++control) {
        WlRect r = Place(kPlace[control]);
        if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
        d.focus = control;
        // The test uses only the bar's left edge, so the border to its right counts as the bar
        // too.
        if (IsList(control) && Scrolls(ListOf(d, control), control) && x >= BarOf(control).left) {
            ScrollList(d, control, x, y);
        } else if (IsList(control)) {
            List &l = ListOf(d, control);
            int cw, rh;
            Cells(&cw, &rh);
            int line = l.top + (y - r.top - 2) / rh;
            if (line < static_cast<int>(l.lines.size())) {
                l.selected = line;
                Picked(d, control, twice);
                // A double press may have browsed into a folder and refilled the list, so line
                // could now name something else; marks are changed by single presses alone.
                if (control == kFiles && !twice)
                    Mark(d, line, (WlGetKeyState(kVkControl) & kWlKeyDown) != 0,
                         (WlGetKeyState(kVkShift) & kWlKeyDown) != 0);
            }
        } else if (control != kName && !twice) {
            Press(d, control);
        }
        break;
    }
    WlInvalidateRect(d.window, nullptr);
}

void Text(WlDC dc, int x, int y, const std::string &s, WlColour fg, WlColour bg) {
    WlSetTextColor(dc, fg);
    WlSetBkColor(dc, bg);
    WlTextOut(dc, x, y, s.c_str(), static_cast<int>(s.size()));
}

// A sunken well; the focused one has a dark line inside its edge.
void Well(WlDC dc, const WlRect &r, bool focused) {
    WlFillRect(dc, r, kPaper);
    WlDrawEdge(dc, r, kWlEdgeSunken);
    if (focused) WlFillRect(dc, WlRect{r.left + 2, r.bottom - 3, r.right - 2, r.bottom - 2}, kShade);
}

void PaintList(WlDC dc, const List &l, int control, bool focused) {
    const Cell &c = kPlace[control];
    WlRect r = Place(c);
    int cw, rh;
    Cells(&cw, &rh);
    Well(dc, r, focused);
    bool bar = Scrolls(l, control);
    int right = bar ? BarOf(control).left : r.right - 2;
    // Stops at the rows or the lines, whichever runs out first.
    for (int i = 0; i < c.height && static_cast<size_t>(l.top + i) < l.lines.size(); ++i) {
        int n = l.top + i, y = r.top + 2 + i * rh;
        bool sel = n == l.selected || std::binary_search(l.marked.begin(), l.marked.end(), n);
        // The rows start 2 below the edge, so the last would run over the border: in a list 240
        // high with rows of 20 it starts at 222 and is cut at 238, not 242.
        if (sel) WlFillRect(dc, WlRect{r.left + 2, y, right, std::min(y + rh, r.bottom - 2)}, kSelected);
        Text(dc, r.left + 4, y + kRowGap / 2, l.lines[static_cast<size_t>(n)], sel ? kPaper : kInk, sel ? kSelected : kPaper);
    }
    if (bar) WlPaintScrollBar(dc, BarOf(control), ScrollOf(l, control));
}

// The button Enter presses has a dark frame round its face.
void PaintButton(WlDC dc, const Cell &c, const char *label, bool framed) {
    WlRect r = Place(c);
    if (framed) WlFillRect(dc, r, kInk);
    // Drawn one pixel inside the cell so that the frame filled beneath stays visible round it.
    WlDrawButton(dc, WlRect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, label, kInk, kFace);
}

void Paint(Dialog &d) {
    WlRect all;
    WlDC dc = WlBeginPaint(d.window, &all);
    WlFillRect(dc, all, kFace);
    int cw, rh;
    Cells(&cw, &rh);
    auto label = [&](const Cell &c, const std::string &s) {
        WlRect r = Place(c);
        Text(dc, r.left, r.top + kRowGap / 2, s, kInk, kFace);
    };
    label(kNameLabel, "File name:");
    label(kFolderLine, d.folder.string());
    label(kTypesLabel, "List files of type:");
    WlRect field = Place(kPlace[kName]);
    Well(dc, field, d.focus == kName);
    Text(dc, field.left + 4, field.top + kRowGap / 2, d.name, kInk, kPaper);
    if (d.focus == kName) {
        // The caret stands at the end, where typing and Backspace work; its place counts one cell
        // for each byte of the name.
        int x = field.left + 4 + static_cast<int>(d.name.size()) * cw;
        WlFillRect(dc, WlRect{x, field.top + 2, x + 1, field.bottom - 2}, kInk);
    }
    PaintList(dc, d.files, kFiles, d.focus == kFiles);
    PaintButton(dc, kPlace[kOk], "OK", d.focus != kCancel);
    PaintButton(dc, kPlace[kCancel], "Cancel", d.focus == kCancel);
    PaintList(dc, d.types, kTypes, d.focus == kTypes);
    WlEndPaint(d.window, dc);
}

WlResult DialogProc(WlHandle window, unsigned message, WlParam wparam, WlParam lparam) {
    Dialog *d = g_running;
    // While WlCreateWindow runs, d->window is still 0, so messages sent then get the default
    // handling, as do those for another window of this class.
    if (d == nullptr || d->window != window) return WlDefWindowProc(window, message, wparam, lparam);
    switch (message) {
    case WM_PAINT: Paint(*d); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: Click(*d, WlLowWord(lparam), WlHighWord(lparam), message == WM_LBUTTONDBLCLK); return 0;
    case WM_MOUSEMOVE:
        // Kept up to date on each move, because a timer repeat scrolls by the pointer's last known
        // place.
        d->held.x = WlLowWord(lparam);
        d->held.y = WlHighWord(lparam);
        DragThumb(*d, WlHighWord(lparam));
        return 0;
    case WM_LBUTTONUP:
        d->drag = Drag{};
        WlReleaseBar(&d->held);
        return 0;
    case WM_TIMER:
        if (d->heldList >= 0 && WlHeldBarRepeats(&d->held, wparam, BarOf(d->heldList), ScrollOf(ListOf(*d, d->heldList), d->heldList))) {
            ScrollList(*d, d->heldList, d->held.x, d->held.y, true);
            WlInvalidateRect(d->window, nullptr);
        }
        return 0;
    case WM_KEYDOWN: Key(*d, static_cast<int>(wparam)); return 0;
    // Only records the answer; the window must live until the loop has ended and WlCloseModal
    // deals with it.
    case WM_CLOSE: d->answer = kCancelled; return 0;
    default: return WlDefWindowProc(window, message, wparam, lparam);
    }
}

// Where browsing starts and the name the field starts with.
void Start(Dialog &d) {
    std::error_code ec;
    d.folder = fs::current_path(ec);
    // A relative folder is taken from the current one; an absolute one replaces it, as path's
    // operator/ does.
    if (d.ofn->initialDir != nullptr && *d.ofn->initialDir != '\0')
        d.folder = (d.folder / d.ofn->initialDir).lexically_normal();
    // Drops a trailing slash, "/home/a/" to "/home/a", the form Choose also keeps the folder in.
    if (d.folder.has_parent_path() && !d.folder.has_filename()) d.folder = d.folder.parent_path();
    std::string start = d.ofn->file;
    if (!start.empty()) {
        fs::path p = fs::path(start).is_absolute() ? fs::path(start) : d.folder / start;
        // "docs/a.txt" opens docs with "a.txt" in the field if docs exists; otherwise the whole
        // text stays as the name.
        if (fs::is_directory(p.parent_path(), ec)) {
            d.folder = p.parent_path().lexically_normal();
            start = p.filename().string();
        }
    }
    d.name = start;
    for (const Filter &f : d.filters) d.types.lines.push_back(f.description);
    // The index counts from 1 and is forced into range: with two filters, 0 selects the first and
    // 5 the second.
    if (!d.filters.empty()) d.types.selected = static_cast<int>(std::min<size_t>(std::max(d.ofn->filterIndex, 1u), d.filters.size())) - 1;
    Fill(d);
}

}  // namespace

bool WlGetOpenFileName(WlOpenFileName *ofn) {
    if (ofn == nullptr || ofn->file == nullptr || ofn->maxFile == 0) return false;
    if (!WlClassRegistered(kClass) && !WlRegisterClass(WlClass{kClass, CS_DBLCLKS, DialogProc, 0})) return false;
    Dialog d;
    d.ofn = ofn;
    d.filters = ParseFilters(ofn->filter);
    // Start reads the buffer as a string, so a caller's buffer without a NUL must get one first.
    ofn->file[ofn->maxFile - 1] = '\0';
    Start(d);
    int cw, rh;
    Cells(&cw, &rh);
    int width = kColumns * cw + 2 * kMargin, height = kRows * rh + 2 * kMargin;
    Dialog *outer = g_running;
    // Set before the window exists, so every return from here on must put outer back: d lives on
    // this stack and would otherwise leave a dangling pointer.
    g_running = &d;
    d.window = WlCreateWindow(kClass, ofn->title ? ofn->title : "Open", WS_CAPTION, (WlScreenWidth() - width) / 2,
                              (WlScreenHeight() - height) / 2, width, height, 0, 0, nullptr);
    if (d.window == 0) {
        g_running = outer;
        return false;
    }
    // Read before the dialog takes the focus, for WlCloseModal.
    WlHandle focus = WlGetFocus();
    WlShowWindow(d.window, SW_SHOWNORMAL);
    WlSetFocus(d.window);
    WlModalEnd end = WlModalLoop(d.window, [](void *dialog) { return static_cast<Dialog *>(dialog)->answer != kOpen; }, &d);
    // A quit that ends the loop counts as a cancel, whatever the answer was.
    if (end.quit) d.answer = kCancelled;
    WlCloseModal(d.window, focus, end);
    g_running = outer;
    return d.answer == kChosen;
}
