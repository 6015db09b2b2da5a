/*
 * Adds to, compares, subtracts and relocates segment:offset addresses, choosing the arithmetic by
 * the class AddrClassOf reports, and holds the pointer to the current option state. Outside 32-bit
 * segments, crossing 64 KB moves the segment by 1 << HugeShift(), so AddrAdd and AddrDiff have to
 * agree on that shift. The state pointer is shared by the whole module and falls back to the
 * built-in default when set to null.
 */
#include "madplugins/x86/addr.h"

#include "madplugins/x86/x86_decode.h"

namespace x86 {

namespace {

unsigned HugeShift() { return SystemConfigByte(5) & 15; }

State gDefaultState = {{1, 0, 6, 6}, 0};
State *gState = &gDefaultState;

}  // namespace

void AddrAdd(AddressRecord *a, int32_t displacement, uint16_t mode) {
    a->offset += static_cast<uint32_t>(displacement);
    uint8_t cls = AddrClassOf(*a);
    if ((cls & kClass32) || (a->offset >> 16) == 0) return;
    // With a shift of 12, 1000:FFFF plus 1 gives offset 0x10000, so the segment becomes 2000 and
    // the offset 0. A negative carry works through 16-bit wraparound.
    if (mode == kAddrFull) a->segment = static_cast<uint16_t>(a->segment + ((a->offset >> 16) << HugeShift()));
    a->offset &= 0xffff;
}

int16_t AddrComp(const AddressRecord &a0, const AddressRecord &b0, uint16_t mode) {
    AddressRecord a = a0, b = b0;
    if (mode == kAddrFull) {
        if (AddrClassOf(a) & kClassReal) {
            for (AddressRecord *p : {&a, &b}) {
                // Normalizing makes aliases match: 1000:0010 and 1001:0000 compare equal.
                p->segment = static_cast<uint16_t>(p->segment + p->offset / 16);
                p->offset %= 16;
            }
        }
        if (a.segment != b.segment) return a.segment > b.segment ? 2 : -2;
    }
    if (a.offset == b.offset) return 0;
    return a.offset > b.offset ? 1 : -1;
}

int32_t AddrDiff(const AddressRecord &a, const AddressRecord &b) {
    int32_t d = static_cast<int32_t>(a.offset - b.offset);
    if (AddrClassOf(a) & kClass32) return d;
    unsigned shift = HugeShift();
    // A negative offset difference borrows one 64 KB step: with shift 12, 2000:0000 minus
    // 1000:0010 gives 0xfff0.
    uint32_t t = b.segment + (d < 0 ? (1u << shift) : 0u);
    uint32_t high = static_cast<uint16_t>(a.segment - t) >> shift;
    return static_cast<int32_t>((high << 16) | (static_cast<uint32_t>(d) & 0xffff));
}

uint16_t AddrMap(AddressRecord *a, const AddressRecord &low, const AddressRecord &high) {
    if (!(AddrClassOf(*a) & kClassReal)) return 1;
    a->segment = static_cast<uint16_t>(a->segment + (high.segment - low.segment));
    return 0;
}

uint16_t AddrInterrupt(const AddressRecord &a, uint16_t size) {
    if (!(AddrClassOf(a) & kClassReal)) return 1;
    // Linear addresses in 32 bits: 16-bit arithmetic would wrap 1000:0000
    // to 0 and call it part of the vectors.
    // [lin, lin + size) meets [0, 0x400) exactly when it starts below 0x400.
    (void)size;
    uint32_t lin = static_cast<uint32_t>(a.segment) * 16 + (a.offset & 0xffff);
    return lin < 0x400 ? 0 : 1;
}

void StateInit(State *s) { *s = {{1, 0, 6, 6}, 0}; }
State *CurrentState() { return gState; }
void SetCurrentState(State *s) { gState = s ? s : &gDefaultState; }

}  // namespace x86
