// The images to break on: name patterns, kept in upper case; the program
// stops when it loads an image whose name holds one ("*" holds for every
// image). The Break command's IMage option edits and lists them.
#include <cstring>
#include <string>

#include "dig/ascii_case.h"
#include "dravik/h/brk_points.h"
#include "dravik/h/commands.h"
#include "dravik/h/input.h"
#include "dravik/h/keywords.h"

namespace {

// Owned here and kept in the order added; duplicates are allowed.
TextListEntry *g_images = nullptr;

std::string Upper(const char *text, size_t length) {
    std::string upper(text, length);
    for (char &c : upper) c = text::AsciiUpper(c);
    return upper;
}

void Append(const std::string &name) {
    TextListEntry **link = &g_images;
    while (*link != nullptr) link = &(*link)->next;
    *link = NewTextListEntry(name.c_str(), name.size());
}

}  // namespace

void InitImageBreaks() { FiniImageBreaks(); }

void FiniImageBreaks() {
    FreeTextList(g_images);
    g_images = nullptr;
}

void AddImageBreak(const char *name) { Append(Upper(name, std::strlen(name))); }

// Clearing needs the whole pattern, not a part of it, and removes the first equal entry, so a
// pattern added twice must be cleared twice. An unknown pattern changes nothing.
void SetImageBreak(const char *name, size_t length, bool clear) {
    std::string upper = Upper(name, length);
    if (!clear) {
        Append(upper);
        return;
    }
    for (TextListEntry **link = &g_images; *link != nullptr; link = &(*link)->next) {
        if (upper != (*link)->text) continue;
        TextListEntry *gone = *link;
        *link = gone->next;
        // FreeTextList frees a whole chain, so the entry is cut off from its followers, which stay
        // in the list.
        gone->next = nullptr;
        FreeTextList(gone);
        return;
    }
}

const char *ImageBreakText(const TextListEntry *entry) { return entry->text; }

// Null starts the walk at the first entry, and null comes back after the last.
const TextListEntry *NextImageBreak(const TextListEntry *entry) {
    return entry == nullptr ? g_images : entry->next;
}

// Patterns are stored in upper case, so the image name is raised too: "LIBC" is found in
// "/lib/libc.so". Just the first character is tested for the star, so "*abc" also holds for every
// image.
bool ShouldBreakOnImageLoad(const char *image_name) {
    std::string upper = Upper(image_name, std::strlen(image_name));
    for (const TextListEntry *e = g_images; e != nullptr; e = e->next)
        if (e->text[0] == '*' || upper.find(e->text) != std::string::npos) return true;
    return false;
}

// Builds the command that would repeat this setting, with the clear option placed before the name.
std::string ImageBreakCommandText(const char *name, bool clear) {
    char word[32];
    std::string text = GetCommandName(kCmdBreak);
    GetKeywordName(kBreakOptionWords, kBreakOptionImage, word);
    text += std::string("/") + word;
    if (clear) {
        GetKeywordName(kBreakOptionWords, kBreakOptionClear, word);
        text += std::string("/") + word;
    }
    return text + " " + Upper(name, std::strlen(name));
}
