// The CCITT bi-level decoders of TIFF (compressions 2, 3 and 4): modified Huffman rows
// (each row starting on a byte boundary, no end-of-line codes), ITU-T T.4 Group 3 one- and
// two-dimensional coding with end-of-line codes and optional fill bits, and ITU-T T.6
// Group 4 two-dimensional coding against the previous row (an all-white row above the first).
//
// Rows come out packed, leftmost pixel in the highest bit, (width + 7) / 8 bytes, with a set
// bit for a white pixel (a "white" run of the code) and a clear bit for black; the unused low
// bits of the last byte are set. For WhiteIsZero data (photometric 0, the usual fax page)
// this is already the bi-level bitmap's own form (a set bit is white).
//
// Codes that go wrong end the strip: rows decoded before stay, the row in which the fault
// lies keeps the runs decoded up to it and is white from there on, and no further row comes.
// Group 3 data whose rows end in end-of-line codes resumes at the next one instead (that is
// what they are for): only the damaged row is cut short. A run that passes the width makes the
// row white from that run's start, and the next row follows; a Group 3 row that ends early in
// an end of line is white after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct TTIFFFaxOptions {
  int32_t Compression = 4;  // 2 modified Huffman, 3 Group 3 (T.4), 4 Group 4 (T.6)
  // Bit 0: two-dimensional coding; bit 1: uncompressed mode; bit 2: fill bits.
  uint32_t T4Options = 0;
  uint32_t T6Options = 0;  // bit 1: uncompressed mode
  int32_t FillOrder = 1;   // 2: each byte's bits are reversed first
};

class TTIFFFaxDecoder {
 public:
  // Decodes the size bytes at data (one strip or tile, kept alive and unchanged by the caller
  // while the decoder lives) into rows of width pixels.
  TTIFFFaxDecoder(const uint8_t* data, size_t size, int32_t width, const TTIFFFaxOptions& options);
  ~TTIFFFaxDecoder();
  TTIFFFaxDecoder(const TTIFFFaxDecoder&) = delete;
  TTIFFFaxDecoder& operator=(const TTIFFFaxDecoder&) = delete;

  // Decodes the next row into dest ((width + 7) / 8 bytes). Returns true when dest was
  // written (a whole row, or a row cut short by a bad code as described above); false when
  // the strip has no further row (its data or codes ended, or a bad code came earlier): dest
  // is then left as it was.
  bool DecodeRow(uint8_t* dest);
  // Decodes up to rows rows, the first at dest and each next one stride bytes further;
  // returns the number written.
  int32_t DecodeRows(uint8_t* dest, ptrdiff_t stride, int32_t rows);

  // True once a bad code has ended the strip (as opposed to its data running out or an
  // end-of-page code).
  bool Failed() const { return fFailed; }
  // Rows cut short and followed by more rows: by a run past the width, or (Group 3 with ends
  // of line) by a bad code, decoding having resumed at the next end of line.
  int32_t DamagedRows() const;

 private:
  struct TState;
  std::unique_ptr<TState> fState;
  bool fFailed = false;
};
