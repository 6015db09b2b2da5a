// Help in the windowed build: a topic of a help file shown as its text in
// a dialog, markup and link targets left out, a link's label in brackets.
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gui/gui_double_byte.h"
#include "gui/windows/gui_win_dialog.h"
#include "gui/windows/gui_win_help.h"
#include "ui/help_file.h"

namespace {

enum HelpId { kIdLines = 1, kIdClose = 2 };
constexpr int kColumns = 72, kRows = 20;

struct Page {
    std::string file, title;
    std::vector<std::string> lines;
    std::vector<std::string> links;  // each line's first link's topic, or ""
};

// A line of the file as it reads: escape pairs are emphasis, "<label>"
// links to the topic of that name, E8h splits a link's label from its
// topic (and file), E0h brackets a link shown plain.
std::string Shown(const char *line, std::string &link) {
    std::string out, label, topic;
    int part = -1;  // inside a link: 0 the label, 1 the topic, 2 the file
    link.clear();
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(line); *p; ++p) {
        if (*p == helpfmt::kEsc) {
            if (p[1] != 0) ++p;
            continue;
        }
        if (*p == helpfmt::kPlainLink) continue;
        if (*p == '<' && part < 0) part = 0, label.clear(), topic.clear();
        else if (*p == helpfmt::kLinkSplit && part >= 0) {
            ++part;
            continue;
        } else if (*p == '>' && part >= 0) {
            if (link.empty()) link = topic.empty() ? label : topic;
            part = -1;
        } else if (part == 0) label += static_cast<char>(*p);
        else if (part == 1) topic += static_cast<char>(*p);
        if (part > 0) continue;
        out += *p == helpfmt::kShowsBlank ? ' ' : static_cast<char>(*p);
    }
    return out;
}

bool Marker(const char *line) {
    for (const char *m : {helpfmt::kHeaderStart, helpfmt::kHeaderEnd, helpfmt::kFooterStart, helpfmt::kFooterEnd})
        if (std::string(line) == m) return true;
    return false;
}

// The lines of a topic (the contents topic for an empty name); false when
// the file or the topic cannot be found.
bool TopicLines(const char *topic, Page &page) {
    const char *names[] = {page.file.c_str(), nullptr};
    page.lines.clear();
    page.links.clear();
    bool found = false;
    if (HelpInit(names, nullptr) > 0) {
        std::string name = topic ? topic : "";
        char line[helpfmt::kLineBuffer];
        if (HelpFileEntry *e = HelpFindTopic(&name, line)) {
            found = true;
            page.title = name;
            helpFiles.current = e->handle;
            std::string link;
            while (HelpNextLine() && std::string(helpFiles.line).rfind(helpfmt::kTopicMark, 0) != 0) {
                if (Marker(helpFiles.line)) continue;
                page.lines.push_back(Shown(helpFiles.line, link));
                page.links.push_back(link);
            }
        }
        HelpCloseFiles();
    }
    HelpFini();
    return found;
}

// Set by every request but a quit.
bool help_used = false;

bool IsFile(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The name in the first directory of the variable's list that has it, or "".
std::string AlongVariable(const std::string &name, const char *variable) {
    const char *list = std::getenv(variable);
    if (list == nullptr) return "";
    std::string dirs = list;
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty()) {
            std::string path = dir + (dir.back() == '/' ? "" : "/") + name;
            if (IsFile(path)) return path;
        }
        start = end + 1;
    }
    return "";
}

// The topic a request shows; false for a kind that is none.
bool TopicOf(int kind, const char *key, uint32_t context, std::string *topic) {
    switch (kind) {
    case GUIWinHelpContents: *topic = ""; return true;
    case GUIWinHelpOnHelp: *topic = kGUIWinHelpOnHelpTopic; return true;
    case GUIWinHelpPartialKey:
    case GUIWinHelpKey: *topic = key ? key : ""; return true;
    case GUIWinHelpContext: *topic = std::to_string(context); return true;
    default: return false;
    }
}

}  // namespace

std::string GUIHelpFileVariantWin(const std::string &name) {
    size_t slash = name.find_last_of('/');
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.find('.', base);
    if (dot == std::string::npos) dot = name.size();
    constexpr size_t kEighth = 7;
    std::string variant = name;
    if (dot - base > kEighth) variant[base + kEighth] = 'j';
    else variant.insert(dot, "j");
    return variant;
}

std::string GUIHelpFileWin(const std::string &name, bool double_byte) {
    if (double_byte) {
        std::string variant = GUIHelpFileVariantWin(name);
        for (const char *variable : {"QWINHELP", "PATH"}) {
            std::string found = AlongVariable(variant, variable);
            if (!found.empty()) return found;
        }
    }
    std::string found = AlongVariable(name, "QWINHELP");
    return found.empty() ? name : found;
}

bool GUIHelpRequestWin(int kind, const char *file, const char *key, uint32_t context) {
    std::string topic;
    if (file == nullptr || !TopicOf(kind, key, context, &topic)) return false;
    help_used = true;
    std::string path = GUIHelpFileWin(file, GUIDoubleByteOn());
    // A partial key without a topic of its own shows the contents, where
    // the reader goes on.
    if (GUIShowHelpWin(path.c_str(), topic.c_str(), nullptr)) return true;
    return kind == GUIWinHelpPartialKey && GUIShowHelpWin(path.c_str(), "", nullptr);
}

bool GUIHelpQuitWin() {
    if (!help_used) return false;
    // The viewer is modal: it is closed already; nothing waits to be ended.
    return true;
}

bool GUIHelpUsedWin() { return help_used; }

bool GUIShowHelpWin(const char *file, const char *topic, const char *caption) {
    if (file == nullptr) return false;
    Page page;
    page.file = file;
    if (!TopicLines(topic, page)) return false;
    GUIWinDialog d;
    d.title = caption ? caption : page.title;
    d.columns = kColumns;
    d.rows = kRows;
    d.cancelId = kIdClose;
    d.controls = {
        {GUIWinControlKind::List, kIdLines, "", 0, 0, kColumns, kRows - 2},
        {GUIWinControlKind::DefaultButton, kIdClose, "Close", kColumns / 2 - 6, kRows - 1, 12, 1},
    };
    d.controls[0].items = page.lines;
    // Enter or a double click on a line with a link shows the linked topic.
    d.data = &page;
    d.handler = [](GUIWinDialog &dialog, int id, bool twice, void *data) {
        Page &p = *static_cast<Page *>(data);
        GUIWinControl *list = GUIDialogControlWin(dialog, kIdLines);
        if (id == kIdLines && twice && list->selected >= 0 && static_cast<size_t>(list->selected) < p.links.size()) {
            std::string link = p.links[static_cast<size_t>(list->selected)];
            Page next;
            next.file = p.file;
            if (!link.empty() && TopicLines(link.c_str(), next)) {
                p = next;
                list->items = p.lines;
                list->selected = -1;
                list->top = 0;
                GUIDialogChangedWin(dialog);
            }
        }
        return id == kIdClose;
    };
    GUIRunDialogWin(d);
    return true;
}
