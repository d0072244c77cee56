/*
 * Pulls a JPEG's metadata out in two ways. QVScanJpegICC walks the raw stream itself before the
 * library reads it, gathering the APP2 ICC chunks, and puts the stream's position back afterwards.
 * The remaining functions work on the marker list the library saved while reading the header: they
 * copy it into params and decode IPTC through the Photoshop resource block, EXIF with its
 * thumbnail, and XMP. QVJpegReadMetaMarkers hands a decoded EXIF thumbnail to QVTakeExifThumbnail,
 * which calls the JPEG reader again when the thumbnail is compressed.
 */
#include "io/jpeg/jpeg_markers.h"

#include <cstring>
#include <map>

#include "io/buffered_read_stream.h"
#include "io/exif/exif_orientation.h"
#include "io/exif/exif_read.h"
#include "io/io_params.h"
#include "io/jpeg/read_jpeg.h"
#include "raster/stream.h"

namespace {

constexpr int kAPP0 = JPEG_APP0, kAPP1 = JPEG_APP0 + 1, kAPP2 = JPEG_APP0 + 2, kAPP13 = JPEG_APP0 + 13;
constexpr int kSOS = 0xDA, kEOI = 0xD9;

const char kIccTag[] = "ICC_PROFILE";  // 12 bytes with its zero
const char kXmpTag[] = "http://ns.adobe.com/xap/1.0/";  // followed by a zero byte
const char kPhotoshopTag[] = "Photoshop 3.0";  // followed by a zero byte

// Compares only when the buffer holds tagBytes bytes, so a short segment fails instead of being
// read past its end. Callers pass sizeof of a tag array, which counts its terminator, so the zero
// byte after the tag must match too.
bool StartsWith(const uint8_t* data, size_t size, const char* tag, size_t tagBytes) {
  return size >= tagBytes && std::memcmp(data, tag, tagBytes) == 0;
}

// Big-endian readers. p must have 4 (or 2) readable bytes, which every caller checks before the
// call.
uint32_t BE32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }
uint16_t BE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

std::vector<uint8_t> QVScanJpegICC(TStream& stream) {
  std::vector<uint8_t> profile;
  // The caller's position is saved because the buffered reader reads ahead of the segments it
  // parses.
  const int64_t start = stream.Position();
  std::map<int, std::vector<uint8_t>> chunks;
  // The chunk count given by the first valid ICC segment, -1 until one is seen. Later segments
  // that give a different count are ignored.
  int announced = -1;
  {
    // The buffered reader lives in its own block, so it is gone before the stream's position is
    // restored.
    TQVBufferedReadStream s(stream, 65536, true);
    uint8_t b = 0;
    std::vector<uint8_t> segment;
    // Looks for 0xFF byte by byte instead of chaining segment lengths, so stray bytes between
    // segments are stepped over.
    while (s.Read(&b, 1) == 1) {
      if (b != 0xFF) continue;
      uint8_t marker = 0;
      if (s.Read(&marker, 1) != 1) break;
      // Stand-alone markers, fill bytes and stuffed zeros carry no length.
      if (marker <= 0xBF || (marker >= 0xD0 && marker <= 0xD8) || marker == 0xFF) {
        // A second 0xFF is a fill byte that may come just before the real marker. It is pushed
        // back so that the next read takes it again as a marker prefix.
        if (marker == 0xFF) s.Seek(-1, TSeekOrigin::soCurrent);
        continue;
      }
      // Metadata segments come before the scan, so the walk stops at SOS or EOI and never reads
      // compressed data.
      if (marker == kSOS || marker == kEOI) break;
      uint8_t len[2];
      if (s.Read(len, 2) != 2) break;
      const int length = BE16(len);
      // A length below 2 cannot even cover its own two bytes, so the walk ends here.
      if (length < 2) break;
      const int dataBytes = length - 2;
      if (marker != kAPP2) {
        s.Seek(dataBytes, TSeekOrigin::soCurrent);
        continue;
      }
      segment.resize(static_cast<size_t>(dataBytes));
      if (s.Read(segment.data(), dataBytes) != dataBytes) break;
      // An ICC chunk needs the 12-byte tag, a sequence number and a count, which is 14 bytes
      // before the profile data.
      if (dataBytes < 14 || !StartsWith(segment.data(), segment.size(), kIccTag, sizeof kIccTag)) continue;
      const int seq = segment[12], count = segment[13];
      // Sequence numbers run from 1 to count. For example, seq 3 of count 2 is rejected.
      if (seq < 1 || count < 1 || seq > count) continue;
      if (announced < 0) announced = count;
      if (count != announced) continue;
      // emplace keeps the first chunk when a sequence number repeats. The map returns chunks in
      // seq order, whatever their order in the file.
      chunks.emplace(seq, std::vector<uint8_t>(segment.begin() + 14, segment.end()));
      // Every announced chunk has been seen, so no further segments are read.
      if (static_cast<int>(chunks.size()) == announced) break;
    }
  }
  stream.SetPosition(start);
  // A missing chunk (for example seq 1 and 3 of 3) gives an empty result rather than a partial
  // profile.
  if (announced < 1 || static_cast<int>(chunks.size()) != announced) return profile;
  for (auto& [seq, bytes] : chunks) profile.insert(profile.end(), bytes.begin(), bytes.end());
  return profile;
}

bool QVGetJpegICC(TStream& stream, TIOParams& params) {
  const std::vector<uint8_t> profile = QVScanJpegICC(stream);
  if (profile.empty()) return false;
  params.InputICCProfile.LoadFromBuffer(profile.data(), profile.size());
  return true;
}

void QVJpegCopyMarkers(j_decompress_ptr cinfo, TIOParams& params) {
  // Only the first APP0 is dropped. Later APP0 segments are kept, along with every COM and APPn
  // marker the library saved.
  params.JPEG_MarkerList.clear();
  bool firstAPP0 = true;
  for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next) {
    if (m->marker == kAPP0 && firstAPP0) {
      firstAPP0 = false;
      continue;
    }
    TIOMarker copy;
    copy.Type = m->marker;
    copy.Data.assign(m->data, m->data + m->data_length);
    params.JPEG_MarkerList.push_back(std::move(copy));
  }
}

void QVReadIPTCDatasets(const uint8_t* data, size_t size, std::vector<std::vector<uint8_t>>& datasets) {
  // Each dataset: 0x1C, record, dataset, 16-bit length, data.
  std::vector<std::vector<uint8_t>> found;
  size_t q = 0;
  // Stops at the first byte that is not the 0x1C tag, or when fewer than the 5 header bytes
  // remain.
  while (q + 5 <= size && data[q] == 0x1C) {
    const size_t n = BE16(data + q + 3);
    if (n & 0x8000) break;  // extended lengths are not used by IPTC-NAA text records
    // A dataset whose data runs past the end ends the walk. Datasets found before it are kept.
    if (q + 5 + n > size) break;
    // Stored as record, dataset, then data. For example, 1C 02 05 00 03 'abc' becomes {02, 05,
    // 'a', 'b', 'c'}.
    std::vector<uint8_t> ds{data[q + 1], data[q + 2]};
    ds.insert(ds.end(), data + q + 5, data + q + 5 + n);
    found.push_back(std::move(ds));
    q += 5 + n;
  }
  // The output is replaced even when nothing was found, in which case it becomes empty.
  datasets = std::move(found);
}

bool QVReadIPTCBlock(const uint8_t* data, size_t size, std::vector<std::vector<uint8_t>>& datasets) {
  // "Photoshop 3.0\0", then image resources: "8BIM", a 16-bit id, a Pascal name padded to
  // an even length, a 32-bit size and the data padded to an even length. Id 0x0404 holds
  // the IPTC datasets.
  if (!StartsWith(data, size, kPhotoshopTag, sizeof kPhotoshopTag)) return false;
  // Parsing starts just after the signature and its zero byte.
  size_t at = sizeof kPhotoshopTag;
  // 12 bytes is the smallest resource: the signature, the id, an empty name padded to two bytes,
  // and the size.
  while (at + 12 <= size) {
    if (std::memcmp(data + at, "8BIM", 4) != 0) return false;
    const uint16_t id = BE16(data + at + 4);
    size_t p = at + 6;
    const size_t nameLen = data[p];
    // The name is a length byte plus its text, padded to an even total. Length 0 or 1 takes 2
    // bytes, and length 4 takes 6.
    p += (nameLen + 2) & ~size_t{1};
    if (p + 4 > size) return false;
    const uint32_t length = BE32(data + p);
    p += 4;
    // Written as size - p so that a huge 32-bit length cannot overflow the sum. p <= size holds
    // after the check above.
    if (length > size - p) return false;
    if (id == 0x0404) {
      QVReadIPTCDatasets(data + p, length, datasets);
      return true;
    }
    // Data is padded to an even length, so a 5-byte resource advances 6.
    at = p + ((length + 1) & ~uint32_t{1});
  }
  return false;
}

bool QVJpegReadMetaMarkers(j_decompress_ptr cinfo, TIOParams& params) {
  bool iptc = false, exif = false, xmp = false;
  for (jpeg_saved_marker_ptr m = cinfo->marker_list; m != nullptr; m = m->next) {
    const uint8_t* d = m->data;
    const size_t n = m->data_length;
    // A failed APP13 leaves iptc false, so a later APP13 is still tried. QVReadIPTCBlock only
    // touches IPTC_Info when it succeeds.
    if (!iptc && m->marker == kAPP13) iptc = QVReadIPTCBlock(d, n, params.IPTC_Info);
    if (m->marker != kAPP1) continue;
    // The six-byte "Exif" header with its two zeros is skipped, so the EXIF parser gets only what
    // follows.
    if (!exif && StartsWith(d, n, "Exif\0\0", 6)) {
      TQVExifThumbnail thumbnail;
      exif = QVReadExifBlock(d + 6, n - 6, params, &thumbnail);
      // The thumbnail is taken only from a block that decoded.
      if (exif) QVTakeExifThumbnail(thumbnail, params);
    } else if (!xmp && StartsWith(d, n, kXmpTag, sizeof kXmpTag)) {
      // The XMP text is taken by length from after the namespace's zero byte, not up to a
      // terminator.
      params.XMP_Info.assign(reinterpret_cast<const char*>(d + sizeof kXmpTag), n - sizeof kXmpTag);
      xmp = true;
    }
  }
  // Only the EXIF result is returned; the reader uses it to decide on EXIF resolution and
  // orientation.
  return exif;
}

void QVTakeExifThumbnail(TQVExifThumbnail& thumbnail, TIOParams& params) {
  // An already decoded thumbnail is used as is. A JPEG thumbnail replaces it with a fresh decode
  // below.
  std::shared_ptr<TQVBitmap> image = std::move(thumbnail.Bitmap);
  if (!thumbnail.Jpeg.empty()) {
    image = std::make_shared<TQVBitmap>();
    TReadOnlyMemoryStream in(thumbnail.Jpeg.data(), static_cast<int64_t>(thumbnail.Jpeg.size()));
    TIOParams own;
    TQVStandaloneProgress progress;
    // A separate params and progress keep the outer read's settings and abort state untouched. The
    // arguments ask for a full, non-raw read of all rows with no metadata and no ICC loading, so
    // this nested read finds no further thumbnail.
    ReadJpegStream(in, nullptr, *image, own, progress.rec, false, false, false, false, true, false, -1, false);
    // A failed decode, or one wider or taller than kExifThumbnailMaxSide, leaves EXIF_Bitmap
    // unset.
    if (progress.aborting || image->Width() > kExifThumbnailMaxSide || image->Height() > kExifThumbnailMaxSide)
      return;
  }
  if (!image || image->IsEmpty()) return;
  // The thumbnail is turned upright like its image.
  if (params.EXIF_Orientation >= 2 && !QVApplyExifOrientation(*image, params.EXIF_Orientation)) return;
  params.EXIF_Bitmap = std::move(image);
}
