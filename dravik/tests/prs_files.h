// The syntax files that the build puts into binw, read whole for tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline std::vector<uint8_t> ReadPrs(const char *lang) {
    const char *build = std::getenv("KELMOR");
    std::ifstream in(std::string(build != nullptr ? build : ".") + "/binw/" + lang + ".prs", std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
