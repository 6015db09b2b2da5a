// The Display, PAint and FOnt commands: per-class layout, colours and
// fonts, and the configuration lines that recreate them.
#include "dravik/windows/display_paint_font.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/key_bindings.h"
#include "dravik/h/keywords.h"
#include "dravik/h/literals.h"
#include "dravik/h/memory.h"
#include "dravik/h/scanner.h"
#include "dravik/h/set_options.h"
#include "dravik/h/ui_services.h"
#include "gui/gui_colour_set.h"
#include "gui/gui_scale.h"

namespace {

constexpr unsigned kClassAllSlot = 1;
constexpr unsigned kNoClass = 255;

const GUIColourPair kDefaultWindowColours[kWindowColourCount] = {
    {7, 1}, {15, 1}, {8, 1}, {15, 0}, {14, 0}, {0, 15}, {14, 1}, {8, 15}, {1, 3}, {8, 15},
    {15, 4}, {8, 0}, {8, 3}, {0, 15}, {15, 0}, {15, 4}, {4, 15}, {4, 15}, {12, 0},
};
GUIColourPair g_status_colours{15, 1};

GUIColourPair *g_colours[kClassSlots] = {};
char *g_fonts[kClassSlots] = {};
float g_layout[kClassSlots][4] = {};
bool g_changed = false;

// The attribute words and the attributes they name.
constexpr KeywordList kAttributeWords =
    "Active\0SElected\0STandout\0Disabled\0Plain\0Frame\0ICon\0MEnu\0TItle\0BUtton\0SHadow\0";
enum : uint16_t {
    kActive = 0x001, kSelected = 0x002, kStandout = 0x004, kDisabled = 0x008, kPlain = 0x010, kFrame = 0x020,
    kIcon = 0x040, kMenu = 0x080, kTitle = 0x100, kButton = 0x200, kShadow = 0x400,
};
struct AttributeRow {
    uint8_t attribute;
    uint16_t words;
};
const AttributeRow kWindowAttributes[] = {
    {0, kMenu | kPlain}, {1, kMenu | kStandout}, {2, kMenu | kDisabled}, {3, kMenu | kActive},
    {4, kMenu | kActive | kStandout}, {0, 0}, {6, kMenu | kFrame}, {7, kTitle | kDisabled},
    {8, kFrame | kActive}, {9, kFrame | kDisabled}, {10, kIcon}, {11, kMenu | kActive | kDisabled},
    {12, 0}, {13, kPlain}, {14, kActive}, {15, kSelected}, {16, kStandout}, {17, kButton},
    {18, kActive | kStandout},
};
const AttributeRow kDialogAttributes[] = {
    {0, kPlain}, {1, kFrame}, {2, kShadow}, {0, 0}, {0, 0},
    {5, kButton | kPlain}, {6, kButton | kStandout}, {7, kButton | kActive}, {8, kButton | kActive | kStandout},
};
// Attribute 5 of a window set mirrors attribute 13 and is never named.
constexpr uint8_t kMirroredAttribute = 5, kPlainAttribute = 13, kUnnamedAttribute = 12;
constexpr uint8_t kStandoutAttribute = 16, kActiveStandoutAttribute = 18, kActiveAttribute = 14;

constexpr KeywordList kColourWords =
    "BLAck\0BLUe\0BRIght\0BROwn\0Cyan\0GRAy\0GREEn\0GREY\0MAgenta\0Red\0White\0Yellow\0";
enum : uint16_t {
    kBlack = 0x001, kBlue = 0x002, kBright = 0x004, kBrown = 0x008, kCyan = 0x010, kGray = 0x020,
    kGreen = 0x040, kGrey = 0x080, kMagenta = 0x100, kRed = 0x200, kWhite = 0x400, kYellow = 0x800,
};
struct ColourRow {
    uint8_t colour;
    uint16_t words;
};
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
        if (!(bits & (1u << (n - 1)))) continue;
        GetKeywordName(list, n, word);
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

uint16_t ScanWordBits(KeywordList list) {
    unsigned word = ScanKeyword(list);
    return word == 0 ? 0 : static_cast<uint16_t>(1u << (word - 1));
}

uint8_t ScanColour() {
    uint16_t bits = 0;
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
    ScanKeyword(kOnWord);
    pair.back = ScanColour();
    RequireEndOfCommand();
    return pair;
}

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

GUIColourPair *OwnSet(unsigned cls) {
    if (g_colours[cls] == nullptr) {
        g_colours[cls] = new GUIColourPair[kWindowColourCount];
        std::memcpy(g_colours[cls], kDefaultWindowColours, sizeof kDefaultWindowColours);
    }
    return g_colours[cls];
}

void SetWindowAttribute(GUIColourPair *set, int attribute, GUIColourPair pair) {
    set[attribute] = pair;
    if (attribute == kPlainAttribute) set[kMirroredAttribute] = pair;
}

// The dialog colours: the ones last given, from the library's defaults.
GUIColourSet &DialogColours() {
    static GUIColourSet set;
    static bool filled = false;
    if (!filled) {
        GUIDefaultColourSet(&set);
        filled = true;
    }
    return set;
}

void PaintCommand() {
    if (ScanKeyword(kFirstWords) == kFirstStatus) {
        g_status_colours = ScanColourPair();
        return;
    }
    bool dialog = ScanKeyword(kDialogWord) != 0;
    unsigned cls = dialog ? 0 : ScanWindowName();
    uint16_t words = 0;
    for (uint16_t w; (w = ScanWordBits(kAttributeWords)) != 0;) words |= w;
    int attribute = dialog ? AttributeOf(kDialogAttributes, words) : AttributeOf(kWindowAttributes, words);
    if (attribute < 0 || attribute >= (dialog ? kGUIColourSetPairs : kWindowColourCount)) {
        ReportError(kErrLocation, LiteralId::MissingOrInvalidWindowAttribute);
        return;
    }
    GUIColourPair pair = ScanColourPair();
    if (dialog) {
        GUIColourSet &set = DialogColours();
        set.pairs[attribute] = pair;
        if (attribute == 0) set.pairs[3] = set.pairs[4] = pair;
        GUISetUIColourSet(set);
        return;
    }
    SetWindowAttribute(OwnSet(cls), attribute, pair);
    if (cls == kClassAllSlot)
        for (GUIColourPair *set : g_colours)
            if (set != nullptr) SetWindowAttribute(set, attribute, pair);
    g_changed = true;
}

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

void PaintConfigWriter() {
    const GUIColourPair *all = ClassColourSet(kClassAllSlot);
    for (int a = 0; a < kWindowColourCount; ++a)
        if (a != kMirroredAttribute && a != kUnnamedAttribute)
            PaintLine("all", WordText(kAttributeWords, WordsOf(kWindowAttributes, static_cast<uint8_t>(a))), all[a]);
    for (unsigned cls = 0; cls < kClassSlots; ++cls) {
        if (cls == kClassAllSlot || g_colours[cls] == nullptr) continue;
        for (int a = 0; a < kWindowColourCount; ++a) {
            if (a == kMirroredAttribute || a == kUnnamedAttribute) continue;
            const GUIColourPair &p = g_colours[cls][a];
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
    std::string text(start, length);
    RequireEndOfCommand();
    if (cls == kClassAllSlot) FreeClassFonts();
    MemFree(g_fonts[cls]);
    g_fonts[cls] = DupString(text.c_str());
    g_changed = true;
}

void FontLine(const std::string &target, const char *font) {
    std::string line = std::string(GetCommandName(kCmdFont)) + " " + target + " {" + (font != nullptr ? font : "") + "}";
    Ui().WriteLogLine(line.c_str());
}

void FontConfigWriter() {
    const char *all = g_fonts[kClassAllSlot];
    FontLine("all", all);
    for (unsigned cls = 0; cls < kClassSlots; ++cls) {
        if (cls == kClassAllSlot || g_fonts[cls] == nullptr) continue;
        if (all != nullptr && std::strcmp(all, g_fonts[cls]) == 0) continue;
        FontLine(ClassName(cls), g_fonts[cls]);
    }
}

}  // namespace

const GUIColourPair *ClassColourSet(unsigned cls) {
    if (cls < kClassSlots && g_colours[cls] != nullptr) return g_colours[cls];
    if (cls != kNoClass && g_colours[kClassAllSlot] != nullptr) return g_colours[kClassAllSlot];
    return kDefaultWindowColours;
}

const char *ClassFontText(unsigned cls) {
    if (cls < kClassSlots && g_fonts[cls] != nullptr) return g_fonts[cls];
    return g_fonts[kClassAllSlot];
}

const float *ClassLayout(unsigned cls) { return g_layout[cls < kClassSlots ? cls : 0]; }

void SetClassLayout(unsigned cls, const float factors[4]) {
    if (cls < kClassSlots) std::memcpy(g_layout[cls], factors, sizeof g_layout[cls]);
}

uint8_t CurrentPieceColour(uint8_t attribute) {
    return attribute == kStandoutAttribute ? kActiveStandoutAttribute : kActiveAttribute;
}

bool ColoursOrFontsChanged() { return g_changed; }

void InitClassFonts(const char *default_font) {
    MemFree(g_fonts[kClassAllSlot]);
    g_fonts[kClassAllSlot] = default_font != nullptr ? DupString(default_font) : nullptr;
}

void FreeClassFonts() {
    for (char *&font : g_fonts) {
        MemFree(font);
        font = nullptr;
    }
}

void FreeClassColours() {
    for (GUIColourPair *&set : g_colours) {
        delete[] set;
        set = nullptr;
    }
}

void InstallDisplayPaintFont() {
    SetCommandHandler(kCmdPaint, PaintCommand);
    SetCommandHandler(kCmdFont, FontCommand);
    SetConfigWriter(kShowPaint, PaintConfigWriter);
    SetConfigWriter(kShowFont, FontConfigWriter);
}
