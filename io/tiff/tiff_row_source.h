// The rows of one strip or tile as stored (before predictor and sample widening), decoded
// from its compression: none (read straight from the stream), modified Huffman and Group 3/4
// fax, LZW, PackBits, Deflate and JPEG. A source hands out rows in order, any number per
// call, so that a strip never has to be decoded whole into memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/io_params.h"
#include "io/tiff/tiff_lzw.h"
#include "raster/bitmap.h"

class TStream;

// What JPEG strips are decoded into, kept from one strip to the next so that the bitmap
// and the parameters are made once per image. With a target, strips whose colours need no
// conversion are decoded straight into the target's rows at (X, Y) instead.
struct TTIFFJpegScratch {
  TQVBitmap Bitmap;
  TIOParams Params;
  TQVBitmap* Target = nullptr;
  int32_t X = 0, Y = 0;  // where the strip or tile begins in the target
  bool Inside = false;   // the strip or tile lies within the target's width
};

// What every source of one image needs to know.
struct TTIFFCodecSpec {
  int32_t Compression = 1;
  int32_t FillOrder = 1;
  int32_t T4Options = 0, T6Options = 0;
  int32_t Width = 0;     // pixels of a row (fax rows)
  int64_t RowBytes = 0;  // bytes of one stored row
  int32_t StoredRows = 0;  // rows the strip or tile holds
  int32_t BitsPerSample = 8;
  TTIFFLZWDecompFunc LZW = nullptr;
  // JPEG: the table stream (tag 347), how to decode the samples, and the size of a strip.
  const std::vector<uint8_t>* JPEGTables = nullptr;
  bool JPEGRaw = false;  // stored samples as they are (RGB data), else the decoder's colours
  int32_t Photometric = 2;
  TTIFFJpegScratch* JPEG = nullptr;
};

class TTIFFRowSource {
 public:
  virtual ~TTIFFRowSource() = default;
  // Writes up to count rows of RowBytes each, one after the other, to out; returns how many.
  // Fewer rows mean the strip's data ended; Failed() tells whether it was bad data.
  virtual int32_t ReadRows(uint8_t* out, int32_t count) = 0;
  // The next count rows where the source keeps them itself (then no copy is made): their
  // address and the distance from one to the next. nullptr when it does not keep them so.
  virtual uint8_t* KeptRows(int32_t count, int64_t& stride) {
    (void)count;
    (void)stride;
    return nullptr;
  }
  // True when the rows went straight into the bitmap and need no further handling.
  virtual bool RowsInPlace() const { return false; }
  bool Failed() const { return !Error.empty(); }
  std::string Error;
  // The byte that rows missing at the end of the strip are filled with (white for fax rows).
  uint8_t Blank = 0;
};

// A source for the bytes of one strip or tile at position (from the stream's start) of
// bytes bytes (already cut to what the stream holds), with rows of rowWidth pixels.
// compressed is scratch for the whole compressed data when the codec needs it.
std::unique_ptr<TTIFFRowSource> TIFFMakeRowSource(const TTIFFCodecSpec& spec, TStream& stream,
                                                  int64_t position, int64_t bytes, int32_t rowWidth,
                                                  std::vector<uint8_t>& compressed);
// The JPEG source (tiff_jpeg.cpp): each strip or tile a complete JPEG stream, decoded
// into spec.JPEG.
std::unique_ptr<TTIFFRowSource> TIFFMakeJpegRowSource(const TTIFFCodecSpec& spec,
                                                      const uint8_t* data, int64_t bytes);

// The Deflate source (tiff_deflate.cpp).
std::unique_ptr<TTIFFRowSource> TIFFMakeDeflateRowSource(const TTIFFCodecSpec& spec,
                                                         const uint8_t* data, size_t size);

// Codecs this reader decodes.
bool TIFFIsKnownCompression(int32_t compression);
