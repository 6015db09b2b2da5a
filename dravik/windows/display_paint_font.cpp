// The Display, PAint and FOnt commands: per-class layout, colours and
// fonts, and the configuration lines that recreate them.
#include "dravik/windows/display_paint_font.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "aui/aui.h"
#include "aui/aui_status.h"
#include "dravik/engine/hooks.h"
#include "dravik/engine/host_screen.h"
#include "dravik/engine/key_bindings.h"
#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/input.h"
#include "dravik/h/keywords.h"
#include "dravik/h/literals.h"
#include "dravik/h/memory.h"
#include "dravik/h/prs_parse.h"
#include "dravik/h/scanner.h"
#include "dravik/h/set_options.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/window_classes.h"
#include "dravik/windows/windows.h"
#include "gui/gui_area.h"
#include "gui/gui_colour_set.h"
#include "gui/gui_paint.h"
#include "gui/gui_scale.h"
#include "gui/gui_scroll_contents.h"
#include "gui/gui_services.h"
#include "gui/gui_states.h"

namespace {

constexpr unsigned kClassAllSlot = kClassAll;

// Foreground and background pairs indexed by attribute number: entry 0, {7, 1}, is white on blue
// in the terms of kColours. Entries 5 and 13 are equal here, as SetWindowAttribute keeps them
// later.
const GUIColourPair kDefaultWindowColours[kWindowColourCount] = {
    {7, 1}, {15, 1}, {8, 1}, {15, 0}, {14, 0}, {0, 15}, {14, 1}, {8, 15}, {1, 3}, {8, 15},
    {15, 4}, {8, 0}, {8, 3}, {0, 15}, {15, 0}, {15, 4}, {4, 15}, {4, 15}, {12, 0},
};
GUIColourPair g_status_colours{15, 1};

// Set by PAint for window classes and by FOnt, but not for status or dialog colours, which
// PaintCommand applies itself. ApplyWindowColours clears it.
bool g_changed = false;

WindowClassId Class(unsigned cls) { return static_cast<WindowClassId>(cls); }

// The class's own colour set, null when it has none.
const GUIColourPair *OwnColours(unsigned cls) {
    int count = 0;
    const GUIColourPair *set = WindowClassColours(Class(cls), &count);
    // A set shorter than kWindowColourCount counts as none, so callers may index the result from 0
    // to 18 without checking.
    return count >= kWindowColourCount ? set : nullptr;
}

// The attribute words and the attributes they name.
constexpr KeywordList kAttributeWords =
    "Active\0SElected\0STandout\0Disabled\0Plain\0Frame\0ICon\0MEnu\0TItle\0BUtton\0SHadow\0";
// Each value is the bit for the word at the same place in kAttributeWords: word n has bit n - 1,
// so Standout, the third word, is 0x004. The list and these values must change together.
enum : uint16_t {
    kActive = 0x001, kSelected = 0x002, kStandout = 0x004, kDisabled = 0x008, kPlain = 0x010, kFrame = 0x020,
    kIcon = 0x040, kMenu = 0x080, kTitle = 0x100, kButton = 0x200, kShadow = 0x400,
};
struct AttributeRow {
    uint8_t attribute;
    uint16_t words;
};
// A row matches only when its whole set of words is given. Order matters: {0, 0} comes before {12,
// 0}, so no words at all select attribute 0, and {12, 0} is not reached by words. Going the other
// way, attribute 0 finds the menu plain row first, so that is how it is written out.
const AttributeRow kWindowAttributes[] = {
    {0, kMenu | kPlain}, {1, kMenu | kStandout}, {2, kMenu | kDisabled}, {3, kMenu | kActive},
    {4, kMenu | kActive | kStandout}, {0, 0}, {6, kMenu | kFrame}, {7, kTitle | kDisabled},
    {8, kFrame | kActive}, {9, kFrame | kDisabled}, {10, kIcon}, {11, kMenu | kActive | kDisabled},
    {12, 0}, {13, kPlain}, {14, kActive}, {15, kSelected}, {16, kStandout}, {17, kButton},
    {18, kActive | kStandout},
};
// The two {0, 0} rows fill the places of pairs 3 and 4, which have no words of their own:
// PaintCommand copies pair 0 into them and PaintConfigWriter leaves them out.
const AttributeRow kDialogAttributes[] = {
    {0, kPlain}, {1, kFrame}, {2, kShadow}, {0, 0}, {0, 0},
    {5, kButton | kPlain}, {6, kButton | kStandout}, {7, kButton | kActive}, {8, kButton | kActive | kStandout},
};
// Attribute 5 of a window set mirrors attribute 13 and is never named.
constexpr uint8_t kMirroredAttribute = 5, kPlainAttribute = 13, kUnnamedAttribute = 12;
constexpr uint8_t kStandoutAttribute = 16, kActiveStandoutAttribute = 18, kActiveAttribute = 14;

constexpr KeywordList kColourWords =
    "BLAck\0BLUe\0BRIght\0BROwn\0Cyan\0GRAy\0GREEn\0GREY\0MAgenta\0Red\0White\0Yellow\0";
// Bits follow the order of kColourWords in the same way as the attribute bits, so a new word in
// the middle of the list shifts every value after it.
enum : uint16_t {
    kBlack = 0x001, kBlue = 0x002, kBright = 0x004, kBrown = 0x008, kCyan = 0x010, kGray = 0x020,
    kGreen = 0x040, kGrey = 0x080, kMagenta = 0x100, kRed = 0x200, kWhite = 0x400, kYellow = 0x800,
};
struct ColourRow {
    uint8_t colour;
    uint16_t words;
};
// Colour 14 has two rows. Both yellow and bright brown are accepted, but ColourText takes the
// first row and so writes yellow. No row uses the kGray bit, because ScanColour turns it into
// kGrey before searching.
const ColourRow kColours[] = {
    {0, kBlack}, {1, kBlue}, {2, kGreen}, {3, kCyan}, {4, kRed}, {5, kMagenta},
    {6, kBrown}, {7, kWhite}, {8, kGrey}, {9, kBright | kBlue}, {10, kBright | kGreen},
    {11, kBright | kCyan}, {12, kBright | kRed}, {13, kBright | kMagenta}, {14, kYellow},
    {14, kBright | kBrown}, {15, kBright | kWhite},
};

constexpr KeywordList kFirstWords = "TOolbar\0Status\0";
constexpr unsigned kFirstStatus = 2;
constexpr KeywordList kDialogWord = "DIalog\0";
constexpr KeywordList kOnWord = "On\0";

// The match is exact, not a subset test: active with standout is 0x005 and gives 18 in the window
// table, while a combination without a row gives -1, which PaintCommand reports.
template <size_t N>
int AttributeOf(const AttributeRow (&rows)[N], uint16_t words) {
    for (const AttributeRow &r : rows)
        if (r.words == words) return r.attribute;
    return -1;
}

template <size_t N>
uint16_t WordsOf(const AttributeRow (&rows)[N], uint8_t attribute) {
    for (const AttributeRow &r : rows)
        if (r.attribute == attribute) return r.words;
    return 0;
}

// Words of a bit set in ascending bit order, blank-separated.
std::string WordText(KeywordList list, uint16_t bits) {
    std::string text;
    char word[32];
    for (unsigned n = 1; n <= 16; ++n) {
        // Keywords are numbered from 1 and bits from 0, so 0x005 yields words 1 and 3. Each
        // keyword must fit the 32-character buffer.
        if (!(bits & (1u << (n - 1)))) continue;
        GetKeywordName(list, n, word);
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

// The inverse of one step of WordText: keyword n becomes bit n - 1. Zero means that no word of the
// list was found, which the callers use to end their loops.
uint16_t ScanWordBits(KeywordList list) {
    unsigned word = ScanKeyword(list);
    return word == 0 ? 0 : static_cast<uint16_t>(1u << (word - 1));
}

uint8_t ScanColour() {
    uint16_t bits = 0;
    // Bright alone does not finish a colour, so the loop reads on; any other word ends it. For
    // "bright blue" the bits go from 0x004 to 0x006, which is colour 9. Bright with no colour
    // after it matches no row and is reported below.
    while (bits == 0 || bits == kBright) {
        uint16_t word = ScanWordBits(kColourWords);
        if (word == 0) break;
        bits |= word;
    }
    // The scanner takes "gray" as a colour word: it is the colour "grey".
    if (bits & kGray) bits = static_cast<uint16_t>((bits & ~kGray) | kGrey);
    for (const ColourRow &r : kColours)
        if (r.words == bits) return r.colour;
    ReportError(kErrLocation, LiteralId::MissingOrInvalidColourAttribute);
    return 0;
}

GUIColourPair ScanColourPair() {
    GUIColourPair pair;
    pair.fore = ScanColour();
    // The result is ignored, so the word between the colours is optional: "white blue" gives the
    // same pair as "white on blue".
    ScanKeyword(kOnWord);
    pair.back = ScanColour();
    RequireEndOfCommand();
    return pair;
}

// Gives text that ScanColour reads back to the same number. Bright is put in front by hand because
// WordText works in list order, where black and blue come before it: colour 9 must read bright
// blue, not blue bright.
std::string ColourText(uint8_t colour) {
    uint16_t bits = 0;
    for (const ColourRow &r : kColours)
        if (r.colour == colour) {
            bits = r.words;
            break;
        }
    uint16_t plain = static_cast<uint16_t>(bits & ~kBright);
    std::string text = (bits & kBright) ? "bright " : "";
    return text + WordText(kColourWords, static_cast<uint16_t>(plain & -plain));
}

// The class's set to change: a copy of the built-in one the first time.
GUIColourPair *OwnSet(unsigned cls, GUIColourPair *set) {
    const GUIColourPair *own = OwnColours(cls);
    // A full set is copied even though the caller changes a single attribute, because a class's
    // colours are stored as a whole set. The caller's array must hold kWindowColourCount pairs.
    std::memcpy(set, own != nullptr ? own : kDefaultWindowColours, sizeof kDefaultWindowColours);
    return set;
}

// Changes to a window set go through here so that attribute 5 follows attribute 13; the mirrored
// one has no words and could not be corrected by a command.
void SetWindowAttribute(GUIColourPair *set, int attribute, GUIColourPair pair) {
    set[attribute] = pair;
    if (attribute == kPlainAttribute) set[kMirroredAttribute] = pair;
}

// The dialog colours: the ones last given, from the library's defaults.
GUIColourSet &DialogColours() {
    // The library's defaults are fetched on first use, by PAint or by its configuration writer.
    // After that the set keeps what the user gave, so later changes add up.
    static GUIColourSet set;
    static bool filled = false;
    if (!filled) {
        GUIDefaultColourSet(&set);
        filled = true;
    }
    return set;
}

}  // namespace

void PaintCommand() {
    if (ScanKeyword(kFirstWords) == kFirstStatus) {
        g_status_colours = ScanColourPair();
        // A status line shown takes the colours when it is made anew.
        if (AUIHasStatusWindow()) {
            // The text is copied before the status window is closed, since the new window has to
            // show it again.
            std::string text = AUIStatusText();
            AUICloseStatusWindow();
            AUICreateStatusWindow(text.c_str(), g_status_colours);
        }
        return;
    }
    bool dialog = ScanKeyword(kDialogWord) != 0;
    unsigned cls = dialog ? 0 : ScanWindowName();
    uint16_t words = 0;
    // Attribute words are collected until something else comes, usually the first colour. Order
    // and repeats make no difference, because the bits are combined with OR.
    for (uint16_t w; (w = ScanWordBits(kAttributeWords)) != 0;) words |= w;
    int attribute = dialog ? AttributeOf(kDialogAttributes, words) : AttributeOf(kWindowAttributes, words);
    // Besides the -1 for unknown words, this keeps the index inside the set being changed: dialog
    // and window sets differ in length.
    if (attribute < 0 || attribute >= (dialog ? kGUIColourSetPairs : kWindowColourCount)) {
        ReportError(kErrLocation, LiteralId::MissingOrInvalidWindowAttribute);
        return;
    }
    GUIColourPair pair = ScanColourPair();
    if (dialog) {
        GUIColourSet &set = DialogColours();
        // The copy is taken before the change; compared with the result, it shows whether the
        // library needs the set again.
        GUIColourSet before = set;
        set.pairs[attribute] = pair;
        // Pairs 3 and 4 follow plain, which is why they need no configuration lines.
        if (attribute == 0) set.pairs[3] = set.pairs[4] = pair;
        // The library redraws with a new set; the same colours again change nothing.
        if (std::memcmp(&before, &set, sizeof set) != 0) GUISetUIColourSet(set);
        return;
    }
    GUIColourPair set[kWindowColourCount];
    SetWindowAttribute(OwnSet(cls, set), attribute, pair);
    SetWindowClassColours(Class(cls), kWindowColourCount, set);
    // A class with its own set would not see a change to "all", so the one attribute is changed in
    // each such set too. Classes without one are skipped: ClassColourSet already leads them to the
    // "all" set, and giving them a set would cut that link.
    if (cls == kClassAllSlot) {
        for (unsigned other = 0; other < kClassSlots; ++other) {
            if (other == kClassAllSlot || OwnColours(other) == nullptr) continue;
            SetWindowAttribute(OwnSet(other, set), attribute, pair);
            SetWindowClassColours(Class(other), kWindowColourCount, set);
        }
    }
    g_changed = true;
}

namespace {

// Class numbers start at 0 and keyword numbers at 1, so class 4 has the name of keyword 5.
std::string ClassName(unsigned cls) {
    char name[32];
    GetKeywordName(kWindowNameList, cls + 1, name);
    return name;
}

void PaintLine(const std::string &target, const std::string &words, GUIColourPair pair) {
    std::string line = std::string(GetCommandName(kCmdPaint)) + " " + target + " " + words;
    if (!words.empty()) line += " ";
    line += ColourText(pair.fore) + " on " + ColourText(pair.back);
    Ui().WriteLogLine(line.c_str());
}

}  // namespace

// The "all" lines must come first: PAint for "all" also overwrites the attribute in classes that
// have their own set, so it would undo class lines read before it.
void PaintConfigWriter() {
    const GUIColourPair *all = ClassColourSet(kClassAllSlot);
    for (int a = 0; a < kWindowColourCount; ++a)
        if (a != kMirroredAttribute && a != kUnnamedAttribute)
            PaintLine("all", WordText(kAttributeWords, WordsOf(kWindowAttributes, static_cast<uint8_t>(a))), all[a]);
    for (unsigned cls = 0; cls < kClassSlots; ++cls) {
        const GUIColourPair *own = OwnColours(cls);
        if (cls == kClassAllSlot || own == nullptr) continue;
        for (int a = 0; a < kWindowColourCount; ++a) {
            if (a == kMirroredAttribute || a == kUnnamedAttribute) continue;
            const GUIColourPair &p = own[a];
            // Only pairs that differ from the "all" set get a line, which keeps the saved file
            // short.
            if (p.fore == all[a].fore && p.back == all[a].back) continue;
            PaintLine(ClassName(cls), WordText(kAttributeWords, WordsOf(kWindowAttributes, static_cast<uint8_t>(a))), p);
        }
    }
    std::string status = std::string(GetCommandName(kCmdPaint)) + " status " + ColourText(g_status_colours.fore) +
                         " on " + ColourText(g_status_colours.back);
    Ui().WriteLogLine(status.c_str());
    const GUIColourSet &dialog = DialogColours();
    for (int a = 0; a < kGUIColourSetPairs; ++a)
        if (a != 3 && a != 4)
            PaintLine("dialog", WordText(kAttributeWords, WordsOf(kDialogAttributes, static_cast<uint8_t>(a))),
                      dialog.pairs[a]);
}

void FontCommand() {
    unsigned cls = ScanWindowName();
    const char *start = nullptr;
    size_t length = 0;
    if (!ScanItem(false, &start, &length) || start == nullptr) return;
    // The scanned item is a start and a length, so it is copied into a string to get the ending
    // NUL that SetWindowClassFont's text needs.
    std::string text(start, length);
    RequireEndOfCommand();
    // A font for "all" first clears the font of each class, the "all" slot included; ClassFontText
    // then leads them all to the text set just below. Setting it before the loop would lose it.
    if (cls == kClassAllSlot)
        for (unsigned other = 0; other < kClassSlots; ++other) SetWindowClassFont(Class(other), nullptr);
    SetWindowClassFont(Class(cls), text.c_str());
    g_changed = true;
}

namespace {

void FontLine(const std::string &target, const char *font) {
    // The braces make the font text a single item even with blanks in it. A missing font is
    // written as {}.
    std::string line = std::string(GetCommandName(kCmdFont)) + " " + target + " {" + (font != nullptr ? font : "") + "}";
    Ui().WriteLogLine(line.c_str());
}

}  // namespace

// The "all" line goes first because reading it back clears the fonts of the separate classes; the
// lines after it then set those that differ.
void FontConfigWriter() {
    const char *all = WindowClassFont(kClassAll);
    FontLine("all", all);
    for (unsigned cls = 0; cls < kClassSlots; ++cls) {
        const char *font = WindowClassFont(Class(cls));
        if (cls == kClassAllSlot || font == nullptr) continue;
        if (all != nullptr && std::strcmp(all, font) == 0) continue;
        FontLine(ClassName(cls), font);
    }
}

namespace {

// ---- Display

constexpr KeywordList kDisplayStates = "Open\0Close\0New\0MInimize\0MAximize\0Restore\0FLoating\0Fixed\0";
// The values are the keyword numbers in kDisplayStates, counted from 1, so both must keep the same
// order.
enum : unsigned { kOpen = 1, kClose, kNew, kMinimize, kMaximize, kRestore, kFloating, kFixed };
constexpr unsigned kFirstToolbar = 1;
constexpr int16_t kLogical = AUIUserExtent;

void InvalidDisplayOption() { ReportError(kErrLocation, LiteralId::MissingOrInvalidOption, GetCommandName(kCmdDisplay)); }

// "/state" words; every one read, the last of each kind kept.
void ScanStates(unsigned *state, unsigned *kind, bool kinds_allowed) {
    // "/minimize /restore" leaves kRestore. With no slash at all the caller's starting values
    // stand, so these serve as the defaults.
    while (CurrentToken() == kTokSlash) {
        ScanToken();
        unsigned word = ScanKeyword(kDisplayStates);
        if (word == 0) InvalidDisplayOption();
        if (word == kFloating || word == kFixed) {
            if (!kinds_allowed) InvalidDisplayOption();
            *kind = word;
        } else {
            *state = word;
        }
    }
}

GUIPoint LogicalScreen() { return GUIPoint{kLogical, kLogical}; }

// The main window's client area, or the whole screen with popups.
GUIPoint ReferenceSize() {
    AUIWindow *main = AUIMainWindow();
    GUIRect client;
    // The size is in user units in both cases. The client rectangle is asked for only when there
    // is a main window, and a failed request falls through to the full extent.
    if (!HostScreen().popups && main != nullptr && GUIClientRectUser(main->gui, &client))
        return GUIPoint{client.width, client.height};
    GUIPoint extent{kLogical, kLogical};
    GUIRoundUserScale(&extent);
    return extent;
}

// A layout with no width or no height counts as never set.
bool HasLayout(const GUIFactors &f) { return f.width != 0 && f.height != 0; }

// The window's area in user units relative to the main window's client area.
bool WindowRect(AUIWindow *w, GUIRect *rect) {
    UIArea area, use;
    GUIWindowArea(w->gui, &area);
    GUIWindow *parent = GUIParentOf(w->gui);
    if (parent != nullptr) {
        GUIUseAreaOnScreen(parent, &use);
        // Window areas are in screen cells, while layouts are relative to the parent: row 12 under
        // a parent whose usable area starts at row 1 becomes row 11.
        area.row = static_cast<uint8_t>(area.row - use.row);
        area.col = static_cast<uint8_t>(area.col - use.col);
    }
    GUICellRect cells{area.row, area.col, area.height, area.width};
    return GUICellRectToUser(cells, rect, true);
}

void MoveToLayout(AUIWindow *w, unsigned cls) {
    GUIRect rect;
    // A layout is held as factors of a reference size, not as cells, so the same layout gives a
    // larger or smaller rectangle as the client area changes.
    GUIRectFromFactors(*WindowClassLayout(static_cast<WindowClassId>(cls)), ReferenceSize(), &rect);
    GUISetRect(w->gui, rect);
}

// The main window's client area changed size: every class window with a
// remembered layout goes back to it in the new reference size. A class
// without one keeps its window where it is (an empty layout would shrink the
// window to nothing); with popups the reference is the whole screen, which
// did not change.
void ReapplyWindowLayout() {
    if (HostScreen().popups) return;
    for (AUIWindow *w = AUINextWindow(nullptr); w != nullptr; w = AUINextWindow(w))
        if (w->windowClass < kClassSlots && HasLayout(*WindowClassLayout(static_cast<WindowClassId>(w->windowClass))))
            MoveToLayout(w, w->windowClass);
}

long Limit(long value, long low, long high) { return value < low ? low : value > high ? high : value; }

// Reads the states and up to four numbers, updates the class's layout, then acts on the window.
// The layout is stored before the switch so that MoveToLayout already uses the new numbers.
void DisplayWindow(unsigned cls) {
    unsigned state = kOpen, kind = 0;
    ScanStates(&state, &kind, false);
    // -1 marks a number that was not given; the old layout supplies it further down.
    long n[4] = {-1, -1, -1, -1};
    bool given = false;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (CurrentToken() != kTokComma) break;
            ScanToken();
        }
        // An empty place is skipped but still counts. In ",,40" the first two turns find a comma,
        // the third reads 40 as the width, and the fourth stops for want of a comma; x, y and
        // height keep their old values.
        if (CurrentToken() == kTokComma || AtEndOfCommand()) continue;
        // Going through int32_t makes a value with its top bit set negative, so it is treated
        // below like a number left out.
        n[i] = static_cast<long>(static_cast<int32_t>(EvalULong()));
        given = true;
    }
    RequireEndOfCommand();
    GUIFactors &layout = *WindowClassLayout(static_cast<WindowClassId>(cls));
    GUIRect old;
    GUIRectFromFactors(layout, LogicalScreen(), &old);
    GUIPoint cell{};
    GUIUnitRectToUser(&cell);
    // The lower limits for width and height are the library's smallest window in cells times the
    // size of a cell, so a class with an empty layout still gets a usable size here.
    long x = Limit(n[0] >= 0 ? n[0] : old.x, 0, kLogical);
    long y = Limit(n[1] >= 0 ? n[1] : old.y, 0, kLogical);
    long width = Limit(n[2] >= 0 ? n[2] : old.width, static_cast<long>(kGUIMinColumns) * cell.x, kLogical);
    long height = Limit(n[3] >= 0 ? n[3] : old.height, static_cast<long>(kGUIMinRows) * cell.y, kLogical);
    // The position wins over the size: at x = kLogical - 100 a width of 400 is cut to 100, even if
    // that is below the smallest width.
    if (x + width > kLogical) width = kLogical - x;
    if (y + height > kLogical) height = kLogical - y;
    // Without numbers the stored layout is left alone, so the limits above do not alter it. With
    // numbers it changes even for /close, which is how DisplayConfigWriter's close lines restore
    // the layout of a closed window.
    if (given) {
        GUIRect rect{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(width),
                     static_cast<int16_t>(height)};
        GUIRectToFactors(rect, LogicalScreen(), &layout);
    }
    AUIWindow *w = cls == kClassCurrent ? AUIGetActiveWindow() : FindWindowOfClass(static_cast<WindowClassId>(cls));
    switch (state) {
    case kClose:
        if (cls == kClassAll) {
            for (AUIWindow *each = AUINextWindow(nullptr), *next; each != nullptr; each = next) {
                // The next window is fetched before this one is closed, because a closed window
                // cannot be used to continue the walk. Windows without a class slot stay open.
                next = AUINextWindow(each);
                if (each->windowClass < kClassSlots) AUIWndClose(each);
            }
        } else if (w != nullptr) {
            AUIWndClose(w);
        }
        break;
    case kMinimize:
    case kMaximize:
    case kRestore:
        // These states need a window, so one is opened when the class has none; the opener can
        // return null, and then nothing more is done.
        if (w == nullptr) w = WindowOpenerOf(static_cast<WindowClassId>(cls))();
        if (w == nullptr) break;
        if (state == kMinimize) GUIMinimise(w->gui);
        else if (state == kMaximize) GUIMaximise(w->gui);
        else GUIUnminimise(w->gui);
        break;
    default:
        // /new opens a window even when one exists, while plain /open brings the existing one
        // forward and moves it to its layout.
        if (state == kNew || w == nullptr) {
            WindowOpenerOf(static_cast<WindowClassId>(cls))();
        } else {
            AUIWndActivate(w);
            MoveToLayout(w, cls);
        }
        break;
    }
}

// Display alone: the screen redrawn once the rest of the line has run.
bool RedrawSource(void *, int op) {
    // The first call supplies an empty line. The request for the next one does the redraw and
    // returns false, so the source yields no further line.
    if (op == kInputFirst) {
        SetScanPos("");
        return true;
    }
    if (op == kInputNext) {
        AUIUpdateWindows();
        AUIWndRepaintNow(nullptr);
    }
    return false;
}

}  // namespace

void DisplayCommand() {
    if (AtEndOfCommand()) {
        // Pending hooks are run until none is left, so their effects are there before the redraw
        // is queued.
        while (RunPendingHook()) {
        }
        PushInput(nullptr, RedrawSource, false);
        if (InputTop() != nullptr) InputTop()->flags |= kInputNoCommand;
        return;
    }
    // Coordinates are read in decimal whatever radix the user has set, matching the %d that
    // DisplayLine writes.
    uint8_t radix = SetCurrentRadix(10);
    struct Restore {
        uint8_t radix;
        // The destructor puts the user's radix back on each return below, and also if an exception
        // leaves the function.
        ~Restore() { SetCurrentRadix(radix); }
    } restore{radix};
    unsigned first = ScanKeyword(kFirstWords);
    if (first == kFirstToolbar) {
        // The options and the number are still read and checked, so a configuration line for the
        // tool bar is accepted although it has no effect here.
        unsigned state = kOpen, kind = kFixed;
        ScanStates(&state, &kind, true);
        if (!AtEndOfCommand()) EvalULong();
        RequireEndOfCommand();
        // The character-mode host has no tool bar to show.
        return;
    }
    if (first == kFirstStatus) {
        unsigned state = kOpen, kind = 0;
        ScanStates(&state, &kind, false);
        RequireEndOfCommand();
        if (state == kOpen) {
            if (!AUIHasStatusWindow()) AUICreateStatusWindow("", g_status_colours);
        } else if (state == kClose) {
            AUICloseStatusWindow();
        } else {
            InvalidDisplayOption();
        }
        // Showing or closing the status line can change the room left for windows, so the command
        // window is placed first and then the remembered layouts are applied again.
        PlaceCommandWindow();
        ReapplyWindowLayout();
        return;
    }
    DisplayWindow(ScanWindowName());
}

namespace {

void SaveWindowClassRectOf(AUIWindow *w) {
    // A minimised or maximised rectangle would overwrite the normal one, so the last stored layout
    // is kept instead.
    if (w == nullptr || w->windowClass >= kClassSlots || GUIIsMinimised(w->gui) || GUIIsMaximised(w->gui)) return;
    GUIRect rect;
    if (!WindowRect(w, &rect)) return;
    // Stored as factors of the current reference size: a window half as wide as the client area is
    // later written as half of the logical width.
    GUIRectToFactors(rect, ReferenceSize(), WindowClassLayout(static_cast<WindowClassId>(w->windowClass)));
}

void DisplayLine(unsigned cls, const char *state, const GUIFactors &f) {
    GUIRect r;
    // The numbers are in logical units, the same ones DisplayWindow reads, so a saved line does
    // not depend on the size of the screen it was saved on.
    GUIRectFromFactors(f, LogicalScreen(), &r);
    char line[128];
    std::snprintf(line, sizeof line, "%s %s /%s %d,%d,%d,%d", GetCommandName(kCmdDisplay), ClassName(cls).c_str(),
                  state, r.x, r.y, r.width, r.height);
    Ui().WriteLogLine(line);
}

}  // namespace

void DisplayConfigWriter() {
    // Reading the file back closes the class windows first, so the lines that follow build the
    // arrangement from nothing.
    std::string line = std::string(GetCommandName(kCmdDisplay)) + " all /close";
    Ui().WriteLogLine(line.c_str());
    if (AUIHasStatusWindow()) Ui().WriteLogLine((std::string(GetCommandName(kCmdDisplay)) + " status").c_str());
    // Only whether a window of the class is open: saving the set-up must not
    // bring each window found to the front and change the stacking it saves.
    for (unsigned cls = 0; cls < kClassSlots; ++cls) {
        if (cls == kClassAll || AUIFindWindowByClass(nullptr, static_cast<uint8_t>(cls)) != nullptr) continue;
        const GUIFactors &f = *WindowClassLayout(static_cast<WindowClassId>(cls));
        // A closed class with a remembered layout is saved as a close line with numbers, so it
        // opens in its old place later. The ones with a window are written by the loop below.
        if (HasLayout(f)) DisplayLine(cls, "close", f);
    }
    // From the last window to the first, so that reading the file back
    // rebuilds the stacking order.
    AUIWindow *windows[256];
    int count = 0;
    for (AUIWindow *w = AUINextWindow(nullptr); w != nullptr && count < 256; w = AUINextWindow(w)) windows[count++] = w;
    // With three windows the entries are written 2, 1, 0: the front one is opened last and ends up
    // on top again. Windows beyond the 256 collected are not written.
    while (count-- > 0) {
        AUIWindow *w = windows[count];
        unsigned cls = w->windowClass;
        if (cls >= kClassSlots || cls == kClassAll || cls == kClassVariable || cls == kClassTmpFile) continue;
        // The layout is brought up to date just before it is written; a minimised or maximised
        // window is written with its last stored one.
        SaveWindowClassRectOf(w);
        // The line holds only a class, a state and a rectangle, not the file or address shown, so
        // these three kinds are saved as closed and only their place is kept.
        bool reopenable = cls != kClassFileView && cls != kClassMemory && cls != kClassBinary;
        DisplayLine(cls, reopenable ? "open" : "close", *WindowClassLayout(static_cast<WindowClassId>(cls)));
    }
}

// The result is not null and has at least kWindowColourCount pairs, whichever of the three sets is
// chosen.
const GUIColourPair *ClassColourSet(unsigned cls) {
    if (cls >= kClassSlots) return kDefaultWindowColours;
    if (const GUIColourPair *own = OwnColours(cls)) return own;
    if (const GUIColourPair *all = OwnColours(kClassAllSlot)) return all;
    return kDefaultWindowColours;
}

// A number outside the class slots is not looked up in the table and gets the default font.
const char *ClassFontText(unsigned cls) {
    const char *font = cls < kClassSlots ? WindowClassFont(Class(cls)) : nullptr;
    return font != nullptr ? font : WindowClassFont(kClassAll);
}

uint8_t CurrentPieceColour(uint8_t attribute) {
    // Attribute 16 becomes 18, and any other one, such as plain 13, becomes 14.
    return attribute == kStandoutAttribute ? kActiveStandoutAttribute : kActiveAttribute;
}

bool ColoursOrFontsChanged() { return g_changed; }

void ApplyWindowColours() {
    if (!g_changed) return;
    g_changed = false;
    for (AUIWindow *w = AUINextWindow(nullptr); w != nullptr; w = AUINextWindow(w)) {
        if (w->windowClass >= kClassSlots) continue;
        AUIWndSetColours(w, kWindowColourCount, ClassColourSet(w->windowClass));
        // When neither the class nor "all" has a font text, the window keeps the font it has.
        if (const char *font = ClassFontText(w->windowClass)) GUIApplyFontText(w->gui, font);
    }
}

void SaveWindowClassRect(AUIWindow *w) { SaveWindowClassRectOf(w); }
