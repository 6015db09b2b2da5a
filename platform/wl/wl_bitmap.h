// Bitmaps of the layer: made from a device-independent bitmap's bytes (as
// a bitmap resource keeps them, checked against their length), measured,
// drawn while painting and deleted. A bitmap is a numbered handle; 0 is
// none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wl/wl.h"

using WlBitmap = uint32_t;

// 0 for bytes that are not a whole uncompressed 1, 4, 8 or 24-bit bitmap.
WlBitmap WlLoadBitmap(const uint8_t *data, size_t size);
void WlDeleteBitmap(WlBitmap bitmap);
// False for no bitmap.
bool WlBitmapSize(WlBitmap bitmap, int *width, int *height);
// The colour (0x00BBGGRR) of pixel (x, y) from the top left; 0 outside.
WlColour WlBitmapPixel(WlBitmap bitmap, int x, int y);
// Draws the bitmap stretched to width x height with its corner at (x, y)
// of the client while painting. When `see_through` is set, the pixels of
// the colour of its top-left pixel show `behind` instead.
void WlDrawBitmap(WlDC dc, WlBitmap bitmap, int x, int y, int width, int height, bool see_through, WlColour behind);
