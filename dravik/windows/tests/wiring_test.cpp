// The wiring tables of the engine and of the windows against the list of
// every command word, set option and SHow word with its owner
// (wiring_words.txt): each word of the keyword lists is answered by its
// owner's row, or stands in the list's "still being built" or "no routine"
// part, where dravik-batch answers that it is not available.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "dravik/engine/word_wiring.h"
#include "dravik/h/keywords.h"
#include "dravik/windows/windows_wiring.h"
#include "dravik/wiring/engine_wiring.h"
#include "tests/support/shell.h"

namespace {

const std::filesystem::path kSource = SUITE_SOURCE_DIR;

// "break", "set tab", "show flip": the words as written to files.
std::string WordText(WordKind kind, unsigned word) {
    char name[64];
    switch (kind) {
        case WordKind::kCommand: GetKeywordName(kMainCommandList, word, name); return name;
        case WordKind::kSetOption: GetKeywordName(kSetOptionList, word, name); return std::string("set ") + name;
        case WordKind::kShowWord: GetKeywordName(kShowWordList, word, name); return std::string("show ") + name;
    }
    return "";
}

std::vector<std::string> EveryWord() {
    std::vector<std::string> out;
    for (unsigned n = 1; n <= kMainCommandWords; ++n) out.push_back(WordText(WordKind::kCommand, n));
    for (unsigned n = 1; n <= kSetOptionWords; ++n) out.push_back(WordText(WordKind::kSetOption, n));
    for (unsigned n = 1; n <= kShowWordWords; ++n) out.push_back(WordText(WordKind::kShowWord, n));
    return out;
}

struct WordList {
    std::map<std::string, std::string> owner;  // answered: word -> owner
    std::set<std::string> building;            // still being built
    std::set<std::string> no_routine;          // the word's slot holds no routine
    std::vector<std::string> problems;
};

WordList ReadWordList() {
    WordList list;
    std::ifstream in(kSource / "dravik/windows/tests/wiring_words.txt");
    std::string line, part;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            part = line;
            continue;
        }
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        // The word ("go", "set tab"), then in the answered part its owner.
        size_t n = part == "[answered]" ? w.size() - 1 : w.size();
        std::string word;
        for (size_t i = 0; i < n; ++i) word += (i != 0 ? " " : "") + w[i];
        bool seen = list.owner.count(word) || list.building.count(word) || list.no_routine.count(word);
        if (seen) list.problems.push_back("listed twice: " + word);
        if (n == 0 || n > 2) list.problems.push_back("bad line: " + line);
        else if (part == "[answered]") list.owner[word] = w[n];
        else if (part == "[still being built]") list.building.insert(word);
        else if (part == "[no routine]") list.no_routine.insert(word);
        else list.problems.push_back("a line outside the parts: " + line);
    }
    return list;
}

struct Row {
    std::string owner;
    bool routine;
};

std::map<std::string, Row> WiredRows(std::vector<std::string> *problems) {
    std::map<std::string, Row> rows;
    for (auto table : {EngineWordRows, WindowsWordRows}) {
        size_t count = 0;
        const WordWiring *r = table(&count);
        for (size_t i = 0; i < count; ++i) {
            std::string word = WordText(r[i].kind, r[i].word);
            if (!rows.emplace(word, Row{r[i].owner, r[i].routine != nullptr}).second)
                problems->push_back("two rows for " + word);
        }
    }
    return rows;
}

TEST(Wiring, EveryWordOfTheLanguageHasItsOwnersRow) {
    WordList list = ReadWordList();
    EXPECT_EQ(list.problems, std::vector<std::string>{});
    std::vector<std::string> problems;
    std::map<std::string, Row> rows = WiredRows(&problems);
    for (const std::string &word : EveryWord()) {
        SCOPED_TRACE(word);
        bool answered = list.owner.count(word) != 0;
        EXPECT_TRUE(answered || list.building.count(word) || list.no_routine.count(word))
            << "a word of the keyword lists with no owner in wiring_words.txt";
        auto row = rows.find(word);
        if (answered) {
            ASSERT_TRUE(row != rows.end()) << "no wiring row; its owner is " << list.owner[word];
            EXPECT_EQ(row->second.owner, list.owner[word]);
            EXPECT_TRUE(row->second.routine);
            // The owner names a real part of the debugger.
            EXPECT_TRUE(std::filesystem::exists(kSource / "dravik" / (row->second.owner + ".cpp"))) << row->second.owner;
        } else {
            EXPECT_TRUE(row == rows.end()) << "wired now: move it to [answered] with its owner " << row->second.owner;
        }
    }
    // Nothing listed that the language does not have.
    std::vector<std::string> all = EveryWord();
    std::set<std::string> known(all.begin(), all.end());
    for (const auto &[word, owner] : list.owner) EXPECT_TRUE(known.count(word)) << "not a word any more: " << word;
    for (const std::string &word : list.building) EXPECT_TRUE(known.count(word)) << "not a word any more: " << word;
    for (const std::string &word : list.no_routine) EXPECT_TRUE(known.count(word)) << "not a word any more: " << word;
    for (const auto &[word, row] : rows) EXPECT_TRUE(list.owner.count(word)) << "a row no word names: " << word;
    EXPECT_EQ(problems, std::vector<std::string>{});
}

// Through the real program: every set option and SHow word the engine
// answers is there in dravik-batch; the unbuilt ones say so.
TEST(Wiring, TheBatchDebuggerAnswersEveryEngineOptionAndShowWord) {
    WordList list = ReadWordList();
    std::string script;
    std::vector<std::string> asked;
    auto ask = [&](const std::string &word) {
        script += word + "\n";
        asked.push_back(word);
    };
    for (const auto &[word, owner] : list.owner)
        if ((word.rfind("set ", 0) == 0 || word.rfind("show ", 0) == 0) && owner.rfind("windows/", 0) != 0) ask(word);
    for (const std::string &word : list.building) ask(word);
    for (const std::string &word : list.no_routine) ask(word);
    std::filesystem::path input = std::filesystem::temp_directory_path() / ("wiring_" + std::to_string(getpid()));
    std::ofstream(input) << script;
    std::string out = ShellOutput(std::string(SUITE_BUILD_DIR) + "/binw/dravik-batch -noinvoke < " + input.string() + " 2>&1");
    std::filesystem::remove(input);
    for (const std::string &word : asked) {
        SCOPED_TRACE(word);
        bool refused = out.find("The '" + word + "' command is not available.") != std::string::npos;
        EXPECT_EQ(refused, list.owner.count(word) == 0) << out;
    }
}

}  // namespace
