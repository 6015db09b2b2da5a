// Symbol lookup patterns and the SYmbol set option.
#include "dravik/expr/symlookup_patterns.h"

#include <cstring>

#include "dravik/h/errors.h"
#include "dravik/h/exports_reader.h"
#include "dravik/h/file_layer.h"
#include "dravik/h/keywords.h"
#include "dravik/h/memory.h"
#include "dravik/h/prog_load.h"
#include "dravik/h/scanner.h"
#include "dravik/h/set_options.h"
#include "hosting/dip_manager.h"

namespace {

// Keeps an ordered list of name patterns and uses it to look symbols up, first exactly as written
// and then through each pattern until one gives a result. The list lives in file-wide state that
// is built on first use, and a flag tells a list not yet built from one emptied on purpose. The
// set option parses a whole command before it replaces or extends the list, and the configuration
// writer turns the list back into commands that rebuild it in order. A default case setting
// follows the last pattern and serves new patterns given without a case. Separate walks find
// images and modules by name, ignoring case.
struct LookupPattern {
    LookupPattern *next;
    bool respect_case;
    char text[1];  // allocated with its text
};

LookupPattern *g_patterns = nullptr;
bool g_default_respects_case = false;
bool g_initialised = false;

constexpr size_t kMaxPatternsPerCommand = 20;
constexpr size_t kWorkSize = 512;
constexpr DipStatus kNoSuchOperator = 0x4018;

LookupPattern *NewPattern(const char *text, size_t length, bool respect_case) {
    // The struct already holds one text byte, so adding length leaves room for the terminator:
    // "*_" has length 2 and fills text[0] to text[2].
    auto *p = static_cast<LookupPattern *>(MemAlloc(sizeof(LookupPattern) + length));
    if (p == nullptr) return nullptr;
    p->next = nullptr;
    p->respect_case = respect_case;
    std::memcpy(p->text, text, length);
    p->text[length] = '\0';
    return p;
}

void FreeList(LookupPattern *p) {
    while (p != nullptr) {
        // The link is read before the block is freed, since p may not be touched afterwards.
        LookupPattern *next = p->next;
        MemFree(p);
        p = next;
    }
}

LookupPattern *Last(LookupPattern *p) {
    while (p != nullptr && p->next != nullptr) p = p->next;
    return p;
}

// The start-up list is made on first use, so that no allocation runs
// before the heap wrappers are ready.
void EnsurePatterns();

// With an empty list the default keeps its last value, so patterns added later still have a case
// to take.
void FollowLastPattern() {
    if (LookupPattern *last = Last(g_patterns)) g_default_respects_case = last->respect_case;
}

DipSearchResult LookupOnce(uint8_t scope_kind, void *scope, LookupItem *item, LocationContext *context,
                           SymLookupResultEntry **results) {
    item->search_name = item->name;
    item->search_name_length = item->name_length;
    return DIPLookupSym(scope_kind, scope, item, context, results);
}

}  // namespace

namespace {

void EnsurePatterns() {
    if (!g_initialised) InitLookupPatterns();
}

}  // namespace

void InitLookupPatterns() {
    // Any earlier list is released first, so a repeated call restores the start-up patterns
    // without leaking.
    FreeLookupPatterns();
    g_initialised = true;
    // link points at the pointer to fill next, which keeps the patterns in the order written; that
    // order is the order of trial.
    LookupPattern **link = &g_patterns;
    for (const char *text : {"*_", "_*", "*"}) {
        *link = NewPattern(text, std::strlen(text), false);
        // A failed allocation has stored null in the link, so the list is shorter but still
        // properly ended.
        if (*link == nullptr) break;
        link = &(*link)->next;
    }
    FollowLastPattern();
}

void FreeLookupPatterns() {
    g_initialised = true;  // an emptied list stays empty
    FreeList(g_patterns);
    g_patterns = nullptr;
}

char *ExpandPattern(const char *pattern, const char *name, size_t length, char *buffer, size_t size) {
    // One byte is held back for the terminator, so size must be at least 1.
    char *p = buffer, *end = buffer + size - 1;
    for (; *pattern != '\0' && p < end; pattern++) {
        if (*pattern != '*') {
            *p++ = *pattern;
            continue;
        }
        // A name that does not fit is cut here, and the outer loop then stops too. "_*" with the
        // name f gives "_f", and the returned end minus buffer is 2.
        for (size_t i = 0; i < length && p < end; i++) *p++ = name[i];
    }
    *p = '\0';
    return p;
}

void SetLookupCaseAll(bool respect_case) {
    EnsurePatterns();
    for (LookupPattern *p = g_patterns; p != nullptr; p = p->next) p->respect_case = respect_case;
    // Set apart from the loop because an empty list has no pattern to carry the choice.
    g_default_respects_case = respect_case;
}

// Needs no list: before first use the value is false, the same case the start-up patterns have.
bool DefaultLookupRespectsCase() { return g_default_respects_case; }

size_t LookupPatternCount() {
    EnsurePatterns();
    size_t n = 0;
    for (LookupPattern *p = g_patterns; p != nullptr; p = p->next) n++;
    return n;
}

// n counts down to the wanted pattern, and an index past the end gives null. The text belongs to
// the list and is gone once the list is freed.
const char *LookupPatternText(size_t n) {
    EnsurePatterns();
    for (LookupPattern *p = g_patterns; p != nullptr; p = p->next, n--)
        if (n == 0) return p->text;
    return nullptr;
}

bool LookupSymbolWithPatterns(uint8_t scope_kind, void *scope, bool plain, LookupItem *item, LocationContext *context,
                              SymLookupResultEntry **results) {
    EnsurePatterns();
    // The status is reset so that the operator test after the lookup sees this attempt's outcome,
    // not an earlier one's.
    DIPHostStatus(0);
    if (plain || g_patterns == nullptr) {
        DipSearchResult r = LookupOnce(scope_kind, scope, item, context, results);
        if (r == kSearchNone && DIPLastStatus() == kNoSuchOperator)
            ReportError(0, LiteralId::IsNotAValidOperator, CountedChars{item->name, item->name_length});
        return r != kSearchNone && *results != nullptr;
    }
    const char *name = item->name;
    uint16_t length = item->name_length;
    uint16_t flags = item->flags;
    // Ties the written name to this scope: the destructor clears it on each return below, whether
    // or not a symbol was found.
    struct WrittenName {
        WrittenName(const char *text, uint16_t n) { SetExportsLookupName(text, n); }
        ~WrittenName() { SetExportsLookupName(nullptr, 0); }
    } written(name, length);
    // The name exactly as typed, with its case, wins over every decorated or
    // case-folded form: on this system names are not decorated and C tells
    // "count" from "count_" and "f_1" from "F_1". The patterns only help a
    // name that is not there as written.
    item->flags = static_cast<uint16_t>(flags | kLookupCaseSensitive);
    DipSearchResult exact = LookupOnce(scope_kind, scope, item, context, results);
    item->flags = flags;
    bool found = exact != kSearchNone && *results != nullptr;
    if (!found && DIPLastStatus() == kNoSuchOperator)
        ReportError(0, LiteralId::IsNotAValidOperator, CountedChars{name, length});
    if (found) return true;
    // Whatever the exact attempt left in the results is released before the patterns reuse the
    // same pointer.
    DIPFreeLookupResults(results);
    DIPHostStatus(0);
    char expanded[kWorkSize];
    for (LookupPattern *p = g_patterns; p != nullptr && !found; p = p->next) {
        char *end = ExpandPattern(p->text, name, length, expanded, sizeof expanded);
        item->name = expanded;
        item->name_length = static_cast<uint16_t>(end - expanded);
        // The pattern's own case setting replaces the caller's case bit, while the other flags
        // pass through. With the start-up list, count is tried as "count_", "_count" and "count",
        // each ignoring case.
        item->flags = static_cast<uint16_t>((flags & ~kLookupCaseSensitive) | (p->respect_case ? kLookupCaseSensitive : 0));
        DipSearchResult r = LookupOnce(scope_kind, scope, item, context, results);
        found = r != kSearchNone && *results != nullptr;
        if (!found && DIPLastStatus() == kNoSuchOperator) {
            CountedChars shown{expanded, item->name_length};
            // The item is put back before the error is reported, because control might not come
            // back to the restoring lines after the loop.
            item->name = name;
            item->name_length = length;
            item->flags = flags;
            ReportError(0, LiteralId::IsNotAValidOperator, shown);
        }
    }
    // expanded is local to this function, so leaving item->name pointing at it would dangle after
    // the return.
    item->name = name;
    item->name_length = length;
    item->flags = flags;
    return found;
}

namespace {

constexpr size_t kModuleNameLimit = 40;

// Carries the wanted name into a walk and the handle out; found starts as 0 and stays so when
// nothing matches.
struct ModuleSearch {
    const char *name;
    size_t length;
    DipModHandle found;
};

// Folds only the letters A to Z, by adding 32. The caller compares the lengths first, since both
// texts must have n characters.
bool SameNameIgnoringCase(const char *a, const char *b, size_t n) {
    for (size_t i = 0; i < n; i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

DipWalkResult MatchModule(DipModHandle mod, void *data) {
    auto *search = static_cast<ModuleSearch *>(data);
    char name[kModuleNameLimit + 1];
    uint16_t n = DIPModName(mod, name, sizeof name);
    // The returned length is capped to what the buffer can hold, so the comparison stays inside
    // it. A wanted name of 41 characters or more therefore matches no module.
    if (n > kModuleNameLimit) n = kModuleNameLimit;
    if (n != search->length || !SameNameIgnoringCase(name, search->name, n)) return 0;
    search->found = mod;
    return 1;
}

// An image is named by its file's name without folders and extension, or,
// since a versioned library (libc.so.6) could not be named so, by the part
// of the file's name before its first dot.
DipWalkResult MatchImage(DipModHandle image, void *data) {
    auto *search = static_cast<ModuleSearch *>(data);
    for (const ImageEntry *e = ImageList(); e != nullptr; e = e->next) {
        // The walk gives only a handle; the file name comes from the image list entry that holds
        // the same handle.
        if (e->dip_image != image) continue;
        const char *file = PathBaseName(e->name, 0);
        // For libc.so.6 first_dot is 4, so libc matches. A file name without a dot gives its whole
        // length.
        size_t stem = static_cast<size_t>(PathExtension(file, 0) - file), first_dot = std::strcspn(file, ".");
        bool named = false;
        for (size_t n : {stem, first_dot})
            named = named || (n == search->length && SameNameIgnoringCase(file, search->name, n));
        if (!named) continue;
        search->found = image;
        return 1;
    }
    return 0;
}

}  // namespace

uint32_t FindImageByName(const char *name, size_t length) {
    ModuleSearch search{name, length, 0};
    DIPWalkImageList(MatchImage, &search);
    return search.found;
}

uint32_t FindModuleByName(uint32_t image, const char *name, size_t length) {
    ModuleSearch search{name, length, 0};
    DIPWalkModList(image, MatchModule, &search);
    return search.found;
}

void SymbolSetOption() {
    EnsurePatterns();
    // Each keyword ends in a zero byte and an empty one ends the table, supplied by the literal's
    // own terminator. ScanKeyword counts from 1, with 0 for no match.
    static const char kAdd[] = "Add\0";
    static const char kCase[] = "Ignore\0Respect\0";
    bool add = false;
    int command_case = -1;  // -1: none given before the first pattern
    const char *texts[kMaxPatternsPerCommand];
    size_t lengths[kMaxPatternsPerCommand];
    bool cases[kMaxPatternsPerCommand];
    size_t count = 0;
    // -1 means no case word has been read yet in this command; once read, a case holds for the
    // patterns after it until another replaces it.
    int current = -1;
    bool case_after_last = false;
    while (!AtEndOfCommand()) {
        if (CurrentToken() == kTokSlash) {
            ScanToken();
            unsigned word = ScanKeyword(kCase);
            // Add is accepted once and only before the first pattern, though a case word may
            // precede it. Later it falls through to the error below.
            if (word == 0 && count == 0 && !add && ScanKeyword(kAdd) == 1) {
                add = true;
                continue;
            }
            if (word == 0) ReportError(kErrLocation, LiteralId::MissingOrInvalidCommand, "set");
            current = word == 2 ? 1 : 0;
            if (count == 0) command_case = current;
            case_after_last = true;
            continue;
        }
        const char *start = nullptr;
        size_t length = 0;
        ScanItem(true, &start, &length);
        // Checked before storing, so a twenty-first pattern is an error and does not write past
        // the arrays.
        if (count == kMaxPatternsPerCommand) ReportError(kErrLocation, LiteralId::ExpectingEndOfCommand);
        texts[count] = start;
        lengths[count] = length;
        // "/respect {a} {b} /ignore {c}" gives true, true, false; without any case word, each
        // takes the current default.
        cases[count] = current == 1 || (current < 0 && g_default_respects_case);
        count++;
        case_after_last = false;
    }
    // Without patterns, a case word recasts the whole list, a bare command empties it, and Add
    // alone changes nothing.
    if (count == 0) {
        if (command_case >= 0) SetLookupCaseAll(command_case == 1);
        else if (!add) FreeLookupPatterns();
        return;
    }
    // A case word after the last pattern would apply to nothing, so it is refused before the list
    // is touched.
    if (case_after_last) ReportError(kErrLocation, LiteralId::ExpectingLookupSpecifier);
    // Build the new patterns apart, so that a failure leaves the list as it was.
    LookupPattern *head = nullptr, **link = &head;
    for (size_t i = 0; i < count; i++) {
        *link = NewPattern(texts[i], lengths[i], cases[i]);
        if (*link == nullptr) {
            // The unfinished chain is not yet reachable from g_patterns, so it must be freed here,
            // before the error is reported.
            FreeList(head);
            ReportError(0, LiteralId::OutOfMemory30102);
        }
        link = &(*link)->next;
    }
    if (add) {
        // Added patterns are tried after the existing ones. Either way the list takes over the new
        // chain.
        if (LookupPattern *last = Last(g_patterns)) last->next = head;
        else g_patterns = head;
    } else {
        FreeLookupPatterns();
        g_patterns = head;
    }
    // Must come after the chain is linked in, so that the default is taken from the new last
    // pattern.
    FollowLastPattern();
}

void SymbolOptionConfig(void (*line)(const char *text, void *data), void *data) {
    EnsurePatterns();
    // An empty list is written too: without its line a saved configuration
    // would bring back the start-up patterns.
    if (g_patterns == nullptr) line("", data);
    char text[kWorkSize];
    bool first = true;
    for (LookupPattern *p = g_patterns; p != nullptr; p = p->next, first = false) {
        // The first line replaces whatever list is there and the later ones append, so reading
        // them in order rebuilds the sequence.
        char *e = StrCopyEndBounded(first ? "" : "/add ", text, text + sizeof text);
        if (!p->respect_case) e = StrCopyEndBounded("/ignore ", e, text + sizeof text);
        e = StrCopyEndBounded("{", e, text + sizeof text);
        e = StrCopyEndBounded(p->text, e, text + sizeof text);
        StrCopyEndBounded("}", e, text + sizeof text);
        // The same local buffer is overwritten on each turn, so the callback must use or copy the
        // text before it returns.
        line(text, data);
    }
}

void ConfigSymbolOption() {
    SymbolOptionConfig([](const char *text, void *) { WriteConfigLine(text); }, nullptr);
}
