#include "io/exif_read.h"

#include <string>

#include "io/io_params.h"

namespace {

enum : uint16_t {
  kImageDescription = 0x010E, kMake = 0x010F, kModel = 0x0110, kOrientation = 0x0112,
  kXResolution = 0x011A, kYResolution = 0x011B, kResolutionUnit = 0x0128, kSoftware = 0x0131,
  kDateTime = 0x0132, kArtist = 0x013B, kCopyright = 0x8298, kExifIFD = 0x8769,
  kDateTimeOriginal = 0x9003, kDateTimeDigitized = 0x9004, kExifImageWidth = 0xA002,
  kExifImageHeight = 0xA003, kInteropIFD = 0xA005, kInteropIndex = 0x0001, kInteropVersion = 0x0002
};
enum : uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7 };

class TExifBlock {
 public:
  TExifBlock(const uint8_t* data, size_t size) : d_(data), n_(size) {}

  bool ReadHeader(uint32_t& ifd0) {
    if (n_ < 8) return false;
    if (d_[0] == 'I' && d_[1] == 'I') big_ = false;
    else if (d_[0] == 'M' && d_[1] == 'M') big_ = true;
    else return false;
    if (U16(2) != 42) return false;
    ifd0 = U32(4);
    return true;
  }

  // One directory entry: tag, type, count and where its value lies (inline or at an offset).
  struct TEntry {
    uint16_t tag = 0, type = 0;
    uint32_t count = 0;
    size_t valueAt = 0;  // offset of the value in the block; only valid when fits
    bool fits = false;
  };

  // Calls visit(entry) for each entry of the directory at offset.
  template <class F>
  void ForEachEntry(uint32_t offset, F visit) {
    if (offset < 8 || offset > n_ || n_ - offset < 2) return;
    const uint32_t count = U16(offset);
    for (uint32_t i = 0; i < count; ++i) {
      const size_t at = offset + 2 + static_cast<size_t>(i) * 12;
      if (at + 12 > n_) return;
      TEntry e;
      e.tag = U16(at);
      e.type = U16(at + 2);
      e.count = U32(at + 4);
      const uint64_t bytes = static_cast<uint64_t>(TypeSize(e.type)) * e.count;
      if (bytes == 0) continue;
      if (bytes <= 4) {
        e.valueAt = at + 8;
        e.fits = true;
      } else {
        const uint32_t off = U32(at + 8);
        e.valueAt = off;
        e.fits = off <= n_ && bytes <= n_ - off;
      }
      visit(e);
    }
  }

  uint32_t Number(const TEntry& e) const {
    if (!e.fits) return 0;
    switch (e.type) {
      case kByte: case kUndefined: return d_[e.valueAt];
      case kShort: return U16(e.valueAt);
      case kLong: return U32(e.valueAt);
      default: return 0;
    }
  }
  double Rational(const TEntry& e) const {
    if (!e.fits || e.type != kRational) return 0;
    const uint32_t num = U32(e.valueAt), den = U32(e.valueAt + 4);
    return den == 0 ? 0 : static_cast<double>(num) / den;
  }
  std::string Text(const TEntry& e) const {
    if (!e.fits || (e.type != kAscii && e.type != kUndefined && e.type != kByte)) return {};
    std::string s(reinterpret_cast<const char*>(d_ + e.valueAt), e.count);
    const size_t zero = s.find('\0');
    if (zero != std::string::npos) s.resize(zero);
    return s;
  }

 private:
  static uint32_t TypeSize(uint16_t type) {
    switch (type) {
      case 1: case 2: case 6: case 7: return 1;
      case 3: case 8: return 2;
      case 4: case 9: case 11: return 4;
      case 5: case 10: case 12: return 8;
      default: return 0;
    }
  }
  uint16_t U16(size_t at) const {
    if (at + 2 > n_) return 0;
    return big_ ? static_cast<uint16_t>(d_[at] << 8 | d_[at + 1])
                : static_cast<uint16_t>(d_[at] | d_[at + 1] << 8);
  }
  uint32_t U32(size_t at) const {
    if (at + 4 > n_) return 0;
    const uint32_t b0 = d_[at], b1 = d_[at + 1], b2 = d_[at + 2], b3 = d_[at + 3];
    return big_ ? b0 << 24 | b1 << 16 | b2 << 8 | b3 : b3 << 24 | b2 << 16 | b1 << 8 | b0;
  }

  const uint8_t* d_;
  size_t n_;
  bool big_ = false;
};

}  // namespace

bool QVReadExifBlock(const uint8_t* data, size_t size, TIOParams& params) {
  TExifBlock block(data, size);
  uint32_t ifd0 = 0;
  if (data == nullptr || !block.ReadHeader(ifd0)) return false;
  params.EXIF_HasEXIFData = true;
  uint32_t exifIFD = 0;
  block.ForEachEntry(ifd0, [&](const TExifBlock::TEntry& e) {
    switch (e.tag) {
      case kImageDescription: params.EXIF_ImageDescription = block.Text(e); break;
      case kMake: params.EXIF_Make = block.Text(e); break;
      case kModel: params.EXIF_Model = block.Text(e); break;
      case kOrientation: params.EXIF_Orientation = static_cast<int32_t>(block.Number(e)); break;
      case kXResolution: params.EXIF_XResolution = block.Rational(e); break;
      case kYResolution: params.EXIF_YResolution = block.Rational(e); break;
      case kResolutionUnit: params.EXIF_ResolutionUnit = static_cast<int32_t>(block.Number(e)); break;
      case kSoftware: params.EXIF_Software = block.Text(e); break;
      case kDateTime: params.EXIF_DateTime = block.Text(e); break;
      case kArtist: params.EXIF_Artist = block.Text(e); break;
      case kCopyright: params.EXIF_Copyright = block.Text(e); break;
      case kExifIFD: exifIFD = block.Number(e); break;
      default: break;
    }
  });
  uint32_t interopIFD = 0;
  // A sub-directory pointing at IFD0 again would only repeat it; nothing loops here since
  // each directory is visited once.
  block.ForEachEntry(exifIFD, [&](const TExifBlock::TEntry& e) {
    switch (e.tag) {
      case kDateTimeOriginal: params.EXIF_DateTimeOriginal = block.Text(e); break;
      case kDateTimeDigitized: params.EXIF_DateTimeDigitized = block.Text(e); break;
      case kExifImageWidth: params.EXIF_ExifImageWidth = static_cast<int32_t>(block.Number(e)); break;
      case kExifImageHeight: params.EXIF_ExifImageHeight = static_cast<int32_t>(block.Number(e)); break;
      case kInteropIFD: interopIFD = block.Number(e); break;
      default: break;
    }
  });
  block.ForEachEntry(interopIFD, [&](const TExifBlock::TEntry& e) {
    if (e.tag == kInteropIndex) params.EXIF_InteropIndex = block.Text(e);
    if (e.tag == kInteropVersion) params.EXIF_InteropVersion = block.Text(e);
  });
  return true;
}
