// Machine type names and architecture words at the scanner.
#include "dravik/engine/machine_words.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "dig/ascii_case.h"
#include "dravik/h/literals.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/scanner.h"
#include "hosting/mad_manager.h"

namespace {

// By default the active architecture plug-in's types, named as one word
// each (as the type options are typed).
MachineWordServices g_services{MADTypeWalk,
                               [](MadTypeHandle type, char *buffer, size_t size) {
                                   if (size == 0) return;
                                   buffer[0] = '\0';
                                   // A result that reaches the buffer size means the name did not
                                   // fit; it is emptied rather than matched in cut form.
                                   if (MADNameAsWord(type, static_cast<uint16_t>(size), buffer) >= size) buffer[0] = '\0';
                               },
                               nullptr};

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

struct TypeSearch {
    const char *text;
    MadTypeHandle best = kMadNoType;
    size_t best_length = 0;
    bool full = false;
};

// Compares the text with one type's name: a full match stops the walk, a
// longer partial match is kept.
MadWalkResult MatchType(MadTypeHandle type, void *data) {
    auto &search = *static_cast<TypeSearch *>(data);
    char name[512] = "";
    if (g_services.TypeName != nullptr) g_services.TypeName(type, name, sizeof name);
    size_t i = 0;
    while (name[i] != '\0' && search.text[i] != '\0' && text::AsciiLower(name[i]) == text::AsciiLower(search.text[i])) i++;
    // The typed word must be used up: "dwx" against dword stops at i = 2 with x left over and is
    // refused, while "dw" passes on as an abbreviation.
    if (IsWordChar(search.text[i])) return 0;  // the text goes on: no match
    // A complete name replaces any abbreviation kept so far, and returning 1 ends the walk.
    if (name[i] == '\0') {
        search.best = type;
        search.best_length = i;
        search.full = true;
        return 1;
    }
    // Since best_length starts at 0, a name that shares no letter with the text is never kept; the
    // strict comparison lets the earlier of two equal candidates stand.
    if (i > search.best_length) {
        search.best = type;
        search.best_length = i;
    }
    return 0;
}

bool SearchTypes(uint8_t mask, const char *text, TypeSearch &search) {
    // Reset on each call, because ScanMachineTypeName may use the same record for a second search.
    search = TypeSearch{};
    search.text = text;
    if (g_services.TypeWalk == nullptr) return false;
    g_services.TypeWalk(mask, MatchType, &search);
    return search.best != kMadNoType;
}

void TextOf(MadHostTextId id, char *buffer, size_t size) {
    if (g_services.HostString != nullptr) {
        g_services.HostString(id, buffer, size);
        return;
    }
    // Id 3, for example, reads message 30173. An id outside the message table yields the empty
    // text, which ScanMachineWord skips.
    std::snprintf(buffer, size, "%s", Literal(static_cast<uint16_t>(30170 + id)));
}

}  // namespace

MachineWordServices &MachineWordServiceTable() { return g_services; }

void MachineWordText(MadHostTextId id, char *buffer, size_t size) { TextOf(id, buffer, size); }

MadTypeHandle ScanMachineTypeName(uint8_t kinds, uint8_t *kind) {
    const char *text = ScanPos();
    TypeSearch search;
    size_t skip = 0;
    uint8_t found_kind = 0;
    // Memory types are tried first, and the I/O bit is masked out so that the walk is not asked
    // for both. With kIoTypeKinds, 0x9F, bit 0x40 is clear and this search is left out.
    if ((kinds & 0x40) && SearchTypes(static_cast<uint8_t>(kinds & ~0x80), text, search)) {
        found_kind = 0x40;
    } else if (kinds & 0x80) {
        const char *io = Literal(LiteralId::Io);
        size_t n = std::strlen(io);
        bool prefixed = true;
        // Once a letter differs, the && reads no more of the text, so a command that ends inside
        // the prefix is not read beyond its terminator.
        for (size_t i = 0; i < n; i++) prefixed = prefixed && text::AsciiLower(text[i]) == text::AsciiLower(io[i]);
        if (prefixed && SearchTypes(static_cast<uint8_t>(kinds & ~0x40), text + n, search)) {
            found_kind = 0x80;
            skip = n;
        }
    }
    if (found_kind == 0) return kMadNoType;
    if (kind != nullptr) *kind = found_kind;
    // Moves by the characters matched, not by the length of the type's name: "iobyte" with the
    // prefix "io" moves 2 + 4, an abbreviated "iob" only 2 + 1.
    SetScanPos(text + skip + search.best_length);
    return search.best;
}

const MadHostTextId *ScanMachineWord(const MadHostTextId *list) {
    const char *text = ScanPos();
    for (const MadHostTextId *id = list; *id != 0; id++) {
        char word[41];
        TextOf(*id, word, sizeof word);
        size_t n = std::strlen(word);
        // An empty word would match wherever the scanner stands on something other than a letter
        // or digit.
        if (n == 0) continue;
        size_t i = 0;
        while (i < n && text::AsciiLower(word[i]) == text::AsciiLower(text[i])) i++;
        // Unlike type names, these words cannot be shortened, and a following letter or digit
        // makes it a different word.
        if (i == n && !IsWordChar(text[n])) {
            SetScanPos(text + n);
            // Points into the caller's own list, so the entry's position can be worked out from
            // it.
            return id;
        }
    }
    return nullptr;
}
