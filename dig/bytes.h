// Bounded little-endian reading and writing of the byte layouts that cross a
// boundary: file formats, trap requests, link packets, plug-in records.
// Every format reader goes through ByteReader, so that a short or hostile
// input ends in a failed read, never in a read past the end of the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace bytes {

// A cursor over a buffer it does not own. A read that does not fit sets the
// failed flag, returns zero and leaves the cursor at the end; later reads
// keep failing, so a caller may check ok() once after a group of reads.
class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const void *data, size_t size)
        : base_(static_cast<const uint8_t *>(data)), size_(size) {}

    size_t size() const { return size_; }
    size_t pos() const { return pos_; }
    size_t left() const { return size_ - pos_; }
    bool ok() const { return !failed_; }
    bool at_end() const { return pos_ == size_; }
    const uint8_t *data() const { return base_; }
    const uint8_t *here() const { return base_ + pos_; }

    bool seek(size_t pos) {
        if (pos > size_) return fail();
        pos_ = pos;
        return true;
    }
    bool skip(size_t n) {
        if (n > left()) return fail();
        pos_ += n;
        return true;
    }

    uint8_t u8() { return static_cast<uint8_t>(take(1)); }
    uint16_t u16() { return static_cast<uint16_t>(take(2)); }
    uint32_t u32() { return static_cast<uint32_t>(take(4)); }
    uint64_t u64() { return take(8); }
    int8_t s8() { return static_cast<int8_t>(u8()); }
    int16_t s16() { return static_cast<int16_t>(u16()); }
    int32_t s32() { return static_cast<int32_t>(u32()); }
    int64_t s64() { return static_cast<int64_t>(u64()); }

    // Copies n bytes out; on failure the destination is zero-filled.
    bool copy(void *dst, size_t n) {
        if (n > left()) {
            std::memset(dst, 0, n);
            return fail();
        }
        std::memcpy(dst, base_ + pos_, n);
        pos_ += n;
        return true;
    }

    // A view of the next n bytes; empty and failed when they are not there.
    std::string_view view(size_t n) {
        if (n > left()) {
            fail();
            return {};
        }
        std::string_view v(reinterpret_cast<const char *>(base_ + pos_), n);
        pos_ += n;
        return v;
    }

    // A zero-terminated text that must end inside the buffer.
    std::string_view cstr() {
        const void *nul = std::memchr(base_ + pos_, 0, left());
        if (nul == nullptr) {
            fail();
            return {};
        }
        size_t n = static_cast<size_t>(static_cast<const uint8_t *>(nul) - (base_ + pos_));
        std::string_view v(reinterpret_cast<const char *>(base_ + pos_), n);
        pos_ += n + 1;
        return v;
    }

    // A sub-reader over the next n bytes (failed and empty if they are not there).
    ByteReader sub(size_t n) {
        if (n > left()) {
            fail();
            ByteReader r;
            r.failed_ = true;
            return r;
        }
        ByteReader r(base_ + pos_, n);
        pos_ += n;
        return r;
    }

    // Reads at an absolute offset without moving the cursor.
    ByteReader at(size_t offset, size_t n) const {
        ByteReader r;
        if (offset > size_ || n > size_ - offset) {
            r.failed_ = true;
            return r;
        }
        return ByteReader(base_ + offset, n);
    }

private:
    bool fail() {
        failed_ = true;
        pos_ = size_;
        return false;
    }
    uint64_t take(size_t n) {
        if (failed_ || n > left()) {
            fail();
            return 0;
        }
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(base_[pos_ + i]) << (8 * i);
        pos_ += n;
        return v;
    }

    const uint8_t *base_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    bool failed_ = false;
};

// A cursor writing into a caller's fixed buffer; an overflowing write sets the
// failed flag and writes nothing.
class ByteWriter {
public:
    ByteWriter(void *data, size_t size) : base_(static_cast<uint8_t *>(data)), size_(size) {}

    size_t pos() const { return pos_; }
    size_t left() const { return size_ - pos_; }
    bool ok() const { return !failed_; }
    uint8_t *data() const { return base_; }

    bool u8(uint8_t v) { return put(v, 1); }
    bool u16(uint16_t v) { return put(v, 2); }
    bool u32(uint32_t v) { return put(v, 4); }
    bool u64(uint64_t v) { return put(v, 8); }
    bool bytes(const void *src, size_t n) {
        if (failed_ || n > left()) return fail();
        if (n != 0) std::memcpy(base_ + pos_, src, n);
        pos_ += n;
        return true;
    }
    bool cstr(std::string_view s) { return bytes(s.data(), s.size()) && u8(0); }
    bool zeros(size_t n) {
        if (failed_ || n > left()) return fail();
        std::memset(base_ + pos_, 0, n);
        pos_ += n;
        return true;
    }

private:
    bool fail() {
        failed_ = true;
        return false;
    }
    bool put(uint64_t v, size_t n) {
        if (failed_ || n > left()) return fail();
        for (size_t i = 0; i < n; ++i) base_[pos_ + i] = static_cast<uint8_t>(v >> (8 * i));
        pos_ += n;
        return true;
    }

    uint8_t *base_;
    size_t size_;
    size_t pos_ = 0;
    bool failed_ = false;
};

// Plain helpers for fixed offsets inside a record the caller has sized.
inline uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void put16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace bytes
