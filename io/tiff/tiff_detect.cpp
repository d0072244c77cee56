// The content tests of the TIFF family (TIFF, DNG, HD Photo), on the TIFF reader's own
// header and directory reader. Each reads from the stream's position through a 1024-byte
// buffer and puts the position back.
#include "io/buffered_read_stream.h"
#include "io/detect.h"
#include "io/tiff/read_tiff.h"
#include "io/tiff/tiff_ifd_reader.h"
#include "io/tiff/tiff_tags.h"
#include "raster/settings.h"
#include "raster/stream.h"

namespace {

// Runs test on a buffered view of the stream whose offsets count from the stream's
// position, and restores the position.
template <class Test>
bool WithBufferedStream(TStream& stream, Test test) {
  const int64_t start = stream.Position();
  bool result = false;
  {
    TQVBufferedReadStream buffered(stream, 1024, QVGlobalSettings().UseRelativeStreams);
    const int64_t base = buffered.Position();
    // The size limits compare the size as a signed 32-bit number.
    const int64_t size = static_cast<int32_t>(static_cast<uint32_t>(buffered.Size() - base));
    result = test(buffered, base, size);
  }
  stream.SetPosition(start);
  return result;
}

// The first directory of a classic header in either byte order, whatever its version word.
bool ReadClassicFirstIFD(TStream& stream, int64_t base, TQVTIFFIFDReader& ifd) {
  TTIFFHeader header;
  if (!TIFFReadClassicHeader(stream, base, header)) return false;
  ifd.Init(stream, base, header);
  int32_t count = 0;
  return ifd.ReadIFD(0, count, header.FirstIFD);
}

}  // namespace

bool IsHDPStream(TStream& stream) {
  return WithBufferedStream(stream, [](TStream& s, int64_t base, int64_t size) {
    if (size <= 8) return false;
    uint8_t mark[2] = {};
    s.SetPosition(base);
    if (s.Read(mark, 2) != 2 || mark[0] != 'I' || mark[1] != 'I') return false;
    TQVTIFFIFDReader ifd;
    if (!ReadClassicFirstIFD(s, base, ifd)) return false;
    for (uint16_t tag : {48256, 48257, 48129, 48320, 48321})
      if (ifd.FindTAG(tag) < 0) return false;
    return true;
  });
}

bool IsTIFFStream(TStream& stream) {
  return WithBufferedStream(stream, [](TStream& s, int64_t base, int64_t size) {
    if (size <= 20) return false;
    TTIFFHeader header;
    if (!TIFFReadHeader(s, base, header)) return false;
    TQVTIFFIFDReader ifd(s, base, header);
    int32_t count = 0;
    return ifd.ReadIFD(0, count, header.FirstIFD) && ifd.FindTAG(tifftag::ImageWidth) >= 0 &&
           ifd.FindTAG(tifftag::ImageLength) >= 0;
  });
}

bool IsDNGStream(TStream& stream) {
  return WithBufferedStream(stream, [](TStream& s, int64_t base, int64_t) {
    TQVTIFFIFDReader ifd;
    if (!ReadClassicFirstIFD(s, base, ifd)) return false;
    const int32_t version = ifd.FindTAG(50706);
    if (version >= 0 && ifd.Entries[static_cast<size_t>(version)].Type == ttByte &&
        ifd.Entries[static_cast<size_t>(version)].Count == 4)
      return true;
    const int32_t photometric = ifd.FindTAG(tifftag::Photometric);
    if (photometric >= 0) {
      const TTIFFEntry& e = ifd.Entries[static_cast<size_t>(photometric)];
      const int64_t value = ifd.ReadInteger(tifftag::Photometric, 0);
      if (e.Type == ttShort && e.Count == 1 && (value == 32803 || value == 34892)) return true;
    }
    return ifd.FindTAG(tifftag::SubIFDs) >= 0 && ifd.FindTAG(37398) >= 0 &&
           ifd.FindTAG(tifftag::ImageWidth) >= 0 && ifd.FindTAG(tifftag::ImageLength) >= 0 &&
           ifd.ReadInteger(tifftag::ImageWidth, 0) < 200 &&
           ifd.ReadInteger(tifftag::ImageLength, 0) < 200;
  });
}
