// Charging a sample file's samples to images, modules, files and routines:
// all samples are reduced to distinct addresses with a count each, the tree
// is built from every image's debug information, each address is charged
// to the routine that holds it, counts are summed up the tree, and small
// entries can be gathered into one per level.
#pragma once

#include <string>

#include "pellor/image_ranges.h"
#include "pellor/sample_data.h"

void PrepareSampleFile(SampleFile &file);
void AggregateSamples(SampleFile &file);
void LoadAllImageSymbols(SampleFile &file);
void LoadProfImageSymbols(ProfImage &image);
void AttributeSamples(SampleFile &file);

// The cutoff of the gathering, in tenths of a percent.
inline constexpr uint16_t kDefaultCutoffTenths = 10;
extern uint16_t g_cutoff_tenths;
// Gathers (or lists again) the children of the file's current parent at a
// level: images of the file, modules of the shown image, files of the shown
// module, routines of the shown file.
void GatherSmallValues(SampleFile &file, ProfLevel level, bool on);

// The source position the readers give an address, for the line view; false
// when they know none.
bool SourceLineOfAddress(const AddressRecord &address, std::string &file_name, uint32_t &line);

inline constexpr char kMsgImageMissing[] = "Cannot find the image '%s'";
inline constexpr char kMsgImageChanged[] = "'%s' has changed since the sample was taken";
