// Splitting a transfer into parts that fit the trap's messages.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

// The longest text one request carries, so that the request and its fixed
// fields fit one message; texts beyond it are cut.
inline constexpr size_t kRequestTextMax = 0xFFC0;

inline std::string_view ClippedRequestText(const char *text, size_t limit = kRequestTextMax) {
    std::string_view t(text);
    return t.substr(0, std::min(t.size(), limit));
}

// Moves length bytes in parts of at most room bytes. part(done, size) moves
// one part (done bytes are behind it) and returns how many bytes it moved; a
// part that moves fewer than asked ends the transfer. Returns the total. A
// room of 0 moves nothing, so a trap with no room for data never hangs us.
template <class Part>
size_t TransferInParts(size_t length, size_t room, Part part) {
    size_t done = 0;
    while (done < length && room > 0) {
        size_t size = std::min(length - done, room);
        size_t moved = std::min<size_t>(part(done, size), size);
        done += moved;
        if (moved < size) break;
    }
    return done;
}
