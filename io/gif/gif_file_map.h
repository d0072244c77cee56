// Where each frame of a GIF file starts, with the graphic control fields that go with it
// and the file's comments: one walk, after which any frame can be read as ReadGIFStream
// would read it (same parameters, same pixels) without walking the file again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/gif/gif_blocks.h"
#include "io/io_params.h"
#include "io/progress.h"
#include "raster/bitmap.h"

class TStream;

struct TGIFFrameEntry {
  int64_t descriptorPos = 0;  // the 0x2C byte
  int64_t dataPos = 0;        // the minimum code size byte, after the local table
  uint64_t bytesHash = 0;     // of the bytes in between, to notice a file that changed
};

struct TGIFFileMap {
  // Whether frames can be read through the map: a GIF with data after its header whose
  // control extensions read and skip alike.
  bool usable = false;
  TGIFHeader header;
  std::vector<TGIFFrameEntry> frames;
  // The control fields met while n frames had been counted, for n = 0 .. frames.size().
  std::vector<TGIFControl> controls;
  std::vector<std::string> comments;
};

// Walks the GIF at the stream's position (its start) and fills the map.
void GIFScanFile(TStream& stream, TGIFFileMap& map);

// Reads frame `index` of a usable map exactly as ReadGIFStream reads GIF_ImageIndex =
// index from the file's start. False, with nothing read, when the bytes of the file no
// longer match the map.
bool GIFReadMappedFrame(TStream& stream, const TGIFFileMap& map, int32_t index, TIOParams& params,
                        TProgressRec& progress, bool preview, TQVBitmap& bitmap,
                        std::unique_ptr<TQVMask>& mask);
