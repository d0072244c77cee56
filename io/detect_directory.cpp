// The content tests of the TIFF containers this system does not read (HD Photo, DNG), on the
// shared directory reader.
#include "io/detect.h"
#include "io/ifd/tiff_ifd_probe.h"
#include "io/ifd/tiff_ifd_reader.h"
#include "io/ifd/tiff_tags.h"

namespace {

// The first directory of a classic header in either byte order, whatever its version word.
bool ReadClassicFirstIFD(TStream& stream, int64_t base, TQVTIFFIFDReader& ifd) {
  TTIFFHeader header;
  if (!TIFFReadClassicHeader(stream, base, header)) return false;
  ifd.Init(stream, base, header);
  int32_t count = 0;
  return ifd.ReadIFD(0, count, header.FirstIFD);
}

// Tags of HD Photo's first directory and of DNG's.
constexpr uint16_t kHDPTags[] = {48256, 48257, 48129, 48320, 48321};
constexpr uint16_t kDNGVersion = 50706, kEPStandardID = 37398;
constexpr int64_t kDNGPhotometricCFA = 32803, kDNGPhotometricLinearRaw = 34892;
// A DNG's first directory with sub-directories holds a preview smaller than this.
constexpr int64_t kDNGPreviewSide = 200;

}  // namespace

bool IsHDPStream(TStream& stream) {
  return QVWithDirectoryStream(stream, [](TStream& s, int64_t base, int64_t size) {
    if (size <= 8) return false;
    uint8_t mark[2] = {};
    s.SetPosition(base);
    if (s.Read(mark, 2) != 2 || mark[0] != 'I' || mark[1] != 'I') return false;
    TQVTIFFIFDReader ifd;
    if (!ReadClassicFirstIFD(s, base, ifd)) return false;
    for (uint16_t tag : kHDPTags)
      if (ifd.FindTAG(tag) < 0) return false;
    return true;
  });
}

bool IsDNGStream(TStream& stream) {
  return QVWithDirectoryStream(stream, [](TStream& s, int64_t base, int64_t) {
    TQVTIFFIFDReader ifd;
    if (!ReadClassicFirstIFD(s, base, ifd)) return false;
    const int32_t version = ifd.FindTAG(kDNGVersion);
    if (version >= 0 && ifd.Entries[static_cast<size_t>(version)].Type == ttByte &&
        ifd.Entries[static_cast<size_t>(version)].Count == 4)
      return true;
    const int32_t photometric = ifd.FindTAG(tifftag::Photometric);
    if (photometric >= 0) {
      const TTIFFEntry& e = ifd.Entries[static_cast<size_t>(photometric)];
      const int64_t value = ifd.ReadInteger(tifftag::Photometric, 0);
      if (e.Type == ttShort && e.Count == 1 &&
          (value == kDNGPhotometricCFA || value == kDNGPhotometricLinearRaw))
        return true;
    }
    return ifd.FindTAG(tifftag::SubIFDs) >= 0 && ifd.FindTAG(kEPStandardID) >= 0 &&
           ifd.FindTAG(tifftag::ImageWidth) >= 0 && ifd.FindTAG(tifftag::ImageLength) >= 0 &&
           ifd.ReadInteger(tifftag::ImageWidth, 0) < kDNGPreviewSide &&
           ifd.ReadInteger(tifftag::ImageLength, 0) < kDNGPreviewSide;
  });
}
