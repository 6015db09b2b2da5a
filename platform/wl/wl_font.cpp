// Fonts made from descriptions, their text form, windows' fonts and the
// faces fontconfig knows.
#include "platform/wl/wl_font.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/wl/wl_internal.h"

namespace {

struct FontRecord {
    bool live = false;
    XftFont *xft = nullptr;
    WlLogFont description;
};

// Font n is fonts[n - 1].
std::vector<FontRecord> fonts;

FontRecord *Find(WlFont font) {
    if (font == 0 || font > fonts.size() || !fonts[font - 1].live) return nullptr;
    return &fonts[font - 1];
}

constexpr int kNumbers = 13;
// Past this a font text (read from a settings file, say) asks for glyphs
// of absurd size: such a font cannot be made.
constexpr int kMaxPixels = 1024;
constexpr double kPointsPerInch = 72.0, kMillimetresPerInch = 25.4;

double DotsPerInch() {
    WlState &s = WlGlobal();
    int mm = DisplayHeightMM(s.display, s.screen);
    return mm > 0 ? DisplayHeight(s.display, s.screen) * kMillimetresPerInch / mm : 96.0;
}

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
    if (s.display == nullptr || s.font == nullptr || d.height < -kMaxPixels || d.height > kMaxPixels) return 0;
    double pixels = d.height != 0 ? std::abs(d.height) : WlFontPixels(s.font);
    FcPattern *want = FcPatternCreate();
    if (!d.face.empty()) FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8 *>(d.face.c_str()));
    FcPatternAddDouble(want, FC_PIXEL_SIZE, pixels);
    FcPatternAddInteger(want, FC_WEIGHT, d.weight >= kWlBoldWeight ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(want, FC_SLANT, d.italic != 0 ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcResult result;
    FcPattern *match = XftFontMatch(s.display, s.screen, want, &result);
    FcPatternDestroy(want);
    XftFont *xft = match ? XftFontOpenPattern(s.display, match) : nullptr;
    if (xft == nullptr) {
        if (match) FcPatternDestroy(match);
        return 0;
    }
    fonts.push_back(FontRecord{true, xft, d});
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
    WlState &s = WlGlobal();
    XftFont *f = WlXftFontOf(font);
    if (f == nullptr) {
        *char_width = *char_height = 0;
        return;
    }
    XGlyphInfo info;
    XftTextExtents8(s.display, f, reinterpret_cast<const FcChar8 *>("0"), 1, &info);
    *char_width = info.xOff;
    *char_height = f->ascent + f->descent;
}

int WlFontTextWidth(WlFont font, const char *text, int length) {
    XftFont *f = WlXftFontOf(font);
    if (f == nullptr || text == nullptr || length <= 0) return 0;
    return WlTextWidthIn(f, std::string(text, static_cast<size_t>(length)));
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
