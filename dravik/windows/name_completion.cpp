// Name completion in dialog fields: the last word of a field completed
// against the program's symbols or its module names, with a pick list when
// more than one name fits.
#include <cstring>
#include <string>

#include "aui/aui_dialogs.h"
#include "dravik/h/engine_state.h"
#include "dravik/h/format.h"
#include "dravik/h/literals.h"
#include "dravik/h/memory.h"
#include "dravik/h/name_lists.h"
#include "dravik/h/ui_services.h"
#include "dravik/windows/debugger_dialogs.h"

namespace {

constexpr size_t kNameSize = 512;
constexpr int kExpressionForm = 5;  // a symbol that is not global is qualified by its module

struct SymbolRun {
    const NameList *list;
    uint32_t first;
    char name[kNameSize];
};

const char *SymbolRow(void *data, int n) {
    auto *run = static_cast<SymbolRun *>(data);
    NameListName(run->list, run->first + static_cast<uint32_t>(n), run->name, sizeof run->name, kExpressionForm);
    return run->name;
}

struct ModuleRun {
    const ModList *list;
    char name[kNameSize];
};

const char *ModuleRow(void *data, int n) {
    auto *run = static_cast<ModuleRun *>(data);
    ModListName(run->list, static_cast<uint32_t>(n), run->name, sizeof run->name);
    return run->name;
}

// One candidate is taken without asking; more go to a pick list, the first
// one preselected. -1 when nothing was chosen.
int ChooseCandidate(const char *title, uint32_t count, const char *(*row)(void *, int), void *data) {
    if (count == 0) {
        Ui().ShowInfoBox(Literal(LiteralId::NoMatchFound));
        return -1;
    }
    if (count == 1) return 0;
    return AUIDlgPickList(title, static_cast<int>(count), row, data, 0);
}

// The field's trimmed text with the chosen name written from the word's
// start; the field becomes current either way.
void FinishCompletion(GUIWindow *dialog, uint16_t id, const std::string &kept, size_t start, const char *chosen) {
    char *text = SharedWorkBuffer();
    StrCopyEndBounded(kept.c_str(), text, text + kWorkBufferSize);
    if (chosen != nullptr) {
        if (start > kept.size()) start = kept.size();
        StrCopyEndBounded(chosen, text + start, text + kWorkBufferSize);
    }
    GUIControlSetText(dialog, id, text);
    GUIFocusControl(dialog, id);
}

}  // namespace

char *LastWordOfField(GUIWindow *dialog, uint16_t id, size_t *start) {
    char *text = SharedWorkBuffer();
    AUIDlgGetText(dialog, id, text, kWorkBufferSize);
    TrimTrailingBlanks(text);
    const char *blank = std::strrchr(text, ' ');
    size_t at = blank != nullptr ? static_cast<size_t>(blank + 1 - text) : 0;
    if (start != nullptr) *start = at;
    return DupString(text + at);
}

void CompleteSymbolInField(GUIWindow *dialog, uint16_t id) {
    NameList *list = GetCompletionList(true, true, false, false, 0);
    size_t start = 0;
    char *word = LastWordOfField(dialog, id, &start);
    std::string kept = SharedWorkBuffer();
    SymbolRun run{list, 0, ""};
    uint32_t end = list != nullptr ? NameListCount(list) : 0;
    if (list != nullptr && word != nullptr && word[0] != '\0') NameListPrefixRange(list, word, &run.first, &end);
    int chosen = ChooseCandidate(Literal(LiteralId::PickASymbol), end - run.first, SymbolRow, &run);
    if (chosen >= 0) SymbolRow(&run, chosen);
    FinishCompletion(dialog, id, kept, start, chosen >= 0 ? run.name : nullptr);
    MemFree(word);
}

void CompleteModuleInField(GUIWindow *dialog, uint16_t id) {
    size_t start = 0;
    char *word = LastWordOfField(dialog, id, &start);
    std::string kept = SharedWorkBuffer();
    ModList list{};
    ModListInit(&list, word != nullptr && word[0] != '\0' ? word : nullptr);
    ModListBuild(&list, 0, false);
    ModuleRun run{&list, ""};
    int chosen = ChooseCandidate("Modules", ModListCount(&list), ModuleRow, &run);
    if (chosen >= 0) ModuleRow(&run, chosen);
    FinishCompletion(dialog, id, kept, start, chosen >= 0 ? run.name : nullptr);
    ModListFree(&list);
    MemFree(word);
}
