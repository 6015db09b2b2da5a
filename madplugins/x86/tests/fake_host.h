// A fake debugger for the x86 plug-in's tests: segmented memory with a
// class byte per segment, writes, and a symbol table for address texts.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "madplugins/x86/x86_decode.h"

// Fill segments with seg and put, then call install to route the plug-in's host calls here. The
// seam refers to this object by pointer, so it must outlive its use.
struct FakeHost {
    struct Segment {
        uint8_t cls = x86::kClass32;
        uint32_t base = 0;
        std::vector<uint8_t> bytes;
    };
    std::map<uint16_t, Segment> segments;
    std::map<uint32_t, std::string> symbols;  // offset -> name
    unsigned reads = 0;

    // Calling this again for the same selector discards the old contents and starts from zeroed
    // bytes.
    Segment &seg(uint16_t s, uint8_t cls, uint32_t base, size_t size) {
        Segment &g = segments[s];
        g.cls = cls;
        g.base = base;
        g.bytes.assign(size, 0);
        return g;
    }
    void put(uint16_t s, uint32_t off, std::vector<uint8_t> b) {
        Segment &g = segments[s];
        // Bounds are checked by at, which throws when the segment was not set up first or the
        // bytes run past its end.
        for (size_t i = 0; i < b.size(); ++i) g.bytes.at(off - g.base + i) = b[i];
    }
    void put32(uint16_t s, uint32_t off, uint32_t v) {
        put(s, off, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }
    void put16(uint16_t s, uint32_t off, uint16_t v) { put(s, off, {uint8_t(v), uint8_t(v >> 8)}); }

    // The callbacks capture nothing so that they can serve as plain function pointers; they find
    // the host through this shared pointer, and the last install wins.
    static FakeHost *&current() {
        static FakeHost *h = nullptr;
        return h;
    }
    void install() {
        current() = this;
        // Starts from the present seam, so entries not replaced below are kept.
        x86::HostSeam seam = x86::GetHostSeam();
        seam.ReadMem = [](void *, const AddressRecord &a, unsigned len, void *out) -> unsigned {
            FakeHost *h = current();
            // Counts every call, including those that fail.
            ++h->reads;
            auto it = h->segments.find(a.segment);
            if (it == h->segments.end()) return 0;
            const Segment &g = it->second;
            if (a.offset < g.base || a.offset - g.base >= g.bytes.size()) return 0;
            // A read across the end is cut short: 4 bytes at offset 14 of a 16-byte segment with
            // base 0 return 2, which StackReader takes as failure.
            size_t at = a.offset - g.base, n = std::min<size_t>(len, g.bytes.size() - at);
            std::memcpy(out, g.bytes.data() + at, n);
            return static_cast<unsigned>(n);
        };
        seam.WriteMem = [](void *, const AddressRecord &a, unsigned len, const void *in) -> unsigned {
            FakeHost *h = current();
            auto it = h->segments.find(a.segment);
            if (it == h->segments.end()) return 0;
            Segment &g = it->second;
            // Unlike reads, a write that does not fit changes nothing and returns 0.
            if (a.offset < g.base || a.offset - g.base + len > g.bytes.size()) return 0;
            std::memcpy(g.bytes.data() + (a.offset - g.base), in, len);
            return len;
        };
        seam.AddrClass = [](void *, const AddressRecord &a) -> uint8_t {
            auto it = current()->segments.find(a.segment);
            // An unknown segment has class 0, without the 32-bit flag.
            return it == current()->segments.end() ? 0 : it->second.cls;
        };
        seam.SymbolText = [](void *, unsigned, const AddressRecord &a, char *out, size_t room) -> size_t {
            // Symbols are looked up by offset alone; segment and address type are ignored.
            auto it = current()->symbols.find(a.offset);
            std::string s = it == current()->symbols.end() ? "" : it->second;
            // Leaves room for the terminator, cutting long names.
            size_t n = std::min(s.size(), room ? room - 1 : 0);
            std::memcpy(out, s.data(), n);
            if (room) out[n] = 0;
            return n;
        };
        x86::SetHostSeam(seam);
    }
};
