// Key names in both directions, the bindings list and the MAcro set option.
#include "dravik/engine/key_bindings.h"

#include <cstdio>
#include <cstring>

#include "dig/ascii_case.h"
#include "dravik/h/commands.h"
#include "dravik/h/errors.h"
#include "dravik/h/input.h"
#include "dravik/h/keywords.h"
#include "dravik/h/literals.h"
#include "dravik/h/memory.h"
#include "dravik/h/scanner.h"
#include "dravik/h/set_options.h"
#include "dravik/h/startup.h"
#include "dravik/h/ui_services.h"

namespace {

// Translates between key names and key codes, and keeps the bindings of keys to command texts in
// one linked list. A name is split into modifier prefixes and a rest, which the tables turn into a
// code; the way back searches the same tables by code. SetMacro reads a window, a key and a text
// and hands them to SetAccelerator, which keeps one use of the counted text, and ConfigMacro
// writes the list out as lines of the same shape. Key and window class together identify a
// binding.
constexpr uint16_t kCtrl = 0x2000, kShift = 0x4000, kAlt = 0x8000;
constexpr uint16_t kModifiers = kCtrl | kShift | kAlt;

// The key-name numbers of kKeyNameList.
enum : uint16_t {
    // The values must follow the order of kKeyNameList, which is why F10 to F12 come before F2.
    // They start at 1 because LookupKeyword answers 0 for an unknown name.
    kBackspace = 1, kDelete, kDown, kEnd, kEnter, kEscape, kF1, kF10, kF11, kF12, kF2, kF3, kF4, kF5, kF6, kF7,
    kF8, kF9, kHome, kInsert, kLeft, kPageDown, kPageUp, kRight, kTab, kUp,
};

// The modifier bits lie far above the name numbers, so the sum keeps both apart: CTRL-F1 is 0x2000
// + 7 = 0x2007.
struct NamedKey {
    uint16_t name;  // modifier bits + key-name number
    uint16_t code;
};

// Every named key with its code; the combinations not listed do not exist.
constexpr NamedKey kNamedKeys[] = {
    {kBackspace, 8}, {kDelete, 339}, {kDown, 336}, {kEnd, 335}, {kEnter, 13}, {kEscape, 27},
    {kF1, 315}, {kF2, 316}, {kF3, 317}, {kF4, 318}, {kF5, 319}, {kF6, 320}, {kF7, 321}, {kF8, 322},
    {kF9, 323}, {kF10, 324}, {kF11, 389}, {kF12, 390}, {kHome, 327}, {kInsert, 338}, {kLeft, 331},
    {kPageDown, 337}, {kPageUp, 329}, {kRight, 333}, {kTab, 9}, {kUp, 328},
    {kCtrl + kEnter, 10}, {kCtrl + kBackspace, 127}, {kCtrl + kTab, 404}, {kCtrl + kInsert, 402},
    {kCtrl + kDelete, 403}, {kCtrl + kHome, 375}, {kCtrl + kEnd, 373}, {kCtrl + kPageUp, 388},
    {kCtrl + kPageDown, 374}, {kCtrl + kUp, 397}, {kCtrl + kDown, 401}, {kCtrl + kLeft, 371},
    {kCtrl + kRight, 372}, {kCtrl + kF1, 350}, {kCtrl + kF2, 351}, {kCtrl + kF3, 352}, {kCtrl + kF4, 353},
    {kCtrl + kF5, 354}, {kCtrl + kF6, 355}, {kCtrl + kF7, 356}, {kCtrl + kF8, 357}, {kCtrl + kF9, 358},
    {kCtrl + kF10, 359}, {kCtrl + kF11, 393}, {kCtrl + kF12, 394},
    {kAlt + kEnter, 284}, {kAlt + kBackspace, 270}, {kAlt + kTab, 421}, {kAlt + kF1, 360}, {kAlt + kF2, 361},
    {kAlt + kF3, 362}, {kAlt + kF4, 363}, {kAlt + kF5, 364}, {kAlt + kF6, 365}, {kAlt + kF7, 366},
    {kAlt + kF8, 367}, {kAlt + kF9, 368}, {kAlt + kF10, 369}, {kAlt + kF11, 395}, {kAlt + kF12, 396},
    {kShift + kTab, 271}, {kShift + kF1, 340}, {kShift + kF2, 341}, {kShift + kF3, 342}, {kShift + kF4, 343},
    {kShift + kF5, 344}, {kShift + kF6, 345}, {kShift + kF7, 346}, {kShift + kF8, 347}, {kShift + kF9, 348},
    {kShift + kF10, 349}, {kShift + kF11, 391}, {kShift + kF12, 392},
};
static_assert(sizeof kNamedKeys / sizeof kNamedKeys[0] == 79);

// Letters are listed in lower case only, since KeyFromText lowers the character before it
// searches.
struct CharKey {
    char c;
    uint16_t code;
};
// ALT- with a character: the extended Alt codes.
constexpr CharKey kAltChars[] = {
    {'`', 297}, {'1', 376}, {'2', 377}, {'3', 378}, {'4', 379}, {'5', 380}, {'6', 381},
    {'7', 382}, {'8', 383}, {'9', 384}, {'0', 385}, {'-', 386}, {'=', 387}, {'[', 282},
    {']', 283}, {'\\', 299}, {';', 295}, {'\'', 296}, {',', 307}, {'.', 308}, {'/', 309},
};
// CTRL- with a character: the control codes; those that would equal
// BACKSPACE, TAB, ENTER and ESCAPE are moved above 512, and CTRL-2 (code 0)
// gets 259.
constexpr CharKey kCtrlChars[] = {
    {'a', 1}, {'b', 2}, {'c', 3}, {'d', 4}, {'e', 5}, {'f', 6}, {'g', 7}, {'h', 520}, {'i', 521},
    {'j', 10}, {'k', 11}, {'l', 12}, {'m', 525}, {'n', 14}, {'o', 15}, {'p', 16}, {'q', 17}, {'r', 18},
    {'s', 19}, {'t', 20}, {'u', 21}, {'v', 22}, {'w', 23}, {'x', 24}, {'y', 25}, {'z', 26}, {'2', 259},
    {'\\', 28}, {'[', 539}, {']', 29}, {'6', 30}, {'-', 31},
};

struct Prefix {
    const char *text;
    uint16_t bit;
};
constexpr Prefix kPrefixes[] = {{"CTRL-", kCtrl}, {"SHIFT-", kShift}, {"ALT-", kAlt}};

// Without a menu item a binding runs its text as a command.
constexpr uint8_t kNoMenuItem = kAcceleratorCommand;

// The entry holds one use of its command for as long as it lives, and the command is not null,
// since binding null removes the entry.
struct AcceleratorEntry {
    AcceleratorEntry *next;
    CountedText *command;
    uint16_t key;
    uint8_t window_class;
    void *menu_item;
    uint8_t menu_state;
};

AcceleratorEntry *g_accelerators = nullptr;

// Returns the link that points to the entry, not the entry, so that a caller can unlink it without
// knowing its predecessor. Without a match it is the null link at the end, where SetAccelerator
// appends.
AcceleratorEntry **FindLink(uint16_t key, unsigned window_class) {
    AcceleratorEntry **link = &g_accelerators;
    while (*link != nullptr && !((*link)->key == key && (*link)->window_class == window_class)) link = &(*link)->next;
    return link;
}

uint16_t CtrlKeyCode(char c) {
    for (const CharKey &k : kCtrlChars)
        if (k.c == c) return k.code;
    return 0;
}

bool IsBlankLike(unsigned c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

void SetMacro() {
    unsigned window_class = ScanWindowName();
    const char *start;
    size_t length;
    uint16_t key = ScanItem(true, &start, &length) ? KeyFromText(start, length) : 0;
    if (key == 0) ReportError(kErrLocation, LiteralId::InvalidValueForAcceleratorKey);
    bool has_command = ScanItem(false, &start, &length);
    // The end of the command is checked before the list is touched or a text is allocated.
    RequireEndOfCommand();
    if (!has_command) {
        SetAccelerator(key, window_class, nullptr);
        return;
    }
    while (length > 0 && (*start == ' ' || *start == '\t')) ++start, --length;
    // The carriage returns of a list joined across lines stay: each ends a
    // command, and dropping one would run two commands together.
    SetAccelerator(key, window_class, NewCountedText(start, length));
}

void ConfigMacro() {
    for (AcceleratorEntry *e = g_accelerators; e != nullptr; e = e->next) {
        char window[32];
        // ScanWindowName takes 1 off the keyword number to get the class, so it is added back
        // here.
        GetKeywordName(kWindowNameList, e->window_class + 1u, window);
        const char *key = KeyToText(e->key);
        if (key == nullptr) continue;
        char line[64];
        // A key whose text is itself a blank would be lost between the blanks of the line, so it
        // goes in braces. Only the low byte of the code is tested, so 521 (CTRL-i, low byte 9)
        // gets them as well, which does no harm to its name.
        std::snprintf(line, sizeof line, IsBlankLike(e->key & 0xFFu) ? "%s {%s} {" : "%s %s {", window, key);
        WriteConfigLine(line);
        WriteConfigBlock(CountedTextChars(e->command), 0);
        Ui().WriteLogLine("}");
    }
}

// For "ctrl-f5" the prefix gives the bits 0x2000 and leaves "f5", name number 14; the sum 0x200E
// is found in kNamedKeys with code 354.
uint16_t KeyFromText(const char *text, size_t length) {
    // A lone character is its own code with its case kept: "x" is 120 and "X" is 88. The cast
    // keeps characters above 127 from turning into large codes.
    if (length == 1) return static_cast<unsigned char>(text[0]);
    uint16_t bits = 0;
    for (const Prefix &p : kPrefixes) {
        size_t n = std::strlen(p.text);
        // Something must follow the prefix, so "ctrl-" alone is left whole for the name lookup.
        // Each prefix is tried once, in table order.
        if (length > n && text::SameChars(text, p.text, n, false)) {
            bits |= p.bit;
            text += n;
            length -= n;
        }
    }
    // Only a single CTRL- or ALT- goes with a character; with SHIFT- or two prefixes the character
    // goes on to the name lookup.
    if (length == 1 && (bits == kAlt || bits == kCtrl)) {
        char c = text::AsciiLower(text[0]);
        if (bits == kCtrl) return CtrlKeyCode(c);
        for (const CharKey &k : kAltChars)
            if (k.c == c) return k.code;
        return 0;
    }
    // The cap keeps the length within int16_t. A longer text still fails below, where the true
    // length is compared.
    unsigned name = LookupKeyword(kKeyNameList, text, static_cast<int16_t>(length > 64 ? 64 : length));
    if (name == 0) return 0;
    char whole[16];
    GetKeywordName(kKeyNameList, name, whole);
    if (std::strlen(whole) != length) return 0;  // the whole name, not a prefix
    for (const NamedKey &k : kNamedKeys)
        if (k.name == bits + name) return k.code;
    return 0;
}

// The order of the searches decides when a code has two names: 10 is both CTRL-ENTER and CTRL-j,
// and comes out as CTRL-ENTER because the named keys are tried first. The next call overwrites the
// returned text.
const char *KeyToText(uint16_t code) {
    static char text[24];
    for (const NamedKey &k : kNamedKeys) {
        if (k.code != code) continue;
        const char *prefix = "";
        // A key without modifiers matches none of the bits and keeps the empty prefix.
        for (const Prefix &p : kPrefixes)
            if ((k.name & kModifiers) == p.bit) prefix = p.text;
        char name[16];
        GetKeywordName(kKeyNameList, k.name & ~kModifiers, name);
        for (char *c = name; *c != '\0'; ++c) *c = text::AsciiUpper(*c);
        std::snprintf(text, sizeof text, "%s%s", prefix, name);
        return text;
    }
    if (code >= 32 && code <= 126) {
        text[0] = static_cast<char>(code);
        text[1] = '\0';
        return text;
    }
    if (char c = CtrlKeyChar(code)) {
        std::snprintf(text, sizeof text, "CTRL-%c", c);
        return text;
    }
    for (const CharKey &k : kAltChars)
        if (k.code == code) {
            std::snprintf(text, sizeof text, "ALT-%c", k.c);
            return text;
        }
    return nullptr;
}

char CtrlKeyChar(uint16_t code) {
    for (const CharKey &k : kCtrlChars)
        if (k.code == code) return k.c;
    return 0;
}

unsigned ScanWindowName() {
    unsigned word = ScanKeyword(kWindowNameList);
    if (word == 0) ReportError(kErrLocation, LiteralId::MissingOrInvalidWindowName);
    return word - 1;
}

void SetAccelerator(uint16_t key, unsigned window_class, CountedText *command) {
    AcceleratorEntry **link = FindLink(key, window_class);
    AcceleratorEntry *e = *link;
    if (command == nullptr) {
        if (e != nullptr) {
            *link = e->next;
            ReleaseCountedText(e->command);
            MemFree(e);
        }
    } else {
        if (e != nullptr) {
            // A key bound again keeps its entry and its place in the list; only the text changes.
            // Binding the same text again works too, because the caller's use keeps it alive
            // through this release.
            ReleaseCountedText(e->command);
        } else {
            e = static_cast<AcceleratorEntry *>(MemAlloc(sizeof(AcceleratorEntry)));
            if (e == nullptr) {
                // The caller's use was handed over, so it is given back here before the error is
                // reported.
                ReleaseCountedText(command);
                ReportError(0, LiteralId::OutOfMemory30102);
            }
            e->next = nullptr;
            e->key = key;
            e->window_class = static_cast<uint8_t>(window_class);
            *link = e;
        }
        e->command = command;
        // No menu here carries the key in its label.
        e->menu_item = nullptr;
        // A new binding also undoes what SetAcceleratorAction stored, so a menu binding has to set
        // its action after this call.
        e->menu_state = kNoMenuItem;
    }
    NotifyUpdate(kUpdKeyBindings);
}

void FreeAccelerators() {
    while (g_accelerators != nullptr) {
        AcceleratorEntry *next = g_accelerators->next;
        ReleaseCountedText(g_accelerators->command);
        MemFree(g_accelerators);
        g_accelerators = next;
    }
}

// No use is added for the caller: the text is sure to last only until the binding is replaced or
// removed.
const CountedText *FindAccelerator(uint16_t key, unsigned window_class) {
    AcceleratorEntry *e = *FindLink(key, window_class);
    return e != nullptr ? e->command : nullptr;
}

size_t AcceleratorCount() {
    size_t n = 0;
    for (AcceleratorEntry *e = g_accelerators; e != nullptr; e = e->next) ++n;
    return n;
}

// The view borrows the command and menu item from the entry, so it should not outlive the binding.
bool AcceleratorAt(size_t n, AcceleratorView *view) {
    AcceleratorEntry *e = g_accelerators;
    for (; e != nullptr && n > 0; --n) e = e->next;
    if (e == nullptr) return false;
    *view = AcceleratorView{e->key, e->window_class, e->menu_state, e->command, e->menu_item};
    return true;
}

void SortAccelerators() {
    // Insertion into a new list keeps bindings of one key in their order.
    AcceleratorEntry *sorted = nullptr;
    // Takes entries off the head one by one and puts each behind those with the same or a lower
    // key. Keys 315, 13, 315 become 13, 315, 315, with the two 315 entries in their old order.
    while (AcceleratorEntry *e = g_accelerators) {
        g_accelerators = e->next;
        AcceleratorEntry **link = &sorted;
        while (*link != nullptr && (*link)->key <= e->key) link = &(*link)->next;
        e->next = *link;
        *link = e;
    }
    g_accelerators = sorted;
}

void MoveAccelerator(uint16_t key, unsigned window_class, size_t n) {
    AcceleratorEntry **from = FindLink(key, window_class);
    AcceleratorEntry *e = *from;
    if (e == nullptr) return;
    *from = e->next;
    // The position counts in the list without the entry: moving A to position 1 in A, B, C first
    // leaves B, C and then gives B, A, C.
    AcceleratorEntry **to = &g_accelerators;
    for (; *to != nullptr && n > 0; --n) to = &(*to)->next;
    e->next = *to;
    *to = e;
}

// Does nothing for a key that has no binding in the class. The entry only refers to the menu item;
// removing the binding does not free it.
void SetAcceleratorAction(uint16_t key, unsigned window_class, uint8_t action, void *menu_item) {
    AcceleratorEntry *e = *FindLink(key, window_class);
    if (e == nullptr) return;
    e->menu_state = action;
    e->menu_item = menu_item;
    NotifyUpdate(kUpdKeyBindings);
}
