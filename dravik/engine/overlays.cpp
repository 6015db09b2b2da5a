// The overlay section table, the loaded-section walk and the address
// conversions between section form and real form.
#include "dravik/engine/overlays.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "dravik/h/errors.h"
#include "dravik/h/format.h"
#include "dravik/h/literals.h"
#include "dravik/h/mstate.h"
#include "dravik/h/trap_service_calls.h"

namespace {

// Keeps a table of overlay sections and uses it to convert addresses between section form and real
// segments. LoadSectionTable fills in each section's segment range, and every read or write of the
// trap's overlay state then walks the loaded sections to refresh their displacements, which the
// conversions add or subtract. Whether a section is loaded is read from a bitmap, either the
// current machine state's or a cached copy of the trap's. A state size of 0 stands for no
// overlays, so the table must be loaded before any conversion has an effect.
struct SectionEntry {
    uint16_t base = 0;
    uint16_t end = 0;  // the first segment after the section
    uint16_t displacement = 0;  // load segment minus base; 0 until reported loaded
};

// The last three bytes of the state are carried along unread.
constexpr uint16_t kStateTail = 3;
constexpr uint32_t kParagraph = 16;
constexpr uint32_t kSegmentSpace = 0x10000;

bool g_table_built = false;
uint16_t g_size = 0;  // S
std::vector<SectionEntry> g_sections;  // entry n - 1 for section n
std::vector<uint8_t> g_trap_cache;
// Guards g_trap_cache: whatever changes the trap's state must clear this, or SectionLoaded answers
// from old bits.
bool g_cache_valid = false;

// Section numbers start at 1 and bits run from the low end of each byte: section 10 is bit 1 of
// byte 1. The caller keeps n within the table.
bool BitOf(const uint8_t *state, unsigned n) { return (state[(n - 1) / 8] >> ((n - 1) % 8)) & 1; }

// After every read and write of an overlay state: the trap names each loaded
// section and the segment it lies at.
void WalkLoadedSections() {
    TrapOverlayWalk([](const TargetAddress &loaded) {
        unsigned n = loaded.segment;
        if (n == 0 || n > g_sections.size()) return;  // names no section of the table
        SectionEntry &s = g_sections[n - 1];
        // The trap puts the section number in the segment field and the load segment in the upper
        // half of the offset. With base 0x0100, an offset of 0x21000000 gives load segment 0x2100
        // and displacement 0x2000.
        uint16_t at = static_cast<uint16_t>(loaded.offset >> 16);
        // The subtraction wraps at 16 bits, so a section loaded below its base works too: 0x0080
        // minus 0x0100 is 0xFF80, and adding that to 0x0110 later gives 0x0090.
        s.displacement = static_cast<uint16_t>(at - s.base);
    });
}

void ReadTrapState(uint8_t *into) {
    // Bytes the trap leaves unfilled read as zero, that is, as sections not loaded.
    std::memset(into, 0, g_size);
    TrapOverlayGetState(into, g_size);
    WalkLoadedSections();
}

void WriteTrapState(const uint8_t *from) {
    TrapOverlaySetState(from, g_size);
    WalkLoadedSections();
    g_cache_valid = false;
}

void Refuse(const char *reason) {
    char text[256];
    FormatString(text, sizeof text, Literal(LiteralId::TheTrapsOverlayTableIsNot), reason);
    ShowErrorText(text);
    // Size and table are cleared together because either one alone is used as a guard.
    // g_table_built stays set, so the refused table is not asked for again until DropSectionTable.
    g_size = 0;
    g_sections.clear();
    SetOverlayStateBytes(0);
}

}  // namespace

void LoadSectionTable() {
    if (g_table_built) return;
    // Set before anything can fail, so that a program without overlays or with a refused table is
    // asked only once.
    g_table_built = true;
    uint16_t size = TrapOverlayStateSize();
    if (size == 0) return;
    if (size <= kStateTail) {
        Refuse("its state holds no section bitmap");
        return;
    }
    // Each byte before the tail holds eight sections: a state of 7 bytes describes (7 - 3) * 8 =
    // 32.
    unsigned count = (size - kStateTail) * 8u;
    // Section numbers are 15 bits wide in an address.
    if (count > kSectionNumberMask) {
        Refuse("it has more sections than an address can number");
        return;
    }
    g_size = size;
    g_sections.assign(count, SectionEntry{});
    g_trap_cache.assign(size, 0);
    SetOverlayStateBytes(size);
    g_cache_valid = false;
    for (unsigned n = 1; n <= count; ++n) {
        AddressRecord entry;
        uint32_t bytes = 0;
        // A skipped entry keeps base and end at 0, a range in which AddrFindSection can find no
        // segment. Its number stays in use, so later sections keep their index.
        if (!TrapOverlaySection(static_cast<uint16_t>(n), &entry, &bytes)) continue;  // matches no address
        // Computed in 32 bits so that a sum past the segment space is seen below instead of
        // wrapping. Segment 0x0100 with 0x800 bytes ends at 0x0180.
        uint32_t end = entry.segment + bytes / kParagraph;
        if (end > kSegmentSpace) {
            char reason[96];
            std::snprintf(reason, sizeof reason, "section %u lies past the end of the segment space", n);
            Refuse(reason);
            return;
        }
        g_sections[n - 1].base = entry.segment;
        g_sections[n - 1].end = static_cast<uint16_t>(end);
    }
}

void DropSectionTable() {
    g_table_built = false;
    g_size = 0;
    g_sections.clear();
    g_trap_cache.clear();
    SetOverlayStateBytes(0);
    g_cache_valid = false;
}

uint16_t OverlayStateSize() { return g_size; }
unsigned SectionCount() { return static_cast<unsigned>(g_sections.size()); }
uint8_t *MachineOverlayState() { return g_size != 0 ? CurrentMachineState().overlay : nullptr; }

// The three results are written only when the number is in the table.
bool SectionInfo(unsigned n, uint16_t *base, uint16_t *end, uint16_t *displacement) {
    if (n == 0 || n > g_sections.size()) return false;
    const SectionEntry &s = g_sections[n - 1];
    *base = s.base;
    *end = s.end;
    *displacement = s.displacement;
    return true;
}

void RefreshLoadedSections() { g_cache_valid = false; }

// Section 0 and, with overlays in use, numbers beyond the table count as loaded; without overlays
// a nonzero section does not. The trap is asked only when its cached state is out of date, and
// that read also refreshes the displacements.
bool SectionLoaded(unsigned n, OverlaySource source) {
    if (n == 0) return true;
    if (g_size == 0) return false;
    if (n > g_sections.size()) return true;
    if (source != kOverlayTrapState) return BitOf(MachineOverlayState(), n);
    if (!g_cache_valid) {
        ReadTrapState(g_trap_cache.data());
        g_cache_valid = true;
    }
    return BitOf(g_trap_cache.data(), n);
}

void LoadSection(unsigned n) {
    if (n == 0 || g_size == 0 || n > g_sections.size()) return;
    if (SectionLoaded(n, kOverlayTrapState)) return;
    std::vector<uint8_t> state(g_size, 0);
    // The request names just the wanted section, with the other bits and the tail zero. Which
    // sections are loaded afterwards has to be read back from the trap.
    state[(n - 1) / 8] = static_cast<uint8_t>(1u << ((n - 1) % 8));
    WriteTrapState(state.data());
}

void ReadOverlayState() {
    if (g_size != 0) ReadTrapState(MachineOverlayState());
}

void WriteOverlayState() {
    if (g_size != 0) WriteTrapState(MachineOverlayState());
}

// Tries each section by undoing its displacement. With base 0x0100, end 0x0180 and displacement
// 0x2000, segment 0x2110 gives 0x0110, which lies inside. The section must also be loaded, since a
// displacement outlasts the loading it came from.
void AddrFindSection(AddressRecord *address, OverlaySource source) {
    address->section |= kSectionFormBit;
    for (unsigned n = 1; n <= g_sections.size(); ++n) {
        const SectionEntry &s = g_sections[n - 1];
        uint16_t candidate = static_cast<uint16_t>(address->segment - s.displacement);
        if (s.base <= candidate && candidate < s.end && SectionLoaded(n, source)) {
            address->section = static_cast<uint16_t>(kSectionFormBit | n);
            address->segment = candidate;
            return;
        }
    }
    // No section matched: the address keeps its segment and is marked as section form with number
    // 0, which AddrSectionToReal leaves alone.
    address->section = kSectionFormBit;
}

void AddrSectionToReal(AddressRecord *address) {
    unsigned n = AddrSectionNumber(*address);
    if (g_size == 0 || !AddrInSectionForm(*address) || n == 0 || n > g_sections.size()) return;
    address->segment = static_cast<uint16_t>(address->segment + g_sections[n - 1].displacement);
    // Only the form bit goes; the section number stays, so AddrRealToSection can subtract the same
    // displacement without a search.
    address->section &= kSectionNumberMask;
}

void AddrRealToSection(AddressRecord *address) {
    if (g_size == 0 || AddrInSectionForm(*address)) return;
    unsigned n = AddrSectionNumber(*address);
    // A real address without a section number has to be looked up by its segment.
    if (n == 0) {
        AddrFindSection(address, kOverlayTrapState);
        return;
    }
    if (n > g_sections.size()) return;
    address->segment = static_cast<uint16_t>(address->segment - g_sections[n - 1].displacement);
    address->section |= kSectionFormBit;
}

TargetAddress TrapAddressOf(const AddressRecord &address) {
    if (g_size == 0 || !AddrInSectionForm(address)) return AddrToTarget(address);
    // Must come before the conversion: loading can move the section and so change the displacement
    // added below.
    LoadSection(AddrSectionNumber(address));
    AddressRecord real = address;
    AddrSectionToReal(&real);
    return AddrToTarget(real);
}

TargetAddress RealTargetOf(const AddressRecord &address) {
    AddressRecord real = address;
    AddrSectionToReal(&real);
    return AddrToTarget(real);
}

bool AddrSectionLoaded(const AddressRecord &address) {
    // The size is tested first because SectionLoaded answers false for a nonzero section without
    // overlays.
    return g_size == 0 || SectionLoaded(AddrSectionNumber(address), kOverlayMachineState);
}

void LoadSectionInState(unsigned n) {
    if (n == 0 || g_size == 0) return;
    // The trap first gets the machine state's sections, so the load starts from them and the state
    // read back holds its result.
    WriteOverlayState();
    LoadSection(n);
    ReadOverlayState();
}

void RegisterAddressToSectionForm(AddressRecord *address) {
    if (g_size != 0) AddrFindSection(address, kOverlayTrapState);
}

bool TranslateOverlayReturn(AddressRecord *address) {
    if (g_size == 0) {
        address->section &= kSectionFormBit;
        return false;
    }
    TargetAddress t = AddrToTarget(*address);
    // On failure the caller's address is left unchanged; on success the trap's real address comes
    // back in section form.
    if (!TrapOverlayTransReturn(&t)) return false;
    *address = AddrFromTarget(t);
    AddrRealToSection(address);
    return true;
}

bool TranslateOverlayVector(AddressRecord *address) {
    AddressRecord real = *address;
    // The vector is looked up by its real segment, so a section-form address is converted on a
    // copy first.
    AddrSectionToReal(&real);
    TargetAddress t = AddrToTarget(real);
    if (!TrapOverlayTransVector(&t)) return false;
    *address = AddrFromTarget(t);
    AddrRealToSection(address);
    return true;
}

bool InOverlayMachinery(const AddressRecord &address) {
    if (g_size == 0) return false;
    // Both translations overwrite their argument on success, so each gets its own copy and the
    // caller's address stays as it was.
    AddressRecord vector = address, back = address;
    return TranslateOverlayVector(&vector) || TranslateOverlayReturn(&back);
}

void OverlaysAfterPass(uint16_t condition) {
    if (!(condition & 0x0002)) return;
    ReadOverlayState();
    // ReadOverlayState fills the machine state's bytes, not the trap cache, so the cache has to be
    // dropped separately.
    RefreshLoadedSections();
}
