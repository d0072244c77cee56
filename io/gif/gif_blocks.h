// The block structure of a GIF file: the 13-byte header with the logical screen, the global
// colour table, then blocks introduced by 0x21 (extensions), 0x2C (image descriptors) and
// 0x3B (the trailer). A walk visits the blocks in file order and counts the descriptors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/progress.h"
#include "base/qvtypes.h"

class TStream;

// The header and the global colour table.
struct TGIFHeader {
  std::string version;  // the first 6 bytes ("GIF89a")
  int32_t screenWidth = 0, screenHeight = 0;
  int32_t ratio = 0;  // pixel aspect byte
  uint8_t backgroundIndex = 0;
  int32_t globalBits = 0;  // size bits + 1 of the global table; 0 without one
  std::vector<TRGB> globalTable;
  TRGB background{0, 0, 0};  // the global entry at the background index, black otherwise
};

// The fields of a graphic control extension; a frame without one has them all zero.
struct TGIFControl {
  int32_t disposal = 0;  // bits 2 to 4 of the flags
  bool transparent = false;
  int32_t delay = 0;  // hundredths of a second
  uint8_t transparentIndex = 0;
};

// An image descriptor and its local colour table.
struct TGIFDescriptor {
  int32_t left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  int32_t localBits = 0;  // size bits + 1 of the local table; 0 without one
  std::vector<TRGB> localTable;
  int32_t sizeBits = 0;  // the size field of the flags + 1, present with or without a table
};

// Reads the 13 header bytes and the global table. False when the stream does not start
// with "GIF" (or is shorter than the header); the fields read are filled either way.
bool GIFReadHeader(TStream& stream, TGIFHeader& header);

// What a walk reports. Frames are numbered by the descriptors met before them.
class TGIFWalkEvents {
 public:
  virtual ~TGIFWalkEvents() = default;
  // Whether the graphic control extension met while `frame` descriptors have been counted
  // is read as such (otherwise its sub-blocks are skipped like any other extension's).
  virtual bool WantsControl(int32_t frame) = 0;
  virtual void Control(int32_t frame, const TGIFControl& control) = 0;
  // The text of a comment sub-block, up to its first zero byte, when not empty (the first
  // 65536 of them).
  virtual void Comment(std::string text) = 0;
  // At an image descriptor, the stream just after its local table (at the minimum code
  // size byte). Returns true when it read the image data itself; otherwise the walk skips
  // it. The walk goes on while the progress record is not aborted.
  virtual bool Frame(int32_t frame, int64_t descriptorPos, const TGIFDescriptor& descriptor) = 0;
};

// Walks the blocks from the stream's position (just after the header and global table) to
// the trailer or the end of the stream, stopping early when the progress record aborts.
// Returns the number of image descriptors met. `irregular` is set when a graphic control
// extension's layout differs from the standard (block size 4, then a terminator), where
// reading it as such and skipping it would leave the stream at different places.
int32_t GIFWalkBlocks(TStream& stream, TGIFWalkEvents& events, TProgressRec& progress,
                      bool* irregular = nullptr);

// Reads the 9 bytes of an image descriptor (after its 0x2C) and its local table; false when
// the stream ends within the 9 bytes.
bool GIFReadDescriptor(TStream& stream, TGIFDescriptor& descriptor);

// Skips the minimum code size byte and the data sub-blocks of an image.
void GIFSkipImageData(TStream& stream);

// The colour table a frame uses as 256 entries: the local table, else the global one, else
// a grey ramp over 2^sizeBits entries; entries past the table are black. `bits` receives the
// table's size bits + 1 and `count` its entries.
void GIFFramePalette(const TGIFHeader& header, const TGIFDescriptor& descriptor, TRGB* palette,
                     int32_t* bits, int32_t* count);
