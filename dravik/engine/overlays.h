// Overlay sections: a program that loads parts of its code on demand names
// that code in section form (the section number and the segment the code
// has when its section lies at its base segment); only towards the trap is
// an address turned into its real segment. Sizes, base segments and which
// sections are loaded where come from the trap's Overlays service. Without
// overlays (state size 0) every conversion leaves addresses as they are.
#pragma once

#include <cstdint>

#include "dig/address.h"

// Where SectionLoaded looks: the trap's current state or the current
// machine state's.
enum OverlaySource : int { kOverlayTrapState = 0, kOverlayMachineState = 1 };

// Asks the trap for its overlay state size and builds the section table
// once per program. A table the trap describes wrongly (a size that holds
// no section bitmap, more sections than 15 bits number, a section past the
// end of the segment space) is refused with a message, and the program is
// debugged without overlays.
void LoadSectionTable();
void DropSectionTable();
uint16_t OverlayStateSize();
unsigned SectionCount();
// The section's base and end segment and its load displacement (false for
// a number outside 1..count).
bool SectionInfo(unsigned n, uint16_t *base, uint16_t *end, uint16_t *displacement);

void RefreshLoadedSections();
bool SectionLoaded(unsigned n, OverlaySource source);
void LoadSection(unsigned n);
// Reads the trap's overlay state into the machine state's, or writes the
// machine state's to the trap (before a run, after the registers).
void ReadOverlayState();
void WriteOverlayState();
// The machine state's overlay state (OverlayStateSize() bytes; null without
// overlays).
uint8_t *MachineOverlayState();

void AddrFindSection(AddressRecord *address, OverlaySource source);
void AddrSectionToReal(AddressRecord *address);
void AddrRealToSection(AddressRecord *address);
// The address as the trap takes it: a section-form address in its real
// segment, its section first made loaded so that its memory is there.
TargetAddress TrapAddressOf(const AddressRecord &address);
// The address in real form as the trap takes it, its section left as it
// is: for break points, which go in only while their section is loaded.
TargetAddress RealTargetOf(const AddressRecord &address);
// Whether the address's section is loaded by the current machine state's
// overlay state; always so without overlays, and for section 0.
bool AddrSectionLoaded(const AddressRecord &address);
// Makes the section loaded in the program while the instruction pointer is
// set into it, and keeps the resulting overlay state as the machine state's.
void LoadSectionInState(unsigned n);
// A register's address as the plug-in gives it (real form), in section
// form against the trap's current state; as it is without overlays.
void RegisterAddressToSectionForm(AddressRecord *address);
bool TranslateOverlayReturn(AddressRecord *address);
bool TranslateOverlayVector(AddressRecord *address);
// Whether a trace step ended in the overlay machinery (an overlay vector, or
// the manager's return into an overlay), where the trace runs on; never
// so without overlays, and nothing is asked then.
bool InOverlayMachinery(const AddressRecord &address);

// The run loop's part: after a pass that reported 0x0002 the machine state
// takes the trap's overlay state.
void OverlaysAfterPass(uint16_t condition);
