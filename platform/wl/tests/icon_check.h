// For tests of windowed programs: the icon a top-level window shows, read
// back with xprop, and the icon its text source draws.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// _NET_WM_ICON of the window titled `title` (width, height, pixels), empty
// when there is no such window or no icon.
inline std::vector<uint32_t> WindowIcon(const std::string &title) {
    std::string command = "id=$(xdotool search --name '^" + title +
                          "$' | head -1) && xprop -id \"$id\" -f _NET_WM_ICON 32c ' = $0+' _NET_WM_ICON 2>/dev/null";
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char chunk[4096];
        for (size_t n; (n = fread(chunk, 1, sizeof chunk, p)) > 0;) out.append(chunk, n);
        pclose(p);
    }
    std::vector<uint32_t> values;
    size_t at = out.find(" = ");
    if (at == std::string::npos) return values;
    std::stringstream list(out.substr(at + 3));
    for (std::string item; std::getline(list, item, ',');) {
        char *end = nullptr;
        unsigned long v = std::strtoul(item.c_str(), &end, 10);
        if (end == item.c_str()) return {};
        values.push_back(static_cast<uint32_t>(v));
    }
    return values;
}

// The icon's text source as the same list: "<c> <rrggbb>" or "<c> none"
// gives a colour, '#' starts a comment, the other lines are rows.
inline std::vector<uint32_t> IconOfText(const std::string &path) {
    std::ifstream in(path);
    std::map<char, uint32_t> colours;
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        if (line.size() > 2 && line[1] == ' ')
            colours[line[0]] = line.substr(2) == "none" ? 0 : 0xFF000000u | std::stoul(line.substr(2), nullptr, 16);
        else
            rows.push_back(line);
    }
    if (rows.empty()) return {};
    std::vector<uint32_t> values{static_cast<uint32_t>(rows[0].size()), static_cast<uint32_t>(rows.size())};
    for (const std::string &row : rows)
        for (char c : row) values.push_back(colours.at(c));
    return values;
}
