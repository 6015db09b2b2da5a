// Texts drawn and measured as UTF-8: each character in the layer's font
// when it has the glyph, else in a fallback font that has it (the
// Japanese texts of the sampler, say). A byte that does not begin a valid
// UTF-8 sequence stands for itself, as the 8-bit texts of the other
// programs always did.
#include "platform/wl/wl_internal.h"

#include <fontconfig/fontconfig.h>

#include <unordered_set>
#include <vector>

namespace {

// The fallback fonts found so far, each of the size and shape (the matrix
// that turns or widens the glyphs) of the font it stands in for, and the
// characters no font has at a size (so that fontconfig is asked about each
// character once a size).
struct Fallback {
    double pixels;
    FcMatrix matrix;
    XftFont *font;
};
std::vector<Fallback> g_fallbacks;
std::unordered_set<uint64_t> g_missing;


// A missing character at a size, as one key.
uint64_t MissingKey(FcChar32 c, double pixels) { return (uint64_t(pixels * 64) << 32) | c; }

// The characters of the text being drawn, reused from text to text.
std::vector<FcChar32> g_chars;

// One character from s[i]; i moves past it.
FcChar32 NextChar(const std::string &s, size_t &i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = byte(i);
    size_t extra = lead >= 0xC2 && lead < 0xE0 ? 1 : lead >= 0xE0 && lead < 0xF0 ? 2 : lead >= 0xF0 && lead < 0xF5 ? 3 : 0;
    if (extra > 0 && i + extra < s.size()) {
        FcChar32 c = lead & (0x3Fu >> extra);
        bool valid = true;
        for (size_t k = 1; k <= extra && valid; ++k) {
            valid = (byte(i + k) & 0xC0) == 0x80;
            c = (c << 6) | (byte(i + k) & 0x3F);
        }
        // Overlong forms, surrogates and values past the last code point are
        // not UTF-8: their bytes stand for themselves.
        FcChar32 least = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
        if (valid && c >= least && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF)) {
            i += extra + 1;
            return c;
        }
    }
    ++i;
    return lead;
}

void Decode(const std::string &text) {
    g_chars.clear();
    for (size_t i = 0; i < text.size();) g_chars.push_back(NextChar(text, i));
}

FcMatrix MatrixOf(XftFont *f) {
    FcMatrix *m = nullptr, identity;
    FcMatrixInit(&identity);
    return FcPatternGetMatrix(f->pattern, FC_MATRIX, 0, &m) == FcResultMatch ? *m : identity;
}

// A font of the base font's size that has the character, or the base font
// (which draws its missing-glyph box) when none has it.
XftFont *FontFor(XftFont *base, FcChar32 c) {
    WlState &s = WlGlobal();
    if (XftCharExists(s.display, base, c)) return base;
    double pixels = WlFontPixels(base);
    FcMatrix matrix = MatrixOf(base);
    for (const Fallback &f : g_fallbacks)
        if (f.pixels == pixels && FcMatrixEqual(&f.matrix, &matrix) && XftCharExists(s.display, f.font, c)) return f.font;
    if (g_missing.count(MissingKey(c, pixels))) return base;
    // A font of the same size, shape and kind whose characters hold this one.
    FcPattern *want = FcPatternCreate();
    FcPatternAddDouble(want, FC_PIXEL_SIZE, pixels);
    FcPatternAddMatrix(want, FC_MATRIX, &matrix);
    FcCharSet *set = FcCharSetCreate();
    FcCharSetAddChar(set, c);
    FcPatternAddCharSet(want, FC_CHARSET, set);
    FcCharSetDestroy(set);
    FcResult result;
    FcPattern *match = XftFontMatch(s.display, s.screen, want, &result);
    FcPatternDestroy(want);
    XftFont *found = match ? XftFontOpenPattern(s.display, match) : nullptr;
    if (found == nullptr && match) FcPatternDestroy(match);
    if (found != nullptr && XftCharExists(s.display, found, c)) {
        g_fallbacks.push_back(Fallback{pixels, matrix, found});
        return found;
    }
    if (found != nullptr) XftFontClose(s.display, found);
    g_missing.insert(MissingKey(c, pixels));
    return base;
}

// Calls each(font, first, count, x, y) for the runs of characters that
// share a font, (x, y) being where the run starts from the text's start;
// answers the whole advance (downwards too for a turned font).
template <typename Each>
WlAdvance Runs(XftFont *base, Each each) {
    WlState &s = WlGlobal();
    WlAdvance at{0, 0};
    for (size_t i = 0; i < g_chars.size();) {
        XftFont *f = FontFor(base, g_chars[i]);
        size_t j = i + 1;
        while (j < g_chars.size() && FontFor(base, g_chars[j]) == f) ++j;
        int n = static_cast<int>(j - i);
        each(f, &g_chars[i], n, at.x, at.y);
        XGlyphInfo info;
        XftTextExtents32(s.display, f, &g_chars[i], n, &info);
        at.x += info.xOff;
        at.y += info.yOff;
        i = j;
    }
    return at;
}

}  // namespace

double WlFontPixels(XftFont *f) {
    double pixels = 0;
    if (FcPatternGetDouble(f->pattern, FC_PIXEL_SIZE, 0, &pixels) != FcResultMatch) pixels = f->ascent + f->descent;
    return pixels;
}

WlAdvance WlTextAdvanceIn(XftFont *base, const std::string &text) {
    Decode(text);
    return Runs(base, [](XftFont *, const FcChar32 *, int, int, int) {});
}

int WlTextWidthIn(XftFont *base, const std::string &text) { return WlTextAdvanceIn(base, text).x; }

int WlTextWidth(const std::string &text) { return WlTextWidthIn(WlGlobal().font, text); }

void WlDrawTextFrom(XftDraw *draw, XftFont *base, int x, int y, const std::string &text, WlColour colour) {
    WlState &s = WlGlobal();
    XRenderColor rc = WlRenderColour(colour);
    XftColor c;
    Visual *visual = DefaultVisual(s.display, s.screen);
    Colormap map = DefaultColormap(s.display, s.screen);
    XftColorAllocValue(s.display, visual, map, &rc, &c);
    Decode(text);
    // Every run sits on the base font's base line.
    Runs(base, [&](XftFont *f, const FcChar32 *chars, int n, int dx, int dy) {
        XftDrawString32(draw, &c, f, x + dx, y + dy, chars, n);
    });
    XftColorFree(s.display, visual, map, &c);
}

void WlDrawTextIn(XftDraw *draw, XftFont *base, int x, int y, const std::string &text, WlColour colour) {
    WlDrawTextFrom(draw, base, x, y + base->ascent, text, colour);
}

void WlDrawText(XftDraw *draw, int x, int y, const std::string &text, WlColour colour) {
    WlDrawTextIn(draw, WlGlobal().font, x, y, text, colour);
}

void WlCloseFallbackFonts() {
    WlState &s = WlGlobal();
    for (const Fallback &f : g_fallbacks) XftFontClose(s.display, f.font);
    g_fallbacks.clear();
    g_missing.clear();
    WlCloseCreatedFonts();
}
