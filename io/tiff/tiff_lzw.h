// The TIFF LZW decoder. One decoder object reads one strip (or tile) and hands out its
// bytes a row at a time: a call delivers the next n bytes and keeps the surplus of the last
// decoded string for the next call, so rows need not line up with codes.
//
// Codes are read most-significant bit first (fill order 2 reverses each byte's bits first),
// 9 bits wide at the start; 256 clears the table, 257 ends the strip; the width grows to 10,
// 11 and 12 bits when the table's entry count reaches 511, 1023 and 2047. A table that is
// full (4096 entries) takes no more entries until the next clear code, and the codes after it
// are decoded with the entries it has: some writers code on past a full table. Data written
// by old encoders (codes least-significant bit first, widths growing one entry later; such
// strips begin with the bytes 0x00 0x01) is recognised and read too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class TTIFFLZWStrip {
 public:
  virtual ~TTIFFLZWStrip() = default;
  // Writes the next n bytes of the strip to dest. Returns n, or fewer when the strip's codes
  // end first (the end code, a code beyond the next free one, or the data runs out; every
  // later call then returns 0 and dest beyond the count returned is left as it was).
  // Returns -1 when the data is bad (a code after a clear code that is not a single byte):
  // then the read fails; dest may be partly written and later calls return -1.
  virtual int64_t Read(uint8_t* dest, size_t n) = 0;
};

// Starts decoding the size bytes at data (one strip or tile; the caller keeps them alive and
// unchanged while the decoder lives). fillOrder 2: each byte's bits are reversed first.
using TTIFFLZWDecompFunc = std::unique_ptr<TTIFFLZWStrip> (*)(const uint8_t* data, size_t size,
                                                              int32_t fillOrder);

// Our decoder.
std::unique_ptr<TTIFFLZWStrip> TIFFLZWDecompress(const uint8_t* data, size_t size,
                                                 int32_t fillOrder);

// The decoder every TIFF read uses unless its parameters name another (TIFF_LZWDecompFunc);
// installed at start-up as TIFFLZWDecompress. Null: LZW strips cannot be read.
extern TTIFFLZWDecompFunc DefTIFF_LZWDECOMPFUNC;
