// Any expression over any line: the compiler answers a program or an error
// number, and the matcher a match inside the line, "no", or an error, within
// its bounds. The first byte chooses the special characters and the case
// rule; the expression runs to the first line feed, the line is the rest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "aui/regex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char kAll[] = "^$\\.[()|?+*~@";
    std::string magic;
    for (int i = 0; kAll[i]; ++i)
        if (!(data[0] & (1 << (i % 7)))) magic += kAll[i];
    RegExpSetMagic(magic.c_str());
    RegExpSetIgnoreCase(data[0] & 0x80);
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    rest = rest.substr(0, rest.find('\0'));
    size_t cut = rest.find('\n');
    std::string pattern = rest.substr(0, cut);
    std::string line = cut == std::string::npos ? "" : rest.substr(cut + 1);
    RegExpProgram* p = RegExpCompile(pattern.c_str());
    if (!p) {
        if (RegExpLastError() < 1 || RegExpLastError() > RegExpErrLast) abort();
        return 0;
    }
    const char* text = line.c_str();
    if (RegExpMatch(p, text, true)) {
        if (p->start[0] < text || p->end[0] < p->start[0] || p->end[0] > text + line.size()) abort();
        for (int g = 1; g < kRegExpGroups; ++g)
            if (p->start[g] && (p->start[g] < text || p->start[g] > text + line.size())) abort();
    }
    RegExpFree(p);
    return 0;
}
