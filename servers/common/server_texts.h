// The servers' texts by name, from server_texts.def.
#pragma once

// Expands one list twice, into enumerators and a string table, so each enumerator's value is its
// text's table index.
enum class ServerText {
#define SERVER_TEXT(name, text) name,
#include "servers/common/server_texts.def"
#undef SERVER_TEXT
};

inline const char *Text(ServerText id) {
    static const char *const kTexts[] = {
#define SERVER_TEXT(name, text) text,
#include "servers/common/server_texts.def"
#undef SERVER_TEXT
    };
    return kTexts[static_cast<int>(id)];
}
