// The image that holds an address, by the images' address maps: among the
// map entries whose real segment is the address's and whose range covers
// its offset, the one with the highest real offset (the first image in the
// table wins a tie); for an address in an overlay section, the first image
// whose overlay table runs that section at the address's segment.
#pragma once

#include "pellor/sample_data.h"

// Null when no image holds the address.
ProfImage *FindImageOfAddress(SampleFile &file, const AddressRecord &address);
