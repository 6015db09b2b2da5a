// Fonts made from descriptions, their text form, windows' fonts and the
// faces fontconfig knows.
#include "platform/wl/wl_font.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/wl/wl_internal.h"

namespace {

struct FontRecord {
    bool live = false;
    XftFont *xft = nullptr;
    WlLogFont description;
    // The upright glyphs' extent about the base line (a turned font's own
    // ascent and descent are those of its turned box), the turn in radians
    // anticlockwise, and where the underline and the strike-out lie: their
    // tops below and above the base line, and their thickness.
    int ascent = 0, descent = 0;
    double angle = 0;
    int underlineBelow = 0, strikeAbove = 0, lineThickness = 1;
};

// Font n is fonts[n - 1].
std::vector<FontRecord> fonts;

FontRecord *Find(WlFont font) {
    if (font == 0 || font > fonts.size() || !fonts[font - 1].live) return nullptr;
    return &fonts[font - 1];
}

constexpr int kNumbers = 13;
// Past this a font text (read from a settings file, say) asks for glyphs
// of absurd height or width: such a font cannot be made.
constexpr int kMaxPixels = 1024;
constexpr double kPointsPerInch = 72.0, kMillimetresPerInch = 25.4;

constexpr double kTenthsOfDegreeToRadians = 3.14159265358979323846 / 1800.0;
// The letters whose mean advance is a font's average width.
constexpr const char kAverageLetters[] = "abcdefghijklmnopqrstuvwxyz ";

// The language a character set asks a face to cover, or nullptr.
const char *LanguageOf(int char_set) {
    switch (char_set) {
#define WL_CHARSET(number, language) \
    case number: return language;
#include "platform/wl/wl_charsets.def"
#undef WL_CHARSET
    default: return nullptr;
    }
}

FcPattern *Wanted(const WlLogFont &d, double pixels, const char *language, bool with_face) {
    FcPattern *want = FcPatternCreate();
    if (with_face && !d.face.empty()) FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8 *>(d.face.c_str()));
    if (language != nullptr) FcPatternAddString(want, FC_LANG, reinterpret_cast<const FcChar8 *>(language));
    FcPatternAddDouble(want, FC_PIXEL_SIZE, pixels);
    FcPatternAddInteger(want, FC_WEIGHT, d.weight >= kWlBoldWeight ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(want, FC_SLANT, d.italic != 0 ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    return want;
}

// The font fontconfig matches to a pattern (which it takes), or nullptr.
XftFont *OpenMatch(FcPattern *want) {
    WlState &s = WlGlobal();
    FcResult result;
    FcPattern *match = XftFontMatch(s.display, s.screen, want, &result);
    FcPatternDestroy(want);
    XftFont *xft = match ? XftFontOpenPattern(s.display, match) : nullptr;
    if (xft == nullptr && match) FcPatternDestroy(match);
    return xft;
}

bool Covers(XftFont *f, const char *language) {
    FcLangSet *languages = nullptr;
    return FcPatternGetLangSet(f->pattern, FC_LANG, 0, &languages) == FcResultMatch &&
           FcLangSetHasLang(languages, reinterpret_cast<const FcChar8 *>(language)) != FcLangDifferentLang;
}

// The face asked for, unless a character set is asked for that it lacks
// and another face has: a font for Japanese texts names a face its maker
// had, which need not hold a kana here.
XftFont *OpenFace(const WlLogFont &d, double pixels) {
    const char *language = LanguageOf(d.charSet);
    XftFont *xft = OpenMatch(Wanted(d, pixels, language, true));
    if (xft == nullptr || language == nullptr || Covers(xft, language)) return xft;
    XftFont *other = OpenMatch(Wanted(d, pixels, language, false));
    if (other == nullptr) return xft;
    XftFont *keep = Covers(other, language) ? other : xft;
    XftFontClose(WlGlobal().display, keep == other ? xft : other);
    return keep;
}

int Advance(XftFont *f, const char *text) {
    XGlyphInfo info;
    XftTextExtents8(WlGlobal().display, f, reinterpret_cast<const FcChar8 *>(text), static_cast<int>(std::strlen(text)),
                    &info);
    return info.xOff;
}

// The upright font's extent and lines, kept for when it is turned.
void MeasureUpright(FontRecord &r) {
    XftFont *f = r.xft;
    r.ascent = f->ascent;
    r.descent = f->descent;
    r.lineThickness = std::max(1, static_cast<int>(std::lround((f->ascent + f->descent) / 20.0)));
    // Within the descent, a third of it below the base line.
    r.underlineBelow = std::max(1, std::min(static_cast<int>(std::lround(f->descent / 3.0)), f->descent - r.lineThickness));
    // Through the middle of the small letters.
    XGlyphInfo x;
    XftTextExtents8(WlGlobal().display, f, reinterpret_cast<const FcChar8 *>("x"), 1, &x);
    int x_height = x.y > 0 ? x.y : f->ascent / 2;
    r.strikeAbove = (x_height + r.lineThickness) / 2;
}

// The glyphs widened to the width asked for and turned by the escapement:
// the same face again through a matrix. The upright font stays when that
// cannot be made.
void Shape(FontRecord &r) {
    const WlLogFont &d = r.description;
    r.angle = (d.escapement % 3600) * kTenthsOfDegreeToRadians;
    double stretch = 1;
    if (d.width != 0) {
        int letters = static_cast<int>(std::strlen(kAverageLetters));
        double average = static_cast<double>(Advance(r.xft, kAverageLetters)) / letters;
        if (average > 0) stretch = std::abs(d.width) / average;
    }
    if (stretch == 1 && r.angle == 0) return;
    FcMatrix m, *made = nullptr;
    FcMatrixInit(&m);
    // A slant the face was given (a synthetic italic) comes first.
    if (FcPatternGetMatrix(r.xft->pattern, FC_MATRIX, 0, &made) == FcResultMatch) m = *made;
    FcMatrixScale(&m, stretch, 1);
    FcMatrixRotate(&m, std::cos(r.angle), std::sin(r.angle));
    FcPattern *pattern = FcPatternDuplicate(r.xft->pattern);
    FcPatternDel(pattern, FC_MATRIX);
    FcPatternAddMatrix(pattern, FC_MATRIX, &m);
    WlState &s = WlGlobal();
    XftFont *shaped = XftFontOpenPattern(s.display, pattern);
    if (shaped == nullptr) {
        FcPatternDestroy(pattern);
        r.angle = 0;
        return;
    }
    XftFontClose(s.display, r.xft);
    r.xft = shaped;
}

// A rectangle along a turned base line: from `along` to `along + length`
// on it and from `across` to `across + depth` below it, measured from the
// cell's top left corner (x, y).
void FillTurned(XftDraw *draw, int x, int y, double angle, double along, double across, double length, double depth,
                WlColour colour) {
    WlState &s = WlGlobal();
    double c = std::cos(angle), n = std::sin(angle);
    auto point = [&](double a, double b) {
        return XPoint{static_cast<short>(std::lround(x + a * c + b * n)), static_cast<short>(std::lround(y - a * n + b * c))};
    };
    XPoint corners[4] = {point(along, across), point(along + length, across), point(along + length, across + depth),
                         point(along, across + depth)};
    XRenderColor rc = WlRenderColour(colour);
    XftColor xc;
    Visual *visual = DefaultVisual(s.display, s.screen);
    Colormap map = DefaultColormap(s.display, s.screen);
    XftColorAllocValue(s.display, visual, map, &rc, &xc);
    GC gc = XCreateGC(s.display, XftDrawDrawable(draw), 0, nullptr);
    XSetForeground(s.display, gc, xc.pixel);
    XFillPolygon(s.display, XftDrawDrawable(draw), gc, corners, 4, Convex, CoordModeOrigin);
    XFreeGC(s.display, gc);
    XftColorFree(s.display, visual, map, &xc);
}

double DotsPerInch() {
    WlState &s = WlGlobal();
    int mm = DisplayHeightMM(s.display, s.screen);
    return mm > 0 ? DisplayHeight(s.display, s.screen) * kMillimetresPerInch / mm : 96.0;
}

// A text's extent along a base line that may be turned.
int AlongBaseLine(WlAdvance a) { return a.y == 0 ? a.x : static_cast<int>(std::lround(std::hypot(a.x, a.y))); }

}  // namespace

XftFont *WlXftFontOf(uint32_t font) {
    FontRecord *r = Find(font);
    return r != nullptr ? r->xft : WlGlobal().font;
}

void WlCloseCreatedFonts() {
    WlState &s = WlGlobal();
    for (FontRecord &r : fonts)
        if (r.live && s.display != nullptr) XftFontClose(s.display, r.xft);
    fonts.clear();
}

WlFont WlCreateFont(const WlLogFont &d) {
    WlState &s = WlGlobal();
    if (s.display == nullptr || s.font == nullptr || std::abs(static_cast<long>(d.height)) > kMaxPixels ||
        std::abs(static_cast<long>(d.width)) > kMaxPixels)
        return 0;
    double pixels = d.height != 0 ? std::abs(d.height) : WlFontPixels(s.font);
    FontRecord r;
    r.xft = OpenFace(d, pixels);
    if (r.xft == nullptr) return 0;
    r.live = true;
    r.description = d;
    MeasureUpright(r);
    Shape(r);
    fonts.push_back(r);
    return static_cast<WlFont>(fonts.size());
}

void WlDeleteFont(WlFont font) {
    FontRecord *r = Find(font);
    if (r == nullptr) return;
    WlState &s = WlGlobal();
    for (WlWindow &w : s.windows)
        if (w.font == font) w.font = 0;
    XftFontClose(s.display, r->xft);
    *r = FontRecord{};
    s.dumpDirty = true;
}

bool WlGetFontInfo(WlFont font, WlLogFont *d) {
    if (d == nullptr) return false;
    if (FontRecord *r = Find(font)) {
        *d = r->description;
        return true;
    }
    WlState &s = WlGlobal();
    if (font != 0 || s.font == nullptr) return false;
    // The layer's own font, described as it was made.
    *d = WlLogFont{};
    d->height = -static_cast<int>(std::lround(WlFontPixels(s.font)));
    FcChar8 *family = nullptr;
    if (FcPatternGetString(s.font->pattern, FC_FAMILY, 0, &family) == FcResultMatch)
        d->face = reinterpret_cast<const char *>(family);
    return true;
}

std::string WlFontText(const WlLogFont &d) {
    char numbers[kNumbers * 12 + 1];
    std::snprintf(numbers, sizeof numbers, "%d %d %d %d %d %d %d %d %d %d %d %d %d ", d.height, d.width,
                  d.escapement, d.orientation, d.weight, d.italic, d.underline, d.strikeOut, d.charSet,
                  d.outPrecision, d.clipPrecision, d.quality, d.pitchAndFamily);
    return numbers + ("\"" + d.face + "\"");
}

bool WlParseFontText(const char *text, WlLogFont *d) {
    if (text == nullptr || d == nullptr) return false;
    int n[kNumbers];
    const char *p = text;
    for (int &value : n) {
        char *end = nullptr;
        long v = std::strtol(p, &end, 10);
        if (end == p || v < INT32_MIN || v > INT32_MAX) return false;
        value = static_cast<int>(v);
        p = end;
    }
    while (*p == ' ' || *p == '\t') ++p;
    std::string face = p;
    if (face.empty()) return false;
    if (face[0] == '"') face = face.size() >= 2 ? face.substr(1, face.size() - 2) : std::string();
    *d = WlLogFont{n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10], n[11], n[12], face};
    return true;
}

void WlSetWindowFont(WlHandle window, WlFont font) {
    WlWindow *w = WlFind(window);
    if (w == nullptr) return;
    w->font = Find(font) != nullptr ? font : 0;
    w->needsPaint = true;
    WlGlobal().dumpDirty = true;
}

WlFont WlGetWindowFont(WlHandle window) {
    WlWindow *w = WlFind(window);
    return w != nullptr ? w->font : 0;
}

void WlFontMetrics(WlFont font, int *char_width, int *char_height) {
    XftFont *f = WlXftFontOf(font);
    if (f == nullptr) {
        *char_width = *char_height = 0;
        return;
    }
    FontRecord *r = Find(font);
    *char_width = AlongBaseLine(WlTextAdvanceIn(f, "0"));
    *char_height = r != nullptr ? r->ascent + r->descent : f->ascent + f->descent;
}

int WlFontTextWidth(WlFont font, const char *text, int length) {
    XftFont *f = WlXftFontOf(font);
    if (f == nullptr || text == nullptr || length <= 0) return 0;
    return AlongBaseLine(WlTextAdvanceIn(f, std::string(text, static_cast<size_t>(length))));
}

void WlDrawFontText(XftDraw *draw, uint32_t font, int x, int y, const std::string &text, WlColour fg, WlColour bg,
                    int *length, int *height) {
    FontRecord *r = Find(font);
    XftFont *f = r != nullptr ? r->xft : WlGlobal().font;
    WlAdvance advance = WlTextAdvanceIn(f, text);
    int ascent = r != nullptr ? r->ascent : f->ascent;
    *height = ascent + (r != nullptr ? r->descent : f->descent);
    *length = AlongBaseLine(advance);
    bool underline = r != nullptr && r->description.underline != 0;
    bool strike_out = r != nullptr && r->description.strikeOut != 0;
    int thickness = r != nullptr ? r->lineThickness : 1;
    if (r == nullptr || r->angle == 0) {
        WlFill(draw, x, y, advance.x, *height, bg);
        WlDrawTextFrom(draw, f, x, y + ascent, text, fg);
        if (underline) WlFill(draw, x, y + ascent + r->underlineBelow, advance.x, thickness, fg);
        if (strike_out) WlFill(draw, x, y + ascent - r->strikeAbove, advance.x, thickness, fg);
        return;
    }
    // The cell turns about its top left corner, the base line with it.
    FillTurned(draw, x, y, r->angle, 0, 0, *length, *height, bg);
    WlDrawTextFrom(draw, f, x + static_cast<int>(std::lround(ascent * std::sin(r->angle))),
                   y + static_cast<int>(std::lround(ascent * std::cos(r->angle))), text, fg);
    if (underline) FillTurned(draw, x, y, r->angle, 0, ascent + r->underlineBelow, *length, thickness, fg);
    if (strike_out) FillTurned(draw, x, y, r->angle, 0, ascent - r->strikeAbove, *length, thickness, fg);
}

int WlFontHeightOfPoints(int points) {
    return -static_cast<int>(std::lround(points * DotsPerInch() / kPointsPerInch));
}

int WlFontPointsOfHeight(int height) {
    return static_cast<int>(std::lround(std::abs(height) * kPointsPerInch / DotsPerInch()));
}

std::vector<std::string> WlFontFaces() {
    std::vector<std::string> faces;
    FcPattern *all = FcPatternCreate();
    FcObjectSet *wanted = FcObjectSetBuild(FC_FAMILY, static_cast<char *>(nullptr));
    FcFontSet *set = FcFontList(nullptr, all, wanted);
    FcObjectSetDestroy(wanted);
    FcPatternDestroy(all);
    if (set == nullptr) return faces;
    for (int i = 0; i < set->nfont; ++i) {
        // A font may give several family names ("DejaVu Sans", "DejaVu Sans
        // Condensed"): each is a face of its own.
        FcChar8 *family = nullptr;
        for (int k = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, k, &family) == FcResultMatch; ++k)
            faces.emplace_back(reinterpret_cast<const char *>(family));
    }
    FcFontSetDestroy(set);
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    return faces;
}
