// What the back buffer holds under the layers a drag changes, kept while the drag lasts: each
// step of the drag starts from a copy of it instead of drawing the background and the lower
// layers again. It is valid only for the composition it was taken from: the same generation
// of the view (every change but a drag step's own makes a new one), buffer size and geometry.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "base/qvtypes.h"

class TQVBitmap;

struct TQVUnderlayKey {
  uint64_t Generation = 0;
  int32_t Width = 0, Height = 0;
  double ZoomX = 0, ZoomY = 0;
  int32_t ViewX = 0, ViewY = 0, OffsetX = 0, OffsetY = 0;
  bool Delayed = false;  // layers drawn without their filters
  friend bool operator==(const TQVUnderlayKey&, const TQVUnderlayKey&) = default;
};

class TQVUnderlay {
 public:
  bool Holds(const TQVUnderlayKey& key) const { return fLayers > 0 && key == fKey; }
  // Layers 0 .. Layers() - 1 are in it.
  int32_t Layers() const { return fLayers; }
  // A layer was drawn, and with it the background.
  bool AnyDrawn() const { return fAnyDrawn; }
  // Copies the 24-bit buffer as it is before layer `layers` is drawn.
  void Take(TQVBitmap* buffer, const TQVUnderlayKey& key, int32_t layers, bool anyDrawn);
  // Where the buffer may differ from it since the last composition: what was drawn over it.
  void SetDrawnOver(std::vector<TRect> areas) { fDrawnOver = std::move(areas); }
  // Copies it back into a buffer of its size, where the buffer differs from it.
  void Put(TQVBitmap* buffer) const;
  void Clear();

 private:
  TQVUnderlayKey fKey;
  int32_t fLayers = 0;
  bool fAnyDrawn = false;
  int64_t fRowBytes = 0;
  std::vector<TRect> fDrawnOver;
  std::vector<uint8_t> fPixels;
};
