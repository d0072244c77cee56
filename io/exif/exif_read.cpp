// An EXIF block: a TIFF structure whose first directory holds the image's tags and points
// at the EXIF, GPS and interoperability directories, and whose second holds the thumbnail,
// JPEG-compressed or as uncompressed strips.
#include "io/exif/exif_read.h"

#include <algorithm>
#include <cstring>

#include "io/ifd/tiff_tags.h"
#include "io/io_params.h"
#include "raster/bitmap.h"
#include "raster/stream.h"

namespace {

// Bytes of the block from offset (cut to what the stream holds; to its end without a length).
std::vector<uint8_t> BytesAt(TStream& block, int64_t base, int64_t offset, int64_t length) {
  std::vector<uint8_t> bytes;
  const int64_t end = block.Size();
  // offset counts from base; zero, negative or past-the-end offsets give no bytes. Example: size
  // 1000, base 10, offset 900, length 200 gives at = 910, held = 90, so 90 bytes are read.
  if (offset <= 0 || offset >= end - base) return bytes;
  const int64_t at = base + offset;
  const int64_t held = end - at;
  bytes.resize(static_cast<size_t>(length > 0 ? std::min(length, held) : held));
  block.SetPosition(at);
  // The result shrinks to what Read returned, and a negative return leaves it empty.
  bytes.resize(static_cast<size_t>(std::max<int64_t>(0, block.Read(bytes.data(), static_cast<int64_t>(bytes.size())))));
  return bytes;
}

// An uncompressed thumbnail of 8-bit samples: RGB (its first three samples) or grey, in
// strips; pixels the data does not reach stay black.
std::shared_ptr<TQVBitmap> UncompressedThumbnail(TQVTIFFIFDReader& ifd, TStream& block, int64_t base) {
  const int64_t width = ifd.ReadInteger(tifftag::ImageWidth, 0);
  const int64_t height = ifd.ReadInteger(tifftag::ImageLength, 0);
  const int64_t samples = ifd.ReadInteger(tifftag::SamplesPerPixel, 1);
  const int64_t photometric = ifd.ReadInteger(tifftag::Photometric, tiffphotometric::RGB);
  // RGB needs at least three samples; extra samples are skipped by stepping samples bytes per
  // pixel.
  const bool rgb = photometric == tiffphotometric::RGB && samples >= 3;
  const bool grey = (photometric == tiffphotometric::WhiteIsZero ||
                     photometric == tiffphotometric::BlackIsZero) && samples >= 1;
  if (width <= 0 || height <= 0 || (!rgb && !grey)) return nullptr;
  if (ifd.ReadInteger(tifftag::BitsPerSample, 1) != 8 ||
      ifd.ReadInteger(tifftag::PlanarConfiguration, 1) != 1)
    return nullptr;
  int64_t rowsPerStrip = ifd.ReadInteger(tifftag::RowsPerStrip, height);
  // A missing, zero or too-large RowsPerStrip means the whole image is one strip.
  if (rowsPerStrip <= 0 || rowsPerStrip > height) rowsPerStrip = height;
  const std::vector<int64_t> offsets = ifd.ReadArrayIntegers(tifftag::StripOffsets);
  const std::vector<int64_t> counts = ifd.ReadArrayIntegers(tifftag::StripByteCounts);
  auto bitmap = std::make_shared<TQVBitmap>();
  if (offsets.empty() || !bitmap->Allocate(static_cast<int32_t>(width), static_cast<int32_t>(height), qv24RGB))
    return nullptr;
  // The bitmap is filled with black first, so short or missing strips leave black pixels.
  bitmap->Fill(0.0);
  const int64_t rowBytes = width * samples;
  for (size_t s = 0; s < offsets.size(); ++s) {
    const int64_t y0 = static_cast<int64_t>(s) * rowsPerStrip;
    if (y0 >= height) break;
    const int64_t rows = std::min(rowsPerStrip, height - y0);
    // Each strip asks for at least rows * rowBytes bytes, or for its byte count when that is
    // larger. Example: width 160, 3 samples and 8 rows give 3840 bytes.
    const int64_t length = s < counts.size() && counts[s] > 0 ? std::max(counts[s], rows * rowBytes) : rows * rowBytes;
    const std::vector<uint8_t> data = BytesAt(block, base, offsets[s], length);
    for (int64_t r = 0; r < rows && r * rowBytes < static_cast<int64_t>(data.size()); ++r) {
      const uint8_t* in = data.data() + r * rowBytes;
      // The pixels of the row the data holds.
      const int64_t pixels = std::min(width, (static_cast<int64_t>(data.size()) - r * rowBytes) / samples);
      auto* out = static_cast<uint8_t*>(bitmap->Scanline(static_cast<int32_t>(y0 + r)));
      for (int64_t x = 0; x < pixels; ++x, in += samples, out += 3) {
        if (rgb) {
          // Samples are stored as blue, green, red.
          out[0] = in[2];
          out[1] = in[1];
          out[2] = in[0];
        } else {
          // WhiteIsZero grey is inverted so that 0 shows white.
          const uint8_t level = photometric == tiffphotometric::WhiteIsZero ? 255 - in[0] : in[0];
          out[0] = out[1] = out[2] = level;
        }
      }
    }
  }
  return bitmap;
}

void ReadThumbnail(TQVTIFFIFDReader& first, uint64_t firstOffset, TStream& block, TQVExifThumbnail& thumbnail) {
  // A copy of the first directory's reader reads the second directory, so the caller's reader
  // keeps its entries.
  TQVTIFFIFDReader ifd = first;
  int32_t count = 0;
  if (!ifd.ReadIFD(1, count, firstOffset)) return;
  const int64_t width = ifd.ReadInteger(tifftag::ImageWidth, 0);
  const int64_t height = ifd.ReadInteger(tifftag::ImageLength, 0);
  // A second directory larger than kExifThumbnailMaxSide on either side is not taken as a
  // thumbnail.
  if (width > kExifThumbnailMaxSide || height > kExifThumbnailMaxSide) return;
  const int64_t compression = ifd.ReadInteger(tifftag::Compression, tiffcompression::None);
  const int64_t jpegAt = ifd.ReadInteger(tifftag::JPEGInterchangeFormat, 0);
  // OldJPEG compression, or a JPEG offset with any compression but LZW and new-style JPEG, counts
  // as a JPEG thumbnail; its length defaults to 0, meaning to the end of the block.
  const bool jpeg = compression == tiffcompression::OldJPEG ||
                    (jpegAt != 0 && compression != tiffcompression::LZW && compression != tiffcompression::JPEG);
  if (jpeg)
    thumbnail.Jpeg = BytesAt(block, ifd.StreamBase, jpegAt, ifd.ReadInteger(tifftag::JPEGInterchangeFormatLength, 0));
  else if (compression == tiffcompression::None)
    thumbnail.Bitmap = UncompressedThumbnail(ifd, block, ifd.StreamBase);
}

}  // namespace

int32_t QVReadExif(TStream& block, TIOParams& params, TQVExifThumbnail* thumbnail) {
  // All offsets of the block count from where the stream stands on entry.
  const int64_t base = block.Position();
  TTIFFHeader header;
  if (!TIFFReadHeader(block, base, header)) return -1;
  TQVExifDirectories dirs;
  dirs.Image.Init(block, base, header);
  int32_t directories = 0;
  // If the first directory cannot be read, params stay unchanged and the count ReadIFD left is
  // returned.
  if (!dirs.Image.ReadIFD(0, directories, header.FirstIFD)) return directories;
  QVReadExifDirectories(dirs, true);
  params.EXIF_HasEXIFData = true;
  QVReadExifFields(dirs, params);
  // A thumbnail is looked for only when the caller asks for one and the chain has a second
  // directory.
  if (thumbnail != nullptr && directories > 1) ReadThumbnail(dirs.Image, header.FirstIFD, block, *thumbnail);
  return directories;
}

bool QVReadExifBlock(const uint8_t* data, size_t size, TIOParams& params, TQVExifThumbnail* thumbnail) {
  if (data == nullptr) return false;
  // The memory block is read in place through a read-only stream over data and size.
  TReadOnlyMemoryStream block(data, static_cast<int64_t>(size));
  return QVReadExif(block, params, thumbnail) >= 0;
}
