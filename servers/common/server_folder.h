// Where a debugger that the server was not told to trust (-AllowCommands)
// may write and erase files: inside the server's working folder.
#pragma once

#include <string_view>

// True when the file a path names lies inside the working folder: the folder
// it is named in is that folder or one below it, symbolic links followed,
// and the file itself, when it is a symbolic link, leads inside too. A path
// whose folder does not exist is let through: nothing can be written there.
bool InsideWorkingFolder(std::string_view path);
