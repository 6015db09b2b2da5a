// The per-type display settings, their option syntax and their
// configuration lines.
#include "dravik/expr/type_display.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "dravik/h/commands.h"
#include "dravik/h/engine_state.h"
#include "dravik/h/startup.h"
#include "dravik/h/errors.h"
#include "dravik/h/keywords.h"
#include "dravik/h/literals.h"
#include "dravik/h/memory.h"
#include "dravik/h/scanner.h"
#include "dravik/h/set_options.h"
#include "dravik/h/ui_services.h"

namespace {

// Entry order is the contract here: Word returns an entry's position, counted from 1, and the enum
// below names those positions. A new keyword needs the same place in both lists, and the six "NO"
// words and their six plain forms must each stay an unbroken run.
constexpr KeywordList kDisplayWords =
    "Ontop\0Hastop\0Autoexpand\0ISstruct\0HEx\0Decimal\0Character\0STRIng\0Pointer\0HIde\0Field\0STRUct\0"
    "NOCODe\0NOInherit\0NOCOMpiler\0NOPRIvate\0NOPROtected\0NOSTAtic\0CODe\0INherit\0COMpiler\0PRIvate\0PROtected\0"
    "STAtic\0";
// Numbering starts at 1 because Word uses 0 for a closing brace.
enum {
    kWordOntop = 1, kWordHastop, kWordAutoexpand, kWordIsStruct, kWordHex, kWordDecimal, kWordCharacter,
    kWordString, kWordPointer, kWordHide, kWordField, kWordStruct, kWordNoCode, kWordNoInherit, kWordNoCompiler,
    kWordNoPrivate, kWordNoProtected, kWordNoStatic, kWordCode, kWordInherit, kWordCompiler, kWordPrivate,
    kWordProtected, kWordStatic,
};
// The class-filter bit of each "NO" keyword, in keyword order; the plain
// keywords follow in the same order.
constexpr uint8_t kFilterBits[] = {kHideFunctions, kHideInherited, kHideCompiler,
                                   kHidePrivate,   kHideProtected, kHideStatic};
// Serves as an entry count because the entries are single bytes. The result, 6, is also the
// distance from kWordNoCode (13) to kWordCode (19).
constexpr unsigned kFilterWords = sizeof kFilterBits;
constexpr const char *kOptionName = "types";

// Structure records only; member records hang from first_member of their structure.
VarTypeDisplay *g_list = nullptr;
// Copied into a record when it is made, so a later change leaves existing records as they are, and
// compared again when options are saved.
uint8_t g_default_filter = 0;

VarTypeDisplay *NewRecord(const char *name, size_t length, VarTypeDisplay *parent) {
    // The struct already holds one byte of name, so adding length leaves room for the terminating
    // zero.
    auto *d = static_cast<VarTypeDisplay *>(MemAllocOrFail(sizeof(VarTypeDisplay) + length));
    d->next = nullptr;
    d->first_member = nullptr;
    d->parent = parent;
    // A record alone is a circle of one. The ring loops start at a record and stop on meeting it
    // again, so they need no null test.
    d->ring = d;
    d->format = 0;
    d->class_filter = g_default_filter;
    // The member bit is what lets Options refuse a field inside a field.
    d->flags = parent != nullptr ? kDisplayMember : kDisplayIsStruct;
    d->name_length = length;
    std::memcpy(d->name, name, length);
    d->name[length] = '\0';
    // Appending at the tail keeps creation order, which is also the order in which the records are
    // saved.
    VarTypeDisplay **link = parent != nullptr ? &parent->first_member : &g_list;
    while (*link != nullptr) link = &(*link)->next;
    *link = d;
    return d;
}

void FreeRecords(VarTypeDisplay *d) {
    while (d != nullptr) {
        // Read before the record is freed. Rings are not unspliced here, so freeing less than the
        // whole list could leave other records pointing at freed ones.
        VarTypeDisplay *next = d->next;
        FreeRecords(d->first_member);
        MemFree(d);
        d = next;
    }
}

void Announce() { NotifyUpdate(kUpdVariableTrees); }

// Marks a record changed, with each enclosing record up to the first one
// already marked.
void MarkChanged(VarTypeDisplay *d) {
    // Stopping early relies on a marked record having marked parents. The climb matters for
    // saving: SaveTypeDisplayOption skips an unmarked structure together with its members.
    for (; d != nullptr && !(d->flags & kDisplayChanged); d = d->parent) d->flags |= kDisplayChanged;
}

// Callers pass d->parent directly, which is null when d is itself a structure record; then there
// is nothing to work out. The answer comes from this structure's own members and is written to its
// whole ring.
void RecomputeHastop(VarTypeDisplay *structure) {
    if (structure == nullptr) return;
    bool any = false;
    for (VarTypeDisplay *m = structure->first_member; m != nullptr; m = m->next)
        if (m->flags & kDisplayOntop) any = true;
    for (VarTypeDisplay *r = structure;;) {
        if (any) r->flags |= kDisplayHastop;
        else r->flags &= static_cast<uint8_t>(~kDisplayHastop);
        r = r->ring;
        if (r == structure) break;
    }
}

// ---- the option text, read by characters: the block comes whole out of
// its braces, and a configuration file breaks it over lines.

struct Reader {
    const char *p;
};

[[noreturn]] void Invalid() {
    ReportError(kErrLocation, LiteralId::MissingOrInvalidOption, kOptionName);
    UnwindToSpawn();
    // Keeps the noreturn promise to the compiler should the unwinding call come back.
    std::abort();
}

void SkipBlanks(Reader &r) {
    while (*r.p == ' ' || *r.p == '\t' || *r.p == '\r' || *r.p == '\n') r.p++;
}

// On a mismatch the blanks are skipped but the character stays unread for the next step.
bool Take(Reader &r, char c) {
    SkipBlanks(r);
    if (*r.p != c) return false;
    r.p++;
    return true;
}

void Require(Reader &r, char c) {
    if (!Take(r, c)) Invalid();
}

// A name: up to a blank or a brace.
std::string Name(Reader &r) {
    SkipBlanks(r);
    const char *start = r.p;
    while (*r.p != '\0' && std::strchr(" \t\r\n{}", *r.p) == nullptr) r.p++;
    // A brace or the end of the text right where a name is due, as in "Field {", is an error and
    // not an empty name.
    if (r.p == start) Invalid();
    return std::string(start, static_cast<size_t>(r.p - start));
}

// The next keyword, or 0 at a closing brace (not taken).
unsigned Word(Reader &r) {
    SkipBlanks(r);
    if (*r.p == '}') return 0;
    const char *start = r.p;
    while ((*r.p >= 'a' && *r.p <= 'z') || (*r.p >= 'A' && *r.p <= 'Z')) r.p++;
    unsigned n = LookupKeyword(kDisplayWords, start, static_cast<int>(r.p - start));
    // An unknown word ends the parse, so a returned 0 can mean nothing but the closing brace.
    if (n == 0) Invalid();
    return n;
}

// The options of one record, up to its closing brace.
void Options(Reader &r, VarTypeDisplay *d) {
    for (;;) {
        unsigned word = Word(r);
        if (word == 0) break;
        switch (word) {
        case kWordOntop: d->flags |= kDisplayOntop; break;
        case kWordHastop: d->flags |= kDisplayHastop; break;
        case kWordAutoexpand: d->flags |= kDisplayAutoexpand; break;
        case kWordIsStruct: {
            std::string name = Name(r);
            // The named structure is made if it has no record yet, so the text may refer to a
            // structure that is described further on.
            VarTypeDisplayJoin(d, VarTypeDisplayFind(name.data(), name.size(), nullptr));
            break;
        }
        case kWordHex: d->format |= kShowHex; break;
        case kWordDecimal: d->format |= kShowDecimal; break;
        case kWordCharacter: d->format |= kShowCharacter; break;
        case kWordString: d->format |= kShowString; break;
        case kWordPointer: d->format |= kShowPointer; break;
        case kWordHide: break;
        case kWordField: {
            // Fields go one level deep: a member's options cannot hold members of their own.
            if (d->flags & kDisplayMember) Invalid();
            std::string name = Name(r);
            VarTypeDisplay *member = VarTypeDisplayFind(name.data(), name.size(), d);
            Require(r, '{');
            // The nested call stops in front of the closing brace, which is why it is taken here.
            Options(r, member);
            Require(r, '}');
            break;
        }
        case kWordStruct: Invalid();
        default:
            // The distance from the start of a run picks the bit. NOPRIvate is word 16, index 3,
            // and sets kHidePrivate; PRIvate is word 22, also index 3, and clears it.
            if (word >= kWordNoCode && word < kWordNoCode + kFilterWords) d->class_filter |= kFilterBits[word - kWordNoCode];
            else d->class_filter &= static_cast<uint8_t>(~kFilterBits[word - kWordCode]);
        }
        // Hastop is derived from the members, ISstruct only links rings, and a field has marked
        // its structure through its own options, so none of them counts as a change of this
        // record.
        if (word != kWordHastop && word != kWordIsStruct && word != kWordField) MarkChanged(d);
    }
    // Has an effect for a member record, whose Ontop may just have been set; a structure's parent
    // is null.
    RecomputeHastop(d->parent);
}

// ---- saving

std::string KeywordText(unsigned word) {
    char text[32];
    GetKeywordName(kDisplayWords, word, text);
    return std::string(text) + " ";
}

// The other structure record marked ISstruct in the record's ring, if any.
const VarTypeDisplay *NamedStructure(const VarTypeDisplay *d) {
    // Starts after d and stops on reaching it, so a record alone in its ring yields null.
    for (const VarTypeDisplay *r = d->ring; r != d; r = r->ring)
        if (r->parent == nullptr && (r->flags & kDisplayIsStruct)) return r;
    return nullptr;
}

std::string OptionsText(const VarTypeDisplay *d) {
    std::string text;
    if (d->flags & kDisplayIsStruct)
        if (const VarTypeDisplay *named = NamedStructure(d)) text += KeywordText(kWordIsStruct) + named->name + " ";
    if (d->flags & kDisplayOntop) text += KeywordText(kWordOntop);
    if (d->flags & kDisplayHastop) text += KeywordText(kWordHastop);
    if (d->flags & kDisplayAutoexpand) text += KeywordText(kWordAutoexpand);
    const struct {
        uint8_t bit;
        unsigned word;
    } formats[] = {{kShowHex, kWordHex}, {kShowDecimal, kWordDecimal}, {kShowCharacter, kWordCharacter},
                   {kShowString, kWordString}, {kShowPointer, kWordPointer}};
    for (const auto &f : formats)
        if (d->format & f.bit) text += KeywordText(f.word);
    for (unsigned i = 0; i < kFilterWords; ++i) {
        uint8_t bit = kFilterBits[i];
        // A bit equal to the default is left out, so on reading back it takes the default of that
        // time. With default 0, a filter of kHidePrivate writes just NOPRIvate; with default
        // kHidePrivate, a filter of 0 writes PRIvate.
        if ((d->class_filter & bit) == (g_default_filter & bit)) continue;
        text += KeywordText((d->class_filter & bit) ? kWordNoCode + i : kWordCode + i);
    }
    return text;
}

// The hooks share the shutdown step: whatever was there runs as well.

}  // namespace

// The length is compared along with the bytes, so name needs no terminating zero. The returned
// pointer holds until VarTypeDisplayInit frees the records.
VarTypeDisplay *VarTypeDisplayFind(const char *name, size_t length, VarTypeDisplay *parent) {
    for (VarTypeDisplay *d = parent != nullptr ? parent->first_member : g_list; d != nullptr; d = d->next)
        if (d->name_length == length && std::memcmp(d->name, name, length) == 0) return d;
    return NewRecord(name, length, parent);
}

VarTypeDisplay *VarTypeDisplayList() { return g_list; }

void VarTypeDisplayJoin(VarTypeDisplay *a, VarTypeDisplay *b) {
    if (a == nullptr || b == nullptr) return;
    // The splice below would cut a circle in two if both records were already in it, so b is
    // looked for first.
    for (VarTypeDisplay *r = a->ring; r != a; r = r->ring)
        if (r == b) return;
    if (a == b) return;
    // Splicing two circles makes one.
    VarTypeDisplay *after_a = a->ring;
    // Two single records, a to a and b to b, become a to b to a. Apart from Hastop no settings are
    // copied; the other settings come into line at the next setter that walks the ring.
    a->ring = b->ring;
    b->ring = after_a;
    if (b->flags & kDisplayHastop) a->flags |= kDisplayHastop;
    a->flags |= kDisplayIsStruct;
}

void VarTypeDisplaySetFormat(VarTypeDisplay *d, uint8_t format) {
    // A base equal to the current radix is stored as no format, so the record then follows later
    // radix changes.
    if ((format == kShowHex && CurrentRadix() == 16) || (format == kShowDecimal && CurrentRadix() == 10)) format = 0;
    for (VarTypeDisplay *r = d;;) {
        r->format = format;
        MarkChanged(r);
        r = r->ring;
        if (r == d) break;
    }
    Announce();
}

void VarTypeDisplaySetClassFilter(VarTypeDisplay *d, uint8_t filter) {
    for (VarTypeDisplay *r = d;;) {
        r->class_filter = filter;
        MarkChanged(r);
        r = r->ring;
        if (r == d) break;
    }
    Announce();
}

void VarTypeDisplaySetOnTop(VarTypeDisplay *d, bool on) {
    if (on) d->flags |= kDisplayOntop;
    else d->flags &= static_cast<uint8_t>(~kDisplayOntop);
    MarkChanged(d);
    // The bit above changes on this member alone, while the Hastop that results from it goes to
    // the whole ring of the structure.
    RecomputeHastop(d->parent);
    Announce();
}

uint8_t DefaultClassFilter() { return g_default_filter; }
void SetDefaultClassFilter(uint8_t filter) { g_default_filter = filter; }

void ParseTypeDisplayOption() {
    const char *block;
    size_t length;
    if (CurrentToken() != kTokLeftBrace) Invalid();
    ScanBraceGroup(&block, &length);
    // Checked before the first record is touched, so trailing text on the command changes no
    // settings.
    RequireEndOfCommand();
    // The copy gives Reader the terminating zero its loops stop at.
    std::string text(block, length);
    Reader r{text.c_str()};
    for (;;) {
        SkipBlanks(r);
        if (*r.p == '\0') break;
        if (Word(r) != kWordStruct) Invalid();
        std::string name = Name(r);
        VarTypeDisplay *d = VarTypeDisplayFind(name.data(), name.size(), nullptr);
        Require(r, '{');
        Options(r, d);
        Require(r, '}');
    }
    // One notice after the whole block, since Options itself sends none.
    Announce();
}

void SaveTypeDisplayOption() {
    // Nothing changed, nothing to recreate: no lines (an empty block over
    // two lines would not read back as typed lines).
    bool any = false;
    for (const VarTypeDisplay *d = g_list; d != nullptr; d = d->next)
        if (d->flags & kDisplayChanged) any = true;
    if (!any) return;
    WriteConfigLine("{");
    for (const VarTypeDisplay *d = g_list; d != nullptr; d = d->next) {
        if (!(d->flags & kDisplayChanged)) continue;
        // The brace stays open on this line because field lines may follow. A structure with one
        // changed field gives "struct point {", "field x { ... }" and "}" on lines of their own.
        Ui().WriteLogLine(("  struct " + std::string(d->name) + " { " + OptionsText(d)).c_str());
        for (const VarTypeDisplay *m = d->first_member; m != nullptr; m = m->next)
            if (m->flags & kDisplayChanged)
                Ui().WriteLogLine(("   field " + std::string(m->name) + " { " + OptionsText(m) + "}").c_str());
        Ui().WriteLogLine("  }");
    }
    Ui().WriteLogLine("}");
}

void VarTypeDisplayInit() {
    FreeRecords(g_list);
    g_list = nullptr;
}

void VarTypeDisplayFini() { VarTypeDisplayInit(); }
