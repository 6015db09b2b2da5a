// Sorted name lists: the symbols of a module (or of the whole program) as
// the readers walk them, sorted by name ignoring case, without duplicates,
// counted and addressable by row. Counts are 32-bit: programs have more
// than 65,535 symbols.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dig/address.h"

struct DipSymHandle;
struct NameListEntry;

inline constexpr uint8_t kNameListCode = 0x01;  // kind mask: take code symbols
inline constexpr uint8_t kNameListData = 0x02;  //            take data symbols
inline constexpr uint8_t kNameListTyped = 0x01; // flags: only modules with type information

struct NameList {
    uint32_t count;
    NameListEntry *head;
    NameListEntry **index;  // every 50th entry; null for short lists or without memory
    uint8_t kind_mask;
    uint8_t flags;
};

void NameListInit(NameList *list, uint8_t kind_mask);
// Module 0: every image. by_address: equal names are duplicates only at
// equal addresses.
void NameListBuild(NameList *list, uint32_t module, bool typed, bool by_address);
void NameListFree(NameList *list);
uint32_t NameListCount(const NameList *list);
// The n-th name: forms 0-4 the readers' name kinds, 5 the readable symbol
// text, 6 the command-language form. The length; 0 (and an empty buffer)
// when n is not below the count.
size_t NameListName(const NameList *list, uint32_t n, char *buffer, size_t size, int form);
AddressRecord NameListAddr(const NameList *list, uint32_t n);
DipSymHandle *NameListSymHandle(const NameList *list, uint32_t n);

// Sorts a singly linked list whose link lies at link_offset in each element
// (a stable merge sort, no allocation); the new head.
void *SortLinkedList(void *head, size_t link_offset, int (*compare)(const void *a, const void *b));

// The run of entries whose source names begin with the prefix, ignoring
// case: [*first, *end); both the count when none does.
void NameListPrefixRange(const NameList *list, const char *prefix, uint32_t *first, uint32_t *end);

// The modules of an image (0: every image) that have debug information, or
// every module when none has or when asked; optionally only those whose
// names begin with a prefix (ignoring case).
struct ModList {
    uint32_t count;
    uint32_t *handles;
    char *prefix;
    size_t prefix_length;
};
bool ModHasAnyInfo(uint32_t module);
void ModListInit(ModList *list, const char *prefix);
void ModListBuild(ModList *list, uint32_t image, bool all);
void ModListFree(ModList *list);
uint32_t ModListCount(const ModList *list);
uint32_t ModListHandle(const ModList *list, uint32_t n);
void ModListName(const ModList *list, uint32_t n, char *buffer, size_t size);

// The name lists that completion uses, one per key, built on first use and
// kept until the current module may have changed (FreeCompletionLists).
NameList *GetCompletionList(bool code, bool data, bool typed, bool by_address, uint32_t module);
void FreeCompletionLists();
