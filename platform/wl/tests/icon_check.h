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

#include "tests/support/shell.h"

// _NET_WM_ICON of the window titled `title` (width, height, pixels), empty
// when there is no such window or no icon.
inline std::vector<uint32_t> WindowIcon(const std::string &title) {
    std::string command = "id=$(xdotool search --name '^" + title +
                          "$' | head -1) && xprop -id \"$id\" -f _NET_WM_ICON 32c ' = $0+' _NET_WM_ICON 2>/dev/null";
    std::string out = ShellOutput(command);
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

// Whether the icon (as IconOfText gives it) is drawn somewhere inside the
// screen's rectangle at x, y of width by height, pixel for pixel, its
// transparent pixels showing the colour behind (0xRRGGBB).
inline bool IconShownIn(int x, int y, int width, int height, const std::vector<uint32_t> &icon, uint32_t behind) {
    if (icon.size() < 2) return false;
    int iw = static_cast<int>(icon[0]), ih = static_cast<int>(icon[1]);
    std::string command = "import -window root -crop " + std::to_string(width) + "x" + std::to_string(height) + "+" +
                          std::to_string(x) + "+" + std::to_string(y) + " -depth 8 rgb:- 2>/dev/null";
    std::string shot = ShellOutput(command);
    if (shot.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 3) return false;
    auto at = [&](int px, int py) {
        size_t i = (static_cast<size_t>(py) * static_cast<size_t>(width) + static_cast<size_t>(px)) * 3;
        return static_cast<uint32_t>(static_cast<unsigned char>(shot[i]) << 16 | static_cast<unsigned char>(shot[i + 1]) << 8 |
                                     static_cast<unsigned char>(shot[i + 2]));
    };
    for (int oy = 0; oy + ih <= height; ++oy) {
        for (int ox = 0; ox + iw <= width; ++ox) {
            bool same = true;
            for (int r = 0; r < ih && same; ++r) {
                for (int c = 0; c < iw && same; ++c) {
                    uint32_t p = icon[2 + static_cast<size_t>(r * iw + c)];
                    same = at(ox + c, oy + r) == ((p >> 24) ? (p & 0xFFFFFF) : behind);
                }
            }
            if (same) return true;
        }
    }
    return false;
}

// The same inside the window titled `title` of the layer's dump (its
// rect=x,y,width,height on the screen: the tests run without a window
// manager).
inline bool IconShownInWindow(const std::string &dump, const std::string &title, const std::vector<uint32_t> &icon,
                              uint32_t behind) {
    size_t at = dump.find("title=\"" + title + "\" rect=");
    if (at == std::string::npos) return false;
    int x, y, width, height;
    if (std::sscanf(dump.c_str() + dump.find(" rect=", at) + 6, "%d,%d,%d,%d", &x, &y, &width, &height) != 4) return false;
    return IconShownIn(x, y, width, height, icon, behind);
}
