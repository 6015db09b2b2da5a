// The I/O Ports window: the user's list of target I/O ports, each read or
// written on demand in an I/O type of the architecture.
#pragma once

#include <cstdint>

#include "aui/aui.h"
#include "dig/address.h"
#include "dig/mad.h"

// The field every entry keeps its value in: no type wider than it is used.
inline constexpr int kIoValueBytes = 20;

struct IoPortEntry {
    uint8_t value[kIoValueBytes];  // the last value read or entered
    AddressRecord address;
    uint8_t typeIndex;
    bool valid;
};

struct IoWindowData {
    uint16_t count;
    IoPortEntry *ports;
    uint32_t typeTables;  // the type table's build the entries' types are of
    char text[520];
};

// The pieces of a port's row.
enum IoPiece : int { kIoPieceRead = 0, kIoPieceWrite = 1, kIoPieceAddress = 2, kIoPieceValue = 3 };

// The architecture's I/O types (built at the first use or here) and the
// items under the popup's "&Type".
void BuildIoTypeMenu();
void FreeIoTypeMenu();
int IoTypeCount();
// The main menu's I/O Ports item is enabled when there are I/O types;
// UpdateIoMenuItem gives it that state.
bool IoMenuItemEnabled();
void UpdateIoMenuItem();

// A window with one port at the address, of the type when it is an I/O
// type (else the first); null without I/O types.
AUIWindow *OpenIoWindowAt(const AddressRecord &address, MadTypeHandle type);
// Appends a port (value unknown), read at once when asked.
void AddIoPort(AUIWindow *w, const AddressRecord &address, MadTypeHandle type, bool read);
bool IoPortsGetLine(AUIWindow *w, int row, int piece, AUIPiece *out);
// The window's callbacks (for tests).
const AUIWindowInfo *IoPortsWindowInfo();
