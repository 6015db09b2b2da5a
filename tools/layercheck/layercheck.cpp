// layercheck: checks every quoted include of the source tree against the
// layer rules of a rules file (tools/layercheck/layers.txt).
//
//   layercheck <rules file> <source root>
//
// Prints each broken rule as "path:line: text" and exits 1 when there is
// one; exits 2 when the rules themselves cannot be read. The rules file's
// own comments describe its directives.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kExitBroken = 1;
constexpr int kExitBadRules = 2;

// A pattern names a file ("dig/bytes.h"), a folder ("dig/": everything
// below it) or, with a leading "*/", a folder of that name at any depth
// ("*/tests/").
struct Pattern {
    std::string text;
    bool anywhere = false;
    bool folder = false;
};

struct Layer {
    std::string name;
    std::vector<Pattern> patterns;
    std::set<std::string> may;
    bool may_all = false;
};

// The headers of one layer that two sides share: each has one owner among
// the sides and is included by the other side too.
struct SharedRule {
    std::string layer;
    std::string side[2];
};

struct Rules {
    std::vector<Layer> layers;  // in file order: the first matching layer wins
    std::vector<SharedRule> shared;
    std::map<std::string, std::string> owner;  // header path -> owning layer
};

struct Include {
    std::string file;  // the including file, relative to the root
    unsigned line;
    std::string target;  // the included path, relative to the root
};

struct Report {
    std::vector<std::string> lines;
    void Add(const std::string &where, const std::string &text) { lines.push_back(where + ": " + text); }
};

bool IsSourceFile(const fs::path &p) {
    static const std::set<std::string> kExtensions = {".cpp", ".cc", ".c", ".h", ".def", ".inc"};
    return kExtensions.count(p.extension().string()) != 0;
}

bool Matches(const Pattern &p, const std::string &path) {
    if (!p.anywhere) return p.folder ? path.compare(0, p.text.size(), p.text) == 0 : path == p.text;
    // "*/name/": a folder component of that name, at the top or deeper.
    return path.compare(0, p.text.size(), p.text) == 0 || path.find("/" + p.text) != std::string::npos;
}

const Layer *LayerOf(const Rules &rules, const std::string &path) {
    for (const Layer &l : rules.layers)
        for (const Pattern &p : l.patterns)
            if (Matches(p, path)) return &l;
    return nullptr;
}

Layer *FindLayer(Rules &rules, const std::string &name) {
    for (Layer &l : rules.layers)
        if (l.name == name) return &l;
    return nullptr;
}

// Directives are lines of words; a line that starts with a blank carries
// on the directive above it.
std::vector<std::vector<std::string>> ReadDirectives(std::istream &in, std::vector<unsigned> *lines) {
    std::vector<std::vector<std::string>> out;
    std::string text;
    unsigned number = 0;
    while (std::getline(in, text)) {
        ++number;
        size_t hash = text.find('#');
        if (hash != std::string::npos) text.erase(hash);
        std::istringstream words(text);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        bool continued = (text[0] == ' ' || text[0] == '\t') && !out.empty();
        if (continued) {
            out.back().insert(out.back().end(), w.begin(), w.end());
        } else {
            out.push_back(w);
            lines->push_back(number);
        }
    }
    return out;
}

bool ParseRules(const std::string &file, Rules *rules, std::string *error) {
    std::ifstream in(file);
    if (!in) {
        *error = file + ": cannot be read";
        return false;
    }
    std::vector<unsigned> lines;
    auto directives = ReadDirectives(in, &lines);
    auto fail = [&](size_t i, const std::string &text) {
        *error = file + ":" + std::to_string(lines[i]) + ": " + text;
        return false;
    };
    // Layers first, so that "may" and "owner" can name any of them.
    for (size_t i = 0; i < directives.size(); ++i) {
        const auto &d = directives[i];
        if (d[0] != "layer") continue;
        if (d.size() < 3) return fail(i, "a layer needs a name and at least one pattern");
        if (FindLayer(*rules, d[1]) != nullptr) return fail(i, "layer " + d[1] + " is named twice");
        Layer l;
        l.name = d[1];
        for (size_t k = 2; k < d.size(); ++k) {
            Pattern p;
            p.text = d[k];
            if (p.text.compare(0, 2, "*/") == 0) {
                p.anywhere = true;
                p.text.erase(0, 2);
            }
            p.folder = !p.text.empty() && p.text.back() == '/';
            if (p.anywhere && !p.folder) return fail(i, "a pattern with */ names a folder: " + d[k]);
            l.patterns.push_back(p);
        }
        rules->layers.push_back(l);
    }
    for (size_t i = 0; i < directives.size(); ++i) {
        const auto &d = directives[i];
        if (d[0] == "layer") continue;
        if (d[0] == "may") {
            if (d.size() < 2) return fail(i, "may needs a layer");
            Layer *l = FindLayer(*rules, d[1]);
            if (l == nullptr) return fail(i, "no layer " + d[1]);
            for (size_t k = 2; k < d.size(); ++k) {
                if (d[k] == "*") l->may_all = true;
                else if (FindLayer(*rules, d[k]) == nullptr) return fail(i, "no layer " + d[k]);
                else l->may.insert(d[k]);
            }
        } else if (d[0] == "shared") {
            if (d.size() != 4) return fail(i, "shared needs a layer and its two sides");
            for (size_t k = 1; k < 4; ++k)
                if (FindLayer(*rules, d[k]) == nullptr) return fail(i, "no layer " + d[k]);
            rules->shared.push_back(SharedRule{d[1], {d[2], d[3]}});
        } else if (d[0] == "owner") {
            if (d.size() < 3) return fail(i, "owner needs a layer and headers");
            if (FindLayer(*rules, d[1]) == nullptr) return fail(i, "no layer " + d[1]);
            for (size_t k = 2; k < d.size(); ++k)
                if (!rules->owner.emplace(d[k], d[1]).second) return fail(i, d[k] + " has a second owner");
        } else {
            return fail(i, "unknown directive " + d[0]);
        }
    }
    return true;
}

// The top folders walked: those the rules name and every other folder of
// the project (one with a CMakeLists.txt, so that a new folder without a
// layer is found), never a build tree inside the source root.
std::set<std::string> TopFolders(const Rules &rules, const fs::path &root) {
    std::set<std::string> out;
    for (const Layer &l : rules.layers)
        for (const Pattern &p : l.patterns) {
            if (p.anywhere) continue;
            std::string top = p.text.substr(0, p.text.find('/'));
            if (fs::is_directory(root / top)) out.insert(top);
        }
    for (const auto &entry : fs::directory_iterator(root))
        if (entry.is_directory() && fs::exists(entry.path() / "CMakeLists.txt"))
            out.insert(entry.path().filename().string());
    for (auto it = out.begin(); it != out.end();)
        it = fs::exists(root / *it / "CMakeCache.txt") ? out.erase(it) : std::next(it);
    return out;
}

std::string Relative(const fs::path &p, const fs::path &root) { return p.lexically_relative(root).generic_string(); }

// A quoted include is found beside the including file first, then from
// the top of the tree (or among the generated headers, which keep the
// same paths).
std::string ResolveInclude(const fs::path &root, const std::string &file, const std::string &target) {
    fs::path beside = (root / file).parent_path() / target;
    if (fs::exists(beside)) return Relative(beside.lexically_normal(), root);
    return fs::path(target).lexically_normal().generic_string();
}

void ReadIncludes(const fs::path &root, const std::string &file, std::vector<Include> *out) {
    std::ifstream in(root / file);
    std::string text;
    unsigned number = 0;
    while (std::getline(in, text)) {
        ++number;
        size_t p = text.find_first_not_of(" \t");
        if (p == std::string::npos || text[p] != '#') continue;
        p = text.find_first_not_of(" \t", p + 1);
        if (p == std::string::npos || text.compare(p, 7, "include") != 0) continue;
        size_t open = text.find('"', p + 7);
        if (open == std::string::npos) continue;  // <system> headers
        size_t close = text.find('"', open + 1);
        if (close == std::string::npos) continue;
        out->push_back(Include{file, number, ResolveInclude(root, file, text.substr(open + 1, close - open - 1))});
    }
}

void CheckIncludes(const Rules &rules, const std::vector<Include> &includes, Report *report) {
    for (const Include &inc : includes) {
        const Layer *from = LayerOf(rules, inc.file);
        const Layer *to = LayerOf(rules, inc.target);
        std::string where = inc.file + ":" + std::to_string(inc.line);
        if (to == nullptr) {
            report->Add(where, "includes \"" + inc.target + "\", which is in no layer");
            continue;
        }
        if (from == to || from->may_all || from->may.count(to->name) != 0) continue;
        report->Add(where, "includes \"" + inc.target + "\": layer " + from->name + " may not include layer " + to->name);
    }
}

std::string FolderOf(const Rules &rules, const std::string &layer) {
    for (const Layer &l : rules.layers)
        if (l.name == layer)
            for (const Pattern &p : l.patterns)
                if (p.folder && !p.anywhere) return p.text;
    return "";
}

void CheckShared(const Rules &rules, const fs::path &root, const std::vector<std::string> &files,
                 const std::vector<Include> &includes, Report *report) {
    for (const SharedRule &rule : rules.shared) {
        for (const std::string &file : files) {
            const Layer *l = LayerOf(rules, file);
            if (l == nullptr || l->name != rule.layer || fs::path(file).extension() != ".h") continue;
            auto owner = rules.owner.find(file);
            if (owner == rules.owner.end() || (owner->second != rule.side[0] && owner->second != rule.side[1])) {
                report->Add(file, "a header that " + rule.side[0] + " and " + rule.side[1] +
                                      " share names its owner (owner " + rule.side[0] + " or " + rule.side[1] + ")");
                continue;
            }
            const std::string &other = owner->second == rule.side[0] ? rule.side[1] : rule.side[0];
            // The other side implementing it would give the header two owners.
            std::string other_folder = FolderOf(rules, other);
            fs::path twin = root / other_folder / fs::path(file).filename().replace_extension(".cpp");
            if (!other_folder.empty() && fs::exists(twin))
                report->Add(file, "owned by " + owner->second + ", but " + Relative(twin, root) + " implements it");
            // Another shared header that needs it makes it shared too.
            bool used_by_other = std::any_of(includes.begin(), includes.end(), [&](const Include &inc) {
                const Layer *from = LayerOf(rules, inc.file);
                return inc.target == file && from != nullptr && (from->name == other || from->name == rule.layer);
            });
            if (!used_by_other)
                report->Add(file, "only " + owner->second + " includes it: it belongs in " +
                                      FolderOf(rules, owner->second));
        }
    }
    for (const auto &[header, layer] : rules.owner)
        if (!fs::exists(root / header)) report->Add(header, "has an owner (" + layer + ") but is not in the tree");
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: layercheck <rules file> <source root>\n");
        return kExitBadRules;
    }
    Rules rules;
    std::string error;
    if (!ParseRules(argv[1], &rules, &error)) {
        std::fprintf(stderr, "layercheck: %s\n", error.c_str());
        return kExitBadRules;
    }
    fs::path root = fs::path(argv[2]).lexically_normal();
    std::vector<std::string> files;
    for (const std::string &top : TopFolders(rules, root))
        for (const auto &entry : fs::recursive_directory_iterator(root / top))
            if (entry.is_regular_file() && IsSourceFile(entry.path())) files.push_back(Relative(entry.path(), root));
    std::sort(files.begin(), files.end());

    Report report;
    std::vector<Include> includes;
    for (const std::string &file : files) {
        if (LayerOf(rules, file) == nullptr) {
            report.Add(file, "is in no layer");
            continue;
        }
        ReadIncludes(root, file, &includes);
    }
    CheckIncludes(rules, includes, &report);
    CheckShared(rules, root, files, includes, &report);

    for (const std::string &line : report.lines) std::printf("%s\n", line.c_str());
    if (!report.lines.empty()) {
        std::printf("layercheck: %zu broken rules\n", report.lines.size());
        return kExitBroken;
    }
    std::printf("layercheck: %zu files, %zu includes, every rule holds\n", files.size(), includes.size());
    return 0;
}
