// The CodeView back end of the converter: turns what the DWARF front end
// read (dwarf_front.h) into the CodeView writer's modules, symbols, lines
// and types. What the CodeView records cannot carry goes to the program's
// account of drops, as for the own format.
#pragma once

#include <string>

#include <elfutils/libdw.h>

#include "tools/dbginfo/cvwriter.h"
#include "tools/dbginfo/dwarf_front.h"

namespace cvfront {

// The CodeView description of the program, while its DWARF `dwarf` is still
// open (types are walked from its entries); false with a message when the
// program's headers hold no loadable code.
bool Build(Dwarf *dwarf, dwarf_front::Program &program, cvwrite::Program *out, std::string *error);

} // namespace cvfront
