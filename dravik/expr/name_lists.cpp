// Sorted name lists (see name_lists.h).
#include "dravik/h/name_lists.h"

#include <cstring>

#include "dravik/h/expr_texts.h"
#include "dravik/h/memory.h"
#include "dravik/h/plugin_hosting.h"
#include "dravik/h/ui_services.h"
#include "hosting/dip_manager.h"

struct NameListEntry {
    NameListEntry *next;
    uint32_t key;  // the first three letters of the name, lower-cased; 0 until computed
    alignas(8) uint8_t symbol[8];  // allocated with room for a whole symbol handle
};

namespace {

constexpr uint32_t kIndexStep = 50;
constexpr size_t kNameLimit = 512, kCompareLimit = 255;
constexpr uint8_t kWalkSymbol = 0;            // a walk item that is a symbol
constexpr uint8_t kSymInfoNotUserCode = 0x04;  // byte 1: code the lists leave out
constexpr uint8_t kSourceName = 1;             // the readers' name kind of the source name

DipSymHandle *Handle(NameListEntry *e) { return reinterpret_cast<DipSymHandle *>(e->symbol); }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

uint32_t SortKey(NameListEntry *e) {
    if (e->key == 0) {
        char name[4] = {};
        DIPSymName(Handle(e), nullptr, kSourceName, name, sizeof name);
        e->key = static_cast<uint32_t>(static_cast<uint8_t>(Lower(name[0]))) << 24 |
                 static_cast<uint32_t>(static_cast<uint8_t>(Lower(name[1]))) << 16 |
                 static_cast<uint32_t>(static_cast<uint8_t>(Lower(name[2]))) << 8;
    }
    return e->key;
}

int CompareEntries(const void *pa, const void *pb) {
    auto *a = const_cast<NameListEntry *>(static_cast<const NameListEntry *>(pa));
    auto *b = const_cast<NameListEntry *>(static_cast<const NameListEntry *>(pb));
    uint32_t ka = SortKey(a), kb = SortKey(b);
    if (ka != kb) return ka < kb ? -1 : 1;
    char na[kCompareLimit + 1] = {}, nb[kCompareLimit + 1] = {};
    DIPSymName(Handle(a), nullptr, kSourceName, na, sizeof na);
    DIPSymName(Handle(b), nullptr, kSourceName, nb, sizeof nb);
    for (size_t i = 0;; ++i) {
        char ca = Lower(na[i]), cb = Lower(nb[i]);
        if (ca != cb || ca == '\0') return static_cast<unsigned char>(ca) - static_cast<unsigned char>(cb);
    }
}

AddressRecord SymbolAddress(DipSymHandle *symbol) {
    LocationList location;
    if (DIPSymLocation(symbol, nullptr, &location) != 0 || location.count == 0) return NullAddress;
    return location.piece[0].address;
}

struct Building {
    NameList *list;
    size_t entry_size;
    bool stopped;
};

bool Accepted(const NameList &list, DipSymHandle *symbol) {
    if (list.flags & kNameListTyped) {
        DipModHandle mod = DIPSymMod(symbol);
        if (mod == 0 || DIPModInfo(mod, kHandleType) != 0) return false;
    }
    DipSymInfo info;
    if (DIPSymInfo(symbol, nullptr, &info) != 0) return false;
    switch (info.kind()) {
    case kSymKindNone: return true;
    case kSymKindCode:
    case kSymKindFunction: return !(info.bytes[1] & kSymInfoNotUserCode) && (list.kind_mask & kNameListCode);
    case kSymKindData: return (list.kind_mask & kNameListData) != 0;
    default: return false;
    }
}

NameListEntry *Row(const NameList *list, uint32_t n) {
    if (n >= list->count) return nullptr;
    NameListEntry *e = list->index != nullptr ? list->index[n / kIndexStep] : list->head;
    for (uint32_t steps = list->index != nullptr ? n % kIndexStep : n; steps > 0; --steps) e = e->next;
    return e;
}

}  // namespace

void *SortLinkedList(void *head, size_t link_offset, int (*compare)(const void *a, const void *b)) {
    auto next = [link_offset](void *e) -> void *& { return *reinterpret_cast<void **>(static_cast<char *>(e) + link_offset); };
    // Bottom-up merge sort: runs of width 1, 2, 4, ... merged pairwise.
    for (size_t width = 1;; width *= 2) {
        void *result = nullptr, **tail = &result;
        void *rest = head;
        size_t merges = 0;
        while (rest != nullptr) {
            ++merges;
            void *a = rest, *b = rest;
            size_t na = 0;
            while (b != nullptr && na < width) b = next(b), ++na;
            size_t nb = width;
            while (na > 0 || (nb > 0 && b != nullptr)) {
                bool take_a = na > 0 && (nb == 0 || b == nullptr || compare(a, b) <= 0);
                void *&from = take_a ? a : b;
                void *taken = from;
                from = next(taken);
                if (take_a) --na;
                else --nb;
                *tail = taken;
                tail = &next(taken);
            }
            rest = b;
        }
        *tail = nullptr;
        head = result;
        if (merges <= 1) return head;
    }
}

void NameListInit(NameList *list, uint8_t kind_mask) {
    list->count = 0;
    list->head = nullptr;
    list->index = nullptr;
    list->kind_mask = kind_mask;
    list->flags = 0;
}

void NameListBuild(NameList *list, uint32_t module, bool typed, bool by_address) {
    NameListFree(list);
    list->flags = typed ? kNameListTyped : 0;
    size_t handle_bytes = DIPHandleBytes(kHandleSymbol);
    size_t entry_size = offsetof(NameListEntry, symbol) + (handle_bytes > 8 ? handle_bytes : 8);
    Building b{list, entry_size, false};
    DipModHandle mod = module;
    DIPWalkSymList(kScopeModule, &mod,
                   [](uint8_t walk_info, DipSymHandle *symbol, void *data) -> DipWalkResult {
                       auto *b = static_cast<Building *>(data);
                       if (walk_info != kWalkSymbol || symbol == nullptr || !Accepted(*b->list, symbol)) return 0;
                       auto *e = static_cast<NameListEntry *>(MemAlloc(b->entry_size));
                       if (e == nullptr) {
                           b->stopped = true;  // the list keeps what it has
                           return 1;
                       }
                       std::memcpy(e->symbol, symbol, DIPHandleBytes(kHandleSymbol));
                       e->key = 0;
                       e->next = b->list->head;
                       b->list->head = e;
                       ++b->list->count;
                       return 0;
                   },
                   &b);
    list->head = static_cast<NameListEntry *>(SortLinkedList(list->head, offsetof(NameListEntry, next), CompareEntries));
    // Several readers or scopes may report one symbol: the first of two equal ones goes.
    for (NameListEntry **link = &list->head; *link != nullptr && (*link)->next != nullptr;) {
        NameListEntry *e = *link;
        bool duplicate = CompareEntries(e, e->next) == 0 &&
                         (!by_address || SymbolAddress(Handle(e)) == SymbolAddress(Handle(e->next)));
        if (!duplicate) {
            link = &e->next;
            continue;
        }
        *link = e->next;
        MemFree(e);
        --list->count;
    }
    if (list->count > kIndexStep) {
        auto **index = static_cast<NameListEntry **>(MemAlloc((list->count / kIndexStep + 1) * sizeof(NameListEntry *)));
        if (index != nullptr) {
            uint32_t n = 0;
            for (NameListEntry *e = list->head; e != nullptr; e = e->next, ++n)
                if (n % kIndexStep == 0) index[n / kIndexStep] = e;
        }
        list->index = index;
    }
}

void NameListFree(NameList *list) {
    MemFree(list->index);
    list->index = nullptr;
    while (list->head != nullptr) {
        NameListEntry *next = list->head->next;
        MemFree(list->head);
        list->head = next;
    }
    list->count = 0;
}

uint32_t NameListCount(const NameList *list) { return list->head != nullptr ? list->count : 0; }

size_t NameListName(const NameList *list, uint32_t n, char *buffer, size_t size, int form) {
    if (size == 0) return 0;
    buffer[0] = '\0';
    NameListEntry *e = Row(list, n);
    if (e == nullptr) return 0;
    if (size > kNameLimit) size = kNameLimit;
    if (form == 5 || form == 6) {
        size_t n_text = SymbolText(Handle(e), buffer, size, form - 5);
        return n_text < size ? n_text : size - 1;
    }
    uint16_t got = DIPSymName(Handle(e), nullptr, static_cast<uint8_t>(form), buffer, static_cast<uint16_t>(size));
    return got < size ? got : size - 1;
}

AddressRecord NameListAddr(const NameList *list, uint32_t n) {
    NameListEntry *e = Row(list, n);
    return e != nullptr ? SymbolAddress(Handle(e)) : NullAddress;
}

DipSymHandle *NameListSymHandle(const NameList *list, uint32_t n) { return Handle(Row(list, n)); }

namespace {

bool SamePrefixIgnoringCase(const char *text, const char *prefix, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (text[i] == '\0' || Lower(text[i]) != Lower(prefix[i])) return false;
    return true;
}

struct ModWalk {
    ModList *list;
    bool (*take)(uint32_t module);
    bool store;
};

bool EveryModule(uint32_t) { return true; }

// One pass over the modules: counts them, or stores them (those with the
// list's prefix) when the array is there.
void WalkModules(ModWalk &walk, uint32_t image) {
    walk.list->count = 0;
    DIPWalkModList(image,
                   [](DipModHandle mod, void *data) -> DipWalkResult {
                       auto *w = static_cast<ModWalk *>(data);
                       if (IsInternalImage(mod) || !w->take(mod)) return 0;
                       if (w->store) {
                           w->list->handles[w->list->count] = mod;
                           char name[kNameLimit] = {};
                           DIPModName(mod, name, sizeof name);
                           if (w->list->prefix != nullptr &&
                               !SamePrefixIgnoringCase(name, w->list->prefix, w->list->prefix_length))
                               return 0;  // the next module takes its place
                       }
                       ++w->list->count;
                       return 0;
                   },
                   &walk);
}

}  // namespace

void NameListPrefixRange(const NameList *list, const char *prefix, uint32_t *first, uint32_t *end) {
    size_t length = std::strlen(prefix);
    *first = *end = NameListCount(list);
    uint32_t n = 0;
    bool inside = false;
    for (NameListEntry *e = list->head; e != nullptr && n < list->count; e = e->next, ++n) {
        char name[kNameLimit] = {};
        DIPSymName(Handle(e), nullptr, kSourceName, name, sizeof name);
        bool agrees = SamePrefixIgnoringCase(name, prefix, length);
        if (agrees && !inside) {
            *first = n;
            inside = true;
        } else if (!agrees && inside) {
            *end = n;
            return;
        }
    }
}

bool ModHasAnyInfo(uint32_t module) {
    return DIPModInfo(module, kHandleCue) == 0 || DIPModInfo(module, kHandleType) == 0 ||
           DIPModInfo(module, kHandleSymbol) == 0;
}

void ModListInit(ModList *list, const char *prefix) {
    list->count = 0;
    list->handles = nullptr;
    list->prefix = prefix != nullptr ? DupString(prefix) : nullptr;
    list->prefix_length = prefix != nullptr ? std::strlen(prefix) : 0;
}

void ModListBuild(ModList *list, uint32_t image, bool all) {
    MemFree(list->handles);
    list->handles = nullptr;
    ModWalk walk{list, all ? EveryModule : ModHasAnyInfo, false};
    WalkModules(walk, image);
    if (list->count == 0 && !all) {
        // No module has information: every module is listed.
        walk.take = EveryModule;
        WalkModules(walk, image);
    }
    if (list->count == 0) return;
    list->handles = static_cast<uint32_t *>(MemAllocOrFail(list->count * sizeof(uint32_t)));
    walk.store = true;
    WalkModules(walk, image);
}

void ModListFree(ModList *list) {
    MemFree(list->prefix);
    MemFree(list->handles);
    *list = ModList{};
}

uint32_t ModListCount(const ModList *list) { return list->handles != nullptr ? list->count : 0; }

uint32_t ModListHandle(const ModList *list, uint32_t n) {
    return list->handles != nullptr && n < list->count ? list->handles[n] : 0;
}

void ModListName(const ModList *list, uint32_t n, char *buffer, size_t size) {
    if (size == 0) return;
    buffer[0] = '\0';
    uint32_t mod = ModListHandle(list, n);
    if (mod != 0) DIPModName(mod, buffer, static_cast<uint16_t>(size < kNameLimit ? size : kNameLimit));
}

namespace {

struct CompletionCacheEntry {
    CompletionCacheEntry *next;
    bool code, data, typed, by_address;
    uint32_t module;
    NameList list;
};
CompletionCacheEntry *g_completions = nullptr;

}  // namespace

NameList *GetCompletionList(bool code, bool data, bool typed, bool by_address, uint32_t module) {
    for (CompletionCacheEntry *e = g_completions; e != nullptr; e = e->next)
        if (e->code == code && e->data == data && e->typed == typed && e->by_address == by_address &&
            e->module == module)
            return &e->list;
    auto *e = static_cast<CompletionCacheEntry *>(MemAllocOrFail(sizeof(CompletionCacheEntry)));
    *e = CompletionCacheEntry{g_completions, code, data, typed, by_address, module, {}};
    NameListInit(&e->list, static_cast<uint8_t>((code ? kNameListCode : 0) | (data ? kNameListData : 0)));
    NameListBuild(&e->list, module, typed, by_address);
    g_completions = e;
    return &e->list;
}

void FreeCompletionLists() {
    while (g_completions != nullptr) {
        CompletionCacheEntry *next = g_completions->next;
        NameListFree(&g_completions->list);
        MemFree(g_completions);
        g_completions = next;
    }
}
