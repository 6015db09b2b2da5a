// The start window: where the user types the sampler's options and the
// program when the window is asked for without a command line.
#pragma once

#include <string>

enum class StartChoice { Start, Exit, NoDisplay };

// Runs the window until Start (the button, Enter in the field, Alt+T) or
// Exit; on Start `command_line` holds the text typed.
StartChoice RunStartWindow(std::string &command_line);
