// Help requests of the windowed build: kinds of request on one help file,
// the file looked for along the help directories, and the quit that ends
// help only once help was used.
#pragma once

#include <cstdint>
#include <string>

enum GUIWinHelpKind : int {
    GUIWinHelpContents = 0,
    GUIWinHelpOnHelp = 1,
    GUIWinHelpPartialKey = 2,
    GUIWinHelpContext = 3,
    GUIWinHelpKey = 4,
};

// The topic shown for help on help.
inline constexpr char kGUIWinHelpOnHelpTopic[] = "Help on Help";

// Where a help file is: with double-byte text in use, first its "j" form
// (the base name's eighth character replaced by "j", or "j" appended to a
// shorter one) along QWINHELP and then PATH; else, or when that is not
// found, the name along QWINHELP. The name unchanged when neither finds it.
std::string GUIHelpFileWin(const std::string &name, bool double_byte);
// The jth form of a file name.
std::string GUIHelpFileVariantWin(const std::string &name);
// A request by kind: the contents, help on help, the topic of a key (a
// partial key: the first topic it begins, null an empty key; a whole key:
// that topic), a context number (the topic of that number). False for
// another kind, or when the file or topic is not there.
bool GUIHelpRequestWin(int kind, const char *file, const char *key, uint32_t context);
// Ends help: false, and nothing done, when no request came before.
bool GUIHelpQuitWin();
bool GUIHelpUsedWin();
