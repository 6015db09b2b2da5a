// The symbol windows: Globals, Functions, Global Functions and Modules.
// Besides the class openers (window_openers.h) they take a module or image
// from the show services and their defaults from the window options.
#pragma once

#include <cstdint>

struct AUIWindow;

AUIWindow *OpenGlobalsWindowOf(uint32_t module);
AUIWindow *OpenFunctionsWindowOf(bool global, uint32_t module);
AUIWindow *OpenModulesWindowOf(uint32_t image);
// Each does nothing when the window already shows that module or image.
void SetGlobalsModule(AUIWindow *w, uint32_t module);
void SetFunctionsModule(AUIWindow *w, uint32_t module);
void SetModulesImage(AUIWindow *w, uint32_t image);
// Every open window of the kind takes its default from the window options.
void ApplyGlobalsOptions();
void ApplyGlobalFunctionsOptions();
void ApplyModulesOptions();
