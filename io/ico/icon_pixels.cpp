/*
 * Converts an icon image's stored rows into bitmap and mask. ReadIconPixels picks a reader by bit
 * depth; other depths write nothing. Rows are stored bottom-up, so stored row k goes to scanline
 * height - 1 - k. The 1-, 4- and 8-bit readers read the XOR rows, then the AND rows, and set mask
 * pixels with the AND bit to 0. The 24-bit reader takes the trailing AND rows only when all of
 * them remain, and the 32-bit reader also requires every alpha byte to be zero.
 */
#include "io/ico/icon_pixels.h"

#include <algorithm>
#include <cstring>

#include "io/ico/icon_format.h"
#include "io/reader_guard.h"
#include "raster/stream.h"

namespace {

// Reads `rows` stored rows of `rowBytes` each; returns how many arrived whole. The buffer
// is zero where the stream ended.
int32_t ReadRows(TStream& stream, std::vector<uint8_t>& buffer, int64_t rowBytes, int32_t rows) {
  buffer.assign(static_cast<size_t>(rowBytes * rows), 0);
  const int64_t got = stream.Read(buffer.data(), static_cast<int64_t>(buffer.size()));
  // Example: 100 bytes arriving for 12-byte rows count as 8 whole rows. A divisor of at least 1
  // keeps a zero row size from dividing by zero, and a negative read counts as none.
  return static_cast<int32_t>(std::max<int64_t>(got, 0) / std::max<int64_t>(rowBytes, 1));
}

bool AndBit(const uint8_t* andRow, int32_t x) {
  // Bit 7 of each byte is the leftmost pixel; for x = 10 this reads byte 1, bit 5.
  return (andRow[x >> 3] >> (7 - (x & 7))) & 1;
}

// Every pixel whose AND bit is set becomes transparent in the mask.
void MaskFromAndRows(TQVMask& mask, const std::vector<uint8_t>& andRows, int64_t andRowBytes,
                     const TIconPixelJob& job) {
  for (int32_t k = 0; k < job.height; ++k) {
    const uint8_t* andRow = andRows.data() + k * andRowBytes;
    // Mask pixels whose AND bit is clear keep their previous value.
    uint8_t* out = mask.GetScanLine(job.height - 1 - k);
    for (int32_t x = 0; x < job.width; ++x) {
      if (AndBit(andRow, x)) out[x] = 0;
    }
  }
}

void ReadOneBit(TStream& stream, TQVBitmap& bitmap, TQVMask* mask, const TIconPixelJob& job) {
  const int64_t xorBytes = IconRowBytes(job.width, 1), andBytes = IconRowBytes(job.width, 1);
  // Only the bytes that hold pixels are copied, not the row padding: width 10 copies 2 of its 4
  // stored bytes.
  const int64_t used = (static_cast<int64_t>(job.width) + 7) / 8;
  std::vector<uint8_t> xorRows, andRows;
  const int32_t xorRead = ReadRows(stream, xorRows, xorBytes, job.height);
  ReadRows(stream, andRows, andBytes, job.height);
  // On a white background transparent pixels are inverted, on any other they are kept.
  const TRGB& bg = job.background;
  // A flip of 0xFF inverts the XOR bits where the AND bit is set; 0x00 copies the XOR bits
  // unchanged.
  const uint8_t flip = bg.r == 255 && bg.g == 255 && bg.b == 255 ? 0xFF : 0x00;
  // Only rows that arrived whole are written; the bitmap's remaining scanlines are not touched.
  for (int32_t k = 0; k < xorRead; ++k) {
    auto* out = static_cast<uint8_t*>(bitmap.Scanline(job.height - 1 - k));
    const uint8_t* in = xorRows.data() + k * xorBytes;
    const uint8_t* andRow = andRows.data() + k * andBytes;
    for (int64_t i = 0; i < used; ++i) out[i] = in[i] ^ (andRow[i] & flip);
  }
  if (mask) MaskFromAndRows(*mask, andRows, andBytes, job);
}

void ReadIndexed(TStream& stream, TQVBitmap& bitmap, TQVMask* mask, const TIconPixelJob& job) {
  const int64_t xorBytes = IconRowBytes(job.width, job.depth),
                andBytes = IconRowBytes(job.width, 1);
  std::vector<uint8_t> xorRows, andRows;
  const int32_t xorRead = ReadRows(stream, xorRows, xorBytes, job.height);
  ReadRows(stream, andRows, andBytes, job.height);
  const std::vector<TRGB>& colors = *job.colorMap;
  for (int32_t k = 0; k < xorRead; ++k) {
    const uint8_t* in = xorRows.data() + k * xorBytes;
    const uint8_t* andRow = andRows.data() + k * andBytes;
    auto* out = static_cast<uint8_t*>(bitmap.Scanline(job.height - 1 - k));
    // Odd widths of 4-bit rows: only `width` pixels are written.
    for (int32_t x = 0; x < job.width; ++x) {
      // Depth 4 packs two pixels per byte, high nibble first: x = 3 is the low nibble of byte 1.
      const uint8_t index = job.depth == 4 ? (x & 1 ? in[x >> 1] & 0x0F : in[x >> 1] >> 4) : in[x];
      // Native indices go straight into an 8-bit bitmap. Otherwise each pixel gets three bytes:
      // the background colour where the AND bit is set, else its palette colour.
      if (job.nativeIndices) {
        out[x] = index;
      } else {
        const TRGB& c = AndBit(andRow, x) ? job.background : colors[index];
        std::memcpy(out + 3 * x, &c, 3);
      }
    }
  }
  if (mask) MaskFromAndRows(*mask, andRows, andBytes, job);
}

// The AND rows after 24- or 32-bit colour, read only when the stream still holds all of them.
void MaskFromTrailingAndRows(TStream& stream, TQVMask& mask, const TIconPixelJob& job) {
  const int64_t andBytes = IconRowBytes(job.width, 1);
  // All AND rows must remain, or the mask is left as it was.
  if (QVStreamBytesLeft(stream) < andBytes * job.height) return;
  std::vector<uint8_t> andRows;
  ReadRows(stream, andRows, andBytes, job.height);
  for (int32_t k = 0; k < job.height; ++k) {
    const uint8_t* andRow = andRows.data() + k * andBytes;
    uint8_t* out = mask.GetScanLine(job.height - 1 - k);
    // Unlike MaskFromAndRows, every pixel is written, with 0 or 255.
    for (int32_t x = 0; x < job.width; ++x) out[x] = AndBit(andRow, x) ? 0 : 255;
  }
}

void ReadTrueColor(TStream& stream, TQVBitmap& bitmap, TQVMask* mask, const TIconPixelJob& job) {
  // 24-bit rows are padded to 4 bytes: width 5 has 15 bytes of pixels in a 16-byte row.
  const int64_t rowBytes = IconRowBytes(job.width, 24);
  std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
  for (int32_t k = 0; k < job.height; ++k) {
    // A short row stops the read before any AND rows are looked at.
    if (stream.Read(row.data(), rowBytes) != rowBytes) return;
    std::memcpy(bitmap.Scanline(job.height - 1 - k), row.data(),
                static_cast<size_t>(job.width) * 3);
  }
  if (mask) MaskFromTrailingAndRows(stream, *mask, job);
}

TIconPixelResult ReadTrueColorAlpha(TStream& stream, TQVBitmap& bitmap, TQVMask* mask,
                                    const TIconPixelJob& job) {
  TIconPixelResult result;
  // 32-bit rows need no padding at 4 bytes a pixel.
  const int64_t rowBytes = static_cast<int64_t>(job.width) * 4;
  std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
  bool allZero = true;
  for (int32_t k = 0; k < job.height; ++k) {
    // On a short row the AND rows are not read, and firstAlphaRow holds what was found so far.
    if (stream.Read(row.data(), rowBytes) != rowBytes) return result;
    auto* out = static_cast<uint8_t*>(bitmap.Scanline(job.height - 1 - k));
    uint8_t* alpha = mask ? mask->GetScanLine(job.height - 1 - k) : nullptr;
    for (int32_t x = 0; x < job.width; ++x) {
      const uint8_t* p = row.data() + 4 * x;
      out[3 * x] = p[0];
      out[3 * x + 1] = p[1];
      out[3 * x + 2] = p[2];
      if (alpha) alpha[x] = p[3];
      // firstAlphaRow is the first stored row, counted from the image's bottom, with a non-zero
      // alpha.
      if (p[3] != 0 && allZero) {
        allZero = false;
        result.firstAlphaRow = k;
      }
    }
  }
  // Icons without real alpha carry their transparency in the AND rows.
  if (mask && allZero) MaskFromTrailingAndRows(stream, *mask, job);
  return result;
}

}  // namespace

TIconPixelResult ReadIconPixels(TStream& stream, TQVBitmap& bitmap, TQVMask* mask,
                                const TIconPixelJob& job) {
  // Only depth 32 returns a filled result; every other depth returns a default one.
  switch (job.depth) {
    case 1:
      ReadOneBit(stream, bitmap, mask, job);
      break;
    case 4:
    case 8:
      ReadIndexed(stream, bitmap, mask, job);
      break;
    case 24:
      ReadTrueColor(stream, bitmap, mask, job);
      break;
    case 32:
      return ReadTrueColorAlpha(stream, bitmap, mask, job);
    default:
      break;
  }
  return {};
}
