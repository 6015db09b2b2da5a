// The rule for handing a text to a caller's buffer of `size` bytes, used at
// every interface that fills one: at most size - 1 characters and a zero,
// nothing at all when the buffer is null or has no room. The full length is
// returned, so a caller can tell that the text was cut and size a second
// buffer; StoredLength says how many characters went in.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace text {

inline size_t StoredLength(size_t length, size_t size) {
    if (size == 0) return 0;
    return length < size - 1 ? length : size - 1;
}

// The text may overlap the buffer (a name moved down in place).
inline size_t CopyText(const char *text, size_t length, char *buf, size_t size) {
    if (buf == nullptr || size == 0) return length;
    size_t n = StoredLength(length, size);
    if (n != 0) std::memmove(buf, text, n);
    buf[n] = '\0';
    return length;
}

inline size_t CopyText(std::string_view text, char *buf, size_t size) {
    return CopyText(text.data(), text.size(), buf, size);
}

}  // namespace text
