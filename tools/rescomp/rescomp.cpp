// rescomp: writes the resource block a program carries behind its image.
//
//   rescomp -o <block> [--first-string <id>] [--strings <messages.txt>]... [<source.rcs>]...
//       strings from the message sources (one "id "text"" line per string)
//       and the STRING and MENU entries of the resource sources into a block;
//   rescomp --append <program> <block>
//       appends the block to the program, replacing a block that is already
//       its last piece.
//
// A resource source is read line by line; '#' starts a comment line:
//   STRING <id> "<text>"      (\n is a new line, \\ a backslash)
//   MENU <id>
//     POPUP "<text>"        (items up to the matching END)
//       ITEM <id> "<text>"
//       SEPARATOR
//     END
//   END
//   DIALOG <id> <rows> <columns> "<caption>"   (the size of its inside, in cells)
//     CONTROL <kind> <id> <row> <column> <height> <width> "<text>" [TABSTOP]
//   END
//   BITMAP <id> "<file>"   (a path from the source's folder)
// A control's kind is one of BUTTON, DEFBUTTON, CHECKBOX, THREESTATE, RADIO,
// GROUPBOX, EDIT, MULTIEDIT, STATIC, CENTRED, LISTBOX, SCROLLBAR, COMBO,
// DROPDOWN, PLAINCHECK and PLAINRADIO (check box and radio button that do
// not check themselves) and CUSTOM (a child of the class "custom"); its place and size are cells of the dialog's inside, written as
// the template's dialog units (4 to a column, 14 to a row).
// A bitmap's file is a Windows .bmp of 1, 4, 8 or 24 bits a pixel,
// uncompressed, with the 40-byte info header; or a picture drawn as text:
// '#' lines are comments, "<c> <rrggbb>" gives the colour of the character
// c, every other line is a row of pixels, top row first, all of one length.
// Either becomes the bitmap as the resource keeps it (info header, palette,
// rows), and anything malformed refuses the source.
// The checks are strict: a string id given twice, a text over 255
// characters, a MENU or DIALOG id given twice, an unknown control kind or an
// unbalanced END refuse the source.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dig/bytes.h"
#include "gui/resource_format.h"
#include "platform/wl/wl_dib.h"

namespace {

// Menu item flags of the 16-bit MENU template.
constexpr uint16_t kMenuPopup = 0x0010;
constexpr uint16_t kMenuEnd = 0x0080;
constexpr size_t kMenuHeaderSize = 4;

struct MenuItem {
    bool popup = false;
    uint16_t id = 0;
    std::string text;
    std::vector<MenuItem> items;
};

// Template units per cell, and what each control kind is in a template:
// its predefined class and the low bits of its style.
constexpr int kUnitsPerColumn = 4;
constexpr int kUnitsPerRow = 14;
constexpr uint32_t kChildVisible = 0x50000000;
constexpr uint32_t kTabStop = 0x00010000;
struct ControlKind {
    const char *name;
    uint8_t cls;
    uint32_t style;
    const char *className = nullptr;  // a class by name in place of cls
};
constexpr ControlKind kControlKinds[] = {
    {"BUTTON", 0x80, 0}, {"DEFBUTTON", 0x80, 1}, {"CHECKBOX", 0x80, 3}, {"THREESTATE", 0x80, 6},
    {"RADIO", 0x80, 9}, {"GROUPBOX", 0x80, 7}, {"EDIT", 0x81, 0}, {"MULTIEDIT", 0x81, 4},
    {"STATIC", 0x82, 0}, {"CENTRED", 0x82, 1}, {"LISTBOX", 0x83, 0}, {"SCROLLBAR", 0x84, 0},
    {"COMBO", 0x85, 0}, {"DROPDOWN", 0x85, 3},
    // Buttons the program checks itself, and a child of a class of the
    // program's own.
    {"PLAINCHECK", 0x80, 2}, {"PLAINRADIO", 0x80, 4}, {"CUSTOM", 0, 0, "custom"},
};

struct Control {
    const ControlKind *kind;
    uint16_t id;
    int row, col, height, width;
    bool tab_stop;
    std::string text;
};
struct Dialog {
    int rows, cols;
    std::string caption;
    std::vector<Control> controls;
};

struct Resources {
    std::map<unsigned, std::string> strings;
    std::map<uint16_t, std::vector<MenuItem>> menus;
    std::map<uint16_t, Dialog> dialogs;
    std::map<uint16_t, std::vector<uint8_t>> bitmaps;
};

bool Fail(const std::string &where, const std::string &why) {
    std::cerr << where << ": " << why << "\n";
    return false;
}

// The text between the first and the last double quote of a line.
bool QuotedText(const std::string &line, std::string &text) {
    size_t first = line.find('"');
    size_t last = line.rfind('"');
    if (first == std::string::npos || last == first) return false;
    text = line.substr(first + 1, last - first - 1);
    return true;
}

// Resource sources may write a new line as \n; message sources are literal.
bool Unescape(const std::string &text, std::string &out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out.push_back(text[i]);
            continue;
        }
        if (++i == text.size()) return false;
        if (text[i] == 'n') out.push_back('\n');
        else if (text[i] == '\\') out.push_back('\\');
        else return false;
    }
    return true;
}

bool AddString(Resources &res, const std::string &where, unsigned id, const std::string &text) {
    if (id > 0xFFFF) return Fail(where, "string id out of range");
    if (text.size() > resfmt::kMaxStringLength) return Fail(where, "text longer than 255 characters");
    if (!res.strings.emplace(id, text).second) return Fail(where, "string id given twice");
    return true;
}

std::string Where(const std::string &file, int line) { return file + ":" + std::to_string(line); }

// A message source: "id "text"" lines, an id alone has no string.
// "@texts <first id> <file>": the ids from first on, in order, from a list
// kept elsewhere (one "name<TAB>text" line each, '#' a comment, an empty
// text an id without a string), its path relative to the message source;
// the message table is built from the same lines.
bool ReadTextList(const std::string &file, int n, const std::string &line, Resources &res, unsigned first) {
    std::istringstream words(line);
    std::string directive, rel;
    unsigned id = 0;
    if (!(words >> directive >> id >> rel) || directive != "@texts")
        return Fail(Where(file, n), "expected '@texts <first id> <file>'");
    std::string list = file.substr(0, file.find_last_of('/') + 1) + rel;
    std::ifstream in(list);
    if (!in) return Fail(Where(file, n), "cannot open " + list);
    std::string text_line;
    for (int k = 1; std::getline(in, text_line); ++k) {
        if (!text_line.empty() && text_line.back() == '\r') text_line.pop_back();
        if (text_line.empty() || text_line[0] == '#') continue;
        size_t tab = text_line.find('\t');
        unsigned this_id = id++;
        if (tab == std::string::npos || tab + 1 >= text_line.size() || this_id < first) continue;
        if (!AddString(res, Where(list, k), this_id, text_line.substr(tab + 1))) return false;
    }
    return true;
}

// Strings of a message source below the first id are left out (those ids
// may be another source's).
bool ReadMessages(const std::string &file, Resources &res, unsigned first) {
    std::ifstream in(file);
    if (!in) return Fail(file, "cannot open");
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t p = line.find_first_not_of(" \t");
        if (p == std::string::npos || line[p] == '#') continue;
        if (line[p] == '@') {
            if (!ReadTextList(file, n, line.substr(p), res, first)) return false;
            continue;
        }
        std::string text;
        if (!QuotedText(line, text)) continue;
        unsigned id = static_cast<unsigned>(std::stoul(line.substr(p)));
        if (id < first) continue;
        if (!AddString(res, Where(file, n), id, text)) return false;
    }
    return true;
}

// Reads menu items up to the END of the current level.
bool ReadMenuItems(std::istream &in, const std::string &file, int &n, std::vector<MenuItem> &items) {
    std::string line;
    while (std::getline(in, line)) {
        ++n;
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#') continue;
        MenuItem item;
        if (word == "END") return true;
        if (word == "POPUP") {
            item.popup = true;
            if (!QuotedText(line, item.text)) return Fail(Where(file, n), "POPUP needs a text");
            if (!ReadMenuItems(in, file, n, item.items)) return false;
        } else if (word == "ITEM") {
            unsigned id = 0;
            if (!(words >> id) || id == 0 || id > 0xFFFF || !QuotedText(line, item.text))
                return Fail(Where(file, n), "ITEM needs an id from 1 to 65535 and a text");
            item.id = static_cast<uint16_t>(id);
        } else if (word != "SEPARATOR") {
            return Fail(Where(file, n), "unknown menu entry " + word);
        }
        items.push_back(std::move(item));
    }
    return Fail(file, "MENU without END");
}

const ControlKind *KindNamed(const std::string &name) {
    for (const ControlKind &k : kControlKinds)
        if (name == k.name) return &k;
    return nullptr;
}

// Reads the controls of a dialog up to its END.
bool ReadControls(std::istream &in, const std::string &file, int &n, Dialog &dialog) {
    std::string line;
    while (std::getline(in, line)) {
        ++n;
        std::istringstream words(line);
        std::string word, kind;
        if (!(words >> word) || word[0] == '#') continue;
        if (word == "END") return true;
        Control c{};
        int id = 0;
        if (word != "CONTROL" || !(words >> kind >> id >> c.row >> c.col >> c.height >> c.width) ||
            !QuotedText(line, c.text))
            return Fail(Where(file, n), "CONTROL needs a kind, an id, a row, a column, a height, a width and a text");
        c.kind = KindNamed(kind);
        if (c.kind == nullptr) return Fail(Where(file, n), "unknown control kind " + kind);
        if (id < -1 || id > 0xFFFF || c.row < 0 || c.col < 0 || c.height < 1 || c.width < 1 ||
            c.row + c.height > dialog.rows || c.col + c.width > dialog.cols)
            return Fail(Where(file, n), "control id or place out of range");
        c.id = static_cast<uint16_t>(id);
        c.tab_stop = line.find("TABSTOP", line.rfind('"')) != std::string::npos;
        dialog.controls.push_back(std::move(c));
    }
    return Fail(file, "DIALOG without END");
}

// ---- bitmaps ---------------------------------------------------------------------

bool ReadFile(const std::string &file, std::vector<uint8_t> &data);

// The bitmap as the resource keeps it: the info header, the palette and the
// rows straight after it.
std::vector<uint8_t> ResourceForm(const uint8_t *info, const dib::Layout &l) {
    std::vector<uint8_t> out(info, info + l.paletteOffset + l.paletteCount * dib::kPaletteEntrySize);
    const uint8_t *rows = info + l.bitsOffset;
    out.insert(out.end(), rows, rows + l.stride * static_cast<size_t>(l.height));
    return out;
}

bool ReadBmpFile(const std::string &file, std::vector<uint8_t> &bitmap, std::string &why) {
    std::vector<uint8_t> data;
    if (!ReadFile(file, data)) return why = "cannot open " + file, false;
    if (data.size() < dib::kFileHeaderSize || bytes::get16(data.data()) != dib::kFileMagic)
        return why = file + " is not a .bmp file", false;
    uint32_t size = bytes::get32(&data[2]), offset = bytes::get32(&data[10]);
    if (size > data.size()) return why = file + " is shorter than its header says", false;
    if (offset < dib::kFileHeaderSize + dib::kInfoHeaderSize) return why = file + ": the rows start inside the header", false;
    dib::Layout l;
    std::string problem;
    if (!dib::Check(&data[dib::kFileHeaderSize], data.size() - dib::kFileHeaderSize, &l, &problem,
                    offset - dib::kFileHeaderSize))
        return why = file + ": " + problem, false;
    bitmap = ResourceForm(&data[dib::kFileHeaderSize], l);
    return true;
}

// A picture drawn as text becomes an 8-bit bitmap with a palette of the
// colours it names, in the order named.
bool ReadPictureFile(const std::string &file, std::vector<uint8_t> &bitmap, std::string &why) {
    std::ifstream in(file);
    if (!in) return why = "cannot open " + file, false;
    std::map<char, uint8_t> index;
    std::vector<uint32_t> palette;
    std::vector<std::string> rows;
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line.size() == 8 && line[1] == ' ' && line.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos) {
            if (rows.size() > 0) return why = Where(file, n) + ": colours come before the rows", false;
            if (index.count(line[0]) || palette.size() == 256) return why = Where(file, n) + ": colour given twice or over 256", false;
            index[line[0]] = static_cast<uint8_t>(palette.size());
            palette.push_back(static_cast<uint32_t>(std::stoul(line.substr(2), nullptr, 16)));
            continue;
        }
        if (!rows.empty() && line.size() != rows[0].size()) return why = Where(file, n) + ": rows of different lengths", false;
        for (char c : line)
            if (!index.count(c)) return why = Where(file, n) + ": '" + std::string(1, c) + "' has no colour", false;
        rows.push_back(line);
    }
    if (rows.empty()) return why = file + ": no rows", false;
    if (rows[0].size() > static_cast<size_t>(dib::kMaxSide) || rows.size() > static_cast<size_t>(dib::kMaxSide))
        return why = file + ": more than 4096 pixels a side", false;
    int width = static_cast<int>(rows[0].size()), height = static_cast<int>(rows.size());
    size_t stride = dib::StrideOf(width, 8);
    std::vector<uint8_t> out(dib::kInfoHeaderSize + palette.size() * dib::kPaletteEntrySize + stride * rows.size(), 0);
    bytes::put32(&out[0], dib::kInfoHeaderSize);
    bytes::put32(&out[4], static_cast<uint32_t>(width));
    bytes::put32(&out[8], static_cast<uint32_t>(height));
    bytes::put16(&out[12], 1);
    bytes::put16(&out[14], 8);
    bytes::put32(&out[20], static_cast<uint32_t>(stride * rows.size()));
    bytes::put32(&out[32], static_cast<uint32_t>(palette.size()));
    for (size_t i = 0; i < palette.size(); ++i) {
        uint8_t *q = &out[dib::kInfoHeaderSize + i * dib::kPaletteEntrySize];
        q[0] = static_cast<uint8_t>(palette[i]);        // blue
        q[1] = static_cast<uint8_t>(palette[i] >> 8);   // green
        q[2] = static_cast<uint8_t>(palette[i] >> 16);  // red
    }
    size_t bits = dib::kInfoHeaderSize + palette.size() * dib::kPaletteEntrySize;
    for (size_t y = 0; y < rows.size(); ++y)  // bottom row first
        for (size_t x = 0; x < rows[y].size(); ++x)
            out[bits + (rows.size() - 1 - y) * stride + x] = index[rows[y][x]];
    bitmap = std::move(out);
    return true;
}

bool ReadBitmap(const std::string &source, const std::string &where, unsigned id, const std::string &line,
                Resources &res) {
    std::string name, why;
    if (id == 0 || id > 0xFFFF || res.bitmaps.count(static_cast<uint16_t>(id)) || !QuotedText(line, name) || name.empty())
        return Fail(where, "BITMAP needs a new id from 1 to 65535 and a file");
    size_t slash = source.rfind('/');
    std::string path = name[0] == '/' || slash == std::string::npos ? name : source.substr(0, slash + 1) + name;
    bool bmp = path.size() > 4 && path.compare(path.size() - 4, 4, ".bmp") == 0;
    std::vector<uint8_t> bitmap;
    if (!(bmp ? ReadBmpFile(path, bitmap, why) : ReadPictureFile(path, bitmap, why))) return Fail(where, why);
    if (bitmap.size() >= resfmt::kMaxDataLength) return Fail(where, path + ": the bitmap is larger than 32766 bytes");
    res.bitmaps[static_cast<uint16_t>(id)] = std::move(bitmap);
    return true;
}

bool ReadSource(const std::string &file, Resources &res) {
    std::ifstream in(file);
    if (!in) return Fail(file, "cannot open");
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        std::istringstream words(line);
        std::string word;
        unsigned id = 0;
        if (!(words >> word) || word[0] == '#') continue;
        if (!(words >> id)) return Fail(Where(file, n), word + " needs an id");
        if (word == "STRING") {
            std::string quoted, text;
            if (!QuotedText(line, quoted)) return Fail(Where(file, n), "STRING needs a text");
            if (!Unescape(quoted, text)) return Fail(Where(file, n), "only \\n and \\\\ are escapes");
            if (!AddString(res, Where(file, n), id, text)) return false;
        } else if (word == "MENU") {
            if (id == 0 || id > 0xFFFF || res.menus.count(static_cast<uint16_t>(id)))
                return Fail(Where(file, n), "MENU id out of range or given twice");
            int start = n;
            if (!ReadMenuItems(in, file, n, res.menus[static_cast<uint16_t>(id)]))
                return Fail(Where(file, start), "in this MENU");
        } else if (word == "DIALOG") {
            Dialog d{};
            if (id == 0 || id > 0xFFFF || res.dialogs.count(static_cast<uint16_t>(id)) || !(words >> d.rows >> d.cols) ||
                d.rows < 1 || d.cols < 1 || d.rows > 200 || d.cols > 200 || !QuotedText(line, d.caption))
                return Fail(Where(file, n), "DIALOG needs a new id, its rows and columns and a caption");
            int start = n;
            if (!ReadControls(in, file, n, d)) return Fail(Where(file, start), "in this DIALOG");
            if (d.controls.size() > 255) return Fail(Where(file, start), "more than 255 controls");
            res.dialogs[static_cast<uint16_t>(id)] = std::move(d);
        } else if (word == "BITMAP") {
            if (!ReadBitmap(file, Where(file, n), id, line, res)) return false;
        } else {
            return Fail(Where(file, n), "unknown entry " + word);
        }
    }
    return true;
}

// ---- the block ------------------------------------------------------------------

void Put16(std::vector<uint8_t> &out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t> &out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

void PutMenuLevel(std::vector<uint8_t> &out, const std::vector<MenuItem> &items) {
    // A level needs at least one item, or the next sibling would be read as
    // its child: an empty popup gets one blank last item, which the reader
    // drops again.
    if (items.empty()) {
        Put16(out, kMenuEnd);
        Put16(out, 0);
        out.push_back(0);
        return;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem &m = items[i];
        uint16_t flags = (m.popup ? kMenuPopup : 0) | (i + 1 == items.size() ? kMenuEnd : 0);
        Put16(out, flags);
        if (!m.popup) Put16(out, m.id);
        out.insert(out.end(), m.text.begin(), m.text.end());
        out.push_back(0);
        if (m.popup) PutMenuLevel(out, m.items);
    }
}

void PutText(std::vector<uint8_t> &out, const std::string &text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// A 16-bit DIALOG template: header, then one item per control.
std::vector<uint8_t> DialogTemplate(const Dialog &d) {
    std::vector<uint8_t> out;
    Put32(out, 0);
    out.push_back(static_cast<uint8_t>(d.controls.size()));
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint16_t>(d.cols * kUnitsPerColumn));
    Put16(out, static_cast<uint16_t>(d.rows * kUnitsPerRow));
    out.push_back(0);  // no menu
    out.push_back(0);  // the standard class
    PutText(out, d.caption);
    for (const Control &c : d.controls) {
        Put16(out, static_cast<uint16_t>(c.col * kUnitsPerColumn));
        Put16(out, static_cast<uint16_t>(c.row * kUnitsPerRow));
        Put16(out, static_cast<uint16_t>(c.width * kUnitsPerColumn - 2));
        Put16(out, static_cast<uint16_t>(c.height * kUnitsPerRow - 7));
        Put16(out, c.id);
        Put32(out, kChildVisible | c.kind->style | (c.tab_stop ? kTabStop : 0));
        if (c.kind->className != nullptr) PutText(out, c.kind->className);
        else out.push_back(c.kind->cls);
        PutText(out, c.text);
        out.push_back(0);  // no extra data
    }
    return out;
}

struct Piece {
    uint16_t type;
    uint16_t name;
    std::vector<uint8_t> data;
};

std::vector<Piece> Pieces(const Resources &res) {
    std::vector<Piece> pieces;
    for (const auto &[id, bitmap] : res.bitmaps) pieces.push_back(Piece{resfmt::kTypeBitmap, id, bitmap});
    for (const auto &[id, items] : res.menus) {
        Piece p{resfmt::kTypeMenu, id, std::vector<uint8_t>(kMenuHeaderSize, 0)};
        PutMenuLevel(p.data, items);
        pieces.push_back(std::move(p));
    }
    for (const auto &[id, dialog] : res.dialogs) pieces.push_back(Piece{resfmt::kTypeDialog, id, DialogTemplate(dialog)});
    // Sixteen strings to a block, an absent one as length 0.
    std::map<uint16_t, std::vector<std::string>> blocks;
    for (const auto &[id, text] : res.strings) {
        auto &b = blocks[resfmt::StringBlockOf(id)];
        b.resize(resfmt::kStringsPerBlock);
        b[resfmt::StringIndexOf(id)] = text;
    }
    for (const auto &[block, texts] : blocks) {
        Piece p{resfmt::kTypeStringBlock, block, {}};
        for (const std::string &t : texts) {
            p.data.push_back(static_cast<uint8_t>(t.size()));
            p.data.insert(p.data.end(), t.begin(), t.end());
        }
        pieces.push_back(std::move(p));
    }
    return pieces;
}

// A version 3 name-or-number for a number: flag 0, the number, a padding byte.
void PutNumberV3(std::vector<uint8_t> &out, uint16_t number) {
    out.push_back(0);
    Put16(out, number);
    out.push_back(0);
}

// Header, extended header, the data of every resource, the directory last,
// then the trailer that makes it a piece of the file.
std::vector<uint8_t> Block(const Resources &res) {
    std::vector<Piece> pieces = Pieces(res);
    std::vector<uint8_t> out(resfmt::kFirstDataOffset, 0);
    std::vector<uint32_t> offsets;
    for (const Piece &p : pieces) {
        offsets.push_back(static_cast<uint32_t>(out.size()));
        out.insert(out.end(), p.data.begin(), p.data.end());
    }
    uint32_t dir_offset = static_cast<uint32_t>(out.size());
    uint16_t types = 0;
    for (size_t i = 0; i < pieces.size();) {
        size_t end = i;
        while (end < pieces.size() && pieces[end].type == pieces[i].type) ++end;
        Put16(out, static_cast<uint16_t>(end - i));
        PutNumberV3(out, pieces[i].type);
        for (; i < end; ++i) {
            Put16(out, 1);  // one language
            PutNumberV3(out, pieces[i].name);
            Put16(out, 0);  // language 0/0
            out.push_back(0);
            Put16(out, resfmt::kDefaultMemoryFlags);
            Put32(out, offsets[i]);
            Put32(out, static_cast<uint32_t>(pieces[i].data.size()));
        }
        types++;
    }
    for (size_t i = 0; i < resfmt::kMagicSize; ++i)
        out[i] = static_cast<uint8_t>(resfmt::kMagicLetters[i]) | resfmt::kMagicBit;
    bytes::put32(&out[8], dir_offset);
    bytes::put16(&out[12], static_cast<uint16_t>(pieces.size()));
    bytes::put16(&out[14], types);
    bytes::put16(&out[16], resfmt::kNewestVersion);
    bytes::put16(&out[resfmt::kHeaderSize], resfmt::kFlavour16);
    Put16(out, resfmt::kSigResourceBlock);
    out.insert(out.end(), 8, 0);
    Put32(out, static_cast<uint32_t>(out.size() + 4));
    return out;
}

bool ReadFile(const std::string &file, std::vector<uint8_t> &data) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    data.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

bool WriteFile(const std::string &file, const std::vector<uint8_t> &data) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

// The program's length without a resource block that is its last piece.
size_t WithoutOldBlock(const std::vector<uint8_t> &program) {
    if (program.size() < resfmt::kTrailerSize) return program.size();
    const uint8_t *t = &program[program.size() - resfmt::kTrailerSize];
    uint32_t size = bytes::get32(t + resfmt::kTrailerSizeOffset);
    if (bytes::get16(t) != resfmt::kSigResourceBlock || size < resfmt::kTrailerSize || size > program.size())
        return program.size();
    return program.size() - size;
}

int Append(const std::string &program_file, const std::string &block_file) {
    std::vector<uint8_t> program, block;
    if (!ReadFile(program_file, program)) return Fail(program_file, "cannot read"), 1;
    if (!ReadFile(block_file, block)) return Fail(block_file, "cannot read"), 1;
    // Only ever shortens: an old block at the end is dropped before the new one goes on.
    program.erase(program.begin() + static_cast<std::ptrdiff_t>(WithoutOldBlock(program)), program.end());
    program.insert(program.end(), block.begin(), block.end());
    if (!WriteFile(program_file, program)) return Fail(program_file, "cannot write"), 1;
    return 0;
}

int Usage() {
    std::cerr << "usage: rescomp -o <block> [--first-string <id>] [--strings <messages.txt>]... [<source.rcs>]...\n"
                 "       rescomp --append <program> <block>\n";
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--append") return Append(args[1], args[2]);
    Resources res;
    std::string out_file;
    unsigned first = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        bool valued = args[i] == "-o" || args[i] == "--strings" || args[i] == "--first-string";
        if (valued && i + 1 == args.size()) return Usage();
        if (args[i] == "-o") {
            out_file = args[++i];
        } else if (args[i] == "--first-string") {
            first = static_cast<unsigned>(std::strtoul(args[++i].c_str(), nullptr, 10));
        } else if (args[i] == "--strings") {
            if (!ReadMessages(args[++i], res, first)) return 1;
        } else if (!ReadSource(args[i], res)) {
            return 1;
        }
    }
    if (out_file.empty()) return Usage();
    if (!WriteFile(out_file, Block(res))) return Fail(out_file, "cannot write"), 1;
    return 0;
}
