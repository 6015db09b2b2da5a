// The architecture plug-ins' display toggles as Set option words.
#include "dravik/h/arch_display_options.h"

#include <cstring>
#include <vector>

#include "dig/ascii_case.h"
#include "dravik/h/plugin_hosting.h"
#include "hosting/mad_manager.h"

namespace {

// The register-set class of each register kind (none for the disassembly).
constexpr uint16_t kSetClass[kArchOptionKinds] = {0, 1, 4, 8, 16};
// Toggle lists are triples of text ids (menu, on, off) ended by 0.
constexpr size_t kToggleStride = 3;
constexpr size_t kWordSize = 64;
constexpr size_t kNameSize = 64;

struct DeferredWord {
    MadArchCode arch;
    std::string text;
};
// Words that cannot be applied yet, by kind: their architecture is not loaded, or it lacks the
// register set. ApplyDeferredMADOptions tries them again.
std::vector<DeferredWord> g_deferred[kArchOptionKinds];

// Returning 1 ends the walk, so the first set of the class is the one kept.
MadWalkResult TakeFirstSet(const MadRegSet *set, void *data) {
    *static_cast<const MadRegSet **>(data) = set;
    return 1;
}

// The active architecture's register set of the kind's class (null: none).
const MadRegSet *RegisterSetOf(unsigned kind) {
    const MadRegSet *set = nullptr;
    MADRegSetWalk(kSetClass[kind], TakeFirstSet, &set);
    return set;
}

// The set is not used for the disassembly, so it may be null there.
const MadHostTextId *ToggleList(unsigned kind, const MadRegSet *set) {
    return kind == kArchAssembly ? MADDisasmToggleList() : MADRegSetDisplayToggleList(set);
}

// Sets the bits in on and clears those in off. With both 0 it changes nothing and just gives the
// current bits, which is how AppendActiveWords reads them.
uint16_t Toggle(unsigned kind, const MadRegSet *set, uint16_t on, uint16_t off) {
    return kind == kArchAssembly ? MADDisasmToggle(on, off) : MADRegSetDisplayToggle(set, on, off);
}

// The architecture's name in the words: the first word of its description.
std::string ArchName(MadArchCode code) {
    char text[kNameSize] = "";
    MADArchDescription(code, sizeof text, text);
    text[sizeof text - 1] = '\0';
    return std::string(text, std::strcspn(text, " \t"));
}

struct NameSearch {
    const char *name;
    size_t length;
    MadArchCode found;
};

MadWalkResult MatchArch(MadArchCode code, void *data) {
    auto *s = static_cast<NameSearch *>(data);
    std::string name = ArchName(code);
    // The lengths must agree first, or a mere prefix of an architecture's name would match.
    if (name.size() != s->length || !text::SameChars(name.c_str(), s->name, s->length, false)) return 0;
    s->found = code;
    return 1;
}

// Applies the word to the active architecture. A register word while that
// architecture lacks the set waits for it.
bool ApplyToActive(unsigned kind, const char *word, size_t length) {
    // An empty word, as left by a name with nothing after its slash, would pass the prefix test
    // below for any text.
    if (length == 0) return false;
    const MadRegSet *set = nullptr;
    if (kind != kArchAssembly) {
        set = RegisterSetOf(kind);
        // Without any architecture there is none for the word to wait for.
        if (set == nullptr && MADActiveArch() == kMadArchNone) return false;
        if (set == nullptr) {
            g_deferred[kind].push_back({MADActiveArch(), std::string(word, length)});
            return true;
        }
    }
    const MadHostTextId *list = ToggleList(kind, set);
    if (list == nullptr) return false;
    for (size_t i = 0; list[i] != 0; i += kToggleStride) {
        // The triple's place in the list is its bit number: the third triple starts at i = 6 and
        // has bit 1 << 2 = 4.
        uint16_t bit = static_cast<uint16_t>(1u << (i / kToggleStride));
        for (size_t which = 1; which <= 2; ++which) {
            char text[kWordSize];
            if (MADStringAsWord(list[i + which], sizeof text, text) >= sizeof text || text[0] == '\0') continue;
            // The word may be shortened: any leading part of a toggle's text matches, and the
            // first match in list order wins, the on text being tried before the off text.
            if (length > std::strlen(text) || !text::SameChars(text, word, length, false)) continue;
            if (which == 1) Toggle(kind, set, bit, 0);
            else Toggle(kind, set, 0, bit);
            return true;
        }
    }
    return false;
}

struct WordWriter {
    unsigned kind;
    std::string *line;
};

void AppendActiveWords(unsigned kind, const std::string &name, std::string &line) {
    const MadRegSet *set = kind == kArchAssembly ? nullptr : RegisterSetOf(kind);
    if (kind != kArchAssembly && set == nullptr) return;
    const MadHostTextId *list = ToggleList(kind, set);
    if (list == nullptr) return;
    uint16_t now = Toggle(kind, set, 0, 0);
    for (size_t i = 0; list[i] != 0; i += kToggleStride) {
        // Each toggle is written as the text of its present state, on or off, so reading the words
        // back restores both kinds.
        bool on = (now >> (i / kToggleStride) & 1u) != 0;
        char text[kWordSize];
        if (MADStringAsWord(list[i + (on ? 1 : 2)], sizeof text, text) >= sizeof text || text[0] == '\0') continue;
        line += name + "/" + text + " ";
    }
}

// The register and toggle calls work on the active architecture, so each one is selected in turn
// and the old one put back. Returning 0 keeps the walk going. Architectures that are not loaded
// are passed over here; their waiting words are added by AppendArchitectureWords.
MadWalkResult WriteArch(MadArchCode code, void *data) {
    auto *w = static_cast<WordWriter *>(data);
    if (MADCheckLoaded(code) != 0) return 0;
    MadArchCode old = MADSelectArch(code);
    AppendActiveWords(w->kind, ArchName(code), *w->line);
    MADSelectArch(old);
    return 0;
}

}  // namespace

// Takes "word" for the active architecture or "name/word" for a named one. The length bounds the
// text, so no terminator is needed: for "abc/de" with length 6 the name has 3 characters and the
// option 6 - 4 = 2. True means applied or put off until later; a word put off has not been checked
// against any toggle list.
bool ApplyArchitectureWord(unsigned kind, const char *word, size_t length) {
    if (kind >= kArchOptionKinds) return false;
    const char *slash = static_cast<const char *>(std::memchr(word, '/', length));
    if (slash == nullptr) return ApplyToActive(kind, word, length);
    NameSearch search{word, static_cast<size_t>(slash - word), kMadArchNone};
    if (MADWalkArchs(MatchArch, &search) == 0) return false;
    const char *option = slash + 1;
    size_t rest = length - static_cast<size_t>(option - word);
    if (MADCheckLoaded(search.found) != 0) {
        g_deferred[kind].push_back({search.found, std::string(option, rest)});
        return true;
    }
    MadArchCode old = MADSelectArch(search.found);
    bool done = ApplyToActive(kind, option, rest);
    MADSelectArch(old);
    return done;
}

void AppendArchitectureWords(unsigned kind, std::string &line) {
    if (kind >= kArchOptionKinds) return;
    WordWriter writer{kind, &line};
    MADWalkArchs(WriteArch, &writer);
    // Waiting words are written too, so a setting for an architecture that was never loaded is not
    // lost from the line.
    for (const DeferredWord &d : g_deferred[kind]) line += ArchName(d.arch) + "/" + d.text + " ";
}

// Acts only on words for the architecture active at the call, so that one has to be selected
// beforehand. Words for others go back in their old order.
void ApplyDeferredMADOptions() {
    MadArchCode active = MADActiveArch();
    for (unsigned kind = 0; kind < kArchOptionKinds; ++kind) {
        std::vector<DeferredWord> waiting;
        // The list is emptied before the loop because ApplyToActive may append to it again, which
        // would upset a loop running over the list itself.
        waiting.swap(g_deferred[kind]);
        for (const DeferredWord &d : waiting) {
            // A register word whose set this architecture lacks waits again.
            if (d.arch == active) ApplyToActive(kind, d.text.c_str(), d.text.size());
            else g_deferred[kind].push_back(d);
        }
    }
}

void FreeDeferredMADOptions() {
    for (auto &list : g_deferred) list.clear();
}
