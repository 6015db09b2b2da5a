// Routines shared inside the GUI library, not part of its interface.
#pragma once

bool GUIOpenResources(const char *argv0);
void GUILoadStrings();
void GUIFreeStrings();

struct GUIApplication;
const GUIApplication &GUIApp();
bool GUIInitDone();
void GUIEventLoop();
void GUIFinish();
