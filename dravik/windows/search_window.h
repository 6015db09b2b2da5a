// The Search Results window: the first matching line of every source file
// of every module for a searched text.
#pragma once

struct AUIWindow;

// Searches with the search settings in effect (case, regular expressions
// and their special characters) and opens the window; null when the text
// does not compile (the error is reported) or no window opens.
AUIWindow *OpenSearchResults(const char *text);
// The main menu's "All Modules...": asks for the text (with the searches'
// history), then opens the window.
void SearchAllModulesFromMenu();
