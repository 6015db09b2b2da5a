// Address records: the debugger's 8-byte form and the 6-byte form that trap
// requests and sample files carry. The in-memory structs are plain; every
// byte layout that crosses a boundary goes through the encoders below.
#pragma once

#include <cstdint>

#include "dig/bytes.h"

// The debugger's form. The section word holds the overlay section number in
// bits 0-14 (0 = no section known) and, in bit 15, whether the segment is
// relative to that section's base (section form) or the real segment.
struct AddressRecord {
    uint32_t offset = 0;
    uint16_t segment = 0;
    uint16_t section = 0;

    friend bool operator==(const AddressRecord &, const AddressRecord &) = default;
};

// The real form without the section word.
struct TargetAddress {
    uint32_t offset = 0;
    uint16_t segment = 0;

    friend bool operator==(const TargetAddress &, const TargetAddress &) = default;
};

inline constexpr size_t kAddressRecordBytes = 8;
inline constexpr size_t kTargetAddressBytes = 6;
inline constexpr uint16_t kSectionFormBit = 0x8000;
inline constexpr uint16_t kSectionNumberMask = 0x7fff;

// All four fields 0: what a search that finds nothing returns, and what a
// caller tests against to see whether an address is set.
inline constexpr AddressRecord NullAddress{};

inline uint16_t AddrSectionNumber(const AddressRecord &a) { return a.section & kSectionNumberMask; }
inline bool AddrInSectionForm(const AddressRecord &a) { return (a.section & kSectionFormBit) != 0; }
inline bool AddrIsNull(const AddressRecord &a) { return a == NullAddress; }

// The first six bytes of the record, as sent to the trap once the address is
// in real form.
inline TargetAddress AddrToTarget(const AddressRecord &a) { return {a.offset, a.segment}; }
inline AddressRecord AddrFromTarget(const TargetAddress &t) { return {t.offset, t.segment, 0}; }

inline bool EncodeTargetAddress(bytes::ByteWriter &w, const TargetAddress &t) {
    return w.u32(t.offset) && w.u16(t.segment);
}
inline TargetAddress DecodeTargetAddress(bytes::ByteReader &r) {
    TargetAddress t;
    t.offset = r.u32();
    t.segment = r.u16();
    return t;
}
inline bool EncodeAddressRecord(bytes::ByteWriter &w, const AddressRecord &a) {
    return w.u32(a.offset) && w.u16(a.segment) && w.u16(a.section);
}
inline AddressRecord DecodeAddressRecord(bytes::ByteReader &r) {
    AddressRecord a;
    a.offset = r.u32();
    a.segment = r.u16();
    a.section = r.u16();
    return a;
}

// When one of two addresses has no known section it takes the other's number
// (its form bit stays), so an address without a section matches any section.
inline void AddrShareSections(AddressRecord &a, AddressRecord &b) {
    if (AddrSectionNumber(a) == 0) a.section = static_cast<uint16_t>((a.section & kSectionFormBit) | AddrSectionNumber(b));
    if (AddrSectionNumber(b) == 0) b.section = static_cast<uint16_t>((b.section & kSectionFormBit) | AddrSectionNumber(a));
}
