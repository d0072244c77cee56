// The logical screen an animation is drawn on: a 24-bit canvas with an alpha channel, the
// copy kept for a frame that restores what was under it, and the previous frame's
// rectangle and disposal.
//
// Frame i is drawn in this order: the previous frame's disposal is applied (restore the
// kept copy, or clear its rectangle to the background with alpha 0); the canvas is created
// (background, alpha 0) or grown to the frame (new area background, alpha 255); when frame
// i restores what was under it, that canvas is kept; frame i is drawn over it honouring its
// alpha, and its alpha is merged (the larger value) into the canvas's.
#pragma once

#include <cstdint>
#include <memory>

#include "io/io_params.h"
#include "raster/bitmap.h"

class TGIFCanvas {
 public:
  // Draws frame (a qv1g, qv8p or qv24RGB bitmap, with or without alpha) at (x, y) with its
  // disposal, on a canvas of at least width x height. False when the canvas cannot be
  // allocated.
  bool Draw(TQVBitmap& frame, int32_t x, int32_t y, TIOGIFAction disposal, int32_t width,
            int32_t height, const TRGB& background);
  // Copies the canvas, with its alpha channel, into out in the given format: qv24RGB as it
  // is; qv1g with black below grey 128 and white from it (black and white frames keep every
  // pixel); qv8p with the frame's palette, the canvas's other colours added in the entries
  // it leaves free, quantized only past 256 colours. False when out cannot be allocated.
  bool CopyTo(TQVBitmap& out, TQVPixelFormat format, const TRGB* palette, int32_t paletteCount);

  TQVBitmap& Bitmap() { return canvas_; }
  bool Empty() { return canvas_.IsEmpty(); }
  void Clear();

 private:
  TQVBitmap canvas_;
  std::unique_ptr<TQVBitmap> kept_;
  int32_t prevX_ = 0, prevY_ = 0, prevWidth_ = 0, prevHeight_ = 0;
  TIOGIFAction prevDisposal_ = ioGIF_None;
};

// Draws src over dst (qv24RGB with an alpha channel) at (x, y), clipped: each pixel blended
// by its alpha (255 without an alpha channel), each destination alpha raised to it.
void GIFDrawOver(TQVBitmap& src, TQVBitmap& dst, int32_t x, int32_t y);
