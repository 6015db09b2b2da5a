// Places CodeView information in a PE32 executable where a reader looks for
// it: a new section holding a CodeView debug directory entry and the block,
// named by the optional header's debug data directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pe {

// A copy of `exe` with `block` attached; false with a message when the file
// is no PE32 executable or its headers have no room for one more section.
bool AttachCodeView(const std::vector<uint8_t> &exe, const std::vector<uint8_t> &block, std::vector<uint8_t> *out,
                    std::string *error);

} // namespace pe
