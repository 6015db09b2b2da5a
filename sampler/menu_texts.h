// The labels of the sampler's menus in the message language.
#pragma once

enum class SamplerMenuText {
#define SAMPLER_MENU(name, english, japanese) name,
#include "sampler/menu_texts.def"
#undef SAMPLER_MENU
};

// The label in the language ChooseMessageLanguage names (English for any
// language without menus of its own).
const char *MenuText(SamplerMenuText text);
