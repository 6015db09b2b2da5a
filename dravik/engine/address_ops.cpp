/*
 * Compares, offsets and subtracts segmented addresses by passing copies to the MADAddr calls, so
 * translation leaves the caller's addresses alone. Before a full comparison or difference, a hook
 * turns sections into real addresses and a global alias list replaces alias segments. Without
 * hooks installed, the program counts as not flat and sections are left untranslated.
 */
#include "dravik/h/address_ops.h"

#include <new>

#include "hosting/mad_manager.h"

namespace {

struct SegmentAliasEntry {
    uint16_t segment;  // the value that stands for the alias
    uint16_t alias;    // the segment value that is replaced
    SegmentAliasEntry *next;
};

SegmentAliasEntry *aliases = nullptr;
AddressHooks hooks;

constexpr uint16_t kOffsetMode = 0;
constexpr uint16_t kFullMode = 1;

bool Flat() { return hooks.flat_program && hooks.flat_program(); }

// Both operands to the form the plug-in compares: real, aliases resolved.
void ToComparable(AddressRecord &a) {
    if (hooks.section_to_real) hooks.section_to_real(&a);
    RemapSegment(&a);
}

}  // namespace

void SetAddressHooks(const AddressHooks &h) { hooks = h; }

// Different section numbers decide the order by themselves: sections 2 and 5 give -3 without
// asking the plug-in. In a flat program the offsets are compared with no alias lookup.
int16_t AddrComp(AddressRecord a, AddressRecord b) {
    AddrShareSections(a, b);
    uint16_t sa = AddrSectionNumber(a), sb = AddrSectionNumber(b);
    if (sa != sb) return sa > sb ? 3 : -3;
    if (Flat()) return MADAddrComp(&a, &b, kOffsetMode);
    ToComparable(a);
    ToComparable(b);
    return MADAddrComp(&a, &b, kFullMode);
}

AddressRecord AddrAdd(AddressRecord a, int32_t displacement) {
    MADAddrAdd(&a, displacement, kOffsetMode);
    return a;
}

AddressRecord AddrAddHuge(AddressRecord a, int32_t displacement) {
    MADAddrAdd(&a, displacement, kFullMode);
    return a;
}

int32_t AddrDiff(AddressRecord a, AddressRecord b) {
    ToComparable(a);
    ToComparable(b);
    return MADAddrDiff(&a, &b, kFullMode);
}

// Aliases are resolved first, so a segment and its alias count as the same one.
bool AddrSameSegment(AddressRecord a, AddressRecord b) {
    if (Flat()) return true;
    AddrShareSections(a, b);
    if (AddrSectionNumber(a) != AddrSectionNumber(b)) return false;
    ToComparable(a);
    ToComparable(b);
    return a.segment == b.segment;
}

// Replaces once and stops; the result is not looked up again, so aliases do not chain.
void RemapSegment(AddressRecord *addr) {
    for (SegmentAliasEntry *e = aliases; e != nullptr; e = e->next) {
        if (e->alias == addr->segment) {
            addr->segment = e->segment;
            return;
        }
    }
}

// A nonzero alias adds an entry at the head, so the newest mapping of an alias wins. Alias 0
// removes the newest entry for the segment and leaves older ones.
void SetSegmentAlias(uint16_t segment, uint16_t alias) {
    if (alias != 0) {
        auto *e = new (std::nothrow) SegmentAliasEntry{segment, alias, aliases};
        if (e != nullptr) aliases = e;  // an entry that cannot be allocated is dropped
        return;
    }
    for (SegmentAliasEntry **link = &aliases; *link != nullptr; link = &(*link)->next) {
        if ((*link)->segment == segment) {
            SegmentAliasEntry *gone = *link;
            *link = gone->next;
            delete gone;
            return;
        }
    }
}

void FreeSegmentAliases() {
    while (aliases != nullptr) {
        SegmentAliasEntry *next = aliases->next;
        delete aliases;
        aliases = next;
    }
}
