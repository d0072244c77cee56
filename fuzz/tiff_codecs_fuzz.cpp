// The TIFF stream decoders on arbitrary strips. Byte 0 picks the decoder (LZW, PackBits,
// CCITT, Deflate), byte 1 its options (fill order, coding, T4/T6 options; for Deflate the
// check value and the batch size), bytes 2 and 3 the row size in bytes or the fax width in
// pixels; Deflate reads the strip's row count from byte 4; the rest is the strip. Output is
// capped so that a strip of tiny codes cannot turn one input into gigabytes of rows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "io/reader_guard.h"
#include "io/tiff/tiff_fax.h"
#include "io/tiff/tiff_lzw.h"
#include "io/tiff/tiff_packbits.h"
#include "io/tiff/tiff_row_source.h"
#include "io/whole_inflate.h"

namespace {

constexpr size_t kMaxOutput = size_t{4} << 20;

void FuzzLzw(const uint8_t* data, size_t size, uint8_t options, size_t rowSize) {
  auto decoder = TIFFLZWDecompress(data, size, (options & 1) != 0 ? 2 : 1);
  std::vector<uint8_t> row(rowSize);
  for (size_t total = 0; total < kMaxOutput; total += rowSize) {
    const int64_t got = decoder->Read(row.data(), row.size());
    if (got < -1 || got > static_cast<int64_t>(rowSize)) std::abort();
    if (got != static_cast<int64_t>(rowSize)) {
      // Once the strip has ended, it stays ended.
      const int64_t again = decoder->Read(row.data(), row.size());
      if ((got == -1) != (again == -1) || (got >= 0 && again != 0)) std::abort();
      return;
    }
  }
}

void FuzzPackBits(const uint8_t* data, size_t size, uint8_t options, size_t rowSize) {
  std::vector<uint8_t> row(rowSize);
  size_t pos = 0;
  for (size_t total = 0; pos < size && total < kMaxOutput; total += rowSize) {
    const size_t before = pos;
    const size_t written =
        TIFFPackBitsDecodeRow(data, size, pos, row.data(), row.size(), (options & 1) != 0 ? 2 : 1);
    if (written > rowSize || pos > size || pos <= before) std::abort();
  }
}

void FuzzFax(const uint8_t* data, size_t size, uint8_t options, int32_t width) {
  const TTIFFFaxOptions fax{2 + (options & 3) % 3, static_cast<uint32_t>((options >> 2) & 7),
                            static_cast<uint32_t>((options >> 4) & 2),
                            (options & 0x80) != 0 ? 2 : 1};
  TTIFFFaxDecoder decoder(data, size, width, fax);
  const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
  std::vector<uint8_t> row(rowBytes);
  bool failed = false;
  for (size_t total = 0; total < kMaxOutput; total += rowBytes) {
    const bool written = decoder.DecodeRow(row.data());
    // A fault ends the strip: no row after it.
    if (failed && written) std::abort();
    if (!written) break;
    failed = decoder.Failed();
    // Bits past the width are white.
    const int spare = static_cast<int>(rowBytes * 8) - width;
    if (spare > 0 && (row.back() | ((0xFF << spare) & 0xFF)) != 0xFF) std::abort();
  }
}

// What one road of the Deflate source gave for a strip.
struct TDeflateRead {
  std::vector<uint8_t> rows;
  int64_t bytes = 0;
  bool failed = false;
  std::string error;
  bool operator==(const TDeflateRead&) const = default;
};

TDeflateRead ReadDeflate(const TTIFFCodecSpec& spec, const uint8_t* data, size_t size, bool whole,
                         int32_t batch) {
  QVWholeInflateEnabled() = whole;
  auto source = TIFFMakeDeflateRowSource(spec, data, size);
  TDeflateRead read;
  const int64_t stripBytes = spec.RowBytes * spec.StoredRows;
  read.rows.resize(static_cast<size_t>(stripBytes));
  while (read.bytes < stripBytes) {
    // Until the strip ends, whole rows arrive, so read.bytes stays on a row's start.
    const int32_t rowsDone = static_cast<int32_t>(read.bytes / spec.RowBytes);
    const int32_t want = std::min(batch, spec.StoredRows - rowsDone);
    const int64_t wantBytes = want * spec.RowBytes;
    const int64_t got = source->ReadRows(read.rows.data() + read.bytes, want);
    if (got < 0 || got > wantBytes) std::abort();
    read.bytes += got;
    if (source->Failed() || got < wantBytes) break;
  }
  read.failed = source->Failed();
  read.error = source->Error;
  read.rows.resize(static_cast<size_t>(read.bytes));
  return read;
}

// Both inflate roads, the whole strip at once and in batches: the same rows and the same
// failure, whatever the data. Without the check value they may differ (the whole-buffer
// inflater takes a few codes zlib refuses, which only the check value catches), so then
// they only must not crash or overrun.
void FuzzDeflate(const uint8_t* data, size_t size, uint8_t options, size_t rowSize) {
  if (size < 1) return;
  TTIFFCodecSpec spec;
  spec.Compression = 8;
  spec.RowBytes = static_cast<int64_t>(rowSize);
  spec.StoredRows = static_cast<int32_t>(
      std::clamp<size_t>(1 + data[0], 1, std::max<size_t>(1, kMaxOutput / rowSize)));
  const int32_t batch = 1 + ((options >> 1) & 63);
  const bool verify = (options & 1) == 0;
  const bool verifySaved = QVReaderLimits().VerifyChecksums, wholeSaved = QVWholeInflateEnabled();
  QVReaderLimits().VerifyChecksums = verify;
  const TDeflateRead whole = ReadDeflate(spec, data + 1, size - 1, true, spec.StoredRows);
  const TDeflateRead streamed = ReadDeflate(spec, data + 1, size - 1, false, spec.StoredRows);
  const TDeflateRead wholeBatches = ReadDeflate(spec, data + 1, size - 1, true, batch);
  const TDeflateRead streamedBatches = ReadDeflate(spec, data + 1, size - 1, false, batch);
  QVReaderLimits().VerifyChecksums = verifySaved;
  QVWholeInflateEnabled() = wholeSaved;
  if (!verify) return;
  if (!(whole == streamed) || !(wholeBatches == streamedBatches)) std::abort();
  // Batches give the same strip as one read, failing where it fails.
  if (whole.failed != wholeBatches.failed || (!whole.failed && whole.rows != wholeBatches.rows))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t kind = data[0] % 4, options = data[1];
  const uint32_t size16 = data[2] | static_cast<uint32_t>(data[3]) << 8;
  data += 4;
  size -= 4;
  switch (kind) {
    case 0:
      FuzzLzw(data, size, options, 1 + size16 % 20000);
      break;
    case 1:
      FuzzPackBits(data, size, options, 1 + size16 % 20000);
      break;
    case 2:
      FuzzFax(data, size, options, static_cast<int32_t>(1 + size16 % 12000));
      break;
    default:
      FuzzDeflate(data, size, options, 1 + size16 % 20000);
      break;
  }
  return 0;
}
