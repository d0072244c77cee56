// A decoded GIF frame, one palette index a byte, turned into a bitmap and a transparency
// mask. Palettes have 256 entries here, so every index has a colour.
#pragma once

#include <cstdint>

#include "raster/bitmap.h"

// qv1g for a table of 1 bit holding exactly black then white; qv8p with native formats;
// qv24RGB otherwise.
TQVPixelFormat GIFFramePixelFormat(const TRGB* palette, int32_t bits, bool native);

// Writes width x height indices into the bitmap, allocated at that size in qv1g, qv8p or
// qv24RGB. qv1g sets a pixel white for index 1 (the table's white) and black otherwise;
// qv8p takes the palette and the indices; qv24RGB the palette colour of each index.
void GIFIndicesToBitmap(const uint8_t* indices, int32_t width, int32_t height, const TRGB* palette,
                        TQVBitmap& bitmap);
// The same, one pixel at a time through the bitmap's pixel setters; the fast path is
// tested against it.
void GIFIndicesToBitmapReference(const uint8_t* indices, int32_t width, int32_t height,
                                 const TRGB* palette, TQVBitmap& bitmap);

// Sets mask value 0 on every pixel whose index is `transparent` (the mask is 8 bits,
// width x height, filled with 255 before). Returns whether any pixel was set.
bool GIFMaskTransparentIndex(const uint8_t* indices, int32_t width, int32_t height,
                             uint8_t transparent, TQVMask& mask);
