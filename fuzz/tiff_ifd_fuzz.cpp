// The TIFF directory reader alone on arbitrary bytes: the header, the chain walked to a
// chosen directory, and every read operation on every entry of it, plus the detection tests
// that use the reader. Nothing may read outside the stream, loop or allocate beyond it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "io/detect.h"
#include "io/ifd/tiff_ifd_reader.h"
#include "io/tiff/read_tiff.h"
#include "raster/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int32_t index = data[0] % 8 - 1;
  ++data;
  --size;
  TReadOnlyMemoryStream stream(data, static_cast<int64_t>(size));
  for (bool (*test)(TStream&) : {IsTIFFStream, IsDNGStream, IsHDPStream}) {
    stream.SetPosition(0);
    test(stream);
    if (stream.Position() != 0) std::abort();
  }
  TTIFFHeader header;
  if (!TIFFReadHeader(stream, 0, header)) return 0;
  TQVTIFFIFDReader ifd(stream, 0, header);
  int32_t count = 0;
  if (!ifd.ReadIFD(index, count, header.FirstIFD)) return 0;
  if (count < 0 || count > TQVTIFFIFDReader::kMaxDirectories) std::abort();
  // Values are folded into a sink that wraps (they can be anything).
  volatile uint64_t sink = 0;
  // Every read on the first entries (a directory may hold 65535; each of these reads walks a
  // chain of its own).
  const size_t entries = std::min<size_t>(ifd.Entries.size(), 64);
  for (size_t k = 0; k < entries; ++k) {
    const TTIFFEntry& e = ifd.Entries[k];
    if (ifd.FindTAG(e.Tag) < 0) std::abort();
    sink = sink + static_cast<uint64_t>(ifd.ReadInteger(e.Tag, -1, 0)) +
           static_cast<uint64_t>(ifd.ReadInteger(e.Tag, -1, 3));
    const double rational = ifd.ReadRational(e.Tag, 1, 0);
    sink = sink + (rational > 0 ? 1u : 0u);
    sink = sink + ifd.ReadString(e.Tag).size() + ifd.ReadWideString(e.Tag).size();
    const auto values = ifd.ReadArrayIntegers(e.Tag, 1 << 16);
    const auto raw = ifd.ReadRawData(e.Tag, 1 << 20);
    if (raw.size() > size || values.size() > size) std::abort();
    // A sub-directory of the entry's first value, as the EXIF and sub-image reads do.
    TQVTIFFIFDReader sub;
    sub.Assign(ifd);
    int32_t subCount = 0;
    const int64_t at = ifd.ReadInteger(e.Tag, 0, 0);
    if (at > 0) sub.ReadIFD(0, subCount, static_cast<uint64_t>(at));
  }
  return 0;
}
