// The rows of one strip or tile as stored (before predictor and sample widening), decoded
// from its compression: none (read straight from the stream), modified Huffman and Group 3/4
// fax, LZW, PackBits and Deflate. A source hands out rows in order, any number per call, so
// that a strip never has to be decoded whole into memory. JPEG strips are decoded by the
// JPEG reader straight into the row sink (tiff_jpeg.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/tiff/tiff_lzw.h"

class TStream;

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
};

class TTIFFRowSource {
 public:
  virtual ~TTIFFRowSource() = default;
  // Writes up to count rows of RowBytes each, one after the other, to out; returns the bytes
  // written. Fewer mean the strip's data ended (what is left is blank, the row sink's to
  // fill); Failed() tells whether it was bad data.
  virtual int64_t ReadRows(uint8_t* out, int32_t count) = 0;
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
// Reads bytes bytes at position into buffer; returns how many the stream gave.
size_t TIFFReadChunk(TStream& stream, int64_t position, int64_t bytes, std::vector<uint8_t>& buffer);

// The Deflate source (tiff_deflate.cpp).
std::unique_ptr<TTIFFRowSource> TIFFMakeDeflateRowSource(const TTIFFCodecSpec& spec,
                                                         const uint8_t* data, size_t size);

// Codecs this reader decodes.
bool TIFFIsKnownCompression(int32_t compression);
