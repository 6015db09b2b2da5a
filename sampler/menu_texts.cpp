/*
 * Looks labels up in a table built from the same list as the enum, so an enum value is its row.
 */
#include "sampler/menu_texts.h"

#include "sampler/messages.h"

namespace {

constexpr int kLanguages = 2;

constexpr const char *kLabels[][kLanguages] = {
#define SAMPLER_MENU(name, english, japanese) {english, japanese},
#include "sampler/menu_texts.def"
#undef SAMPLER_MENU
};

}  // namespace

const char *MenuText(SamplerMenuText text) {
    int language = ChooseMessageLanguage();
    // QLANG can yield digits up to 9; those without a column become English.
    if (language < 0 || language >= kLanguages) language = 0;
    return kLabels[static_cast<int>(text)][language];
}
