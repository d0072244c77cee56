// A layers file read whole away from the stack that will show it: every record and every
// bitmap into storage of its own, on any thread. Nothing changes until the stack puts it in
// place (TQVLayerStack::ApplyStagedLayers), which is all a layers file load changes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "view/core/layers_file_format.h"

class TStream;
class TQVBitmap;

struct TQVStagedLayer {
  TQVLayerFileRecord record;
  uint64_t offset = 0;
  std::unique_ptr<TQVBitmap> bitmap;
};

// How a stack wants its layers read.
struct TQVLayersReadOptions {
  // Bitmaps go to platform storage, where the window's view keeps its layers.
  bool platformBitmaps = false;
  // Bitmaps stored as image files keep their own pixel format (the I/O component's option).
  bool nativePixelFormat = false;
  // Set from another thread when the read is no longer wanted: the read stops and raises
  // EQVCancelled.
  const std::atomic<bool>* cancel = nullptr;
};

struct TQVStagedLayers {
  // Whether the stream starts with the layers magic; anything else changes nothing.
  bool magic = false;
  int32_t version = 0;
  std::vector<TQVStagedLayer> layers;
  // Putting it in place gives every layer, layer 0 included, the file's pixels, so that
  // nothing read into the stack before survives it.
  bool ReplacesEveryLayer() const { return magic && version > 0 && !layers.empty(); }
};

// Reads a layers file from the stream's position. A damaged file raises EQVException with
// what is damaged, as loading it does.
TQVStagedLayers QVReadLayersFile(TStream& stream, const TQVLayersReadOptions& options);
// Opens the file as loading does (a file that cannot be opened raises EFOpenError), then
// reads it.
TQVStagedLayers QVReadLayersFile(const std::string& fileName, const TQVLayersReadOptions& options);
