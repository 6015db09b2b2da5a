// The regular-expression library as the searches' matcher: a search with
// the regular-expression flag runs through it unless the application puts
// another matcher in its place.
#include "aui/aui_search_regexp.h"

#include <string>

#include "aui/aui_services.h"
#include "aui/regex.h"

namespace {

struct SearchProgram {
    RegExpProgram *program;
    bool ignore_case;
    std::string line;  // the piece being searched, ended by a zero
};

void *Compile(const char *pattern, bool ignore_case, const char **error) {
    RegExpSetIgnoreCase(ignore_case);
    RegExpProgram *program = RegExpCompile(pattern);
    if (program == nullptr) {
        *error = RegExpErrorText(RegExpLastError());
        return nullptr;
    }
    return new SearchProgram{program, ignore_case, {}};
}

// A match that begins exactly at the column: the library searches from a
// point on, so a match found further along is not this column's.
bool MatchAt(void *handle, const char *text, int length, int at, int *match_length) {
    auto *p = static_cast<SearchProgram *>(handle);
    p->line.assign(text, static_cast<size_t>(length));  // the buffer is kept: no allocation after the first
    RegExpSetIgnoreCase(p->ignore_case);
    const char *from = p->line.c_str() + at;
    if (!RegExpMatch(p->program, from, at == 0) || p->program->start[0] != from) return false;
    *match_length = static_cast<int>(p->program->end[0] - p->program->start[0]);
    return true;
}

void Release(void *handle) {
    auto *p = static_cast<SearchProgram *>(handle);
    RegExpFree(p->program);
    delete p;
}

const AUIMatcher kRegExpMatcher = {Compile, MatchAt, Release};

}  // namespace

const AUIMatcher *AUIRegExpMatcher() { return &kRegExpMatcher; }

RegExpProgram *AUICompileRegExp(const char *text) {
    RegExpProgram *program = RegExpCompile(text != nullptr ? text : "");
    const AUIServices &s = AUIServicesInUse();
    if (program == nullptr && s.regexpError != nullptr) s.regexpError(RegExpErrorText(RegExpLastError()));
    return program;
}

bool AUIMatchRegExp(RegExpProgram *program, const char **text, const char **end) {
    if (program == nullptr || text == nullptr || *text == nullptr || end == nullptr) return false;
    bool anchored = *end == nullptr;
    if (!RegExpMatch(program, *text, true) || (anchored && program->start[0] != *text)) return false;
    *text = program->start[0];
    *end = program->end[0];
    return true;
}
