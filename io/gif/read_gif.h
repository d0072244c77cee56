// The GIF reader: walks the block structure, decodes the frame GIF_ImageIndex asks for into
// a bitmap with a transparency mask, and counts every frame. Composing an animation's
// frames on the logical screen is io/gif/gif_compose.h.
#pragma once

#include <cstdint>
#include <memory>

#include "io/gif/gif_blocks.h"
#include "io/io_params.h"
#include "io/progress.h"
#include "raster/bitmap.h"
#include "raster/stream.h"

struct TQVReaderEntry;

// numi receives the frame count. With Preview only the parameters are filled. The mask
// (8 bits, 0 where the frame's transparent index is) is created only when some pixel is
// transparent and IgnoreTransparency is not set.
void ReadGIFStream(TStream& Stream, TQVBitmap& Bitmap, int32_t& numi, TIOParams& IOParams,
                   TProgressRec& Progress, bool Preview, std::unique_ptr<TQVMask>& AlphaChannel,
                   bool IgnoreTransparency);

// --- The pieces ReadGIFStream is made of, for readers of single frames (composition).

// The parameters the header gives: version, screen, ratio, background, resolution.
void GIFHeaderToParams(const TGIFHeader& header, TIOParams& params);
// The parameters of a frame's graphic control extension (all zero without one).
void GIFControlToParams(const TGIFControl& control, TIOParams& params);

// Reads the frame whose descriptor was just read (the stream at its minimum code size
// byte): fills the frame's parameters and, unless preview, decodes it into bitmap and mask.
// Sets the abort flag on data it cannot decode or a size it refuses to allocate. A frame
// of width or height 0 leaves the bitmap empty.
void GIFReadFrame(TStream& stream, const TGIFHeader& header, const TGIFDescriptor& descriptor,
                  const TGIFControl& control, TIOParams& params, TProgressRec& progress,
                  bool preview, TQVBitmap& bitmap, std::unique_ptr<TQVMask>& mask,
                  bool ignoreTransparency);

// The most palette indices one byte of LZW data can produce (about 1400 for a table built
// from a clear code to full), used to refuse sizes the data cannot fill.
inline constexpr int64_t kGIFLZWMaxExpansion = 2048;

// What the rest of the system knows of this reader (io/gif/gif_entry.cpp).
const TQVReaderEntry& QVGIFReaderEntry();
