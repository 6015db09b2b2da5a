// The help viewer: one topic of the help files at a time in a framed popup
// with its title, fixed header and footer, a scrolling body with links
// (also into other help files), a history with Back, and a Search dialog
// over the file's index with type-ahead.
#pragma once
#include <cstdint>

struct UIDialog;

// The caller's hook sees every page event after the links have; it answers
// the event to go on with.
using HelpEventHook = int (*)(int event);

enum HelpShowResult : int {
    HelpShowLeft = 0,
    HelpShowTopicMissing = 1,
    HelpShowNoFile = -1,
    HelpShowNoWindow = -2,
    HelpShowNoMemory = -4,
};

// Runs the viewer on the files HelpInit set up, starting with the topic
// (null or empty: the contents topic).
int HelpShowTopic(const char* topic, HelpEventHook hook, int labels);

// Type-ahead of the Search dialog; the viewer sets it as the ui's dialog
// hook while that dialog runs. Answers the event unchanged.
int HelpSearchHook(UIDialog* dialog, int event);
