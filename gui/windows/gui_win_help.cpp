// Help in the windowed build: a topic of a help file shown as its text in
// a dialog, markup and link targets left out, a link's label in brackets.
#include <string>
#include <vector>

#include "gui/windows/gui_win_dialog.h"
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

}  // namespace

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
