// The folder in the temporary directory where the processes of one user
// meet (the NetBIOS LAN, the IPX network). Everyone may write in the
// temporary directory: such a folder is used only when it is a real folder
// (no link), owned by this user, and closed to everyone else; otherwise
// another user could have made it to read or feed this user's sessions.
#pragma once

#include <string>

// The folder "<temporary directory>/<stem>-<uid>" ($TMPDIR when it names
// an absolute path, else /tmp), made (mode 0700) when it is missing.
std::string PrivateFolder(const std::string &stem);

// Why the folder cannot be used as one of this user's own, or empty.
std::string PrivateFolderProblem(const std::string &path);
