// helpc: the help compiler. Turns a readable topic source into a help file:
// the topics sorted by name as CR LF text, preceded by a search index over
// the topic names and the search keywords.
//
//   helpc [--no-index] [--index-version 1|2] -o OUT.ihp SOURCE...
//
// Source lines (a line beginning with "." is a directive):
//   # ...                        a comment
//   .contents NAME               the index's contents topic
//   .topic NAME [r w row col n]  starts a topic; NAME may be "quoted" (\" a
//                                quote inside); the
//                                numbers are text rows, width, row, column
//                                and body lines (n defaults to the count)
//   .keywords WORD, WORD         further index names leading to the topic
//   .header / .footer / .body    start the header, footer or body block
// Any other line is text of the current block. In text, \b \p \u \w start
// and end emphasis, \e is an ESC byte, \xHH a byte, \\ a backslash, \.
// a dot; <label>, <label|topic> and <label|topic|file> are links,
// <!label|topic> a link shown without brackets. "<<" and ">>" stand for one
// "<" and ">" (as in the file); a lone ">", "{" or "}" is written doubled,
// so that it shows as itself. Links to topics of the same file are checked.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dig/bytes.h"
#include "dig/option_words.h"
#include "ui/help_format.h"

using namespace helpfmt;

namespace {

constexpr size_t kMaxText = kLineRead - 2;
constexpr size_t kMaxInnerEntries = (kPageSize - kPageHeader) / kInnerEntry;

struct Topic {
    std::string name;  // as stored: quotes and specials escaped
    int numbers[kHeaderNumbers] = {0, 0, 0, 0, 0};
    bool lines_given = false;
    std::vector<std::string> header, footer, body;
    std::vector<std::string> keywords;
    std::string where;  // source and line, for messages
};

struct Link {
    std::string topic, where;
};

struct Source {
    std::vector<Topic> topics;
    std::string contents;
    std::vector<Link> links;
    std::string error;
};

bool Fail(Source* s, const std::string& where, const std::string& what) {
    if (s->error.empty()) s->error = where + ": " + what;
    return false;
}

std::string Trim(const std::string& t) {
    size_t a = t.find_first_not_of(" \t\r"), b = t.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : t.substr(a, b - a + 1);
}

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Backslash escapes of the source turned into bytes.
bool Unescape(const std::string& in, std::string* out, Source* s, const std::string& where) {
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            *out += in[i];
            continue;
        }
        char c = i + 1 < in.size() ? in[++i] : '\0';
        switch (c) {
        case 'b': case 'p': case 'u': case 'w': *out += char(kEsc); *out += c; break;
        case 'e': *out += char(kEsc); break;
        case '\\': case '.': case '<': case '>': case '|': *out += c; break;
        case 'x': {
            int h = i + 2 < in.size() ? Hex(in[i + 1]) : -1, l = h >= 0 ? Hex(in[i + 2]) : -1;
            if (l < 0) return Fail(s, where, "\\x needs two hexadecimal digits");
            *out += char(h * 16 + l);
            i += 2;
            break;
        }
        default: return Fail(s, where, std::string("unknown escape \\") + c);
        }
    }
    return true;
}

// Links: "|" inside one becomes the topic and file separator; the link's
// topic is kept for the check that it exists.
bool Links(const std::string& in, std::string* out, Source* s, const std::string& where) {
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if ((c == '<' || c == '>') && i + 1 < in.size() && in[i + 1] == c) {
            *out += c;
            *out += c;
            ++i;
            continue;
        }
        if (c == '>' || c == '{' || c == '}') {
            *out += c;  // shown as one character
            *out += c;
            continue;
        }
        if (c != '<') {
            *out += c;
            continue;
        }
        bool plain = i + 1 < in.size() && in[i + 1] == '!';
        size_t j = i + (plain ? 2 : 1);
        std::string parts[3];
        int part = 0;
        for (; j < in.size(); ++j) {
            char d = in[j];
            if (uint8_t(d) == kEsc && j + 1 < in.size()) {
                parts[part] += d;
                parts[part] += in[++j];
            } else if ((d == '<' || d == '>') && j + 1 < in.size() && in[j + 1] == d) {
                parts[part] += d;
                parts[part] += d;
                ++j;
            } else if (d == '>') {
                break;
            } else if (d == '|' && part < 2) {
                ++part;
            } else if ((d == '{' || d == '}') && part == 0) {
                parts[part] += d;
                parts[part] += d;
            } else {
                parts[part] += d;
            }
        }
        if (j >= in.size()) return Fail(s, where, "a link without its closing >");
        if (parts[0].empty()) return Fail(s, where, "a link without a label");
        *out += plain ? char(kPlainLink) : '<';
        *out += parts[0];
        for (int p = 1; p <= part; ++p) {
            *out += char(kLinkSplit);
            *out += parts[p];
        }
        *out += plain ? char(kPlainLink) : '>';
        if (part < 2) s->links.push_back({part == 0 ? parts[0] : parts[1], where});
        i = j;
    }
    return true;
}

// The stored form of a topic name: ESC before the characters that would
// end or change it.
std::string StoredName(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '<' || c == '>' || c == '"' || c == '{' || c == '}') out += char(kEsc);
        out += c;
    }
    return out;
}

bool ParseTopicLine(const std::string& rest, Topic* t, Source* s) {
    std::string name, tail;
    if (!rest.empty() && rest[0] == '"') {
        size_t i = 1;
        for (; i < rest.size() && rest[i] != '"'; ++i) {
            if (rest[i] == '\\' && i + 1 < rest.size()) ++i;  // \" inside the quotes
            name += rest[i];
        }
        if (i >= rest.size()) return Fail(s, t->where, "a topic name without its closing quote");
        tail = rest.substr(i + 1);
    } else {
        size_t blank = rest.find(' ');
        name = rest.substr(0, blank);
        tail = blank == std::string::npos ? "" : rest.substr(blank);
    }
    if (name.empty()) return Fail(s, t->where, "a topic without a name");
    t->name = StoredName(name);
    std::istringstream numbers(tail);
    int n = 0;
    std::string word;
    while (numbers >> word) {
        if (n == kHeaderNumbers || word.size() > 5 || word.find_first_not_of("0123456789") != std::string::npos)
            return Fail(s, t->where, "after the name come at most five numbers");
        t->numbers[n] = std::stoi(word);
        if (n == 4) t->lines_given = true;
        ++n;
    }
    return true;
}

bool ReadSource(const char* path, Source* s) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(s, path, "cannot be read");
    std::string raw;
    int number = 0;
    std::vector<std::string>* block = nullptr;
    while (std::getline(in, raw)) {
        ++number;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::string where = std::string(path) + ":" + std::to_string(number);
        if (!raw.empty() && raw[0] == '#') continue;
        if (!raw.empty() && raw[0] == '.') {
            size_t blank = raw.find(' ');
            std::string word = raw.substr(1, blank == std::string::npos ? std::string::npos : blank - 1);
            std::string rest = blank == std::string::npos ? "" : Trim(raw.substr(blank));
            if (word == "contents") {
                s->contents = StoredName(rest);
            } else if (word == "topic") {
                s->topics.emplace_back();
                s->topics.back().where = where;
                if (!ParseTopicLine(rest, &s->topics.back(), s)) return false;
                block = &s->topics.back().body;
            } else if (s->topics.empty()) {
                return Fail(s, where, "." + word + " before the first .topic");
            } else if (word == "keywords") {
                std::istringstream list(rest);
                std::string k;
                while (std::getline(list, k, ','))
                    if (!Trim(k).empty()) s->topics.back().keywords.push_back(StoredName(Trim(k)));
            } else if (word == "header") {
                block = &s->topics.back().header;
            } else if (word == "footer") {
                block = &s->topics.back().footer;
            } else if (word == "body") {
                block = &s->topics.back().body;
            } else {
                return Fail(s, where, "unknown directive ." + word);
            }
            continue;
        }
        if (!block) {
            if (Trim(raw).empty()) continue;
            return Fail(s, where, "text before the first .topic");
        }
        std::string bytes, linked;
        if (!Unescape(raw, &bytes, s, where) || !Links(bytes, &linked, s, where)) return false;
        if (linked.size() > kMaxText) return Fail(s, where, "a line longer than " + std::to_string(kMaxText) + " bytes");
        if (linked.compare(0, kTopicMarkLength, kTopicMark) == 0 || linked.compare(0, 2, kHeaderStart) == 0 ||
            linked.compare(0, 2, kFooterStart) == 0)
            return Fail(s, where, "a text line must not begin with \"::::\", \":h\" or \":t\"");
        block->push_back(linked);
    }
    return true;
}

bool NameLess(const std::string& a, const std::string& b) { return CompareNames(a.c_str(), b.c_str()) < 0; }

std::string HeaderLine(const Topic& t) {
    bool quoted = t.name.find(' ') != std::string::npos;
    std::string line = std::string(kTopicMark) + (quoted ? "\"" + t.name + "\"" : " " + t.name);
    int numbers[kHeaderNumbers];
    std::copy(t.numbers, t.numbers + kHeaderNumbers, numbers);
    if (!t.lines_given) numbers[4] = int(t.body.size());
    for (int n : numbers) line += " " + std::to_string(n);
    return line;
}

// The text part and, for each index name, the offset of its topic's header
// line within that text.
std::string TopicText(const Source& s, std::vector<std::pair<std::string, uint32_t>>* names) {
    std::string text;
    auto add = [&](const std::string& line) { text += line + "\r\n"; };
    for (const Topic& t : s.topics) {
        uint32_t at = uint32_t(text.size());
        names->push_back({t.name, at});
        for (const auto& k : t.keywords) names->push_back({k, at});
        add(HeaderLine(t));
        if (!t.header.empty()) {
            add(kHeaderStart);
            for (const auto& l : t.header) add(l);
            add(kHeaderEnd);
        }
        if (!t.footer.empty()) {
            add(kFooterStart);
            for (const auto& l : t.footer) add(l);
            add(kFooterEnd);
        }
        for (const auto& l : t.body) add(l);
    }
    return text;
}

struct Page {
    std::vector<size_t> entries;  // index names (leaf) or child pages (inner)
    std::string last;             // the greatest name below this page
    uint16_t number = 0;
};

// The index: header, text block, leaf start table and pages.
bool BuildIndex(const std::vector<std::pair<std::string, uint32_t>>& names, const std::string& contents, int version,
                std::string* out, Source* s) {
    std::vector<Page> leaves(1);
    size_t used = kPageHeader;
    for (size_t i = 0; i < names.size(); ++i) {
        size_t need = kLeafEntry + names[i].first.size() + 1;
        if (kPageHeader + need > kPageSize) return Fail(s, names[i].first, "a name too long for an index page");
        if (used + need > kPageSize) {
            leaves.emplace_back();
            used = kPageHeader;
        }
        leaves.back().entries.push_back(i);
        leaves.back().last = names[i].first;
        used += need;
    }
    // Inner levels up to a single root; the root is page 0, leaves come last.
    std::vector<std::vector<Page>> levels{leaves};
    while (levels.back().size() > 1) {
        std::vector<Page> up;
        const auto& below = levels.back();
        for (size_t i = 0; i < below.size(); ++i) {
            if (i % kMaxInnerEntries == 0) up.emplace_back();
            up.back().entries.push_back(i);
            up.back().last = below[i].last;
        }
        levels.push_back(up);
    }
    uint16_t number = 0;
    for (size_t l = levels.size(); l-- > 0;)
        for (Page& p : levels[l]) p.number = number++;
    if (names.size() > 0xFFFF || number > 0x7FFF) return Fail(s, "index", "too many topics");
    uint16_t first_leaf = levels[0][0].number, leaf_count = uint16_t(levels[0].size());

    std::string block;
    if (version == 2) {
        uint16_t size0 = contents.empty() ? 0 : uint16_t(contents.size() + 1);
        uint8_t head[6];
        bytes::put16(head, 2);
        bytes::put16(head + 2, size0);
        bytes::put16(head + 4, 0);
        block.assign(reinterpret_cast<char*>(head), sizeof head);
        if (size0) block += contents + '\0';
    }
    size_t header_size = version == 2 ? kHeaderSizeV2 : kHeaderSizeV1;
    // The pages end with a line end, so that the text starts on a line of
    // its own for a reader that goes by lines.
    size_t index_size = header_size + block.size() + 2 * size_t(leaf_count) + kPageSize * number + 2;

    uint8_t header[kHeaderSizeV2] = {};
    bytes::ByteWriter h(header, header_size);
    h.bytes(kSignature, sizeof kSignature);
    h.u16(uint16_t(version));
    h.u16(0);
    h.u16(first_leaf);
    h.u16(leaf_count);
    h.u32(uint32_t(names.size()));
    h.u16(uint16_t(block.size()));
    out->assign(reinterpret_cast<char*>(header), header_size);
    *out += block;
    uint16_t ordinal = 0;
    for (const Page& p : levels[0]) {
        uint8_t w[2];
        bytes::put16(w, ordinal);
        out->append(reinterpret_cast<char*>(w), 2);
        ordinal = uint16_t(ordinal + p.entries.size());
    }
    std::vector<uint8_t> pages(kPageSize * number, 0);
    for (size_t l = 0; l < levels.size(); ++l) {
        for (const Page& p : levels[l]) {
            bytes::ByteWriter w(pages.data() + kPageSize * p.number, kPageSize);
            w.u16(l == 0 ? kLeafPage : kInnerPage);
            w.u16(uint16_t(p.entries.size()));
            w.u16(p.number);
            if (l == 0) {
                uint16_t name_at = 0;
                for (size_t e : p.entries) {
                    w.u16(name_at);
                    w.u32(uint32_t(index_size + names[e].second));
                    name_at = uint16_t(name_at + names[e].first.size() + 1);
                }
                for (size_t e : p.entries) w.cstr(names[e].first);
            } else {
                for (size_t e : p.entries) {
                    const Page& child = levels[l - 1][e];
                    char key[kInnerName] = {};
                    std::memcpy(key, child.last.data(), std::min(child.last.size(), kInnerCompare));
                    w.u16(child.number);
                    w.bytes(key, sizeof key);
                }
            }
            if (!w.ok()) return Fail(s, "index", "a page overflowed");
        }
    }
    out->append(reinterpret_cast<char*>(pages.data()), pages.size());
    *out += "\r\n";
    if (out->size() != index_size) return Fail(s, "index", "size mismatch");
    return true;
}

bool Check(Source* s) {
    std::stable_sort(s->topics.begin(), s->topics.end(),
                     [](const Topic& a, const Topic& b) { return NameLess(a.name, b.name); });
    std::map<std::string, std::string> seen;  // folded name -> where
    auto fold = [](std::string n) {
        for (char& c : n) c = text::AsciiLower(c);
        return n;
    };
    for (const Topic& t : s->topics)
        if (!seen.emplace(fold(t.name), t.where).second) return Fail(s, t.where, "topic \"" + t.name + "\" given twice");
    for (const Topic& t : s->topics)
        for (const auto& k : t.keywords)
            if (!seen.emplace(fold(k), t.where).second) return Fail(s, t.where, "keyword \"" + k + "\" is a name already");
    for (const Link& l : s->links) {
        std::string stored = l.topic;
        if (seen.find(fold(stored)) == seen.end()) return Fail(s, l.where, "a link to the unknown topic \"" + l.topic + "\"");
    }
    return true;
}

int Usage() {
    std::fprintf(stderr, "usage: helpc [--no-index] [--index-version 1|2] -o OUT.ihp SOURCE...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* out_path = nullptr;
    bool index = true;
    int version = 2;
    std::vector<const char*> inputs;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-o") && i + 1 < argc) out_path = argv[++i];
        else if (!std::strcmp(argv[i], "--no-index")) index = false;
        else if (!std::strcmp(argv[i], "--index-version") && i + 1 < argc) version = std::atoi(argv[++i]);
        else if (words::StartsOption(argv[i], std::strlen(argv[i]), nullptr, nullptr)) return Usage();
        else inputs.push_back(argv[i]);
    }
    if (!out_path || inputs.empty() || (version != 1 && version != 2)) return Usage();
    Source s;
    for (const char* in : inputs)
        if (!ReadSource(in, &s)) break;
    if (s.error.empty()) Check(&s);
    std::vector<std::pair<std::string, uint32_t>> names;
    std::string text, head;
    if (s.error.empty()) {
        text = TopicText(s, &names);
        std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return NameLess(a.first, b.first); });
        if (index) BuildIndex(names, version == 2 ? s.contents : "", version, &head, &s);
    }
    if (!s.error.empty()) {
        std::fprintf(stderr, "helpc: %s\n", s.error.c_str());
        return 1;
    }
    std::FILE* f = std::fopen(out_path, "wb");
    if (!f) {
        std::perror(out_path);
        return 1;
    }
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size() &&
              std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "helpc: %s: write failed\n", out_path);
        std::remove(out_path);
        return 1;
    }
    return 0;
}
