// The input stack and the shared counted texts.
#include <cstring>

#include "dig/text_copy.h"
#include "dravik/h/errors.h"
#include "dravik/h/input.h"
#include "dravik/h/memory.h"
#include "dravik/h/scanner.h"

// Keeps a stack of input sources over one scan position: pushing an entry saves the position and
// lets the source's routine point the scanner at its text, while popping has the routine release
// the source and puts the saved position back. The texts are counted, so one text can sit in
// several entries and elsewhere at once and is freed with its last use. Marks such as a barrier or
// a program's request are flags on the entries, and a new text takes its program mark from the
// flags found on the stack at that moment.
struct CountedText {
    // A 32-bit count: a text held by many break points and running lists at
    // once never wraps back to zero while still in use.
    uint32_t users;
    // Made while a program's request ran: wherever it runs later (a key
    // binding, a hook, a break point's list), it runs as the program's.
    bool from_program;
    // The declared byte is the room for the closing zero, so the struct size plus the length is
    // enough.
    char text[1];
};

namespace {

InputStackEntry *g_top = nullptr;
LanguageAccess g_language{};

// The whole text is handed over at kInputFirst, so kInputNext has nothing more to give. The
// release gives back the one use the entry holds.
bool CountedTextSource(void *handle, int op) {
    auto *text = static_cast<CountedText *>(handle);
    switch (op) {
        case kInputFirst: SetScanPos(text->text); return true;
        case kInputNext: return false;
        default: ReleaseCountedText(text); return true;
    }
}

bool EmptySource(void *, int op) {
    if (op == kInputFirst) SetScanPos("");
    return op != kInputNext;
}

}  // namespace

CountedText *NewCountedText(const char *text, size_t length) {
    auto *t = static_cast<CountedText *>(MemAllocOrFail(sizeof(CountedText) + length));
    t->users = 1;
    t->from_program = InputFromProgram();
    // The test lets a caller pass a null text with length 0; std::memcpy must not get a null
    // pointer even then.
    if (length > 0) std::memcpy(t->text, text, length);
    t->text[length] = '\0';
    return t;
}

void RetainCountedText(CountedText *text) {
    if (text != nullptr) text->users++;
}

void ReleaseCountedText(CountedText *text) {
    if (text != nullptr && --text->users == 0) MemFree(text);
}

const char *CountedTextChars(const CountedText *text) { return text != nullptr ? text->text : ""; }
uint32_t CountedTextUsers(const CountedText *text) { return text != nullptr ? text->users : 0; }

LanguageAccess &LanguageAccessTable() { return g_language; }

InputStackEntry *InputTop() { return g_top; }

// The entry takes over the handle: when memory runs out the routine still gets kInputRelease, so a
// caller must not release the handle itself.
void PushInput(void *handle, InputSourceRoutine routine, bool save_language) {
    auto *entry = static_cast<InputStackEntry *>(MemAlloc(sizeof(InputStackEntry)));
    if (entry == nullptr) {
        routine(handle, kInputRelease);
        ReportError(0, LiteralId::OutOfMemory30102);
        return;
    }
    entry->saved_language = nullptr;
    if (save_language && g_language.CurrentName != nullptr) {
        const char *name = g_language.CurrentName();
        if (name != nullptr) {
            entry->saved_language = static_cast<char *>(MemAlloc(std::strlen(name) + 1));
            if (entry->saved_language == nullptr) {
                MemFree(entry);
                routine(handle, kInputRelease);
                ReportError(0, LiteralId::OutOfMemory30102);
                return;
            }
            std::strcpy(entry->saved_language, name);
        }
    }
    entry->origin = nullptr;
    // Read before the routine gets kInputFirst, which moves the scanner.
    entry->saved_scan = ScanPos();
    entry->handle = handle;
    entry->routine = routine;
    entry->flags = 0;
    entry->next = g_top;
    g_top = entry;
    // The entry is linked first so that PopInput can undo the push when the source has no input.
    // The entry may thus be gone when this returns.
    if (!routine(handle, kInputFirst)) PopInput();
}

void PopInput() {
    InputStackEntry *entry = g_top;
    if (entry == nullptr) return;
    if (entry->saved_language != nullptr) {
        // The name moves to a local buffer so that the allocated copy is already freed when Select
        // runs; the entry itself is still on the stack then.
        char name[512];
        text::CopyText(entry->saved_language, name, sizeof name);
        MemFree(entry->saved_language);
        entry->saved_language = nullptr;
        if (g_language.Select != nullptr) g_language.Select(name);
    }
    entry->routine(entry->handle, kInputRelease);
    NoteScanInputDropped();
    SetScanPos(entry->saved_scan);
    g_top = entry->next;
    MemFree(entry);
}

// The barrier's own entry stays on the stack; true means that the stack is empty.
bool PopToBarrier() {
    while (g_top != nullptr) {
        if (g_top->flags & kInputBarrier) return false;
        PopInput();
    }
    return true;
}

void PopAllInput() {
    while (g_top != nullptr) PopInput();
}

namespace {
// With the flag on the entry, InputFromProgram holds while the entry lies anywhere on the stack,
// so texts made meanwhile are marked too.
void MarkProgramText(const CountedText *text) {
    if (text != nullptr && text->from_program && g_top != nullptr && g_top->handle == text)
        g_top->flags |= kInputProgramRequest;
}
}  // namespace

// The entry gets a use of its own and the caller keeps the one it had; PushOwnedCountedText hands
// over the caller's use instead.
void PushCountedText(CountedText *text) {
    RetainCountedText(text);
    PushInput(text, CountedTextSource, false);
    MarkProgramText(text);
}

void PushOwnedCountedText(CountedText *text) {
    PushInput(text, CountedTextSource, false);
    MarkProgramText(text);
}

void PushProgramRequest(const char *text, size_t length) {
    CountedText *t = NewCountedText(text, length);
    // Set by hand because the stack may hold no program entry yet, and before the push because
    // MarkProgramText reads it.
    t->from_program = true;
    PushOwnedCountedText(t);
    SetInputFlags(kInputNotFromUser);
}

bool InputFromProgram() {
    for (const InputStackEntry *e = g_top; e != nullptr; e = e->next)
        if (e->flags & kInputProgramRequest) return true;
    return false;
}

void PushCommandList(const char *text, size_t length) {
    PushOwnedCountedText(NewCountedText(text, length));
    // A list that was used up at once has been popped again.
    if (g_top != nullptr && g_top->routine == CountedTextSource) g_top->origin = text;
}

// Carries a position in the copy over to the text it was copied from: 5 characters into the copy
// gives origin + 5, and the closing zero still counts as inside. Other positions give the one
// saved at the push. The origin is only borrowed, so that text must still exist.
const char *PositionBelow(const InputStackEntry *entry, const char *pos) {
    if (entry->origin != nullptr) {
        const char *chars = CountedTextChars(static_cast<const CountedText *>(entry->handle));
        if (pos >= chars && pos <= chars + std::strlen(chars)) return entry->origin + (pos - chars);
    }
    return entry->saved_scan;
}

void PushInputBarrier() {
    PushInput(nullptr, EmptySource, false);
    // The flags come after the push, since PushInput starts each entry with none.
    SetInputFlags(kInputBarrier | kInputNoAdvance | kInputLanguageFromModule);
}

void SetInputFlags(uint16_t bits) {
    if (g_top != nullptr) g_top->flags |= bits;
}

void ClearInputFlags(uint16_t bits) {
    if (g_top != nullptr) g_top->flags &= static_cast<uint16_t>(~bits);
}

uint16_t SwapInputFlags(uint16_t value) {
    if (g_top == nullptr) return 0;
    uint16_t old = g_top->flags;
    g_top->flags = value;
    return old;
}

void InheritInputMarks() {
    // Just these two marks pass up from the entry below; a barrier or program mark stays where it
    // is.
    if (g_top != nullptr && g_top->next != nullptr) g_top->flags |= g_top->next->flags & (kInputBreakCommands | kInputNotFromUser);
}

TextListEntry *NewTextListEntry(const char *text, size_t length) {
    auto *e = static_cast<TextListEntry *>(MemAllocOrFail(sizeof(TextListEntry) + length));
    e->next = nullptr;
    std::memcpy(e->text, text, length);
    e->text[length] = '\0';
    return e;
}

void FreeTextList(TextListEntry *list) {
    while (list != nullptr) {
        TextListEntry *next = list->next;
        MemFree(list);
        list = next;
    }
}
