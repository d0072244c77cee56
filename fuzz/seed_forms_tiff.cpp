// The "tiffstrips" seed form: the first strip or tile of every LZW, PackBits, fax or Deflate
// compressed directory of a TIFF file, behind the bytes the strip decoders' fuzz target
// reads first (the decoder, its options, the row size in bytes or the fax width, and for
// Deflate the strip's rows).
#include <algorithm>
#include <cstdint>

#include "fuzz/seed_forms.h"
#include "io/ifd/tiff_ifd_reader.h"
#include "io/ifd/tiff_tags.h"
#include "raster/stream.h"

namespace {

// Directories looked at per file (the rest of a long chain adds little).
constexpr int32_t kMaxDirectories = 8;
// Limits of the target's size field: 1 + size16 % 20000 row bytes, 1 + size16 % 12000 pixels.
constexpr int64_t kMaxRowBytes = 20000, kMaxFaxWidth = 12000;

// The bytes the target reads first for one directory; false for a compression it does not
// take.
bool StripHeader(TQVTIFFIFDReader& ifd, int64_t width, bool tiled, TSeedBytes& head) {
  const int64_t compression = ifd.ReadInteger(tifftag::Compression, 1);
  const bool reversed = ifd.ReadInteger(tifftag::FillOrder, 1) == 2;
  const bool deflate = compression == 8 || compression == 32946;
  head.assign(4, 0);
  int64_t size = 0;
  if (compression == 5 || compression == 32773 || deflate) {
    const int64_t bits = std::max<int64_t>(1, ifd.ReadInteger(tifftag::BitsPerSample, 1));
    const int64_t samples =
        ifd.ReadInteger(tifftag::PlanarConfiguration, 1) == 2
            ? 1
            : std::max<int64_t>(1, ifd.ReadInteger(tifftag::SamplesPerPixel, 1));
    size = (width * bits * samples + 7) / 8;
    if (size > kMaxRowBytes) return false;
    head[0] = compression == 5 ? 0 : deflate ? 3 : 1;
    head[1] = reversed && !deflate ? 1 : 0;
    if (deflate) {
      const int64_t rows =
          tiled ? ifd.ReadInteger(tifftag::TileLength, 1)
                : ifd.ReadInteger(tifftag::RowsPerStrip, ifd.ReadInteger(tifftag::ImageLength, 1));
      head.push_back(static_cast<uint8_t>(std::clamp<int64_t>(rows, 1, 256) - 1));
    }
  } else if (compression >= 2 && compression <= 4) {
    size = width;
    if (size > kMaxFaxWidth) return false;
    const auto t4 = static_cast<uint8_t>(ifd.ReadInteger(tifftag::T4Options, 0) & 7);
    const auto t6 = static_cast<uint8_t>(ifd.ReadInteger(tifftag::T6Options, 0) & 2);
    head[0] = 2;
    head[1] = static_cast<uint8_t>((compression - 2) | t4 << 2 | t6 << 4 | (reversed ? 0x80 : 0));
  } else {
    return false;
  }
  if (size < 1) return false;
  head[2] = static_cast<uint8_t>((size - 1) & 0xFF);
  head[3] = static_cast<uint8_t>((size - 1) >> 8);
  return true;
}

std::vector<TSeedBytes> TiffStrips(const TSeedBytes& file) {
  TReadOnlyMemoryStream stream(file.data(), static_cast<int64_t>(file.size()));
  TTIFFHeader header;
  if (!TIFFReadHeader(stream, 0, header)) return {};
  std::vector<TSeedBytes> seeds;
  for (int32_t index = 0; index < kMaxDirectories; ++index) {
    TQVTIFFIFDReader ifd(stream, 0, header);
    int32_t count = 0;
    if (!ifd.ReadIFD(index, count, header.FirstIFD)) break;
    const bool tiled = ifd.FindTAG(tifftag::TileOffsets) >= 0;
    const int64_t width = ifd.ReadInteger(tiled ? tifftag::TileWidth : tifftag::ImageWidth, 0);
    const int64_t offset = ifd.ReadInteger(tiled ? tifftag::TileOffsets : tifftag::StripOffsets, 0);
    const int64_t bytes =
        ifd.ReadInteger(tiled ? tifftag::TileByteCounts : tifftag::StripByteCounts, 0);
    TSeedBytes seed;
    if (width < 1 || offset <= 0 || bytes <= 0 || !StripHeader(ifd, width, tiled, seed)) continue;
    const auto begin = static_cast<uint64_t>(offset);
    if (begin >= file.size()) continue;
    const uint64_t end = std::min<uint64_t>(file.size(), begin + static_cast<uint64_t>(bytes));
    seed.insert(seed.end(), file.begin() + static_cast<ptrdiff_t>(begin),
                file.begin() + static_cast<ptrdiff_t>(end));
    seeds.push_back(std::move(seed));
  }
  return seeds;
}

const bool kRegistered = QVRegisterSeedForm("tiffstrips", TiffStrips);

}  // namespace
